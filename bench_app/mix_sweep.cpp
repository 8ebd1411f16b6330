/*
 * Turns the mix options of the command line into measurable settings and sums up what they cost.
 * ParseMixOption fills a MixOptionLists one option at a time. UnmeasurableSettings rejects lists
 * that cannot be measured as given, and MixCombinations expands the rest into their cross product
 * of pf::MixSettings. For each combination, ProbeMixSettings opens the device to read the
 * library's MixReport, which DescribeReport puts in words and RefusedSetting checks against what
 * was asked. SweepTable then sums the per-round SweepResults into one text table, with ratios
 * against the first setting and their 95 % intervals from MeanWithInterval and RelativeRatios.
 */
#include "bench_app/mix_sweep.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "bench/device/device_table.h"
#include "bench/run/bench_driver.h"
#include "platform/sound/direct_sound.h"
#include "platform/sound/status.h"
#include "platform/sound/wave_format.h"
#include "results_format/results_format.h"

namespace kalvona::bench_app {
namespace {

namespace pf = platform;

// Formats into a 512-byte buffer; snprintf cuts longer output short, always ending it with a null
// character.
template <class... Args>
std::string Printf(const char* format, Args... args) {
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

// Splits at every comma and keeps empty items, so a bad list can be reported: "a," gives "a" and
// "", and "" gives one empty item. The loop runs while begin <= size, which is what yields the
// trailing empty item.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        items.push_back(text.substr(begin, comma - begin));
        begin = comma + 1;
    }
    return items;
}

// Accepts only plain decimal digits (no sign, blanks or empty text) within [low, high] inclusive.
// from_chars reports values beyond uint32 as out of range, and the end check rejects trailing
// characters. On failure `error` names the option and the text.
bool ParseNumber(const std::string& option, const std::string& text, std::uint32_t low,
                 std::uint32_t high, std::uint32_t& value, std::string& error) {
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!digits || result != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        error = option + ": '" + text + "' is not a whole number from " + std::to_string(low) +
                " to " + std::to_string(high);
        return false;
    }
    return true;
}

// Marks interval bounds, and the mean of no values, that cannot be computed.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Divides by the count, so an empty vector gives 0/0, a NaN; MeanWithInterval returns before
// calling it with none.
double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

// The cost per voice of `mode` in one result; none without a line.
std::optional<double> Slope(const SweepResult& result, const std::string& mode) {
    for (const auto& [name, fit] : result.fits) {
        if (name == mode && fit.valid) return fit.costPerVoiceUs;
    }
    return std::nullopt;
}

// Lowercases byte by byte, casting to unsigned char so that bytes above 127 are never passed to
// tolower as negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The first value given twice in `values` (compared as `key` gives them), as written.
template <class Value, class Key>
std::optional<std::string> Repeated(const std::vector<Value>& values, Key key,
                                    std::string (*text)(const Value&)) {
    // Pairs each key with its position and stable-sorts by key, so equal keys sit next to each
    // other in their original order. Each later member of a run is a repeat, and the lowest such
    // position wins. For {3,5,5,3} the repeats are at positions 3 and 2, so values[2], "5", is
    // returned. decltype does not evaluate front(), so an empty vector is fine and gives no
    // repeat.
    std::vector<std::pair<decltype(key(values.front())), std::size_t>> keys;
    for (std::size_t i = 0; i < values.size(); ++i) keys.emplace_back(key(values[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::optional<std::size_t> first;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].first == keys[i - 1].first && (!first || keys[i].second < *first))
            first = keys[i].second;
    }
    if (!first) return std::nullopt;
    return text(values[*first]);
}

// Turns a repeated value back into text for the message; each takes a const reference to fit
// Repeated's `std::string (*)(const Value&)` parameter.
std::string HrtfText(const bool& on) {
    return on ? "on" : "off";
}
std::string NameText(const std::string& name) {
    return name;
}
std::string NumberText(const std::uint32_t& number) {
    return std::to_string(number);
}

}  // namespace

