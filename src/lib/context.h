#pragma once

#include "shell/app_context.h"
#include "shell/json.h"

#include <functional>
#include <string>
#include <variant>

namespace quorvalent {

// Puts the compiled-in configuration, permission set and window icon together
// with the embedded files. Throws when a compiled-in piece is unreadable.
AppContext build_generated_context(EmbeddedTable files, std::span<const ScriptHash> script_hashes);

// Resolves a capability's permission ids against the permission manifest
// (permission id -> operations). Throws std::runtime_error on an unknown id.
Capability resolve_capability(const Json& capability, const Json& manifest);

struct ContextFailure {
    std::string message;
};

// Runs `build` on a thread of its own with an 8 MiB stack and waits for it.
std::variant<AppContext, ContextFailure> run_context_builder(const std::function<AppContext()>& build);

}  // namespace quorvalent
