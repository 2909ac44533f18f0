#include "platform/command_shell.h"

namespace quorvalent {

// bash stands in for PowerShell: no profile or rc file, the text as the one
// command string.
ProgramRun command_shell_run(const std::string& command_line) {
    return ProgramRun{"bash", {"--noprofile", "--norc", "-c", command_line}, {}, {}};
}

}  // namespace quorvalent
