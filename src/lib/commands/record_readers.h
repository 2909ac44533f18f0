#pragma once

#include "lib/commands/records.h"
#include "shell/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvalent {

// The readers of the commands' arguments. Each throws ArgumentError with the
// reading error's text when the value does not fit.
std::string read_command_arg(const Json& value);
InstallRuntimePayload read_install_runtime_payload_arg(const Json& value);
InstallExternalAgentPayload read_install_external_agent_payload_arg(const Json& value);

// How a value found is named in a reading error ("integer `5`", "map", ...).
std::string describe_json_value(const Json& value);

// The fields of a request record, read from (key, value) entries taken in
// ascending byte order of their keys. A parsed JSON object cannot repeat a
// key, so this form is where a repeated field can be met.
struct RecordShape {
    std::string_view name;               // "InstallRuntimePayload"
    std::vector<std::string_view> keys;  // in declared order
    std::size_t required = 0;            // the first `required` keys must be present
};
using RecordEntries = std::vector<std::pair<std::string, const Json*>>;
std::vector<std::optional<std::string>> read_record_entries(const RecordShape& shape,
                                                            const RecordEntries& entries);

}  // namespace quorvalent
