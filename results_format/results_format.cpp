#include "results_format/results_format.h"

#include <cmath>

namespace kalvona::results_format {

std::string TwinJsonName(std::string_view document) {
    const std::size_t slash = document.rfind('/');
    const std::size_t dot = document.rfind('.');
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
        moments.deviation = std::sqrt(squares / static_cast<double>(samples.size() - 1));
    }
    return moments;
}

}  // namespace kalvona::results_format