// Gives the mean and the 95 % Student t interval, mean ± StudentT95(n-1) · s / √n, where s is the
// sample standard deviation with n-1. For {1, 3}: mean 2, s = √2, and the half width is
// StudentT95(1) · √2/√2 = StudentT95(1). No values give NaN throughout and a count of 0; one value
// gives its mean with NaN bounds.
MeanInterval MeanWithInterval(const std::vector<double>& values) {
    MeanInterval result;
    result.values = static_cast<int>(values.size());
    if (values.empty()) return {kNaN, kNaN, kNaN, 0};
    result.mean = Mean(values);
    result.low = result.high = kNaN;
    if (values.size() < 2) return result;
    double squares = 0;
    for (const double v : values) squares += (v - result.mean) * (v - result.mean);
    const double n = static_cast<double>(values.size());
    const double half =
        results_format::StudentT95(result.values - 1) * std::sqrt(squares / (n - 1)) / std::sqrt(n);
    result.low = result.mean - half;
    result.high = result.mean + half;
    return result;
}

// For each round, divides the setting's cost per voice for `mode` by that of the first result's
// setting in the same round. For example 3.0 µs against 2.0 µs gives 1.5. Only the first base
// result of a round is used (the break). Rounds where either side has no valid line, or where the
// base cost is not above 0, add nothing. The reference setting itself gets no ratios.
std::vector<double> RelativeRatios(const std::vector<SweepResult>& results,
                                   const std::string& setting, const std::string& mode) {
    std::vector<double> ratios;
    if (results.empty() || results.front().setting == setting) return ratios;
    const std::string& first = results.front().setting;
    for (const SweepResult& result : results) {
        if (result.setting != setting) continue;
        const std::optional<double> slope = Slope(result, mode);
        if (!slope) continue;
        for (const SweepResult& base : results) {
            if (base.round != result.round || base.setting != first) continue;
            const std::optional<double> baseSlope = Slope(base, mode);
            if (baseSlope && *baseSlope > 0) ratios.push_back(*slope / *baseSlope);
            break;
        }
    }
    return ratios;
}

// A ratio with no finite bounds (fewer than two values) is shown as the mean alone. Otherwise the
// half width is added: mean 1.5, bounds 1.3 and 1.7 give "1.50 × ± 0.20 (95 %)".
std::string RelativeText(const MeanInterval& relative) {
    if (!std::isfinite(relative.low)) return Printf("%.2f ×", relative.mean);
    return Printf("%.2f × ± %.2f (95 %%)", relative.mean, (relative.high - relative.low) / 2);
}

// Multiplies the sizes of the non-empty lists only, since an empty list leaves its setting at the
// library default. For example 2 HRTF values and 3 mix rates give 6, and no lists give 1. It
// matches the number of entries MixCombinations makes.
std::uint64_t CombinationCount(const MixOptionLists& lists) {
    std::uint64_t count = 1;
    for (const std::size_t size : {lists.hrtf.size(), lists.resamplers.size(),
                                   lists.mixRates.size(), lists.periods.size()}) {
        // Saturates far above any limit: each list was given on one command line.
        if (size != 0) count = std::min<std::uint64_t>(count * size, std::uint64_t{1} << 40);
    }
    return count;
}

// Returns the first problem found, or an empty string when the lists can be measured. The checks
// run in this order: rounds given while Any() is false, then a repeat in each list in option
// order, then more than kMaxCombinations combinations.
std::string UnmeasurableSettings(const MixOptionLists& lists) {
    if (lists.roundsGiven && !lists.Any()) {
        return "--rounds has no effect without --hrtf, --resampler, --mix-rate or --period (the "
               "rounds repeat their combinations)";
    }
    // The same setting twice would run twice in every round and count as two.
    const auto twice = [](const char* option, const std::optional<std::string>& value) {
        return std::string(option) + ": '" + *value + "' is given twice";
    };
    // Compares HRTF, rate and period values as they are; resampler names are compared lowercased.
    const auto same = [](const auto& value) { return value; };
    if (const auto value = Repeated(lists.hrtf, same, HrtfText)) return twice("--hrtf", value);
    if (const auto value = Repeated(lists.resamplers, Lower, NameText))
        return twice("--resampler", value);
    if (const auto value = Repeated(lists.mixRates, same, NumberText))
        return twice("--mix-rate", value);
    if (const auto value = Repeated(lists.periods, same, NumberText))
        return twice("--period", value);
    if (const std::uint64_t count = CombinationCount(lists); count > kMaxCombinations) {
        return "--hrtf, --resampler, --mix-rate and --period give " + std::to_string(count) +
               " combinations; at most " + std::to_string(kMaxCombinations) + " run in one command";
    }
    return {};
}

