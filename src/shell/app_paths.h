#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvalent {

// The application's own folders, named after its identifier.
struct AppPaths {
    std::filesystem::path config;
    std::filesystem::path data;
    std::filesystem::path local_data;
    std::filesystem::path cache;
    std::filesystem::path log;

    static AppPaths for_identifier(const std::string& identifier);
    std::vector<std::filesystem::path> all() const { return {config, data, local_data, cache, log}; }
};

}  // namespace quorvalent
