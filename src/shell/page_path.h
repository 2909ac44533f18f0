#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace quorvalent {

// A path from a page that the file service will not touch; the text says why.
class PathRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The canonical form of a path that came from a page, worked out before the
// path is used for anything else: symbolic links and "." / ".." of the part
// that exists are resolved, the rest is normalised. Refuses (PathRefused) an
// empty or relative path, a NUL byte, UNC- and device-style paths, and a path
// whose last part is a dangling symbolic link.
std::filesystem::path canonical_page_path(std::string_view raw);

// True when `path` is `folder` or lies under it; both must be canonical.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace quorvalent
