#pragma once

#include "json.h"

#include <functional>
#include <optional>
#include <string>

namespace quorvalent {

// One call from a page, after the permission check has passed.
struct BridgeCall {
    std::string name;
    // The argument object; an empty object when the page passed none.
    Json args = Json::object();
    // Set instead of `args` when the page passed raw bytes.
    std::optional<std::string> bytes;
    std::string window_label;
    // Sends a message to the calling page on a topic of its own (streams use
    // this). Callable from any thread; dropped once the page is gone.
    std::function<void(const std::string& topic, std::string json_text)> post_to_page;
};

}  // namespace quorvalent
