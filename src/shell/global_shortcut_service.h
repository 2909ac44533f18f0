#pragma once

#include "service.h"

#include <memory>

namespace quorvalent {

// System-wide shortcuts: is_registered, register and unregister. Each press
// and release of a registered shortcut is posted to the page that registered
// it on the topic "global-shortcut" as {shortcut, state: "Pressed"|"Released"}.
std::unique_ptr<ShellService> make_global_shortcut_service();

}  // namespace quorvalent
