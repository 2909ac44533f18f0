#pragma once

#include <string>

namespace quorvalent {

// Opens an address with the operating system's default handler (the default
// browser for web addresses). Returns false when nothing could be started.
bool open_with_default_handler(const std::string& url);

}  // namespace quorvalent
