/*
 * Test helpers that open the last renderer DirectSoundEnumerate reports, build 16-bit mono
 * secondary buffers filled through Lock/Unlock, synthesize sine samples and capture what the mixer
 * renders. RenderCapture switches mixing to manual and installs an observer. Next arms the
 * observer's skip and wanted counts, drives RenderManually for settle plus wanted frames, and then
 * hands back the interleaved stereo floats the observer appended. The observer and Next share
 * skip_, wanted_ and rendered_ through mutex_. The destructor removes the observer before leaving
 * manual rendering.
 */
#include "tests/sound/sound_test_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/sound/openal_diagnostics.h"
#include "platform/sound/wave_format.h"

namespace kalvona::test {

using namespace platform;

// Keeps overwriting `last`, so the result is the GUID of the final entry that has one, and the
// callback returns true so that enumeration goes on; with no such entry the value-initialized GUID
// is returned.
GUID SoftwareRendererGuid() {
    GUID last{};
    EXPECT_EQ(DirectSoundEnumerate([&](const GUID* guid, const char*, const char*) {
                  if (guid != nullptr) last = *guid;
                  return true;
              }),
              DS_OK);
    return last;
}

void OpenSoftwareRenderer(Ref<IDirectSound8>& device) {
    const GUID guid = SoftwareRendererGuid();
    // ASSERT_EQ returns from this void function on failure, so a failed create skips
    // SetCooperativeLevel and leaves `device` as the create left it.
    ASSERT_EQ(DirectSoundCreate8(&guid, device), DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
}

Ref<IDirectSoundBuffer8> MakeMonoBuffer(IDirectSound8& device, std::uint32_t flags,
                                        const std::vector<std::int16_t>& samples,
                                        std::uint32_t rate) {
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 1, rate, 16);
    DSBUFFERDESC description;
    description.dwSize = kBufferDescriptionSize;
    description.dwFlags = flags;
    // Two bytes per 16-bit mono frame: 1000 samples give a 2000-byte buffer.
    description.dwBufferBytes = static_cast<std::uint32_t>(samples.size() * 2);
    description.lpwfxFormat = &format;
    Ref<IDirectSoundBuffer> buffer;
    Ref<IDirectSoundBuffer8> buffer8;
    EXPECT_EQ(CreateSoundBuffer(device, description, buffer), DS_OK);
    // With no buffer there is nothing to query or fill; the still empty buffer8 is returned after
    // the EXPECT has failed the test.
    if (!buffer) return buffer8;
    EXPECT_EQ(QueryInterface(buffer.get(), buffer8), DS_OK);
    void* region = nullptr;
    std::uint32_t bytes = 0;
    EXPECT_EQ(buffer8->Lock(0, description.dwBufferBytes, &region, &bytes, nullptr, nullptr, 0),
              DS_OK);
    // Locking the whole buffer from offset 0 should yield one region of full size; a missing or
    // short region returns an empty Ref instead of copying a partial block.
    if (region == nullptr || bytes != description.dwBufferBytes) return {};
    std::memcpy(region, samples.data(), bytes);
    EXPECT_EQ(buffer8->Unlock(region, bytes, nullptr, 0), DS_OK);
    return buffer8;
}

// Frequency is taken against a fixed 44100 Hz sample clock, so 441 Hz over 100 frames is exactly
// one cycle; each value is rounded by lround and then narrowed to int16.
std::vector<std::int16_t> Sine(double frequency, std::size_t frames, double amplitude) {
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * frequency *
                                             static_cast<double>(i) / 44100.0)));
    }
    return samples;
}

double Rendered::Rms(int channel) const {
    double sum = 0.0;
    // Sums squares in double, picking one side of the interleaved pair: channel 0 is left and 1 is
    // right.
    for (std::size_t i = 0; i < Frames(); ++i) sum += double{At(i, channel)} * At(i, channel);
    // An empty capture gives 0 rather than dividing by zero.
    return Frames() == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(Frames()));
}

float Rendered::Peak() const {
    float peak = 0.0f;
    // The largest magnitude over both channels together; an empty capture gives 0.
    for (const float sample : samples) peak = std::max(peak, std::abs(sample));
    return peak;
}

RenderCapture::RenderCapture() {
    SetManualRendering(true);
    // Runs on each mixed block, first dropping up to skip_ frames from its start and then taking
    // at most wanted_ of the rest, with frame offsets doubled for stereo. Example: with skip_ 4410
    // and 1024-frame blocks, four blocks are dropped whole, and the fifth drops 314 frames and
    // offers the remaining 710.
    SetRenderObserver([this](const float* samples, std::size_t frames, std::uint32_t rate) {
        std::lock_guard lock(mutex_);
        const std::size_t skipped = std::min(skip_, frames);
        skip_ -= skipped;
        const std::size_t taken = std::min(frames - skipped, wanted_);
        rendered_.samples.insert(rendered_.samples.end(), samples + skipped * 2,
                                 samples + (skipped + taken) * 2);
        wanted_ -= taken;
        rendered_.rate = rate;
    });
}

RenderCapture::~RenderCapture() {
    // The observer, which captures `this`, is cleared before manual rendering is turned off so
    // that it is never called on a destroyed capture.
    SetRenderObserver({});
    SetManualRendering(false);
}

Rendered RenderCapture::Next(std::size_t frames, std::size_t settleFrames) {
    {
        std::lock_guard lock(mutex_);
        // Reset under the lock before mixing, so nothing from an earlier Next is carried into this
        // result.
        rendered_ = {};
        skip_ = settleFrames;
        wanted_ = frames;
    }
    // Mixed here, after every call the test made before: nothing races the capture.
    RenderManually(settleFrames + frames);
    std::lock_guard lock(mutex_);
    // wanted_ only reaches zero when the observer saw enough mixed frames; a leftover count means
    // that RenderManually mixed fewer than were asked for.
    EXPECT_EQ(wanted_, 0u) << "no software renderer is open";
    // Zeroed so that a block arriving outside Next appends nothing.
    wanted_ = 0;
    return std::move(rendered_);
}

}  // namespace kalvona::test
