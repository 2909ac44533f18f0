#pragma once

#include <optional>
#include <string>

namespace quorvalent {

// The sample project cloned for the built-in agents when no address is given.
inline constexpr const char* default_agent_repository =
    "https://github.com/openai/openai-quickstart-node.git";

// The repository to clone for an agent: the given address, else the built-in
// one for the three built-in ids; nothing when there is neither.
std::optional<std::string> agent_repository(const std::string& agent_id,
                                            const std::optional<std::string>& repo_url);

// Only https and ssh addresses are cloned: a leading "-" would read as an
// option and a "transport::address" form would run a remote helper.
bool is_supported_repository_address(const std::string& address);

}  // namespace quorvalent
