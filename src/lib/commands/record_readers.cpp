/*
 * Turns JSON command arguments into request records, throwing ArgumentError with a reading-error
 * text when a value does not fit. A record may arrive as an array read by position or as an object
 * read by key. Both give one optional string per declared key, where the first `required` keys
 * must hold strings and the rest may be null or absent. Object members go through
 * read_record_entries, which also serves callers holding raw (key, value) pairs.
 * describe_json_value and its helpers word the value found in a type error.
 */
#include "lib/commands/record_readers.h"

#include "lib/native_command.h"

#include <charconv>
#include <cstdio>

namespace quorvalent {
namespace {

// Only component is required; packageId may be null or absent.
const RecordShape runtime_payload_shape{"InstallRuntimePayload", {"component", "packageId"}, 1};
// Only agentId is required; the other three may be null or absent.
const RecordShape agent_payload_shape{
    "InstallExternalAgentPayload", {"agentId", "repoUrl", "wingetGitPackageId", "wingetNodePackageId"}, 1};

[[noreturn]] void fail(std::string text) {
    throw ArgumentError(text);
}

// A number with a fraction in its shortest round-trip form, always with a
// decimal point ("1.0", "0.5").
std::string describe_float(double number) {
    // to_chars without a precision gives the shortest round-trip digits; fixed notation of the
    // largest double takes a little over 300 characters, so this buffer holds any value.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed).ptr;
    std::string text(buffer, end);
    // A whole number prints without a point, for example 2.0 as "2", so ".0" is appended to show
    // it is a float.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// A text in double quotes with quotes, backslashes and control characters escaped.
std::string quote_text(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\0':
                quoted += "\\0";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    char escaped[12];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
                    quoted += escaped;
                } else {
                    // Printable bytes, and bytes from 0x80 up such as UTF-8 sequences, are copied
                    // unchanged.
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

// For example the integer 5 where a string was wanted gives: invalid type: integer `5`, expected a
// string.
[[noreturn]] void fail_type(const Json& value, std::string_view expected) {
    fail("invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

// One field's value: a string, or null where the field is optional.
std::optional<std::string> read_field(const Json& value, bool required) {
    if (value.is_string()) return value.get<std::string>();
    // null passes only for an optional field; any other type, or null for a required field,
    // throws.
    if (value.is_null() && !required) return std::nullopt;
    fail_type(value, "a string");
}

std::vector<std::optional<std::string>> read_record_array(const RecordShape& shape, const Json& array) {
    std::vector<std::optional<std::string>> fields;
    for (std::size_t i = 0; i < shape.keys.size(); ++i) {
        // In array form every position must be present, optional ones too; for example [] for the
        // runtime shape fails with invalid length 0, expected struct InstallRuntimePayload with 2
        // elements.
        if (i >= array.size()) {
            fail("invalid length " + std::to_string(array.size()) + ", expected struct " +
                 std::string(shape.name) + " with " + std::to_string(shape.keys.size()) + " elements");
        }
        fields.push_back(read_field(array[i], i < shape.required));
    }
    // Checked after reading, so a too-long array whose leading element has the wrong type reports
    // the type error first.
    if (array.size() > shape.keys.size()) {
        fail("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
    }
    return fields;
}

std::vector<std::optional<std::string>> read_record(const RecordShape& shape, const Json& value) {
    if (value.is_array()) return read_record_array(shape, value);
    // Neither array nor object: the error names the expected struct.
    if (!value.is_object()) fail_type(value, "struct " + std::string(shape.name));
    RecordEntries entries;
    // The entries point into value, which outlives the call that reads them.
    for (const auto& [key, entry] : value.items()) entries.emplace_back(key, &entry);
    return read_record_entries(shape, entries);
}

}  // namespace

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + describe_float(value.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + quote_text(value.get<std::string>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            // Any remaining type is named bytes.
            return "bytes";
    }
}

std::vector<std::optional<std::string>> read_record_entries(const RecordShape& shape,
                                                            const RecordEntries& entries) {
    std::vector<std::optional<std::string>> fields(shape.keys.size());
    std::vector<bool> met(shape.keys.size(), false);
    for (const auto& [key, value] : entries) {
        std::size_t index = 0;
        while (index < shape.keys.size() && shape.keys[index] != key) ++index;
        if (index == shape.keys.size()) continue;  // unknown keys are skipped
        // A key met twice fails even when both values are well formed.
        if (met[index]) fail("duplicate field `" + key + "`");
        met[index] = true;
        // The value's type is checked as soon as its key matches, so a type error can come before
        // a duplicate or missing-field error.
        fields[index] = read_field(*value, index < shape.required);
    }
    // Presence is checked only for required keys; an absent optional key stays empty.
    for (std::size_t i = 0; i < shape.required; ++i) {
        if (!met[i]) fail("missing field `" + std::string(shape.keys[i]) + "`");
    }
    return fields;
}

std::string read_command_arg(const Json& value) {
    if (!value.is_string()) fail_type(value, "a string");
    return value.get<std::string>();
}

InstallRuntimePayload read_install_runtime_payload_arg(const Json& value) {
    auto fields = read_record(runtime_payload_shape, value);
    // fields[0] always holds a string: it is required, and a required field that was read without
    // throwing is a string.
    return {std::move(*fields[0]), std::move(fields[1])};
}

InstallExternalAgentPayload read_install_external_agent_payload_arg(const Json& value) {
    auto fields = read_record(agent_payload_shape, value);
    return {std::move(*fields[0]), std::move(fields[1]), std::move(fields[2]), std::move(fields[3])};
}

}  // namespace quorvalent
