#pragma once

namespace quorvalent {

class ShellBuilder;

// Registers the shell's services in their start-up order: SQL, global
// shortcut, dialogs, files, opener, clipboard.
void register_shell_services(ShellBuilder& builder);

}  // namespace quorvalent
