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
#include <optional>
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

// What follows an option or a command, for the function that takes it: the arguments from
// `next` on, and the text after "=" when the option came inside another option's value
// ("--compare=--view=sound"; every "--option=value" written as an argument of its own is
// split in two before anything else is read).
struct TArguments {
    const std::vector<std::string>& list;
    std::size_t next = 0;
    std::optional<std::string> attached = std::nullopt;

    bool AtEnd() const { return next >= list.size(); }
    std::size_t Left() const { return AtEnd() ? 0 : list.size() - next; }
    const std::string& Peek(std::size_t ahead = 0) const { return list[next + ahead]; }
    const std::string& Take() { return list[next++]; }
};

using Mode = TCommandLine::Mode;

struct TOption;

// Takes what an option is given (its value, or a command's arguments) into `line`, or refuses
// it with a one-line `error`.
using TTake = bool (*)(const TOption& option, TArguments& arguments, TCommandLine& line,
                       std::string& error);

// Where an option stands on the command line.
enum class TPlace {
    Files,     // the arguments when no command comes first: the documents of the window
    Command,   // first: the command that starts `mode`, followed by its arguments
    Of,        // among the arguments of the command that starts `mode`
    Anywhere,  // anywhere at all; taken out before the command is read
};

// Every option, once: where it stands, what it does (`take` takes its value, or a command's
// arguments, into the command line; `field` is the text of the command line that it stores
// for the takers that store one) and how --help and the manual page explain it (an option of a
// command under the command).
struct TOption {
    std::string_view name = {};
    std::string_view value = {};  // empty: the option takes none; "a|b": one of these words
    std::string_view help = {};
    TPlace place = TPlace::Anywhere;
    Mode mode = Mode::Invalid;  // Invalid: none (an option anywhere)
    TTake take = nullptr;
    std::string TCommandLine::*field = nullptr;
    std::string_view alias = {};  // a second name
};

const TOption* FindOptionOf(Mode mode, std::string_view name);

// An option's value: the text after "=" when it had one, else the next argument (whatever it
// looks like), else none.
std::optional<std::string> Value(TArguments& arguments) {
    if (arguments.attached) return arguments.attached;
    if (arguments.AtEnd()) return std::nullopt;
    return arguments.Take();
}

// The words of a value written "a|b|c" as a sentence: "a, b or c".
std::string Alternatives(std::string_view words) {
    std::string sentence(words);
    const std::size_t last = sentence.rfind('|');
    if (last != std::string::npos) sentence.replace(last, 1, " or ");
    for (std::size_t bar = sentence.find('|'); bar != std::string::npos; bar = sentence.find('|'))
        sentence.replace(bar, 1, ", ");
    return sentence;
}

bool IsAlternative(std::string_view words, const std::string& word) {
    for (std::size_t start = 0;;) {
        const std::size_t bar = words.find('|', start);
        if (words.substr(start, bar - start) == word) return true;
        if (bar == std::string_view::npos) return false;
        start = bar + 1;
    }
}

// The program without a command: every argument is a document, the first one opened in the
// window; an option among them is unknown.
bool TakeDocuments(const TOption&, TArguments& arguments, TCommandLine& line, std::string& error) {
    while (!arguments.AtEnd()) {
        const std::string& argument = arguments.Take();
        if (IsOption(argument)) {
            error = "unknown option " + argument;
            return false;
        }
        line.files.push_back(argument);
    }
    if (!line.files.empty()) line.file = line.files.front();
    return true;
}

bool TakeOneFile(const TOption& option, TArguments& arguments, TCommandLine& line,
                 std::string& error) {
    if (arguments.Left() != 1 || arguments.Peek().empty()) {
        error = std::string(option.name) + " takes one file";
        return false;
    }
    line.file = arguments.Take();
    return true;
}

// The document and the image, in this order, then at most one of the command's options with
// its value.
bool TakeFileAndImage(const TOption& option, TArguments& arguments, TCommandLine& line,
                      std::string& error) {
    const std::string name(option.name);
    if ((arguments.Left() != 2 && arguments.Left() != 4) || arguments.Peek().empty() ||
        arguments.Peek(1).empty()) {
        error = name + " takes a file, an image file and optionally --set N";
        return false;
    }
    line.file = arguments.Take();
    line.output = arguments.Take();
    error = RefusedOutputName(name, line.output);
    if (!error.empty()) return false;
    if (arguments.AtEnd()) return true;
    const std::string& given = arguments.Take();
    const TOption* of = FindOptionOf(option.mode, given);
    if (of == nullptr) {
        error = "unknown option " + given;
        return false;
    }
    return of->take(*of, arguments, line, error);
}

