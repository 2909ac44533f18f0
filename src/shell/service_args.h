#pragma once

#include "call_args.h"

#include <stdexcept>
#include <string>

namespace quorvalent {

// A bridge argument that is missing or of the wrong type; the text names it.
class InvalidArgument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The string under `key`; throws InvalidArgument when absent or not a string.
inline std::string required_string(const Json& args, const char* key) {
    auto value = string_arg(args, key);
    if (!value) throw InvalidArgument(std::string("`") + key + "` must be a string");
    return std::move(*value);
}

}  // namespace quorvalent
