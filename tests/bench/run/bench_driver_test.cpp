// The run and batch driver on the scripted sound driver with clocks that only move when the
// driver sleeps: whole runs in milliseconds, with their exact logs.
#include "bench/run/bench_driver.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/device/audio_thread.h"
#include "bench/device/bench_device.h"
#include "platform/sound/mix_deadline.h"
#include "tests/bench/support/engine_fixture.h"

namespace kalvona::bench {
namespace {

using namespace platform;
using namespace std::chrono_literals;
using test::EngineTest;

// Small enough for a fast calibration on any machine.
constexpr std::int64_t kTestCalibration = 2000;

// A load window that records "show" and "close" into a vector owned by the test; shows_ lets a
// test make ShowFullScreen fail.
class RecordingLoadWindow final : public LoadWindow {
  public:
    RecordingLoadWindow(std::vector<std::string>& events, bool shows)
        : events_(events), shows_(shows) {}
    bool ShowFullScreen() override {
        events_.push_back("show");
        return shows_;
    }
    void CloseFullScreen() override { events_.push_back("close"); }

  private:
    std::vector<std::string>& events_;
    bool shows_;
};

// Turns each reporter callback into one text line, so a whole run's announcements can be compared
// as a list.
class RecordingObserver final : public RunReporter {
  public:
    void OnTestStarted(const TestProgress& p) override {
        events.push_back("start " + std::to_string(p.batchStep) + " " +
                         std::to_string(p.testNumber) + " " + p.testName + " " +
                         std::to_string(p.bufferCount) + " of " + std::to_string(p.totalMs));
    }
    void OnSample(const TestProgress& p) override {
        events.push_back("sample " + std::to_string(p.samples) + " at " +
                         std::to_string(p.elapsedMs));
    }
    void OnTestEnded(const TestProgress& p, std::span<const float> samples) override {
        events.push_back(std::string("end ") + p.testName + " " + std::to_string(samples.size()));
    }
    // Only saved documents are recorded, so a run that fails to save adds nothing here.
    void OnDocument(RunDocument& document) override {
        if (document.saved) events.push_back("saved " + document.fileName);
    }
    std::vector<std::string> events;
};

// One ResultsSet of a saved document.
struct SetSummary {
    // Kept as text exactly as the XML holds it, so both buffer counts and rates compare as
    // strings.
    std::string testMode;
    std::string nBuffers;
    std::string sampleRate;
    int results = 0;
    friend bool operator==(const SetSummary&, const SetSummary&) = default;
};

std::ostream& operator<<(std::ostream& out, const SetSummary& s) {
    return out << "{" << s.testMode << ", " << s.nBuffers << ", " << s.sampleRate << ", "
               << s.results << "}";
}

// Loads a saved results document with TinyXML and summarizes each ResultsSet in document order,
// counting its Result children as the number of readings; a file with no root element gives an
// empty list.
std::vector<SetSummary> ReadSets(const std::string& fileName) {
    TiXmlDocument document;
    EXPECT_TRUE(document.LoadFile(fileName.c_str())) << fileName;
    std::vector<SetSummary> sets;
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr) return sets;
    for (const TiXmlElement* set = root->FirstChildElement("ResultsSet"); set != nullptr;
         set = set->NextSiblingElement("ResultsSet")) {
        SetSummary summary;
        summary.testMode = set->FirstChildElement("TestMode")->GetText();
        summary.nBuffers = set->FirstChildElement("nBuffers")->GetText();
        summary.sampleRate = set->FirstChildElement("SampleRate")->GetText();
        for (const TiXmlElement* r = set->FirstChildElement("Result"); r != nullptr;
             r = r->NextSiblingElement("Result")) {
            ++summary.results;
        }
        sets.push_back(summary);
    }
    return sets;
}

// Fixture that runs the real driver against the scripted sound driver from EngineTest, with a
// results writer whose clock, user interface, stylesheet and analyzer are all controlled by the
// test.
class DriverTest : public EngineTest {
  protected:
    DriverTest() {
        // Each save takes the next second after 16:00:00 (the first gets 16_00_00, the 61st gets
        // 16_01_00), so every document in a test has a distinct, predictable name.
        writer_.SetTimeSource([this] {
            LocalTime time{2026, 12, 14, 16, 0, 0};
            time.minute = saves_ / 60;
            time.second = saves_ % 60;
            ++saves_;
            return time;
        });
        // Launches of the analyzer go through ui_, which records them; the tests read each
        // launch's arguments back from it.
        writer_.SetUserInterface(&ui_);
        writer_.SetStylesheetSource("");
        writer_.SetAnalyzerProgram("/bin/true");
    }

