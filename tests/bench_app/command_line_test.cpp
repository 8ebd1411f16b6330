/*
 * Tests the command-line front end of the benchmark. It checks parsing into an action and run
 * options, resolving a device text to an index, and the exit codes and output streams of
 * RunCommandLine. It also checks that the help text covers every option and summary column, how a
 * device line is formatted, and how devices are listed. Most checks are table-driven and compare
 * exact strings, so any change to a message or the usage text shows up here. The listing tests run
 * in a temporary current directory with a scripted sound driver, and they put the log file name
 * back afterwards because listing sets it.
 */
#include "bench_app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_app/console_progress.h"
#include "common/log.h"
#include "tests/support/scripted_sound_driver.h"
#include "tests/support/temp_dir.h"

namespace kalvona::bench_app {
namespace {

// Each row gives the arguments, whether parsing succeeds, the action and the exact error text; a
// successful row expects an empty error.
TEST(ParseCommandLine, ActionsAndErrors) {
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        Action action;
        std::string error;
    };
    // The rows show that a bad value is reported even when --help follows ("--rate x --help"
    // fails), while a well-formed value with --help yields Help without needing --run. An option
    // word placed where a value is due is not taken as the value ("--device --batch").
    const std::vector<Case> cases = {
        {{}, true, Action::None, ""},
        {{"--help"}, true, Action::Help, ""},
        {{"--list-devices"}, true, Action::ListDevices, ""},
        {{"--list-devices", "--help"}, true, Action::Help, ""},
        // --version wins over every action but --help, as in GNU programs.
        {{"--version"}, true, Action::Version, ""},
        {{"--run", "--seconds", "10", "--version"}, true, Action::Version, ""},
        {{"--version", "--help"}, true, Action::Help, ""},
        {{"--version=1"}, false, Action::None, "--version takes no value"},
        {{"--list-devices", "--list-devices"}, true, Action::ListDevices, ""},
        {{"--run"}, true, Action::Run, ""},
        {{"--report", "r.txt"}, true, Action::Report, ""},
        {{"--run", "--rate", "x", "--help"},
         false,
         Action::None,
         "--rate: 'x' is not a whole number"},
        {{"--rate", "48000", "--help"}, true, Action::Help, ""},
        {{"--devices"}, false, Action::None, "unknown option '--devices'"},
        {{"--run", "--rate=48000=1"},
         false,
         Action::None,
         "--rate: '48000=1' is not a whole number"},
        {{"-h"}, true, Action::Help, ""},
        {{"--run", "-h"}, true, Action::Help, ""},
        {{"-h=1"}, false, Action::None, "-h takes no value"},
        {{"-hx"}, false, Action::None, "unknown option '-hx'"},
        {{"-run"}, false, Action::None, "unknown option '-run'"},
        {{"--run", "--"}, false, Action::None, "unknown option '--'"},
        {{"--run", "-"}, false, Action::None, "unknown option '-'"},
        {{"--run", "--bogus=1"}, false, Action::None, "unknown option '--bogus'"},
        {{"--run", "--rate", "--help"}, false, Action::None, "--rate needs a value"},
        {{"--list-devices", "card"}, false, Action::None, "unexpected argument 'card'"},
        {{"--run", "--list-devices"},
         false,
         Action::None,
         "--run and --list-devices cannot be combined"},
        {{"--report", "r.txt", "--run"},
         false,
         Action::None,
         "--report and --run cannot be combined"},
        {{"--run", "--device"}, false, Action::None, "--device needs a value"},
        {{"--run", "--device", "--batch"}, false, Action::None, "--device needs a value"},
        {{"--run", "--device="},
         false,
         Action::None,
         "--device needs an index or a part of a device name"},
        {{"--report"}, false, Action::None, "--report needs a value"},
        {{"--report="}, false, Action::None, "--report needs a file name"},
        {{"--run", "--batch=yes"}, false, Action::None, "--batch takes no value"},
        {{"--run", "--rate", "-5"}, false, Action::None, "--rate: '-5' is not a whole number"},
        {{"--run", "--buffers", "1e3"},
         false,
         Action::None,
         "--buffers: '1e3' is not a whole number"},
        {{"--run", "--seconds", "99999999999"},
         false,
         Action::None,
         "--seconds: '99999999999' is too large"},
        {{"--run", "--modes", "2d,4d"},
         false,
         Action::None,
         "--modes: unknown mode '4d' (choose from 2d, 3d, eax)"},
        {{"--run", "--modes", ","},
         false,
         Action::None,
         "--modes needs at least one of 2d, 3d, eax"},
        {{"--run", "--output-dir="}, false, Action::None, "--output-dir needs a directory"},
        {{"--rate", "48000"}, false, Action::None, "--rate needs --run"},
        {{"--list-devices", "--batch"}, false, Action::None, "--batch needs --run"},
        {{"--report", "r.txt", "--seconds", "5"}, false, Action::None, "--seconds needs --run"},
        {{"--device", "1"}, false, Action::None, "--device needs --run or --report"},
        // A batch chooses its own buffer counts.
        {{"--run", "--batch", "--buffers", "4"},
         false,
         Action::None,
         "--buffers has no effect with --batch (a batch runs with 8, 16, 24, 32 and the device's "
         "hardware 3D buffers)"},
    };
    // A fresh CommandLine and error for each row, so nothing carries over between rows.
    for (const Case& c : cases) {
        CommandLine commandLine;
        std::string error;
        EXPECT_EQ(ParseCommandLine(c.arguments, commandLine, error), c.ok)
            << ::testing::PrintToString(c.arguments);
        // Only successful rows check the action; the Action::None in failing rows is not compared.
        if (c.ok) {
            EXPECT_EQ(commandLine.action, c.action);
        }
        // Always compared, so a successful parse must leave the error string empty.
        EXPECT_EQ(error, c.error);
    }
}

// An option added to the table without what it does would be parsed and then do nothing.
TEST(ParseCommandLine, EveryOptionInTheTableDoesSomething) {
    EXPECT_TRUE(OptionTableIsComplete());
}

TEST(ParseCommandLine, RunOptionsTakeTheirValues) {
    CommandLine commandLine;
    std::string error;
    // Separate and '=' forms are mixed, and "EAX,2d" is in upper case and out of order, yet it
    // yields the set of 2D and EAX.
    ASSERT_TRUE(ParseCommandLine({"--run", "--device", "USB Headset", "--rate=96000", "--buffers",
                                  "3", "--seconds", "5", "--modes", "EAX,2d", "--external-wave",
                                  "--output-dir", "out", "--open-analyzer", "--json"},
                                 commandLine, error))
        << error;
    const RunOptions& o = commandLine.options;
    EXPECT_EQ(o.device, "USB Headset");
    EXPECT_EQ(o.sampleRate, 96000);
    EXPECT_EQ(o.bufferCount, 3);
    EXPECT_EQ(o.testSeconds, 5);
    EXPECT_EQ(o.modes, ModeSelection::Of({BenchMode::Mode2D, BenchMode::Mode3DEax}));
    EXPECT_TRUE(!o.batch && o.externalWave && o.openAnalyzer);
    // --json adds the single output name "json".
    EXPECT_EQ(o.outputs, std::vector<std::string>{"json"});
    EXPECT_EQ(o.outputDir, "out");
    ASSERT_TRUE(ParseCommandLine({"--run", "--batch", "--seconds", "5"}, commandLine, error));
    EXPECT_TRUE(commandLine.options.batch);

    // Unset: the window's defaults apply later; a repeated option keeps its last value.
    ASSERT_TRUE(
        ParseCommandLine({"--run", "--seconds", "5", "--seconds", "7"}, commandLine, error));
    EXPECT_EQ(commandLine.options.testSeconds, 7);
    // The same object was filled by the first parse with a device, rate and modes, so these checks
    // show that each parse starts from empty options.
    EXPECT_FALSE(commandLine.options.device || commandLine.options.sampleRate ||
                 commandLine.options.bufferCount || commandLine.options.modes);
    EXPECT_FALSE(commandLine.options.batch || commandLine.options.externalWave ||
                 commandLine.options.openAnalyzer || !commandLine.options.outputs.empty());
    EXPECT_EQ(commandLine.options.outputDir, "");

    // A value after '=' may look like an option; file names keep bytes that are not UTF-8.
    ASSERT_TRUE(ParseCommandLine({"--run", "--device=--batch", "--output-dir", "caf\xe9"},
                                 commandLine, error))
        << error;
    EXPECT_EQ(commandLine.options.device, "--batch");
    EXPECT_EQ(commandLine.options.outputDir, "caf\xe9");
    // Because "--batch" arrived as the device's value after '=', the batch flag stays off.
    EXPECT_FALSE(commandLine.options.batch);

    // --device may come before --report, and the device text is kept as given, not turned into a
    // number.
    ASSERT_TRUE(ParseCommandLine({"--device", "2", "--report", "card.txt"}, commandLine, error));
    EXPECT_EQ(commandLine.options.reportFile, "card.txt");
    EXPECT_EQ(commandLine.options.device, "2");
}

// The first name is contained in the second, which makes "card" ambiguous, while "card (X.SYS)",
// equal to the first name apart from case, picks index 0.
TEST(ResolveDevice, AnIndexOrOnePartOfADisplayName) {
    bench::DeviceTable table;
    const char* names[] = {"Card (x.sys)", "Card (x.sys) Pro", "USB Headset (usb.sys)"};
    // deviceCount grows as each name is copied into the next free slot.
    for (const char* name : names) {
        bench::CopyText(name,
                        table.devices[static_cast<std::size_t>(table.deviceCount++)].displayName);
    }
    // No text selects device 0, and leading zeros are read as a number ("002" is 2). An
    // out-of-range number, even one too large for an int, gets the same message with the text
    // echoed as typed. Name parts match regardless of case.
    const struct {
        std::optional<std::string> text;
        std::optional<int> index;
        std::string error;
    } cases[] = {
        {std::nullopt, 0, ""},
        {"2", 2, ""},
        {"002", 2, ""},
        {"3", std::nullopt,
         "there is no device 3 (devices are numbered 0 to 2; see --list-devices)"},
        {"99999999999", std::nullopt,
         "there is no device 99999999999 (devices are numbered 0 to 2; see --list-devices)"},
        {"headset", 2, ""},
        {"PRO", 1, ""},
        {"card (X.SYS)", 0, ""},  // equal to one name, contained in another: the equal one
        {"card", std::nullopt,
         "'card' matches more than one device: 0: Card (x.sys), 1: Card (x.sys) Pro; give the "
         "index instead"},
        {"speakers", std::nullopt, "no device name contains 'speakers' (see --list-devices)"},
    };
    // A failure yields no index together with its message, and a success yields an index with an
    // empty error.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ResolveDevice(table, c.text, error), c.index) << c.text.value_or("(none)");
        EXPECT_EQ(error, c.error);
    }
}

