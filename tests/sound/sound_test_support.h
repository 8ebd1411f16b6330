// Helpers for the OpenAL Soft driver's tests: opening the software renderer, making filled
// buffers, test sounds, and listening to what the renderer mixes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sound/direct_sound.h"

namespace kalvona::test {

// The GUID of the software renderer as enumeration reports it (it is always the last entry).
platform::GUID SoftwareRendererGuid();

// The software renderer, opened at DSSCL_EXCLUSIVE.
void OpenSoftwareRenderer(platform::Ref<platform::IDirectSound8>& device);

// A secondary buffer of 16-bit mono `samples` at `rate` Hz with `flags`, filled through
// Lock/Unlock. Fails the test (and returns an empty Ref) when any step fails.
platform::Ref<platform::IDirectSoundBuffer8> MakeMonoBuffer(
    platform::IDirectSound8& device, std::uint32_t flags, const std::vector<std::int16_t>& samples,
    std::uint32_t rate = 44100);

// A sine of `frequency` Hz for `frames` frames at 44100 Hz, peak `amplitude` (full scale 32767);
// whole cycles at 441 Hz multiples loop without a click.
std::vector<std::int16_t> Sine(double frequency, std::size_t frames, double amplitude);

// Stereo frames the software renderer mixed, left and right interleaved.
struct Rendered {
    std::vector<float> samples;
    std::uint32_t rate = 0;
    std::size_t Frames() const { return samples.size() / 2; }
    float At(std::size_t frame, int channel) const { return samples[frame * 2 + channel]; }
    double Rms(int channel) const;
    float Peak() const;
};

// Mixes the software renderer itself while it lives: the renderer's real-time thread is held
// (manual rendering), and each Next mixes exactly the frames it returns, after everything the
// test did before the call.
class RenderCapture {
  public:
    RenderCapture();
    ~RenderCapture();
    RenderCapture(const RenderCapture&) = delete;
    RenderCapture& operator=(const RenderCapture&) = delete;

    // Mixes `settleFrames` frames (so that changes made before the call, such as gain ramps,
    // are mixed in fully) and then the `frames` frames it returns. Fails the test when no
    // software renderer is open.
    Rendered Next(std::size_t frames, std::size_t settleFrames = 4410);

  private:
    std::mutex mutex_;
    std::size_t skip_ = 0;
    std::size_t wanted_ = 0;
    Rendered rendered_;
};

}  // namespace kalvona::test
