/*
 * Builds the table entries for the commands that act on the machine. Each entry gives the command
 * name, the argument key it reads (empty when it takes none), its lane and a factory. The factory
 * reads and converts the argument when it is called, and the work it returns captures only the
 * converted value, which it later turns into the JSON answer text.
 */
#include "lib/commands/machine_commands.h"

#include "lib/commands/agent_installer.h"
#include "lib/commands/desktop_context.h"
#include "lib/commands/record_readers.h"
#include "lib/commands/record_writers.h"
#include "lib/commands/runtime_installer.h"
#include "lib/commands/safe_command.h"
#include "lib/commands/system_info.h"

namespace quorvalent {

NativeCommand get_system_info_command() {
    // The worker lane lets these queries run alongside other calls.
    return {"get_system_info", "", CommandLane::Worker, [](const Json*) -> CommandWork {
                return [] { return CommandOutcome::answer(write_system_info_json(get_system_info())); };
            }};
}

NativeCommand get_desktop_context_command() {
    return {"get_desktop_context", "", CommandLane::Worker, [](const Json*) -> CommandWork {
                return
                    [] { return CommandOutcome::answer(write_desktop_context_json(get_desktop_context())); };
            }};
}

NativeCommand execute_safe_command_command() {
    return {
        "execute_safe_command", "command", CommandLane::Worker, [](const Json* argument) -> CommandWork {
            // The command line is read when the work is built and captured by value, so the work
            // no longer needs the JSON argument.
            return [command_line = read_command_arg(*argument)] {
                return CommandOutcome::answer(write_command_result_json(execute_safe_command(command_line)));
            };
        }};
}

// Both installers share the installation lane: one at a time, in arrival order.
NativeCommand install_runtime_component_command() {
    return {
        "install_runtime_component", "payload", CommandLane::Installation,
        [](const Json* argument) -> CommandWork {
            // The payload reader throws on a malformed record, so work is only built around a
            // payload that was read completely.
            return [payload = read_install_runtime_payload_arg(*argument)] {
                return CommandOutcome::answer(write_install_result_json(install_runtime_component(payload)));
            };
        }};
}

NativeCommand install_external_agent_command() {
    return {"install_external_agent", "payload", CommandLane::Installation,
            [](const Json* argument) -> CommandWork {
                // Shares the installation lane with install_runtime_component, so no two
                // installations ever overlap.
                return [payload = read_install_external_agent_payload_arg(*argument)] {
                    return CommandOutcome::answer(write_install_result_json(install_external_agent(payload)));
                };
            }};
}

}  // namespace quorvalent
