// --processes N: the whole measurement (modes, counts, settings, rounds) N times, each in a
// fresh process of the program, one after the other. A process's mixing cost differs from
// another's far more than readings within one process differ (where its memory lands, which
// cache sets it shares), so a figure from one process has an uncertainty that no process can
// see by itself; the spread over fresh processes is that uncertainty.
//
// Each process runs the command line as given without --processes, keeps its documents, JSON
// and terminal output as a run of its own, and hands its cost-per-voice lines to the parent
// through a report file (kSweepReportEnvironment). The parent ends with one table and one
// JSON: per setting and mode, the cost per voice as the mean over the processes (each
// process's figure is the mean of its rounds' slopes) with its 95 % interval (Student's t
// over the processes), the processes' own figures, a warning when they differ by more than
// kUnstableSpread of their mean, and, with several settings, each setting relative to the
// first (the ratio taken within each round and process, then averaged the same way).
#pragma once

#include <QJsonDocument>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "bench_app/command_line.h"
#include "bench_app/mix_sweep.h"

namespace kalvona::bench_app {

// Where a process started by --processes writes its report (set by the parent only).
inline constexpr const char* kSweepReportEnvironment = "KALVONA_SWEEP_REPORT";
// The processes' figures differ by more than this share of their mean: "unstable".
inline constexpr double kUnstableSpread = 0.10;

struct ProcessAggregateRow {
    std::string setting;
    std::string mode;
    // The cost per voice of each process (µs per second, the mean of its rounds' slopes);
    // processes without a line for this setting and mode are missing.
    std::vector<double> perProcess;
    std::optional<MeanInterval> cost;  // none when no process had a line
    bool unstable = false;             // max − min over kUnstableSpread of the mean
    double spread = 0.0;               // (max − min) / mean
    // Relative to the first setting of the same mode (none for that setting itself and with
    // one setting): each process's mean ratio over its rounds, and their mean and interval.
    std::vector<double> relativePerProcess;
    std::optional<MeanInterval> relative;
};

// Setting and mode in the order first seen over `processes` (each one process's results).
std::vector<ProcessAggregateRow> AggregateProcesses(
    const std::vector<std::vector<SweepResult>>& processes);

// The end table, with line ends, and the warnings after it:
//   Over 3 processes (cost per voice in processor µs per second of sound, 95 % interval
//   over the processes):
//     setting  mode  per voice (95 %)  relative to the first (95 %)  processes
//     ...      DirectSound 2D   253.1 (248.9 to 257.3)   3.83 × ± 0.05 (95 %)   250.2 253.0 256.1
//   unstable: hrtf on ..., DirectSound 2D: the processes differ by 23 % of their mean (limit
//   10 %); check for other work on the machine, frequency scaling (the governor) and steal time
std::string AggregateTable(const std::vector<ProcessAggregateRow>& rows, int processes);

// The aggregate JSON: version, date (ISO 8601 with offset), processes, arguments (of each
// process), and rows: setting, mode, perVoiceUs, low, high, processes (per-process slopes),
// unstable, and relative (null, or ratio, low, high, processes).
QJsonDocument AggregateJson(const std::vector<ProcessAggregateRow>& rows, int processes,
                            const std::vector<std::string>& arguments);

// The report a process of --processes leaves for its parent, and its reading.
bool WriteSweepReport(const std::string& path, const std::vector<SweepResult>& results,
                      std::string& error);
bool ReadSweepReport(const std::string& path, std::vector<SweepResult>& results,
                     std::string& error);

// `arguments` without --processes and its value.
std::vector<std::string> WithoutProcessesOption(const std::vector<std::string>& arguments);

// Runs options.processes processes of the program (the KalvonaCpuBench beside the running
// executable) with `arguments` less --processes, in turn; ends at the first that fails, with
// its exit status. The table goes to `out`, progress and warnings to `err`; the aggregate
// JSON ("Processes_Kalvona_<date>.json", never over anything) into --output-dir or the
// current directory.
int RunProcesses(const std::vector<std::string>& arguments, const RunOptions& options,
                 std::ostream& out, std::ostream& err);

}  // namespace kalvona::bench_app