    // Builds device, audio thread (enabled, passing every millisecond) and driver over the
    // scripted devices added so far; the log starts empty after that.
    BenchDriver& Build() {
        BenchDevice& device = MakeDevice();
        // The audio thread runs every millisecond over the device built from the scripted driver's
        // devices.
        audio_ = std::make_unique<AudioThread>(device, 1ms);
        EXPECT_TRUE(audio_->Start());
        audio_->SetEnabled(true);
        DriverOptions options;
        // A small calibration count keeps each run fast.
        options.calibrationIterations = kTestCalibration;
        options.machine =
            MachineFacts{"Test processor", "tsc", "performance", "KVM", false, "test-host"};
        bench_ = std::make_unique<BenchDriver>(
            device, *audio_, writer_,
            [this]() -> std::unique_ptr<LoadWindow> {
                // When windowExists_ is false the factory returns no window, which stands for a
                // machine where no load window can be created.
                if (!windowExists_) return nullptr;
                return std::make_unique<RecordingLoadWindow>(windowEvents_, windowShows_);
            },
            options);
        // Setup logs lines and makes service calls of its own; clearing both lets each test
        // compare the run's log and events from their first entry.
        DeleteLog();
        services_.ClearEvents();
        return *bench_;
    }

    // Returns bare file names, sorted, so the result compares directly with the document names the
    // driver reports.
    std::vector<std::string> XmlFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
            if (entry.path().extension() == ".xml") files.push_back(entry.path().filename());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    ResultsWriter writer_{"Test CPU 1000.00 Mhz"};
    // Counts saves across the fixture's lifetime and drives the time source above.
    int saves_ = 0;
    std::vector<std::string> windowEvents_;
    // Both are read each time the load-window factory runs, so a test can change them between
    // runs.
    bool windowExists_ = true;
    bool windowShows_ = true;
    std::unique_ptr<AudioThread> audio_;
    std::unique_ptr<BenchDriver> bench_;
};

// Any nonzero int turns a mode on; the order is 2D, 3D hardware, EAX, then buffer count and test
// length in seconds.
BenchSettings Settings(int run2D, int run3DHardware, int runEax, int bufferCount, int testSeconds) {
    BenchSettings settings;
    settings.modes.Set(BenchMode::Mode2D, run2D != 0);
    settings.modes.Set(BenchMode::Mode3DHardware, run3DHardware != 0);
    settings.modes.Set(BenchMode::Mode3DEax, runEax != 0);
    settings.bufferCount = bufferCount;
    settings.testSeconds = testSeconds;
    return settings;
}

// The log lines that opening the scripted card for one mode produces; modeWord is the only part
// that differs between the 2D and 3D hardware tests.
std::string OpenLog(const char* modeWord) {
    return std::string("\r\n\r\nAttempt Device:0 Card A (a.sys) (44100)  ") + modeWord +
           "\r\n"
           "Fixed rate: 44100 Hz\r\n"
           "DirectSoundCreate\r\n"
           "  dwFreeHw3DAllBuffers 32 \r\n"
           "  dwFreeHw3DStaticBuffers 32 \r\n"
           "  dwFreeHw3DStreamingBuffers 32 \r\n"
           "  dwFreeHwMixingAllBuffers 64 \r\n"
           "  dwFreeHwMixingStaticBuffers 64 \r\n"
           "  dwFreeHwMixingStreamingBuffers 64 \r\n"
           " CreatePrimaryBuffer attempt\r\n"
           " Primary SetFormat() Ok\r\n";
}

// Runs 2D and 3D hardware with 3 buffers for 1 second and pins down the exact log, the service
// calls, the window, the saved document, the analyzer launch and every reporter event.
TEST_F(DriverTest, AWholeRunIsLoggedSavedAndAnnouncedExactly) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32).SupportEax({2});
    BenchDriver& bench = Build();
    RecordingObserver observer;
    bench.AddReporter(observer);

    EXPECT_EQ(bench.RunBenchmark(Settings(1, 1, 0, 3, 1), false, false), 1);

    EXPECT_EQ(Log(),
              "Initialize DirectDraw 640x480x32\r\n"
              "Set Priority\r\n"
              "Processor model: Test processor\r\n"
              "Clock source: tsc\r\n"
              "Frequency governor: performance\r\n"
              "Hypervisor: KVM\r\n"
              "Interrupt time accounting: off\r\n"
              "Load meter: idle threads' processor time, calibration 0 ms\r\n"
              "Test0 - Empty\r\n"
              "Suspend thread : 0\r\n"
              "CPU steal during test: 0.00 %\r\n"
              "Resume thread : 1\r\n"
              "Test1\r\n" +
                  OpenLog("use2D") +
                  "Allocating fixed buffers count: 3\r\n"
                  "CPU steal during test: 0.00 %\r\n"
                  "Test3\r\n" +
                  OpenLog("use3DHW") +
                  " Create Listener3D()\r\n"
                  "Allocating fixed buffers count: 3\r\n"
                  "CPU steal during test: 0.00 %\r\n"
                  "Test4\r\n"
                  "\r\n"
                  "Restore priority\r\n"
                  "Restore DirectDraw\r\n");
    // Each test: its settle wait in slices, its two readings' waits and, after a sound test,
    // the device's stop.
    const std::string slice = "Sleep " + std::to_string(kSettleSliceMs);
    // The settle wait is split into kSettleMs / kSettleSliceMs sleeps of one slice each.
    const std::vector<std::string> settle(kSettleMs / kSettleSliceMs, slice);
    std::vector<std::string> events = {
        "Class High",     "Thread Highest",                       // the run
        "Class RealTime", "Thread TimeCritical", "Class Normal",  // calibration
        "Thread Normal",
    };
    // The empty test opens no device, so it has no stop sleep; each sound test ends with one.
    for (const char* stop : {"", "Sleep 50", "Sleep 50"}) {  // empty test, Test1, Test3
        events.insert(events.end(), settle.begin(), settle.end());
        events.insert(events.end(), {"Sleep 500", "Sleep 500"});
        if (*stop != '\0') events.push_back(stop);
    }
    events.insert(events.end(), {"Class Normal", "Thread Normal",  // restored
                                 "Beep 1000 1", "Beep 500 5"});
    // The restored priorities come before the two end beeps, so a beep that plays earlier, or a
    // priority left raised, changes this list.
    EXPECT_EQ(services_.Events(), events);
    // Each timer period requested during the run must have been released by the end.
    EXPECT_EQ(services_.ActiveTimerPeriods(), 0);
    EXPECT_EQ(windowEvents_, (std::vector<std::string>{"show", "close"}));

    const std::string name = "Kalvona_Monday_14_December_2026_16_00_00.xml";
    EXPECT_EQ(bench.SavedDocuments(), std::vector<std::string>{name});
    EXPECT_EQ(XmlFiles(), std::vector<std::string>{name});
    // A 1-second test gives two readings per set, one at 0 ms and one at 500 ms, matching the
    // observer's sample events below.
    EXPECT_EQ(ReadSets(name), (std::vector<SetSummary>{
                                  {"Empty CPU test", "0", "0", 2},
                                  {"DirectSound 2D", "3", "44100", 2},
                                  {"DirectSound 3D hardware", "3", "44100", 2},
                              }));
    ASSERT_EQ(ui_.Launches().size(), 1u);
    EXPECT_EQ(ui_.Launches()[0].arguments, std::vector<std::string>{name});

    EXPECT_EQ(observer.events, (std::vector<std::string>{
                                   "start 0 0 Empty CPU test 0 of 1000",
                                   "sample 1 at 0",
                                   "sample 2 at 500",
                                   "end Empty CPU test 2",
                                   "start 0 1 DirectSound 2D 3 of 1000",
                                   "sample 1 at 0",
                                   "sample 2 at 500",
                                   "end DirectSound 2D 2",
                                   "start 0 3 DirectSound 3D hardware 3 of 1000",
                                   "sample 1 at 0",
                                   "sample 2 at 500",
                                   "end DirectSound 3D hardware 2",
                                   "saved " + name,
                               }));
    // Every object the scripted driver created has been released once the run ends.
    EXPECT_EQ(driver_.LiveObjects(), 0);
}

