#pragma once

#include "native_command.h"
#include "shell/bridge_call.h"
#include "shell/reply.h"

#include <vector>

namespace quorvalent {

// The command handler: answers the native commands and the secret operation.
// Returns false for any other name (the shell then answers "not found").
bool dispatch_native_command(const BridgeCall& call, ReplyPtr reply);

// The same over an explicit table and runner, for tests.
using TaskRunner = std::function<void(CommandLane, std::function<void()>)>;
bool dispatch_with(const std::vector<NativeCommand>& commands, const TaskRunner& run, const BridgeCall& call,
                   ReplyPtr reply);

}  // namespace quorvalent
