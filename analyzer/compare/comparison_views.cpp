/*
 * Turns a comparison table into the plain tables the chart's two views draw. VoicesView groups the
 * rows that are not empty tests by machine, device, setting and mode. It averages the sound time
 * of each buffer count into a point, marks counts whose mixer fell behind, fits a least-squares
 * line with its 95 % band through the rest (Fit) and places the capacity mark. SettingsView
 * regroups the table's voice costs by machine and device into bars, each with its change against
 * the group's first setting. Both size their value axis with LinearAxis and collect notes naming
 * the documents that gave them nothing.
 */
#include "analyzer/compare/comparison_views.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "results_format/line_fit.h"
#include "results_format/results_format.h"

namespace kalvona::analyzer {
namespace {

// Samples of a fitted line's curve: enough to look smooth on a logarithmic axis.
constexpr int kFitSamples = 48;

// The data reach at least this share of one core: the core's levels are drawn.
constexpr double kLevelsFromShare = 0.25;

// Gives "device [setting]", or the device alone when the run recorded no setting.
QString DeviceText(const QString& device, const QString& setting) {
    return setting.isEmpty() ? device : device + QStringLiteral(" [") + setting + ']';
}

// The machine is named only when the table spans more than one, so a single-machine comparison
// keeps its labels short.
QString WithMachine(const QString& text, const QString& machine, bool several) {
    if (!several || machine.isEmpty()) return text;
    return text + QStringLiteral(" on ") + machine;
}

// Takes the first voice cost whose four keys all match. nullptr means the JSON told nothing, and
// callers then have no saturated counts, capacity or stop reason from the benchmark.
const TVoiceCostRow* CostOf(const TComparisonTable& table, const QString& machine,
                            const QString& device, const QString& setting, const QString& mode) {
    for (const TVoiceCostRow& cost : table.voiceCosts)
        if (cost.machine == machine && cost.device == device && cost.setting == setting &&
            cost.mode == mode)
            return &cost;
    return nullptr;
}

// The readings of one count of one line.
struct TReading {
    double soundUs;
    QString saturation;
};

// Least squares through the readings of the counts that kept up, as the benchmark fits them;
// fills the line's cost, fixed cost, interval and band over the fitted counts.
void Fit(TVoicesLine& line, const std::map<int, std::vector<TReading>>& readings,
         bool logarithmic) {
    // Each reading becomes its own point, so a count measured by three documents weighs three
    // times in the fit; saturated counts give none. readings.at cannot miss, because every point
    // of the line was built from a key of the same map.
    std::vector<results_format::LinePoint> xy;
    std::set<int> counts;
    for (const TVoicesPoint& point : line.points) {
        if (point.saturated) continue;
        counts.insert(point.voices);
        for (const TReading& reading : readings.at(point.voices))
            xy.push_back({static_cast<double>(point.voices), reading.soundUs});
    }
    // With fewer than three distinct counts, or when FitLine returns none, the line stays unfitted
    // with this reason; its points stay in the view.
    const std::optional<results_format::LineFit> fit =
        counts.size() < 3 ? std::nullopt : results_format::FitLine(xy);
    if (!fit) {
        line.reason = QStringLiteral("fewer than 3 different voice counts kept up");
        return;
    }
    line.fitted = true;
    line.costPerVoiceUs = fit->slope;
    line.fixedCostUs = fit->intercept;
    line.intervalUs = fit->SlopeInterval95();
    // The curve is sampled only between the smallest and largest fitted count, never beyond them.
    const double from = *counts.begin();
    const double to = *counts.rbegin();
    for (int i = 0; i < kFitSamples; ++i) {
        const double f = static_cast<double>(i) / (kFitSamples - 1);
        // On a logarithmic axis the samples are spaced geometrically so they look even: from 8 to
        // 128, f = 0.5 gives 8 × 16^0.5 = 32 rather than the linear 68.
        const double x = logarithmic ? from * std::pow(to / from, f) : from + (to - from) * f;
        const double y = fit->intercept + fit->slope * x;
        // Half-width of the 95 % band for the line's height at x; it gives the sample's low and
        // high edges.
        const double half = fit->BandHalfWidth95(x);
        line.fit.push_back({x, y, y - half, y + half});
    }
}

QString Files(const std::vector<std::string>& files) {
    QStringList names;
    for (const std::string& file : files) names << QString::fromStdString(file);
    return names.join(QStringLiteral(", "));
}

}  // namespace

// An empty or inverted range, or a NaN high, is widened to one unit so the step below stays
// positive.
TAxis LinearAxis(double low, double high, bool whole, int ticks) {
    if (!(high > low)) high = low + 1;
    // Example: 0 to 105 with 8 ticks gives rough 13.125 and magnitude 10. 1 × 10 falls short, so
    // the step is 20, and the axis runs from 0 to 120 in seven ticks.
    const double rough = (high - low) / std::max(ticks, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    // Used when even 5 × magnitude is below rough, e.g. a rough of 7 gets a step of 10.
    double step = 10 * magnitude;
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * magnitude >= rough * (1 - 1e-9)) {
            step = factor * magnitude;
            break;
        }
    // Count axes never get fractional steps such as 0.5.
    if (whole) step = std::max(step, 1.0);
    TAxis axis;
    // The epsilons keep a bound that already lies on a step from being pushed a whole step
    // outwards by rounding.
    axis.low = std::floor(low / step + 1e-9) * step;
    axis.high = std::ceil(high / step - 1e-9) * step;
    // Running to high + step/2 absorbs accumulated error so the last tick is not lost. Ticks
    // within a billionth of a step of zero are stored as exactly 0 so labels do not show tiny
    // residues.
    for (double tick = axis.low; tick <= axis.high + step / 2; tick += step)
        axis.ticks.push_back(std::abs(tick) < step * 1e-9 ? 0.0 : tick);
    return axis;
}

// Clamping to at least 1, with largest not below smallest, keeps the logarithms below defined.
TAxis CountAxis(int smallest, int largest) {
    smallest = std::max(smallest, 1);
    largest = std::max(largest, smallest);
    // Up to a tenfold spread the axis is linear from 0 with 5 % headroom: 4 to 32 buffers give
    // LinearAxis(0, 33.6, true).
    if (largest <= 10 * smallest) return LinearAxis(0, largest * 1.05, true);
    TAxis axis;
    axis.logarithmic = true;
    // The 0.9 and 1.1 factors keep the extreme counts off the axis ends. Smallest 4 and largest
    // 256 give exponents floor(log2 3.6) = 1 and ceil(log2 281.6) = 9, so the axis runs from 2 to
    // 512.
    const int from = static_cast<int>(std::floor(std::log2(smallest * 0.9)));
    const int to = static_cast<int>(std::ceil(std::log2(largest * 1.1)));
    axis.low = std::ldexp(1.0, from);
    axis.high = std::ldexp(1.0, to);
    // At most about a dozen labels: every other power of two beyond that.
    const int every = to - from > 12 ? 2 : 1;
    for (int e = from; e <= to; e += every) axis.ticks.push_back(std::ldexp(1.0, e));
    return axis;
}

std::optional<std::size_t> TestModePlace(const QString& mode) {
    for (std::size_t i = 0; i < std::size(results_format::kTestModes); ++i) {
        const std::string_view name = results_format::kTestModes[i];
        // Each entry is compared with its explicit size, because a string_view's data need not end
        // at its size.
        if (mode == QLatin1String(name.data(), static_cast<qsizetype>(name.size()))) return i;
    }
    return std::nullopt;
}

// Shifts plan order so the first real mode gets shape 0. With N plan entries, place 1 → 0 and
// place 2 → 1, while the empty test (place 0) → N − 1 and an unknown mode → N.
int ModeShape(const QString& mode) {
    const auto modes = static_cast<int>(std::size(results_format::kTestModes)) - 1;
    const std::optional<std::size_t> place = TestModePlace(mode);
    if (!place) return modes + 1;
    return *place == 0 ? modes : static_cast<int>(*place) - 1;
}

// Rows without a JSON have an empty machine and are not counted. One measured machine plus
// documents without a JSON therefore still counts as one.
int MachineCount(const TComparisonTable& table) {
    std::set<QString> machines;
    for (const TComparisonRow& row : table.rows)
        if (!row.machine.isEmpty()) machines.insert(row.machine);
    return static_cast<int>(machines.size());
}

QString WithoutJsonNote(const TComparisonTable& table) {
    if (table.withoutJson.empty()) return {};
    return QStringLiteral("Not drawn, no JSON of the benchmark beside them: ") +
           Files(table.withoutJson);
}

TVoicesView VoicesView(const TComparisonTable& table) {
    TVoicesView view;
    const bool severalMachines = MachineCount(table) > 1;
    using TKey = std::tuple<QString, QString, QString, QString>;  // machine, device, setting, mode
    // keys and looks keep first-appearance order, which the sorted map loses; a line's look is its
    // index in looks.
    std::vector<TKey> keys;
    std::map<TKey, std::map<int, std::vector<TReading>>> readings;
    std::vector<std::tuple<QString, QString, QString>> looks;
    std::vector<std::string> withoutSound;
    for (const TComparisonRow& row : table.rows) {
        if (row.IsEmptyTest()) continue;
        // json is false for documents read without a JSON. WithoutJsonNote already names those, so
        // withoutSound takes only documents whose JSON lacked a sound time, each once.
        const bool json = std::find(table.withoutJson.begin(), table.withoutJson.end(), row.file) ==
                          table.withoutJson.end();
        // A row is drawn only with a finite sound time and a buffer count of at least 1, since the
        // count axis may take logarithms of it.
        if (!std::isfinite(row.soundUs) || row.buffers < 1) {
            if (json &&
                std::find(withoutSound.begin(), withoutSound.end(), row.file) == withoutSound.end())
                withoutSound.push_back(row.file);
            continue;
        }
        const TKey key{row.machine, row.device, row.setting, row.mode};
        if (!readings.contains(key)) keys.push_back(key);
        // Documents measuring the same key and count add to one list, which becomes one point with
        // a spread.
        readings[key][row.buffers].push_back({row.soundUs, row.saturation});
        const auto look = std::make_tuple(row.machine, row.device, row.setting);
        if (std::find(looks.begin(), looks.end(), look) == looks.end()) looks.push_back(look);
    }
    // 0 marks smallest as unset; every count here is at least 1, so it cannot clash with a real
    // one.
    int smallest = 0, largest = 0;
    for (const auto& [key, counts] : readings) {
        smallest =
            smallest == 0 ? counts.begin()->first : std::min(smallest, counts.begin()->first);
        largest = std::max(largest, counts.rbegin()->first);
    }
    // With no readings the axis falls back to the single count 1.
    view.voices = readings.empty() ? CountAxis(1, 1) : CountAxis(smallest, largest);

    // top collects the highest point or band edge and sizes the sound axis.
    double top = 0;
    for (const TKey& key : keys) {
        const auto& [machine, device, setting, mode] = key;
        TVoicesLine line;
        line.machine = machine;
        line.device = device;
        line.setting = setting;
        line.mode = mode;
        line.label = WithMachine(DeviceText(device, setting), machine, severalMachines) +
                     QStringLiteral(": ") + mode;
        // Lines of the same machine, device and setting share a look and are told apart by their
        // mode's shape.
        line.look = static_cast<int>(
            std::find(looks.begin(), looks.end(), std::make_tuple(machine, device, setting)) -
            looks.begin());
        line.shape = ModeShape(mode);
        const TVoiceCostRow* cost = CostOf(table, machine, device, setting, mode);
        const std::map<int, std::vector<TReading>>& counts = readings[key];
        for (const auto& [voices, list] : counts) {
            TVoicesPoint point;
            point.voices = voices;
            point.readings = static_cast<int>(list.size());
            // The first reading seeds the minimum and maximum, and soundUs accumulates reading / n
            // to give the mean: readings of 100 and 140 give 50 + 70 = 120.
            point.lowUs = point.highUs = list.front().soundUs;
            for (const TReading& reading : list) {
                point.soundUs += reading.soundUs / point.readings;
                point.lowUs = std::min(point.lowUs, reading.soundUs);
                point.highUs = std::max(point.highUs, reading.soundUs);
                // Keeps the first non-empty saturation reason among the count's readings.
                if (point.saturation.isEmpty()) point.saturation = reading.saturation;
            }
            // A count is saturated when any document reports it or when the benchmark's fit left
            // it out.
            point.saturated = !point.saturation.isEmpty() ||
                              (cost != nullptr &&
                               std::find(cost->saturatedCounts.begin(), cost->saturatedCounts.end(),
                                         voices) != cost->saturatedCounts.end());
            top = std::max(top, point.highUs);
            line.points.push_back(point);
        }
        // Fit spaces its samples by the axis kind, so the count axis must be settled before this
        // loop.
        Fit(line, counts, view.voices.logarithmic);
        for (const TVoicesFitSample& sample : line.fit) top = std::max(top, sample.highUs);
        // The benchmark's capacity where its JSON tells it, else the largest count that kept up.
        if (cost != nullptr && cost->measuredCapacity) {
            line.capacity = cost->measuredCapacity;
        } else {
            // Points run in increasing count order, so the last count that kept up wins, even when
            // a saturated count lies below it.
            for (const TVoicesPoint& point : line.points)
                if (!point.saturated) line.capacity = point.voices;
        }
        if (cost != nullptr) line.stopReason = cost->stopReason;
        // The mark needs a height. It takes the measured mean at that count, else the fitted
        // line's height there; with neither, there is no mark.
        if (line.capacity) {
            const auto at =
                std::find_if(line.points.begin(), line.points.end(),
                             [&](const TVoicesPoint& p) { return p.voices == *line.capacity; });
            if (at != line.points.end())
                line.capacityUs = at->soundUs;
            else if (line.fitted)
                line.capacityUs = line.fixedCostUs + line.costPerVoiceUs * *line.capacity;
            else
                line.capacity.reset();
        }
        view.lines.push_back(std::move(line));
    }
    // Levels appear once the data reach a quarter of a core (250,000 µs per second). The axis then
    // stretches to a full core so both levels are in view, e.g. a top of 300,000 becomes
    // 1,000,000.
    if (top >= kLevelsFromShare * kOneCoreUs) {
        top = std::max(top, kOneCoreUs);
        view.levels = {{kOneCoreUs, QStringLiteral("100 % of one core")},
                       {kOneCoreUs / 2, QStringLiteral("50 % of one core")}};
    } else if (!view.lines.empty()) {
        view.notes << QStringLiteral(
            "One core is 1,000,000 µs per second: 100 % and 50 % of it lie far above these "
            "figures");
    }
    // Adds 5 % headroom over the highest value; an empty view still gets a 0 to 1 axis.
    view.sound = LinearAxis(0, top > 0 ? top * 1.05 : 1, false);
    if (const QString note = WithoutJsonNote(table); !note.isEmpty()) view.notes << note;
    if (!withoutSound.empty())
        view.notes << QStringLiteral("Not drawn, their JSON tells no sound time: ") +
                          Files(withoutSound);
    return view;
}

TSettingsView SettingsView(const TComparisonTable& table) {
    TSettingsView view;
    const bool severalMachines = MachineCount(table) > 1;
    // groups runs parallel to view.groups and holds their machine and device keys in
    // first-appearance order.
    std::vector<std::pair<QString, QString>> groups;  // machine, device
    double top = 0;
    for (const TVoiceCostRow& cost : table.voiceCosts) {
        if (!view.settings.contains(cost.setting)) view.settings << cost.setting;
        const std::pair<QString, QString> group(cost.machine, cost.device);
        auto at = std::find(groups.begin(), groups.end(), group);
        if (at == groups.end()) {
            groups.push_back(group);
            view.groups.push_back({WithMachine(cost.device, cost.machine, severalMachines), {}});
            at = groups.end() - 1;
        }
        TSettingsBar bar;
        bar.setting = cost.setting;
        bar.mode = cost.mode;
        // look is the setting's index across all groups, so one setting has the same look in every
        // group.
        bar.look = static_cast<int>(view.settings.indexOf(cost.setting));
        bar.shape = ModeShape(cost.mode);
        bar.valid = cost.valid;
        bar.reason = cost.reason;
        if (cost.valid) {
            bar.costUs = cost.costPerVoiceUs;
            bar.lowUs = cost.intervalLowUs;
            bar.highUs = cost.intervalHighUs;
            // Only valid bars size the axis; invalid ones carry just their reason.
            top = std::max({top, bar.highUs, bar.costUs});
        }
        view.groups[static_cast<std::size_t>(at - groups.begin())].bars.push_back(bar);
    }
    for (TSettingsGroup& group : view.groups) {
        // Setting by setting (in their order of appearance), mode by mode within.
        std::stable_sort(
            group.bars.begin(), group.bars.end(),
            [](const TSettingsBar& a, const TSettingsBar& b) { return a.look < b.look; });
        // The stable sort keeps each setting's bars in their voiceCosts order of modes. A group
        // always has at least one bar, because it is created together with its first one.
        const QString first = group.bars.front().setting;
        for (TSettingsBar& bar : group.bars) {
            if (bar.setting == first || !bar.valid) continue;
            const auto base =
                std::find_if(group.bars.begin(), group.bars.end(), [&](const TSettingsBar& other) {
                    return other.setting == first && other.mode == bar.mode;
                });
            // Example: a base of 20 µs and a bar of 25 µs give (25 / 20 − 1) × 100 = 25 %. A
            // missing or invalid base for this mode, or one of zero or below, leaves the bar
            // without a percentage.
            if (base != group.bars.end() && base->valid && base->costUs > 0)
                bar.relativePercent = (bar.costUs / base->costUs - 1) * 100;
        }
    }
    view.cost = LinearAxis(0, top > 0 ? top * 1.05 : 1, false);
    // The note explaining percentages appears only when some bar has one.
    if (std::any_of(view.groups.begin(), view.groups.end(), [](const TSettingsGroup& group) {
            return std::any_of(group.bars.begin(), group.bars.end(),
                               [](const TSettingsBar& bar) { return bar.relativePercent; });
        }))
        view.notes << QStringLiteral(
            "Percentages: the change against the same mode with the first setting of the group");
    // Each bar without a line gets a note giving its reason.
    for (const TSettingsGroup& group : view.groups)
        for (const TSettingsBar& bar : group.bars)
            if (!bar.valid)
                view.notes << QStringLiteral("No line for %1, %2: %3")
                                  .arg(group.label, bar.mode, bar.reason);
    if (const QString note = WithoutJsonNote(table); !note.isEmpty()) view.notes << note;
    return view;
}

}  // namespace kalvona::analyzer
