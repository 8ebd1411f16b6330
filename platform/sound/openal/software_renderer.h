// The mixing thread of the software renderer device: it pulls real OpenAL Soft mixes out of a
// loopback device (ALC_SOFT_loopback) in periods of 10 ms, paced against the monotonic clock
// as a sound card would pull them, shows each period to the render observer (if one is set,
// see openal_diagnostics.h) and discards it. Output: stereo 32-bit float, so OpenAL Soft
// applies neither dither nor its output limiter.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound/mix_deadline.h"
#include "platform/sound/openal/al_support.h"

namespace kalvona::platform::openal {

inline constexpr ALCint kRendererChannels = ALC_STEREO_SOFT;
inline constexpr ALCint kRendererSampleType = ALC_FLOAT_SOFT;
inline constexpr std::uint32_t kRendererPeriodMs = 10;

class SoftwareRenderer {
  public:
    // Renders from `device` (a loopback device whose context exists) at `rate` Hz; starts at
    // once.
    // `periodFrames` 0: 10 ms of the current rate per period.
    SoftwareRenderer(ALCdevice* device, std::uint32_t rate, std::uint32_t periodFrames = 0);
    // Stops and joins the thread; the device is not touched afterwards.
    ~SoftwareRenderer();
    SoftwareRenderer(const SoftwareRenderer&) = delete;
    SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;

    // Resets the device with `attributes` (which must carry the loopback format) between two
    // periods and renders at `rate` Hz from then on; false when the device refused.
    bool Reset(const ALCint* attributes, std::uint32_t rate);

    // Mixes the next `frames` frames at once on the calling thread and shows them to the
    // render observer (manual rendering, openal_diagnostics.h).
    void RenderNow(std::size_t frames);

    // Frames mixed per period at the current rate.
    std::uint32_t PeriodFrames();

    // How the thread's periods meet their deadlines; recorded by the thread only (not by
    // manual rendering), readable from any thread.
    MixDeadlineCounter& Deadline() { return deadline_; }

  private:
    void Run();
    // Mixes one period of the current rate into `samples` (under renderMutex_); returns the
    // rate. `frames` 0: as many as the period's share of a second, with its remainder.
    std::uint32_t Mix(std::vector<float>& samples, std::size_t& frames);

    ALCdevice* const device_;
    std::mutex renderMutex_;       // held while a period is mixed or the device is reset
    std::uint32_t rate_;           // guarded by renderMutex_
    std::uint32_t remainder_ = 0;  // thousandths of a frame carried to the next period
    const std::uint32_t periodFrames_;
    std::mutex stopMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // guarded by stopMutex_
    MixDeadlineCounter deadline_;
    std::thread thread_;
};

}  // namespace kalvona::platform::openal
