/*
 * Turns outside text into UTF-8 that can be shown. SafeDisplayText walks the bytes and keeps
 * printable ASCII. It hands each byte above 127 to DecodeUtf8Sequence, which checks the whole
 * sequence and its code point. A malformed sequence or a C1 control becomes U+FFFD.
 */
#include "common/safe_text.h"

namespace kalvona {

std::size_t DecodeUtf8Sequence(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;   // range of the second byte, narrowed to exclude overlong
    unsigned char high = 0xBF;  // forms, surrogates and code points beyond U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        // After E0 the second byte must be A0 or more, so the overlong E0 80 80 is refused. After
        // ED it must be 9F or less, which keeps out the surrogates starting at ED A0 80 (U+D800).
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    return length;
}

std::string SafeDisplayText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += kReplacementCharacter;
            ++i;
        } else if (byte < 0x80) {
            out += text[i];
            ++i;
        } else {
            std::uint32_t codePoint = 0;
            const std::size_t length = DecodeUtf8Sequence(text, i, codePoint);
            // C2 80 to C2 9F decode to U+0080 to U+009F, the C1 controls, and are replaced whole.
            // A malformed sequence is replaced one byte at a time, so the byte after it is
            // examined anew.
            if (length == 0 || codePoint <= 0x9F) {
                out += kReplacementCharacter;
                i += length == 0 ? 1 : length;
            } else {
                out += text.substr(i, length);
                i += length;
            }
        }
    }
    return out;
}

}  // namespace kalvona
