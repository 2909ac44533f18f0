/*
 * Finds executables the way a shell does for bare names, walking PATH (or the system default) and
 * skipping empty or relative entries. It also yields the git and npm commands, falling back to the
 * bare names.
 */
#include "platform/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace quorvalent {
namespace {

bool is_executable_file(const std::string& path) {
    struct stat info {};
    // The file must be a regular file that this process may execute; directories fail.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string search_path() {
    if (const char* path = std::getenv("PATH")) return path;
    // The system's default search path, as the exec family uses it.
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    // Used when confstr knows no default path.
    if (size == 0) return "/usr/bin:/bin";
    std::string value(size, '\0');
    ::confstr(_CS_PATH, value.data(), size);
    // The size confstr reports includes the terminating NUL, which is dropped here.
    value.resize(size - 1);
    return value;
}

}  // namespace

std::optional<std::string> find_program(const std::string& name) {
    // Only plain names are searched; anything with a '/' is a path, not a name.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::istringstream entries(search_path());
    std::string dir;
    while (std::getline(entries, dir, ':')) {
        // Empty and relative entries would search the current folder.
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string find_git_executable() {
    // The bare name is returned when the search fails, leaving the error to the later start.
    return find_program("git").value_or("git");
}

std::string find_npm_command() {
    return find_program("npm").value_or("npm");
}

}  // namespace quorvalent
