/*
 * Tests the console reporter of benchmark runs and the free functions it is built from: reducing a
 * set of load samples to a mean and a sample standard deviation, the run summary table, the
 * progress line, and the steal and other-work warnings. ConsoleProgress is fed reporter calls in
 * the order a run makes them (OnCalibrating, OnTestStarted, OnSample, OnTestEnded, OnResultsSaved,
 * Finish). The tests check its text, both plain and redrawn in place with carriage returns on a
 * terminal, and the documents it collects. A run that ends by Finish without a save adds no
 * document, and its sets are not carried into the next one. Summaries requested with
 * PrintSummaries are written each time a document is saved.
 */
#include "bench_app/console_progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kalvona::bench_app {
namespace {

// Builds a TestProgress with only the fields the console reads; attribution, stealPercent and the
// rest keep their defaults, which the warning tests rely on.
bench::TestProgress Progress(int batchStep, int testNumber, const char* name, int buffers,
                             std::uint64_t elapsedMs, std::uint64_t totalMs, std::size_t samples,
                             float load) {
    bench::TestProgress progress;
    progress.batchStep = batchStep;
    progress.testNumber = testNumber;
    progress.testName = name;
    progress.bufferCount = buffers;
    progress.elapsedMs = elapsedMs;
    progress.totalMs = totalMs;
    progress.samples = samples;
    progress.latestLoad = load;
    return progress;
}

// The empty set gives mean 0, and a single sample gives no deviation, because a sample deviation
// divides by n - 1. For 1..4 the mean is 2.5 and the squared distances are 2.25 + 0.25 + 0.25 +
// 2.25 = 5, so the deviation is sqrt(5 / 3).
TEST(SummarizeSet, MeanAndSampleStandardDeviation) {
    const struct {
        std::vector<float> samples;
        double mean;
        std::optional<double> deviation;
    } cases[] = {
        {{}, 0.0, std::nullopt},
        {{2.5f}, 2.5, std::nullopt},
        {{1.0f, 2.0f, 3.0f, 4.0f}, 2.5, 1.2909944487358056},  // sqrt(5 / 3)
        {{0.25f, 0.25f}, 0.25, 0.0},
    };
    for (const auto& c : cases) {
        const SetSummary set = SummarizeSet("DirectSound 2D", 16, c.samples);
        EXPECT_EQ(set.testMode, "DirectSound 2D");
        EXPECT_EQ(set.buffers, 16);
        EXPECT_EQ(set.samples, c.samples.size());
        EXPECT_DOUBLE_EQ(set.mean, c.mean);
        // Asserted rather than expected, so the dereference below never touches an empty optional.
        ASSERT_EQ(set.deviation.has_value(), c.deviation.has_value());
        if (c.deviation) {
            EXPECT_NEAR(*set.deviation, *c.deviation, 1e-12);
        }
    }
}

// Each set is name, buffers, samples, mean, deviation, steal and attribution. The derived columns
// show how the attribution is summed: own 1.88 = mixer 1.5 + audio 0.25 + rest 0.13, and sound
// 2.44 = own 1.88 + server 0.5 + irq 0.0625. Without an attribution, all eight of its columns
// print "-", and a missing deviation prints "-" too. The mean keeps four decimals (0.51234 prints
// as 0.5123) and steal keeps two.
TEST(WriteRunSummary, TheMachineThenOneBlockPerDocument) {
    const bench::SoundAttribution attribution{true, 1.5, 0.25, 0.13, 0.5, 0.0625, 2.0};
    const std::vector<DocumentSummary> documents = {
        {"/runs/Batch_Kalvona_a.xml",
         {{"Empty CPU test", 0, 241, 0.51234, 0.10449, 0.0, {}},
          {"DirectSound 3D hardware", 128, 240, 12.5, 1.25, 2.345, attribution}}},
        {"/runs/Batch_Kalvona_b.xml",
         {{"DirectSound 3D + EAX", 8, 1, 100.0, std::nullopt, 0.0, {}}}},
    };
    std::ostringstream out;
    WriteRunSummary({"Processor model: AMD EPYC", "Hypervisor: KVM"}, documents, out);
    const std::string header =
        "  test                       buffers  samples   mean %  std dev %  steal %  mixer %  "
        "audio %   rest %    own %  server %    irq %  sound %  other %\n";
    const std::string none =
        "        -        -        -        -         -        -        -        -\n";
    EXPECT_EQ(
        out.str(),
        "Machine:\n"
        "  Processor model: AMD EPYC\n"
        "  Hypervisor: KVM\n"
        "Results document: /runs/Batch_Kalvona_a.xml\n" +
            header + "  Empty CPU test                   0      241   0.5123     0.1045     0.00" +
            none +
            "  DirectSound 3D hardware        128      240  12.5000     1.2500     2.35     1.50"
            "     0.25     0.13     1.88      0.50     0.06     2.44     2.00\n"
            "Results document: /runs/Batch_Kalvona_b.xml\n" +
            header + "  DirectSound 3D + EAX             8        1 100.0000          -     0.00" +
            none);
    // The machine lines are not enough by themselves: with no document, nothing at all is written.
    std::ostringstream nothing;
    WriteRunSummary({"Processor model: AMD EPYC"}, {}, nothing);
    EXPECT_EQ(nothing.str(), "") << "a run that saved nothing prints nothing";
}

// With the default attribution there is no warning. The threshold is strict, so other at exactly
// 2.0 stays silent while 13.25 warns and names the test as "Test1 DirectSound 2D".
TEST(OtherWarning, OnlyAboveTwoPercentOfTheMachine) {
    bench::TestProgress progress = Progress(0, 1, "DirectSound 2D", 16, 0, 1000, 2, 5.0f);
    EXPECT_EQ(OtherWarning(progress), "") << "no attribution";
    progress.attribution = {true, 1.0, 0.0, 0.0, 0.0, 0.0, 2.0};
    EXPECT_EQ(OtherWarning(progress), "");
    progress.attribution.other = 13.25;
    EXPECT_EQ(OtherWarning(progress),
              "Warning: other work took 13.25 % of the machine during Test1 DirectSound 2D; the "
              "load reading of that test includes it, the sound % column does not");
}

// The threshold is strict here as well: steal at exactly 1.0 gives no warning, while 3.25 does.
TEST(StealWarning, OnlyAboveOnePercentOfTheMachine) {
    bench::TestProgress progress = Progress(0, 4, "DirectSound 3D + EAX", 16, 0, 1000, 2, 5.0f);
    progress.stealPercent = 1.0;
    EXPECT_EQ(StealWarning(progress), "");
    progress.stealPercent = 3.25;
    EXPECT_EQ(StealWarning(progress),
              "Warning: the host took 3.25 % of the processors' time during Test4 DirectSound "
              "3D + EAX (steal); its readings are high by about that much");

    // It follows the test's end in the progress output, and the summary keeps the figure.
    std::ostringstream out;
    ConsoleProgress console(out, false);
    // The end line shows the full 1.0/1 s even though elapsedMs is 0, and the mean is taken from
    // the samples passed in. The steal warning follows on its own line.
    console.OnTestEnded(progress, std::vector<float>{5.0f, 5.0f});
    EXPECT_TRUE(
        out.str().ends_with("1.0/1 s  load 5.00 %  mean 5.00 %\n" + StealWarning(progress) + "\n"))
        << out.str();
}

// The bar has 20 cells: 30000 of 120000 ms fills 5 of them. Elapsed time past the total caps the
// bar at 20 cells while the time still reads 120.4, and a total of 0 shows a full bar. With no
// sample yet, the line announces the 2 s settle and the length instead. Test 0 omits its buffers,
// but test 3 with 0 buffers still prints ", 0 buffers". A nonzero batchStep adds a "Batch n/5"
// prefix.
TEST(ProgressLine, TestBarTimesAndLatestReading) {
    const struct {
        bench::TestProgress progress;
        const char* line;
    } cases[] = {
        {Progress(0, 0, "Empty CPU test", 0, 0, 120000, 0, 0.0f),
         "Test0 Empty CPU test  starting: 2 s to settle, then 120 s"},
        {Progress(0, 1, "DirectSound 2D", 16, 30000, 120000, 61, 3.254f),
         "Test1 DirectSound 2D, 16 buffers  [#####---------------]  30.0/120 s  load 3.25 %"},
        {Progress(2, 4, "DirectSound 3D + EAX", 16, 120400, 120000, 242, 100.0f),
         "Batch 2/5  Test4 DirectSound 3D + EAX, 16 buffers  [####################]  120.4/120 s"
         "  load 100.00 %"},
        {Progress(0, 3, "DirectSound 3D hardware", 0, 0, 0, 1, 0.01f),
         "Test3 DirectSound 3D hardware, 0 buffers  [####################]  0.0/0 s  load 0.01 %"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.progress), c.line);
}

// A run of one test, then a run whose test failed (no document), then a run saved again.
void FeedRuns(ConsoleProgress& progress) {
    const std::vector<float> samples = {1.0f, 3.0f};
    progress.OnTestStarted(Progress(0, 0, "Empty CPU test", 0, 0, 1000, 0, 0.0f));
    progress.OnSample(Progress(0, 0, "Empty CPU test", 0, 0, 1000, 1, 1.0f));
    progress.OnSample(Progress(0, 0, "Empty CPU test", 0, 500, 1000, 2, 3.0f));
    progress.OnTestEnded(Progress(0, 0, "Empty CPU test", 0, 500, 1000, 2, 3.0f), samples);
    progress.OnResultsSaved("first.xml");

    progress.OnTestStarted(Progress(0, 0, "Empty CPU test", 0, 0, 1000, 0, 0.0f));
    progress.OnTestEnded(Progress(0, 0, "Empty CPU test", 0, 0, 1000, 0, 0.0f), {});
    progress.OnTestStarted(Progress(0, 1, "DirectSound 2D", 8, 0, 1000, 0, 0.0f));
    // A test is still started when the run ends without a save, as when a test fails.
    progress.Finish();  // the test failed

    progress.OnTestStarted(Progress(0, 0, "Empty CPU test", 0, 0, 1000, 0, 0.0f));
    progress.OnTestEnded(Progress(0, 0, "Empty CPU test", 0, 0, 1000, 0, 0.0f), samples);
    progress.OnResultsSaved("second.xml");
}

TEST(ConsoleProgress, PlainLinesAndTheDocumentsOfTheRunsThatSaved) {
    test::TempDir dir;
    // The saved names are relative, so the run's current directory is moved into the temporary
    // directory. Documents() then reports them as dir.File paths.
    test::ScopedCurrentDir cwd(dir.Path());
    std::ostringstream out;
    ConsoleProgress progress(out, false);
    FeedRuns(progress);

    // In plain mode the sample at elapsed 0 adds no line, and neither does an end with no samples.
    // The first end line's mean 2.00 is (1 + 3) / 2.
    EXPECT_EQ(out.str(),
              "Test0 Empty CPU test  starting: 2 s to settle, then 1 s\n"
              "Test0 Empty CPU test  [##########----------]  0.5/1 s  load 3.00 %\n"
              "Test0 Empty CPU test  [####################]  1.0/1 s  load 3.00 %  mean 2.00 %\n"
              "Test0 Empty CPU test  starting: 2 s to settle, then 1 s\n"
              "Test1 DirectSound 2D, 8 buffers  starting: 2 s to settle, then 1 s\n"
              "Test0 Empty CPU test  starting: 2 s to settle, then 1 s\n");
    ASSERT_EQ(progress.Documents().size(), 2u);
    EXPECT_EQ(progress.Documents()[0].path, dir.File("first.xml"));
    EXPECT_EQ(progress.Documents()[1].path, dir.File("second.xml"));
    // The failed run's sets are not the second document's.
    for (const DocumentSummary& document : progress.Documents()) {
        // Each document holds exactly the one set of its own run; the failed run's set with no
        // samples and its unfinished test are absent.
        ASSERT_EQ(document.sets.size(), 1u);
        EXPECT_EQ(document.sets[0].samples, 2u);
        EXPECT_DOUBLE_EQ(document.sets[0].mean, 2.0);
    }
}

// Not on a terminal, a 10-second test with a reading every half second (21 readings, as the
// sampler takes them) tells its start, each tenth of its time and its end: 11 lines, not 23.
TEST(ConsoleProgress, WithoutATerminalATestTellsItsStartEachTenthAndItsEnd) {
    std::ostringstream out;
    ConsoleProgress progress(out, false);
    std::vector<float> samples;
    progress.OnTestStarted(Progress(0, 1, "DirectSound 2D", 16, 0, 10000, 0, 0.0f));
    // Readings are taken at 0, 500, …, 10000 ms, which is 21 in all. Only the nine at 1000..9000
    // ms cross a tenth, so the output is the start line, nine tenth lines and the end line.
    for (std::uint64_t elapsed = 0; elapsed <= 10000; elapsed += 500) {
        // The samples alternate 1, 2, 1, … starting with 1, so there are 11 ones and 10 twos. That
        // gives the end line's mean of 31 / 21 = 1.48.
        samples.push_back(static_cast<float>(samples.size() % 2) + 1.0f);
        progress.OnSample(
            Progress(0, 1, "DirectSound 2D", 16, elapsed, 10000, samples.size(), samples.back()));
    }
    progress.OnTestEnded(Progress(0, 1, "DirectSound 2D", 16, 10000, 10000, samples.size(), 1.0f),
                         samples);

    std::vector<std::string> lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 11u) << out.str();
    EXPECT_EQ(lines.front(),
              "Test1 DirectSound 2D, 16 buffers  starting: 2 s to settle, then 10 s");
    for (int tenth = 1; tenth <= 9; ++tenth) {
        EXPECT_NE(
            lines[static_cast<std::size_t>(tenth)].find(std::to_string(tenth) + ".0/10 s  load"),
            std::string::npos)
            << lines[static_cast<std::size_t>(tenth)];
    }
    EXPECT_EQ(lines.back(),
              "Test1 DirectSound 2D, 16 buffers  [####################]  10.0/10 s  load 1.00 %"
              "  mean 1.48 %");
    // Plain output never redraws in place.
    EXPECT_EQ(out.str().find('\r'), std::string::npos);
}

