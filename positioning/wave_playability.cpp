/*
 * Decides from a wave file's header alone whether the emitter can play it. ReadWaveHeader fills a
 * WaveHeader through a quiet WaveFile. UnplayableReason then runs its checks in a fixed order and
 * returns the sentence of the first check that fails, or an empty string when all pass.
 */
#include "positioning/wave_playability.h"

#include <cstdio>
#include <cstring>

#include "common/wave_file.h"
#include "platform/sound/buffer_validation.h"
#include "positioning/wave_info.h"

namespace kalvona::positioning {

namespace {

// Formats one unsigned value into a fixed buffer; snprintf cuts the text at 95 characters.
std::string Printed(const char* format, unsigned value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string UnplayableReason(const WaveHeader& header) {
    const platform::WAVEFORMATEX& format = header.format;
    if (!header.hasData) return "The file has no data chunk";
    if (format.wFormatTag != platform::WAVE_FORMAT_PCM) {
        const char* name = WaveFormatName(format.wFormatTag);
        if (std::strcmp(name, "UNKNOWN") == 0) {
            return Printed("Format 0x%04X is not supported", format.wFormatTag);
        }
        return std::string(name) + " data is not supported";
    }
    if (format.wBitsPerSample != 16) {
        return Printed("%u-bit data is not supported", format.wBitsPerSample);
    }
    if (format.nChannels == 0 || format.nChannels > 2) {
        return Printed("%u channels are not supported", format.nChannels);
    }
    // 16-bit stereo needs 2 × 2 = 4 bytes per frame, and mono needs 2.
    if (format.nBlockAlign != format.nChannels * 2u) {
        return "The block size does not match the format";
    }
    if (format.nSamplesPerSec < platform::kMinBufferRate ||
        format.nSamplesPerSec > platform::kMaxBufferRate) {
        return Printed("A rate of %u Hz is not supported", format.nSamplesPerSec);
    }
    // The emitter keeps one 16-bit mono sample per frame; a buffer holds at least 4 bytes.
    if (header.dataBytes / format.nBlockAlign * 2u < platform::kMinBufferBytes) {
        // For example, 3 data bytes in a stereo file give 3 / 4 = 0 whole frames, so 0 bytes, and
        // the file is refused.
        return "The data chunk holds no sound";
    }
    return {};
}

bool ReadWaveHeader(const std::string& path, WaveHeader& header) {
    WaveFile file;
    file.quiet = true;
    // Resetting first means no field from an earlier read survives either outcome.
    header = WaveHeader{};
    if (file.Open(path)) {
        header.format = file.format;
        header.dataBytes = file.AvailableDataBytes();
        return true;
    }
    // The only failed open that still counts as a header is a file whose format was read but whose
    // data chunk is missing.
    if (!file.dataMissing) return false;
    header.format = file.format;
    header.hasData = false;
    return true;
}

}  // namespace kalvona::positioning
