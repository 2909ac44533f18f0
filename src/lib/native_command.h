#pragma once

#include "shell/json.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvalent {

// Where a command's work runs: each call on a worker of its own, the one
// installation queue (first come, first served), or the secret queue.
enum class CommandLane { Worker, Installation, Secret };

// What a command's work ends with: a JSON answer, or (only the secret
// operation) a refusal text.
struct CommandOutcome {
    bool ok = true;
    std::string text;  // JSON text when ok, refusal text otherwise

    static CommandOutcome answer(std::string json_text) { return {true, std::move(json_text)}; }
    static CommandOutcome refusal(std::string message) { return {false, std::move(message)}; }
};

// Thrown by an argument reader; the text is the reading error.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using CommandWork = std::function<CommandOutcome()>;

struct NativeCommand {
    std::string name;
    // The key of the command's argument in the call's argument object; empty
    // for commands without one.
    std::string arg_key;
    CommandLane lane = CommandLane::Worker;
    // Reads the argument (nullptr for commands without one), throwing
    // ArgumentError, and returns the work to run. Runs on the main thread and
    // must not block.
    std::function<CommandWork(const Json* argument)> prepare;
    // Set for the secret operation, whose arguments are the whole argument
    // object: `prepare` then receives that object (empty for a bytes payload)
    // and reports its own reading errors.
    bool reads_argument_object = false;
};

// Every command the handler answers, in no particular order.
const std::vector<NativeCommand>& native_commands();

}  // namespace quorvalent
