#pragma once

#include "lib/commands/records.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvalent {

inline constexpr const char* refusal_text = "安全限制：该命令被判定为高危，已拒绝执行。";
inline constexpr int refusal_exit_code = 126;
inline constexpr int shell_start_failure_exit_code = 1;

// The first deny-list fragment found in the lower-cased command line, if any.
std::optional<std::string_view> denied_fragment(const std::string& command_line);

// Runs the command line in the command shell unless the deny-list refuses it.
CommandResult execute_safe_command(const std::string& command_line);

}  // namespace quorvalent
