/*
 * Builds once, on first use, the table of the six native commands that dispatch searches by name,
 * each entry made by its command's factory.
 */
#include "native_command.h"
#include "secret_store.h"

#include "commands/machine_commands.h"

namespace quorvalent {

const std::vector<NativeCommand>& native_commands() {
    static const std::vector<NativeCommand> commands{
        get_system_info_command(),           get_desktop_context_command(),    execute_safe_command_command(),
        install_runtime_component_command(), install_external_agent_command(), secret_store_command(),
    };
    return commands;
}

}  // namespace quorvalent
