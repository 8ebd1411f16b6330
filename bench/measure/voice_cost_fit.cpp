/*
 * Turns a run's per-test attributions into a cost per voice and prints the end-of-run table.
 * VoiceCostCollector::Add converts each test's attribution into a VoiceCostPoint under its mode
 * and marks it saturated through SaturationReason. Fits() runs FitVoiceCost on each mode's points
 * and attaches any stop reason set for that mode. VoiceCostTable and CapacityLine then format
 * those fits.
 */
#include "bench/measure/voice_cost_fit.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "results_format/line_fit.h"

namespace kalvona::bench {
namespace {

// Formats into a fixed 256-byte buffer, so any text longer than 255 characters is cut there.
template <class... Args>
std::string Printf(const char* format, Args... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

}  // namespace

// Only one reason is returned, and the processor share is checked first. A test that breaks both
// limits reads as the processor case.
std::string SaturationReason(const CoreFigures& figures) {
    if (figures.valid && figures.mixerCorePercent > kSaturatedCorePercent) {
        return Printf("the mixer took %.1f %% of its processor (limit %.0f %%)",
                      figures.mixerCorePercent, kSaturatedCorePercent);
    }
    // The late-period test compares doubles, so the share limit is not rounded away by integer
    // division. Spans that were not measured never count as saturated.
    const platform::MixDeadlineSpan& d = figures.deadline;
    if (d.measured &&
        static_cast<double>(d.latePeriods) > kSaturatedLateShare * static_cast<double>(d.periods)) {
        return Printf("%llu of %llu periods were mixed late",
                      static_cast<unsigned long long>(d.latePeriods),
                      static_cast<unsigned long long>(d.periods));
    }
    return {};
}

// Turns percent of the machine into processor µs per second. For example, mixer 3 + audio 0.5 +
// server 1.5 = 5 % on 4 processors gives 0.05 × 4 × 1,000,000 = 200,000 µs. Rest and irq are left
// out.
double SoundMicroseconds(const SoundAttribution& attribution, int processors) {
    const double share = attribution.mixer + attribution.audio + attribution.server;
    return share / 100.0 * static_cast<double>(processors) * kCoreMicroseconds;
}

VoiceCostFit FitVoiceCost(std::span<const VoiceCostPoint> all) {
    VoiceCostFit fit;
    std::vector<results_format::LinePoint> xy;
    std::set<int> counts, saturated;
    // Saturated points only record their count. largestCount, measuredCapacity and the counts the
    // fit needs come from the kept points alone.
    for (const VoiceCostPoint& point : all) {
        if (point.saturated) {
            saturated.insert(point.voices);
            continue;
        }
        xy.push_back({static_cast<double>(point.voices), point.soundUs});
        counts.insert(point.voices);
        fit.largestCount = std::max(fit.largestCount, point.voices);
        fit.measuredCapacity = std::max(fit.measuredCapacity.value_or(0), point.voices);
    }
    fit.saturatedCounts.assign(saturated.begin(), saturated.end());
    fit.points = static_cast<int>(xy.size());
    fit.counts = static_cast<int>(counts.size());
    // Too few distinct counts skips FitLine entirely. Three points at a single count give counts =
    // 1 and no line.
    const std::optional<results_format::LineFit> line =
        fit.counts < kMinVoiceCounts ? std::nullopt : results_format::FitLine(xy);
    if (!line) {
        fit.reason = "fewer than 3 different voice counts";
        return fit;
    }
    const double slope = line->slope;
    const double intercept = line->intercept;
    fit.valid = true;
    fit.costPerVoiceUs = slope;
    fit.fixedCostUs = intercept;
    fit.intervalUs = line->SlopeInterval95();
    fit.rSquared = line->RSquared();
    // A slope of zero or below leaves both voice figures unset and both projected flags false.
    // Example: intercept 450 and slope 12.3 give (1,000,000 − 450) / 12.3 ≈ 81264 voices per core
    // and (500,000 − 450) / 12.3 ≈ 40614 voices per half core.
    if (slope > 0) {
        fit.voicesPerCore = (kCoreMicroseconds - intercept) / slope;
        fit.voicesPerHalfCore = (kCoreMicroseconds / 2 - intercept) / slope;
        fit.projected = *fit.voicesPerCore > fit.largestCount;
        fit.halfProjected = *fit.voicesPerHalfCore > fit.largestCount;
    }
    return fit;
}

void VoiceCostCollector::Add(const std::string& testMode, int voices,
                             const SoundAttribution& attribution, int processors,
                             const CoreFigures* core) {
    // A test with an invalid attribution or no processors adds no point, and does not create its
    // mode either.
    if (!attribution.valid || processors <= 0) return;
    auto mode = std::find_if(modes_.begin(), modes_.end(),
                             [&testMode](const auto& entry) { return entry.first == testMode; });
    if (mode == modes_.end()) {
        modes_.emplace_back(testMode, std::vector<VoiceCostPoint>{});
        // Points at the new entry just added. The iterator from find_if was end() and may not
        // survive the reallocation.
        mode = modes_.end() - 1;
    }
    // Without core figures a point always counts as unsaturated and goes into the line.
    const bool saturated = core != nullptr && !SaturationReason(*core).empty();
    mode->second.push_back({voices, SoundMicroseconds(attribution, processors), saturated});
}

void VoiceCostCollector::SetStopReason(const std::string& testMode, const std::string& reason) {
    stopReasons_[testMode] = reason;
}

// A stop reason set for a mode that never got a point produces no row.
std::vector<std::pair<std::string, VoiceCostFit>> VoiceCostCollector::Fits() const {
    std::vector<std::pair<std::string, VoiceCostFit>> fits;
    for (const auto& [mode, points] : modes_) {
        fits.emplace_back(mode, FitVoiceCost(points));
        if (const auto reason = stopReasons_.find(mode); reason != stopReasons_.end())
            fits.back().second.stopReason = reason->second;
    }
    return fits;
}

// Refits every mode on each call.
bool VoiceCostCollector::AnyFit() const {
    for (const auto& [mode, fit] : Fits()) {
        if (fit.valid) return true;
    }
    return false;
}

// Returns nothing unless the ramp stopped or a count was left out. Otherwise it gives one indented
// line of parts joined by "; ", ending in a newline.
static std::string CapacityLine(const VoiceCostFit& fit) {
    std::string line;
    const auto add = [&line](const std::string& part) {
        line += (line.empty() ? "      " : "; ") + part;
    };
    if (!fit.stopReason.empty() || !fit.saturatedCounts.empty()) {
        add(fit.measuredCapacity ? Printf("measured capacity %d voices", *fit.measuredCapacity)
                                 : std::string("no count kept the mixer within its limits"));
    }
    if (!fit.stopReason.empty()) add(fit.stopReason);
    if (!fit.saturatedCounts.empty()) {
        std::string counts;
        for (const int count : fit.saturatedCounts)
            counts += (counts.empty() ? "" : ", ") + std::to_string(count);
        add("left out of the line (mixer did not keep up): " + counts);
    }
    return line.empty() ? line : line + "\n";
}

std::string VoiceCostTable(const std::vector<std::pair<std::string, VoiceCostFit>>& fits) {
    const bool any =
        std::any_of(fits.begin(), fits.end(), [](const auto& entry) { return entry.second.valid; });
    if (!any) return {};
    std::string text =
        "Cost per voice (sound time: mixer + audio thread + sound server, processor µs per "
        "second):\n" +
        Printf("  %-25s %6s %10s %20s %11s %7s %12s %10s\n", "mode", "counts", "per voice",
               "95 % interval", "fixed µs", "R²", "voices/core", "at 50 %");
    bool anyProjection = false;
    // Right-aligns the number in width − 2 columns and follows it with " *" or two spaces, so
    // marked and unmarked values stay aligned. A missing value prints "-" over the full width.
    const auto voices = [&anyProjection](const std::optional<double>& value, bool projected,
                                         int width) {
        if (!value) return Printf("%*s", width, "-");
        anyProjection = anyProjection || projected;
        return Printf("%*.0f%s", width - 2, *value, projected ? " *" : "  ");
    };
    for (const auto& [mode, fit] : fits) {
        // A mode without a line still gets a row with its count of distinct voices and the reason.
        if (!fit.valid) {
            text += Printf("  %-25s %6d  %s\n", mode.c_str(), fit.counts, fit.reason.c_str());
            text += CapacityLine(fit);
            continue;
        }
        const std::string interval = Printf("%.1f to %.1f", fit.costPerVoiceUs - fit.intervalUs,
                                            fit.costPerVoiceUs + fit.intervalUs);
        const std::string r2 = fit.rSquared ? Printf("%7.3f", *fit.rSquared) : Printf("%7s", "-");
        text += Printf("  %-25s %6d %10.2f %20s %11.1f ", mode.c_str(), fit.counts,
                       fit.costPerVoiceUs, interval.c_str(), fit.fixedCostUs) +
                r2 + " " + voices(fit.voicesPerCore, fit.projected, 12) + " " +
                voices(fit.voicesPerHalfCore, fit.halfProjected, 10) + "\n";
        text += CapacityLine(fit);
    }
    if (anyProjection) text += "  * projection: beyond the largest count measured\n";
    return text;
}

}  // namespace kalvona::bench
