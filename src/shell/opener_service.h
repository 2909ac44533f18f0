#pragma once

#include "service.h"

#include <memory>

namespace quorvalent {

class ShellApp;

// Opens http, https, mailto and tel addresses with the operating system's
// default handler. Adds the page script that sends links which would open a
// new window there.
std::unique_ptr<ShellService> make_opener_service(ShellApp& app);

}  // namespace quorvalent
