// What the sound programs may do with a wave file's samples, decided from its header before
// anything is divided, allocated or counted by what the header says, and the one conversion
// of checked data into the 16-bit mono samples of a sound buffer.
//
// Both programs read the header with WaveFile and then ask PlanWave; nothing of theirs
// divides by a header field, sizes a block by one or loops to one without it. The
// refusals each program makes first (stereo for the benchmark, compressed data, 8, 24 or 32
// bits) stay with the program; this check adds what those leave open:
// - a block alignment of 0 (a header with 0 bits per sample, say), by which the emitter
//   divides the data into frames;
// - data larger than a sound buffer can ever hold (kMaxBufferBytes), refused before it is
//   allocated;
// - for data that goes into the buffers byte for byte (the benchmark's external wave):
//   data the buffers cannot take, i.e. empty, shorter than kMinBufferBytes, or of odd length
//   (not a whole number of 16-bit samples).
// Fields no conversion uses (the channel count for the byte-for-byte use, the bits per
// sample, the byte rate) are left to the programs' own rules; the sample rate goes to the
// buffers, whose creation checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/wave_format.h"

namespace kalvona {

// How a program turns a wave's data into the 16-bit mono samples of its sound buffers.
enum class WaveUse {
    // The data goes into the buffers byte for byte (the benchmark's external test wave).
    AsBufferBytes,
    // Each frame of nBlockAlign bytes gives one sample: the frame's first 16-bit sample, or
    // with two channels or more the mean of its first two (the positioning emitter).
    MixToMono,
};

struct WavePlan {
    // Empty when the data can be used; otherwise why not, as a short phrase for a box and a
    // log line, e.g. "block alignment 0".
    std::string fault;
    // Samples the conversion makes (MixToMono), or the data's 16-bit samples (AsBufferBytes).
    std::uint32_t frames = 0;
    // Bytes of 16-bit mono samples the buffers get: at most kMaxBufferBytes.
    std::uint32_t bufferBytes = 0;

    bool Usable() const { return fault.empty(); }
};

// The plan for `dataBytes` bytes of sample data (what the file really holds, WaveFile's
// AvailableDataBytes, never the header's claim) in `format`, for `use`.
WavePlan PlanWave(const platform::WAVEFORMATEX& format, std::uint64_t dataBytes, WaveUse use);

// The text of a refusal: the box text ("Bad Format in Wave file!" and the fault on a line of
// its own) and the log line ("ERROR: Bad Format in Wave file: <fault> \n").
std::string WaveFaultBoxText(const WavePlan& plan);
std::string WaveFaultLogLine(const WavePlan& plan);

// The emitter's mono samples from `bytes` bytes of `data` in `format`: one 16-bit sample per
// whole frame of nBlockAlign bytes. A mono file gives its samples; a file of two or more
// channels gives the mean of the first two channels of each frame, truncated toward zero
// (further channels are left out). A frame whose samples would lie beyond `data` (a header
// whose block is smaller than the samples read from it) is not made. Data PlanWave refuses
// for WaveUse::MixToMono gives no samples.
std::vector<std::int16_t> MixToMono(const std::uint8_t* data, std::size_t bytes,
                                    const platform::WAVEFORMATEX& format);

}  // namespace kalvona
