#include "analyzer/command_line.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string_view>

#include "analyzer/reader/results_view.h"
#include "analyzer/window/chart_export.h"
#include "analyzer/window/comparison_command.h"
#include "analyzer/window/fonts.h"
#include "analyzer/window/results_chart.h"
#include "analyzer/window/results_form.h"
#include "kalvona_version.h"
#include "platform/help/help_page.h"
#include "platform/ui/qt_user_interface.h"

namespace kalvona::analyzer {
namespace {

constexpr int kChartWidth = 585;
constexpr int kChartHeight = 265;

TCommandLine Invalid(std::string why) {
    TCommandLine line;
    line.mode = TCommandLine::Mode::Invalid;
    line.error = std::move(why);
    return line;
}

// Every option, once: whether it takes a value (the first of several for --export-png and
// --compare) and how --help and the manual page explain it.
struct TOption {
    std::string_view name;
    std::string_view value;  // empty: the option takes none
    std::string_view help;
    int depth = 0;  // 1: an option of the command above it
};

constexpr TOption kOptions[] = {
    {"FILE", "", "open this document in the window; several files also open the comparison "
                 "window"},
    {"--summary", "FILE",
     "print what the grid shows, one block per set, without a window; analysis messages go "
     "to standard error"},
    {"--export-png", "FILE OUT.png", "write the chart of set N (default 1) as a 585 x 265 image"},
    {"--set", "N", "the set of --export-png, counting from 1", 1},
    {"--compare", "FILE...",
     "compare documents: one CSV row per document and set (standard output without --csv and "
     "--export-png) and a chart of each test's mean above its document's empty test against "
     "the number of buffers; where the benchmark saved its JSON beside a document (--json), "
     "the CSV also holds the sound's share and the cost per voice"},
    {"--csv", "OUT.csv", "write the comparison's CSV to OUT.csv", 1},
    {"--export-png", "OUT.png", "write the comparison's chart as an image", 1},
    {"--view", "above-empty|sound|voices|settings",
     "the chart of --compare: the load above the empty test (default); the sound's share of "
     "the machine, the sound time against voices with the fitted lines and the capacity, or "
     "the cost per voice of each mixer setting, all three from the JSON beside each document",
     1},
    {"--baseline", "FILE",
     "the document every set of --compare is compared with (the first by default): the change "
     "of each set's mean against the baseline's set of the same test and buffers, with its "
     "95 % interval and whether it is significant (allowing for a 10 % spread between "
     "separate runs)",
     1},
    {"--outliers", "normal|robust",
     "the outlier rule of --summary, --export-png and --compare: normal (default) is the "
     "analyzer's one-sided normal test, robust removes samples more than 3.5 robust "
     "deviations (1.4826 x the median absolute deviation) above the median"},
    {"--help", "", "show this text"},
    {"--version", "", "show the program's name and version"},
    {"--manual-page", "", "write this help as a manual page (roff), as the package installs it"},
};

bool TakesValue(const std::string& option) {
    return std::any_of(std::begin(kOptions), std::end(kOptions), [&](const TOption& known) {
        return known.name == option && !known.value.empty();
    });
}

bool IsOption(const std::string& argument) {
    return argument.size() > 2 && argument.compare(0, 2, "--") == 0;
}

std::vector<double> Values(const TResultsSet& set) {
    std::vector<double> values;
    for (const TResult& result : set.Results) values.push_back(result.Value);
    return values;
}

// Runs `step` of a command; an error it raises (a document that cannot be read, a statistic
// beyond a double) is a refused document: the message on `err`, and false.
template <class Step>
bool RefuseOnError(std::ostream& err, Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        err << kIncorrectFormat << '\n' << error.what() << '\n';
    } catch (...) {
        err << kIncorrectFormat << '\n';
    }
    return false;
}

// Reads and analyses `file` for a command, with the messages on `err`. False, after the
// refusal message, for a document the window would refuse.
bool ReadForCommand(const std::string& file, TResultsCollection& before, TResultsCollection& after,
                    std::ostream& err, TOutlierRule rule) {
    return RefuseOnError(err, [&] {
        ReadAndAnalyse(
            file, before, after, [&err](const std::string& text) { err << text << '\n'; }, rule);
    });
}

bool EndsWithXml(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".xml";
}

// An output's name that a shell pattern or a slip could have taken from the documents.
std::string RefusedOutputName(const std::string& option, const std::string& name) {
    if (!EndsWithXml(name)) return {};
    return option + " " + name +
           ": refusing to write an output to a name ending in .xml, the results documents' "
           "own (did a file pattern put a document where the output's name belongs?)";
}

// Takes the options that every command shares out of `arguments`: --outliers.
bool TakeCommonOptions(std::vector<std::string>& arguments, TCommandLine& line) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string value;
        if (arguments[i].rfind("--outliers=", 0) == 0) {
            value = arguments[i].substr(11);
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (arguments[i] == "--outliers") {
            if (i + 1 >= arguments.size()) {
                line.error = "--outliers takes normal or robust";
                return false;
            }
            value = arguments[i + 1];
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                            arguments.begin() + static_cast<std::ptrdiff_t>(i + 2));
        } else {
            continue;
        }
        if (value == "normal") {
            line.rule = TOutlierRule::Normal;
        } else if (value == "robust") {
            line.rule = TOutlierRule::Robust;
        } else {
            line.error = "--outliers takes normal or robust, not " + value;
            return false;
        }
        --i;
    }
    return true;
}