// Help goes to standard output with exit code 0, while errors and the empty command line go to
// standard error with exit code 2.
TEST(RunCommandLine, HelpUsageAndBadArguments) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        bool usageOnOut;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, true, ""},
        // No window yet: without options the program explains itself and refuses.
        {{}, 2, false, UsageText()},
        {{"--bogus"},
         2,
         false,
         "KalvonaCpuBench: unknown option '--bogus'\nTry 'KalvonaCpuBench --help'.\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCommandLine(c.arguments, out, err), c.exitCode);
        EXPECT_EQ(out.str(), c.usageOnOut ? UsageText() : "");
        EXPECT_EQ(err.str(), c.err);
    }
    // Only checks that each name occurs somewhere in the usage text, not where it occurs or what
    // is said of it.
    for (const char* option :
         {"--list-devices",  "--run",         "--device",    "--rate",          "--buffers",
          "--seconds",       "--modes",       "--batch",     "--external-wave", "--output-dir",
          "--open-analyzer", "--json",        "--report",    "--help",          "--version",
          "--capacity",      "--hrtf",        "--resampler", "--mix-rate",      "--period",
          "--rounds",        "--source-rate", "--processes", "--manual-page"}) {
        EXPECT_NE(UsageText().find(option), std::string::npos) << option;
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCommandLine({"--manual-page"}, out, err), 0);
    EXPECT_EQ(out.str(), ManualPageText());
    // rfind with a start of 0 succeeds only at position 0, so the page must begin with its troff
    // title line.
    EXPECT_EQ(out.str().rfind(".TH KALVONACPUBENCH 1 ", 0), 0u) << out.str();
}