// --rounds takes one number from 1 to 100. The other options take comma lists whose items are
// appended, so giving an option twice lengthens its list. Every name other than --rounds, --hrtf,
// --resampler and --mix-rate is read as a period. When an item fails, the items before it in the
// same value stay appended.
bool ParseMixOption(const std::string& name, const std::string& value, MixOptionLists& lists,
                    std::string& error) {
    if (name == "--rounds") {
        std::uint32_t rounds = 0;
        if (!ParseNumber(name, value, 1, 100, rounds, error)) return false;
        lists.rounds = static_cast<int>(rounds);
        lists.roundsGiven = true;
        return true;
    }
    for (const std::string& item : SplitList(value)) {
        // Catches ",," and a trailing comma, and also an empty value, which SplitList returns as
        // one empty item.
        if (item.empty()) {
            error = name + ": an empty value in '" + value + "'";
            return false;
        }
        if (name == "--hrtf") {
            if (item != "on" && item != "off") {
                error = "--hrtf: '" + item + "' is neither on nor off";
                return false;
            }
            lists.hrtf.push_back(item == "on");
        } else if (name == "--resampler") {
            lists.resamplers.push_back(item);
        } else {
            std::uint32_t number = 0;
            // The output rates OpenAL Soft accepts; periods from 16 frames to one second at the
            // highest rate (a period longer than a reading is refused once the mix rate is
            // known, RefusedSetting).
            const bool rate = name == "--mix-rate";
            // Mix rates are read from 8000 to 192000 Hz and periods from 16 to 192000 frames.
            if (!ParseNumber(name, item, rate ? 8000 : 16, rate ? 192000 : 192000, number, error)) {
                return false;
            }
            (rate ? lists.mixRates : lists.periods).push_back(number);
        }
    }
    return true;
}

// Starts from one all-default MixSettings and multiplies it by each non-empty list in turn. HRTF
// varies slowest and the period fastest: HRTF {on, off} with rates {44100, 48000} gives on/44100,
// on/48000, off/44100, off/48000. With no lists the result is the single default.
std::vector<pf::MixSettings> MixCombinations(const MixOptionLists& lists) {
    std::vector<pf::MixSettings> combinations{pf::MixSettings{}};
    const auto expand = [&combinations](const auto& values, auto apply) {
        if (values.empty()) return;
        std::vector<pf::MixSettings> next;
        for (const pf::MixSettings& base : combinations) {
            for (const auto& value : values) {
                pf::MixSettings settings = base;
                apply(settings, value);
                next.push_back(settings);
            }
        }
        combinations = std::move(next);
    };
    expand(lists.hrtf, [](pf::MixSettings& s, bool v) { s.hrtf = v; });
    expand(lists.resamplers, [](pf::MixSettings& s, const std::string& v) { s.resampler = v; });
    expand(lists.mixRates, [](pf::MixSettings& s, std::uint32_t v) { s.mixRate = v; });
    expand(lists.periods, [](pf::MixSettings& s, std::uint32_t v) { s.periodFrames = v; });
    return combinations;
}

// Lists only the fields that were asked for, joined by ", "; with none it says "library defaults".
std::string DescribeSettings(const pf::MixSettings& settings) {
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (!text.empty()) text += ", ";
        text += part;
    };
    if (settings.hrtf) add(std::string("hrtf ") + (*settings.hrtf ? "on" : "off"));
    if (settings.resampler) add("resampler " + *settings.resampler);
    if (settings.mixRate) add(Printf("mix rate %u Hz", *settings.mixRate));
    if (settings.periodFrames) add(Printf("period %u frames", *settings.periodFrames));
    return text.empty() ? "library defaults" : text;
}

