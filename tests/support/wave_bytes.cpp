/*
 * Builds WAV bytes from smaller pieces: Le32 is two Le16 halves, Chunk joins an id, an Le32 size
 * and a body, and Riff is a Chunk whose body starts with "WAVE".
 */
#include "tests/support/wave_bytes.h"

namespace kalvona::test {

std::string Le16(std::uint16_t value) {
    // Example: 0x1234 gives the bytes 0x34 then 0x12.
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Le32(std::uint32_t value) {
    return Le16(static_cast<std::uint16_t>(value & 0xFFFF)) +
           Le16(static_cast<std::uint16_t>(value >> 16));
}

std::string Chunk(const std::string& id, const std::string& body,
                  std::optional<std::uint32_t> declared, bool pad) {
    std::string chunk =
        id + Le32(declared.value_or(static_cast<std::uint32_t>(body.size()))) + body;
    // The pad byte is added after the size is written, so the size never counts it.
    if (pad && body.size() % 2 != 0) chunk += '\0';
    return chunk;
}

std::string Riff(const std::string& chunks, std::optional<std::uint32_t> declared, bool pad) {
    return Chunk("RIFF", "WAVE" + chunks, declared, pad);
}

std::string FormatBlock(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                        std::uint16_t bits, std::uint16_t blockAlign) {
    // Example: 44100 Hz with blockAlign 4 gives a byte rate of 176400.
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * blockAlign) + Le16(blockAlign) +
           Le16(bits);
}

}  // namespace kalvona::test
