/*
 * Turns a test's measurements into per-core figures and their log lines. BusiestProcessor
 * accumulates per-processor loads reading by reading and reports the highest mean.
 * MixerCorePercent rescales the mixer share to one processor. CoreFigureLogLines formats each
 * figure, or "not measured" where it is absent.
 */
#include "bench/measure/core_figures.h"

#include <algorithm>
#include <cstdio>

namespace kalvona::bench {
namespace {

template <class... Args>
std::string Printf(const char* format, Args... args) {
    // snprintf cuts any output longer than 127 characters and keeps the line terminated.
    char line[128];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

}  // namespace

double MixerCorePercent(const SoundAttribution& attribution, int processors) {
    // Example: a mixer share of 0.6 % of an 8-processor machine is 4.8 % of one processor. A
    // negative count gives 0.
    return attribution.mixer * static_cast<double>(std::max(processors, 0));
}

void BusiestProcessor::Add(std::span<const float> loads) {
    // Once broken, the figure stays unknown for all later readings.
    if (loads.empty() || (readings_ > 0 && loads.size() != sums_.size())) {
        broken_ = true;
        return;
    }
    if (readings_ == 0) sums_.assign(loads.size(), 0.0);
    for (std::size_t i = 0; i < loads.size(); ++i) sums_[i] += loads[i];
    ++readings_;
}

std::optional<double> BusiestProcessor::Busiest() const {
    if (broken_ || readings_ == 0) return std::nullopt;
    // Example: readings {10, 30} and {20, 10} sum to {30, 40}, so the highest mean is 40 / 2 = 20.
    return *std::max_element(sums_.begin(), sums_.end()) / static_cast<double>(readings_);
}

std::vector<std::string> CoreFigureLogLines(const CoreFigures& figures) {
    std::vector<std::string> lines;
    // The busiest-processor and deadline lines do not depend on `valid`; each has its own "not
    // measured" case.
    if (!figures.valid) {
        lines.push_back("Mixer core share: not measured\n");
    } else {
        lines.push_back(Printf("Mixer core share: %.2f %%\n", figures.mixerCorePercent));
    }
    lines.push_back(figures.busiestProcessorPercent
                        ? Printf("Busiest processor: %.2f %%\n", *figures.busiestProcessorPercent)
                        : std::string("Busiest processor: not measured\n"));
    const platform::MixDeadlineSpan& d = figures.deadline;
    lines.push_back(
        d.measured ? Printf("Late periods: %llu of %llu, longest mix %.1f %% of period\n",
                            static_cast<unsigned long long>(d.latePeriods),
                            static_cast<unsigned long long>(d.periods), 100.0 * d.longestMixShare)
                   : std::string("Late periods: not measured\n"));
    return lines;
}

}  // namespace kalvona::bench
