/*
 * Checks the mixer's share of one processor, the busiest-processor figure and their log lines.
 */
#include "bench/measure/core_figures.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvona::bench {
namespace {

TEST(CoreFigures, TheMixersShareOfOneProcessorAndTheBusiestProcessor) {
    SoundAttribution attribution;
    attribution.mixer = 2.5;  // percent of a 2-processor machine
    // The share of the whole machine times the processor count gives the share of one processor:
    // 2.5 × 2 = 5.
    EXPECT_DOUBLE_EQ(MixerCorePercent(attribution, 2), 5.0);

    BusiestProcessor busiest;
    EXPECT_FALSE(busiest.Busiest());
    const std::vector<float> first = {10.0f, 30.0f};
    const std::vector<float> second = {50.0f, 20.0f};
    busiest.Add(first);
    busiest.Add(second);
    // The means are (10 + 50) / 2 = 30 and (30 + 20) / 2 = 25, so 30 wins over the single reading
    // of 50.
    EXPECT_DOUBLE_EQ(*busiest.Busiest(), 30.0) << "the highest mean, not the highest reading";
    busiest.Add({});
    EXPECT_FALSE(busiest.Busiest()) << "a reading without per-processor loads";
}

TEST(CoreFigures, LogLinesSayNotMeasuredRatherThanZero) {
    CoreFigures figures;
    figures.valid = true;
    figures.processors = 2;
    figures.mixerCorePercent = 4.875;
    // 4.875 prints rounded to two decimals.
    EXPECT_EQ(
        CoreFigureLogLines(figures),
        (std::vector<std::string>{"Mixer core share: 4.88 %\n", "Busiest processor: not measured\n",
                                  "Late periods: not measured\n"}));
    figures.busiestProcessorPercent = 12.4;
    // A longest mix of 1.234 periods prints as 123.4 %.
    figures.deadline = {true, 2995, 3, 1.234};
    EXPECT_EQ(
        CoreFigureLogLines(figures),
        (std::vector<std::string>{"Mixer core share: 4.88 %\n", "Busiest processor: 12.40 %\n",
                                  "Late periods: 3 of 2995, longest mix 123.4 % of period\n"}));
}

}  // namespace
}  // namespace kalvona::bench
