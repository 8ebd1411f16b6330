#include "bench_app/command_line.h"

#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <map>
#include <memory>
#include <ostream>

#include "bench/plan/bench_settings.h"
#include "bench_app/process_runs.h"
#include "bench_app/run_command.h"
#include "common/log.h"
#include "kalvona_version.h"
#include "platform/help/help_page.h"

namespace kalvona::bench_app {
namespace {

// Which actions an option belongs to.
enum Scope : unsigned {
    kActionOption = 0,  // selects the action itself
    kWithRun = 1,
    kWithReport = 2,
};

struct OptionSpec;

// Takes an option's value into the options, or refuses it with a one-line `error`.
using ValueCheck = bool (*)(const OptionSpec& option, const std::string& value, RunOptions& options,
                            std::string& error);

// Every option, once: how the parser takes it, what it sets (`check` for an option with a
// value, `flag` for one without), and how --help and the manual page explain it.
struct OptionSpec {
    const char* name;
    const char* value;  // the value's name in the help; nullptr for an option without one
    Action action;      // for action options; None otherwise
    unsigned scope;
    const char* help;
    int depth = 0;                     // 1: shown under the action it belongs to
    ValueCheck check = nullptr;        // an option with a value: takes it, or refuses it
    bool RunOptions::*flag = nullptr;  // an option without one that only sets this
    // An option without one that chooses the file output of this name (bench/run/file_outputs.h).
    const char* output = nullptr;

