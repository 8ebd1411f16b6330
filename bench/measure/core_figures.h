// What one test cost the processor that mixes, rather than the whole machine: OpenAL Soft
// mixes every voice on one thread in real time, so sound breaks up when that thread runs out
// of its period, however idle the other processors are. Per test:
// - mixer core %: the mixing threads' processor time (the attribution's mixer share) as a
//   share of one processor: 100 means the mixer kept one processor busy all the time;
// - busiest processor %: the highest of the processors' mean loads over the test's readings
//   (the first reading, which covers set-up and the settle wait, left out as the attribution
//   leaves it out);
// - the deadline of a paced mixing loop (the software renderer): periods mixed, periods whose
//   mix took longer than the period, and the longest mix as a share of the period. Other
//   devices mix in OpenAL Soft's or the sound server's own threads, whose periods the library
//   does not expose: "not measured", never 0.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/measure/sound_attribution.h"
#include "platform/sound/mix_deadline.h"

namespace kalvona::bench {

struct CoreFigures {
    bool valid = false;  // false until the test ended with at least two readings
    int processors = 0;  // the processors the meter read
    double mixerCorePercent = 0.0;
    std::optional<double> busiestProcessorPercent;  // none where per-processor loads were missing
    platform::MixDeadlineSpan deadline;
};

// The mixer's share of the machine (percent over `processors`) as a share of one processor.
double MixerCorePercent(const SoundAttribution& attribution, int processors);

// Means per processor over the readings it is given; the highest of them.
class BusiestProcessor {
  public:
    // One reading's per-processor loads (percent); an empty or differently sized reading
    // makes the figure unknown.
    void Add(std::span<const float> loads);
    std::optional<double> Busiest() const;

  private:
    std::vector<double> sums_;
    std::size_t readings_ = 0;
    bool broken_ = false;
};

// The log lines of a test's figures, with line ends, written after the test's steal line:
//   "Mixer core share: 4.87 %\n"
//   "Busiest processor: 12.40 %\n"            ("Busiest processor: not measured\n")
//   "Late periods: 0 of 2995, longest mix 8.1 % of period\n"  ("Late periods: not measured\n")
std::vector<std::string> CoreFigureLogLines(const CoreFigures& figures);

}  // namespace kalvona::bench
