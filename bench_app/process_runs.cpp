/*
 * Runs the whole measurement several times, each in a fresh child process, and combines the
 * results. RunProcesses starts the program beside the running executable once per process, one
 * after the other. Each child gets the command line without --processes and a report path in
 * kSweepReportEnvironment. The child writes its SweepResult lines as JSON (WriteSweepReport), and
 * the parent reads them back (ReadSweepReport). AggregateProcesses then reduces them to one row
 * per setting and mode, which AggregateTable and AggregateJson print and save. The `interrupted`
 * flag is shared with the signal handler and is only watched while an InterruptScope is alive, so
 * RunProcesses installs the scope before its loop.
 */
#include "bench_app/process_runs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <ostream>
#include <system_error>

#include "bench/measure/voice_cost_fit.h"
#include "bench/results/atomic_file.h"
#include "bench/results/results_time.h"
#include "kalvona_version.h"
#include "platform/ui/user_interface.h"

// The POSIX process environment; it is copied to each child with the report variable replaced.
extern char** environ;

namespace kalvona::bench_app {
namespace {

namespace fs = std::filesystem;

// Written for a row without a cost, so that NumberOrNull turns it into a JSON null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Output longer than 511 characters is cut at that length by snprintf; the result always ends
// within the buffer.
template <class... Args>
std::string Printf(const char* format, Args... args) {
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

// The cost per voice of `mode` in one result; none without a line.
std::optional<double> Slope(const SweepResult& result, const std::string& mode) {
    // Only a valid fit counts, and the first fit with the mode's name wins; a mode whose fit is
    // invalid gives no slope rather than a zero.
    for (const auto& [name, fit] : result.fits) {
        if (name == mode && fit.valid) return fit.costPerVoiceUs;
    }
    return std::nullopt;
}

// JSON has no NaN or infinity, so non-finite values are written as null. An example is the low and
// high of a MeanInterval over a single value.
QJsonValue NumberOrNull(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}

QJsonArray Numbers(const std::vector<double>& values) {
    QJsonArray array;
    for (const double v : values) array.append(v);
    return array;
}

QString Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "253.1 (248.9 to 257.3)", or without an interval "253.1".
std::string CostText(const MeanInterval& cost) {
    // MeanInterval leaves low and high NaN below two values, so a one-process cost prints as the
    // plain mean.
    if (!std::isfinite(cost.low)) return Printf("%.1f", cost.mean);
    return Printf("%.1f (%.1f to %.1f)", cost.mean, cost.low, cost.high);
}

// SIGINT or SIGTERM while a process runs: it gets the signal too (it shares the terminal or
// is told by the parent) and ends as an interrupted run does; no further process starts.
volatile std::sig_atomic_t interrupted = 0;
// Only sets the flag; the loop in RunProcesses reads it after the child has ended.
void OnInterrupt(int) {
    interrupted = 1;
}

// Installs OnInterrupt for SIGINT and SIGTERM and restores the previous handlers on destruction.
// sa_flags stay zero (no SA_RESTART), so a signal makes waitpid fail with EINTR, which RunProcess
// waits through.
class InterruptScope {
  public:
    InterruptScope() {
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt_);
        sigaction(SIGTERM, &action, &previousTerm_);
    }
    ~InterruptScope() {
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

  private:
    // The handlers in place before the scope, put back by the destructor.
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

// Starts `program` with `arguments` and the report variable set to `reportPath`, and waits for
// it; its exit status (128 + the signal when a signal ended it), or −1 with `error` when it
// could not be started.
int RunProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& reportPath, std::string& error) {
    // Drops any inherited report variable before appending the new one, so the child sees exactly
    // one. The prefix includes the '=', so a variable whose name only starts with the same text is
    // kept.
    std::vector<std::string> environment;
    const std::string prefix = std::string(kSweepReportEnvironment) + "=";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) environment.push_back(*entry);
    }
    environment.push_back(prefix + reportPath);
    // envp and argv point into the strings of `environment` and `argvText`, which are not changed
    // again until posix_spawn has returned.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // argv[0] is the program path itself, followed by the arguments.
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argvText) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so that value is what gets
    // worded.
    const int spawned =
        posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (spawned != 0) {
        error = "cannot start " + program + ": " + std::generic_category().message(spawned);
        return -1;
    }
    int status = 0;
    // A signal interrupts waitpid but the child keeps running. The loop retries so that the child
    // can finish and save its report before the parent looks at the status.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "cannot wait for " + program + ": " + std::generic_category().message(errno);
            return -1;
        }
        // The process got the signal too; wait for it to save what it has.
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGTERM (15) gives 128 + 15 = 143; any other non-exit status gives 128.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// A private folder for the processes' reports, removed when the run ends.
class ReportFolder {
  public:
    // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only access. On
    // failure path_ stays empty and errno is left for the caller to word.
    ReportFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/kalvona-processes-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ReportFolder() {
        std::error_code ignored;
        // Removes every process report together with the folder.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ReportFolder(const ReportFolder&) = delete;
    ReportFolder& operator=(const ReportFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

// Works in two passes. The first pass collects each distinct (setting, mode) pair in first-seen
// order over all processes. The second pass, per row and per process, averages that process's
// round slopes into one figure; for example, rounds of 250 and 256 give 253.
std::vector<ProcessAggregateRow> AggregateProcesses(
    const std::vector<std::vector<SweepResult>>& processes) {
    std::vector<ProcessAggregateRow> rows;
    for (const std::vector<SweepResult>& results : processes) {
        for (const SweepResult& result : results) {
            for (const auto& [mode, fit] : result.fits) {
                const bool known = std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                    return row.setting == result.setting && row.mode == mode;
                });
                if (known) continue;
                ProcessAggregateRow row;
                row.setting = result.setting;
                row.mode = mode;
                rows.push_back(std::move(row));
            }
        }
    }
    for (ProcessAggregateRow& row : rows) {
        for (const std::vector<SweepResult>& results : processes) {
            std::vector<double> slopes;
            for (const SweepResult& result : results) {
                if (result.setting != row.setting) continue;
                if (const std::optional<double> slope = Slope(result, row.mode)) {
                    slopes.push_back(*slope);
                }
            }
            // A process without a line for this row adds nothing, so perProcess and
            // relativePerProcess can hold fewer entries than there are processes.
            if (!slopes.empty()) row.perProcess.push_back(MeanWithInterval(slopes).mean);
            const std::vector<double> ratios = RelativeRatios(results, row.setting, row.mode);
            if (!ratios.empty()) row.relativePerProcess.push_back(MeanWithInterval(ratios).mean);
        }
        if (!row.perProcess.empty()) {
            row.cost = MeanWithInterval(row.perProcess);
            const auto [low, high] =
                std::minmax_element(row.perProcess.begin(), row.perProcess.end());
            // Example: per-process figures 230 and 290 have mean 260 and spread 60 / 260 ≈ 0.23,
            // above kUnstableSpread (0.10), so the row is unstable. A mean of zero or below gives
            // spread 0.
            row.spread = row.cost->mean > 0 ? (*high - *low) / row.cost->mean : 0.0;
            // A single process has no spread to judge, so it is never marked unstable.
            row.unstable = row.perProcess.size() > 1 && row.spread > kUnstableSpread;
        }
        if (!row.relativePerProcess.empty())
            row.relative = MeanWithInterval(row.relativePerProcess);
    }
    return rows;
}

std::string AggregateTable(const std::vector<ProcessAggregateRow>& rows, int processes) {
    std::string text = Printf(
        "Over %d processes (cost per voice in processor µs per second of sound; 95 %% "
        "interval over the processes):\n",
        processes);
    // The setting column is at least as wide as its header "setting" (7 characters).
    int width = 7;
    for (const ProcessAggregateRow& row : rows)
        width = std::max(width, static_cast<int>(row.setting.size()));
    // The relative column appears only when some row has a relative figure, that is, with more
    // than one setting.
    const bool relatives = std::any_of(rows.begin(), rows.end(),
                                       [](const auto& row) { return row.relative.has_value(); });
    text += Printf("  %-*s %-22s %-28s", width, "setting", "mode", "per voice (95 %)");
    if (relatives) text += Printf(" %-28s", "relative to the first");
    text += " processes\n";
    // Warnings are gathered separately and appended after the last row, so the table stays
    // contiguous.
    std::string warnings;
    for (const ProcessAggregateRow& row : rows) {
        text += Printf("  %-*s %-22s %-28s", width, row.setting.c_str(), row.mode.c_str(),
                       row.cost ? CostText(*row.cost).c_str() : "no line");
        if (relatives) {
            text += Printf(" %-28s", row.relative ? RelativeText(*row.relative).c_str() : "-");
        }
        std::string each;
        for (const double slope : row.perProcess) each += Printf(" %.1f", slope);
        // "-" when no process had a line for this row.
        text += (each.empty() ? std::string(" -") : each) + "\n";
        if (row.unstable) {
            warnings += Printf(
                "unstable: %s, %s: the processes differ by %.0f %% of their mean (limit %.0f "
                "%%); the result may be unstable: check for other work on the machine, "
                "frequency scaling (the governor) and steal time\n",
                row.setting.c_str(), row.mode.c_str(), row.spread * 100, kUnstableSpread * 100);
        }
    }
    return text + warnings;
}

QJsonDocument AggregateJson(const std::vector<ProcessAggregateRow>& rows, int processes,
                            const std::vector<std::string>& arguments) {
    QJsonArray entries;
    for (const ProcessAggregateRow& row : rows) {
        QJsonObject entry{
            {"setting", Text(row.setting)},
            {"mode", Text(row.mode)},
            {"perVoiceUs", NumberOrNull(row.cost ? row.cost->mean : kNaN)},
            {"low", NumberOrNull(row.cost ? row.cost->low : kNaN)},
            {"high", NumberOrNull(row.cost ? row.cost->high : kNaN)},
            {"processes", Numbers(row.perProcess)},
            {"unstable", row.unstable},
        };
        if (row.relative) {
            entry["relative"] = QJsonObject{
                {"ratio", NumberOrNull(row.relative->mean)},
                {"low", NumberOrNull(row.relative->low)},
                {"high", NumberOrNull(row.relative->high)},
                {"processes", Numbers(row.relativePerProcess)},
            };
        } else {
            // An explicit null keeps the same keys on every row.
            entry["relative"] = QJsonValue();
        }
        entries.append(entry);
    }
    QJsonArray args;
    for (const std::string& argument : arguments) args.append(Text(argument));
    // The date is converted to the current UTC offset, so the ISO string carries the offset.
    return QJsonDocument(QJsonObject{
        {"version", QStringLiteral("KalvonaCpuBench ") + QString::fromLatin1(kSuiteVersion)},
        {"date", QDateTime::currentDateTime()
                     .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                     .toString(Qt::ISODate)},
        {"processes", processes},
        {"arguments", args},
        {"rows", entries},
    });
}

// Only round, setting and each fit's mode, validity and cost per voice are kept: the fields Slope
// and RelativeRatios read. The atomic write means the parent finds either the whole report or
// none.
bool WriteSweepReport(const std::string& path, const std::vector<SweepResult>& results,
                      std::string& error) {
    QJsonArray entries;
    for (const SweepResult& result : results) {
        QJsonArray fits;
        for (const auto& [mode, fit] : result.fits) {
            fits.append(QJsonObject{{"mode", Text(mode)},
                                    {"valid", fit.valid},
                                    {"costPerVoiceUs", fit.costPerVoiceUs}});
        }
        entries.append(QJsonObject{
            {"round", result.round}, {"setting", Text(result.setting)}, {"fits", fits}});
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{"results", entries}}).toJson();
    const AtomicWriteResult written = WriteFileAtomically(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!written.Ok()) error = std::generic_category().message(written.error);
    return written.Ok();
}