TCommandLine ParseCompare(const std::vector<std::string>& arguments, TCommandLine line) {
    line.mode = TCommandLine::Mode::Compare;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!IsOption(argument)) {
            line.files.push_back(argument);
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        if (option == "--view") {
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            }
            if (value != "above-empty" && value != "sound" && value != "voices" &&
                value != "settings")
                return Invalid("--view takes above-empty, sound, voices or settings, not " +
                               value);
            line.view = value;
            continue;
        }
        if (option == "--baseline") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                return Invalid("--baseline takes a file");
            if (!line.baseline.empty()) return Invalid("--baseline is given twice");
            line.baseline = arguments[++i];
            continue;
        }
        if (option != "--csv" && option != "--export-png")
            return Invalid("unknown option " + argument);
        std::string& target = option == "--csv" ? line.csv : line.output;
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size() && !IsOption(arguments[i + 1])) {
            value = arguments[++i];
        }
        if (value.empty()) return Invalid(option + " takes a file");
        if (!target.empty()) return Invalid(option + " is given twice");
        if (std::string why = RefusedOutputName(option, value); !why.empty()) return Invalid(why);
        target = value;
    }
    if (line.files.empty()) return Invalid("--compare takes one or more files");
    // The baseline is compared like the others: first, when it is not among them.
    if (!line.baseline.empty() &&
        std::find(line.files.begin(), line.files.end(), line.baseline) == line.files.end())
        line.files.insert(line.files.begin(), line.baseline);
    return line;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& given) {
    TCommandLine line;
    // "--option=value" is "--option value" for every option that takes a value, as the
    // benchmark's parser has it; an option without one refuses "=".
    std::vector<std::string> arguments;
    for (const std::string& argument : given) {
        const std::size_t equals = argument.find('=');
        if (!IsOption(argument) || equals == std::string::npos) {
            arguments.push_back(argument);
            continue;
        }
        const std::string option = argument.substr(0, equals);
        if (option == "--help" || option == "--version" || option == "--manual-page")
            return Invalid(option + " takes no value");
        if (!TakesValue(option)) {
            arguments.push_back(argument);  // refused below as an unknown option, as given
            continue;
        }
        arguments.push_back(option);
        arguments.push_back(argument.substr(equals + 1));
    }
    if (!TakeCommonOptions(arguments, line)) return Invalid(line.error);
    if (arguments.empty()) return line;
    const std::string& first = arguments[0];
    if (first == "--help" || first == "-h") {
        line.mode = TCommandLine::Mode::Help;
        return line;
    }
    if (first == "--version") {
        if (arguments.size() != 1) return Invalid("--version takes no arguments");
        line.mode = TCommandLine::Mode::Version;
        return line;
    }
    if (first == "--manual-page") {
        if (arguments.size() != 1) return Invalid("--manual-page takes no arguments");
        line.mode = TCommandLine::Mode::ManualPage;
        return line;
    }
    if (first == "--summary") {
        if (arguments.size() != 2 || arguments[1].empty())
            return Invalid("--summary takes one file");
        line.mode = TCommandLine::Mode::Summary;
        line.file = arguments[1];
        return line;
    }
    if (first == "--export-png") {
        if ((arguments.size() != 3 && arguments.size() != 5) || arguments[1].empty() ||
            arguments[2].empty())
            return Invalid("--export-png takes a file, an image file and optionally --set N");
        line.mode = TCommandLine::Mode::ExportPng;
        line.file = arguments[1];
        line.output = arguments[2];
        if (std::string why = RefusedOutputName("--export-png", line.output); !why.empty())
            return Invalid(why);
        if (arguments.size() == 5) {
            if (arguments[3] != "--set") return Invalid("unknown option " + arguments[3]);
            const std::string& number = arguments[4];
            const auto result =
                std::from_chars(number.data(), number.data() + number.size(), line.set);
            if (result.ec != std::errc() || result.ptr != number.data() + number.size() ||
                line.set < 1)
                return Invalid("--set takes a set number from 1 on, not " + number);
        }
        return line;
    }
    if (first == "--compare") return ParseCompare(arguments, line);
    for (const std::string& argument : arguments) {
        if (IsOption(argument)) return Invalid("unknown option " + argument);
    }
    line.file = first;
    line.files = arguments;
    return line;
}

