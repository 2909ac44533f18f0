#pragma once

#include <filesystem>

namespace quorvalent {

// Files the user picked in a dialog, granted for the life of the process:
// the open dialog grants reading the picked file, the save dialog grants
// writing the picked path. Thread-safe.
void grant_read(const std::filesystem::path& path);
void grant_write(const std::filesystem::path& path);
bool may_read(const std::filesystem::path& path);
bool may_write(const std::filesystem::path& path);

}  // namespace quorvalent
