// The positioning program's default wave: a two-second rhythmic loop that is easy to place by
// ear. A listener judges direction best from broadband sound with sharp onsets, so the loop is
// a bar of sixteen steps (eight a second) filled with band-limited noise bursts and clicks;
// a soft low tone under the main beats gives it some body.
//
// The bar is rendered on a circle: whatever rings on past the last sample is added at the
// start, so the file loops without a seam. Every sound starts and ends at exactly zero, the
// DC is filtered out and the peak is set to -3 dBFS. All constants are fixed and
// the noise comes from a fixed-start generator, so every build writes the same samples.
#pragma once

#include <cstdint>
#include <vector>

namespace kalvona::waves {

inline constexpr std::uint32_t kLoopSampleRate = 44100;  // Hz
inline constexpr int kLoopSteps = 16;                    // one bar of sixteenth steps
inline constexpr int kLoopStepSamples = 5512;            // 124.99 ms: eight steps a second
inline constexpr int kLoopSamples = kLoopSteps * kLoopStepSamples;  // 88192, 2.000 s

// The loop's samples, mono, 16-bit, kLoopSamples of them at kLoopSampleRate.
std::vector<std::int16_t> MakeLoopSamples();

}  // namespace kalvona::waves
