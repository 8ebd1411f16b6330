// A benchmark run's settings record and the test plan: the empty test and then each selected
// mode in the order of the test modes' rows (test_modes.h), and how a batch repeats the run
// over several buffer counts.
#pragma once

#include <array>
#include <cstdint>

#include "bench/plan/test_modes.h"

namespace kalvona {

// The settings of one run, filled from the main window's controls and passed by value.
// The member defaults are the window's defaults.
struct BenchSettings {
    int deviceIndex = 0;     // index into the device table (= position in the device list)
    int sampleRate = 44100;  // requested rate in Hz; the device open clamps it
    ModeSelection modes = ModeSelection::All();  // a run starts only with one at least
    int bufferCount = 16;   // looping buffers per mode test; a batch overwrites it
    int testSeconds = 120;  // length of every timed measurement, in seconds
};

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
