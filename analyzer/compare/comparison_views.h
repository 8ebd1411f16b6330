// What the comparison chart's views show, as plain tables: which lines, points, segments and
// marks, the axes' ranges and ticks, and the notes about what could not be drawn. The chart
// (analyzer/window/comparison_chart.h) only draws them.
//
// - Voices: per machine, device, mixer setting and mode, the sound time (the benchmark's
//   quantity for the cost per voice: mixer + audio thread + sound server, processor µs per
//   second) against the voices playing. The points are the documents' tests, one per count
//   (the mean where several documents measured the same count, with their lowest and highest
//   as its spread; a test's sound time is one reading over the whole test, so a single
//   document gives no spread). The line is fitted by least squares to the tests whose mixer
//   kept up, as the benchmark fits it, and drawn with its 95 % band (for the line's height
//   at each count: Student's t over points − 2 degrees of freedom) over the counts it was
//   fitted on. Tests whose mixer fell behind are marked and not joined to the line. The
//   measured capacity (the largest count that kept up, as the benchmark's JSON tells it) is
//   marked on its line, and horizontal lines stand at 100 % and 50 % of one core.
// - Settings: the cost per voice of each mixer setting and mode, as the benchmark fitted it,
//   with its 95 % interval, grouped by device and machine; each bar after a group's first
//   setting also tells its change against the first setting's bar of the same mode.
// Counts (buffers, voices) are drawn on an axis from 0 with whole-number ticks, or, when the
// largest is more than ten times the smallest, on a logarithmic axis (base 2).
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/compare/comparison_table.h"

namespace kalvona::analyzer {

struct TAxis {
    double low = 0;
    double high = 1;
    bool logarithmic = false;  // base 2
    std::vector<double> ticks;
};

// A linear axis over [low, high], widened to round numbers: steps of 1, 2 or 5 times a power
// of ten (at least 1 when `whole`), about `ticks` of them.
TAxis LinearAxis(double low, double high, bool whole, int ticks = 8);
// An axis of counts between `smallest` and `largest` (both ≥ 1): logarithmic with ticks at
// the powers of two when largest > 10 × smallest, else linear from 0 with whole-number ticks.
TAxis CountAxis(int smallest, int largest);

// The place of a test mode in the plan's order (results_format::kTestModes: the empty test
// at 0, then the modes); none for a mode the benchmark does not run.
std::optional<std::size_t> TestModePlace(const QString& mode);

// The marker shape of a test mode (0 circle, 1 square, 2 triangle, 3 diamond, 4 triangle
// down), so that modes differ by more than their dash style: the modes in plan order, then
// the empty test, then any other.
int ModeShape(const QString& mode);

// The one-core levels of the voices view.
inline constexpr double kOneCoreUs = 1.0e6;

struct TVoicesPoint {
    int voices = 0;
    double soundUs = 0;  // the mean of the documents' readings at this count
    double lowUs = 0;    // their lowest and highest (soundUs for a single reading)
    double highUs = 0;
    int readings = 0;
    bool saturated = false;  // the mixer did not keep up: marked, not a point of the line
    QString saturation;      // why, where the JSON tells it
};

// The fitted line sampled over its counts: its height and 95 % band at `voices`.
struct TVoicesFitSample {
    double voices = 0;
    double soundUs = 0;
    double lowUs = 0;
    double highUs = 0;
};

struct TVoicesLine {
    QString device;
    QString setting;
    QString machine;
    QString mode;
    QString label;  // device [setting] (and machine where more than one is compared): mode
    int look = 0;   // device, setting and machine, in order of appearance
    int shape = 0;  // ModeShape
    std::vector<TVoicesPoint> points;  // by voices
    bool fitted = false;
    QString reason;  // why there is no line
    double costPerVoiceUs = 0;
    double intervalUs = 0;  // half-width of the cost's 95 % interval
    double fixedCostUs = 0;
    std::vector<TVoicesFitSample> fit;  // the line and its band, by voices
    std::optional<int> capacity;        // the measured capacity
    double capacityUs = 0;              // the sound time measured there
    QString stopReason;
};

struct TLevel {
    double soundUs = 0;
    QString label;
};

struct TVoicesView {
    std::vector<TVoicesLine> lines;
    TAxis voices;
    TAxis sound;  // processor µs per second, from 0
    // 100 % and 50 % of one core, where the axis reaches them (it is stretched to them when
    // the data reach a quarter of a core; below that they are named in a note instead).
    std::vector<TLevel> levels;
    QStringList notes;  // documents that gave nothing to this view, levels out of view
};

TVoicesView VoicesView(const TComparisonTable& table);

struct TSettingsBar {
    QString setting;
    QString mode;
    int look = 0;   // the setting, in order of appearance across the groups
    int shape = 0;  // ModeShape
    bool valid = false;
    QString reason;  // why there is no line
    double costUs = 0;
    double lowUs = 0;
    double highUs = 0;
    // Against the group's first setting's bar of the same mode, percent; none for that bar
    // and where it has no cost above zero.
    std::optional<double> relativePercent;
};

struct TSettingsGroup {
    QString label;                   // the device, and its machine where more than one is compared
    std::vector<TSettingsBar> bars;  // setting by setting, mode by mode
};

struct TSettingsView {
    std::vector<TSettingsGroup> groups;
    QStringList settings;  // the settings in the order of their looks
    TAxis cost;            // µs per voice, from 0
    QStringList notes;
};

TSettingsView SettingsView(const TComparisonTable& table);

// The note naming the documents read without a JSON, for the views drawn from it; empty
// when every document had one.
QString WithoutJsonNote(const TComparisonTable& table);

// The number of machines the table's documents come from (documents without a JSON count
// as no machine).
int MachineCount(const TComparisonTable& table);

}  // namespace kalvona::analyzer