help::Page HelpPage() {
    help::Page page;
    page.program = "KalvonaDataAnalyzer";
    page.summary = "analyse Kalvona benchmark results documents";
    page.usage = {"[FILE]...",
                  "--summary FILE [--outliers normal|robust]",
                  "--export-png FILE OUT.png [--set N] [--outliers normal|robust]",
                  "--compare FILE... [--csv OUT.csv] [--export-png OUT.png] "
                  "[--view above-empty|sound|voices|settings] [--baseline FILE] "
                  "[--outliers normal|robust]",
                  "--help | --version | --manual-page"};
    page.description =
        "Opens a results document of KalvonaCpuBench, rejects high outlying samples and shows "
        "every set in a grid and a chart.\n\n"
        "An output is never written over a document read: --csv and --export-png refuse names "
        "ending in .xml and any file that is one of the documents. Every option that takes a "
        "value also takes it after '=' (--csv=OUT.csv); -h is --help.";
    for (const TOption& option : kOptions) {
        std::string synopsis(option.name);
        if (!option.value.empty()) synopsis += " " + std::string(option.value);
        page.options.push_back({synopsis, option.help, option.depth});
    }
    page.sections = {
        {"The summary",
         "--summary prints one block per set, separated by an empty line: the grid's rows "
         "(Testing Mode, Number of buffers, Sample Rate, EAX, Mean, Standard Deviation, each "
         "after the outlier analysis), then \"Samples: N -> M\", the readings as read and "
         "those the analysis kept.",
         {}},
        {"Exit status",
         "",
         {{"0", "success"},
          {"1", "a refused document, a document left out of a comparison or a failed export"},
          {"2", "bad arguments; nothing was read or written"}}},
        {"Files",
         "",
         {{"Kalvona_<date>.xml", "results documents of KalvonaCpuBench (also Batch_Kalvona_...)"},
          {"<document>.json", "the JSON the benchmark saved beside a document with --json; read "
                              "for the sound's share and the cost per voice"}}},
        {"See also", "KalvonaCpuBench(1), KalvonaPositioning(1).", {}},
    };
    return page;
}

std::string UsageText() {
    return help::HelpText(HelpPage());
}

std::string ManualPageText() {
    const std::string version = VersionText();
    return help::ManualPage(HelpPage(), std::string_view(version).substr(0, version.size() - 1));
}

std::string VersionText() {
    return std::string("KalvonaDataAnalyzer ") + kSuiteVersion + "\n";
}

int RunSummary(const std::string& file, std::ostream& out, std::ostream& err, TOutlierRule rule) {
    TResultsCollection before;
    TResultsCollection after;
    if (!ReadForCommand(file, before, after, err, rule)) return 1;
    std::string text;
    // The grid's mean and deviation of a set the analysis left alone (the robust rule takes
    // neither) may still lie beyond a double.
    const bool shown = RefuseOnError(err, [&] {
        for (int c = 0; c < std::ssize(before.Sets); ++c) {
            const TResultsSet& setBefore = before.Sets[c];
            const TResultsSet& setAfter = after.Sets[c];
            if (c > 0) text += '\n';
            const std::array<QString, 6> texts = GridColumnTexts(setBefore, setAfter);
            for (std::size_t row = 0; row < texts.size(); ++row)
                text += std::string(kRowTitles[row]) + ": " + texts[row].toStdString() + '\n';
            text += "Samples: " + std::to_string(setBefore.Count()) + " -> " +
                    std::to_string(setAfter.Count()) + '\n';
        }
    });
    if (!shown) return 1;
    out << text;
    out.flush();
    return out ? 0 : 1;
}

int RunExportPng(const std::string& file, const std::string& png, int set, std::ostream& err,
                 TOutlierRule rule) {
    TResultsCollection before;
    TResultsCollection after;
    if (!ReadForCommand(file, before, after, err, rule)) return 1;
    if (set < 1 || set > std::ssize(before.Sets)) {
        err << "KalvonaDataAnalyzer: " << file << " has no set " << set << " (it has "
            << std::ssize(before.Sets) << ")\n";
        return 1;
    }
    std::string why;
    const bool drawn = RefuseOnError(err, [&] {
        InstallFontStandIns();
        why = ExportChartPng<TResultsChart>(
            QSize(kChartWidth, kChartHeight), png, [&](TResultsChart& chart) {
                chart.ShowValues(chart.BeforeSeries(), Values(before.Sets[set - 1]));
                chart.ShowValues(chart.AfterSeries(), Values(after.Sets[set - 1]));
            });
    });
    if (!drawn) return 1;
    if (!why.empty()) {
        err << "KalvonaDataAnalyzer: cannot write " << png << ": " << why << '\n';
        return 1;
    }
    return 0;
}