// The number of readings is twice the test length in seconds, with at least one: 3 s gives
// readings at 0, 0.5 through 2.5 s, which is 6. Lengths below 0 or beyond what 1024 samples allow
// are cut and logged, so 600 s becomes 511 s and 1022 readings.
TEST_F(DriverTest, EachTestTakesOneReadingAndOneMoreEveryHalfSecond) {
    struct Case {
        int testSeconds;
        int samples;
        const char* limitLine;  // logged after the pause line when the time was cut
    };
    const Case cases[] = {
        {0, 1, ""},
        {1, 2, ""},
        {3, 6, ""},
        {-5, 1, "Benchmark time limited to 0 sec. (a test keeps at most 1024 samples)\r\n"},
        {600, 1022, "Benchmark time limited to 511 sec. (a test keeps at most 1024 samples)\r\n"},
    };
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32);
    BenchDriver& bench = Build();
    for (const Case& c : cases) {
        // Build runs once, so the log is cleared for each case, and SavedDocuments must still name
        // only the latest run's single document.
        DeleteLog();
        ASSERT_EQ(bench.RunBenchmark(Settings(1, 0, 0, 1, c.testSeconds), false, false), 1);
        // The cut-time line, when there is one, must come between the suspend line and the steal
        // line of the empty test.
        EXPECT_NE(Log().find(std::string("Suspend thread : 0\r\n") + c.limitLine +
                             "CPU steal during test: 0.00 %\r\nResume"),
                  std::string::npos)
            << c.testSeconds;
        ASSERT_EQ(bench.SavedDocuments().size(), 1u);
        for (const SetSummary& set : ReadSets(bench.SavedDocuments()[0])) {
            EXPECT_EQ(set.results, c.samples) << c.testSeconds << " s, " << set.testMode;
        }
    }
}

