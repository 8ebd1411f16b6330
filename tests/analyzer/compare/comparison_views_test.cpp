/*
 * Tests for the comparison views built from a TComparisonTable: count axes, dates and machine
 * labels taken from document names, the voices view that fits a cost per voice, and the settings
 * view that sets bars against a group's first setting. The first tests build rows by hand, through
 * Step and a local cost lambda, and pass them straight to VoicesView and SettingsView.
 * GoldenCapacityTest copies the golden capacity documents into two directories and rewrites the
 * JSON of the second copy so that it reads as another machine. Those copies then go through
 * ReadComparison, ComparisonCsv, TComparisonChart and RunCompare, which writes a PNG for each
 * view.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "analyzer/compare/comparison_table.h"
#include "analyzer/compare/comparison_views.h"
#include "analyzer/window/comparison_chart.h"
#include "analyzer/window/comparison_command.h"
#include "tests/support/temp_dir.h"

namespace kalvona::analyzer {
namespace {

// Small ranges expect a linear axis from zero with whole-number ticks. Wide ranges expect a
// logarithmic axis from half the smallest count to double the largest, for example 8..128 giving
// 4..256 and 1..16384 giving 0.5..32768. In the last case the ticks step by a factor of four,
// which keeps their number down.
TEST(ComparisonViews, CountAxesStartAtZeroWithWholeTicksOrAreLogarithmic) {
    const struct {
        int smallest, largest;
        bool logarithmic;
        double low, high;
        std::vector<double> ticks;
    } cases[] = {
        // One count: no ticks at 15.2, 15.4 ...
        {16, 16, false, 0, 20, {0, 5, 10, 15, 20}},
        {1, 3, false, 0, 4, {0, 1, 2, 3, 4}},
        {8, 64, false, 0, 70, {0, 10, 20, 30, 40, 50, 60, 70}},
        // A capacity ramp: powers of two, every other one beyond a dozen.
        {8, 128, true, 4, 256, {4, 8, 16, 32, 64, 128, 256}},
        {8, 4096, true, 4, 8192, {4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192}},
        {1, 16384, true, 0.5, 32768, {0.5, 2, 8, 32, 128, 512, 2048, 8192, 32768}},
    };
    for (const auto& c : cases) {
        // Each failure message carries the case's range, so a failing row can be told apart from
        // the others.
        const TAxis axis = CountAxis(c.smallest, c.largest);
        EXPECT_EQ(axis.logarithmic, c.logarithmic) << c.smallest << ".." << c.largest;
        EXPECT_EQ(axis.low, c.low) << c.smallest << ".." << c.largest;
        EXPECT_EQ(axis.high, c.high) << c.smallest << ".." << c.largest;
        EXPECT_EQ(axis.ticks, c.ticks) << c.smallest << ".." << c.largest;
    }
}

TEST(ComparisonViews, DocumentDatesAndMachineNames) {
    // The expected date comes from the day, month, year and time fields after the weekday; the
    // directory and a trailing run number such as _3 make no difference.
    EXPECT_EQ(DateFromFileName("/r/Batch_Kalvona_Monday_14_December_2026_16_00_05.xml"),
              "2026-12-14 16:00:05");
    EXPECT_EQ(DateFromFileName("Kalvona_Friday_1_May_2026_09_07_00_3.xml"), "2026-05-01 09:07:00");
    // A name without those fields, or with an impossible date such as 31 February, is expected to
    // give an empty string.
    EXPECT_EQ(DateFromFileName("run2_8.xml"), "");
    EXPECT_EQ(DateFromFileName("Kalvona_Monday_31_February_2026_16_00_00.xml"), "");
    // The host comes first and the processor goes in parentheses; when either part is empty, the
    // other is expected alone without parentheses.
    EXPECT_EQ(MachineLabel("studio-7", "AMD EPYC"), "studio-7 (AMD EPYC)");
    EXPECT_EQ(MachineLabel("", "AMD EPYC"), "AMD EPYC");
    EXPECT_EQ(MachineLabel("studio-7", ""), "studio-7");
}

// One mode test of a capacity ramp as the table holds it.
TComparisonRow Step(const std::string& file, int voices, double soundUs,
                    const QString& saturation = {}, const QString& setting = "resampler cubic") {
    // The voice count goes into the buffers field; device, mode and machine are fixed, so all Step
    // rows with the same setting should fall on one line.
    TComparisonRow row;
    row.file = file;
    row.device = "Card";
    row.mode = "DirectSound 2D";
    row.buffers = voices;
    row.setting = setting;
    row.machine = "studio-7 (AMD EPYC)";
    row.soundUs = soundUs;
    row.saturation = saturation;
    return row;
}

TEST(ComparisonViews, VoicesViewFitsTheStepsThatKeptUpAndMarksTheRest) {
    TComparisonTable table;
    // 2000 µs fixed and 100 µs per voice, two runs at 64 voices (their spread), the mixer
    // behind at 8192 voices; one document without a JSON.
    const std::pair<int, double> steps[] = {{16, 3600}, {64, 8400}, {256, 27600}, {1024, 104400}};
    for (const auto& [voices, us] : steps) table.rows.push_back(Step("a.xml", voices, us));
    table.rows.push_back(Step("b.xml", 64, 8800));
    table.rows.push_back(Step("c.xml", 8192, 700000, "the mixer took 95.0 % of its processor"));
    // A NaN reading marked with kEmptyTestMode and put first is expected to add no point. The five
    // points are 16, 64, 256, 1024 and 8192.
    TComparisonRow empty = Step("a.xml", 0, NAN);
    empty.mode = kEmptyTestMode;
    table.rows.insert(table.rows.begin(), empty);
    table.withoutJson = {"old.xml"};
    TVoiceCostRow cost;
    cost.device = "Card";
    cost.machine = "studio-7 (AMD EPYC)";
    cost.setting = "resampler cubic";
    cost.mode = "DirectSound 2D";
    // This cost row matches the line's device, machine, setting and mode, so the line's capacity
    // is expected to come from measuredCapacity. capacityUs is expected to be the reading at that
    // step.
    cost.measuredCapacity = 1024;
    table.voiceCosts.push_back(cost);

    const TVoicesView view = VoicesView(table);
    ASSERT_EQ(view.lines.size(), 1u);
    const TVoicesLine& line = view.lines[0];
    EXPECT_EQ(line.label, "Card [resampler cubic]: DirectSound 2D");
    ASSERT_EQ(line.points.size(), 5u);
    EXPECT_EQ(line.points[1].voices, 64);
    EXPECT_EQ(line.points[1].readings, 2);
    EXPECT_DOUBLE_EQ(line.points[1].soundUs, 8600);
    EXPECT_EQ(line.points[1].lowUs, 8400);
    EXPECT_EQ(line.points[1].highUs, 8800);
    EXPECT_TRUE(line.points[4].saturated);
    EXPECT_EQ(std::count_if(line.points.begin(), line.points.end(),
                            [](const TVoicesPoint& p) { return p.saturated; }),
              1);
    // The line through the steps that kept up, the saturated one left out.
    ASSERT_TRUE(line.fitted);
    // Only the four steps that kept up go into the fit, so the slope lands near 100 µs per voice.
    // The looser tolerance on the fixed cost allows for the 64-voice spread.
    EXPECT_NEAR(line.costPerVoiceUs, 100, 0.5);
    EXPECT_NEAR(line.fixedCostUs, 2000, 200);
    EXPECT_GT(line.intervalUs, 0);
    ASSERT_FALSE(line.fit.empty());
    EXPECT_EQ(line.fit.front().voices, 16);
    EXPECT_NEAR(line.fit.back().voices, 1024, 1e-9);
    // Every sampled point of the fit should lie strictly inside its band, which needs a non-zero
    // interval.
    for (const TVoicesFitSample& s : line.fit) {
        EXPECT_LT(s.lowUs, s.soundUs);
        EXPECT_GT(s.highUs, s.soundUs);
    }
    EXPECT_EQ(line.capacity, 1024);
    EXPECT_EQ(line.capacityUs, 104400);
    // 16 to 8192 voices: a logarithmic axis; the saturated step reaches past half a core, so
    // one core is in view.
    EXPECT_TRUE(view.voices.logarithmic);
    ASSERT_EQ(view.levels.size(), 2u);
    // The saturated 700000 µs reading is above half of 1,000,000 µs, so both the one-core and
    // half-core levels are drawn and the sound axis is expected to reach one core.
    EXPECT_EQ(view.levels[0].soundUs, 1.0e6);
    EXPECT_EQ(view.levels[1].soundUs, 0.5e6);
    EXPECT_GE(view.sound.high, 1.0e6);
    EXPECT_EQ(view.sound.low, 0);
    ASSERT_EQ(view.notes.size(), 1u);
    EXPECT_EQ(view.notes[0], "Not drawn, no JSON of the benchmark beside them: old.xml");

    // Two counts only: points, no line; the levels far above are named instead.
    TComparisonTable few;
    // With only two different counts there is nothing to fit, so capacity falls back to the
    // largest count that kept up. The one-core level is far above the readings and is named in a
    // note instead of being drawn.
    few.rows = {Step("a.xml", 8, 900), Step("a.xml", 16, 1700)};
    const TVoicesView small = VoicesView(few);
    ASSERT_EQ(small.lines.size(), 1u);
    EXPECT_FALSE(small.lines[0].fitted);
    EXPECT_TRUE(small.lines[0].fit.empty());
    EXPECT_EQ(small.lines[0].capacity, 16);  // the largest count that kept up
    EXPECT_FALSE(small.voices.logarithmic);
    EXPECT_TRUE(small.levels.empty());
    ASSERT_EQ(small.notes.size(), 1u);
    EXPECT_TRUE(small.notes[0].startsWith("One core is 1,000,000 µs per second"));
}

TEST(ComparisonViews, SettingsViewBarsAgainstTheFirstSettingPerDeviceAndMachine) {
    TComparisonTable table;
    // Each call adds a cost row, valid only for a positive cost and with an interval of ±10 %. It
    // also adds a document row that holds just the machine, so the view knows which machines
    // exist.
    const auto cost = [&](const QString& machine, const QString& setting, const QString& mode,
                          double us) {
        TVoiceCostRow row;
        row.device = "Card";
        row.machine = machine;
        row.setting = setting;
        row.mode = mode;
        row.valid = us > 0;
        row.reason = row.valid ? QString() : QStringLiteral("fewer than 3 different voice counts");
        row.costPerVoiceUs = us;
        row.intervalLowUs = us * 0.9;
        row.intervalHighUs = us * 1.1;
        table.voiceCosts.push_back(row);
        TComparisonRow document;
        document.machine = machine;
        table.rows.push_back(document);
    };
    cost("host-a (CPU A)", "resampler linear", "DirectSound 2D", 40);
    cost("host-a (CPU A)", "resampler bsinc24", "DirectSound 2D", 90);
    cost("host-a (CPU A)", "resampler linear", "DirectSound 3D + EAX", 60);
    // A cost of 0 makes this row invalid, and its reason should turn up in the notes.
    cost("host-a (CPU A)", "resampler bsinc24", "DirectSound 3D + EAX", 0);
    cost("host-b (CPU B)", "resampler bsinc24", "DirectSound 2D", 45);

    const TSettingsView view = SettingsView(table);
    // The settings are expected in the order they first appear.
    EXPECT_EQ(view.settings, (QStringList{"resampler linear", "resampler bsinc24"}));
    ASSERT_EQ(view.groups.size(), 2u);
    EXPECT_EQ(view.groups[0].label, "Card on host-a (CPU A)");
    EXPECT_EQ(view.groups[1].label, "Card on host-b (CPU B)");
    const std::vector<TSettingsBar>& bars = view.groups[0].bars;
    ASSERT_EQ(bars.size(), 4u);
    // Setting by setting: linear 2D, linear EAX, bsinc24 2D, bsinc24 EAX.
    EXPECT_EQ(bars[0].setting, "resampler linear");
    EXPECT_EQ(bars[1].mode, "DirectSound 3D + EAX");
    EXPECT_EQ(bars[2].setting, "resampler bsinc24");
    EXPECT_FALSE(bars[0].relativePercent);
    ASSERT_TRUE(bars[2].relativePercent);
    // The bsinc24 2D bar against linear 2D: (90 − 40) / 40 × 100 = 125, so relativePercent is the
    // increase over the group's first setting in the same mode.
    EXPECT_DOUBLE_EQ(*bars[2].relativePercent, 125);
    EXPECT_FALSE(bars[3].valid);
    EXPECT_FALSE(bars[3].relativePercent);
    // Shape is expected to follow the mode, and look to follow the setting's index, so bsinc24
    // gets 1.
    EXPECT_NE(bars[0].shape, bars[1].shape);
    EXPECT_EQ(bars[2].look, 1);
    // The first setting of its own group: nothing to compare with.
    EXPECT_FALSE(view.groups[1].bars[0].relativePercent);
    EXPECT_EQ(view.cost.low, 0);
    // The highest interval end is 90 × 1.1 = 99, so the cost axis must reach at least that far.
    EXPECT_GE(view.cost.high, 99);
    EXPECT_TRUE(view.notes.contains(
        "No line for Card on host-a (CPU A), DirectSound 3D + EAX: fewer than 3 different voice "
        "counts"))
        << view.notes.join('\n').toStdString();
}

// The golden capacity run's documents and JSON, once as measured and once as if from
// another machine (another processor and host name).
class GoldenCapacityTest : public ::testing::Test {
  protected:
    // Only files whose names start with capacity.Batch_ are copied, with the capacity. prefix
    // removed. XML paths are collected, and only the JSON in two is changed.
    void SetUp() override {
        const std::filesystem::path golden = KALVONA_GOLDEN_DIR;
        for (const char* machine : {"one", "two"}) {
            const std::filesystem::path dir = dir_.Path() / machine;
            std::filesystem::create_directories(dir);
            for (const auto& entry : std::filesystem::directory_iterator(golden)) {
                const std::string name = entry.path().filename().string();
                if (!name.starts_with("capacity.Batch_")) continue;
                const std::filesystem::path copy = dir / name.substr(std::string("capacity.").size());
                std::filesystem::copy_file(entry.path(), copy);
                if (copy.extension() == ".xml") {
                    files_.push_back(copy.string());
                } else if (std::string(machine) == "two") {
                    QFile file(QString::fromStdString(copy.string()));
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
                    file.close();
                    QJsonObject facts = root["machine"].toObject();
                    facts["processorModel"] = "Other processor";
                    facts["hostName"] = "other-host";
                    root["machine"] = facts;
                    // Reopening with Truncate overwrites the copied JSON in place with the changed
                    // machine facts.
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    file.write(QJsonDocument(root).toJson());
                }
            }
        }
        // After sorting, the paths under one come before those under two.
        std::sort(files_.begin(), files_.end());
    }
    kalvona::test::TempDir dir_;
    std::vector<std::string> files_;
};

TEST_F(GoldenCapacityTest, DocumentsOfTwoMachinesAreToldApart) {
    // Twelve XML paths means six documents in each directory.
    ASSERT_EQ(files_.size(), 12u);
    const TComparisonTable table = ReadComparison(files_);
    ASSERT_EQ(table.documentsWithJson, 12) << ComparisonMessage(table);
    EXPECT_EQ(MachineCount(table), 2);
    EXPECT_EQ(table.rows.front().machine, "golden-host (Golden processor)");
    EXPECT_EQ(table.rows.back().machine, "other-host (Other processor)");
    EXPECT_EQ(table.rows.front().date, "2026-12-14 16:00:00");
    // A cost per voice per machine, device and mode.
    EXPECT_EQ(table.voiceCosts.size(), 4u);
    // The machine is the CSV's last column.
    const std::string csv = ComparisonCsv(table);
    // The header is the text before the first '\r'; each data row is expected to end with its
    // machine followed by CRLF.
    EXPECT_TRUE(csv.substr(0, csv.find('\r')).ends_with(",significant,machine"));
    EXPECT_NE(csv.find(",golden-host (Golden processor)\r\n"), std::string::npos);
    EXPECT_NE(csv.find(",other-host (Other processor)\r\n"), std::string::npos);

    const TVoicesView voices = VoicesView(table);
    ASSERT_EQ(voices.lines.size(), 4u);
    std::set<int> looks;
    for (const TVoicesLine& line : voices.lines) {
        looks.insert(line.look);
        // Each label is expected to name its machine after " on ", so lines from the two machines
        // can be told apart.
        EXPECT_TRUE(line.label.contains(" on " + line.machine)) << line.label.toStdString();
        EXPECT_EQ(line.points.size(), 3u) << line.label.toStdString();
        EXPECT_TRUE(line.fitted) << line.reason.toStdString();
        EXPECT_EQ(line.capacity, 24);
    }
    // Two looks across four lines: the colour is expected to depend on the machine only.
    EXPECT_EQ(looks.size(), 2u);  // a colour per machine, a marker per mode
    EXPECT_FALSE(voices.voices.logarithmic);
    EXPECT_EQ(voices.voices.low, 0);
    const TSettingsView settings = SettingsView(table);
    EXPECT_EQ(settings.groups.size(), 2u);

    // The legends of the load views name the machine.
    TComparisonChart chart;
    chart.ShowTable(table);
    ASSERT_FALSE(chart.Lines().empty());
    // The chart's legend should carry the machine just as the voices view does.
    EXPECT_TRUE(chart.Lines().front().series->name().contains(" on golden-host"));
    EXPECT_EQ(chart.BuffersAxis()->min(), 0);
}

TEST_F(GoldenCapacityTest, EveryViewWritesAPngAndNamesWhatItLeavesOut) {
    // A document without its JSON.
    std::filesystem::remove(std::filesystem::path(files_[0]).replace_extension(".json"));
    // Every view should exit with 0 and write an image of the fixed size. More than ten colours,
    // sampled every third pixel in each direction, shows that something was drawn.
    for (const std::string view : {"above-empty", "sound", "voices", "settings"}) {
        const std::string png = dir_.File(view + ".png");
        std::ostringstream out, err;
        EXPECT_EQ(RunCompare(files_, "", png, out, err, TOutlierRule::Normal, view), 0)
            << err.str();
        const QImage image(QString::fromStdString(png));
        ASSERT_EQ(image.size(), QSize(kComparisonImageWidth, kComparisonImageHeight)) << view;
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 10u) << view;
        const bool named = err.str().find("Not drawn, no JSON of the benchmark beside them: " +
                                          files_[0]) != std::string::npos;
        // The above-empty view is expected not to report the document that has no JSON; every
        // other view must name it on err.
        EXPECT_EQ(named, view != "above-empty") << view << ": " << err.str();
    }
}

}  // namespace
}  // namespace kalvona::analyzer
