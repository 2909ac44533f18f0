#include "app_paths.h"

#include <cstdlib>

namespace quorvalent {
namespace {

std::filesystem::path home_dir() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::path("/");
}

// An XDG base folder: the variable when it holds an absolute path, else the default under HOME.
std::filesystem::path xdg_dir(const char* variable, const char* fallback_under_home) {
    const char* value = std::getenv(variable);
    if (value && *value && std::filesystem::path(value).is_absolute()) return value;
    return home_dir() / fallback_under_home;
}

}  // namespace

AppPaths AppPaths::for_identifier(const std::string& identifier) {
    AppPaths paths;
    paths.config = xdg_dir("XDG_CONFIG_HOME", ".config") / identifier;
    paths.data = xdg_dir("XDG_DATA_HOME", ".local/share") / identifier;
    paths.local_data = paths.data;
    paths.cache = xdg_dir("XDG_CACHE_HOME", ".cache") / identifier;
    paths.log = paths.data / "logs";
    return paths;
}

}  // namespace quorvalent
