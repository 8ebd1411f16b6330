#include "common/wave_check.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/sound/buffer_validation.h"

namespace kalvona {
namespace {

using platform::kMaxBufferBytes;
using platform::kMinBufferBytes;

constexpr std::uint64_t kSampleBytes = 2;  // one 16-bit sample

// Bytes a frame's samples take from its start: one 16-bit sample, or two to be mixed.
std::uint64_t BytesReadPerFrame(const platform::WAVEFORMATEX& format) {
    return format.nChannels >= 2 ? 2 * kSampleBytes : kSampleBytes;
}

// Frames of `bytes` whose samples lie wholly inside them; `format.nBlockAlign` is not 0.
std::uint64_t MonoFrames(const platform::WAVEFORMATEX& format, std::uint64_t bytes) {
    const std::uint64_t frameBytes = format.nBlockAlign;
    const std::uint64_t used = BytesReadPerFrame(format);
    const std::uint64_t whole = bytes / frameBytes;
    if (frameBytes >= used) return whole;
    // A block smaller than the samples read from each frame would reach past the data at
    // the last frames: only frames that start at least `used` bytes before the end count.
    return bytes < used ? 0 : std::min(whole, (bytes - used) / frameBytes + 1);
}

WavePlan Refused(std::string fault) {
    WavePlan plan;
    plan.fault = std::move(fault);
    return plan;
}

std::string Bytes(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

WavePlan PlanWave(const platform::WAVEFORMATEX& format, std::uint64_t dataBytes, WaveUse use) {
    // Checked before either use: the data is read into one block of this size.
    if (dataBytes > kMaxBufferBytes) {
        return Refused("data chunk of " + Bytes(dataBytes) + ", more than a sound buffer holds (" +
                       Bytes(kMaxBufferBytes) + ")");
    }
    WavePlan plan;
    if (use == WaveUse::AsBufferBytes) {
        if (dataBytes == 0) return Refused("empty data chunk");
        if (dataBytes % kSampleBytes != 0) {
            return Refused("data chunk of " + Bytes(dataBytes) +
                           ", not a whole number of 16-bit samples");
        }
        if (dataBytes < kMinBufferBytes) {
            return Refused("data chunk of " + Bytes(dataBytes) +
                           ", less than a sound buffer holds (" + Bytes(kMinBufferBytes) + ")");
        }
        plan.frames = static_cast<std::uint32_t>(dataBytes / kSampleBytes);
        plan.bufferBytes = static_cast<std::uint32_t>(dataBytes);
        return plan;
    }
    if (format.nBlockAlign == 0) return Refused("block alignment 0");
    const std::uint64_t frames = MonoFrames(format, dataBytes);
    // Blocks of one byte make up to twice as many mono bytes as the data has.
    if (frames * kSampleBytes > kMaxBufferBytes) {
        return Refused(std::to_string(frames) + " samples, more than a sound buffer holds (" +
                       Bytes(kMaxBufferBytes) + ")");
    }
    plan.frames = static_cast<std::uint32_t>(frames);
    plan.bufferBytes = static_cast<std::uint32_t>(frames * kSampleBytes);
    return plan;
}

std::string WaveFaultBoxText(const WavePlan& plan) {
    return "Bad Format in Wave file!\n" + plan.fault;
}

std::string WaveFaultLogLine(const WavePlan& plan) {
    return "ERROR: Bad Format in Wave file: " + plan.fault + " \n";
}

std::vector<std::int16_t> MixToMono(const std::uint8_t* data, std::size_t bytes,
                                    const platform::WAVEFORMATEX& format) {
    const WavePlan plan = PlanWave(format, bytes, WaveUse::MixToMono);
    if (!plan.Usable()) return {};
    const std::size_t frameBytes = format.nBlockAlign;
    const bool mix = format.nChannels >= 2;
    std::vector<std::int16_t> mono(plan.frames);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const std::uint8_t* frame = data + i * frameBytes;
        std::int16_t first = 0;
        std::memcpy(&first, frame, sizeof first);
        if (mix) {
            std::int16_t second = 0;
            std::memcpy(&second, frame + kSampleBytes, sizeof second);
            // Integer division truncates toward zero: −3 and 0 give −1.
            mono[i] = static_cast<std::int16_t>((first + second) / 2);
        } else {
            mono[i] = first;
        }
    }
    return mono;
}

}  // namespace kalvona
