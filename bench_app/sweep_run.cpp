/*
 * Runs the benchmark, batch or capacity test once per mix-settings combination and round, logging
 * and printing each combination and the voice-cost fits of each run. A run whose driver result is
 * 0 ends the sweep at once with 0. Otherwise every run adds a row, and a table compares the rows
 * when there are several. A child of --processes also writes the rows to the file named in
 * kSweepReportEnvironment.
 */
#include "bench_app/sweep_run.h"

#include <cstdlib>
#include <ostream>

#include "bench_app/process_runs.h"
#include "common/log.h"

namespace kalvona::bench_app {

bench::CapacityPlan CommandLineCapacityPlan(const RunOptions& options) {
    bench::CapacityPlan plan;
    plan.counts = bench::CapacityCounts(bench::kCapacityMaxVoices);
    plan.testSeconds = options.testSeconds.value_or(bench::kCapacityDefaultSeconds);
    // The empty test lasts as long as each counted test.
    plan.emptyTestSeconds = plan.testSeconds;
    return plan;
}

int RunSweep(SweepRun& run, const BenchSettings& settings, const RunOptions& options,
             std::ostream& out, std::ostream& err) {
    const bool withSettings = options.mix.Any();
    // With no combinations the loop still makes one pass, run on library defaults; rounds repeat
    // only when mix settings were given.
    const std::size_t combinations = run.combinations.empty() ? 1 : run.combinations.size();
    const int rounds = withSettings ? options.mix.rounds : 1;
    const bench::CapacityPlan plan = CommandLineCapacityPlan(options);
    std::vector<SweepResult> results;
    for (int round = 1; round <= rounds; ++round) {
        for (std::size_t i = 0; i < combinations; ++i) {
            std::optional<platform::MixReport> report;
            if (withSettings) {
                run.device.deviceOptions().mix = run.combinations[i];
                report = run.reports[i];
                // The description goes to the log, to `out` and to `err`, so each stream shows
                // which settings the following figures belong to.
                const std::string described = DescribeReport(*report, run.voicesRate);
                WriteLogF("\nMix settings: %s\n", described.c_str());
                out << "Mix settings (round " << round << " of " << rounds << "): " << described
                    << '\n'
                    << std::flush;
                err << "Mix settings (round " << round << " of " << rounds << "): " << described
                    << '\n'
                    << std::flush;
            }
            // Outputs learn this run's mix report, capacity mode and voices rate before it starts.
            run.outputs.StartSeries({report, options.capacity, run.voicesRate});
            // Cleared so the fits printed below cover only this run.
            run.progress.ClearVoiceCosts();
            const int result =
                options.capacity ? run.driver.RunCapacity(settings, options.externalWave, plan)
                : options.batch  ? run.driver.RunBatch(settings, options.externalWave)
                                 : run.driver.RunBenchmark(settings, false, options.externalWave);
            run.progress.Finish();
            const auto fits = run.progress.VoiceCosts().Fits();
            out << bench::VoiceCostTable(fits) << std::flush;
            if (result == 0) {
                // The device must not keep this combination's mix settings once the sweep returns.
                run.device.deviceOptions().mix = {};
                return 0;
            }
            // Without mix settings the row is labelled "library defaults".
            results.push_back(
                {round, report ? DescribeReport(*report, run.voicesRate) : "library defaults",
                 fits});
        }
    }
    run.device.deviceOptions().mix = {};
    // Example: 2 combinations over 3 rounds give 6 rows; a single run prints no table.
    if (combinations > 1 || rounds > 1) out << SweepTable(results, rounds);
    // One of the processes of --processes: the lines go to the parent too.
    if (const char* report = std::getenv(kSweepReportEnvironment);
        report != nullptr && *report != '\0') {
        std::string error;
        if (!WriteSweepReport(report, results, error)) {
            err << kProgramName << ": cannot write the report for the parent process: " << error
                << '\n';
            // A failed write to the parent is reported on `err` and returns 0 instead of 1.
            return 0;
        }
    }
    return 1;
}

}  // namespace kalvona::bench_app
