#include "lib/commands/outside_programs.h"

#include <cstdlib>

namespace quorvalent {
namespace {

bool ends_with_success(ProgramRun run) {
    const ProgramOutcome outcome = run_program(run);
    return outcome.started && outcome.exit_code == 0;
}

}  // namespace

bool probe_git_version(const std::string& git) {
    return ends_with_success(git_run(git, {"--version"}, {}));
}

bool probe_npm_version(const std::string& npm) {
    return ends_with_success({npm, {"-v"}, {}, {}});
}

ProgramRun git_run(const std::string& git, std::vector<std::string> args, std::string working_dir) {
    ProgramRun run{git, std::move(args), std::move(working_dir), {{"GIT_TERMINAL_PROMPT", "0"}}};
    // ssh in batch mode fails instead of prompting; a user's own ssh set-up is kept.
    if (!std::getenv("GIT_SSH_COMMAND") && !std::getenv("GIT_SSH")) {
        run.env.emplace_back("GIT_SSH_COMMAND", "ssh -o BatchMode=yes");
    }
    return run;
}

}  // namespace quorvalent