// Every column the summary prints is explained in --help (and so in the manual page): a
// column added to the summary without its explanation fails here.
TEST(RunCommandLineTest, HelpExplainsEveryColumnOfTheSummary) {
    // One set with default core figures is enough for the summary to print both of its header
    // lines.
    DocumentSummary document;
    document.path = "/tmp/Kalvona.xml";
    SetSummary set;
    set.testMode = "DirectSound 2D";
    set.core = bench::CoreFigures{};
    document.sets.push_back(set);
    std::ostringstream summary;
    WriteDocumentSummary(document, summary);
    std::istringstream lines(summary.str());
    std::string line;
    int headers = 0;
    const std::string help = UsageText();
    while (std::getline(lines, line)) {
        // Only header rows are examined; they are the lines beginning "  test " or "  per core ".
        if (line.rfind("  test ", 0) != 0 && line.rfind("  per core ", 0) != 0) continue;
        ++headers;
        // Columns stand two or more blanks apart; the first names the row.
        std::vector<std::string> columns;
        // Because a column ends only at a double blank, single blanks stay inside a name: "  per
        // core  a b  c" gives "per core", "a b" and "c".
        std::size_t at = line.find_first_not_of(' ');
        while (at != std::string::npos) {
            std::size_t end = line.find("  ", at);
            columns.push_back(line.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
        }
        for (std::size_t c = 1; c < columns.size(); ++c) {
            // The help must hold the column as a term on its own line, indented two blanks and
            // followed by two blanks.
            EXPECT_NE(help.find("\n  " + columns[c] + "  "), std::string::npos) << columns[c];
        }
    }
    // Guards against the loop passing vacuously when the summary prints no header lines.
    EXPECT_EQ(headers, 2) << summary.str();
}

TEST(FormatDeviceLine, CountsRatesAndEaxLevels) {
    bench::DeviceInfo device;
    bench::CopyText("Sound Card (card.sys)", device.displayName);
    device.hwMixingBuffers = 128;
    device.hw3DBuffers = 128;
    device.minRate = 100;
    device.maxRate = 200000;
    EXPECT_EQ(FormatDeviceLine(0, device),
              "0: Sound Card (card.sys)  hw mixing 128, hw 3D 128, rates 100-200000 Hz, EAX: none");
    // With all four levels set, they are listed by number; with none set, "none" is printed.
    device.eax1 = device.eax2 = device.eax3 = device.eax4 = true;
    device.hw3DBuffers = 0;
    EXPECT_EQ(FormatDeviceLine(12, device),
              "12: Sound Card (card.sys)  hw mixing 128, hw 3D 0, rates 100-200000 Hz, "
              "EAX: 1 2 3 4");
    device.eax1 = device.eax3 = false;
    // Only levels 2 and 4 remain set, and the list skips the cleared ones.
    EXPECT_TRUE(FormatDeviceLine(1, device).ends_with(", EAX: 2 4"));
}

// Member order matters: the directory exists before it becomes the current one, and the log name
// is captured before any listing changes it.
class ListDevicesTest : public ::testing::Test {
  protected:
    void TearDown() override { SetLogFileName(previousLog_); }

    test::TempDir dir_;
    test::ScopedCurrentDir cwd_{dir_.Path()};
    std::string previousLog_ = LogFileName();
    test::ScriptedSoundDriverChoice scoped_;
    test::ScriptedSoundDriver& driver_ = scoped_.Driver();
    std::ostringstream out_;
    std::ostringstream err_;
};

// The primary driver entry does not show up in the listing. Card A was scripted with 300 mixing
// buffers, yet its line shows 128, and Card B, scripted with nothing, shows 0 buffers and rates of
// 100 to 200000 Hz. The text appended with "\n" reads back ending in "\r\n", and the listing
// leaves it exactly as it was.
TEST_F(ListDevicesTest, ListsEveryDeviceAndLeavesTheLogAlone) {
    driver_.AddPrimaryDriverEntry();
    driver_.AddDevice("Card A", "a.sys")
        .HardwareBuffers(300, 16)
        .Rates(4000, 48000)
        .SupportEax({1, 2});
    driver_.AddDevice("Card B", "b.sys");
    AppendToFile(kBenchLogFile, "from an earlier run\n");

    EXPECT_EQ(RunCommandLine({"--list-devices"}, out_, err_), 0);
    EXPECT_EQ(out_.str(),
              "0: Card A (a.sys)  hw mixing 128, hw 3D 16, rates 4000-48000 Hz, EAX: 1 2\n"
              "1: Card B (b.sys)  hw mixing 0, hw 3D 0, rates 100-200000 Hz, EAX: none\n");
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(LogFileName(), kBenchLogFile);
    // Listing runs no test: the earlier run's log is kept as it was.
    EXPECT_EQ(test::ReadFileBytes(kBenchLogFile), "from an earlier run\r\n");
}

// With only the primary driver entry, no device is found: ListDevices returns 1, prints nothing to
// standard output and creates no log file.
TEST_F(ListDevicesTest, NoDeviceIsAFailedRun) {
    driver_.AddPrimaryDriverEntry();
    EXPECT_EQ(ListDevices(out_, err_), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_TRUE(err_.str().starts_with("KalvonaCpuBench: no sound device found\n")) << err_.str();
    EXPECT_FALSE(std::filesystem::exists(kBenchLogFile));
}

}  // namespace
}  // namespace kalvona::bench_app
