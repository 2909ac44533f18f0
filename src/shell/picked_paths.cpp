#include "picked_paths.h"

#include "page_path.h"

namespace quorvalent {

PickedPaths& PickedPaths::instance() {
    static PickedPaths paths;
    return paths;
}

void PickedPaths::grant_read(std::string_view path) {
    grant(readable_, path);
}

void PickedPaths::grant_write(std::string_view path) {
    grant(writable_, path);
}

bool PickedPaths::may_read(const std::filesystem::path& canonical_path) const {
    return granted(readable_, canonical_path);
}

bool PickedPaths::may_write(const std::filesystem::path& canonical_path) const {
    return granted(writable_, canonical_path);
}

void PickedPaths::grant(std::set<std::filesystem::path>& grants, std::string_view path) {
    try {
        std::filesystem::path canonical = canonical_page_path(path);
        const std::lock_guard lock(mutex_);
        grants.insert(std::move(canonical));
    } catch (const PathRefused&) {
        // Nothing the file service would accept later, so nothing to grant.
    }
}

bool PickedPaths::granted(const std::set<std::filesystem::path>& grants,
                          const std::filesystem::path& path) const {
    const std::lock_guard lock(mutex_);
    return grants.contains(path);
}

}  // namespace quorvalent
