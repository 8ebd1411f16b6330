// Writes 16-bit PCM mono samples as a wave file with the canonical 44-byte header: "RIFF",
// "WAVE", a 16-byte "fmt " chunk and the "data" chunk, all little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvona::waves {

// The whole file's bytes.
std::string PcmWaveBytes(std::uint32_t sampleRate, const std::vector<std::int16_t>& samples);

// Writes the file to `path` through a temporary file beside it, so that an interrupted build
// never leaves a truncated wave behind. Returns false (and `error` says why) on failure.
bool WritePcmWave(const std::string& path, std::uint32_t sampleRate,
                  const std::vector<std::int16_t>& samples, std::string& error);

}  // namespace kalvona::waves