// A device call that fails partway through the run ends it with result 0, a readable failure, no
// document, no beep and the priorities restored, after Test1 has started and before Test4.
TEST_F(DriverTest, AFailingModeTestEndsTheRunWithoutADocument) {
    struct Case {
        const char* operation;
        int onCall;
        const char* lastLine;
        const char* failure;  // in the driver's words for the caller's box
    };
    const Case cases[] = {
        // Calls before Test3: the enumeration's and Test1's.
        {"DirectSoundCreate8", 3,
         "DirectSound error: DirectSoundCreate DSERR_NODRIVER: 88780078h\r\n",
         "The sound device could not be opened: no driver is installed for it."},
        {"CreateSoundBuffer", 1 + 2 + 1 + 2,
         "DirectSound error: CreateSoundBuffer  DSERR_NODRIVER: 88780078h\r\n",
         "A test sound could not be made: no driver is installed for it."},
    };
    for (const Case& c : cases) {
        // Each case gets its own scripted driver, so the failure counters start fresh.
        test::ScriptedSoundDriverChoice scoped;
        test::ScriptedSoundDriver& driver = scoped.Driver();
        driver.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32).SupportEax({2});
        driver.FailAt(c.operation, DSERR_NODRIVER, c.onCall);
        windowEvents_.clear();
        BenchDriver& bench = Build();

        EXPECT_EQ(bench.RunBenchmark(Settings(1, 1, 1, 2, 1), false, false), 0) << c.operation;
        EXPECT_EQ(bench.LastRunFailure(), c.failure);
        EXPECT_FALSE(bench.LastRunCancelled());
        const std::string log = Log();
        EXPECT_NE(log.find("Test1\r\n"), std::string::npos);
        // The failure, then the priorities given back.
        EXPECT_TRUE(log.ends_with(std::string(c.lastLine) + "Restore priority\r\n")) << log;
        const std::vector<std::string> events = services_.Events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
                  (std::vector<std::string>{"Class Normal", "Thread Normal"}));
        EXPECT_EQ(log.find("Test4"), std::string::npos);
        // The load window is still shown and then closed even though the run failed.
        EXPECT_EQ(windowEvents_, (std::vector<std::string>{"show", "close"}));
        EXPECT_TRUE(XmlFiles().empty());
        EXPECT_TRUE(bench.SavedDocuments().empty());
        EXPECT_TRUE(services_.Beeps().empty());
        EXPECT_EQ(services_.ActiveTimerPeriods(), 0);

        // The caller releases what the failure left.
        bench_.reset();
        audio_.reset();
        device_->ReleaseDevice();
        EXPECT_EQ(driver.LiveObjects(), 0) << c.operation;
        device_.reset();
    }
}