bool TakeSetNumber(const TOption& option, TArguments& arguments, TCommandLine& line,
                   std::string& error) {
    const std::string number = Value(arguments).value_or("");
    int set = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), set);
    if (result.ec != std::errc() || result.ptr != number.data() + number.size() || set < 1) {
        error = std::string(option.name) + " takes a set number from 1 on, not " + number;
        return false;
    }
    line.set = set;
    return true;
}

// The documents, in any order with the command's options; at least one document.
bool TakeComparison(const TOption& option, TArguments& arguments, TCommandLine& line,
                    std::string& error) {
    while (!arguments.AtEnd()) {
        const std::string& argument = arguments.Take();
        if (!IsOption(argument)) {
            line.files.push_back(argument);
            continue;
        }
        const std::size_t equals = argument.find('=');
        const TOption* of = FindOptionOf(option.mode, std::string_view(argument).substr(0, equals));
        if (of == nullptr) {
            error = "unknown option " + argument;
            return false;
        }
        arguments.attached.reset();
        if (equals != std::string::npos) arguments.attached = argument.substr(equals + 1);
        if (!of->take(*of, arguments, line, error)) return false;
    }
    if (line.files.empty()) {
        error = std::string(option.name) + " takes one or more files";
        return false;
    }
    // The baseline is compared like the others: first, when it is not among them.
    if (!line.baseline.empty() &&
        std::find(line.files.begin(), line.files.end(), line.baseline) == line.files.end())
        line.files.insert(line.files.begin(), line.baseline);
    return true;
}

// An output, once: the text after "=", or the next argument unless that is an option.
bool TakeOutput(const TOption& option, TArguments& arguments, TCommandLine& line,
                std::string& error) {
    std::string value;
    if (arguments.attached) {
        value = *arguments.attached;
    } else if (!arguments.AtEnd() && !IsOption(arguments.Peek())) {
        value = arguments.Take();
    }
    const std::string name(option.name);
    std::string& output = line.*(option.field);
    if (value.empty()) {
        error = name + " takes a file";
    } else if (!output.empty()) {
        error = name + " is given twice";
    } else {
        error = RefusedOutputName(name, value);
    }
    if (!error.empty()) return false;
    output = value;
    return true;
}

// One of the words of the option's value.
bool TakeChoice(const TOption& option, TArguments& arguments, TCommandLine& line,
                std::string& error) {
    const std::string word = Value(arguments).value_or("");
    if (!IsAlternative(option.value, word)) {
        error = std::string(option.name) + " takes " + Alternatives(option.value) + ", not " + word;
        return false;
    }
    line.*(option.field) = word;
    return true;
}

// A document, once: always the next argument, whatever it looks like (a name may start with
// "--"), also after an "=" inside another option's value.
bool TakeDocument(const TOption& option, TArguments& arguments, TCommandLine& line,
                  std::string& error) {
    const std::string name(option.name);
    std::string& document = line.*(option.field);
    if (arguments.AtEnd() || arguments.Peek().empty()) {
        error = name + " takes a file";
    } else if (!document.empty()) {
        error = name + " is given twice";
    } else {
        document = arguments.Take();
        return true;
    }
    return false;
}

bool TakeOutlierRule(const TOption& option, TArguments& arguments, TCommandLine& line,
                     std::string& error) {
    const std::optional<std::string> word = Value(arguments);
    const std::string refusal = std::string(option.name) + " takes " + Alternatives(option.value);
    if (!word) {
        error = refusal;
        return false;
    }
    if (!IsAlternative(option.value, *word)) {
        error = refusal + ", not " + *word;
        return false;
    }
    line.rule = *word == "robust" ? TOutlierRule::Robust : TOutlierRule::Normal;
    return true;
}

// The command is all that was asked for; whatever follows it is not read.
bool IgnoreTheRest(const TOption&, TArguments& arguments, TCommandLine&, std::string&) {
    arguments.next = arguments.list.size();
    return true;
}

bool TakeNoArguments(const TOption& option, TArguments& arguments, TCommandLine&,
                     std::string& error) {
    if (arguments.AtEnd()) return true;
    error = std::string(option.name) + " takes no arguments";
    return false;
}

