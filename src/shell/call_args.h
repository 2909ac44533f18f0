#pragma once

#include "bridge_call.h"

#include <optional>
#include <string>

namespace quorvalent {

// The string argument `key`, or nothing when it is absent or not a string.
inline std::optional<std::string> string_arg(const Json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The refusal text of a call whose arguments do not fit the operation.
inline std::string invalid_args(const BridgeCall& call, const std::string& why) {
    return "invalid args for command " + call.name + ": " + why;
}

}  // namespace quorvalent
