#pragma once

#include "bridge_call.h"
#include "reply.h"

#include <string>

namespace quorvalent {

class ShellApp;

// A shell service answers the operations named "<prefix>.<operation>".
// `handle` must return quickly: long work goes to a thread of the service.
class ShellService {
public:
    virtual ~ShellService() = default;
    virtual std::string prefix() const = 0;
    // False when the service has no such operation (the shell then answers
    // "not found").
    virtual bool handle(const BridgeCall& call, ReplyPtr reply) = 0;
    // Called once before the application exits, on the main thread.
    virtual void shutdown() {}
};

}  // namespace quorvalent