    constexpr bool TakesValue() const { return value != nullptr; }
};

bool TakeDevice(const OptionSpec& option, const std::string& value, RunOptions& options,
                std::string& error);
bool TakeCount(const OptionSpec& option, const std::string& value, RunOptions& options,
               std::string& error);
bool TakeModes(const OptionSpec& option, const std::string& value, RunOptions& options,
               std::string& error);
bool TakeOutputDir(const OptionSpec& option, const std::string& value, RunOptions& options,
                   std::string& error);
bool TakeMixList(const OptionSpec& option, const std::string& value, RunOptions& options,
                 std::string& error);
bool TakeSourceRate(const OptionSpec& option, const std::string& value, RunOptions& options,
                    std::string& error);
bool TakeProcesses(const OptionSpec& option, const std::string& value, RunOptions& options,
                   std::string& error);
bool TakeReportFile(const OptionSpec& option, const std::string& value, RunOptions& options,
                    std::string& error);

constexpr OptionSpec kOptions[] = {
    {"--list-devices", nullptr, Action::ListDevices, kActionOption,
     "list the sound devices: hardware mixing and 3D buffers, sample rate range and EAX "
     "levels"},
    {"--run", nullptr, Action::Run, kActionOption,
     "run the benchmark without the window; the results document and KalvonaBench.log go "
     "into the current directory"},
    {"--device", "N|TEXT", Action::None, kWithRun | kWithReport,
     "the device: its index in --list-devices, or a part of its name (any case); default 0", 1,
     TakeDevice},
    {"--rate", "HZ", Action::None, kWithRun,
     "sample rate of the test buffers, within the device's range (--list-devices); default "
     "44100",
     1, TakeCount},
    {"--buffers", "N", Action::None, kWithRun,
     "buffers played at once in each test, at least 1; default 16", 1, TakeCount},
    {"--seconds", "N", Action::None, kWithRun, "length of each test, 1 to 511; default 120", 1,
     TakeCount},
    {"--modes", "LIST", Action::None, kWithRun,
     "tests to run, comma-separated: 2d, 3d (3D hardware), eax; default every test the "
     "device offers",
     1, TakeModes},
    {"--batch", nullptr, Action::None, kWithRun,
     "run five times, with 8, 16, 24, 32 and the device's hardware 3D buffers (one document "
     "each); not with --buffers",
     1, nullptr, &RunOptions::batch},
    {"--external-wave", nullptr, Action::None, kWithRun,
     "play kalvonatestfile.wav from the current directory", 1, nullptr, &RunOptions::externalWave},
    {"--output-dir", "DIR", Action::None, kWithRun,
     "write the documents and the log into DIR (made if missing)", 1, TakeOutputDir},
    {"--open-analyzer", nullptr, Action::None, kWithRun,
     "open each document in KalvonaDataAnalyzer", 1, nullptr, &RunOptions::openAnalyzer},
    {"--json", nullptr, Action::None, kWithRun,
     "also write each document's results as JSON beside it (same name, .json): version, "
     "date, processor, machine, device, settings and every set's samples, mean and deviation",
     1, nullptr, nullptr, "json"},
    {"--capacity", nullptr, Action::None, kWithRun,
     "per mode, an empty test, then 8, 16, 32, ... voices up to the device's limit, stopping "
     "when the mixer passes 80 % of its processor or misses its deadline; --seconds per step "
     "(default 5); ends with the cost per voice",
     1, nullptr, &RunOptions::capacity},
    {"--hrtf", "on|off", Action::None, kWithRun, "mix with HRTF, or without", 1, TakeMixList},
    {"--resampler", "NAME", Action::None, kWithRun,
     "resampler of every source (names: --list-devices)", 1, TakeMixList},
    {"--mix-rate", "HZ", Action::None, kWithRun, "the mixer's output rate", 1, TakeMixList},
    {"--period", "FRAMES", Action::None, kWithRun,
     "frames mixed per period. --hrtf, --resampler, --mix-rate and --period take "
     "comma-separated lists: every combination runs in turn, ending with one table; a setting "
     "the device does not give is refused before any test",
     1, TakeMixList},
    {"--rounds", "N", Action::None, kWithRun,
     "repeat the combinations N times, interleaved; default 1", 1, TakeMixList},
    {"--source-rate", "HZ", Action::None, kWithRun,
     "the rate the test voices play at, whatever --rate and --mix-rate: voices at another "
     "rate than the mix rate are resampled (--resampler needs it: 44100 into 48000 Hz)",
     1, TakeSourceRate},
    {"--processes", "N", Action::None, kWithRun,
     "run everything N times, each in a fresh process, in turn, ending with the cost per "
     "voice over the processes and its 95 % interval, and a JSON of it",
     1, TakeProcesses},
    {"--report", "FILE", Action::Report, kActionOption,
     "write the device report (capabilities and transfer speed) of the device chosen with "
     "--device to FILE",
     0, TakeReportFile},
    {"--help", nullptr, Action::Help, kActionOption, "show this help"},
    {"--version", nullptr, Action::Version, kActionOption, "show the program's name and version"},
    {"--manual-page", nullptr, Action::ManualPage, kActionOption,
     "write this help as a manual page (roff), as the package installs it"},
};

const OptionSpec* FindOption(const std::string& name) {
    for (const OptionSpec& option : kOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

const char* ActionName(Action action) {
    for (const OptionSpec& option : kOptions) {
        if (option.action == action) return option.name;
    }
    return "";
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A whole number from 0 to INT_MAX, digits only (as the window's number fields take).
bool ParseCount(const std::string& option, const std::string& text, int& value,
                std::string& error) {
    if (!AllDigits(text)) {
        error = option + ": '" + text + "' is not a whole number";
        return false;
    }
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result != std::errc() || end != text.data() + text.size()) {
        error = option + ": '" + text + "' is too large";
        return false;
    }
    return true;
}

// The --modes words of every test mode: "2d, 3d, eax".
std::string ModeTokens() {
    std::string tokens;
    for (const TestModeRow& row : TestModes()) {
        if (!tokens.empty()) tokens += ", ";
        tokens += row.token;
    }
    return tokens;
}

bool ParseModes(const std::string& text, ModeSelection& modes, std::string& error) {
    modes = ModeSelection{};
    bool any = false;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        const std::string mode = Lower(text.substr(begin, comma - begin));
        begin = comma + 1;
        if (mode.empty()) continue;
        const auto row = std::find_if(TestModes().begin(), TestModes().end(),
                                      [&mode](const TestModeRow& r) { return r.token == mode; });
        if (row == TestModes().end()) {
            error = "--modes: unknown mode '" + mode + "' (choose from " + ModeTokens() + ")";
            return false;
        }
        modes.Set(row->mode);
        any = true;
    }
    if (!any) {
        error = "--modes needs at least one of " + ModeTokens();
        return false;
    }
    return true;
}

bool TakeReportFile(const OptionSpec&, const std::string& value, RunOptions& options,
                    std::string& error) {
    if (value.empty()) {
        error = "--report needs a file name";
        return false;
    }
    options.reportFile = value;
    return true;
}

bool TakeDevice(const OptionSpec&, const std::string& value, RunOptions& options,
                std::string& error) {
    if (value.empty()) {
        error = "--device needs an index or a part of a device name";
        return false;
    }
    options.device = value;
    return true;
}

// --rate, --buffers and --seconds.
bool TakeCount(const OptionSpec& option, const std::string& value, RunOptions& options,
               std::string& error) {
    const std::string name = option.name;
    int number = 0;
    if (!ParseCount(name, value, number, error)) return false;
    if (name == "--seconds" && number < kMinTestSeconds) {
        error = "--seconds " + value +
                ": a test needs at least two readings, half a second apart; give 1 to " +
                std::to_string(kMaxTestSeconds) + " seconds";
        return false;
    }
    if (name == "--buffers" && number < 1) {
        error = "--buffers " + value +
                ": a test needs at least one buffer; give 1 or more (a test plays at most "
                "128)";
        return false;
    }
    std::optional<int>& field = name == "--rate"      ? options.sampleRate
                                : name == "--buffers" ? options.bufferCount
                                                      : options.testSeconds;
    field = number;
    return true;
}

bool TakeSourceRate(const OptionSpec& option, const std::string& value, RunOptions& options,
                    std::string& error) {
    int number = 0;
    if (!ParseCount(option.name, value, number, error)) return false;
    options.sourceRate = number;
    return true;
}

bool TakeProcesses(const OptionSpec& option, const std::string& value, RunOptions& options,
                   std::string& error) {
    int number = 0;
    if (!ParseCount(option.name, value, number, error)) return false;
    if (number < 1 || number > kMaxProcesses) {
        error = "--processes " + value + ": give 1 to " + std::to_string(kMaxProcesses);
        return false;
    }
    options.processes = number;
    return true;
}

bool TakeModes(const OptionSpec&, const std::string& value, RunOptions& options,
               std::string& error) {
    ModeSelection modes;
    if (!ParseModes(value, modes, error)) return false;
    options.modes = modes;
    return true;
}

bool TakeOutputDir(const OptionSpec&, const std::string& value, RunOptions& options,
                   std::string& error) {
    if (value.empty()) {
        error = "--output-dir needs a directory";
        return false;
    }
    options.outputDir = value;
    return true;
}

// --hrtf, --resampler, --mix-rate, --period and --rounds (mix_sweep.h).
bool TakeMixList(const OptionSpec& option, const std::string& value, RunOptions& options,
                 std::string& error) {
    return ParseMixOption(option.name, value, options.mix, error);
}

// Arguments reach Qt's parser as Latin-1: every byte is one character and comes back as the
// same byte, so file names that are not UTF-8 keep their bytes.
QString ToQt(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The `occurrence`th argument that gives the long option `name` ("--rate" or "--rate=..."), as
// written; Qt's parser keeps the values but not whether they came after '='.
std::string LongOptionArgument(const std::vector<std::string>& arguments, const std::string& name,
                               qsizetype occurrence) {
    for (const std::string& argument : arguments) {
        if (argument != name && !argument.starts_with(name + "=")) continue;
        if (occurrence-- == 0) return argument;
    }
    return name;
}

// The same for "-h", which may stand among other letters ("-hh").
std::string ShortHelpArgument(const std::vector<std::string>& arguments, qsizetype occurrence) {
    for (const std::string& argument : arguments) {
        if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') continue;
        if (argument.find('h') == std::string::npos) continue;
        if (occurrence-- == 0) return argument;
    }
    return "-h";
}

// Unknown options and arguments that are no option's value. Qt's parser ends the options at
// "--" and takes "-" as a file name; this program names every file through an option, so
// both are refused like any unknown option. False with `error` on the first one.
bool ReportStrayArguments(const QCommandLineParser& parser,
                          const std::vector<std::string>& arguments, std::string& error) {
    const bool endMarker = std::find(arguments.begin(), arguments.end(), "--") != arguments.end();
    bool endMarkerIsValue = false;
    for (const QString& found : parser.optionNames()) {
        endMarkerIsValue = endMarkerIsValue || parser.values(found).contains(QStringLiteral("--"));
    }
    if (endMarker && !endMarkerIsValue) {
        error = "unknown option '--'";
        return false;
    }
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const std::string name = FromQt(unknown.front());
        // Qt names the option without its dashes; the message shows it as written.
        std::string written = "--" + name;
        const bool isLong =
            std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
                return argument == written || argument.starts_with(written + "=");
            });
        if (!isLong) {
            // A letter of a single-dash word ("-x", "-run"): the whole word is named.
            for (const std::string& argument : arguments) {
                if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-' &&
                    argument.find(name, 1) != std::string::npos) {
                    written = argument;
                    break;
                }
            }
        }
        error = "unknown option '" + written + "'";
        return false;
    }
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        const std::string argument = FromQt(positional.front());
        error = argument.starts_with("-") ? "unknown option '" + argument + "'"
                                          : "unexpected argument '" + argument + "'";
        return false;
    }
    return true;
}

}  // namespace

