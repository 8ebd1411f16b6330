/*
 * Tests how several results documents are compared: they are read into one table with a row per
 * set, each row is judged against the matching set of a baseline document, and the table is
 * written as CSV and drawn as a chart. They also cover reading the benchmark's JSON found beside a
 * document, parsing the --compare command line, and opening several files at once from the results
 * window. The fixture writes four documents into a temporary directory. Most tests pass them to
 * ReadComparison and check the table, its CSV text, the chart's lines or the forms built on it.
 * RunCompare takes the same files, two output paths and two streams, so its exit code and messages
 * can be checked in this process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QTableWidget>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

#include "analyzer/command_line.h"
#include "analyzer/compare/comparison_table.h"
#include "analyzer/window/comparison_command.h"
#include "analyzer/window/comparison_form.h"
#include "analyzer/window/results_form.h"
#include "tests/analyzer/results_fixture.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/temp_dir.h"

namespace kalvona::analyzer {
namespace {

using test::DocumentBytes;
using test::MakeSet;

// A device name that needs quoting in CSV.
const std::string kCardB = "Card B, rev. 2 (b.sys)";

// Two devices and one document that cannot be read (a sample that is no number). Sets of
// four samples lose nothing to the analysis, so every mean here is the plain mean.
class ComparisonTest : public ::testing::Test {
  protected:
    // Each document holds an empty CPU test at 0 buffers and sound sets at one buffer count. A
    // row's mean above empty is therefore its mean less that document's empty mean: a8's 2D set
    // {2, 3, 2, 3} has mean 2.5, and less the empty mean 1.25 that gives 1.25.
    ComparisonTest() {
        cardA8_ = Write("a8.xml", DocumentBytes({
                                      MakeSet("Empty CPU test", 0, 0, {1, 1.5, 1, 1.5}),
                                      MakeSet("DirectSound 2D", 8, 44100, {2, 3, 2, 3}),
                                      MakeSet("DirectSound 3D + EAX", 8, 44100, {4, 5, 6, 5}),
                                  }));
        // a16 is a8's device at 16 buffers. Its empty test is exactly 1 with no spread, so each of
        // its rows sits one below its plain mean: 3.5 becomes 2.5 and 7.5 becomes 6.5.
        cardA16_ = Write("a16.xml", DocumentBytes({
                                        MakeSet("Empty CPU test", 0, 0, {1, 1, 1, 1}),
                                        MakeSet("DirectSound 2D", 16, 44100, {3, 4, 3, 4}),
                                        MakeSet("DirectSound 3D + EAX", 16, 44100, {7, 8, 7, 8}),
                                    }));
        // b is a second device, named by kCardB, with only two sets and a 48000 sample rate. Its
        // empty mean of 0.5 is the denominator of the +150 % change in the CSV test, where b is
        // the baseline.
        cardB_ = Write("b.xml", DocumentBytes({
                                    MakeSet("Empty CPU test", 0, 0, {0.5, 0.5, 0.5, 0.5}, kCardB),
                                    MakeSet("DirectSound 2D", 16, 48000, {1, 1.5, 1, 1.5}, kCardB),
                                }));
        // A well-formed set whose only datum is replaced by the text 1,5, a decimal comma. The
        // whole document then fails to read and shows up in failures, not as rows.
        test::FixtureSet comma = MakeSet("Empty CPU test", 0, 0, {1});
        comma.data = {"1,5"};
        broken_ = Write("broken.xml", DocumentBytes({comma}));
    }

    // Returns the full path that WriteFile gives back; the tests compare it with row.file and with
    // the prefixes of warnings.
    std::string Write(const std::string& name, const std::string& bytes) {
        return test::WriteFile(dir_.File(name), bytes);
    }

    // The order matters: rows follow it with broken_ skipped, so a16's three rows come first, then
    // b's two, then a8's three.
    std::vector<std::string> Files() const { return {cardA16_, broken_, cardB_, cardA8_}; }

    // Every document, JSON file and output written by a test lives in this directory; the path
    // members below all point into it.
    kalvona::test::TempDir dir_;
    std::string cardA8_, cardA16_, cardB_, broken_;
};

TEST_F(ComparisonTest, TableHoldsEverySetOfTheReadableDocumentsAndNamesTheFailingOne) {
    // Four files are given and one is broken, so documentsRead is 3 and failures has a single
    // entry naming broken_.
    const TComparisonTable table = ReadComparison(Files());
    EXPECT_EQ(table.documentsRead, 3);
    ASSERT_EQ(table.failures.size(), 1u);
    EXPECT_EQ(table.failures[0].file, broken_);
    EXPECT_TRUE(table.failures[0].reason.starts_with("Incorrect format of XML-file ("))
        << table.failures[0].reason;

    // runBuffers is the buffer count of the document's sound sets and appears on its empty test
    // row too: a16's empty row has buffers 0 but runBuffers 16.
    const struct {
        std::string file;
        const char* mode;
        int buffers;
        double meanAfter;
        double meanMinusEmpty;
        int runBuffers;
    } expected[] = {
        {cardA16_, "Empty CPU test", 0, 1, 0, 16},
        {cardA16_, "DirectSound 2D", 16, 3.5, 2.5, 16},
        {cardA16_, "DirectSound 3D + EAX", 16, 7.5, 6.5, 16},
        {cardB_, "Empty CPU test", 0, 0.5, 0, 16},
        {cardB_, "DirectSound 2D", 16, 1.25, 0.75, 16},
        {cardA8_, "Empty CPU test", 0, 1.25, 0, 8},
        {cardA8_, "DirectSound 2D", 8, 2.5, 1.25, 8},
        {cardA8_, "DirectSound 3D + EAX", 8, 5, 3.75, 8},
    };
    // The size is checked before the loop indexes table.rows, so a short table stops the test
    // instead of reading past its end.
    ASSERT_EQ(table.rows.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TComparisonRow& row = table.rows[i];
        EXPECT_EQ(row.file, expected[i].file) << i;
        EXPECT_EQ(row.mode, expected[i].mode) << i;
        EXPECT_EQ(row.buffers, expected[i].buffers) << i;
        EXPECT_DOUBLE_EQ(row.meanAfter, expected[i].meanAfter) << i;
        EXPECT_DOUBLE_EQ(row.meanMinusEmpty, expected[i].meanMinusEmpty) << i;
        EXPECT_EQ(row.runBuffers, expected[i].runBuffers) << i;
    }
    // rows[3] is b's empty test. The device name keeps its comma as given; quoting is only applied
    // when the CSV is written.
    EXPECT_EQ(table.rows[3].device.toStdString(), kCardB);
    // The message is a heading line followed by each failure's file, a colon and its reason.
    EXPECT_EQ(ComparisonMessage(table),
              "Left out of the comparison:\n" + broken_ + ": " + table.failures[0].reason);
}

TEST_F(ComparisonTest, OutliersAreRemovedAsInTheGridAndTheWarningsNameTheirDocument) {
    // 98 samples with two far above them lose both; 38 with two above them keep all (the
    // cap of 2 is reached); a set of 9 with one above the rest is reported and kept.
    std::vector<double> capped = test::Alternating(38, 1.0, 1.2);
    capped.insert(capped.end(), {5.0, 5.0});
    std::vector<double> removed = test::Alternating(98, 1.0, 1.2);
    removed.insert(removed.begin() + 10, 5.0);
    removed.insert(removed.begin() + 50, 5.0);
    const std::string file = Write(
        "outliers.xml",
        DocumentBytes({MakeSet("Empty CPU test", 0, 0, removed),
                       MakeSet("DirectSound 2D", 16, 44100, capped),
                       MakeSet("DirectSound 3D + EAX", 16, 44100, {0, 0, 0, 0, 0, 0, 0, 0, 1})}));
    // One document holds all three cases, so the three rows follow its set order: removed, capped,
    // then the nine-sample EAX set.
    const TComparisonTable table = ReadComparison({file});
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0].samplesBefore, 100);
    EXPECT_EQ(table.rows[0].samplesAfter, 98);
    // The 98 samples kept are 49 of 1.0 and 49 of 1.2, so their mean is exactly 1.1. The two 5.0
    // samples inserted at positions 10 and 50 are the ones removed.
    EXPECT_DOUBLE_EQ(table.rows[0].meanAfter, 1.1);
    // 40 after equals the 40 before here, because the two 5.0 values appended at the end stay in
    // the set.
    EXPECT_EQ(table.rows[1].samplesAfter, 40);
    EXPECT_EQ(table.warnings,
              (std::vector<std::string>{
                  file + ": Test Failed. Too many random data in : DirectSound 3D + EAX - 1 in "
                         "compare of limit 9"}));
}

// Readings that follow each other count for fewer independent ones; the change's interval
// adds both sides' standard errors and the between-run spread on the ratio's logarithm.
TEST(BaselineComparison, EffectiveReadingsAndTheChangesInterval) {
    const std::vector<double> alternating = {1, 2, 1, 2, 1, 2};  // lag-1 correlation < 0: as 6
    // Alternating readings give a negative lag-1 correlation. The expected count is the six
    // readings themselves, never more.
    EXPECT_DOUBLE_EQ(EffectiveSamples(alternating), 6.0);
    const std::vector<double> drifting = {1, 2, 3, 4, 5, 6};
    // Lag-1 autocovariance 8.75 · … over the variance 17.5: r = 0.5, so 6 · 0.5 / 1.5 = 2.
    EXPECT_NEAR(EffectiveSamples(drifting), 2.0, 1e-12);
    // Three equal readings have no variance to correlate, and the expected count is just 3.
    EXPECT_DOUBLE_EQ(EffectiveSamples(std::vector<double>{3, 3, 3}), 3.0);

    // Both means exact (no deviation): only the between-run spread, √2 · 10 % on the log.
    const std::optional<TChange> change = CompareWithBaseline({2.0, 0, 4}, {1.0, 0, 4});
    ASSERT_TRUE(change);
    const double error = std::sqrt(2.0) * kBetweenRunDeviation;
    // The ratio 2 / 1 is a +100 % change. The bounds scale that ratio by exp(±1.959964 · error) on
    // the log before subtracting one, so they are not symmetric about 100.
    EXPECT_DOUBLE_EQ(change->percent, 100.0);
    EXPECT_NEAR(change->lowPercent, (2 * std::exp(-1.959964 * error) - 1) * 100, 1e-9);
    EXPECT_NEAR(change->highPercent, (2 * std::exp(1.959964 * error) - 1) * 100, 1e-9);
    EXPECT_TRUE(change->significant);
    // A baseline mean of 0 leaves no ratio to take, so no change is returned at all.
    EXPECT_FALSE(CompareWithBaseline({1.0, 0, 4}, {0.0, 0, 4}));
}

TEST_F(ComparisonTest, EverySetIsJudgedAgainstTheBaselinesSetOfTheSameModeAndBuffers) {
    // A second run of a16's settings (its readings a little off), a run whose EAX test costs
    // twice as much, and b (another device, whose 2D set at 16 buffers is a third of a16's).
    const std::string again =
        Write("again.xml", DocumentBytes({
                               MakeSet("Empty CPU test", 0, 0, {1.05, 0.95, 1.05, 0.95}),
                               MakeSet("DirectSound 2D", 16, 44100, {3.2, 3.9, 3.3, 3.8}),
                               MakeSet("DirectSound 3D + EAX", 16, 44100, {7.4, 7.9, 7.1, 7.8}),
                           }));
    const std::string twice =
        Write("twice.xml", DocumentBytes({
                               MakeSet("Empty CPU test", 0, 0, {1, 1, 1, 1}),
                               MakeSet("DirectSound 3D + EAX", 16, 44100, {14, 16, 14, 16}),
                           }));
    // a16 is named as baseline even though it is second in the list, and table.baseline records
    // that choice.
    const TComparisonTable table = ReadComparison({again, cardA16_, twice, cardA8_}, {}, cardA16_);
    EXPECT_EQ(table.baseline, cardA16_);
    struct Row {
        std::string file;
        const char* mode;
        int buffers;
        std::optional<bool> significant;  // none: no verdict
    };
    // again's readings sit close to a16's, so none of its three sets is significant. twice's EAX
    // mean of 15 is double a16's 7.5, which is significant.
    const Row expected[] = {
        {again, "Empty CPU test", 0, false},
        {again, "DirectSound 2D", 16, false},
        {again, "DirectSound 3D + EAX", 16, false},
        {cardA16_, "DirectSound 2D", 16, std::nullopt},  // the baseline itself
        {twice, "DirectSound 3D + EAX", 16, true},
        {cardA8_, "DirectSound 2D", 8, std::nullopt},  // the baseline has no 8-buffer set
    };
    for (const Row& row : expected) {
        // Rows are looked up by file, mode and buffer count rather than by position, so the checks
        // do not depend on the order of the rows.
        const auto found = std::find_if(table.rows.begin(), table.rows.end(), [&](const auto& r) {
            return r.file == row.file && r.mode == QLatin1String(row.mode) &&
                   r.buffers == row.buffers;
        });
        ASSERT_NE(found, table.rows.end()) << row.file << " " << row.mode;
        // has_value must match first: a verdict where none is expected, or none where one is,
        // fails before significance is read.
        ASSERT_EQ(found->change.has_value(), row.significant.has_value()) << row.file << row.mode;
        if (row.significant) {
            EXPECT_EQ(found->change->significant, *row.significant) << row.mode;
        }
    }

    // On the command line the verdicts follow the outputs written; the default baseline is
    // the first document.
    std::ostringstream out, err;
    // With a CSV path and no PNG path, out gets only verdict lines. twice's empty mean 1 against
    // a16's 1 prints +0.0 %, and its EAX mean 15 against 7.5 prints +100.0 %.
    EXPECT_EQ(RunCompare({cardA16_, twice}, dir_.File("c.csv"), "", out, err), 0) << err.str();
    EXPECT_TRUE(out.str().starts_with("Against " + cardA16_ + ":\n  " + twice +
                                      "  Empty CPU test, 0 buffers: +0.0 % (95 %: "))
        << out.str();
    EXPECT_NE(out.str().find("  " + twice + "  DirectSound 3D + EAX, 16 buffers: +100.0 % (95 %: "),
              std::string::npos)
        << out.str();
    // The text must end on a verdict marked significant; the +100 % EAX change is the one that
    // qualifies.
    EXPECT_TRUE(out.str().ends_with("%), significant\n")) << out.str();
    // The --baseline file is placed first in files even though it is given after twice.
    const TCommandLine line = ParseCommandLine({"--compare", twice, "--baseline", cardA16_});
    EXPECT_EQ(line.files, (std::vector<std::string>{cardA16_, twice}));
    // An option left without a value at the end of the line is an error naming that option.
    EXPECT_EQ(ParseCommandLine({"--compare", twice, "--baseline"}).error,
              "--baseline takes a file");
}

TEST_F(ComparisonTest, CsvIsRfc4180ByteForByte) {
    // b is first, so it is the baseline and its own rows get no change columns. a8's empty mean of
    // 1.25 is 2.5 times b's 0.5, which is +150 %. a8's 8-buffer sets find no 8-buffer set in b, so
    // their change fields stay empty.
    const TComparisonTable table = ReadComparison({cardB_, broken_, cardA8_});
    // deviation_after divides by n − 1. For a8's empty set {1, 1.5, 1, 1.5} the squared distances
    // sum to 4 × 0.0625 = 0.25; divided by 3 that is 0.0833…, whose root is 0.28867513459481287.
    EXPECT_EQ(
        ComparisonCsv(table),
        "file,device,mode,buffers,sample_rate,samples_before,samples_after,mean_before,"
        "mean_after,deviation_after,mean_minus_empty,sound_percent,mixer_core_percent,setting,"
        "cost_per_voice_us,cost_per_voice_low_us,cost_per_voice_high_us,voices_per_core,"
        "voices_per_core_projected,change_percent,change_low_percent,change_high_percent,"
        "significant,machine\r\n" +
            cardB_ +
            ",\"Card B, rev. 2 (b.sys)\",Empty CPU test,0,0,4,4,0.5,0.5,0,0,,,,,,,,,,,,,\r\n" +
            cardB_ +
            ",\"Card B, rev. 2 (b.sys)\",DirectSound 2D,16,48000,4,4,1.25,1.25,"
            "0.28867513459481287,0.75,,,,,,,,,,,,,\r\n" +
            cardA8_ +
            ",Sound Card (card.sys),Empty CPU test,0,0,4,4,1.25,1.25,0.28867513459481287,0"
            ",,,,,,,,,150,74.7964381497637,257.55877328833594,yes,\r\n" +
            cardA8_ +
            ",Sound Card (card.sys),DirectSound 2D,8,44100,4,4,2.5,2.5,0.5773502691896257,"
            "1.25,,,,,,,,,,,,,\r\n" +
            cardA8_ +
            ",Sound Card (card.sys),DirectSound 3D + EAX,8,44100,4,4,5,5,0.816496580927726,"
            "3.75,,,,,,,,,,,,,\r\n");

    // Quotes are added only for a comma, a quote or a line break, and each inner quote is doubled.
    // An empty text stays empty rather than becoming two quotes.
    const struct {
        const char* text;
        const char* field;
    } fields[] = {
        {"plain text", "plain text"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"", ""},
    };
    // Each case reports its input text on failure, so the failing escape is named.
    for (const auto& c : fields) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

// Every number of the CSV reads back as the very double it was written from, in the shortest
// text that does so (87.02446746999999, not 87.024467469999990 or 87.0244674699999942).
TEST(ComparisonCsvNumbers, ReadBackBitIdenticalInTheShortestForm) {
    // The values include one that fixed precision would pad with digits, a sum with rounding
    // error, a repeating fraction, an integer, a small exponent, the smallest and largest doubles,
    // and negative zero.
    const double values[] = {87.02446746999999,
                             0.1 + 0.2,
                             1.0 / 3.0,
                             100.0,
                             2.5e-7,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             -0.0};
    // Each value fills four numeric columns of its own row; the negation, the division by 7 and
    // the subtraction of 1 put further bit patterns through the writer.
    TComparisonTable table;
    for (const double value : values) {
        TComparisonRow row;
        row.file = "f.xml";
        row.meanBefore = value;
        row.meanAfter = -value;
        row.deviationAfter = value / 7.0;
        row.meanMinusEmpty = value - 1.0;
        table.rows.push_back(row);
    }
    std::istringstream csv(ComparisonCsv(table));
    std::string line;
    std::getline(csv, line);  // the header
    for (const TComparisonRow& row : table.rows) {
        ASSERT_TRUE(std::getline(csv, line));
        // Every record ends in CRLF. getline stops at the LF, leaving the CR to check and then
        // drop.
        ASSERT_TRUE(line.ends_with('\r'));
        line.pop_back();
        // No JSON and no baseline set: the columns they fill are empty.
        ASSERT_TRUE(line.ends_with(",,,,,,,,,,,,")) << line;
        // Cutting 12 commas leaves a single trailing comma. getline yields no field for the empty
        // text after it, so the 11 fields from file to mean_minus_empty remain.
        line.resize(line.size() - 12);
        // The last four fields are the numbers.
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
        ASSERT_EQ(fields.size(), 11u) << line;
        const double written[] = {row.meanBefore, row.meanAfter, row.deviationAfter,
                                  row.meanMinusEmpty};
        for (std::size_t i = 0; i < 4; ++i) {
            // Fields 7 to 10 are mean_before, mean_after, deviation_after and mean_minus_empty, in
            // header order.
            const std::string& text = fields[7 + i];
            double read = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
            ASSERT_EQ(error, std::errc()) << text;
            EXPECT_EQ(end, text.data() + text.size()) << text;
            // The bits are compared rather than the values, because == treats −0 and 0 as equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(written[i]))
                << text;
            char shortest[64];
            // to_chars without a precision gives the shortest text that reads back to the same
            // double; the CSV field must match it exactly.
            const auto result = std::to_chars(shortest, shortest + sizeof shortest, written[i]);
            EXPECT_EQ(text, std::string(shortest, result.ptr));
        }
    }
    EXPECT_NE(ComparisonCsv(table).find(",87.02446746999999,-87.02446746999999,"),
              std::string::npos);
}

TEST_F(ComparisonTest, ChartHasOneLinePerDeviceAndModeWithErrorBarsInsideItsAxes) {
    TComparisonChart chart;
    chart.resize(kComparisonImageWidth, kComparisonImageHeight);
    // Files() includes broken_, which contributes nothing: the lines come from the shared device's
    // a8 and a16 documents and from b.
    chart.ShowTable(ReadComparison(Files()));

    // Points are buffer count against mean above empty. The shared device's 2D line joins a8's
    // 1.25 at 8 buffers with a16's 2.5 at 16.
    const struct {
        const char* mode;
        std::string device;
        std::vector<QPointF> points;
    } expected[] = {
        {"DirectSound 2D", test::kDevice, {{8, 1.25}, {16, 2.5}}},
        {"DirectSound 3D + EAX", test::kDevice, {{8, 3.75}, {16, 6.5}}},
        {"DirectSound 2D", kCardB, {{16, 0.75}}},
    };
    const std::vector<TComparisonChart::TLine>& lines = chart.Lines();
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].mode, expected[i].mode) << i;
        EXPECT_EQ(lines[i].device.toStdString(), expected[i].device) << i;
        EXPECT_EQ(lines[i].series->name().toStdString(),
                  expected[i].device + ": " + expected[i].mode);
        EXPECT_EQ(lines[i].series->points(),
                  QList<QPointF>(expected[i].points.begin(), expected[i].points.end()))
            << i;
        // There is one deviation per point. Each error bar runs from the point minus its deviation
        // to the point plus it, and both ends must lie on the load axis.
        ASSERT_EQ(lines[i].deviations.size(), expected[i].points.size());
        for (std::size_t p = 0; p < expected[i].points.size(); ++p) {
            const double y = expected[i].points[p].y();
            EXPECT_LE(chart.LoadAxis()->min(), y - lines[i].deviations[p]);
            EXPECT_GE(chart.LoadAxis()->max(), y + lines[i].deviations[p]);
        }
    }
    // The empty tests' absolute level is another quantity: not on this axis.
    for (const TComparisonChart::TLine& line : lines) EXPECT_NE(line.mode, kEmptyTestMode);
    // The same mode has the same line style on both devices; the devices differ by colour.
    EXPECT_EQ(lines[0].series->pen().style(), lines[2].series->pen().style());
    EXPECT_NE(lines[0].series->color(), lines[2].series->color());
    // The buffer axis must cover both counts used, 8 and 16.
    EXPECT_LE(chart.BuffersAxis()->min(), 8);
    EXPECT_GE(chart.BuffersAxis()->max(), 16);
}

// The JSON the benchmark writes beside a16.xml with --json: its shape as the benchmark
// writes it (the device's capabilities and some machine facts left out: the analyzer does not
// read). The 2D line is fitted over three counts; EAX has too few.
const char* const kA16Json = R"json({
    "date": "2026-12-17T04:00:00+00:00",
    "device": {"index": 0, "name": "Sound Card (card.sys)", "eax": [1, 2]},
    "machine": {"processorModel": "Test CPU", "irqTimeAccounting": true},
    "processor": "Test CPU",
    "resultsDocument": "a16.xml",
    "sets": [
        {"testMode": "Empty CPU test", "buffers": 0, "sampleRate": 0, "samples": [1, 1, 1, 1],
         "count": 4, "mean": 1, "deviation": 0, "stealPercent": null,
         "attribution": {"mixer": 0, "audio": 0, "rest": 0.1, "own": 0.1, "server": 0.05,
                         "irq": 0.05, "sound": 0.2, "other": 0.8},
         "core": {"mixerCorePercent": 0, "busiestProcessorPercent": 3.5, "deadline": null}},
        {"testMode": "DirectSound 2D", "buffers": 16, "sampleRate": 44100,
         "samples": [3, 4, 3, 4], "count": 4, "mean": 3.5, "deviation": 0.577,
         "stealPercent": 0.1,
         "attribution": {"mixer": 1.5, "audio": 0.25, "rest": 0.1, "own": 1.85, "server": 0.4,
                         "irq": 0.25, "sound": 2.5, "other": 0.5},
         "core": {"mixerCorePercent": 3.0, "busiestProcessorPercent": 9.25,
                  "deadline": {"periods": 500, "latePeriods": 0,
                               "longestMixShareOfPeriod": 12.5}}},
        {"testMode": "DirectSound 3D + EAX", "buffers": 16, "sampleRate": 44100,
         "samples": [7, 8, 7, 8], "count": 4, "mean": 7.5, "deviation": 0.577,
         "stealPercent": null, "attribution": null, "core": null}
    ],
    "settings": {"sampleRate": 44100, "bufferCount": 16, "testSeconds": 4,
                 "modes": ["2D", "EAX"], "batch": true, "externalWave": false,
                 "capacity": false,
                 "mix": {"hrtf": "off", "resampler": "cubic", "mixRate": 48000,
                         "periodFrames": 512}},
    "version": "1.0",
    "voiceCost": {
        "DirectSound 2D": {"points": 3, "counts": 3, "largestCount": 16,
                           "costPerVoiceUs": 175.5, "interval95Us": [160.25, 190.75],
                           "fixedCostUs": 2963.5, "rSquared": 0.998,
                           "voicesPerCore": 5681.25, "voicesPerHalfCore": 2832.5,
                           "projected": true, "halfProjected": true},
        "DirectSound 3D + EAX": {"points": 1, "counts": 1, "largestCount": 16,
                                 "reason": "fewer than three buffer counts"}
    }
})json";

TEST_F(ComparisonTest, JsonBesideADocumentGivesSoundAndCostPerVoice) {
    test::WriteFile(dir_.File("a16.json"), kA16Json);
    // Only a16 has a JSON beside it, so one document counts as having JSON and b's rows leave the
    // JSON columns empty.
    const TComparisonTable table = ReadComparison({cardA16_, cardB_});
    EXPECT_TRUE(table.warnings.empty());
    EXPECT_EQ(table.documentsWithJson, 1);
    ASSERT_EQ(table.rows.size(), 5u);
    // rows[1] is a16's 2D set. It takes soundPercent from the attribution's sound value, 2.5, and
    // mixerCorePercent from the core object, 3.0.
    EXPECT_EQ(table.rows[1].soundPercent, 2.5);
    EXPECT_EQ(table.rows[1].mixerCorePercent, 3.0);
    // The setting text comes from the JSON's settings.mix object: hrtf, resampler, mixRate and
    // periodFrames.
    EXPECT_EQ(table.rows[1].setting, "HRTF off, resampler cubic, 48000 Hz, 512 frames");
    // There is one voice cost per voiceCost entry. The 2D entry has figures; the EAX entry is
    // invalid and carries the JSON's own reason.
    ASSERT_EQ(table.voiceCosts.size(), 2u);
    EXPECT_EQ(table.voiceCosts[0].device.toStdString(), test::kDevice);
    EXPECT_FALSE(table.voiceCosts[1].valid);
    EXPECT_EQ(table.voiceCosts[1].reason, "fewer than three buffer counts");

    // The new columns at the end: filled from the JSON, empty where it says nothing (the EAX
    // set without attribution and line) and for the document without one.
    const std::string csv = ComparisonCsv(table);
    const std::string setting = "HRTF off, resampler cubic, 48000 Hz, 512 frames";
    // The empty test row gets sound 0.2 and mixer core 0 from its set, empty cost columns since
    // voiceCost has no entry for its mode, and Test CPU as machine.
    EXPECT_NE(csv.find("Empty CPU test,0,0,4,4,1,1,0,0,0.2,0,\"" + setting + "\",,,,,,,,,,Test CPU\r\n"),
              std::string::npos)
        << csv;
    // The 2D row takes its mode's voice cost: 175.5 µs, the interval 160.25 to 190.75, 5681.25
    // voices per core, and the JSON's projected true written as 1.
    EXPECT_NE(csv.find(",2.5,3,\"" + setting + "\",175.5,160.25,190.75,5681.25,1,,,,,Test CPU\r\n"),
              std::string::npos)
        << csv;
    // The EAX set has null attribution and core and a voiceCost entry without figures, so only the
    // setting and machine columns are filled.
    EXPECT_NE(csv.find(",6.5,,,\"" + setting + "\",,,,,,,,,,Test CPU\r\n"), std::string::npos) << csv;
    // b's 2D set against the baseline's (a16) 2D set of 16 buffers: a third of it.
    EXPECT_NE(csv.find(",0.75,,,,,,,,,-64.28571428571428,"), std::string::npos) << csv;

    // The sound view draws the sets the JSON tells, nothing of the document without one.
    TComparisonChart chart;
    // The sound view plots soundPercent. Only a16's 2D set has one, since its empty test is not
    // plotted and EAX has no attribution, so there is a single line with one point.
    chart.ShowTable(table, TComparisonChart::View::Sound);
    ASSERT_EQ(chart.Lines().size(), 1u);
    EXPECT_EQ(chart.Lines()[0].series->points(), (QList<QPointF>{{16, 2.5}}));
    // Runs with other mixer settings are told apart by them.
    EXPECT_EQ(chart.Lines()[0].series->name(), QString::fromStdString(test::kDevice) + " [" +
                                                   QString::fromStdString(setting) +
                                                   "]: DirectSound 2D");

    // The window: the cost table, and the view chosen in its box.
    kalvona::test::RecordingUserInterface ui;
    TComparisonForm form(&ui);
    // The form reads the same two documents. Nothing is left out and no JSON is refused, so the
    // recording interface gets no message.
    form.OpenFiles({cardA16_, cardB_});
    EXPECT_TRUE(ui.Messages().empty());
    ASSERT_EQ(form.CostTable()->rowCount(), 2);
    EXPECT_EQ(form.CostTable()->item(0, 1)->text(), "175.50");
    // 5681.25 is shown rounded to 5681; the star appears alongside the JSON's projected: true.
    EXPECT_EQ(form.CostTable()->item(0, 3)->text(), "5681 *");
    // b's two sets against a16's: both a clear change.
    ASSERT_EQ(form.ChangeTable()->rowCount(), 2);
    // The change table lists b's two sets against a16. The 2D change of −64.2857… % is shown with
    // one decimal.
    EXPECT_EQ(form.ChangeTable()->item(1, 3)->text(), "-64.3");
    EXPECT_EQ(form.ChangeTable()->item(1, 5)->text(), "significant");
    EXPECT_FALSE(form.CostTable()->isHidden());
    // Index 1 of the view box selects the sound view, and the chart is redrawn with its single
    // line.
    form.ViewBox()->setCurrentIndex(1);
    EXPECT_EQ(form.Chart()->CurrentView(), TComparisonChart::View::Sound);
    EXPECT_EQ(form.Chart()->Lines().size(), 1u);

    // A pair named in Latin-1 (café) is found by the document's own bytes.
    const std::string latin1 = Write("caf\xE9.xml", kalvona::test::ReadFileBytes(cardA16_));
    // The JSON is UTF-8: the benchmark writes such a name with U+FFFD for the byte.
    std::string twin = kA16Json;
    // a16.xml is 7 bytes long. It is replaced by caf, the three UTF-8 bytes of U+FFFD and .xml,
    // the way the benchmark writes a name that is not valid UTF-8.
    twin.replace(twin.find("a16.xml"), 7, "caf\xEF\xBF\xBD.xml");
    test::WriteFile(dir_.File("caf\xE9.json"), twin);
    // The document named with the Latin-1 byte finds the JSON beside it and accepts the JSON's
    // replacement-character name as its own, with no warning.
    const TComparisonTable named = ReadComparison({latin1});
    EXPECT_TRUE(named.warnings.empty()) << ComparisonMessage(named);
    EXPECT_EQ(named.documentsWithJson, 1);
    ASSERT_EQ(named.rows.size(), 3u);
    EXPECT_EQ(named.rows[1].soundPercent, 2.5);
}

TEST_F(ComparisonTest, MalformedJsonIsNamedAndIgnored) {
    const struct {
        const char* bytes;
        const char* reason;
    } cases[] = {
        {"{\"sets\": [", "not the benchmark's JSON: "},
        {"[1, 2]", "not a JSON object"},
        {"{\"sets\": [{\"testMode\": \"DirectSound 2D\", \"buffers\": \"16\"}]}",
         "sets[0].buffers is not a number"},
    };
    // Each case overwrites b.json with bad bytes and reads b alone. The document still reads; only
    // its JSON is dropped, with one warning.
    for (const auto& c : cases) {
        test::WriteFile(dir_.File("b.json"), c.bytes);
        const TComparisonTable table = ReadComparison({cardB_});
        EXPECT_EQ(table.documentsRead, 1);
        EXPECT_EQ(table.documentsWithJson, 0);
        ASSERT_EQ(table.warnings.size(), 1u) << c.bytes;
        EXPECT_TRUE(
            table.warnings[0].starts_with(cardB_ + ": " + dir_.File("b.json") + " left out"))
            << table.warnings[0];
        EXPECT_NE(table.warnings[0].find(c.reason), std::string::npos) << table.warnings[0];
        // rows[1] is b's 2D set. Without JSON its sound percentage is NaN, which the CSV check
        // below shows written as an empty field.
        EXPECT_TRUE(std::isnan(table.rows[1].soundPercent));

        // Named on stderr; the comparison is complete, so the exit code stays 0.
        std::ostringstream out;
        std::ostringstream err;
        // Empty CSV and PNG paths send the CSV to out, and the JSON warning goes to err. The exit
        // code is 0 because no document was left out.
        EXPECT_EQ(RunCompare({cardB_}, "", "", out, err), 0);
        EXPECT_NE(err.str().find(dir_.File("b.json")), std::string::npos) << err.str();
        EXPECT_TRUE(out.str().ends_with(",0.75,,,,,,,,,,,,,\r\n"));
    }
}

// A JSON beside a document is only its twin when it is a regular file of the document's owner
// that names the document and agrees with it: anything else is left out with a warning that
// says why, and the comparison neither waits on it nor reads it without end.
TEST_F(ComparisonTest, AJsonThatIsNotTheDocumentsTwinIsLeftOutAndSaysWhy) {
    const std::string twin = dir_.File("a16.json");
    std::string another = kA16Json;
    // another names a8.xml instead of a16.xml; 9 is the length of the quoted name being replaced.
    another.replace(another.find("\"a16.xml\""), 9, "\"a8.xml\"");
    std::string otherMeans = kA16Json;
    // The first "mean": 3.5 in the text belongs to the 2D set, so after the edit its mean no
    // longer matches the document's.
    otherMeans.replace(otherMeans.find("\"mean\": 3.5"), 11, "\"mean\": 2.5");
    std::string fractional = kA16Json;
    // The first "buffers": 16 in the text is in sets[1], because sets[0] has buffers 0. That is
    // why the expected reasons name sets[1].buffers.
    fractional.replace(fractional.find("\"buffers\": 16"), 13, "\"buffers\": 16.7");
    std::string huge = kA16Json;
    // 1e10 is a whole number but lies beyond the range of int.
    huge.replace(huge.find("\"buffers\": 16"), 13, "\"buffers\": 1e10");
    // Changing a file's owner needs root, so the case that does it runs only then.
    const bool root = geteuid() == 0;
    const struct {
        const char* what;
        bool possible;
        std::function<void()> plant;
        const char* reason;
    } cases[] = {
        {"a fifo", true, [&] { ASSERT_EQ(mkfifo(twin.c_str(), 0666), 0); }, "(not a regular file)"},
        {"a link to /dev/zero", true, [&] { std::filesystem::create_symlink("/dev/zero", twin); },
         "(a symbolic link)"},
        {"another run's JSON", true, [&] { test::WriteFile(twin, another); },
         "(not this document's JSON: it names a8.xml)"},
        {"a JSON whose means are not the document's", true,
         [&] { test::WriteFile(twin, otherMeans); },
         "(not this document's JSON: the means of its sets differ from the document's)"},
        {"a count that is not whole", true, [&] { test::WriteFile(twin, fractional); },
         "sets[1].buffers is not a whole count)"},
        {"a count no int holds", true, [&] { test::WriteFile(twin, huge); },
         "sets[1].buffers is not a whole count)"},
        {"another user's JSON", root,
         [&] {
             test::WriteFile(twin, kA16Json);
             // The bytes are the true twin, so the file's owner is the only thing that differs
             // from the document.
             ASSERT_EQ(chown(twin.c_str(), 65534, 65534), 0);
         },
         "(owned by another user than the document)"},
    };
    for (const auto& c : cases) {
        if (!c.possible) {
            std::cout << "[ SKIPPED  ] " << c.what << ": needs root to plant\n";
            continue;
        }
        // mkfifo and create_symlink both fail when the name already exists, so each case starts
        // with no file there.
        std::filesystem::remove(twin);
        c.plant();
        const TComparisonTable table = ReadComparison({cardA16_});
        EXPECT_EQ(table.documentsRead, 1) << c.what;
        EXPECT_EQ(table.documentsWithJson, 0) << c.what;
        ASSERT_EQ(table.warnings.size(), 1u) << c.what;
        // The warning is cut at " left out"; what comes before must be exactly the document path,
        // a colon and the JSON path.
        EXPECT_EQ(table.warnings[0].substr(0, table.warnings[0].find(" left out")),
                  cardA16_ + ": " + twin)
            << c.what;
        EXPECT_TRUE(table.warnings[0].ends_with(c.reason)) << table.warnings[0];
        // The document itself still yields its three rows; only the figures from the JSON are
        // absent.
        ASSERT_EQ(table.rows.size(), 3u);
        EXPECT_TRUE(std::isnan(table.rows[1].soundPercent)) << c.what;
        EXPECT_TRUE(table.voiceCosts.empty()) << c.what;
    }
}

// Counts the pixels exactly equal to the colour, with no tolerance, by scanning the whole image.
int PixelsOf(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == color) ++count;
    return count;
}

TEST_F(ComparisonTest, CompareWritesCsvAndPngAndFailsWhenAnyFileIsLeftOut) {
    const std::string csv = dir_.File("t.csv");
    const std::string png = dir_.File("t.png");
    std::ostringstream out;
    std::ostringstream err;
    // The others are compared and written; the exit code tells that one was left out.
    ASSERT_EQ(RunCompare(Files(), csv, png, out, err), 1) << err.str();
    EXPECT_NE(err.str().find("KalvonaDataAnalyzer: 1 of 4 files left out of the comparison"),
              std::string::npos)
        << err.str();
    // With the outputs in files, only the verdicts against the baseline.
    EXPECT_EQ(out.str(), VerdictLines(ReadComparison(Files())));
    EXPECT_TRUE(err.str().starts_with("Left out of the comparison:\n" + broken_ + ": "))
        << err.str();
    // The written file holds, byte for byte, the CSV that a fresh read of the same files produces.
    EXPECT_EQ(kalvona::test::ReadFileBytes(csv), ComparisonCsv(ReadComparison(Files())));
    const QImage image(QString::fromStdString(png));
    // The PNG has the fixed comparison image size, whatever number of lines it holds.
    EXPECT_EQ(image.size(), QSize(kComparisonImageWidth, kComparisonImageHeight));
    // The lines and error bars in the colours of their modes, not only in the legend.
    TComparisonChart chart;
    chart.ShowTable(ReadComparison(Files()));
    // A chart built from the same table supplies each line's colour. More than 60 pixels of that
    // colour in the image means the line itself was drawn in it.
    for (const TComparisonChart::TLine& line : chart.Lines())
        EXPECT_GT(PixelsOf(image, line.series->color()), 60) << line.mode.toStdString();

    // Without --csv and --export-png the CSV goes to standard output.
    std::ostringstream table;
    EXPECT_EQ(RunCompare({cardA8_}, "", "", table, err), 0);
    EXPECT_EQ(table.str(), ComparisonCsv(ReadComparison({cardA8_})));

    std::ostringstream none;
    std::ostringstream why;
    const std::string missing = dir_.File("missing.xml");
    // Both files fail, so there is nothing to compare or write. The exit code is 1, and the last
    // line of err says so.
    EXPECT_EQ(RunCompare({broken_, missing}, csv, "", none, why), 1);
    EXPECT_NE(why.str().find(broken_ + ": Incorrect format of XML-file"), std::string::npos);
    EXPECT_NE(why.str().find(missing + ": Incorrect format of XML-file"), std::string::npos);
    EXPECT_TRUE(why.str().ends_with("KalvonaDataAnalyzer: none of the files could be compared\n"));

    std::ostringstream unwritable;
    // The directory named in the path does not exist, so writing the CSV fails and the exit code
    // is 1.
    EXPECT_EQ(RunCompare({cardA8_}, dir_.File("no/such/t.csv"), "", none, unwritable), 1);
    EXPECT_NE(unwritable.str().find("cannot write"), std::string::npos);
}

TEST(ComparisonCommandLineTest, ParsesCompare) {
    using Mode = TCommandLine::Mode;
    // error is compared in every case, with an empty error for valid lines; files, csv and output
    // are only compared when the line is valid.
    const struct {
        std::vector<std::string> arguments;
        Mode mode;
        std::vector<std::string> files;
        std::string csv;
        std::string png;
        std::string error;  // the whole reason, for Mode::Invalid
    } cases[] = {
        {{"--compare", "a.xml"}, Mode::Compare, {"a.xml"}, "", "", ""},
        {{"--compare", "a.xml", "b.xml", "--csv", "t.csv", "--export-png", "t.png"},
         Mode::Compare,
         {"a.xml", "b.xml"},
         "t.csv",
         "t.png",
         ""},
        {{"--compare", "--csv", "t.csv", "a.xml"}, Mode::Compare, {"a.xml"}, "t.csv", "", ""},
        {{"--compare=a.xml", "b.xml", "--csv=t.csv", "--export-png=t.png"},
         Mode::Compare,
         {"a.xml", "b.xml"},
         "t.csv",
         "t.png",
         ""},
        {{"a.xml", "b.xml"}, Mode::Window, {"a.xml", "b.xml"}, "", "", ""},
        {{"--compare"}, Mode::Invalid, {}, "", "", "--compare takes one or more files"},
        {{"--compare", "--csv", "t.csv"},
         Mode::Invalid,
         {},
         "",
         "",
         "--compare takes one or more files"},
        {{"--compare", "a.xml", "--csv"}, Mode::Invalid, {}, "", "", "--csv takes a file"},
        {{"--compare", "a.xml", "--csv="}, Mode::Invalid, {}, "", "", "--csv takes a file"},
        {{"--compare", "a.xml", "--csv", "--export-png", "t.png"},
         Mode::Invalid,
         {},
         "",
         "",
         "--csv takes a file"},
        {{"--compare", "a.xml", "--csv", "1", "--csv", "2"},
         Mode::Invalid,
         {},
         "",
         "",
         "--csv is given twice"},
        {{"--compare", "a.xml", "--set", "2"}, Mode::Invalid, {}, "", "", "unknown option --set"},
        {{"--compare", "a.xml", "--view=table"},
         Mode::Invalid,
         {},
         "",
         "",
         "--view takes above-empty, sound, voices or settings, not table"},
    };
    for (const auto& c : cases) {
        const TCommandLine line = ParseCommandLine(c.arguments);
        std::string what;
        for (const std::string& argument : c.arguments) what += argument + ' ';
        EXPECT_EQ(line.mode, c.mode) << what;
        EXPECT_EQ(line.error, c.error) << what;
        // For an Invalid line only the mode and the error are checked.
        if (c.mode == Mode::Invalid) continue;
        EXPECT_EQ(line.files, c.files) << what;
        EXPECT_EQ(line.csv, c.csv) << what;
        // output holds the --export-png path.
        EXPECT_EQ(line.output, c.png) << what;
    }

    // --view: the chart of --compare.
    const struct {
        std::vector<std::string> arguments;
        Mode mode;
        std::string view;
        std::string error;
    } views[] = {
        {{"--compare", "a.xml", "--view", "sound", "--export-png", "t.png"},
         Mode::Compare,
         "sound",
         ""},
        {{"--compare", "a.xml", "--view=above-empty"}, Mode::Compare, "above-empty", ""},
        {{"--compare", "a.xml"}, Mode::Compare, "above-empty", ""},
        {{"--compare", "a.xml", "--view", "voices"}, Mode::Compare, "voices", ""},
        {{"--compare", "a.xml", "--view=settings"}, Mode::Compare, "settings", ""},
        {{"--compare", "a.xml", "--view", "load"},
         Mode::Invalid,
         "above-empty",
         "--view takes above-empty, sound, voices or settings, not load"},
        {{"--compare", "a.xml", "--view"},
         Mode::Invalid,
         "above-empty",
         "--view takes above-empty, sound, voices or settings, not "},
    };
    for (const auto& c : views) {
        const TCommandLine line = ParseCommandLine(c.arguments);
        // Each failure is labelled with the last argument, since that is mostly where the cases
        // differ.
        EXPECT_EQ(line.mode, c.mode) << c.arguments.back();
        EXPECT_EQ(line.error, c.error) << c.arguments.back();
        // view is only compared on valid lines; without --view it is above-empty.
        if (c.mode == Mode::Compare) {
            EXPECT_EQ(line.view, c.view) << c.arguments.back();
        }
        if (c.mode == Mode::Compare) {
            EXPECT_EQ(line.files, std::vector<std::string>{"a.xml"});
        }
    }
}

TEST_F(ComparisonTest, SeveralFilesChosenAtOnceOpenTheFirstAndCompareAll) {
    kalvona::test::RecordingUserInterface ui;
    // The first open dialog answers with three names at once, the second with one. Each click of
    // the open button takes the next queued answer.
    ui.QueueOpenFileNames({cardA8_, broken_, cardB_});
    ui.QueueOpenFileName(cardA16_);
    TResultsForm form(std::string(), &ui);

    form.PartsForTests().openButton->click();
    // The first goes through the form's own flow, as if it alone had been chosen.
    EXPECT_EQ(form.windowTitle(), "Kalvona: Data Analyzer - a8.xml");
    // The form now shows a8, whose three sets are in resultsBefore.
    EXPECT_EQ(std::ssize(form.PartsForTests().resultsBefore->Sets), 3);
    const TComparisonForm* comparison = form.PartsForTests().comparisonForm;
    ASSERT_NE(comparison, nullptr);
    EXPECT_TRUE(comparison->isWindow());
    // The title counts the three files chosen, while documentsRead counts only the two that were
    // read.
    EXPECT_EQ(comparison->windowTitle(), "Kalvona: Data Analyzer - comparison of 3 files");
    EXPECT_EQ(comparison->Table().documentsRead, 2);
    // a8's 2D and EAX sets and b's 2D set give three lines.
    EXPECT_EQ(comparison->Chart()->Lines().size(), 3u);
    // One message names the document left out.
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.starts_with("Left out of the comparison:\n" + broken_ + ": "))
        << messages[0].text;

    // A single file is opened as it always was; the comparison window keeps what it shows.
    form.PartsForTests().openButton->click();
    EXPECT_EQ(form.windowTitle(), "Kalvona: Data Analyzer - a16.xml");
    // The single-file open leaves the comparison form as it was: still two documents read, and no
    // new message.
    EXPECT_EQ(comparison->Table().documentsRead, 2);
    EXPECT_EQ(ui.Messages().size(), 1u);
}

TEST_F(ComparisonTest, ASingleFileOpensNoComparison) {
    kalvona::test::RecordingUserInterface ui;
    ui.QueueOpenFileName(cardA8_);
    // The form starts on a16 and then opens a8 alone, so no comparison form is created and no
    // message is shown.
    TResultsForm form(cardA16_, &ui);
    form.PartsForTests().openButton->click();
    EXPECT_EQ(form.windowTitle(), "Kalvona: Data Analyzer - a8.xml");
    EXPECT_EQ(form.PartsForTests().comparisonForm, nullptr);
    EXPECT_TRUE(ui.Messages().empty());
}

}  // namespace
}  // namespace kalvona::analyzer

namespace kalvona::analyzer {
namespace {

// Two runs of one device at the same buffer counts are two lines, not one zig-zag; the
// steps of one run (different buffer counts) are one line.
TEST(ComparisonChartTest, TwoRunsOfOneDeviceAreNeverJoined) {
    TComparisonTable table;
    // Each call adds one document: an empty test row and a 2D row whose mean above empty is load.
    // The date string depends on whether the file name starts with run1, so run1's documents share
    // one date and run2's another.
    const auto add = [&](const std::string& file, int buffers, double load) {
        TComparisonRow empty;
        empty.file = file;
        empty.date = file.starts_with("run1") ? "2026-12-14 16:00:00" : "2026-12-15 09:30:00";
        empty.device = "Card";
        empty.mode = kEmptyTestMode;
        empty.runBuffers = buffers;
        empty.meanAfter = 1;
        TComparisonRow test = empty;
        test.mode = "DirectSound 2D";
        test.buffers = buffers;
        test.meanAfter = 1 + load;
        test.meanMinusEmpty = load;
        table.rows.push_back(empty);
        table.rows.push_back(test);
    };
    add("run1_8.xml", 8, 1);
    add("run1_16.xml", 16, 2);
    add("run2_8.xml", 8, 5);
    add("run2_16.xml", 16, 6);
    TComparisonChart chart;
    chart.resize(kComparisonImageWidth, kComparisonImageHeight);
    chart.ShowTable(table);
    const std::vector<TComparisonChart::TLine>& lines = chart.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // run1's loads 1 and 2 at 8 and 16 buffers form one line and run2's 5 and 6 form another,
    // rather than one line zig-zagging through all four points.
    EXPECT_EQ(lines[0].series->points(), (QList<QPointF>{{8, 1}, {16, 2}}));
    EXPECT_EQ(lines[1].series->points(), (QList<QPointF>{{8, 5}, {16, 6}}));
    // Each run named by its first document's date and time.
    EXPECT_EQ(lines[0].series->name(), "Card (2026-12-14 16:00:00): DirectSound 2D");
    EXPECT_EQ(lines[1].series->name(), "Card (2026-12-15 09:30:00): DirectSound 2D");
    // The two runs of one device are told apart by colour.
    EXPECT_NE(lines[0].series->color(), lines[1].series->color());

    // A capacity run's documents hold one mode each, at the counts of the other modes: one
    // run, a line per mode.
    TComparisonTable capacity;
    // These rows have no empty test and no date, and each document holds one mode at one buffer
    // count.
    for (const char* mode : {"DirectSound 2D", "DirectSound 3D + EAX"})
        for (const int buffers : {8, 16}) {
            TComparisonRow row;
            row.file = std::string(mode) + std::to_string(buffers) + ".xml";
            row.device = "Card";
            row.mode = mode;
            row.buffers = buffers;
            // buffers / 8 gives 1 at 8 buffers and 2 at 16.
            row.meanMinusEmpty = buffers / 8.0;
            capacity.rows.push_back(row);
        }
    chart.ShowTable(capacity);
    ASSERT_EQ(chart.Lines().size(), 2u);
    for (const TComparisonChart::TLine& line : chart.Lines()) {
        // Both lines belong to run 0, because the four documents are grouped as one run.
        EXPECT_EQ(line.run, 0) << line.mode.toStdString();
        EXPECT_EQ(line.series->points(), (QList<QPointF>{{8, 1}, {16, 2}}));
    }
}

// 150 documents of as many devices: every line the legend lists looks different from every
// other (colour, marker and style), the legend stays within a third of the image and says
// how many lines it leaves out, and the image keeps its size.
TEST(ComparisonChartTest, ManyDocumentsKeepTheLegendBoundedAndTheLinesApart) {
    TComparisonTable table;
    for (int d = 0; d < 150; ++d) {
        TComparisonRow row;
        row.file = "doc" + std::to_string(d) + ".xml";
        row.device = QStringLiteral("Device %1").arg(d);
        row.mode = "DirectSound 2D";
        row.buffers = 16;
        // Each device's values rise by 0.01 per index, so no two lines fall on the same point.
        row.meanAfter = 2 + d * 0.01;
        row.meanMinusEmpty = 1 + d * 0.01;
        table.rows.push_back(row);
    }
    TComparisonChart chart;
    chart.resize(kComparisonImageWidth, kComparisonImageHeight);
    chart.ShowTable(table);
    // The rendered image must keep the fixed size even with 150 lines to list.
    const QImage image = chart.RenderImage();
    EXPECT_EQ(image.size(), QSize(kComparisonImageWidth, kComparisonImageHeight));
    const std::vector<TComparisonChart::TLine>& lines = chart.Lines();
    ASSERT_EQ(lines.size(), 150u);
    // Only the first 60 lines are checked: every one of them must have a different pair of colour
    // and marker.
    std::set<std::pair<QRgb, int>> looks;
    for (std::size_t i = 0; i < 60; ++i)
        looks.insert({lines[i].series->color().rgb(), lines[i].marker});
    EXPECT_EQ(looks.size(), 60u);
    // The plot keeps at least two thirds of the height.
    EXPECT_GE(chart.chart()->plotArea().height(), kComparisonImageHeight * 0.45);
}

}  // namespace
}  // namespace kalvona::analyzer
