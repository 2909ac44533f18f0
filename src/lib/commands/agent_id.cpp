/*
 * Checks an agent id against folder-name rules in a fixed order and returns the first broken
 * rule's message, or nothing when every rule passes.
 */
#include "lib/commands/agent_id.h"

namespace quorvalent {

std::optional<std::string> agent_id_problem(const std::string& agent_id) {
    if (agent_id.empty()) return "agentId 不能为空。";
    if (agent_id == "." || agent_id == "..") return "agentId 不能使用「.」或「..」。";
    if (agent_id.find_first_of("/\\:*?\"<>|") != std::string::npos) {
        return "agentId 不能包含路径分隔符或 Windows 非法文件名字符（\\ / : * ? \" < > |）。";
    }
    // back() needs a non-empty id, which the first check guarantees by returning early.
    if (agent_id.back() == ' ' || agent_id.back() == '.') return "agentId 不能以空格或英文句点结尾。";
    return std::nullopt;
}

}  // namespace quorvalent