bool OptionTableIsComplete() {
    return std::all_of(std::begin(kOptions), std::end(kOptions), [](const OptionSpec& option) {
        if (option.TakesValue()) {
            return option.check != nullptr && option.flag == nullptr && option.output == nullptr;
        }
        const int effects = (option.action != Action::None ? 1 : 0) +
                            (option.flag != nullptr ? 1 : 0) + (option.output != nullptr ? 1 : 0);
        return option.check == nullptr && effects == 1;
    });
}

std::string DeviceLabel(int index, const bench::DeviceInfo& device) {
    return std::to_string(index) + ": " + device.displayName;
}

bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error) {
    commandLine = CommandLine{};
    QCommandLineParser parser;
    for (const OptionSpec& spec : kOptions) {
        QStringList names{ToQt(spec.name + 2)};
        // "-h" is the one short form, as most programs take it.
        if (spec.action == Action::Help) names.prepend(QStringLiteral("h"));
        parser.addOption(QCommandLineOption(
            names, QString(), spec.TakesValue() ? QStringLiteral("value") : QString()));
    }
    QStringList qtArguments{ToQt(kProgramName)};
    for (const std::string& argument : arguments) qtArguments << ToQt(argument);
    // Qt's own error text is not this program's: the problems are read from what it found.
    const bool parsed = parser.parse(qtArguments);
    if (!ReportStrayArguments(parser, arguments, error)) return false;

    bool help = false;
    bool version = false;  // --version: second only to --help
    // Options given so far that only some actions take, in order, for the check at the end.
    std::vector<const OptionSpec*> modifiers;
    std::map<QString, qsizetype> occurrences;
    for (const QString& found : parser.optionNames()) {
        const bool shortHelp = found == QStringLiteral("h");
        const OptionSpec* option = FindOption(shortHelp ? "--help" : "--" + FromQt(found));
        const std::string name = option->name;
        const qsizetype occurrence = occurrences[found]++;
        const std::string written = shortHelp ? ShortHelpArgument(arguments, occurrence)
                                              : LongOptionArgument(arguments, name, occurrence);
        std::optional<std::string> value;
        if (option->TakesValue()) {
            const QStringList values = parser.values(found);
            // Qt takes the next argument whatever it is; a following option is never taken as
            // the value here: "--device --run" is a slip.
            if (occurrence >= values.size() ||
                (values[occurrence].startsWith(QStringLiteral("--")) && written == name)) {
                error = name + " needs a value";
                return false;
            }
            value = FromQt(values[occurrence]);
        } else if (written.find('=') != std::string::npos) {
            error = (shortHelp ? std::string("-h") : name) + " takes no value";
            return false;
        }

        if (option->action == Action::Help) {
            // --help wins over any other action, as users expect.
            help = true;
        } else if (option->action == Action::Version) {
            version = true;
        } else if (option->action != Action::None) {
            if (commandLine.action != Action::None && commandLine.action != option->action) {
                error = std::string(ActionName(commandLine.action)) + " and " + option->name +
                        " cannot be combined";
                return false;
            }
            commandLine.action = option->action;
        } else {
            modifiers.push_back(option);
        }

        if (value) {
            if (!option->check(*option, *value, commandLine.options, error)) return false;
        } else if (option->flag != nullptr) {
            commandLine.options.*(option->flag) = true;
        } else if (option->output != nullptr) {
            std::vector<std::string>& outputs = commandLine.options.outputs;
            if (std::find(outputs.begin(), outputs.end(), option->output) == outputs.end()) {
                outputs.push_back(option->output);
            }
        }
    }
    if (!parsed) {
        // Anything Qt refused that is not named above: its own words, never a silent pass.
        error = FromQt(parser.errorText());
        return false;
    }
    if (help) {
        commandLine.action = Action::Help;
        return true;
    }
    if (version) {
        commandLine.action = Action::Version;
        return true;
    }
    for (const OptionSpec* option : modifiers) {
        const bool fits = (commandLine.action == Action::Run && (option->scope & kWithRun)) ||
                          (commandLine.action == Action::Report && (option->scope & kWithReport));
        if (fits) continue;
        error = std::string(option->name) +
                ((option->scope & kWithReport) ? " needs --run or --report" : " needs --run");
        return false;
    }
    // An option the run would ignore is refused rather than silently dropped.
    if (const std::string why = UnmeasurableSettings(commandLine.options.mix); !why.empty()) {
        error = why;
        return false;
    }
    if (commandLine.options.capacity &&
        (commandLine.options.batch || commandLine.options.bufferCount)) {
        error = std::string(commandLine.options.batch ? "--batch" : "--buffers") +
                " has no effect with --capacity (it plays rising counts from 8 up to the "
                "device's limit)";
        return false;
    }
    if (commandLine.options.batch && commandLine.options.bufferCount) {
        error =
            "--buffers has no effect with --batch (a batch runs with 8, 16, 24, 32 and the "
            "device's hardware 3D buffers)";
        return false;
    }
    return true;
}

