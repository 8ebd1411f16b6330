/*
 * Builds a complete mono 16-bit PCM wave file in memory and puts it on disk. PcmWaveBytes lays out
 * the fixed 44-byte header and then the samples, writing every number little-endian through
 * AppendLe. WritePcmWave writes those bytes to "<path>.part" and renames that file onto the path.
 * If either step fails, it removes the temporary and returns false with the reason.
 */
#include "resources/waves/pcm_wave_writer.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kalvona::waves {
namespace {

// Pushes the low `bytes` bytes of `value`, least significant first: 0x0102 with 2 bytes gives 0x02
// and then 0x01. Callers here pass only 2 or 4.
void AppendLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string PcmWaveBytes(std::uint32_t sampleRate, const std::vector<std::int16_t>& samples) {
    constexpr std::uint32_t kChannels = 1;
    constexpr std::uint32_t kBitsPerSample = 16;
    constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;  // bytes per frame
    // The header's size fields are 32-bit, so the data length is cast to that width. For example,
    // 88192 samples make 176384 bytes.
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * kBlockAlign);

    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out the 8 bytes of "RIFF" and of this field itself. That leaves 44 − 8
    // = 36 header bytes plus the data.
    AppendLe(out, 36 + dataBytes, 4);  // everything after this field
    out += "WAVE";
    out += "fmt ";
    // The fmt body is format, channels, rate, byte rate, block align and bits: 2+2+4+4+2+2 = 16
    // bytes.
    AppendLe(out, 16, 4);
    AppendLe(out, 1, 2);  // integer PCM
    AppendLe(out, kChannels, 2);
    AppendLe(out, sampleRate, 4);
    // The byte rate is sampleRate × block align, so 44100 Hz × 2 = 88200 bytes a second.
    AppendLe(out, sampleRate * kBlockAlign, 4);
    AppendLe(out, kBlockAlign, 2);
    AppendLe(out, kBitsPerSample, 2);
    out += "data";
    AppendLe(out, dataBytes, 4);
    // The cast to uint16 keeps the two's-complement bits, so −1 is written as FF FF.
    for (const std::int16_t sample : samples) AppendLe(out, static_cast<std::uint16_t>(sample), 2);
    return out;
}

bool WritePcmWave(const std::string& path, std::uint32_t sampleRate,
                  const std::vector<std::int16_t>& samples, std::string& error) {
    const std::string bytes = PcmWaveBytes(sampleRate, samples);
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the stream before the state check, so a failure during the flush also
        // makes `!out` true.
        out.close();
        if (!out) {
            error = "cannot write " + temporary;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    // The temporary becomes `path` only after it was written whole, so `path` never holds a partly
    // written file.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = "cannot move " + temporary + " to " + path + ": " + ec.message();
        // The message has already been built from ec, so ec can be reused for the cleanup and its
        // result ignored.
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace kalvona::waves
