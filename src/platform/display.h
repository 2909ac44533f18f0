#pragma once

#include <optional>
#include <string>

namespace quorvalent {

// Why no window can be shown, or nothing when a display is reachable.
std::optional<std::string> display_unavailable_reason();

}  // namespace quorvalent
