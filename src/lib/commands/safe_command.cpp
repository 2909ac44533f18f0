#include "lib/commands/safe_command.h"

#include "lib/commands/unicode_text.h"
#include "platform/command_shell.h"
#include "platform/utf8.h"

#include <array>

namespace quorvalent {
namespace {

// Plain substrings, no word boundaries: "model /s" holds "del /s".
constexpr std::array<std::string_view, 7> deny_list{
    "rm -rf", "format ", "del /s", "rmdir /s", "shutdown", "reg delete", "diskpart",
};

}  // namespace

std::optional<std::string_view> denied_fragment(const std::string& command_line) {
    const std::string lowered = to_lower_full(command_line);
    for (const auto fragment : deny_list) {
        if (lowered.find(fragment) != std::string::npos) return fragment;
    }
    return std::nullopt;
}

CommandResult execute_safe_command(const std::string& command_line) {
    if (denied_fragment(command_line)) return {command_line, {}, refusal_text, refusal_exit_code};
    // The text goes to the shell as one argument, never spliced into another command.
    const ProgramOutcome outcome = run_program(command_shell_run(command_line));
    if (!outcome.started) return {command_line, {}, outcome.start_error, shell_start_failure_exit_code};
    return {command_line, decode_utf8_lossy(outcome.stdout_bytes), decode_utf8_lossy(outcome.stderr_bytes),
            outcome.exit_code};
}

}  // namespace quorvalent
