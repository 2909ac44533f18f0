#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

namespace quorvalent {

// Files the user picked in the open and save dialogs. Each pick is an exact
// grant for the life of the process: the open dialog's file may be read, the
// save dialog's path may be written, and nothing else around them. Paths are
// kept and compared in canonical form. Safe to use from any thread.
class PickedPaths {
public:
    // The registry the dialog and file services share.
    static PickedPaths& instance();

    // A path that cannot be made canonical is not granted.
    void grant_read(std::string_view path);
    void grant_write(std::string_view path);
    bool may_read(const std::filesystem::path& canonical_path) const;
    bool may_write(const std::filesystem::path& canonical_path) const;

private:
    void grant(std::set<std::filesystem::path>& grants, std::string_view path);
    bool granted(const std::set<std::filesystem::path>& grants, const std::filesystem::path& path) const;

    mutable std::mutex mutex_;
    std::set<std::filesystem::path> readable_;
    std::set<std::filesystem::path> writable_;
};

}  // namespace quorvalent