bool ReadSweepReport(const std::string& path, std::vector<SweepResult>& results,
                     std::string& error) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        // Also the case of a child that exited successfully without writing a report.
        error = "no report";
        return false;
    }
    // A report holds a few lines per setting and round: far below this.
    constexpr qint64 kMaxReportBytes = 16 << 20;
    // A larger file is read only up to the limit, so its JSON then fails to parse and is refused.
    const QByteArray bytes = file.read(kMaxReportBytes);
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = "the report is not readable";
        return false;
    }
    // Cleared only after the document parsed. Missing fields read as round 0, an empty setting and
    // an invalid fit, which Slope ignores.
    results.clear();
    for (const QJsonValue& value : document.object().value(QStringLiteral("results")).toArray()) {
        const QJsonObject entry = value.toObject();
        SweepResult result;
        result.round = entry.value(QStringLiteral("round")).toInt();
        result.setting = entry.value(QStringLiteral("setting")).toString().toStdString();
        for (const QJsonValue& fitValue : entry.value(QStringLiteral("fits")).toArray()) {
            const QJsonObject object = fitValue.toObject();
            bench::VoiceCostFit fit;
            fit.valid = object.value(QStringLiteral("valid")).toBool();
            fit.costPerVoiceUs = object.value(QStringLiteral("costPerVoiceUs")).toDouble();
            result.fits.emplace_back(object.value(QStringLiteral("mode")).toString().toStdString(),
                                     fit);
        }
        results.push_back(std::move(result));
    }
    return true;
}