constexpr TOption kOptions[] = {
    {.name = "FILE",
     .help = "open this document in the window; several files also open the comparison window",
     .place = TPlace::Files,
     .mode = Mode::Window,
     .take = TakeDocuments},
    {.name = "--summary",
     .value = "FILE",
     .help = "print what the grid shows, one block per set, without a window; analysis messages "
             "go to standard error",
     .place = TPlace::Command,
     .mode = Mode::Summary,
     .take = TakeOneFile},
    {.name = "--export-png",
     .value = "FILE OUT.png",
     .help = "write the chart of set N (default 1) as a 585 x 265 image",
     .place = TPlace::Command,
     .mode = Mode::ExportPng,
     .take = TakeFileAndImage},
    {.name = "--set",
     .value = "N",
     .help = "the set of --export-png, counting from 1",
     .place = TPlace::Of,
     .mode = Mode::ExportPng,
     .take = TakeSetNumber},
    {.name = "--compare",
     .value = "FILE...",
     .help = "compare documents: one CSV row per document and set (standard output without "
             "--csv and --export-png) and a chart of each test's mean above its document's "
             "empty test against the number of buffers; where the benchmark saved its JSON "
             "beside a document (--json), the CSV also holds the sound's share and the cost per "
             "voice",
     .place = TPlace::Command,
     .mode = Mode::Compare,
     .take = TakeComparison},
    {.name = "--csv",
     .value = "OUT.csv",
     .help = "write the comparison's CSV to OUT.csv",
     .place = TPlace::Of,
     .mode = Mode::Compare,
     .take = TakeOutput,
     .field = &TCommandLine::csv},
    {.name = "--export-png",
     .value = "OUT.png",
     .help = "write the comparison's chart as an image",
     .place = TPlace::Of,
     .mode = Mode::Compare,
     .take = TakeOutput,
     .field = &TCommandLine::output},
    {.name = "--view",
     .value = "above-empty|sound|voices|settings",
     .help = "the chart of --compare: the load above the empty test (default); the sound's "
             "share of the machine, the sound time against voices with the fitted lines and the "
             "capacity, or the cost per voice of each mixer setting, all three from the JSON "
             "beside each document",
     .place = TPlace::Of,
     .mode = Mode::Compare,
     .take = TakeChoice,
     .field = &TCommandLine::view},
    {.name = "--baseline",
     .value = "FILE",
     .help = "the document every set of --compare is compared with (the first by default): the "
             "change of each set's mean against the baseline's set of the same test and "
             "buffers, with its 95 % interval and whether it is significant (allowing for a "
             "10 % spread between separate runs)",
     .place = TPlace::Of,
     .mode = Mode::Compare,
     .take = TakeDocument,
     .field = &TCommandLine::baseline},
    {.name = "--outliers",
     .value = "normal|robust",
     .help = "the outlier rule of --summary, --export-png and --compare: normal (default) is the "
             "analyzer's one-sided normal test, robust removes samples more than 3.5 robust "
             "deviations (1.4826 x the median absolute deviation) above the median",
     .place = TPlace::Anywhere,
     .take = TakeOutlierRule},
    {.name = "--help",
     .help = "show this text",
     .place = TPlace::Command,
     .mode = Mode::Help,
     .take = IgnoreTheRest,
     .alias = "-h"},
    {.name = "--version",
     .help = "show the program's name and version",
     .place = TPlace::Command,
     .mode = Mode::Version,
     .take = TakeNoArguments},
    {.name = "--manual-page",
     .help = "write this help as a manual page (roff), as the package installs it",
     .place = TPlace::Command,
     .mode = Mode::ManualPage,
     .take = TakeNoArguments},
};

template <class Predicate>
const TOption* FindRow(Predicate&& predicate) {
    const auto found = std::find_if(std::begin(kOptions), std::end(kOptions), predicate);
    return found == std::end(kOptions) ? nullptr : &*found;
}

// The command an argument names, by its name or its alias; none for a document.
const TOption* FindCommand(const std::string& argument) {
    return FindRow([&](const TOption& option) {
        return option.place == TPlace::Command &&
               (argument == option.name || (!option.alias.empty() && argument == option.alias));
    });
}

// The option `name` of the command that starts `mode`.
const TOption* FindOptionOf(Mode mode, std::string_view name) {
    return FindRow([&](const TOption& option) {
        return option.place == TPlace::Of && option.mode == mode && option.name == name;
    });
}