// The card only plays 8000 to 48000 Hz, so a request for 96000 opens the primary buffer and each
// test buffer at 48000, while the saved set still records 96000.
TEST_F(DriverTest, TheDocumentKeepsTheRequestedRateWhileTheDevicePlaysTheClampedOne) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32).Rates(8000, 48000);
    BenchDriver& bench = Build();
    BenchSettings settings = Settings(1, 0, 0, 2, 0);
    settings.sampleRate = 96000;
    // The external wave is asked for, but none was loaded: the built-in signal plays.
    ASSERT_EQ(bench.RunBenchmark(settings, false, true), 1);

    EXPECT_EQ(CallsStartingWith({"SetFormat", "CreateSoundBuffer flags=0x48080"}),
              (std::vector<std::string>{
                  "SetFormat buffer=1 channels=2 rate=48000 bits=16",
                  "CreateSoundBuffer flags=0x48080 bytes=262144 rate=48000",
                  "CreateSoundBuffer flags=0x48080 bytes=262144 rate=48000",
              }));
    ASSERT_EQ(bench.SavedDocuments().size(), 1u);
    const std::string name = bench.SavedDocuments()[0];
    // Set 1 is the 2D set; with 0 seconds it holds one reading.
    EXPECT_EQ(ReadSets(name)[1], (SetSummary{"DirectSound 2D", "2", "96000", 1}));
    EXPECT_NE(test::ReadFileBytes(name).find("<Wave>Using external wave file</Wave>"),
              std::string::npos);
}

