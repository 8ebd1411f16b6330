// What tests (and diagnostics tools) may see of the OpenAL Soft driver from outside: how many
// OpenAL objects it holds, and the samples its software renderer mixes. Nothing here changes
// what the driver does; an unset observer costs one atomic read per rendered period.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kalvona::platform {

// OpenAL objects the sound layer holds right now, across all its devices.
struct OpenAlObjectCounts {
    int devices = 0;   // ALC devices (system and loopback)
    int contexts = 0;  // ALC contexts
    int sources = 0;   // AL sources
    int buffers = 0;   // AL buffers
    friend bool operator==(const OpenAlObjectCounts&, const OpenAlObjectCounts&) = default;
};
OpenAlObjectCounts LiveOpenAlObjects();

// Called on a software renderer's thread after each period it mixes: `frames` interleaved
// stereo float frames (left, right; full scale 1.0) at `rate` Hz. The samples are valid during
// the call only.
using RenderObserver =
    std::function<void(const float* samples, std::size_t frames, std::uint32_t rate)>;

// Installs `observer` for every software renderer (an empty function removes it). Once this
// returns, the previous observer is no longer running and will not be called again.
void SetRenderObserver(RenderObserver observer);

// Hands the mixing to the caller: while on, software renderers' own threads mix nothing and
// time stands still for their sources, so that a measurement of the mixed samples cannot be
// raced by the real-time thread. Off again, the threads carry on from the present moment.
void SetManualRendering(bool manual);
// With manual rendering on: mixes exactly `frames` frames of every live software renderer on
// the calling thread, in periods of at most 10 ms, each shown to the render observer.
void RenderManually(std::size_t frames);

}  // namespace kalvona::platform
