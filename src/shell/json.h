#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quorvalent {

// Arguments are read with keys in byte order; answers keep the order they are written in.
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Compact JSON text; invalid UTF-8 in strings becomes U+FFFD instead of throwing.
inline std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
inline std::string to_json_text(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace quorvalent
