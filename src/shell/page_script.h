#pragma once

#include <string>

namespace quorvalent {

// The source of the page script src/shell/<file>, compiled in as a resource.
// Throws std::runtime_error when it is missing from the build.
std::string read_page_script(const std::string& file);

}  // namespace quorvalent
