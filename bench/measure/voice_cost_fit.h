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
//
// A test whose mixer no longer kept up (more than kSaturatedCorePercent of its processor, or
// more than kSaturatedLateShare of its periods mixed late) reads less time than its voices
// need: its point is kept and shown, but left out of the line, which would bend towards it.
// The largest count that kept both limits is the measured capacity.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/measure/core_figures.h"
#include "bench/measure/sound_attribution.h"
#include "results_format/results_format.h"

namespace kalvona::bench {

inline constexpr int kMinVoiceCounts = 3;
// The limits of a mixer that keeps up (results_format.h).
inline constexpr double kSaturatedCorePercent = results_format::kSaturatedCorePercent;
inline constexpr double kSaturatedLateShare = results_format::kSaturatedLateShare;

// Why a test's mixer did not keep up ("the mixer took 95.0 % of its processor (limit 80 %)",
// "23 of 218 periods were mixed late"); empty when it did or the figures do not tell.
std::string SaturationReason(const CoreFigures& figures);
// Processor microseconds per second: one processor busy all the time.
inline constexpr double kCoreMicroseconds = 1.0e6;

struct VoiceCostPoint {
    int voices = 0;
    double soundUs = 0.0;    // processor µs per second of sound
    bool saturated = false;  // the mixer did not keep up: shown, not a point of the line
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
    // The counts left out of the line because their mixer did not keep up, rising.
    std::vector<int> saturatedCounts;
    // The largest count that kept both limits; none when no test did.
    std::optional<int> measuredCapacity;
    // Why the capacity ramp of this mode ended ("stopped at 4096 voices: the mixer took ...",
    // "ended at 4096 voices: the ramp's largest count"); empty outside a capacity run.
    std::string stopReason;
};

// The sound time of a test from its attribution (shares of a machine of `processors`).
double SoundMicroseconds(const SoundAttribution& attribution, int processors);

VoiceCostFit FitVoiceCost(std::span<const VoiceCostPoint> points);

// Collects a run's tests by mode (the TestMode text) and fits each; the empty test (no
// device open, no voice) is not a point of any line.
class VoiceCostCollector {
  public:
    // `core`, where the test measured it, tells whether its mixer kept up.
    void Add(const std::string& testMode, int voices, const SoundAttribution& attribution,
             int processors, const CoreFigures* core = nullptr);
    // Why the capacity ramp of `testMode` ended (its lines carry it as stopReason).
    void SetStopReason(const std::string& testMode, const std::string& reason);
    // Mode by mode in the order first seen.
    std::vector<std::pair<std::string, VoiceCostFit>> Fits() const;
    // True when some mode has at least kMinVoiceCounts different counts.
    bool AnyFit() const;
    void Clear() { modes_.clear(); }

  private:
    std::vector<std::pair<std::string, std::vector<VoiceCostPoint>>> modes_;
    std::map<std::string, std::string> stopReasons_;
};

// The end-of-run table, with line ends; empty when no mode has enough counts:
//   Cost per voice (sound time: mixer + audio thread + sound server, processor µs per second):
//     mode                   counts  per voice   95 % interval    fixed µs      R²  voices/core at
//     50 % DirectSound 2D              5       12.3  11.1 to 13.5        450.0   0.998      81234 *
//     40000 *
//   * projection: beyond the largest count measured
// Under a mode's line, where known, its measured capacity, why the ramp ended and the counts
// left out of the line:
//       measured capacity 2048 voices; stopped at 4096 voices: the mixer took 95.0 % of its
//       processor (limit 80 %); left out of the line (mixer did not keep up): 4096
std::string VoiceCostTable(const std::vector<std::pair<std::string, VoiceCostFit>>& fits);

}  // namespace kalvona::bench
