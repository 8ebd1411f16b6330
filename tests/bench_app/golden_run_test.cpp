// Golden outputs of whole runs: a run on the scripted sound driver, with clocks, load readings,
// thread times and kernel figures that follow the scripted time, written by every reporter a
// command-line run has (the results document, its JSON twin, the console's progress and
// summary) and by the log. Each output is compared byte for byte with its file under
// tests/bench_app/golden/, named "<case>.<file written>" or "<case>.<out|err|log|files>" (the
// listing of the run's directory); the temporary directory of the run stands
// there as "<dir>".
//
// To write the golden files anew (after a deliberate change of an output), run
//   KALVONA_UPDATE_GOLDEN=1 build/default/bin/kalvona_bench_app_tests --gtest_filter='GoldenRun*'
// and review the difference in git before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/device/audio_thread.h"
#include "bench/device/bench_device.h"
#include "bench/run/bench_driver.h"
#include "bench/run/capacity_run.h"
#include "bench/run/load_window.h"
#include "bench/machine/machine_facts.h"
#include "bench/results/results_document.h"
#include "bench/run/file_outputs.h"
#include "bench_app/console_progress.h"
#include "tests/bench/support/engine_fixture.h"

namespace kalvona::bench_app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kGoldenDirectory = KALVONA_GOLDEN_DIR;
constexpr const char* kUpdateVariable = "KALVONA_UPDATE_GOLDEN";
constexpr const char* kCpu = "Golden CPU 2400.00 Mhz";

// The stepped clocks, and everything the load meter and the attribution read from the kernel
// made a function of the scripted time t (ms): two processors whose idle threads ran
// 0.9 t - 4 t^2 / 10^6 ms (so the load creeps up from 10 % as the run goes on), a mixer,
// an audio thread, another thread of ours and a sound server with a fixed share each, and
// 0.5 % interrupt time and 1.5 % steal per processor.
class GoldenServices final : public test::SteppedClockServices {
  public:
    std::vector<int> AvailableProcessors() override { return {0, 1}; }
    std::optional<uint64_t> NativeThreadCpuTimeNs(std::thread::native_handle_type) override {
        const uint64_t t = NowMs();
        return t * 900000 - 4 * t * t;
    }
    bool ReadProcessorTimes(std::vector<platform::ProcessorTimes>& times) override {
        times.clear();
        for (const int cpu : {0, 1}) {
            platform::ProcessorTimes one;
            one.processor = cpu;
            one.irq = NowMs() * 2500;
            one.softirq = NowMs() * 2500;
            one.steal = NowMs() * 15000;
            times.push_back(one);
        }
        return true;
    }
    std::optional<bool> KernelAccountsIrqTime() override { return true; }
    bool ReadOwnThreadTimes(std::vector<platform::TaskTime>& threads) override {
        const uint64_t t = NowMs();
        threads = {{101, "kalvona-soft", t * 60000},
                   {102, "kalvona-audio", t * 8000},
                   {103, "KalvonaCpuBench", t * 4000},
                   {104, "kalvona-idle0", t * 900000}};
        return true;
    }
    std::vector<platform::ProcessTime> FindProcessTimes(const std::vector<std::string>&) override {
        return {{7, "pipewire", NowMs() * 12000}};
    }
};

enum class RunKind { Single, Batch, Capacity };

struct GoldenCase {
    const char* name;
    RunKind kind;
    int run2D, run3DHardware, runEax;
    int bufferCount;
    int testSeconds;
    // Files made before the run, so that the document and its JSON twin take numbered names.
    std::vector<std::string> takenNames;
    // The run's current directory takes no file: the document is kept in the run's directory
    // as the recovery directory.
    bool unwritable = false;
};

// In a failure's message: the case's name rather than its bytes.
void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class GoldenRunTest : public test::EngineTest {
  protected:
    // Checks `actual` against the golden file `name`, or writes it there when asked to.
    void ExpectGolden(const std::string& name, const std::string& actual) {
        const fs::path golden = fs::path(kGoldenDirectory) / name;
        if (std::getenv(kUpdateVariable) != nullptr) {
            fs::create_directories(golden.parent_path());
            std::ofstream(golden, std::ios::binary) << actual;
            return;
        }
        ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; see this file's head comment";
        EXPECT_EQ(actual, ReadBytes(golden)) << "differs from " << golden;
    }

    std::string Placeholders(const std::string& text) const {
        return ReplaceAll(text, dir_.Path().string(), "<dir>");
    }

    void RunCase(const GoldenCase& c);

    GoldenServices golden_;
    platform::ScopedSystemServices scopedGolden_{golden_};
};