help::Page HelpPage() {
    help::Page page;
    page.program = kProgramName;
    page.summary = "sound device processor-load benchmark";
    page.usage = {"[OPTION]..."};
    page.description =
        "Measures how much processor time a sound device and its driver cost while many "
        "looping buffers play.\n\n"
        "Without options the program opens its window; the window writes its log and "
        "documents into the current directory, or, when that is the home folder or cannot be "
        "written, into Kalvona in the documents folder.";
    for (const OptionSpec& option : kOptions) {
        page.options.push_back(
            {option.TakesValue() ? std::string(option.name) + " " + option.value : option.name,
             option.help, option.depth});
    }
    page.sections = {
        {"The summary",
         "A run from the command line prints the machine's facts, the path of each results "
         "document and a table with one line per test, in percent of the whole machine (all "
         "processors) unless the column says otherwise:",
         {{"test", "the test: the empty test (nothing plays), then each mode"},
          {"buffers", "buffers (voices) played at once"},
          {"samples", "load readings taken, half a second apart"},
          {"mean %", "the mean of the readings: the machine's processor load"},
          {"std dev %", "their standard deviation"},
          {"steal %",
           "time the host of a virtual machine took from its processors; the "
           "readings are high by about that much"},
          {"mixer %", "this program's threads that mix the sound"},
          {"audio %", "the benchmark's audio thread, which moves the 3D sources"},
          {"rest %", "every other thread of this program, without the load meter's own"},
          {"own %", "mixer + audio + rest"},
          {"server %", "the sound server's processes (PipeWire, PulseAudio, JACK)"},
          {"irq %", "the kernel's interrupt and softirq time on every processor"},
          {"sound %", "own + server + irq: what playing sound cost the machine"},
          {"other %", "the mean minus sound: work none of these explains (other programs)"},
          {"mixer core %",
           "(per core table) the mixing threads' time as a share of one "
           "processor: 100 means the mixer kept a processor busy"},
          {"busiest cpu %", "(per core table) the highest of the processors' mean loads"},
          {"late periods",
           "(per core table, software renderer) periods whose mixing took "
           "longer than the period itself: the clicks a sound card would play"},
          {"longest mix %",
           "(per core table) the longest mix of one period as a share of the "
           "period"},
          {"per voice",
           "(cost per voice, runs with three or more buffer counts) processor "
           "microseconds per second of sound that one more voice costs, with its "
           "95 % interval; 1,000,000 is one processor busy"},
          {"fixed µs", "what the line gives at zero voices: the device's own cost"},
          {"voices/core",
           "voices that would fill one processor (at 50 %: half of one); a * "
           "marks a projection beyond the largest count measured"}}},
        {"Exit status",
         "",
         {{"0", "success"},
          {"1",
           "the run failed (a device that cannot be opened, a test that failed, results "
           "that could not be saved where asked: they are kept in the temporary folder "
           "and stderr names it)"},
          {"2", "bad arguments; nothing was run"},
          {"SIGINT, SIGTERM",
           "a run stopped by Ctrl+C or a signal ends by that signal (a "
           "shell shows 130 or 143); the documents saved so far are "
           "complete"}}},
        {"Files",
         "In the current directory, or in the directory of --output-dir:",
         {{"KalvonaBench.log",
           "the log of every device operation and test step; appended to "
           "when another run holds it"},
          {"Kalvona_<date>.xml",
           "the results document of a run; Batch_Kalvona_<date>.xml for "
           "each step of a batch or capacity run; a taken name gets _2, "
           "_3, ..."},
          {"<document>.json", "with --json, the same results and the attribution as JSON"},
          {"Processes_Kalvona_<date>.json",
           "with --processes, the cost per voice over the "
           "processes"},
          {"dataresults.xsl",
           "copied beside the documents so that a browser shows them as "
           "a table"}}},
        {"See also",
         "KalvonaDataAnalyzer(1), KalvonaPositioning(1); the guide in "
         "/usr/share/doc/kalvona/README.md.",
         {}},
    };
    return page;
}

