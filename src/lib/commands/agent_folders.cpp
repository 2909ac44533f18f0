/*
 * Supplies the filesystem helpers the installer relies on: where agent folders live, whether a
 * folder already holds something, and how an operating-system error is worded in messages.
 */
#include "lib/commands/agent_folders.h"

#include "platform/environment.h"

namespace quorvalent {

namespace fs = std::filesystem;

fs::path agents_folder() {
    return local_app_data_dir().value_or(fs::path(".")) / "quorvalent" / "agents";
}

bool dir_has_entries(const fs::path& path) {
    std::error_code error;
    fs::directory_iterator entries(path, error);
    if (error) return false;
    return entries != fs::directory_iterator();
}

std::string os_error_text(const std::error_code& error) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace quorvalent
