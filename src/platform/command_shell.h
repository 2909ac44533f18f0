#pragma once

#include "platform/process.h"

#include <string>

namespace quorvalent {

// How a typed command line is run: the platform's shell with the text passed
// as one argument (on Windows `powershell -NoProfile -Command <text>`).
ProgramRun command_shell_run(const std::string& command_line);

}  // namespace quorvalent
