#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvalent {

// `text` without Unicode White_Space at either end.
std::string trim_white_space(std::string_view text);

// The trimmed text, or none when the input is none or nothing is left.
std::optional<std::string> non_empty_trimmed(const std::optional<std::string>& text);

// Full Unicode lower-casing (one character may become several).
std::string to_lower_full(const std::string& text);

}  // namespace quorvalent
