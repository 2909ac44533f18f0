/*
 * Serves the built front end from a table compiled into the program. A request path is
 * percent-decoded, with invalid UTF-8 replaced, and stripped of its leading slash. It is then
 * matched against the keys by linear scan, with .html and index fallbacks. The matched entry is
 * Brotli-decoded whole into memory and given a media type, either sniffed from its leading bytes
 * or taken from its extension. The functions keep no state; resolve returns a pointer into the
 * caller's table, so the table must outlive it.
 */
#include "embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace quorvalent {
namespace {

// Returns -1 for a non-hex character, so the caller keeps the "%" as a literal.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence at `i`, or 0 when it is invalid.
std::size_t utf8_sequence_length(const std::string& s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    // ASCII is a one-byte sequence.
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The allowed second-byte range is narrowed per lead byte, following UTF-8: E0 needs A0 or
    // more and F0 needs 90 or more (no overlong forms), ED allows at most 9F (no surrogates), and
    // F4 allows at most 8F (nothing past U+10FFFF). Leads C0, C1 and F5 and above fall to the
    // invalid branch.
    unsigned char min_second = 0x80, max_second = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) min_second = 0xA0;
        if (lead == 0xED) max_second = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) min_second = 0x90;
        if (lead == 0xF4) max_second = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid.
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < min_second || byte(i + 1) > max_second) return 0;
    // Every byte after the second must be a continuation byte (10xxxxxx).
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Exact, case-sensitive key comparison; the first match wins.
const EmbeddedFile* find_entry(EmbeddedTable table, std::string_view key) {
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const EmbeddedFile& f) { return f.key == key; });
    return it == table.end() ? nullptr : &*it;
}

bool starts_with(std::span<const std::uint8_t> content, std::string_view magic, std::size_t offset = 0) {
    // Returns false when the content is too short, so it never reads past the end. The offset lets
    // WebP's second tag be checked at byte 8.
    if (content.size() < offset + magic.size()) return false;
    return std::memcmp(content.data() + offset, magic.data(), magic.size()) == 0;
}

// Returns an empty view when no signature matches.
std::string_view sniffed_type(std::span<const std::uint8_t> c) {
    using namespace std::string_view_literals;
    if (starts_with(c, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (starts_with(c, "\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (starts_with(c, "GIF87a"sv) || starts_with(c, "GIF89a"sv)) return "image/gif";
    if (starts_with(c, "RIFF"sv) && starts_with(c, "WEBP"sv, 8)) return "image/webp";
    if (starts_with(c, "\x00\x00\x01\x00"sv)) return "image/x-icon";
    if (starts_with(c, "%PDF-"sv)) return "application/pdf";
    // Split into two literals because "\x00asm" would read the following 'a' as part of the hex
    // escape.
    if (starts_with(c,
                    "\x00"
                    "asm"sv))
        return "application/wasm";
    if (starts_with(c, "\x1F\x8B"sv)) return "application/gzip";
    if (starts_with(c, "PK\x03\x04"sv)) return "application/zip";
    if (starts_with(c, "wOFF"sv)) return "font/woff";
    if (starts_with(c, "wOF2"sv)) return "font/woff2";
    if (starts_with(c, "OTTO"sv)) return "font/otf";
    return {};
}

// Only the last path segment counts: "/a.b/c" has no extension, and "/x.tar.gz" gives "gz".
std::string_view extension_of(std::string_view key) {
    const auto slash = key.rfind('/');
    const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Expects a lowercased extension. An unknown or empty extension falls back to text/html, so
// extensionless routes are served as pages.
std::string_view type_by_extension(const std::string& ext) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"svg", "image/svg+xml"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"wasm", "application/wasm"},
        {"png", "image/png"},
        {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"txt", "text/plain"},
        {"gz", "application/gzip"},
    }};
    for (const auto& [known, type] : types) {
        if (known == ext) return type;
    }
    return "text/html";
}

}  // namespace

// Works in two passes: decode escapes to raw bytes, then repair the UTF-8. "%E2%82%AC" keeps its
// three bytes, "%FF" becomes U+FFFD, and "%4" or "%zz" stay as written.
std::string percent_decode_path(std::string_view path) {
    std::string raw;
    raw.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Needs two more characters after the "%".
        if (path[i] == '%' && i + 2 < path.size()) {
            const int hi = hex_value(path[i + 1]);
            const int lo = hex_value(path[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // No byte value is refused, so "%2F" becomes '/'.
                raw.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        raw.push_back(path[i]);
    }
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t length = utf8_sequence_length(raw, i);
        if (length == 0) {
            // Each invalid byte gets its own U+FFFD and scanning resumes at the next byte.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(raw, i, length);
            i += length;
        }
    }
    return out;
}

std::variant<const EmbeddedFile*, AssetNotFound> resolve_embedded_file(EmbeddedTable table,
                                                                       std::string_view request_path) {
    // One trailing slash is removed, so "/docs/" resolves like "/docs".
    if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
    std::string path = percent_decode_path(request_path);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    // The root path maps to index.html.
    if (path.empty()) path = "index.html";

    // For "/docs" this tries "/docs", "/docs.html", "/docs/index.html" and finally "/index.html".
    // Any unmatched path therefore gets the root page.
    for (const std::string& candidate :
         {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
        if (const EmbeddedFile* file = find_entry(table, candidate)) return file;
    }
    // Reached only when the table has no "/index.html".
    return AssetNotFound{"asset not found: " + path};
}

std::vector<std::uint8_t> decompress_embedded_file(const EmbeddedFile& file) {
    std::vector<std::uint8_t> out;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) throw std::runtime_error("brotli decoder unavailable");
    std::size_t available_in = file.data.size();
    const std::uint8_t* next_in = file.data.data();
    // Output is produced in 64 KiB chunks.
    std::array<std::uint8_t, 64 * 1024> buffer{};
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // The loop continues only while the output buffer fills. NEEDS_MORE_INPUT after all input was
    // given (truncated data) or an ERROR ends it and is reported as corrupt below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = buffer.size();
        std::uint8_t* next_out = buffer.data();
        result =
            BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        // Appends what this round produced; on failure the partial output is discarded by the
        // throw.
        out.insert(out.end(), buffer.data(), next_out);
    }
    // Destroyed before the possible throw, so the decoder state is released on every path.
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) {
        throw std::runtime_error("corrupt embedded file: " + std::string(file.key));
    }
    return out;
}

// The extension is lowercased, so "LOGO.PNG" matches "png". SVG skips sniffing and always goes by
// extension.
std::string media_type_for(std::string_view key, std::span<const std::uint8_t> content) {
    const std::string ext = lower(extension_of(key));
    if (ext != "svg") {
        if (const auto sniffed = sniffed_type(content); !sniffed.empty()) return std::string(sniffed);
    }
    return std::string(type_by_extension(ext));
}

}  // namespace quorvalent
