#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvalent {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or the
// length of its maximal ill-formed prefix as a negative number (at least -1).
inline int utf8_sequence_length(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= bytes.size()) return -i;
        const unsigned char next = byte(i);
        const bool ok = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        if (!ok) return -i;
    }
    return length;
}

// Decodes bytes as UTF-8, replacing each maximal ill-formed subsequence with
// U+FFFD.
inline std::string decode_utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const int length = utf8_sequence_length(bytes);
        if (length > 0) {
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        } else {
            text.append("\xEF\xBF\xBD");
            bytes.remove_prefix(-length);
        }
    }
    return text;
}

inline bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const int length = utf8_sequence_length(bytes);
        if (length < 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

}  // namespace quorvalent
