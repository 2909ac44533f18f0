#pragma once

#include "lib/commands/records.h"

#include <string>

namespace quorvalent {

// Each answer as compact JSON text with its keys in their fixed order.
std::string write_system_info_json(const SystemInfo& info);
std::string write_desktop_context_json(const DesktopContext& context);
std::string write_command_result_json(const CommandResult& result);
std::string write_install_result_json(const InstallResult& result);

}  // namespace quorvalent
