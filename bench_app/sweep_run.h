// The runs of one --run command: a single run, a batch or a capacity run, once per mixer
// setting combination and round (mix_sweep.h), each followed by its cost-per-voice table, and
// the comparison table at the end when there was more than one.
#pragma once

#include <iosfwd>
#include <vector>

#include "bench/device/bench_device.h"
#include "bench/run/bench_driver.h"
#include "bench_app/command_line.h"
#include "bench_app/console_progress.h"
#include "bench_app/run_outputs.h"
#include "platform/sound/mix_settings.h"

namespace kalvona::bench_app {

struct SweepRun {
    bench::BenchDriver& driver;
    bench::BenchDevice& device;  // the driver's: each run's devices open with its settings
    ConsoleProgress& progress;
    RunOutputs& outputs;  // the file outputs chosen
    // Parallel: the combinations asked for and what the library reported for each (empty
    // reports when no mixer setting was given).
    std::vector<platform::MixSettings> combinations;
    std::vector<platform::MixReport> reports;
    std::uint32_t voicesRate = 0;  // Hz, the rate the test voices play at
};

// The capacity plan of a command line: the ramp up to the benchmark's buffer slots, --seconds
// (default kCapacityDefaultSeconds) per step and for the empty test.
bench::CapacityPlan CommandLineCapacityPlan(const RunOptions& options);

// Runs everything; the driver's result (1, or 0 at the first failed run, after which nothing
// more runs). Progress and notes on `err`, tables on `out`.
int RunSweep(SweepRun& run, const BenchSettings& settings, const RunOptions& options,
             std::ostream& out, std::ostream& err);

}  // namespace kalvona::bench_app
