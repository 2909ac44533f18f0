#include "lib/commands/repository_address.h"

#include "lib/commands/unicode_text.h"

#include <array>
#include <string_view>

namespace quorvalent {
namespace {

// The ids that fall back to default_agent_repository when no address is given.
constexpr std::array<std::string_view, 3> built_in_agents{"pellor", "tidewren", "marshglow"};

bool is_host_start(char c) {
    // '[' lets a bracketed IPv6 host begin; '-' can never start a host.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '[';
}

bool is_user_char(char c) {
    return is_host_start(c) || c == '.' || c == '_' || c == '-';
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

// "scheme://[user@]host/..." with a host that cannot be read as an option.
bool is_url_form(std::string_view address) {
    for (const std::string_view scheme : {"https://", "ssh://"}) {
        if (!starts_with_ignoring_case(address, scheme)) continue;
        const std::string_view rest = address.substr(scheme.size());
        return !rest.empty() && is_host_start(rest.front()) && rest.find("@-") == std::string_view::npos;
    }
    return false;
}

// git's short ssh form "user@host:path".
bool is_scp_form(std::string_view address) {
    const auto at = address.find('@');
    const auto colon = address.find(':');
    // The colon must come at least two places after '@' so the host has one character or more:
    // "a@:p" fails, and so does a colon before the '@'.
    if (at == std::string_view::npos || at == 0 || colon == std::string_view::npos || colon < at + 2)
        return false;
    for (std::size_t i = 0; i < at; ++i) {
        if (!is_user_char(address[i])) return false;
    }
    if (!is_host_start(address[at + 1])) return false;
    // ']' is allowed inside the host so a bracketed address can close.
    for (std::size_t i = at + 1; i < colon; ++i) {
        if (!is_user_char(address[i]) && address[i] != ']') return false;
    }
    // The path after the colon must not be empty: "a@h:" fails.
    return colon + 1 < address.size();
}

}  // namespace

std::optional<std::string> agent_repository(const std::string& agent_id,
                                            const std::optional<std::string>& repo_url) {
    // A non-blank given address is used even for built-in ids.
    if (auto given = non_empty_trimmed(repo_url)) return given;
    for (const auto id : built_in_agents) {
        if (agent_id == id) return std::string(default_agent_repository);
    }
    return std::nullopt;
}

bool is_supported_repository_address(const std::string& address) {
    // Neither form can begin with "-" or a "transport::" prefix.
    if (address.empty() || address.front() == '-') return false;
    for (const char c : address) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    }
    return is_url_form(address) || is_scp_form(address);
}

}  // namespace quorvalent
