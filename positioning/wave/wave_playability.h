// Whether the emitter can play a wave file: the one check that loading makes
// (PositionalDevice::LoadEmitterFromFile) and that the Open Sound dialog's panel shows, so
// that the dialog offers exactly the files that then load.
#pragma once

#include <cstdint>
#include <string>

#include "common/wave_check.h"
#include "platform/sound/wave_format.h"

namespace kalvona {
class WaveFile;
}

namespace kalvona::positioning {

// What the file's header says.
struct WaveHeader {
    platform::WAVEFORMATEX format{};
    // False: the file has a format but no "data" chunk.
    bool hasData = true;
    // Data bytes the file really holds.
    std::uint32_t dataBytes = 0;
    // Data bytes the chunk's header declares (dataBytes when not set).
    std::uint32_t declaredBytes = 0;
    // What the samples are: the format tag, or for WAVE_FORMAT_EXTENSIBLE the tag of its
    // sub-format (0: as format.wFormatTag).
    std::uint16_t sampleTag = 0;

    std::uint16_t SampleTag() const { return sampleTag != 0 ? sampleTag : format.wFormatTag; }
    std::uint32_t DeclaredBytes() const { return declaredBytes != 0 ? declaredBytes : dataBytes; }
};

// The header of an opened file.
WaveHeader HeaderOf(const WaveFile& file);

// Why the emitter refuses a wave, in the order loading looks.
enum class WaveRefusal {
    None,
    NoData,      // no "data" chunk
    Compressed,  // not PCM (after the extensible format's sub-format): "Sorry, compressed..."
    Not16Bit,    // 8, 24 or 32 bits: "Sorry, 16 bit data only"
    BadFormat,   // a fault of the data: "Bad Format in Wave file!" with the fault
    Buffer,      // the emitter's buffer cannot be made for it (its rate, no whole sample);
                 // loading learns it from the buffer's creation
};

struct WaveVerdict {
    WaveRefusal refusal = WaveRefusal::None;
    // The reason as a short sentence for the dialog's panel, e.g. "8-bit data is not
    // supported"; "" when the emitter plays the wave.
    std::string reason;
    // For BadFormat: the fault for the box and the log line (WaveFaultBoxText and
    // WaveFaultLogLine of `plan`). For a playable wave: the emitter's samples.
    WavePlan plan;
    // For a playable wave, what the listener should know: "The first 2 of 6 channels are
    // mixed"; "" otherwise.
    std::string note;
};

// The check: PCM (also inside WAVE_FORMAT_EXTENSIBLE), not 8, 24 or 32 bits (other sizes
// are read as 16-bit samples), a block size to divide the data by, data that a sound buffer
// holds (PlanWave's limits) and that is in the file as far as its header declares (a file
// cut inside its data is damaged: refused rather than played as a loop of what is left),
// a rate a sound buffer takes and at least one buffer's worth of sound. Three or more
// channels play their first two, mixed.
WaveVerdict JudgeEmitterWave(const WaveHeader& header);

// The panel's reason alone; "" when the emitter plays the wave.
std::string UnplayableReason(const WaveHeader& header);

// The header of the file at `path`, read without telling the user anything; false when the
// file is no RIFF WAVE file with a format at all.
bool ReadWaveHeader(const std::string& path, WaveHeader& header);

}  // namespace kalvona::positioning