namespace {

// Whether two output names name one file: the same file once it exists, else the same name
// in the same directory however each is spelt ("out.dat", "./out.dat", a linked directory).
bool SameOutput(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    const auto split = [](const std::string& name) {
        const std::size_t slash = name.rfind('/');
        return slash == std::string::npos ? std::pair<std::string, std::string>(".", name)
                                          : std::pair<std::string, std::string>(
                                                name.substr(0, slash + 1), name.substr(slash + 1));
    };
    const auto [directoryA, baseA] = split(a);
    const auto [directoryB, baseB] = split(b);
    return baseA == baseB && ::stat(directoryA.c_str(), &first) == 0 &&
           ::stat(directoryB.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

std::string OutputOverInput(const TCommandLine& line) {
    std::vector<std::string> inputs = line.files;
    if (!line.file.empty()) inputs.push_back(line.file);
    const std::pair<const char*, const std::string*> outputs[] = {{"--csv", &line.csv},
                                                                  {"--export-png", &line.output}};
    for (const auto& [option, output] : outputs) {
        struct stat written {};
        // An output that does not exist yet cannot be an input.
        if (output->empty() || ::stat(output->c_str(), &written) != 0) continue;
        for (const std::string& input : inputs) {
            struct stat read {};
            if (::stat(input.c_str(), &read) == 0 && read.st_dev == written.st_dev &&
                read.st_ino == written.st_ino)
                return std::string(option) + " " + *output + ": refusing to write over " +
                       (input == *output ? "the document " + input
                                         : input + ", the same file under another name") +
                       ", which is one of the documents read";
        }
    }
    if (!line.csv.empty() && !line.output.empty() && SameOutput(line.csv, line.output))
        return "--csv and --export-png name the same file, " + line.csv;
    return {};
}

int AnalyzerMain(int argc, char** argv) {
    // A write beyond the file-size limit fails with "File too large" and is reported as any
    // failed write, instead of the signal ending the program with its temporary left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const TCommandLine line = ParseCommandLine(arguments);
    switch (line.mode) {
        case TCommandLine::Mode::Help:
            std::cout << UsageText();
            return 0;
        case TCommandLine::Mode::Version:
            std::cout << VersionText();
            return 0;
        case TCommandLine::Mode::ManualPage:
            std::cout << ManualPageText();
            return 0;
        case TCommandLine::Mode::Invalid:
            std::cerr << "KalvonaDataAnalyzer: " << line.error << "\n\n" << UsageText();
            return 2;
        case TCommandLine::Mode::Summary:
            return RunSummary(line.file, std::cout, std::cerr, line.rule);
        case TCommandLine::Mode::ExportPng:
        case TCommandLine::Mode::Compare:
            if (const std::string why = OutputOverInput(line); !why.empty()) {
                std::cerr << "KalvonaDataAnalyzer: " << why << '\n';
                return 2;
            }
            break;
        case TCommandLine::Mode::Window:
            break;
    }
    switch (line.mode) {
        case TCommandLine::Mode::ExportPng: {
            // No window is shown, so no display is needed.
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            QApplication application(argc, argv);
            return RunExportPng(line.file, line.output, line.set, std::cerr, line.rule);
        }
        case TCommandLine::Mode::Compare: {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            QApplication application(argc, argv);
            InstallFontStandIns();
            return RunCompare(line.files, line.csv, line.output, std::cout, std::cerr, line.rule,
                              line.view, line.baseline);
        }
        default:
        case TCommandLine::Mode::Window:
            break;
    }

    // QApplication takes Qt's own options (-platform, -style, ...) out of argv; the first
    // argument left is the document, kept as the system's bytes (QApplication::arguments()
    // would turn bytes that are not UTF-8 into U+FFFD, which names no file).
    platform::QtProgram qt(argc, argv);
    // Numbers are read and shown with a point whatever the user's regional settings are:
    // our own conversions never consult the locale, and Qt's follow this default.
    QLocale::setDefault(QLocale::c());
    const TCommandLine window = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    const std::string firstArgument = window.files.empty() ? "" : window.files.front();
    TResultsForm form(firstArgument, &qt.Ui(), nullptr, window.rule);
    qt.Ui().SetOwner(&form);
    form.show();
    // Further documents, as the system's bytes too: all of them side by side.
    if (window.files.size() > 1) form.ShowComparison(window.files);
    return QApplication::exec();
}

}  // namespace kalvona::analyzer
