/*
 * Decides whether a page-supplied path may be used. The path is made canonical first and only that
 * form is tested against the access kind. App folders are re-resolved on every check, and dialog
 * picks are consulted through may_read and may_write. A refusal throws PathRefused naming the path
 * as the page gave it.
 */
#include "file_scope.h"

#include "page_path.h"
#include "picked_paths.h"

#include <system_error>

namespace quorvalent {

FileScope::FileScope(std::vector<std::filesystem::path> app_folders) : app_folders_(std::move(app_folders)) {}

bool FileScope::in_app_folders(const std::filesystem::path& canonical) const {
    for (const auto& folder : app_folders_) {
        // Resolved on every check: a folder may be created (or be a link) after start-up.
        std::error_code error;
        // weakly_canonical also accepts a folder that does not exist yet. A folder that fails to
        // resolve is skipped rather than refusing the whole check.
        const auto canonical_folder = std::filesystem::weakly_canonical(folder, error);
        if (!error && path_is_within(canonical, canonical_folder)) return true;
    }
    return false;
}

std::filesystem::path FileScope::check(std::string_view path, FileAccess access) const {
    std::filesystem::path canonical = canonical_page_path(path);
    bool allowed = false;
    switch (access) {
        case FileAccess::Read:
            // A read passes if the path is inside an app folder or was picked for reading.
            allowed = in_app_folders(canonical) || may_read(canonical);
            break;
        case FileAccess::AppFolder:
            allowed = in_app_folders(canonical);
            break;
        case FileAccess::Write:
            allowed = may_write(canonical);
            break;
    }
    // The message uses the path as given, not its canonical form.
    if (!allowed) throw PathRefused("path not allowed: " + std::string(path));
    return canonical;
}

}  // namespace quorvalent