std::string UsageText() {
    return help::HelpText(HelpPage());
}

std::string ManualPageText() {
    return help::ManualPage(HelpPage(), VersionText().substr(0, VersionText().size() - 1));
}

std::string VersionText() {
    return std::string(kProgramName) + " " + kSuiteVersion + "\n";
}

std::string FormatDeviceLine(int index, const bench::DeviceInfo& device) {
    std::string line =
        DeviceLabel(index, device) + "  hw mixing " + std::to_string(device.hwMixingBuffers) +
        ", hw 3D " + std::to_string(device.hw3DBuffers) + ", rates " +
        std::to_string(device.minRate) + "-" + std::to_string(device.maxRate) + " Hz, EAX:";
    const bool levels[] = {device.eax1, device.eax2, device.eax3, device.eax4};
    bool any = false;
    for (int level = 1; level <= 4; ++level) {
        if (!levels[level - 1]) continue;
        line += " " + std::to_string(level);
        any = true;
    }
    if (!any) line += " none";
    return line;
}

void WriteDeviceList(const bench::DeviceTable& table, std::ostream& out) {
    for (int i = 0; i < table.deviceCount; ++i) {
        out << FormatDeviceLine(i, table.devices[static_cast<std::size_t>(i)]) << '\n';
    }
}

