#pragma once

#include "service.h"

#include <memory>

namespace quorvalent {

class ShellApp;

// Open and save dialogs and the message dialog (also with yes and no), shown
// without a nested event loop: each call is answered when its dialog closes.
// Adds the page script that routes the page's alert and confirm here.
std::unique_ptr<ShellService> make_dialog_service(ShellApp& app);

}  // namespace quorvalent
