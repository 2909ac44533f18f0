#include "page_path.h"

#include <string>
#include <system_error>

namespace quorvalent {
namespace fs = std::filesystem;

fs::path canonical_page_path(std::string_view raw) {
    if (raw.empty()) throw PathRefused("path is empty");
    if (raw.find('\0') != std::string_view::npos) throw PathRefused("path contains a NUL character");
    // "//host/share", "\\host\share", "\\?\C:" and "\\.\device": network and device names.
    if (raw.starts_with("//") || raw.starts_with("\\\\")) {
        throw PathRefused("network and device paths are not allowed");
    }
    const fs::path path{std::string(raw)};
    if (!path.is_absolute()) throw PathRefused("path must be absolute");

    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    if (error) throw PathRefused("cannot resolve path: " + error.message());
    // A dangling link is left unresolved above; following it later could leave the scope.
    if (fs::is_symlink(fs::symlink_status(canonical, error))) {
        throw PathRefused("path is a dangling symbolic link");
    }
    return canonical;
}

bool path_is_within(const fs::path& path, const fs::path& folder) {
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
        // A trailing separator of the folder shows up as an empty last part.
        if (outer->empty() && std::next(outer) == folder.end()) return true;
        if (inner == path.end() || *inner != *outer) return false;
    }
    return true;
}

}  // namespace quorvalent