std::optional<int> ResolveDevice(const bench::DeviceTable& table,
                                 const std::optional<std::string>& text, std::string& error) {
    const std::string wanted = text.value_or("0");
    const auto& devices = table.devices;
    if (AllDigits(wanted)) {
        int index = 0;
        const auto [end, result] =
            std::from_chars(wanted.data(), wanted.data() + wanted.size(), index);
        if (result == std::errc() && index < table.deviceCount) return index;
        error = "there is no device " + wanted;
        if (table.deviceCount > 0) {
            error += " (devices are numbered 0 to " + std::to_string(table.deviceCount - 1) +
                     "; see --list-devices)";
        }
        return std::nullopt;
    }

    const std::string needle = Lower(wanted);
    std::vector<int> exact;
    std::vector<int> partial;
    for (int i = 0; i < table.deviceCount; ++i) {
        const std::string name = Lower(devices[static_cast<std::size_t>(i)].displayName);
        if (name == needle) exact.push_back(i);
        if (name.find(needle) != std::string::npos) partial.push_back(i);
    }
    const std::vector<int>& matches = exact.empty() ? partial : exact;
    if (matches.size() == 1) return matches.front();
    if (matches.empty()) {
        error = "no device name contains '" + wanted + "' (see --list-devices)";
    } else {
        error = "'" + wanted + "' matches more than one device:";
        for (std::size_t m = 0; m < matches.size(); ++m) {
            error += (m == 0 ? " " : ", ") +
                     DeviceLabel(matches[m], devices[static_cast<std::size_t>(matches[m])]);
        }
        error += "; give the index instead";
    }
    return std::nullopt;
}

