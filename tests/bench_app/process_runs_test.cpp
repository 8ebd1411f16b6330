/*
 * Tests how benchmark sweeps from several processes are combined, and how the combined rows are
 * shown and saved. Each process gives a list of per-round, per-setting voice-cost fits.
 * AggregateProcesses first averages each setting's rounds within a process. It then takes the mean
 * over the processes with a Student's t interval, flags a wide spread, and gives each setting its
 * ratio to the first one. AggregateTable and AggregateJson render those rows, and WriteSweepReport
 * and ReadSweepReport carry one process's results through a file.
 */
#include "bench_app/process_runs.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace kalvona::bench_app {
namespace {

// The one mode every scripted result fits, so each row holds a single cost figure.
constexpr const char* kMode = "DirectSound 2D";

// Builds one round's result for a setting, with a single valid fit whose cost per voice is the
// given figure.
SweepResult Result(int round, const std::string& setting, double costPerVoice) {
    bench::VoiceCostFit fit;
    fit.valid = true;
    fit.costPerVoiceUs = costPerVoice;
    return {round, setting, {{kMode, fit}}};
}

// Three processes of two rounds over two settings; the second costs three times the first,
// but for one round of the second process (3.1 times).
std::vector<std::vector<SweepResult>> ScriptedProcesses() {
    return {
        {Result(1, "nearest", 100), Result(1, "sinc", 300), Result(2, "nearest", 110),
         Result(2, "sinc", 330)},
        {Result(1, "nearest", 120), Result(1, "sinc", 360), Result(2, "nearest", 100),
         Result(2, "sinc", 310)},
        {Result(1, "nearest", 105), Result(1, "sinc", 315), Result(2, "nearest", 95),
         Result(2, "sinc", 285)},
    };
}

TEST(ProcessRuns, FiguresAreMeansOverTheProcessesWithStudentsInterval) {
    const std::vector<ProcessAggregateRow> rows = AggregateProcesses(ScriptedProcesses());
    ASSERT_EQ(rows.size(), 2u);

    // Each process's figure is the mean of its rounds: 105, 110, 100; their deviation is 5,
    // so the half-width is t(2) · 5 / √3.
    const ProcessAggregateRow& first = rows[0];
    EXPECT_EQ(first.setting, "nearest");
    EXPECT_EQ(first.perProcess, (std::vector<double>{105, 110, 100}));
    ASSERT_TRUE(first.cost);
    // 4.303 is the two-sided 95 % t value for two degrees of freedom, so half is about 12.42; the
    // table shows this as 92.6 to 117.4.
    const double half = 4.303 * 5 / std::sqrt(3.0);
    EXPECT_DOUBLE_EQ(first.cost->mean, 105);
    EXPECT_NEAR(first.cost->low, 105 - half, 1e-9);
    EXPECT_NEAR(first.cost->high, 105 + half, 1e-9);
    EXPECT_FALSE(first.unstable);  // 10 apart: 9.5 % of the mean
    EXPECT_FALSE(first.relative);  // the reference itself

    // 315, 335, 300: 35 apart, 11 % of their mean.
    const ProcessAggregateRow& second = rows[1];
    EXPECT_EQ(second.perProcess, (std::vector<double>{315, 335, 300}));
    EXPECT_TRUE(second.unstable);
    // The ratio within each round, then per process: 3.0, 3.05, 3.0.
    ASSERT_TRUE(second.relative);
    ASSERT_EQ(second.relativePerProcess.size(), 3u);
    EXPECT_NEAR(second.relativePerProcess[1], 3.05, 1e-12);
    // The ratios 3.0, 3.05 and 3.0 sit 0.05/3, 0.1/3 and 0.05/3 from their mean, which gives a
    // sample deviation near 0.0289 and a half-width near 0.072.
    const double ratioDeviation = std::sqrt((2 * std::pow(0.05 / 3, 2) + std::pow(0.1 / 3, 2)) / 2);
    EXPECT_NEAR(second.relative->mean, 3.0 + 0.05 / 3, 1e-12);
    EXPECT_NEAR(second.relative->high - second.relative->mean,
                4.303 * ratioDeviation / std::sqrt(3.0), 1e-12);

    const std::string table = AggregateTable(rows, 3);
    EXPECT_NE(table.find("Over 3 processes"), std::string::npos) << table;
    EXPECT_NE(table.find("105.0 (92.6 to 117.4)"), std::string::npos) << table;
    // The mean 3.0167 and the half-width 0.072 print to two decimals as 3.02 and 0.07.
    EXPECT_NE(table.find("3.02 × ± 0.07 (95 %)"), std::string::npos) << table;
    EXPECT_NE(table.find(" 315.0 335.0 300.0\n"), std::string::npos) << table;
    EXPECT_NE(table.find("unstable: sinc, DirectSound 2D: the processes differ by 11 % of their "
                         "mean (limit 10 %)"),
              std::string::npos)
        << table;
    EXPECT_EQ(table.find("unstable: nearest"), std::string::npos) << table;

    const QJsonObject json = AggregateJson(rows, 3, {"--run"}).object();
    EXPECT_EQ(json["processes"].toInt(), 3);
    const QJsonObject row = json["rows"].toArray()[1].toObject();
    EXPECT_DOUBLE_EQ(row["perVoiceUs"].toDouble(), second.cost->mean);
    EXPECT_EQ(row["processes"].toArray().size(), 3);
    EXPECT_TRUE(row["unstable"].toBool());
    EXPECT_NEAR(row["relative"].toObject()["ratio"].toDouble(), second.relative->mean, 1e-12);
    // The reference row has no relative figure, so its JSON value is null.
    EXPECT_TRUE(json["rows"].toArray()[0].toObject()["relative"].isNull());
}

TEST(ProcessRuns, OneProcessOrOneRoundHasNoInterval) {
    const std::vector<ProcessAggregateRow> rows =
        AggregateProcesses({{Result(1, "nearest", 100), Result(1, "sinc", 383)}});
    ASSERT_EQ(rows.size(), 2u);
    // With a single process there is no interval, and its bounds are NaN.
    EXPECT_TRUE(std::isnan(rows[0].cost->low));
    // 383 over 100 prints as the bare ratio, with no ± part.
    EXPECT_EQ(RelativeText(*rows[1].relative), "3.83 ×");
    // Within one process the relative figure takes its interval over the rounds.
    const std::string table = SweepTable(ScriptedProcesses()[1], 2);
    EXPECT_NE(table.find("reference"), std::string::npos) << table;
    // The second process's ratios are 3.0 and 3.1 by round, so its table holds the same text as
    // MeanWithInterval over those two values.
    EXPECT_NE(table.find(RelativeText(MeanWithInterval({3.0, 3.1}))), std::string::npos) << table;
}

TEST(ProcessRuns, TheReportCarriesTheLinesAndTheChildrenRunWithoutTheOption) {
    test::TempDir dir;
    const std::string path = (std::filesystem::path(dir.Path()) / "report.json").string();
    std::string error;
    std::vector<SweepResult> written = ScriptedProcesses()[0];
    bench::VoiceCostFit none;
    none.reason = "fewer than 3 different voice counts";
    // A fifth entry carries an invalid fit with only a reason, so the round trip covers a fit that
    // was not made.
    written.push_back({3, "nearest", {{"DirectSound 3D + EAX", none}}});
    ASSERT_TRUE(WriteSweepReport(path, written, error)) << error;
    std::vector<SweepResult> read;
    ASSERT_TRUE(ReadSweepReport(path, read, error)) << error;
    ASSERT_EQ(read.size(), written.size());
    // Entries come back in the order written: the fourth is round 2 of sinc at 330.
    EXPECT_EQ(read[3].round, 2);
    EXPECT_EQ(read[3].setting, "sinc");
    EXPECT_DOUBLE_EQ(read[3].fits[0].second.costPerVoiceUs, 330);
    EXPECT_FALSE(read[4].fits[0].second.valid);
    // Reading a file that does not exist fails.
    EXPECT_FALSE(ReadSweepReport(path + ".missing", read, error));

    // The spaced form with its value and the joined form are both removed, and every other
    // argument keeps its order.
    EXPECT_EQ(WithoutProcessesOption(
                  {"--run", "--processes", "5", "--seconds", "2", "--processes=3", "--json"}),
              (std::vector<std::string>{"--run", "--seconds", "2", "--json"}));
}

}  // namespace
}  // namespace kalvona::bench_app
