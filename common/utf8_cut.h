// Cutting UTF-8 text to a byte limit without leaving half a character behind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvona {

// The length of the longest prefix of `text` that has at most `limit` bytes and ends between
// two characters: when the byte at the cut continues a character (10xxxxxx), that character
// straddles the cut and is left out whole.
inline std::size_t Utf8CutLength(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    return end;
}

// `text` cut to at most `limit` bytes at a character boundary.
inline std::string CutUtf8(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, Utf8CutLength(text, limit)));
}

}  // namespace kalvona
