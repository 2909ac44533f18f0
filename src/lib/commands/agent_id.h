#pragma once

#include <optional>
#include <string>

namespace quorvalent {

// Why a trimmed agent id cannot name a folder (M1 to M4), or nothing.
std::optional<std::string> agent_id_problem(const std::string& agent_id);

}  // namespace quorvalent
