/*
 * Tests the analyzer's command line at three levels: parsing, the in-process runners and the built
 * program. Table-driven cases feed ParseCommandLine and compare either every parsed field or the
 * exact text of the refusal. RunSummary and RunExportPng are then called directly on documents
 * from results_fixture.h, with their output and error streams captured. Finally the program named
 * by KALVONA_ANALYZER_PROGRAM is started through posix_spawn and QProcess to check its exit codes,
 * its streams and that file names reach disk byte for byte.
 */
#include "analyzer/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <sstream>

#include "tests/analyzer/results_fixture.h"
#include "tests/support/temp_dir.h"

namespace kalvona::analyzer {
namespace {

using test::DataFile;
using Mode = TCommandLine::Mode;

// This is the exact text the summary prints for small_results.xml; both the in-process test and
// the spawned-program test expect it. There is one block per set, with a blank line between
// blocks. The device name contains non-ASCII bytes, so a comparison of the whole string also
// checks that those bytes pass through unchanged.
const char* const kSmallSummary =
    "Testing Mode: Empty CPU test\n"
    "Device Name: Sonic Caf\xC3\xA9 & Co (caf\xC3\xA9.sys)\n"
    "Number of Buffers: 0\n"
    "Sample Rate: 0\n"
    "Mean of Distribution: 1.4872\n"
    "Standard Deviation: 0.5064\n"
    "Samples: 40 -> 39\n"
    "\n"
    "Testing Mode: DirectSound 2D\n"
    "Device Name: Sonic Caf\xC3\xA9 & Co (caf\xC3\xA9.sys)\n"
    "Number of Buffers: 16\n"
    "Sample Rate: 44100\n"
    "Mean of Distribution: 0.8889\n"
    "Standard Deviation: 1.1667\n"
    "Samples: 9 -> 9\n"
    "\n"
    "Testing Mode: DirectSound 3D + EAX\n"
    "Device Name: Sonic Caf\xC3\xA9 & Co (caf\xC3\xA9.sys)\n"
    "Number of Buffers: 16\n"
    "Sample Rate: 44100\n"
    "Mean of Distribution: 3.2500\n"
    "Standard Deviation: 0.2635\n"
    "Samples: 10 -> 10\n";

// Every option that takes a value takes it after "=" too; a refusal says exactly why.
TEST(CommandLineTest, Parses) {
    // The rows pin down several parsing rules. After "=", only the first "=" splits the option, so
    // "x=y.xml" stays whole, and an empty value counts as missing. Plain files after the first are
    // dropped in window mode. A mode option placed after a plain file is reported as an unknown
    // option.
    const struct {
        std::vector<std::string> arguments;
        Mode mode;
        std::string file;
        std::string output;
        int set;
        TOutlierRule rule;
        // For a refusal this must match the whole message, not just a prefix.
        std::string error;  // the whole reason, for Mode::Invalid
    } cases[] = {
        {{}, Mode::Window, "", "", 1, TOutlierRule::Normal, ""},
        {{"a.xml"}, Mode::Window, "a.xml", "", 1, TOutlierRule::Normal, ""},
        {{"a.xml", "b.xml"}, Mode::Window, "a.xml", "", 1, TOutlierRule::Normal, ""},
        {{"--help"}, Mode::Help, "", "", 1, TOutlierRule::Normal, ""},
        {{"-h"}, Mode::Help, "", "", 1, TOutlierRule::Normal, ""},
        {{"--version"}, Mode::Version, "", "", 1, TOutlierRule::Normal, ""},
        {{"--summary", "a.xml"}, Mode::Summary, "a.xml", "", 1, TOutlierRule::Normal, ""},
        {{"--summary=a.xml"}, Mode::Summary, "a.xml", "", 1, TOutlierRule::Normal, ""},
        {{"--summary=x=y.xml"}, Mode::Summary, "x=y.xml", "", 1, TOutlierRule::Normal, ""},
        // A name that is no valid UTF-8 stays the system's bytes.
        {{"--summary=caf\xE9.xml"}, Mode::Summary, "caf\xE9.xml", "", 1, TOutlierRule::Normal, ""},
        {{"--export-png", "a.xml", "o.png"},
         Mode::ExportPng,
         "a.xml",
         "o.png",
         1,
         TOutlierRule::Normal,
         ""},
        {{"--export-png", "a.xml", "o.png", "--set", "3"},
         Mode::ExportPng,
         "a.xml",
         "o.png",
         3,
         TOutlierRule::Normal,
         ""},
        {{"--export-png=a.xml", "o.png", "--set=3", "--outliers=robust"},
         Mode::ExportPng,
         "a.xml",
         "o.png",
         3,
         TOutlierRule::Robust,
         ""},
        {{"--outliers", "robust", "--summary", "a.xml"},
         Mode::Summary,
         "a.xml",
         "",
         1,
         TOutlierRule::Robust,
         ""},
        {{"--version", "a.xml"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--version takes no arguments"},
        {{"--version=1"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--version takes no value"},
        {{"--help=all"}, Mode::Invalid, "", "", 1, TOutlierRule::Normal, "--help takes no value"},
        {{"--summary"}, Mode::Invalid, "", "", 1, TOutlierRule::Normal, "--summary takes one file"},
        {{"--summary="},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--summary takes one file"},
        {{"--summary", "a.xml", "b.xml"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--summary takes one file"},
        {{"--export-png", "a.xml"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--export-png takes a file, an image file and optionally --set N"},
        {{"--export-png", "a.xml", "o.png", "--set", "0"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--set takes a set number from 1 on, not 0"},
        {{"--export-png", "a.xml", "o.png", "--set", "2x"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--set takes a set number from 1 on, not 2x"},
        {{"--export-png", "a.xml", "o.png", "--set="},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--set takes a set number from 1 on, not "},
        {{"--export-png", "a.xml", "o.png", "--sets", "2"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "unknown option --sets"},
        {{"--export-png", "a.xml", "o.xml"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--export-png o.xml: refusing to write an output to a name ending in .xml, the results "
         "documents' own (did a file pattern put a document where the output's name belongs?)"},
        {{"--outliers", "wild", "a.xml"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--outliers takes normal or robust, not wild"},
        {{"a.xml", "--outliers"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "--outliers takes normal or robust"},
        {{"--verbose"}, Mode::Invalid, "", "", 1, TOutlierRule::Normal, "unknown option --verbose"},
        {{"--verbose=2"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "unknown option --verbose=2"},
        {{"a.xml", "--summary"},
         Mode::Invalid,
         "",
         "",
         1,
         TOutlierRule::Normal,
         "unknown option --summary"},
    };
    // The arguments are joined into a label so that each failed expectation names its row.
    for (const auto& c : cases) {
        const TCommandLine line = ParseCommandLine(c.arguments);
        std::string what;
        for (const std::string& argument : c.arguments) what += argument + ' ';
        EXPECT_EQ(line.mode, c.mode) << what;
        EXPECT_EQ(line.error, c.error) << what;
        // A refusal is compared on its mode and message only. OddArgumentsParseWhole checks that a
        // refusal also keeps no other field.
        if (c.mode == Mode::Invalid) continue;
        EXPECT_EQ(line.file, c.file) << what;
        EXPECT_EQ(line.output, c.output) << what;
        EXPECT_EQ(line.set, c.set) << what;
        EXPECT_EQ(line.rule, c.rule) << what;
    }
}

// Arguments in odd places, values that look like options, empty and repeated values: every
// field of what is parsed, and of a refusal (which keeps nothing else).
TEST(CommandLineTest, OddArgumentsParseWhole) {
    // The defaults are those of a refusal (Invalid mode, set 1, view above-empty, the normal rule,
    // empty strings). A row therefore lists only what differs from them, yet every field is
    // compared for every row.
    const struct {
        // Several rows put values that look like options, empty strings and bytes that are no
        // valid UTF-8 where a value or a file belongs.
        std::vector<std::string> arguments;
        Mode mode = Mode::Invalid;
        // In window mode this is the first plain argument. Once a plain file has been seen, a
        // later "-h" is taken as another file too.
        std::string file = {};
        // Every plain argument, in order. With --compare the baseline is moved to the front even
        // when it also appears as a file, as the row with "--b.xml" shows.
        std::vector<std::string> files = {};
        // With --compare, --export-png takes a single image name. Given twice, by any spelling, it
        // is refused.
        std::string output = {};
        // A value after "=" that starts with "--" is refused. A name ending in .xml is refused
        // whatever its case, as the "O.XML" row shows.
        std::string csv = {};
        // --set is accepted only with --export-png. After a plain file it is an unknown option,
        // and a second --set brings back the usage message of --export-png.
        int set = 1;
        // A later --view replaces an earlier one, whereas a second --baseline is refused. A value
        // that is not one of the four views is refused, even one starting with "--".
        std::string view = "above-empty";
        std::string baseline = {};
        // --outliers is checked even when --help comes first, so a bad value still refuses the
        // line. Unknown options after --help do not cause a refusal.
        TOutlierRule rule = TOutlierRule::Normal;
        std::string error = {};
    } cases[] = {
        {.arguments = {"a.xml", "--outliers", "robust", "\xFF.xml", "-h"},
         .mode = Mode::Window,
         .file = "a.xml",
         .files = {"a.xml", "\xFF.xml", "-h"},
         .rule = TOutlierRule::Robust},
        {.arguments = {"--outliers", "robust", "--outliers=normal", "--help", "--frob"},
         .mode = Mode::Help},
        {.arguments = {"--help", "--outliers", "wild"},
         .error = "--outliers takes normal or robust, not wild"},
        {.arguments = {"--outliers="}, .error = "--outliers takes normal or robust, not "},
        {.arguments = {"--manual-page", "x"}, .error = "--manual-page takes no arguments"},
        {.arguments = {"--summary", "--help"}, .mode = Mode::Summary, .file = "--help"},
        {.arguments = {"--export-png", "a.xml", "o.png", "--outliers", "robust", "--set=2"},
         .mode = Mode::ExportPng,
         .file = "a.xml",
         .output = "o.png",
         .set = 2,
         .rule = TOutlierRule::Robust},
        {.arguments = {"--export-png", "a.xml", ""},
         .error = "--export-png takes a file, an image file and optionally --set N"},
        {.arguments = {"--export-png", "a.xml", "o.png", "--set", "1", "--set", "2"},
         .error = "--export-png takes a file, an image file and optionally --set N"},
        {.arguments = {"--export-png", "a.xml", "o.png", "--csv", "c.csv"},
         .error = "unknown option --csv"},
        {.arguments = {"a.xml", "--set=2"}, .error = "unknown option --set"},
        {.arguments = {"--compare", "\xFF.xml", "--baseline", "--b.xml", "--csv=\xFE.csv", "",
                       "--view", "sound", "--view=voices"},
         .mode = Mode::Compare,
         .files = {"--b.xml", "\xFF.xml", ""},
         .csv = "\xFE.csv",
         .view = "voices",
         .baseline = "--b.xml"},
        {.arguments = {"--compare", "a.xml", "b.xml", "--baseline=b.xml", "--export-png", "p.png"},
         .mode = Mode::Compare,
         .files = {"a.xml", "b.xml"},
         .output = "p.png",
         .baseline = "b.xml"},
        {.arguments = {"--compare", "a.xml", "--csv=--c.csv"}, .error = "--csv takes a file"},
        {.arguments = {"--compare", "a.xml", "--view", "--csv", "c.csv"},
         .error = "--view takes above-empty, sound, voices or settings, not --csv"},
        {.arguments = {"--compare", "a.xml", "--baseline="}, .error = "--baseline takes a file"},
        {.arguments = {"--compare", "a.xml", "--baseline", "a.xml", "--baseline", "b.xml"},
         .error = "--baseline is given twice"},
        {.arguments = {"--compare", "a.xml", "--export-png", "p.png", "--export-png=q.png"},
         .error = "--export-png is given twice"},
        {.arguments = {"--compare", "a.xml", "--csv", "O.XML"},
         .error = "--csv O.XML: refusing to write an output to a name ending in .xml, the "
                  "results documents' own (did a file pattern put a document where the "
                  "output's name belongs?)"},
        {.arguments = {"--compare", "a.xml", "--frob=1"}, .error = "unknown option --frob=1"},
    };
    for (const auto& c : cases) {
        const TCommandLine line = ParseCommandLine(c.arguments);
        // PrintToString escapes the bytes that are not printable, so the failure labels remain
        // readable.
        const std::string what = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.mode, c.mode) << what;
        EXPECT_EQ(line.file, c.file) << what;
        EXPECT_EQ(line.files, c.files) << what;
        EXPECT_EQ(line.output, c.output) << what;
        EXPECT_EQ(line.csv, c.csv) << what;
        EXPECT_EQ(line.set, c.set) << what;
        EXPECT_EQ(line.view, c.view) << what;
        EXPECT_EQ(line.baseline, c.baseline) << what;
        EXPECT_EQ(line.rule, c.rule) << what;
        // The message is compared on every row, which also proves that a line that parses leaves
        // error empty.
        EXPECT_EQ(line.error, c.error) << what;
    }
}

// An option added to the table without what it does would be parsed and then do nothing.
TEST(CommandLineTest, EveryOptionInTheTableDoesSomething) {
    // OptionTableIsComplete checks every table entry against the code that acts on it, so this
    // test fails as soon as an entry lacks that code.
    EXPECT_TRUE(OptionTableIsComplete());
}

TEST(CommandLineTest, SummaryPrintsWhatTheGridShows) {
    std::ostringstream out;
    std::ostringstream err;
    // The fixture's second set triggers the limit warning. The warning goes only to the error
    // stream, while the exit code stays 0 and the output stays exactly kSmallSummary.
    EXPECT_EQ(RunSummary(DataFile("small_results.xml"), out, err), 0);
    EXPECT_EQ(out.str(), kSmallSummary);
    EXPECT_EQ(err.str(),
              "Test Failed. Too many random data in : DirectSound 2D - 1 in compare of limit 9\n");
}

TEST(CommandLineTest, SummaryRefusesWhatTheWindowRefuses) {
    kalvona::test::TempDir dir;
    // Statistics beyond a double: the normal rule meets them in its analysis, the robust one
    // only in the grid's mean and deviation.
    const std::string huge = test::WriteFile(
        dir.File("huge.xml"),
        test::DocumentBytes({test::MakeSet("DirectSound 2D", 16, 44100, {1e308, 1e308})}));
    // The mean is 0 and the true sample deviation is √((1e400 + 1e400) / 2) = 1e200. Each squared
    // term of 1e400 lies beyond a double, though the deviation itself does not.
    const std::string wide = test::WriteFile(
        dir.File("wide.xml"),
        test::DocumentBytes({test::MakeSet("DirectSound 2D", 16, 44100, {1e200, -1e200, 0})}));
    // Every failure prints the same first line and then the reason on a second line, writes
    // nothing to the output stream and returns 1.
    const struct {
        const char* name;
        std::string file;
        std::string reason;
        // This defaults to Normal, so only the last row runs with the robust rule.
        TOutlierRule rule = TOutlierRule::Normal;
    } cases[] = {
        {"missing", dir.File("missing.xml"),
         "cannot read " + dir.File("missing.xml") + ": there is no such file"},
        {"another root", test::WriteFile(dir.File("r.xml"), "<Results/>"),
         "the document's root element is not TestResults"},
        {"no set", test::WriteFile(dir.File("n.xml"), test::DocumentBytes({})),
         "List index out of bounds (0)"},
        {"a mean beyond a double", huge, "Floating point overflow"},
        {"a mean beyond a double, robust", huge, "Floating point overflow", TOutlierRule::Robust},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunSummary(c.file, out, err, c.rule), 1) << c.name;
        EXPECT_EQ(out.str(), "") << c.name;
        EXPECT_EQ(err.str(), "Incorrect format of XML-file\n" + c.reason + "\n") << c.name;
    }
    // Squares beyond a double, a deviation within one: summarised by both rules.
    for (const TOutlierRule rule : {TOutlierRule::Normal, TOutlierRule::Robust}) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunSummary(wide, out, err, rule), 0);
        EXPECT_EQ(err.str(), "");
        EXPECT_NE(out.str(), "");
    }
}

// Pixels of the chart in pure lime, the colour of the series after the analysis.
int LimePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == QColor(0, 255, 0)) ++count;
    return count;
}

TEST(CommandLineTest, ExportWritesTheChartOfTheChosenSet) {
    kalvona::test::TempDir dir;
    std::ostringstream err;
    const std::string first = dir.File("first.png");
    const std::string third = dir.File("third.png");
    // ASSERT stops the test here, because the image checks below would be meaningless without both
    // files.
    ASSERT_EQ(RunExportPng(DataFile("small_results.xml"), first, 1, err), 0) << err.str();
    ASSERT_EQ(RunExportPng(DataFile("small_results.xml"), third, 3, err), 0) << err.str();
    const QImage a(QString::fromStdString(first));
    const QImage b(QString::fromStdString(third));
    // Every export has this fixed size, whichever set is drawn.
    EXPECT_EQ(a.size(), QSize(585, 265));
    EXPECT_EQ(b.size(), QSize(585, 265));
    EXPECT_GT(LimePixels(a), 100);  // the series, not only the legend's marker
    // Two sets must give two different images. Identical images would mean the set number had no
    // effect.
    EXPECT_NE(a, b);

    std::ostringstream missing;
    // The fixture has three sets, so 4 is out of range. The message names the number that was
    // asked for and the number of sets.
    EXPECT_EQ(RunExportPng(DataFile("small_results.xml"), dir.File("x.png"), 4, missing), 1);
    EXPECT_NE(missing.str().find("has no set 4 (it has 3)"), std::string::npos);
    std::ostringstream unwritable;
    // This document has a single set, so set 1 exists and the only thing that can fail is the
    // missing output directory.
    const std::string oneSet = test::WriteFile(
        dir.File("one.xml"), test::DocumentBytes({test::MakeSet("Empty CPU test", 0, 0, {1, 2})}));
    EXPECT_EQ(RunExportPng(oneSet, dir.File("no/such/dir.png"), 1, unwritable), 1);
    EXPECT_NE(unwritable.str().find("cannot write"), std::string::npos);
}

// Names that are not UTF-8 reach their files byte for byte, also through the program's own
// argument vector.
TEST(CommandLineTest, NamesThatAreNotUtf8) {
    kalvona::test::TempDir dir;
    // The document's contents are copied byte for byte under a name that contains a byte which is
    // no valid UTF-8.
    const std::string input = test::WriteFile(
        dir.File("caf\xE9.xml"), kalvona::test::ReadFileBytes(DataFile("small_results.xml")));
    const std::string png = dir.File("r\xE9sum\xE9.png");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunSummary(input, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), kSmallSummary);
    EXPECT_EQ(RunExportPng(input, png, 1, err), 0) << err.str();
    // The PNG is read back from the bytes of the file rather than through a QString path. The
    // check thus depends only on the file having been written under the exact name.
    const QImage image =
        QImage::fromData(QByteArray::fromStdString(kalvona::test::ReadFileBytes(png)));
    EXPECT_EQ(image.size(), QSize(585, 265));

    const std::string output = dir.File("summary.txt");
    // posix_spawn passes argv as raw bytes, whereas QProcess takes its arguments as QStrings. This
    // way the name reaches the program without being converted.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout (fd 1) goes to a file so it can be compared with kSmallSummary. Its
    // stderr goes to /dev/null, which keeps the expected warning out of the test log.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = KALVONA_ANALYZER_PROGRAM;
    std::string option = "--summary";
    // data() gives the non-const char pointers that argv needs, and the array ends with the null
    // pointer that posix_spawn requires.
    char* const argv[] = {program.data(), option.data(), const_cast<char*>(input.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    // The file actions are needed only during posix_spawn, so they can be destroyed before the
    // wait.
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Both checks together show that the program returned 0 itself rather than being ended by a
    // signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(kalvona::test::ReadFileBytes(output), kSmallSummary);
}

// The program itself: exit codes and streams as a script sees them.
TEST(CommandLineTest, ProgramExitCodes) {
    kalvona::test::TempDir dir;
    const std::string png = dir.File("chart.png");
    // This is the same overflowing document as in SummaryRefusesWhatTheWindowRefuses. Under the
    // robust rule the export succeeds, while summary and compare fail even then.
    const QString huge = QString::fromStdString(test::WriteFile(
        dir.File("huge.xml"),
        test::DocumentBytes({test::MakeSet("DirectSound 2D", 16, 44100, {1e308, 1e308})})));
    // outStart must begin the standard output, while errStart only has to occur somewhere in the
    // standard error. An empty string matches either stream.
    const struct {
        QStringList arguments;
        int code;
        const char* outStart;
        const char* errStart;
    } cases[] = {
        {{"--help"}, 0, "Usage: KalvonaDataAnalyzer", ""},
        {{"--manual-page"}, 0, ".TH KALVONADATAANALYZER 1 ", ""},
        {{"--manual-page=x"}, 2, "", "KalvonaDataAnalyzer: --manual-page takes no value"},
        {{"--frobnicate"}, 2, "", "KalvonaDataAnalyzer: unknown option --frobnicate"},
        {{"--summary", QString::fromStdString(dir.File("missing.xml"))},
         1,
         "",
         "Incorrect format of XML-file\n"},
        {{"--summary", QString::fromStdString(DataFile("small_results.xml"))},
         0,
         kSmallSummary,
         "Test Failed."},
        {{"--export-png", QString::fromStdString(DataFile("small_results.xml")),
          QString::fromStdString(png), "--set", "2"},
         0,
         "",
         ""},
        {{"--compare", QString::fromStdString(DataFile("small_results.xml"))},
         0,
         "file,device,mode,buffers,sample_rate,",
         "Test Failed."},
        {{"--compare", QString::fromStdString(dir.File("missing.xml"))},
         1,
         "",
         "missing.xml: Incorrect format of XML-file"},
        {{"--compare"}, 2, "", "KalvonaDataAnalyzer: --compare takes one or more files"},
        {{"--summary", huge, "--outliers", "robust"},
         1,
         "",
         "Incorrect format of XML-file\nFloating point overflow\n"},
        {{"--export-png", huge, QString::fromStdString(dir.File("huge.png"))},
         1,
         "",
         "Incorrect format of XML-file\nFloating point overflow\n"},
        {{"--export-png", huge, QString::fromStdString(dir.File("huge.png")), "--outliers",
          "robust"},
         0,
         "",
         ""},
        {{"--compare", huge, "--outliers", "robust"}, 1, "", "Floating point overflow"},
    };
    for (const auto& c : cases) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The forced platform and both display variables are removed, so the program runs without
        // any display, as it would from a script on a machine without a screen.
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        process.setProcessEnvironment(environment);
        process.start(KALVONA_ANALYZER_PROGRAM, c.arguments);
        // The limit of 60000 ms keeps a hung program from blocking the test run. ASSERT stops the
        // test, because the streams of an unfinished process would say nothing.
        ASSERT_TRUE(process.waitForFinished(60000)) << c.arguments.join(' ').toStdString();
        const std::string what = c.arguments.join(' ').toStdString();
        // A crash would give a CrashExit, and then the exit code would not be the program's own.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(process.exitCode(), c.code) << what;
        // The streams are read only after the process has finished, so each read returns all of
        // that stream.
        EXPECT_TRUE(process.readAllStandardOutput().toStdString().starts_with(c.outStart)) << what;
        const std::string errText = process.readAllStandardError().toStdString();
        EXPECT_NE(errText.find(c.errStart), std::string::npos) << what << ": " << errText;
    }
    // This confirms that the row with --export-png and --set 2 wrote a chart of full size.
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(585, 265));
}

}  // namespace
}  // namespace kalvona::analyzer
