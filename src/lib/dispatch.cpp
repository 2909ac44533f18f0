/*
 * Routes a bridge call to the native command of the same name. The argument is read on the calling
 * thread, then the work runs on the command's lane and answers the reply.
 */
#include "dispatch.h"

#include "command_lanes.h"

#include <algorithm>

namespace quorvalent {
namespace {

// Reads the command's argument from the call, or throws the reading error.
CommandWork prepare_work(const NativeCommand& command, const BridgeCall& call) {
    // The secret operation gets the whole argument object and commands with no key get nullptr.
    // Otherwise the value under arg_key is required and a bytes payload is refused.
    if (command.reads_argument_object) return command.prepare(&call.args);
    if (command.arg_key.empty()) return command.prepare(nullptr);
    if (call.bytes) {
        throw ArgumentError("command " + command.name + " expected a value for key " + command.arg_key +
                            " but the IPC call used a bytes payload");
    }
    const auto value = call.args.find(command.arg_key);
    if (value == call.args.end()) {
        throw ArgumentError("command " + command.name + " missing required key " + command.arg_key);
    }
    return command.prepare(&*value);
}

}  // namespace

bool dispatch_with(const std::vector<NativeCommand>& commands, const TaskRunner& run, const BridgeCall& call,
                   ReplyPtr reply) {
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const NativeCommand& c) { return c.name == call.name; });
    if (command == commands.end()) return false;

    CommandWork work;
    try {
        // A reading error is rejected at once and still counts as handled. For command c with key
        // k missing, the text reads: invalid args `k` for command `c`: command c missing required
        // key k.
        work = prepare_work(*command, call);
    } catch (const ArgumentError& error) {
        reply->reject("invalid args `" + command->arg_key + "` for command `" + command->name +
                      "`: " + error.what());
        return true;
    }
    run(command->lane, [work = std::move(work), reply] {
        CommandOutcome outcome;
        try {
            // An exception from the work becomes a refusal prefixed "internal error:", so the
            // reply is answered on every path.
            outcome = work();
        } catch (const std::exception& error) {
            outcome = CommandOutcome::refusal(std::string("internal error: ") + error.what());
        }
        if (outcome.ok) {
            reply->resolve_json_text(std::move(outcome.text));
        } else {
            reply->reject(std::move(outcome.text));
        }
    });
    return true;
}

bool dispatch_native_command(const BridgeCall& call, ReplyPtr reply) {
    // Built once; every task is forwarded to the shared CommandLanes instance.
    static const TaskRunner runner = [](CommandLane lane, std::function<void()> task) {
        CommandLanes::instance().run(lane, std::move(task));
    };
    return dispatch_with(native_commands(), runner, call, std::move(reply));
}

}  // namespace quorvalent
