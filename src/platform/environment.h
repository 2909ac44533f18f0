#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvalent {

// The value of an environment variable of the host process; nothing when it is
// unset or not valid UTF-8.
std::optional<std::string> environment_text(const std::string& name);

// The host's current directory as text (invalid units become U+FFFD); empty
// when it cannot be read.
std::string current_directory_text();

// The user's local application-data folder (%LOCALAPPDATA% on Windows);
// nothing when the environment does not say where it is.
std::optional<std::filesystem::path> local_app_data_dir();

}  // namespace quorvalent