// A capacity run opens its devices asking for its sources and gives the request back at its
// end; each test reads the deadline of the device it opened, over its timed span only (the
// empty test opens none).
TEST_F(DriverTest, ACapacityRunAsksForItsSourcesAndEachTestReadsItsOwnDevicesDeadline) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32).pacedMixing = true;
    BenchDriver& bench = Build();
    // Per reading, two periods mixed in time (4 ms of 10) by the open device's own loop.
    struct Periods final : RunReporter {
        explicit Periods(BenchDevice& device) : device_(device) {}
        void OnSample(const TestProgress&) override {
            // The counter is absent when no device is open, as in the empty test, so nothing is
            // recorded then.
            if (platform::MixDeadlineCounter* counter = device_.MixDeadline()) {
                const platform::MixDeadlineCounter::TimePoint start{};
                counter->Record(start, start + 4ms, 10'000'000);
                counter->Record(start, start + 4ms, 10'000'000);
            }
        }
        void OnTestEnded(const TestProgress& progress, std::span<const float>) override {
            ended.push_back(progress);
        }
        BenchDevice& device_;
        std::vector<TestProgress> ended;
    } periods(*device_);
    bench.AddReporter(periods);
    CapacityPlan plan;
    plan.counts = {2, 4};
    plan.testSeconds = 1;
    plan.emptyTestSeconds = 1;
    // Counts 2 and 4 each make one test after the empty test, so three tests end in total.
    ASSERT_EQ(bench.RunCapacity(Settings(1, 0, 0, 1, 1), false, plan), 1) << Log();

    EXPECT_EQ(driver_.LastOptions().requestedSources, kCapacityRequestedSources);
    // After the run the device's own options no longer ask for any sources.
    EXPECT_EQ(device_->deviceOptions().requestedSources, 0u) << "given back";
    ASSERT_EQ(periods.ended.size(), 3u);
    EXPECT_FALSE(periods.ended[0].core.deadline.measured) << "the empty test";
    for (std::size_t step = 1; step < periods.ended.size(); ++step) {
        const platform::MixDeadlineSpan& deadline = periods.ended[step].core.deadline;
        EXPECT_TRUE(deadline.measured) << step;
        // Two readings in 1 s, two periods each, give 4 periods; the longest share is 4 ms of 10
        // ms, which is 0.4.
        EXPECT_EQ(deadline.periods, 4u) << step;
        EXPECT_EQ(deadline.latePeriods, 0u) << step;
        EXPECT_DOUBLE_EQ(deadline.longestMixShare, 0.4) << step;
    }
}

// With no mode on, the run only beeps once and returns 1: nothing is logged, no window is shown
// and no file is written.
TEST_F(DriverTest, NoModeSelectedBeepsOnceAndDoesNothingElse) {
    driver_.AddDevice("Card A", "a.sys");
    BenchDriver& bench = Build();
    EXPECT_EQ(bench.RunBenchmark(Settings(0, 0, 0, 16, 120), false, false), 1);
    EXPECT_EQ(services_.Events(), std::vector<std::string>{"Beep 100 1"});
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(windowEvents_.empty());
    EXPECT_TRUE(XmlFiles().empty());
}

// Whether the window exists and fails to show or no window can be made, the run returns 0 right
// after the DirectDraw line and makes no service calls.
TEST_F(DriverTest, ALoadWindowThatCannotShowStopsTheRunBeforeAnything) {
    driver_.AddDevice("Card A", "a.sys");
    BenchDriver& bench = Build();
    for (const bool exists : {true, false}) {
        windowExists_ = exists;
        windowShows_ = false;
        windowEvents_.clear();
        DeleteLog();
        EXPECT_EQ(bench.RunBenchmark(Settings(1, 0, 0, 16, 1), false, false), 0);
        EXPECT_EQ(Log(), "Initialize DirectDraw 640x480x32\r\n");
        EXPECT_EQ(windowEvents_,
                  exists ? std::vector<std::string>{"show"} : std::vector<std::string>{});
        EXPECT_TRUE(services_.Events().empty());
    }
}

