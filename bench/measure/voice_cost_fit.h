// What one voice costs: a least-squares line through a run's tests of one mode, sound time
// against the number of voices playing. Sound time is what the attribution gives the mixer,
// the benchmark's audio thread and the sound server (not the rest of the process, not the
// interrupts), expressed as processor microseconds per second of sound, so 1,000,000 is one
// processor kept busy.
//
// From the line: the cost per voice (its slope) with a 95 % interval (Student's t over
// points − 2 degrees of freedom), the fixed cost at zero voices (its intercept), R², and the
// voices that would fill one processor (and half of one): (1,000,000 − fixed) / slope. That
// number is a projection, and marked so, where it lies beyond the largest count measured: the
// mixer's cost need not stay linear past it (caches, the library's source limit).
//
// It takes three different voice counts at least; a line whose slope is not above zero (the
// cost does not rise with voices, within what the readings tell) gives no voices per core.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/measure/sound_attribution.h"

namespace kalvona::bench {

inline constexpr int kMinVoiceCounts = 3;
// Processor microseconds per second: one processor busy all the time.
inline constexpr double kCoreMicroseconds = 1.0e6;

struct VoiceCostPoint {
    int voices = 0;
    double soundUs = 0.0;  // processor µs per second of sound
};

struct VoiceCostFit {
    bool valid = false;
    std::string reason;  // why there is no line, when not valid
    int points = 0;
    int counts = 0;        // different voice counts among the points
    int largestCount = 0;  // the most voices measured
    double costPerVoiceUs = 0.0;
    double intervalUs = 0.0;  // half-width of the 95 % interval of the cost per voice
    double fixedCostUs = 0.0;
    std::optional<double> rSquared;  // none when every point has the same sound time
    // Voices that fill one processor, and half of one; none when the cost does not rise.
    std::optional<double> voicesPerCore;
    std::optional<double> voicesPerHalfCore;
    bool projected = false;      // voicesPerCore lies beyond largestCount
    bool halfProjected = false;  // voicesPerHalfCore does
};

// The sound time of a test from its attribution (shares of a machine of `processors`).
double SoundMicroseconds(const SoundAttribution& attribution, int processors);

// The two-sided 95 % quantile of Student's t with `degrees` degrees of freedom (≥ 1).
double StudentT95(int degrees);

VoiceCostFit FitVoiceCost(std::span<const VoiceCostPoint> points);

// Collects a run's tests by mode (the TestMode text) and fits each; the empty test (no
// device open, no voice) is not a point of any line.
class VoiceCostCollector {
  public:
    void Add(const std::string& testMode, int voices, const SoundAttribution& attribution,
             int processors);
    // Mode by mode in the order first seen.
    std::vector<std::pair<std::string, VoiceCostFit>> Fits() const;
    // True when some mode has at least kMinVoiceCounts different counts.
    bool AnyFit() const;
    void Clear() { modes_.clear(); }

  private:
    std::vector<std::pair<std::string, std::vector<VoiceCostPoint>>> modes_;
};

// The end-of-run table, with line ends; empty when no mode has enough counts:
//   Cost per voice (sound time: mixer + audio thread + sound server, processor µs per second):
//     mode                   counts  per voice   95 % interval    fixed µs      R²  voices/core at
//     50 % DirectSound 2D              5       12.3  11.1 to 13.5        450.0   0.998      81234 *
//     40000 *
//   * projection: beyond the largest count measured
std::string VoiceCostTable(const std::vector<std::pair<std::string, VoiceCostFit>>& fits);

}  // namespace kalvona::bench
