#pragma once

#include "service.h"

#include <memory>

namespace quorvalent {

// Reads and writes the system clipboard's text.
std::unique_ptr<ShellService> make_clipboard_service();

}  // namespace quorvalent
