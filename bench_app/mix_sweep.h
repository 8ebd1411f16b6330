// Command-line runs over mixer settings (platform/sound/mix_settings.h): --hrtf on|off,
// --resampler NAME, --mix-rate HZ, --period FRAMES, each a single value or a comma-separated
// list. Every combination of the lists runs in turn in the same process (the first list
// varies slowest), and with --rounds N the whole sequence repeats N times, so that settings
// are compared interleaved (A B C A B C, not A A B B C C): on a shared or virtual machine the
// mixer's cost moves between processes and over time far more than between neighbouring runs.
//
// Before any test, every combination is tried on the chosen device and read back from the
// library; one that the device or the library does not give exactly (HRTF not on when asked
// for, a resampler it does not offer, another rate or period than asked) is refused with a
// clear error and exit status 2. What the library reported is what the log, the summary and
// the JSON record.
//
// At the end of a run over several combinations or rounds, one table: per setting and mode,
// the cost per voice and the voices per core of each round's line (voice_cost_fit.h), their
// mean and their range over the rounds.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/measure/voice_cost_fit.h"
#include "platform/sound/mix_settings.h"

namespace kalvona::bench {
struct DeviceInfo;
}

namespace kalvona::bench_app {

struct MixOptionLists {
    std::vector<bool> hrtf;
    std::vector<std::string> resamplers;
    std::vector<std::uint32_t> mixRates;
    std::vector<std::uint32_t> periods;
    int rounds = 1;
    bool roundsGiven = false;  // --rounds was given
    bool Any() const {
        return !hrtf.empty() || !resamplers.empty() || !mixRates.empty() || !periods.empty();
    }
};

// Parses the value of one of the options above (or --rounds) into `lists`; false with a
// one-line `error`.
bool ParseMixOption(const std::string& name, const std::string& value, MixOptionLists& lists,
                    std::string& error);

// The most combinations one command runs: each is probed on the device before any test
// and measured in every round.
inline constexpr std::uint64_t kMaxCombinations = 256;

// How many combinations the lists give (saturating far above kMaxCombinations).
std::uint64_t CombinationCount(const MixOptionLists& lists);

// Why the lists cannot be measured as given: --rounds without a list, a value given twice in
// one list, more than kMaxCombinations combinations. Empty when they can.
std::string UnmeasurableSettings(const MixOptionLists& lists);

// Every combination, the first list varying slowest; one empty setting when none is given.
std::vector<platform::MixSettings> MixCombinations(const MixOptionLists& lists);

// "hrtf on, resampler cubic, mix rate 48000 Hz, period 256 frames" (the fields set only);
// "library defaults" when none is.
std::string DescribeSettings(const platform::MixSettings& settings);
// "hrtf off, resampler cubic, mix rate 48000 Hz, period 480 frames, resampling 44100 → 48000 Hz"
// ("no resampling" where the voices play at the mix rate; nothing of it without `voicesRate`).
std::string DescribeReport(const platform::MixReport& report, std::uint32_t voicesRate = 0);

// What differs between what was asked and what the library reported; empty when it gave
// everything asked (unset fields are not compared; resampler names in any case). A period
// the library reports longer than the interval between two load readings at its mix rate
// is refused too: such a run measures no mixing.
std::string RefusedSetting(const platform::MixSettings& asked, const platform::MixReport& got);

// Opens `device` with `settings` as a test would (its primary format at `sampleRate`) and
// reads back what it mixes with. False with `error` when it cannot open or cannot tell.
bool ProbeMixSettings(const bench::DeviceInfo& device, int sampleRate,
                      const platform::MixSettings& settings, platform::MixReport& report,
                      std::string& error);

// One combination's lines in one round.
struct SweepResult {
    int round = 1;
    std::string setting;  // DescribeReport of what the library gave
    std::vector<std::pair<std::string, bench::VoiceCostFit>> fits;
};

// A mean with its 95 % interval (Student's t over the values); low and high are NaN below two
// values.
struct MeanInterval {
    double mean = 0.0;
    double low = 0.0;
    double high = 0.0;
    int values = 0;
};
MeanInterval MeanWithInterval(const std::vector<double>& values);

// Per setting and mode, the ratio of its cost per voice to the first setting's of the same
// mode, one per round in which both had a line; the first setting itself has none.
std::vector<double> RelativeRatios(const std::vector<SweepResult>& results,
                                   const std::string& setting, const std::string& mode);

// "3.83 × ± 0.05 (95 %)", or without an interval "3.83 ×".
std::string RelativeText(const MeanInterval& relative);

// The end table over every round, with line ends:
//   Settings compared (3 rounds, interleaved; cost per voice in processor µs per second):
//     setting                                   mode                  per voice (range) voices/core
//     (range) hrtf off, resampler cubic, ...            DirectSound 2D        12.3 (11.9-12.8)
//     81234 (78000-84000) *
// With several settings a last column gives each setting's cost per voice relative to the
// first setting's of the same mode (RelativeRatios, with its interval over the rounds).
std::string SweepTable(const std::vector<SweepResult>& results, int rounds);

}  // namespace kalvona::bench_app
