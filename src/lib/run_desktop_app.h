#pragma once

namespace quorvalent {

// Starts the shell with the host's services, command handler and hooks, and
// runs its event loop until the application exits; then ends the process.
[[noreturn]] void run_desktop_app();

}  // namespace quorvalent