// The option that may stand anywhere that `argument` names, alone or with "=" and its value
// (into `attached`).
const TOption* FindAnywhere(const std::string& argument, std::optional<std::string>& attached) {
    return FindRow([&](const TOption& option) {
        if (option.place != TPlace::Anywhere) return false;
        if (argument == option.name) return true;
        const std::size_t length = option.name.size();
        if (argument.size() <= length || argument.compare(0, length, option.name) != 0 ||
            argument[length] != '=')
            return false;
        attached = argument.substr(length + 1);
        return true;
    });
}

// "--option=value" is "--option value" for every option that takes a value, as the
// benchmark's parser has it; an option without one refuses "=". An unknown option stays as
// given, to be refused as it was written.
bool SplitValues(const std::vector<std::string>& given, std::vector<std::string>& arguments,
                 std::string& error) {
    for (const std::string& argument : given) {
        const std::size_t equals = argument.find('=');
        const TOption* option =
            !IsOption(argument) || equals == std::string::npos
                ? nullptr
                : FindRow([&](const TOption& row) {
                      return row.name == std::string_view(argument).substr(0, equals);
                  });
        if (option == nullptr) {
            arguments.push_back(argument);
            continue;
        }
        if (option->value.empty()) {
            error = std::string(option->name) + " takes no value";
            return false;
        }
        arguments.emplace_back(option->name);
        arguments.push_back(argument.substr(equals + 1));
    }
    return true;
}

// Takes the options that may stand anywhere (--outliers) out of `arguments`, in order, each
// with its value.
bool TakeAnywhereOptions(std::vector<std::string>& arguments, TCommandLine& line,
                         std::string& error) {
    for (std::size_t i = 0; i < arguments.size();) {
        TArguments rest{.list = arguments, .next = i + 1};
        const TOption* option = FindAnywhere(arguments[i], rest.attached);
        if (option == nullptr) {
            ++i;
            continue;
        }
        if (!option->take(*option, rest, line, error)) return false;
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.begin() + static_cast<std::ptrdiff_t>(rest.next));
    }
    return true;
}

}  // namespace

bool OptionTableIsComplete() {
    const auto commandsStarting = [](Mode mode) {
        return std::count_if(std::begin(kOptions), std::end(kOptions), [&](const TOption& row) {
            return row.place == TPlace::Command && row.mode == mode;
        });
    };
    const auto files = std::count_if(std::begin(kOptions), std::end(kOptions),
                                     [](const TOption& row) { return row.place == TPlace::Files; });
    return files == 1 &&
           std::all_of(std::begin(kOptions), std::end(kOptions), [&](const TOption& option) {
               // The takers that store the value in a text of the command line name it, and
               // only they; a taker of one word of several has the words.
               const bool stores = option.take == TakeOutput || option.take == TakeDocument ||
                                   option.take == TakeChoice;
               const bool chooses = option.take == TakeChoice || option.take == TakeOutlierRule;
               if (option.take == nullptr || stores != (option.field != nullptr) ||
                   (chooses && option.value.find('|') == std::string_view::npos))
                   return false;
               switch (option.place) {
                   case TPlace::Files:
                       return option.mode == Mode::Window;
                   case TPlace::Command:
                       return option.name.starts_with("--") && option.mode != Mode::Invalid &&
                              option.mode != Mode::Window && commandsStarting(option.mode) == 1;
                   case TPlace::Of:
                       return !option.value.empty() && commandsStarting(option.mode) == 1;
                   case TPlace::Anywhere:
                       return !option.value.empty() && option.mode == Mode::Invalid;
               }
               return false;
           });
}

TCommandLine ParseCommandLine(const std::vector<std::string>& given) {
    std::vector<std::string> arguments;
    std::string error;
    if (!SplitValues(given, arguments, error)) return Invalid(error);
    TCommandLine line;
    if (!TakeAnywhereOptions(arguments, line, error)) return Invalid(error);
    // The first argument names the command; without one, every argument is a document.
    const TOption* command = arguments.empty() ? nullptr : FindCommand(arguments.front());
    TArguments rest{.list = arguments, .next = command == nullptr ? 0u : 1u};
    if (command == nullptr)
        command = FindRow([](const TOption& option) { return option.place == TPlace::Files; });
    line.mode = command->mode;
    if (!command->take(*command, rest, line, error)) return Invalid(error);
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
        // An option of a command is shown under it.
        page.options.push_back({synopsis, option.help, option.place == TPlace::Of ? 1 : 0});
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
