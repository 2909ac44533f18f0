/*
 * Keeps two process-wide sets of paths granted for reading and writing, held behind one mutex in a
 * function-local static. The grant functions add a path and the may functions look one up, both
 * after reducing it to an absolute, weakly canonical form. A folder grant does not cover the files
 * inside it, because only an exact match counts.
 */
#include "picked_paths.h"

#include <mutex>
#include <set>

namespace quorvalent {
namespace {

struct Grants {
    std::mutex mutex;
    std::set<std::filesystem::path> read;
    std::set<std::filesystem::path> write;
};

Grants& grants() {
    static Grants instance;
    return instance;
}

// Grants and checks compare canonical paths, so links and ".." cannot reach a
// different file than the one picked.
std::filesystem::path canonical_form(const std::filesystem::path& path) {
    if (path.empty()) return {};
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) return {};
    auto canonical = std::filesystem::weakly_canonical(absolute, error);
    // An error gives an empty path, which add skips and contains treats as not granted.
    return error ? std::filesystem::path{} : canonical;
}

void add(std::set<std::filesystem::path>& set, const std::filesystem::path& path) {
    const auto key = canonical_form(path);
    if (key.empty()) return;
    // The path is resolved before the lock is taken, so file system calls never hold it.
    std::lock_guard lock(grants().mutex);
    set.insert(key);
}

bool contains(const std::set<std::filesystem::path>& set, const std::filesystem::path& path) {
    const auto key = canonical_form(path);
    if (key.empty()) return false;
    std::lock_guard lock(grants().mutex);
    return set.count(key) > 0;
}

}  // namespace

void grant_read(const std::filesystem::path& path) {
    add(grants().read, path);
}
void grant_write(const std::filesystem::path& path) {
    add(grants().write, path);
}
bool may_read(const std::filesystem::path& path) {
    return contains(grants().read, path);
}
bool may_write(const std::filesystem::path& path) {
    return contains(grants().write, path);
}

}  // namespace quorvalent
