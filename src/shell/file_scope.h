#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace quorvalent {

// What a file operation wants to do with a path.
enum class FileAccess {
    Read,       // a file's bytes or text: the app's folders, or a file picked in the open dialog
    AppFolder,  // lines, existence, listing, folder creation: the app's folders only
    Write,      // a text file: only the exact path picked in the save dialog
};

// Decides which paths a page may reach through the file service.
class FileScope {
public:
    // Paths outside `app_folders` are checked against the dialog picks (picked_paths.h).
    explicit FileScope(std::vector<std::filesystem::path> app_folders);

    // The canonical path to work on, or PathRefused. Works on the canonical
    // form only, before the path is used for anything else.
    std::filesystem::path check(std::string_view path, FileAccess access) const;

private:
    bool in_app_folders(const std::filesystem::path& canonical) const;

    std::vector<std::filesystem::path> app_folders_;
};

}  // namespace quorvalent