TEST(ConsoleProgress, OnATerminalEachTestIsOneLineRedrawnInPlace) {
    std::ostringstream out;
    // On a terminal, every write begins with '\r' and a newline comes only at a test's end or at
    // Finish. The sample at elapsed 0 is drawn here, unlike in plain mode.
    ConsoleProgress progress(out, true);
    progress.OnCalibrating(2);
    progress.OnTestStarted(Progress(0, 1, "DirectSound 2D", 8, 0, 1000, 0, 0.0f));
    progress.OnSample(Progress(0, 1, "DirectSound 2D", 8, 0, 1000, 1, 12.5f));
    progress.OnSample(Progress(0, 1, "DirectSound 2D", 8, 500, 1000, 2, 2.0f));
    progress.OnTestEnded(Progress(0, 1, "DirectSound 2D", 8, 500, 1000, 2, 2.0f), {});
    progress.OnTestStarted(Progress(0, 3, "DirectSound 3D hardware", 8, 0, 1000, 0, 0.0f));
    progress.Finish();
    progress.Finish();  // a second end adds nothing

    // The trailing space after "load 2.00 % " pads the shorter text over the previous "load 12.50
    // %". Finish ends the started test's line with '\n', and the second Finish writes nothing.
    EXPECT_EQ(out.str(),
              // The calibration notice is overwritten by the first test's line.
              "\rBatch 2/5  calibrating the load meter..."
              "\rTest1 DirectSound 2D, 8 buffers  starting: 2 s to settle, then 1 s"
              "\rTest1 DirectSound 2D, 8 buffers  [--------------------]  0.0/1 s  load 12.50 %"
              "\rTest1 DirectSound 2D, 8 buffers  [##########----------]  0.5/1 s  load 2.00 % "
              "\rTest1 DirectSound 2D, 8 buffers  [####################]  1.0/1 s  load 2.00 %\n"
              "\rTest3 DirectSound 3D hardware, 8 buffers  starting: 2 s to settle, then 1 s\n");
}

