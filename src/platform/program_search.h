#pragma once

#include <optional>
#include <string>

namespace quorvalent {

// The platform's program search for a bare name: the full path of the first
// match, or nothing. Only absolute search-path entries are tried, so a program
// planted in the current folder is never picked up.
std::optional<std::string> find_program(const std::string& name);

// Where the installers find git and npm: a full path, or the bare name when
// nothing is found (starting it then fails with "program not found"). Looked
// up anew on every call, since an installation may just have added them.
std::string find_git_executable();
std::string find_npm_command();

}  // namespace quorvalent