// A voicesRate of 0 leaves out the resampling part. An equal rate reads "no resampling", and 44100
// against a mix at 48000 reads "resampling 44100 → 48000 Hz".
std::string DescribeReport(const pf::MixReport& report, std::uint32_t voicesRate) {
    std::string text =
        "hrtf " + report.hrtf + ", resampler " +
        (report.resampler.empty() ? "unknown" : report.resampler) +
        Printf(", mix rate %u Hz, period %u frames", report.mixRate, report.periodFrames);
    if (voicesRate == 0) return text;
    return text + (voicesRate == report.mixRate
                       ? std::string(", no resampling")
                       : Printf(", resampling %u → %u Hz", voicesRate, report.mixRate));
}

// Checks only the fields that were asked for, in the order HRTF, resampler, mix rate, period, and
// reports the first mismatch. Then, whatever was asked, it refuses a period longer than a reading
// interval. The longest period allowed is mixRate · kSampleIntervalMs / 1000 frames, cut to a
// whole number; at 48000 Hz each millisecond of the interval allows 48 frames. A mix rate of 0
// skips that check.
std::string RefusedSetting(const pf::MixSettings& asked, const pf::MixReport& got) {
    if (asked.hrtf && *asked.hrtf != got.hrtfActive) {
        return std::string("HRTF ") + (*asked.hrtf ? "on" : "off") +
               " was asked for; the library reports it " + got.hrtf;
    }
    // Resampler names in any case, as the library matches them.
    if (asked.resampler && Lower(*asked.resampler) != Lower(got.resampler)) {
        return "resampler '" + *asked.resampler + "' was asked for; the library " +
               (got.resampler.empty() ? std::string("reports no resampler")
                                      : "uses '" + got.resampler + "'") +
               " (--list-devices lists the resamplers it offers)";
    }
    if (asked.mixRate && *asked.mixRate != got.mixRate) {
        return Printf("mix rate %u Hz was asked for; the device mixes at %u Hz", *asked.mixRate,
                      got.mixRate);
    }
    if (asked.periodFrames && *asked.periodFrames != got.periodFrames) {
        return Printf("a period of %u frames was asked for; the device mixes %u frames a period",
                      *asked.periodFrames, got.periodFrames);
    }
    // The mixer's processor time and its deadlines are read once a period; a period longer
    // than the interval between two load readings leaves readings with no mixing in them.
    const std::uint64_t longest =
        static_cast<std::uint64_t>(got.mixRate) * bench::kSampleIntervalMs / 1000;
    if (got.mixRate != 0 && got.periodFrames > longest) {
        return Printf(
            "a period of %u frames at %u Hz is longer than the %u ms between two load "
            "readings; give at most %u frames at this rate",
            got.periodFrames, got.mixRate, bench::kSampleIntervalMs,
            static_cast<unsigned>(longest));
    }
    return {};
}

// Opens the device exclusively with no window, makes its primary buffer, and sets 16-bit stereo
// PCM on it before asking for the mix report. Each step runs only if the ones before it succeeded.
// A DSERR_UNSUPPORTED from any step gets the "does not report" text, and other failures show their
// result code in hex.
bool ProbeMixSettings(const bench::DeviceInfo& device, int sampleRate,
                      const pf::MixSettings& settings, pf::MixReport& report, std::string& error) {
    pf::DeviceOptions options;
    options.mix = settings;
    pf::Ref<pf::IDirectSound8> sound;
    pf::Status status = pf::Status::Of(pf::DirectSoundCreate8(&device.guid, options, sound));
    pf::Ref<pf::IDirectSoundBuffer> primary;
    if (status) status = pf::Status::Of(sound->SetCooperativeLevel(nullptr, pf::DSSCL_EXCLUSIVE));
    if (status) {
        pf::DSBUFFERDESC description{};
        description.dwSize = pf::kBufferDescriptionSize;
        description.dwFlags = pf::DSBCAPS_PRIMARYBUFFER;
        status = pf::Status::Of(pf::CreateSoundBuffer(*sound.get(), description, primary));
    }
    if (status) {
        // As the device open of a test: the rate clamped to the device's range.
        const auto rate =
            std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::max(sampleRate, 0)),
                                      device.minRate, std::max(device.minRate, device.maxRate));
        const pf::WAVEFORMATEX format = pf::MakeWaveFormat(pf::WAVE_FORMAT_PCM, 2, rate, 16);
        status = pf::Status::Of(primary->SetFormat(&format));
    }
    if (status) status = pf::Status::Of(sound->GetMixReport(&report));
    if (!status) {
        error = status.result() == pf::DSERR_UNSUPPORTED
                    ? "the device does not report its mixing settings"
                    : Printf("the device could not be opened with them (error %08X)",
                             static_cast<unsigned>(status.result()));
        return false;
    }
    return true;
}

