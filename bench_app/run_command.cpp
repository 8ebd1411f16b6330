#include "bench_app/run_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <system_error>
#include <vector>

#include "bench/device/audio_thread.h"
#include "bench/device/bench_device.h"
#include "bench/machine/cpu_info.h"
#include "bench/machine/machine_facts.h"
#include "bench/results/results_document.h"
#include "bench/run/bench_driver.h"
#include "bench/run/device_report.h"
#include "bench/run/load_window.h"
#include "bench_app/console_progress.h"
#include "bench_app/interrupt_watch.h"
#include "bench_app/output_check.h"
#include "bench_app/run_outputs.h"
#include "bench_app/sweep_run.h"
#include "common/log.h"
#include "common/wave_file.h"
#include "platform/ui/user_interface.h"

namespace kalvona::bench_app {
namespace {

namespace fs = std::filesystem;

// Makes `directory` (and its parents) if missing and gives its absolute path with every link
// resolved, the name the system itself gives it. Nothing, with the reason in `error`
// (OutputDirectoryProblem words it), when it cannot be made or is not a directory the program
// may enter.
std::optional<fs::path> MakeOutputDirectory(const fs::path& directory, std::error_code& error) {
    fs::create_directories(directory, error);
    if (error) return std::nullopt;
    fs::path resolved = fs::canonical(directory, error);
    if (error) return std::nullopt;
    if (!fs::is_directory(resolved, error)) {
        if (!error) error = std::make_error_code(std::errc::not_a_directory);
        return std::nullopt;
    }
    if (::access(resolved.c_str(), X_OK) != 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    return resolved;
}

std::string ModeList(const ModeSelection& modes) {
    std::string list;
    for (const TestModeRow& row : TestModes()) {
        if (!modes.Has(row.mode)) continue;
        if (!list.empty()) list += ", ";
        list += row.label;
    }
    return list;
}

// Holds the log (common/log.h) until the command knows that it will run: a command that ends
// on bad arguments leaves the log of an earlier run as it was, and makes none.
class LogHold {
  public:
    LogHold() { HoldLog(); }
    ~LogHold() {
        if (!kept_) DiscardHeldLog();
    }
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;
    void Keep() {
        if (!kept_) KeepHeldLog();
        kept_ = true;
    }

  private:
    bool kept_ = false;
};

// The log's last error line, read back from `logPath`; empty when the log has none (or
// could not be written at all, as on a full disk).
std::string LastLoggedError(const std::string& logPath) {
    std::ifstream file(logPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return LastErrorLine(text);
}

// The log's last error line, for a command that failed.
void TellLastError(const std::string& logPath, std::ostream& err) {
    if (const std::string cause = LastLoggedError(logPath); !cause.empty()) {
        err << kProgramName << ": " << cause << '\n';
    }
}

// "; details in <log>" when the log tells of the failure (its last error line holds
// `mention`, any error line when that is empty), else nothing: a log that could not be
// written, as on a full disk, is not pointed to.
std::string DetailsInLog(const std::string& logPath, const std::string& mention = "") {
    const std::string line = LastLoggedError(logPath);
    const bool told = !line.empty() && line.find(mention) != std::string::npos;
    return told ? "; details in " + logPath : "";
}

// Why --output-dir cannot be used, in words that say what is there: the system's "File
// exists" for a dangling link or a file tells nothing.
std::string OutputDirectoryProblem(const std::string& directory, const std::error_code& failure) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(directory, ec);
    if (fs::is_symlink(link)) {
        const fs::path target = fs::read_symlink(directory, ec);
        if (!fs::exists(directory, ec)) {
            return "it is a symbolic link to '" + target.string() + "', which does not exist";
        }
        if (!fs::is_directory(directory, ec)) {
            return "it is a symbolic link to '" + target.string() + "', which is not a directory";
        }
    } else if (fs::exists(link) && !fs::is_directory(link)) {
        return "it exists and is not a directory";
    }
    return failure.message();
}

// The files a run or report reads, which no output may replace: the external test wave of
// the directory the program was started in and the installed stylesheet.
std::vector<std::string> InputFiles() {
    return {fs::absolute(bench::kExternalWaveFileName).string(), FindInstalledStylesheet(),
            platform::OwnExecutablePath()};
}

// Whether `a` and `b` name one file (same device and inode, whatever the names and links).
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return !a.empty() && !b.empty() && stat(a.c_str(), &first) == 0 &&
           stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Whether the file at `path` is a results document (its first kilobytes hold the root).
bool IsResultsDocument(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string head(4096, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    return head.find("<TestResults>") != std::string::npos;
}

// Why the report may not go to `reportPath`, or nothing: it would replace one of the
// program's inputs, its own log or a results document (the measurements the program exists
// to keep).
std::optional<std::string> ReportTargetProblem(const std::string& reportPath) {
    for (const std::string& input : InputFiles()) {
        if (SameFile(reportPath, input)) {
            return "'" + reportPath + "' is " + input + ", which the benchmark reads";
        }
    }
    if (SameFile(reportPath, fs::absolute(LogFileName()).string()) ||
        fs::absolute(reportPath).lexically_normal() ==
            fs::absolute(LogFileName()).lexically_normal()) {
        return "'" + reportPath + "' is the benchmark's log";
    }
    if (IsResultsDocument(reportPath)) {
        return "'" + reportPath + "' is a results document";
    }
    return std::nullopt;
}

// The requested rates against the device's range: nothing, or the refusal (exit 2). The run
// then plays at the rate every file records (the device would otherwise clamp it).
std::optional<std::string> RefusedNumbers(const RunOptions& options,
                                          const bench::DeviceInfo& device) {
    const std::pair<const char*, std::optional<int>> rates[] = {
        {"--rate", options.sampleRate}, {"--source-rate", options.sourceRate}};
    for (const auto& [option, rate] : rates) {
        if (rate && (static_cast<std::uint32_t>(*rate) < device.minRate ||
                     static_cast<std::uint32_t>(*rate) > device.maxRate)) {
            return std::string(option) + " " + std::to_string(*rate) + ": '" + device.displayName +
                   "' plays " + std::to_string(device.minRate) + " to " +
                   std::to_string(device.maxRate) + " Hz";
        }
    }
    return std::nullopt;
}

// The rate the run's test voices play at: --source-rate, else the external wave's own rate
// when it plays, else the primary format's (clamped to the device's range as a buffer's is).
std::uint32_t VoicesRate(const RunOptions& options, const bench::BenchDevice& device,
                         const bench::DeviceInfo& record) {
    if (options.sourceRate) return static_cast<std::uint32_t>(*options.sourceRate);
    if (options.externalWave && device.externalWaveLoaded()) return device.externalWaveRate();
    return bench::ClampRate(
        static_cast<std::uint32_t>(options.sampleRate.value_or(BenchSettings{}.sampleRate)),
        record);
}

// The device --device names in the enumerated `table`, in `index`; on a failure (told on
// `err`) the exit code to end with.
std::optional<int> ChooseDevice(const bench::DeviceTable& table, const RunOptions& options,
                                int& index, LogHold& log, std::ostream& err) {
    if (table.deviceCount == 0) {
        // A failed run: its log tells why.
        log.Keep();
        const std::string logPath = fs::absolute(LogFileName()).string();
        err << kProgramName << ": no sound device found (details in " << logPath << ")\n";
        TellLastError(logPath, err);
        return kExitFailure;
    }
    std::string error;
    const std::optional<int> chosen = ResolveDevice(table, options.device, error);
    if (!chosen) {
        err << kProgramName << ": " << error << '\n';
        return kExitBadArguments;
    }
    index = *chosen;
    return std::nullopt;
}

// --output-dir, made if missing, into `directory` (as MakeOutputDirectory gives it); empty
// without the option: the current directory. On a failure (told on `err`) the exit code to
// end with.
std::optional<int> ChooseOutputDirectory(const RunOptions& options, std::string& directory,
                                         std::ostream& err) {
    directory.clear();
    if (options.outputDir.empty()) return std::nullopt;
    std::error_code failure;
    if (const std::optional<fs::path> made = MakeOutputDirectory(options.outputDir, failure)) {
        directory = made->string();
        return std::nullopt;
    }
    err << kProgramName << ": cannot use the output directory '" << options.outputDir
        << "': " << OutputDirectoryProblem(options.outputDir, failure) << '\n';
    return kExitBadArguments;
}

// The output directory (empty: the current one) must take the log and the documents; when it
// cannot (told on `err`), the exit code to end with.
std::optional<int> RefuseUnusableOutput(const std::string& directory, std::ostream& err) {
    const std::optional<OutputProblem> problem =
        CheckOutputDirectory(directory.empty() ? "." : directory);
    if (!problem) return std::nullopt;
    err << kProgramName << ": " << problem->text;
    if (!problem->logPath.empty()) err << " (details in " << problem->logPath << ")";
    err << '\n';
    return kExitFailure;
}

// The mixer setting combinations of the command line, each tried on the device before any
// test, with what the library reported for each; a refused one (told on `err`) is a bad
// argument, whose exit code is returned.
std::optional<int> ProbeCombinations(const RunOptions& options, const bench::DeviceInfo& record,
                                     std::uint32_t voicesRate,
                                     std::vector<platform::MixSettings>& combinations,
                                     std::vector<platform::MixReport>& reports, std::ostream& err) {
    if (!options.mix.Any()) return std::nullopt;
    combinations = MixCombinations(options.mix);
    for (const platform::MixSettings& combination : combinations) {
        platform::MixReport report;
        std::string problem;
        if (!ProbeMixSettings(record, options.sampleRate.value_or(BenchSettings{}.sampleRate),
                              combination, report, problem)) {
            err << kProgramName << ": " << DescribeSettings(combination) << ": " << problem << '\n';
            return kExitBadArguments;
        }
        problem = RefusedSetting(combination, report);
        if (!problem.empty()) {
            err << kProgramName << ": the device refuses " << DescribeSettings(combination) << ": "
                << problem << '\n';
            return kExitBadArguments;
        }
        // A voice at the mix rate is copied, not resampled: such a resampler figure would
        // measure no resampling at all.
        if (combination.resampler && voicesRate == report.mixRate) {
            err << kProgramName << ": " << DescribeSettings(combination)
                << ": the test voices play at " << voicesRate
                << " Hz, the rate the device mixes at, so no resampler runs and every resampler "
                   "would cost the same; give the voices another rate than the mix rate with "
                   "--source-rate (for example --source-rate 44100 --mix-rate 48000)\n";
            return kExitBadArguments;
        }
        reports.push_back(report);
    }
    return std::nullopt;
}

// The settings record of the run the command line asks for.
BenchSettings RunSettings(const RunOptions& options, int deviceIndex, const ModeSelection& modes) {
    BenchSettings settings;
    settings.deviceIndex = deviceIndex;
    settings.sampleRate = options.sampleRate.value_or(settings.sampleRate);
    settings.modes = modes;
    settings.bufferCount = options.bufferCount.value_or(settings.bufferCount);
    settings.testSeconds = options.testSeconds.value_or(settings.testSeconds);
    if (options.capacity) settings.testSeconds = CommandLineCapacityPlan(options).testSeconds;
    return settings;
}

// How a command-line run saves its documents: the analyzer only with --open-analyzer, room
// for each document's companions (the chosen file outputs), notices on `err`.
void ConfigureResults(ResultsWriter& results, const RunOptions& options, std::ostream& err) {
    // Without --open-analyzer no program is named, so none is looked for or started.
    if (!options.openAnalyzer) results.SetAnalyzerProgram("");
    // Each companion takes the document's name: all must be free.
    results.SetCompanionExtensions(CompanionExtensions(options.outputs));
    results.SetNoticeSink([&err](const std::string& text) {
        err << kProgramName << ": " << text << '\n' << std::flush;
    });
}

// What is about to run, on `err`: the device, the tests, their buffers, rate and time.
void AnnounceRun(const RunOptions& options, const BenchSettings& settings, const TestTime& time,
                 const bench::BenchDevice& device, const ModeSelection& modes,
                 const std::string& wavePath, std::ostream& err) {
    const bench::DeviceInfo& record = device.Device(settings.deviceIndex);
    std::string buffers = std::to_string(settings.bufferCount) + " buffers";
    if (options.capacity) {
        buffers = "rising voice counts from 8 up to the device's limit";
    } else if (options.batch) {
        buffers = "one run each with";
        for (const int count : BatchBufferCounts(record.hw3DBuffers)) {
            buffers += " " + std::to_string(count) + ",";
        }
        buffers.back() = ' ';
        buffers += "buffers";
    }
    err << "Device " << DeviceLabel(settings.deviceIndex, record) << "\n"
        << "Tests: " << ModeList(modes) << "; " << buffers << " at " << settings.sampleRate
        << " Hz";
    if (options.sourceRate) err << " (voices at " << *options.sourceRate << " Hz)";
    err << "; " << time.seconds << " s each\n";
    if (options.externalWave && !device.externalWaveLoaded()) {
        err << "Note: " << wavePath
            << " could not be loaded; the built-in test signal plays instead\n";
    }
    err << std::flush;
}

// The command's exit code after the runs (`result` as the driver's), telling on `err` why it
// is not 0.
int RunExitCode(int result, const ConsoleProgress& progress, const RunOutputs& outputs,
                const std::string& logPath, std::ostream& err) {
    if (result == 0) {
        err << kProgramName << ": the run failed" << DetailsInLog(logPath) << '\n';
        TellLastError(logPath, err);
        return kExitFailure;
    }
    if (!progress.Unsaved().empty()) {
        err << kProgramName << ": "
            << (progress.Documents().empty() ? "no results document was saved"
                                             : "a results document could not be saved");
        for (const DocumentSummary& unsaved : progress.Unsaved()) {
            if (unsaved.path.empty()) continue;
            err << "; the results were kept in " << unsaved.path
                << outputs.KeptBeside(unsaved.path);
        }
        err << DetailsInLog(logPath, "Cannot save") << '\n';
        return kExitFailure;
    }
    if (progress.Documents().empty()) {
        err << kProgramName << ": no results document was saved" << DetailsInLog(logPath) << '\n';
        return kExitFailure;
    }
    if (outputs.Failed()) return kExitFailure;
    return kExitSuccess;
}

}  // namespace

bool CalibrationFromEnvironment(std::optional<std::int64_t>& iterations, std::string& error) {
    iterations.reset();
    const char* text = std::getenv(kCalibrationEnvironment);
    if (text == nullptr) return true;
    const std::string value = text;
    std::int64_t number = 0;
    const auto [end, result] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || result != std::errc() || end != value.data() + value.size() ||
        number <= 0) {
        error = std::string(kCalibrationEnvironment) + " must be a positive whole number, not '" +
                value + "'";
        return false;
    }
    iterations = number;
    return true;
}

int RunBenchmarkCommand(const RunOptions& options, std::ostream& out, std::ostream& err,
                        bool errIsTerminal) {
    std::optional<std::int64_t> calibration;
    std::string error;
    if (!CalibrationFromEnvironment(calibration, error)) {
        err << kProgramName << ": " << error << '\n';
        return kExitBadArguments;
    }

    // From here on SIGINT and SIGTERM end the run with a last log line (before any thread of
    // the run starts, so that all of them leave the signals to the watch).
    InterruptWatch interrupts;
    // The external wave is the one in the directory the program was started in.
    const std::string wavePath = fs::absolute(bench::kExternalWaveFileName).string();
    std::string outputDirectory;
    if (const std::optional<int> exitCode = ChooseOutputDirectory(options, outputDirectory, err)) {
        return *exitCode;
    }
    SetLogFile(outputDirectory, kBenchLogFile);
    LogHold log;
    StartLog();
    const std::string logPath = fs::absolute(LogFileName()).string();
    if (const std::optional<int> exitCode = RefuseUnusableOutput(outputDirectory, err)) {
        return *exitCode;
    }

    // About 20 KB: kept off the stack.
    auto table = std::make_unique<bench::DeviceTable>();
    // The wave is always loaded (and its loading logged), but what its reader says on stdout
    // about a missing file only matters to a run that plays it.
    bench::BenchDevice device(
        *table, wavePath,
        options.externalWave ? WaveMessages::StandardOutput() : WaveMessages::None());
    int deviceIndex = 0;
    if (const std::optional<int> exitCode = ChooseDevice(*table, options, deviceIndex, log, err)) {
        return *exitCode;
    }
    const bench::DeviceInfo& record = device.Device(deviceIndex);
    const std::optional<ModeSelection> modes = ChooseModes(record, options.modes, error);
    if (!modes) {
        err << kProgramName << ": " << error << '\n';
        return kExitBadArguments;
    }
    if (const std::optional<std::string> refused = RefusedNumbers(options, record)) {
        err << kProgramName << ": " << *refused << '\n';
        return kExitBadArguments;
    }
    const std::uint32_t voicesRate = VoicesRate(options, device, record);
    std::vector<platform::MixSettings> combinations;
    std::vector<platform::MixReport> reports;
    if (const std::optional<int> exitCode =
            ProbeCombinations(options, record, voicesRate, combinations, reports, err)) {
        return *exitCode;
    }
    if (options.sourceRate) device.SetVoiceRate(static_cast<std::uint32_t>(*options.sourceRate));
    // From here on the run takes place: its log replaces the previous one.
    log.Keep();

    const BenchSettings settings = RunSettings(options, deviceIndex, *modes);
    const TestTime time = PlanTestTime(settings.testSeconds);
    if (time.limited) {
        err << kProgramName << ": test time limited to " << time.seconds
            << " s (a test keeps at most 1024 samples)\n";
    }

    // As the window builds itself: audio thread, processor line, normal priority.
    bench::AudioThread audioThread(device);
    audioThread.Start();
    ResultsWriter results(bench::DescribeProcessor());
    bench::RestorePriority();
    ConfigureResults(results, options, err);
    results.SetOutputDirectory(outputDirectory);
    device.SetCurrentDevice(deviceIndex);
    audioThread.SetEnabled(true);

    bench::DriverOptions driverOptions;
    if (calibration) driverOptions.calibrationIterations = *calibration;
    driverOptions.machine = bench::ReadMachineFacts();
    driverOptions.logCoreFigures = true;
    bench::BenchDriver driver(device, audioThread, results, bench::ConsoleLoadWindows(),
                              driverOptions);
    ConsoleProgress progress(err, errIsTerminal);
    progress.SetOutputDirectory(outputDirectory);
    progress.PrintSummaries(out, bench::MachineFactLines(*driverOptions.machine));
    // The reporters after the document's writer: the file outputs name the saved documents.
    bench::RunContext context;
    context.machine = *driverOptions.machine;
    context.cpuDescription = results.CpuDescription();
    context.deviceIndex = deviceIndex;
    context.device = record;
    context.settings = settings;
    context.batch = options.batch;
    context.externalWave = options.externalWave;
    context.logPath = logPath;
    context.outputDirectory = outputDirectory;
    RunOutputs outputs(options.outputs, context);
    outputs.AddTo(driver);
    driver.AddReporter(progress);
    driver.AddReporter(interrupts);

    AnnounceRun(options, settings, time, device, *modes, wavePath, err);
    SweepRun sweep{driver, device, progress, outputs, combinations, reports, voicesRate};
    const int result = RunSweep(sweep, settings, options, out, err);
    progress.Finish();
    // As after the window's fatal-error box: the device a failed test left open is let go.
    if (result == 0) device.ReleaseDevice();
    audioThread.Terminate();
    device.ShutdownDevice();

    outputs.Report(out, err);
    return RunExitCode(result, progress, outputs, logPath, err);
}

int WriteReportCommand(const RunOptions& options, std::ostream& out, std::ostream& err) {
    const std::string reportPath = fs::absolute(options.reportFile).string();
    SetLogFileName(kBenchLogFile);
    LogHold log;
    StartLog();

    auto table = std::make_unique<bench::DeviceTable>();
    // The report plays no wave: its reader says nothing.
    bench::BenchDevice device(*table, bench::kExternalWaveFileName, WaveMessages::None());
    int deviceIndex = 0;
    if (const std::optional<int> exitCode = ChooseDevice(*table, options, deviceIndex, log, err)) {
        return *exitCode;
    }
    if (const std::optional<std::string> problem = ReportTargetProblem(reportPath)) {
        err << kProgramName << ": --report: " << *problem << "; choose another file\n";
        return kExitBadArguments;
    }
    log.Keep();
    device.SetCurrentDevice(deviceIndex);
    bench::WriteDeviceReportFile(device, nullptr, reportPath);
    device.ShutdownDevice();

    // AppendToFile drops what it cannot write; the file was deleted first, so it exists
    // exactly when the report could be written.
    std::error_code missing;
    if (!fs::is_regular_file(reportPath, missing) || fs::file_size(reportPath, missing) == 0) {
        err << kProgramName << ": cannot write the report to " << reportPath << '\n';
        return kExitFailure;
    }
    out << "Device report of " << DeviceLabel(deviceIndex, device.Device(deviceIndex))
        << " written to " << reportPath << '\n';
    return kExitSuccess;
}

}  // namespace kalvona::bench_app
