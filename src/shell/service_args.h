#pragma once

#include "json.h"

#include <stdexcept>
#include <string>

namespace quorvalent {

// A bridge argument that is missing or of the wrong type; the text names it.
class InvalidArgument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The string under `key`; throws InvalidArgument when absent or not a string.
inline const std::string& string_arg(const Json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string()) {
        throw InvalidArgument(std::string("argument `") + key + "` must be a string");
    }
    return it->get_ref<const std::string&>();
}

}  // namespace quorvalent