// Groups every fit by (setting, mode) in the order first seen, across all rounds. Each row gives
// the mean and min–max of the valid fits' cost per voice and voices per core, or "-" when none is
// valid. The ratio column appears only when more than one setting appears among the results. With
// no fits at all the table is empty.
std::string SweepTable(const std::vector<SweepResult>& results, int rounds) {
    // Setting and mode in the order first seen; the rounds' lines of each.
    std::vector<std::pair<std::string, std::string>> order;
    std::map<std::pair<std::string, std::string>, std::vector<bench::VoiceCostFit>> lines;
    for (const SweepResult& result : results) {
        for (const auto& [mode, fit] : result.fits) {
            const auto key = std::make_pair(result.setting, mode);
            if (!lines.contains(key)) order.push_back(key);
            lines[key].push_back(fit);
        }
    }
    if (order.empty()) return {};
    std::string text = Printf(
        "Settings compared (%d round%s, interleaved; cost per voice in processor µs per "
        "second of sound):\n",
        rounds, rounds == 1 ? "" : "s");
    // At least 36 characters wide, so the header's own setting text fits.
    int width = 36;  // the setting column: as wide as its longest text
    for (const auto& key : order) width = std::max(width, static_cast<int>(key.first.size()));
    const bool relatives = std::any_of(results.begin(), results.end(), [&](const auto& result) {
        return result.setting != results.front().setting;
    });
    text += Printf("  %-*s %-22s %28s %28s", width, "setting (as the library reported it)", "mode",
                   "per voice mean (range)", "voices/core mean (range)");
    text += relatives ? "    relative to the first setting\n" : "\n";
    bool anyProjection = false;
    for (const auto& key : order) {
        std::vector<double> costs, voices;
        bool projected = false;
        for (const bench::VoiceCostFit& fit : lines[key]) {
            if (!fit.valid) continue;
            costs.push_back(fit.costPerVoiceUs);
            if (fit.voicesPerCore) voices.push_back(*fit.voicesPerCore);
            projected = projected || fit.projected;
        }
        const auto summary = [](const std::vector<double>& values, const char* format) {
            if (values.empty()) return std::string("-");
            double sum = 0;
            for (const double v : values) sum += v;
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            return Printf(format, sum / static_cast<double>(values.size()), *low, *high);
        };
        anyProjection = anyProjection || projected;
        // The voices column is 26 wide plus the two-character " *" or blank marker, which keeps it
        // level with the header's 28.
        text += Printf("  %-*s %-22s %28s %26s%s", width, key.first.c_str(), key.second.c_str(),
                       summary(costs, "%.2f (%.2f-%.2f)").c_str(),
                       summary(voices, "%.0f (%.0f-%.0f)").c_str(), projected ? " *" : "  ");
        if (relatives) {
            const std::vector<double> ratios = RelativeRatios(results, key.first, key.second);
            // The first setting is the reference for all ratios, so its rows say so instead of
            // showing 1.00.
            text += "  " + (key.first == results.front().setting ? std::string("reference")
                            : ratios.empty()                     ? std::string("-")
                                             : RelativeText(MeanWithInterval(ratios)));
        }
        text += "\n";
    }
    if (anyProjection) text += "  * projection: beyond the largest count measured\n";
    return text;
}

}  // namespace kalvona::bench_app