TEST(ConsoleProgress, EachDocumentIsSummarizedAsSoonAsItIsSaved) {
    test::TempDir dir;
    test::ScopedCurrentDir cwd(dir.Path());
    std::ostringstream progressOut;
    std::ostringstream summary;
    ConsoleProgress progress(progressOut, false);
    // Requesting summaries writes nothing yet; the first output waits for a save.
    progress.PrintSummaries(summary, {"Processor model: AMD EPYC"});
    const std::vector<float> samples = {1.0f, 3.0f};
    progress.OnTestStarted(Progress(1, 0, "Empty CPU test", 0, 0, 1000, 0, 0.0f));
    progress.OnTestEnded(Progress(1, 0, "Empty CPU test", 0, 500, 1000, 2, 3.0f), samples);
    EXPECT_EQ(summary.str(), "");
    progress.OnResultsSaved("first.xml");
    const std::string first = summary.str();
    EXPECT_TRUE(first.starts_with(
        "Machine:\n  Processor model: AMD EPYC\nResults document: " + dir.File("first.xml") + "\n"))
        << first;
    progress.OnTestStarted(Progress(2, 0, "Empty CPU test", 0, 0, 1000, 0, 0.0f));
    progress.OnTestEnded(Progress(2, 0, "Empty CPU test", 0, 500, 1000, 2, 3.0f), samples);
    progress.OnResultsSaved("second.xml");
    // The machine's block once, before the first document only.
    std::ostringstream whole;
    // The stream built up save by save must equal one WriteRunSummary over every document: the
    // machine block once, then each document in save order.
    WriteRunSummary({"Processor model: AMD EPYC"}, progress.Documents(), whole);
    EXPECT_EQ(summary.str(), whole.str());
}

}  // namespace
}  // namespace kalvona::bench_app
