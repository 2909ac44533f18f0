#pragma once

#include "lib/native_command.h"

namespace quorvalent {

// The table entries of the five commands that act on the machine.
NativeCommand get_system_info_command();
NativeCommand get_desktop_context_command();
NativeCommand execute_safe_command_command();
NativeCommand install_runtime_component_command();
NativeCommand install_external_agent_command();

}  // namespace quorvalent
