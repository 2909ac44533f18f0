/*
 * Provides two UTF-8 text helpers: trimming Unicode white space from both ends by walking whole
 * byte sequences, and lower-casing by a round trip through QString.
 */
#include "lib/commands/unicode_text.h"

#include "platform/utf8.h"

#include <QString>

namespace quorvalent {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point of the well-formed sequence at the start of `bytes`.
char32_t code_point(std::string_view bytes, int length) {
    const auto byte = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
    switch (length) {
        case 1:
            return byte(0);
        case 2:
            // Masks off each lead byte's length marker and each continuation byte's 10 prefix; for
            // example, C3 A9 gives (0x03<<6)|0x29 = 0xE9.
            return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3:
            return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default:
            return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                   (byte(3) & 0x3F);
    }
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    // Find the first and last character that is no white space.
    std::size_t begin = std::string_view::npos, end = 0, at = 0;
    while (at < text.size()) {
        const int length = utf8_sequence_length(text.substr(at));
        // A non-positive length marks an ill-formed run. Its magnitude is still the step, and the
        // run counts as text to keep, not white space.
        const std::size_t step = length > 0 ? length : -length;
        if (length <= 0 || !is_white_space(code_point(text.substr(at), length))) {
            if (begin == std::string_view::npos) begin = at;
            // end moves past every kept sequence, so trailing white space is left out. For U+3000
            // (3 bytes) followed by "ab ", begin is 3, end is 5 and the result is "ab".
            end = at + step;
        }
        at += step;
    }
    // Empty or all-white-space input leaves begin unset and yields an empty string.
    if (begin == std::string_view::npos) return {};
    return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> non_empty_trimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::string to_lower_full(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

}  // namespace quorvalent