void GoldenRunTest::RunCase(const GoldenCase& c) {
    std::optional<test::ScopedCurrentDir> elsewhere;
    if (c.unwritable) {
        const std::string unwritable = test::UnwritableDirectory();
        if (unwritable.empty()) GTEST_SKIP() << "no directory here refuses files to this user";
        elsewhere.emplace(unwritable);
    }
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32).SupportEax({2});
    for (const std::string& name : c.takenNames) std::ofstream(dir_.File(name)) << "taken\n";
    bench::BenchDevice& device = MakeDevice();
    bench::AudioThread audio(device, 1ms);
    ASSERT_TRUE(audio.Start());

    BenchSettings settings;
    settings.modes.Set(BenchMode::Mode2D, c.run2D != 0);
    settings.modes.Set(BenchMode::Mode3DHardware, c.run3DHardware != 0);
    settings.modes.Set(BenchMode::Mode3DEax, c.runEax != 0);
    settings.bufferCount = c.bufferCount;
    settings.testSeconds = c.testSeconds;

    std::ostringstream out;
    std::ostringstream err;
    ResultsWriter results(kCpu);
    results.SetUserInterface(&ui_);
    results.SetStylesheetSource("");
    results.SetAnalyzerProgram("");
    results.SetCompanionExtensions({".json"});
    results.SetRecoveryDirectories({dir_.Path().string()});
    results.SetNoticeSink([&err](const std::string& text) { err << "notice: " << text << '\n'; });
    device.SetCurrentDevice(0);
    audio.SetEnabled(true);

    bench::DriverOptions options;
    options.calibrationIterations = 2000;
    options.machine =
        bench::MachineFacts{"Golden processor", "tsc", "performance", "KVM", true, "golden-host"};
    options.logCoreFigures = true;
    bench::BenchDriver driver(device, audio, results, bench::ConsoleLoadWindows(), options);

    // Wired as a command-line run with --json wires them.
    ConsoleProgress progress(err, false);
    progress.PrintSummaries(out, bench::MachineFactLines(*options.machine));
    int saves = 0;
    const LocalTimeSource clock = [&saves] {
        LocalTime time{2026, 12, 14, 16, 0, 0};
        time.second = saves++;
        return time;
    };
    results.SetTimeSource(clock);
    bench::RunContext context;
    context.machine = *options.machine;
    context.cpuDescription = results.CpuDescription();
    context.device = device.Device(0);
    context.settings = settings;
    context.batch = c.kind != RunKind::Single;
    const std::unique_ptr<bench::FileReporter> json = bench::FindFileOutput("json")->make(context);
    driver.AddReporter(*json);
    driver.AddReporter(progress);
    json->OnSeriesStarted({std::nullopt, c.kind == RunKind::Capacity});

    bench::CapacityPlan plan;
    plan.counts = {8, 16, 24};
    plan.testSeconds = c.testSeconds;
    plan.emptyTestSeconds = c.testSeconds;
    const int result = c.kind == RunKind::Capacity ? driver.RunCapacity(settings, false, plan)
                       : c.kind == RunKind::Batch  ? driver.RunBatch(settings, false)
                                                   : driver.RunBenchmark(settings, false, false);
    progress.Finish();
    audio.Terminate();
    device.ShutdownDevice();
    EXPECT_EQ(result, 1);

    // Every file the run wrote, in name order, each as its own golden output.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string listing;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        listing += name + '\n';
        const std::string extension = file.extension().string();
        if (extension != ".xml" && extension != ".json") continue;
        if (ReadBytes(file) == "taken\n") continue;
        ExpectGolden(std::string(c.name) + "." + name, Placeholders(ReadBytes(file)));
    }
    ExpectGolden(std::string(c.name) + ".files", listing);
    ExpectGolden(std::string(c.name) + ".out", Placeholders(out.str()));
    // The boxes the user was shown go with the terminal's text.
    std::string boxes;
    for (const test::RecordedMessage& box : ui_.Messages()) {
        boxes += "box \"" + box.title + "\": " + box.text + '\n';
    }
    ExpectGolden(std::string(c.name) + ".err", Placeholders(err.str() + boxes));
    ExpectGolden(std::string(c.name) + ".log", Placeholders(Log()));
}

const GoldenCase kCases[] = {
    {"single", RunKind::Single, 1, 1, 1, 3, 2, {}},
    {"batch", RunKind::Batch, 1, 0, 0, 0, 1, {}},
    {"capacity", RunKind::Capacity, 1, 0, 1, 0, 1, {}},
    // The second's document and JSON names are taken: both are numbered.
    {"numbered",
     RunKind::Single,
     1,
     0,
     0,
     4,
     1,
     {"Kalvona_Monday_14_December_2026_16_00_00.xml",
      "Kalvona_Monday_14_December_2026_16_00_00_2.json"}},
    {"unsaved", RunKind::Single, 1, 0, 0, 2, 1, {}, true},
    // Each step of the ramp is reported with the mode's empty test, saved or not.
    {"capacity_unsaved", RunKind::Capacity, 1, 0, 0, 0, 1, {}, true},
};

class GoldenRun : public GoldenRunTest, public testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenRun, EveryReporterWritesItsGoldenOutput) {
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Runs, GoldenRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GoldenCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace kalvona::bench_app
