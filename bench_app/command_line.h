// KalvonaCpuBench's command line: the options, their parsing and the actions that run without
// the window. Exit codes: 0 success, 1 a failed run, 2 bad arguments; errors go to stderr.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "bench/device/device_table.h"
#include "bench/plan/test_modes.h"
#include "bench_app/mix_sweep.h"

namespace kalvona::bench_app {

// What one invocation does.
enum class Action {
    None,         // no option given
    Help,         // --help
    Version,      // --version
    ListDevices,  // --list-devices
    Run,          // --run
    Report,       // --report FILE
    ManualPage,   // --manual-page
};

// Options of --run and --report. Unset values take the window's defaults.
struct RunOptions {
    std::optional<std::string> device;   // --device: an index, or part of a display name
    std::optional<int> sampleRate;       // --rate, Hz
    std::optional<int> bufferCount;      // --buffers
    std::optional<int> testSeconds;      // --seconds
    std::optional<ModeSelection> modes;  // --modes
    bool batch = false;                  // --batch
    bool externalWave = false;           // --external-wave
    bool openAnalyzer = false;           // --open-analyzer
    std::vector<std::string> outputs;    // the file outputs chosen: "json" with --json
    std::string outputDir;               // --output-dir; empty: the current directory
    std::string reportFile;              // --report
    bool capacity = false;               // --capacity (bench/run/capacity_run.h)
    MixOptionLists mix;                  // --hrtf, --resampler, --mix-rate, --period, --rounds
    std::optional<int> sourceRate;       // --source-rate, Hz: the rate the test voices play at
    int processes = 1;                   // --processes (process_runs.h)
};

struct CommandLine {
    Action action = Action::None;
    RunOptions options;
};

inline constexpr const char* kProgramName = "KalvonaCpuBench";

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadArguments = 2;

// The most processes --processes runs.
inline constexpr int kMaxProcesses = 100;

// A testing aid: a positive number in this environment variable replaces the CPU load
// sampler's calibration count (5,000,000 loop iterations per processor) for runs from the
// command line, so that tests of the whole program stay short on machines where calibrating
// is slow. Readings of such a run are less exact; it is not meant for real measurements.
inline constexpr const char* kCalibrationEnvironment = "KALVONA_CALIBRATION_ITERATIONS";

// Parses the arguments that follow the program name (with Qt's QCommandLineParser). Options
// that take a value accept it as the next argument or after '=' (--rate=48000); "-h" is
// --help. On a bad argument returns false with a one-line `error` (no line end).
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error);

// The --help text, ending with a line end.
std::string UsageText();

// The same as a manual page (roff), as --manual-page writes it.
std::string ManualPageText();

// The --version text: "KalvonaCpuBench 1.24" and a line end.
std::string VersionText();

// A device as the command line names it: "0: Sound Card (card.sys)".
std::string DeviceLabel(int index, const bench::DeviceInfo& device);

// Whether every row of the option table does something: an option with a value has its check,
// every other one selects an action, sets its flag or chooses its file output (and only one).
bool OptionTableIsComplete();

// One device as --list-devices prints it, without line end:
// "0: Sound Card (card.sys)  hw mixing 128, hw 3D 128, rates 100-200000 Hz, EAX: 1 2"
std::string FormatDeviceLine(int index, const bench::DeviceInfo& device);
// Every filled record of `table`, one line each.
void WriteDeviceList(const bench::DeviceTable& table, std::ostream& out);

// The device --device names: a decimal index into the table, or else a part of one display
// name, compared without regard to ASCII case (a display name equal to the text wins over
// names that merely contain it). Without `text`, device 0. Returns the index, or nothing
// with a one-line `error` when the index is out of range or the text names no device or
// more than one.
std::optional<int> ResolveDevice(const bench::DeviceTable& table,
                                 const std::optional<std::string>& text, std::string& error);

// The modes the window enables for `device` (bench::OffersMode): 2D always, 3D hardware when
// the device has more than 2 free hardware 3D buffers, EAX when it reports EAX 2.
ModeSelection OfferedModes(const bench::DeviceInfo& device);

// The modes a run uses: `requested` when given, else every offered mode. Nothing, with a
// one-line `error`, when a requested mode is not offered by `device`.
std::optional<ModeSelection> ChooseModes(const bench::DeviceInfo& device,
                                         const std::optional<ModeSelection>& requested,
                                         std::string& error);

// The last line of a log's text that tells of a failure (it speaks of an error, a failure,
// or something that cannot be done), without its line end and leading blanks; empty when
// there is none.
std::string LastErrorLine(const std::string& logText);

// --list-devices: enumerates the devices and lists them on `out`; the log file is left as it
// was (and none is made). Exit code 1 with a message on `err` when there is no device: the
// cause is the last error line enumeration would have logged.
int ListDevices(std::ostream& out, std::ostream& err);

// Parses `arguments` and runs what they ask for; returns the exit code. Run progress goes to
// `err`, redrawn in place on one line when `errIsTerminal`, else as plain lines.
int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   bool errIsTerminal = false);

}  // namespace kalvona::bench_app
