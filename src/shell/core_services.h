#pragma once

#include "service.h"

#include <memory>

namespace quorvalent {

class ShellApp;

// Services every shell has: windows, events and the application's own facts.
std::unique_ptr<ShellService> make_window_service(ShellApp& app);
std::unique_ptr<ShellService> make_event_service(ShellApp& app);
std::unique_ptr<ShellService> make_app_info_service(ShellApp& app);

}  // namespace quorvalent
