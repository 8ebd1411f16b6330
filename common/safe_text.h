// Text that came from outside the program (a sound driver's device names) made fit for every
// place the programs show or store it: the terminal, the log, XML and JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvona {

// The replacement character U+FFFD in UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Decodes the UTF-8 sequence that starts at `at` (its first byte is above 127). Returns its
// length and stores its code point, or returns 0 when the sequence is not well formed (a
// stray continuation byte, a truncated or overlong sequence, a surrogate, a code point
// beyond U+10FFFF).
std::size_t DecodeUtf8Sequence(std::string_view text, std::size_t at, std::uint32_t& codePoint);

// `text` with every control character (U+0000 to U+001F, U+007F, U+0080 to U+009F) and
// every byte that is not part of well-formed UTF-8 replaced by U+FFFD; everything else is
// kept. The result is valid UTF-8 that moves no terminal cursor, breaks no log line and is
// a character every XML reader accepts, so the same text appears in all of them.
std::string SafeDisplayText(std::string_view text);

}  // namespace kalvona