// A batch always runs five steps, at 8, 16, 24 and 32 buffers and then at the card's hardware 3D
// buffer count, which is capped at 128. With no 3D buffers, every 3D set and the last 2D step use
// 0.
TEST_F(DriverTest, BatchRunsFiveCountsEndingWithTheHardware3DBuffers) {
    struct Case {
        std::uint32_t hw3D;
        std::vector<std::string> buffers2D;
        std::vector<std::string> buffers3D;
    };
    const Case cases[] = {
        {0, {"8", "16", "24", "32", "0"}, {"0", "0", "0", "0", "0"}},
        {32, {"8", "16", "24", "32", "32"}, {"8", "16", "24", "32", "32"}},
        {300, {"8", "16", "24", "32", "128"}, {"8", "16", "24", "32", "128"}},
    };
    for (const Case& c : cases) {
        test::ScriptedSoundDriverChoice scoped;
        test::ScriptedSoundDriver& driver = scoped.Driver();
        driver.AddDevice("Card A", "a.sys").HardwareBuffers(300, c.hw3D);
        // Leftover documents from the previous case are removed so that exactly five files can be
        // counted.
        for (const std::string& file : XmlFiles()) std::filesystem::remove(dir_.File(file));
        // ui_ outlives the cases, so only the launches added by this batch are counted.
        const std::size_t launchesBefore = ui_.Launches().size();
        BenchDriver& bench = Build();

        // The 16 buffers in the settings have no effect, because each step uses its own count.
        ASSERT_EQ(bench.RunBatch(Settings(1, 1, 0, 16, 0), false), 1) << c.hw3D;
        const std::string log = Log();
        EXPECT_TRUE(
            log.starts_with("BATCH: START\r\n\r\nBatch: 8 Buffers\r\nInitialize DirectDraw"));
        EXPECT_TRUE(log.ends_with("Restore DirectDraw\r\nBATCH: END.\r\n"));
        ASSERT_EQ(bench.SavedDocuments().size(), 5u);
        std::vector<std::string> buffers2D;
        std::vector<std::string> buffers3D;
        for (const std::string& name : bench.SavedDocuments()) {
            EXPECT_TRUE(name.starts_with("Batch_Kalvona_")) << name;
            const std::vector<SetSummary> sets = ReadSets(name);
            ASSERT_EQ(sets.size(), 3u);
            EXPECT_EQ(sets[0].testMode, "Empty CPU test");  // every step has its own
            EXPECT_EQ(sets[1].results, 1);
            EXPECT_EQ(sets[2].results, 1);  // no buffer, and still sampled
            buffers2D.push_back(sets[1].nBuffers);
            buffers3D.push_back(sets[2].nBuffers);
        }
        EXPECT_EQ(buffers2D, c.buffers2D) << c.hw3D;
        EXPECT_EQ(buffers3D, c.buffers3D) << c.hw3D;
        EXPECT_EQ(XmlFiles().size(), 5u);
        EXPECT_EQ(ui_.Launches().size(), launchesBefore + 5);
        // Only the batch's end beeps.
        EXPECT_EQ(services_.Beeps(), (std::vector<std::string>{"Beep 1000 1", "Beep 500 5"}));
        for (const char* count : {"8", "16", "24", "32"}) {
            EXPECT_NE(log.find(std::string("\nBatch: ") + count + " Buffers\r\n"),
                      std::string::npos);
        }
        bench_.reset();
        audio_.reset();
        device_.reset();
    }
}

// The third create call is the second step's device open, so the batch ends after its 16-buffer
// step: there is no third step, no end line and no beeps, and the first step's document stays
// saved.
TEST_F(DriverTest, ABatchStopsAtItsFirstFailingStep) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32);
    // The second step's device open: the enumeration, then one open per step.
    driver_.FailAt("DirectSoundCreate8", DSERR_NODRIVER, 3);
    BenchDriver& bench = Build();
    EXPECT_EQ(bench.RunBatch(Settings(1, 0, 0, 16, 0), false), 0);
    EXPECT_EQ(bench.LastRunFailure(),
              "The sound device could not be opened: no driver is installed for it.");
    const std::string log = Log();
    EXPECT_NE(log.find("\nBatch: 16 Buffers\r\n"), std::string::npos);
    EXPECT_EQ(log.find("\nBatch: 24 Buffers"), std::string::npos);
    EXPECT_EQ(log.find("BATCH: END."), std::string::npos);
    EXPECT_EQ(bench.SavedDocuments().size(), 1u);
    EXPECT_EQ(XmlFiles().size(), 1u);  // the first step's document remains
    EXPECT_TRUE(services_.Beeps().empty());
    // The failure leaves the device open, so it is released before the next run.
    device_->ReleaseDevice();
    // The next run that goes through has no failure to tell.
    EXPECT_EQ(bench.RunBenchmark(Settings(1, 0, 0, 16, 0), false, false), 1);
    EXPECT_EQ(bench.LastRunFailure(), "");
}

}  // namespace
}  // namespace kalvona::bench
