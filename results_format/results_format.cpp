/*
 * Holds the helpers that the results writer and reader share: the JSON twin's name, the mean and
 * sample deviation of a set, and the 95 % Student t quantile that every interval uses.
 */
#include "results_format/results_format.h"

#include <array>
#include <cmath>

namespace kalvona::results_format {

std::string TwinJsonName(std::string_view document) {
    const std::size_t slash = document.rfind('/');
    const std::size_t dot = document.rfind('.');
    // A dot counts as an extension only after the last slash. So "a/b.xml" becomes "a/b.json",
    // while "runs.d/out" becomes "runs.d/out.json".
    const bool hasExtension =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    return std::string(hasExtension ? document.substr(0, dot) : document) + ".json";
}

SetMoments Summarize(std::span<const double> samples) {
    SetMoments moments;
    if (samples.empty()) return moments;
    double sum = 0;
    for (const double sample : samples) sum += sample;
    const double mean = sum / static_cast<double>(samples.size());
    moments.mean = mean;
    if (samples.size() >= 2) {
        double squares = 0;
        for (const double sample : samples) squares += (sample - mean) * (sample - mean);
        // The division is by n − 1 (the sample deviation). For 1, 2, 3 the mean is 2, the squares
        // sum to 2 and the deviation is 1.
        moments.deviation = std::sqrt(squares / static_cast<double>(samples.size() - 1));
    }
    return moments;
}

double StudentT95(int degrees) {
    static constexpr std::array<double, 30> kTable = {
        12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
        2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
        2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
    // With fewer than one degree of freedom the table has no entry. Infinity then makes every
    // interval unbounded.
    if (degrees < 1) return INFINITY;
    if (degrees <= 30) return kTable[static_cast<std::size_t>(degrees - 1)];
    // Past the table, three coarse steps approach the large-sample value 1.960.
    if (degrees <= 60) return 2.000;
    if (degrees <= 120) return 1.980;
    return 1.960;
}

}  // namespace kalvona::results_format
