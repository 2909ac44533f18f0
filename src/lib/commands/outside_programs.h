#pragma once

#include "platform/process.h"

#include <string>
#include <vector>

namespace quorvalent {

// True when the program starts and ends with exit code 0; its output is dropped.
bool probe_git_version(const std::string& git);
bool probe_npm_version(const std::string& npm);

// A git run that can never stop to ask for a password or a host key.
ProgramRun git_run(const std::string& git, std::vector<std::string> args, std::string working_dir);

}  // namespace quorvalent