ModeSelection OfferedModes(const bench::DeviceInfo& device) {
    ModeSelection modes;
    for (const TestModeRow& row : TestModes()) {
        modes.Set(row.mode, bench::OffersMode(device, row.needs));
    }
    return modes;
}

std::optional<ModeSelection> ChooseModes(const bench::DeviceInfo& device,
                                         const std::optional<ModeSelection>& requested,
                                         std::string& error) {
    const ModeSelection offered = OfferedModes(device);
    if (!requested) return offered;
    const std::string name = std::string("'") + device.displayName + "'";
    for (const TestModeRow& row : TestModes()) {
        if (!requested->Has(row.mode) || offered.Has(row.mode)) continue;
        error = name + " does not offer the " + std::string(row.label) + " test: ";
        switch (row.needs) {
            case ModeNeeds::Hardware3DBuffers:
                error += "it has " + std::to_string(device.hw3DBuffers) +
                         " free hardware 3D buffers and the test needs at least 3";
                break;
            case ModeNeeds::Eax2:
                error += "it does not report EAX 2";
                break;
            case ModeNeeds::Nothing:
                break;
        }
        return std::nullopt;
    }
    return requested;
}

std::string LastErrorLine(const std::string& logText) {
    static constexpr const char* kSigns[] = {"error",  "fail",      "faulure",
                                             "cannot", "could not", "unable"};
    std::size_t end = logText.size();
    while (end > 0) {
        const std::size_t begin = logText.rfind('\n', end - 1);
        const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
        std::string line = logText.substr(from, end - from);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
            line.pop_back();
        }
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos) {
            line.erase(0, first);
            const std::string lower = Lower(line);
            for (const char* sign : kSigns) {
                if (lower.find(sign) != std::string::npos) return line;
            }
        }
        if (begin == std::string::npos) break;
        end = begin;
    }
    return {};
}

int ListDevices(std::ostream& out, std::ostream& err) {
    // Listing runs no test: the log of an earlier run stays as it is, and none is made.
    SetLogFileName(kBenchLogFile);
    HoldLog();
    StartLog();
    // About 20 KB: kept off the stack.
    auto table = std::make_unique<bench::DeviceTable>();
    bench::EnumerateDevices(*table);
    const std::string logText = DiscardHeldLog();
    if (table->deviceCount == 0) {
        err << kProgramName << ": no sound device found\n";
        if (const std::string cause = LastErrorLine(logText); !cause.empty()) {
            err << kProgramName << ": " << cause << '\n';
        }
        return kExitFailure;
    }
    WriteDeviceList(*table, out);
    // The names --resampler takes, as the library offers them.
    const std::vector<std::string> resamplers = platform::OfferedResamplers();
    if (!resamplers.empty()) {
        out << "Resamplers (--resampler):";
        for (std::size_t i = 0; i < resamplers.size(); ++i) {
            out << (i == 0 ? " " : ", ") << resamplers[i];
        }
        out << '\n';
    }
    return kExitSuccess;
}

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   bool errIsTerminal) {
    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(arguments, commandLine, error)) {
        err << kProgramName << ": " << error << "\nTry '" << kProgramName << " --help'.\n";
        return kExitBadArguments;
    }
    // Before the first sound call: libasound's complaints go to the log, not the terminal.
    if (commandLine.action != Action::Help && commandLine.action != Action::Version &&
        commandLine.action != Action::ManualPage && commandLine.action != Action::None) {
        LogSoundLibraryMessages();
    }
    switch (commandLine.action) {
        case Action::Help:
            out << UsageText();
            return kExitSuccess;
        case Action::Version:
            out << VersionText();
            return kExitSuccess;
        case Action::ManualPage:
            out << ManualPageText();
            return kExitSuccess;
        case Action::ListDevices:
            return ListDevices(out, err);
        case Action::Run:
            if (commandLine.options.processes > 1) {
                return RunProcesses(arguments, commandLine.options, out, err);
            }
            return RunBenchmarkCommand(commandLine.options, out, err, errIsTerminal);
        case Action::Report:
            return WriteReportCommand(commandLine.options, out, err);
        case Action::None:
            // The window is main()'s business; here there is nothing to do but explain.
            err << UsageText();
            return kExitBadArguments;
    }
    return kExitBadArguments;
}

}  // namespace kalvona::bench_app
