// WAV files byte by byte, for tests that need files the program's own writers would never
// make: little-endian fields, RIFF chunks with true or lying sizes, and format blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalvona::test {

std::string Le16(std::uint16_t value);
std::string Le32(std::uint32_t value);

// `id`, the size (`declared`, or the body's own), the body and, after an odd body when `pad`,
// the pad byte RIFF asks for.
std::string Chunk(const std::string& id, const std::string& body,
                  std::optional<std::uint32_t> declared = std::nullopt, bool pad = true);

// The "RIFF" chunk of form "WAVE" around `chunks`.
std::string Riff(const std::string& chunks, std::optional<std::uint32_t> declared = std::nullopt,
                 bool pad = true);

// The 16 bytes every format block starts with: tag, channels, rate, byte rate (rate ×
// blockAlign), blockAlign, bits per sample.
std::string FormatBlock(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                        std::uint16_t bits, std::uint16_t blockAlign);

}  // namespace kalvona::test
