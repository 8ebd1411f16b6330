// A benchmark run's settings record, its test modes and the test plan: which tests a run
// consists of, in which order, and how a batch repeats the run over several buffer counts.
#pragma once

#include <array>
#include <cstdint>

#include "results_format/results_format.h"

namespace kalvona {

// The mode of one test and, for the buffers, their kind.
enum class BenchMode : std::uint32_t {
    Mode2D = 0,
    Mode3DSoftware = 1,  // device report only; the test plan has no step for it
    Mode3DHardware = 2,
    Mode3DEax = 3,
    Mode3DLocHardware = 4,  // a buffer kind of the device report; never a test mode
};

// The settings of one run, filled from the main window's controls and passed by value.
// The member defaults are the window's defaults.
struct BenchSettings {
    int deviceIndex = 0;     // index into the device table (= position in the device list)
    int sampleRate = 44100;  // requested rate in Hz; the device open clamps it
    int run2D = 1;           // 0 or 1
    int run3DHardware = 1;   // 0 or 1
    int runEax = 1;          // 0 or 1
    int bufferCount = 16;    // looping buffers per mode test; a batch overwrites it
    int testSeconds = 120;   // length of every timed measurement, in seconds
};

// Text of the results document's TestMode element; empty for Mode3DLocHardware.
const char* TestModeName(BenchMode mode);
inline constexpr const char* kEmptyTestModeName = results_format::kEmptyTestMode.data();

// The word the device open logs for a mode (" use2D", ...); empty for Mode3DLocHardware.
const char* ModeLogWord(BenchMode mode);

// A run starts only when at least one mode is selected.
bool AnyModeSelected(const BenchSettings& settings);

// One step of the test plan. The empty test (Test0) always runs and has no mode.
struct PlanStep {
    const char* logLine;  // written before the step, whether it runs or not
    bool hasMode;
    BenchMode mode;
    int BenchSettings::*flag;  // the settings field that selects the step; null for Test0
    int resultSet;             // 0 = empty test, 1 = Mode2D, 2 = Mode3DHardware, 3 = Mode3DEax
};

// Test0, Test1, Test3, Test4 in plan order. The numbers skip 2: the plan never runs
// Mode3DSoftware.
const std::array<PlanStep, 4>& TestPlan();

// Whether `step` runs under `settings`.
bool StepRuns(const PlanStep& step, const BenchSettings& settings);

// Buffers that a mode test really plays: for the 3D modes not more than the device's free
// hardware 3D buffers, and never more than the 128 buffer slots. Comparisons are unsigned,
// so a negative request counts as a huge one.
inline constexpr std::uint32_t kBufferSlots = 128;
std::uint32_t EffectiveBufferCount(int bufferCount, BenchMode mode, std::uint32_t hw3DBuffers);

// The five buffer counts of a batch: 8, 16, 24, 32 and the device's free hardware 3D
// buffers (as recorded in the device table, at most 128).
std::array<int, 5> BatchBufferCounts(std::uint32_t hw3DBuffers);

// Each test stores at most this many samples, taken about every 500 ms.
inline constexpr std::size_t kMaxSamplesPerTest = 1024;

// The longest test time whose samples fit the store: one sample at the start and one
// about every 500 ms after it gives 2 × 511 + 1 = 1023 samples, with one to spare for
// a short sleep.
inline constexpr int kMaxTestSeconds = 511;
// The shortest test time the command line takes: 1 s gives a test its first reading at once
// and a second about 500 ms later, the fewest from which a spread can be told. (The window
// keeps its field's rule: an empty field runs tests of one reading.)
inline constexpr int kMinTestSeconds = 1;

// The test time of a run. Requests beyond kMaxTestSeconds are cut to it (a longer test
// could not keep its samples), negative ones to 0; the product with 1000 is then always
// well inside 32 bits. `limited` tells the caller to let the user know.
struct TestTime {
    int seconds;
    std::uint32_t milliseconds;
    bool limited;
};
TestTime PlanTestTime(int testSeconds);

// The line the driver logs (and the window shows) when a test time was cut.
inline constexpr const char* kTestTimeLimitedFormat =
    "Benchmark time limited to %d sec. (a test keeps at most 1024 samples)\n";

}  // namespace kalvona
