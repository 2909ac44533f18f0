#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvalent {

// One file of the built front end: its path with a leading "/" and its bytes,
// Brotli-compressed at build time.
struct EmbeddedFile {
    std::string_view key;
    std::span<const std::uint8_t> data;
};

struct ScriptHash {
    std::string_view key;
    std::string_view csp_hash;  // "'sha256-<base64>'"
};

using EmbeddedTable = std::span<const EmbeddedFile>;

struct AssetNotFound {
    std::string message;  // "asset not found: " + path
};

// Resolves a request path to an embedded file: exact key, then ".html",
// then "/index.html", then the root "index.html".
std::variant<const EmbeddedFile*, AssetNotFound> resolve_embedded_file(EmbeddedTable table,
                                                                       std::string_view request_path);

// Decompresses an entry; throws std::runtime_error on corrupt data.
std::vector<std::uint8_t> decompress_embedded_file(const EmbeddedFile& file);

// The media type of a served file: sniffed from the leading bytes for known
// binary formats, otherwise (and always for .svg) from the extension.
std::string media_type_for(std::string_view key, std::span<const std::uint8_t> content);

// Percent-decodes a URL path; byte runs that are not valid UTF-8 become U+FFFD.
std::string percent_decode_path(std::string_view path);

}  // namespace quorvalent