std::vector<std::string> WithoutProcessesOption(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Skips the option's value too; when --processes is the last argument, the increment moves
        // past the end and the loop stops.
        if (arguments[i] == "--processes") {
            ++i;  // and its value
            continue;
        }
        if (arguments[i].starts_with("--processes=")) continue;
        kept.push_back(arguments[i]);
    }
    return kept;
}

int RunProcesses(const std::vector<std::string>& arguments, const RunOptions& options,
                 std::ostream& out, std::ostream& err) {
    // The child is always the program named kProgramName in the running executable's own
    // directory, not whatever `arguments` starts with.
    const std::string program =
        (fs::path(platform::OwnExecutablePath()).parent_path() / kProgramName).string();
    const std::vector<std::string> processArguments = WithoutProcessesOption(arguments);
    ReportFolder folder;
    if (folder.Path().empty()) {
        err << kProgramName
            << ": cannot make a folder for the processes' reports: " << std::strerror(errno)
            << '\n';
        return kExitFailure;
    }
    InterruptScope interrupts;
    // Cleared in case an earlier call left it set.
    interrupted = 0;
    std::vector<std::vector<SweepResult>> processes;
    for (int i = 1; i <= options.processes; ++i) {
        // Both streams are flushed so the parent's progress lines come before anything the child
        // writes to the same terminal.
        err << "Process " << i << " of " << options.processes << '\n' << std::flush;
        out << std::flush;
        const std::string report = folder.Path() + "/process-" + std::to_string(i) + ".json";
        std::string error;
        const int status = RunProcess(program, processArguments, report, error);
        if (status < 0) {
            err << kProgramName << ": " << error << '\n';
            return kExitFailure;
        }
        // An interrupted child may still exit successfully; the flag stops the loop anyway, since
        // its figures are incomplete.
        if (status != kExitSuccess || interrupted != 0) {
            err << kProgramName << ": process " << i << " of " << options.processes
                << (status != kExitSuccess ? " ended with exit status " + std::to_string(status)
                                           : std::string(" was interrupted"))
                << "; no further process runs\n";
            // Every process gets the same arguments, so a child's bad-argument code is passed on
            // unchanged rather than as a general failure.
            return status == kExitBadArguments ? kExitBadArguments : kExitFailure;
        }
        std::vector<SweepResult> results;
        if (!ReadSweepReport(report, results, error)) {
            err << kProgramName << ": process " << i << " left no figures (" << error << ")\n";
            return kExitFailure;
        }
        processes.push_back(std::move(results));
    }

    const std::vector<ProcessAggregateRow> rows = AggregateProcesses(processes);
    out << AggregateTable(rows, options.processes);
    const QByteArray bytes =
        AggregateJson(rows, options.processes, processArguments).toJson(QJsonDocument::Indented);
    const fs::path directory =
        options.outputDir.empty() ? fs::path(".") : fs::path(options.outputDir);
    std::string name = ResultsFileName(CurrentLocalTime(), false);
    // Drops the last four characters (the extension) of the results name, prefixes "Processes_"
    // and ends it with ".json".
    name = "Processes_" + name.substr(0, name.size() - 4) + ".json";
    // Tries numbered variants of the name until one is free, so no existing file is replaced.
    const NewFileResult written = WriteNewFileAtomically(
        [&](int number) { return (directory / NumberedFileName(name, number)).string(); },
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!written.Ok()) {
        err << kProgramName << ": cannot write the processes' JSON document "
            << (directory / name).string() << ": " << std::generic_category().message(written.error)
            << '\n';
        return kExitFailure;
    }
    out << "Processes JSON document: " << fs::absolute(written.fileName).string() << '\n';
    return kExitSuccess;
}

}  // namespace kalvona::bench_app
