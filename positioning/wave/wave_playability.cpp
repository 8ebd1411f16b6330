/*
 * Decides whether the emitter can play a wave, from a header built from an opened WaveFile
 * (HeaderOf) or read quietly from a path (ReadWaveHeader). JudgeEmitterWave checks in a fixed
 * order: data present, PCM sample tag, bit depth, PlanWave's limits, a cut-short data chunk,
 * buffer rate and buffer size. The first failure returns a verdict whose reason and plan fault
 * carry the same text. UnplayableReason passes on only that text, so the panel and loading share
 * one check.
 */
#include "positioning/wave/wave_playability.h"

#include <cstdio>
#include <cstring>

#include "common/wave_file.h"
#include "platform/sound/buffer_validation.h"
#include "positioning/wave/wave_info.h"

namespace kalvona::positioning {

namespace {

std::string Printed(const char* format, unsigned value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

WaveVerdict Refuse(WaveRefusal refusal, std::string reason) {
    WaveVerdict verdict;
    verdict.refusal = refusal;
    // The fault must be copied before the move on the next line, which leaves `reason` in an
    // unspecified state.
    verdict.plan.fault = reason;
    verdict.reason = std::move(reason);
    return verdict;
}

}  // namespace

WaveHeader HeaderOf(const WaveFile& file) {
    WaveHeader header;
    header.format = file.format;
    // dataBytes is what the file actually holds and declaredBytes is what the chunk header claims;
    // JudgeEmitterWave compares them to catch a cut file.
    header.dataBytes = file.AvailableDataBytes();
    header.declaredBytes = file.dataSize;
    header.sampleTag = file.SampleFormatTag();
    return header;
}

WaveVerdict JudgeEmitterWave(const WaveHeader& header) {
    const platform::WAVEFORMATEX& format = header.format;
    if (!header.hasData) return Refuse(WaveRefusal::NoData, "The file has no data chunk");
    if (header.SampleTag() != platform::WAVE_FORMAT_PCM) {
        const char* name = WaveFormatName(header.SampleTag());
        if (std::strcmp(name, "UNKNOWN") == 0) {
            return Refuse(WaveRefusal::Compressed,
                          Printed("Format 0x%04X is not supported", header.SampleTag()));
        }
        return Refuse(WaveRefusal::Compressed, std::string(name) + " data is not supported");
    }
    const unsigned bits = format.wBitsPerSample;
    if (bits == 8 || bits == 24 || bits == 32) {
        return Refuse(WaveRefusal::Not16Bit, Printed("%u-bit data is not supported", bits));
    }
    // The data is read into one block sized by what the file holds: PlanWave's limits.
    const WavePlan plan = PlanWave(format, header.dataBytes, WaveUse::MixToMono);
    if (!plan.Usable()) return Refuse(WaveRefusal::BadFormat, plan.fault);
    // E.g. a header declaring 1000 bytes with 600 present is refused here, since 600 < 1000.
    // Because this comes after PlanWave, an unusable format reports its own fault first.
    if (header.dataBytes < header.DeclaredBytes()) {
        return Refuse(WaveRefusal::BadFormat,
                      "data chunk cut short: " + std::to_string(header.dataBytes) + " of " +
                          std::to_string(header.DeclaredBytes()) + " bytes in the file");
    }
    // What the emitter's buffer refuses when it is made.
    if (format.nSamplesPerSec < platform::kMinBufferRate ||
        format.nSamplesPerSec > platform::kMaxBufferRate) {
        return Refuse(WaveRefusal::Buffer,
                      Printed("A rate of %u Hz is not supported", format.nSamplesPerSec));
    }
    if (plan.bufferBytes < platform::kMinBufferBytes) {
        return Refuse(WaveRefusal::Buffer, "The data chunk holds no sound");
    }
    WaveVerdict verdict;
    verdict.plan = plan;
    if (format.nChannels > 2) {
        verdict.note = Printed("The first 2 of %u channels are mixed", format.nChannels);
    }
    return verdict;
}

std::string UnplayableReason(const WaveHeader& header) {
    return JudgeEmitterWave(header).reason;
}

bool ReadWaveHeader(const std::string& path, WaveHeader& header) {
    // Quiet: no box and no text about a file that does not open; no sample is read, so the
    // reader has nothing else to say either.
    WaveFile file(WaveMessages::None());
    file.quiet = true;
    header = WaveHeader{};
    if (file.Open(path)) {
        header = HeaderOf(file);
        return true;
    }
    // A file that has no data chunk still gives its format, so the panel can describe it; any
    // other file that fails to open returns false.
    if (!file.dataMissing) return false;
    header.format = file.format;
    header.sampleTag = file.SampleFormatTag();
    header.hasData = false;
    return true;
}

}  // namespace kalvona::positioning
