// Command-line runs and reports on the scripted sound driver, with clocks that move only when
// the engine sleeps: whole runs in milliseconds.
#include "bench_app/run_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/machine/machine_facts.h"
#include "bench_app/command_line.h"
#include "tests/bench/support/engine_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scoped_file_size_limit.h"

namespace kalvona::bench_app {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnvironment;

// Fixture on the scripted driver. Each Run empties both streams first, so the checks see only that
// call's text.
class RunCommandTest : public test::EngineTest {
  protected:
    int Run(const std::vector<std::string>& arguments) {
        out_.str("");
        err_.str("");
        return RunCommandLine(arguments, out_, err_);
    }

    // Lists the .xml documents directly in a directory; a directory that does not exist gives an
    // empty list instead of the iterator throwing.
    std::vector<fs::path> XmlFiles(const fs::path& directory) const {
        std::vector<fs::path> files;
        if (!fs::exists(directory)) return files;
        for (const auto& entry : fs::directory_iterator(directory)) {
            if (entry.path().extension() == ".xml") files.push_back(entry.path());
        }
        return files;
    }

    // Small enough for a fast calibration on any machine.
    ScopedEnvironment calibration_{kCalibrationEnvironment, "2000"};
    // Collect what RunCommandLine writes as stdout and as stderr.
    std::ostringstream out_;
    std::ostringstream err_;
};

// The machine's facts as the summary on stdout and the device report show them.
std::string MachineSummary() {
    std::string text = "Machine:\n";
    for (const std::string& line : bench::MachineFactLines(bench::ReadMachineFacts())) {
        text += "  " + line + "\n";
    }
    return text;
}
// The same facts as the device report ends with them: two bare line feeds before the heading and
// CRLF after each line.
std::string MachineReport() {
    std::string text = "\n\nMachine:\r\n";
    for (const std::string& line : bench::MachineFactLines(bench::ReadMachineFacts())) {
        text += "  " + line + "\r\n";
    }
    return text;
}

TEST_F(RunCommandTest, TheDefaultModesAreTheCheckBoxesTheWindowEnables) {
    // The primary driver entry is not counted: five entries list four devices.
    driver_.AddPrimaryDriverEntry();
    driver_.AddDevice("Plain", "p.sys");
    driver_.AddDevice("Two 3D", "t.sys").HardwareBuffers(8, 2).SupportEax({1, 2});
    driver_.AddDevice("Three 3D", "t3.sys").HardwareBuffers(8, 3).SupportEax({1, 3});
    driver_.AddDevice("Full", "f.sys").HardwareBuffers(64, 300).SupportEax({1, 2, 3, 4});
    bench::DeviceTable table;
    bench::EnumerateDevices(table);
    ASSERT_EQ(table.deviceCount, 4);
    // A plain device offers 2D only. Two 3D buffers with EAX 2 add EAX. Three 3D buffers without
    // EAX 2 add 3D hardware. The full card offers every mode.
    const ModeSelection expected[] = {
        ModeSelection::Of({BenchMode::Mode2D}),
        // EAX 2 without enough 3D buffers: EAX, not 3D hardware
        ModeSelection::Of({BenchMode::Mode2D, BenchMode::Mode3DEax}),
        ModeSelection::Of({BenchMode::Mode2D, BenchMode::Mode3DHardware}),
        ModeSelection::All(),
    };
    for (int i = 0; i < table.deviceCount; ++i) {
        const bench::DeviceInfo& device = table.devices[static_cast<std::size_t>(i)];
        EXPECT_EQ(OfferedModes(device), expected[i]) << device.displayName;
        std::string error;
        // With no --modes given, the chosen modes equal the offered ones and no error is set.
        EXPECT_EQ(ChooseModes(device, std::nullopt, error), expected[i]);
        EXPECT_EQ(error, "");
    }
}

TEST_F(RunCommandTest, AModeTheDeviceDoesNotOfferIsRefusedBeforeAnythingRuns) {
    driver_.AddDevice("Plain", "p.sys");
    driver_.AddDevice("Two 3D", "t.sys").HardwareBuffers(8, 2).SupportEax({1});
    // Each case asks for a mode, device number or name that the devices cannot satisfy. The name
    // match ignores case, as 'two' picks 'Two 3D'. Every case exits 2 with one stderr line.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"--run", "--modes", "2d,3d"},
         2,
         "KalvonaCpuBench: 'Plain (p.sys)' does not offer the 3D hardware test: it has 0 free "
         "hardware 3D buffers and the test needs at least 3\n"},
        {{"--run", "--device", "two", "--modes", "eax"},
         2,
         "KalvonaCpuBench: 'Two 3D (t.sys)' does not offer the EAX test: it does not report "
         "EAX 2\n"},
        {{"--run", "--device", "2"},
         2,
         "KalvonaCpuBench: there is no device 2 (devices are numbered 0 to 1; see "
         "--list-devices)\n"},
        {{"--report", "r.txt", "--device", "speakers"},
         2,
         "KalvonaCpuBench: no device name contains 'speakers' (see --list-devices)\n"},
    };
    // The cases run in turn on one fixture, so the checks after the loop cover all four refusals
    // together.
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.arguments), c.exitCode);
        EXPECT_EQ(err_.str(), c.err);
        EXPECT_EQ(out_.str(), "");
    }
    // A refusal comes before any test or report: there is no document, no report file and no Play
    // call.
    EXPECT_TRUE(XmlFiles(dir_.Path()).empty());
    EXPECT_FALSE(fs::exists(dir_.File("r.txt")));
    EXPECT_EQ(driver_.CallCount("Play"), 0);
}

TEST_F(RunCommandTest, ARunSavesItsDocumentInTheOutputDirectoryAndSummarizesItsSets) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32).SupportEax({2});

    // --output-dir is taken relative to the working directory, and its missing parents are made.
    EXPECT_EQ(Run({"--run", "--seconds", "1", "--buffers", "3", "--output-dir", "out/run"}), 0)
        << err_.str();

    const fs::path outDir = dir_.Path() / "out" / "run";
    const std::vector<fs::path> documents = XmlFiles(outDir);
    ASSERT_EQ(documents.size(), 1u);
    // The run leaves the working directory as it found it.
    EXPECT_EQ(fs::current_path(), dir_.Path());
    // Every mode the device offers, two readings each (one at once, one 500 ms later).
    const std::string summary = out_.str();
    EXPECT_TRUE(
        summary.starts_with(MachineSummary() + "Results document: " + documents[0].string() + "\n"))
        << summary;
    // Each row gives the test name, its buffer count and its number of readings; the empty CPU
    // test uses no buffers.
    for (const char* row : {"  Empty CPU test                   0        2 ",
                            "  DirectSound 2D                   3        2 ",
                            "  DirectSound 3D hardware          3        2 ",
                            "  DirectSound 3D + EAX             3        2 "}) {
        EXPECT_NE(summary.find(row), std::string::npos) << row << "\n" << summary;
    }
    const std::string err = err_.str();
    // Stderr opens with the chosen device, then the plan: modes, buffer count, rate and seconds
    // per test.
    EXPECT_TRUE(
        err.starts_with("Device 0: Card A (a.sys)\n"
                        "Tests: 2D, 3D hardware, EAX; 3 buffers at 44100 Hz; 1 s each\n"))
        << err;
    // Halfway through a 1 s test the bar shows 10 of its 20 marks at 0.5 s.
    EXPECT_NE(err.find("\nTest3 DirectSound 3D hardware, 3 buffers  [##########----------]  "
                       "0.5/1 s  load "),
              std::string::npos)
        << err;

    // The log is the run's, in the output directory, from enumeration to shutdown.
    const std::string log = test::ReadFileBytes((outDir / kBenchLogFile).string());
    EXPECT_TRUE(log.starts_with("Enumerating:\r\n")) << log;
    EXPECT_NE(log.find("Create Audio thread..Ok\r\nRestore priority\r\n"), std::string::npos);
    // Each test gets its own log section; the EAX test attempts the device with useEAX.
    EXPECT_NE(log.find("Test4\r\n\r\n\r\nAttempt Device:0 Card A (a.sys) (44100)  useEAX\r\n"),
              std::string::npos);
    EXPECT_TRUE(log.ends_with("Terminate AudioThread\r\nDone()\r\n")) << log;
    // The log goes only to the output directory, not also to the working directory.
    EXPECT_FALSE(fs::exists(dir_.File(kBenchLogFile)));
    // No analyzer without --open-analyzer.
    EXPECT_TRUE(ui_.Launches().empty());
    // The services record beeps in order; a plain run sounds exactly these two.
    EXPECT_EQ(services_.Beeps(), (std::vector<std::string>{"Beep 1000 1", "Beep 500 5"}));
}

TEST_F(RunCommandTest, ABatchSummarizesEachStepAsItEndsAndSaysWhenItCalibrates) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32);
    // Progress and summary into one stream, to see their order.
    std::ostringstream both;
    // The same stream serves as out and err, so progress and summary interleave in the order they
    // are written.
    EXPECT_EQ(RunCommandLine({"--run", "--batch", "--seconds", "1", "--modes", "2d"}, both, both),
              0);
    const std::string text = both.str();
    const std::size_t firstDocument = text.find("Results document: ");
    ASSERT_NE(firstDocument, std::string::npos) << text;
    // Each batch step calibrates before it measures, and step 1's document is summarized before
    // step 2 starts calibrating.
    EXPECT_LT(text.find("Batch 1/5  calibrating the load meter...\n"), firstDocument) << text;
    EXPECT_LT(firstDocument, text.find("Batch 2/5  calibrating the load meter...\n")) << text;
    // The fifth step runs at 32 buffers, and its last reading fills all 20 marks at 1.0 s.
    EXPECT_NE(text.find("Batch 5/5  Test1 DirectSound 2D, 32 buffers  [####################]  "
                        "1.0/1 s"),
              std::string::npos)
        << text;
    // The bar first appears with a reading, so no line shows 0.0 s.
    EXPECT_EQ(text.find("0.0/1 s\n"), std::string::npos) << "no bar before the first reading";
}

TEST_F(RunCommandTest, ABatchRunsFiveCountsAndSummarizesEachDocument) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32);

    // --external-wave asks for a wave file the test directory does not hold, hence the note
    // expected below.
    EXPECT_EQ(Run({"--run", "--batch", "--seconds", "1", "--modes", "2d", "--external-wave"}), 0)
        << err_.str();

    // A batch plan lists its five buffer counts in place of a single count.
    EXPECT_TRUE(err_.str().starts_with(
        "Device 0: Card A (a.sys)\n"
        "Tests: 2D; one run each with 8, 16, 24, 32, 32 buffers at 44100 Hz; 1 s each\n"
        "Note: " +
        dir_.File(bench::kExternalWaveFileName) +
        " could not be loaded; the built-in test signal plays instead\n"))
        << err_.str();
    const std::string summary = out_.str();
    // The rows of each document's results table, and of the per-core table beneath it.
    std::vector<std::string> rows;
    std::vector<std::string> coreRows;
    // Points at the table being read, or is null between tables.
    std::vector<std::string>* table = nullptr;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        // "  test " is the header of the results table, and "  per core " is the header of the
        // per-core table.
        if (line.starts_with("  test ")) {
            table = &rows;
        } else if (line.starts_with("  per core ")) {
            table = &coreRows;
        } else if (table && line.starts_with("  DirectSound 2D")) {
            // The first 36 characters hold the mode name and the buffer count, leaving out the
            // measured figures.
            table->push_back(line.substr(0, 36));
        } else if (!table || !line.starts_with("  Empty CPU test")) {
            table = nullptr;
        }
    }
    // Five steps, one per buffer count in order, and each count appears in both tables.
    const std::vector<std::string> counts{
        "  DirectSound 2D                   8", "  DirectSound 2D                  16",
        "  DirectSound 2D                  24", "  DirectSound 2D                  32",
        "  DirectSound 2D                  32"};
    EXPECT_EQ(rows, counts) << summary;
    EXPECT_EQ(coreRows, counts) << summary;
    // With no output directory, batch documents land in the working directory under the
    // Batch_Kalvona_ prefix.
    EXPECT_TRUE(
        summary.starts_with(MachineSummary() + "Results document: " + dir_.File("Batch_Kalvona_")));
}

TEST_F(RunCommandTest, JsonGoesBesideEachDocumentWithTheDocumentsSamples) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32).SupportEax({1, 2});

    EXPECT_EQ(Run({"--run", "--seconds", "1", "--buffers", "3", "--modes", "2d,eax", "--json",
                   "--output-dir", "out"}),
              0)
        << err_.str();

    const std::vector<fs::path> documents = XmlFiles(dir_.Path() / "out");
    ASSERT_EQ(documents.size(), 1u);
    fs::path json = documents[0];
    // The JSON file shares the document's directory and stem; only the extension differs.
    json.replace_extension(".json");
    EXPECT_NE(out_.str().find("\nJSON document: " + json.string() + "\n"), std::string::npos)
        << out_.str();
    QFile file(QString::fromStdString(json.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // The JSON names its document by file name only, not by full path.
    EXPECT_EQ(root["resultsDocument"].toString().toStdString(), documents[0].filename().string());
    EXPECT_EQ(root["device"].toObject()["name"].toString(), "Card A (a.sys)");
    EXPECT_EQ(root["settings"].toObject()["bufferCount"].toInt(), 3);
    EXPECT_EQ(root["settings"].toObject()["modes"].toArray(), QJsonArray({"2D", "EAX"}));

    // The sets and samples of the XML document, in its order.
    const std::string xml = test::ReadFileBytes(documents[0].string());
    std::vector<std::string> modes;
    std::vector<double> samples;
    // The offsets 10 and 6 skip the opening tags "<TestMode>" and "<Data>", and each value runs to
    // the next '<'.
    for (std::size_t at = xml.find("<TestMode>"); at != std::string::npos;
         at = xml.find("<TestMode>", at + 1))
        modes.push_back(xml.substr(at + 10, xml.find('<', at + 10) - at - 10));
    for (std::size_t at = xml.find("<Data>"); at != std::string::npos;
         at = xml.find("<Data>", at + 1))
        samples.push_back(std::stod(xml.substr(at + 6, xml.find('<', at + 6) - at - 6)));
    std::vector<std::string> jsonModes;
    std::vector<double> jsonSamples;
    // Sets are flattened in order, so the equalities below check both the order of the sets and
    // every sample value.
    for (const QJsonValue& set : root["sets"].toArray()) {
        jsonModes.push_back(set.toObject()["testMode"].toString().toStdString());
        for (const QJsonValue& sample : set.toObject()["samples"].toArray())
            jsonSamples.push_back(sample.toDouble());
    }
    EXPECT_EQ(jsonModes, modes);
    EXPECT_EQ(jsonSamples, samples);
    // The chosen 2D and EAX modes follow the empty CPU test, which this run measures first.
    EXPECT_EQ(modes, (std::vector<std::string>{"Empty CPU test", "DirectSound 2D",
                                               "DirectSound 3D + EAX"}));
}

TEST_F(RunCommandTest, OpenAnalyzerStartsTheAnalyzerOnEachDocument) {
    driver_.AddDevice("Card A", "a.sys");
    // An analyzer on PATH (one beside the test program, if built, is found first; nothing is
    // started either way).
    const fs::path bin = dir_.Path() / "bin";
    fs::create_directories(bin);
    const std::string fake = (bin / "KalvonaDataAnalyzer").string();
    // A shell script holding only its interpreter line, made executable for its owner so a PATH
    // search accepts it.
    std::ofstream(fake) << "#!/bin/sh\n";
    fs::permissions(fake, fs::perms::owner_all);
    // Puts the fake's directory ahead of the existing PATH while this test runs.
    ScopedEnvironment path("PATH", bin.string() + ":" + std::getenv("PATH"));

    EXPECT_EQ(Run({"--run", "--seconds", "1", "--modes", "2d", "--open-analyzer"}), 0)
        << err_.str();

    // Without --output-dir the document lands in the working directory.
    const std::vector<fs::path> documents = XmlFiles(dir_.Path());
    ASSERT_EQ(documents.size(), 1u);
    ASSERT_EQ(ui_.Launches().size(), 1u);
    EXPECT_TRUE(ui_.Launches()[0].program.ends_with("/KalvonaDataAnalyzer"));
    // The analyzer gets the document's file name alone as its one argument.
    EXPECT_EQ(ui_.Launches()[0].arguments,
              std::vector<std::string>{documents[0].filename().string()});
}

TEST_F(RunCommandTest, AFailedRunExitsOneAndNamesTheLog) {
    driver_.AddDevice("Card A", "a.sys");
    // Enumeration opens the device once; the 2D test's open fails.
    driver_.FailAt("DirectSoundCreate8", platform::DSERR_NODRIVER, 2);

    // Exit code 1 marks a run that started and then failed, unlike the 2 given for refused
    // arguments.
    EXPECT_EQ(Run({"--run", "--seconds", "1", "--modes", "2d"}), 1);

    // The message, then the cause: the log's last error line.
    EXPECT_TRUE(err_.str().ends_with("KalvonaCpuBench: the run failed; details in " +
                                     dir_.File(kBenchLogFile) +
                                     "\nKalvonaCpuBench: " + LastErrorLine(Log()) + "\n"))
        << err_.str();
    // The last error line comes from the failed open, so it mentions DirectSound.
    EXPECT_NE(LastErrorLine(Log()).find("DirectSound"), std::string::npos) << Log();
    EXPECT_EQ(out_.str(), "");
    // The failure leaves nothing on stdout and no document.
    EXPECT_TRUE(XmlFiles(dir_.Path()).empty());
}

// A run into a directory that cannot take its document fails at once, before the load meter
// is calibrated. The run never became certain, so its log was never written (an earlier log
// stays as it was) and the message names none.
TEST_F(RunCommandTest, AnOutputDirectoryThatCannotTakeTheResultsFailsBeforeMeasuring) {
    const std::string unwritable = test::UnwritableDirectory();
    // Skips when no such directory is found, since running as root lets permissions alone fail to
    // stop a write.
    if (unwritable.empty()) GTEST_SKIP() << "no directory here refuses files to root";
    driver_.AddDevice("Card A", "a.sys");
    struct Case {
        const char* what;
        std::string directory;
        rlim_t fileSizeLimit;  // 0: none; as root no permission stops a write, a limit does
        // Whether the message and the file system should show a log; it is false in both cases
        // here.
        bool logNamed;
    };
    // One case writes into a directory that refuses new files. The other writes into a new "out"
    // directory under a 4096-byte limit on file size.
    for (const Case& c : {Case{"takes no file", unwritable, 0, false},
                          Case{"takes no more bytes", "out", 4096, false}}) {
        int exitCode = 0;
        {
            // The limit holds only inside this block, so the checks below read and list files
            // without it.
            const test::ScopedFileSizeLimit limit(c.fileSizeLimit);
            ASSERT_TRUE(limit.Set());
            exitCode = Run({"--run", "--seconds", "1", "--output-dir", c.directory});
        }

        EXPECT_EQ(exitCode, 1) << c.what;
        // The message names the directory as an absolute, normalized path resolved against the
        // working directory.
        const fs::path where = fs::absolute(c.directory).lexically_normal();
        const std::string err = err_.str();
        EXPECT_TRUE(
            err.starts_with("KalvonaCpuBench: cannot save results in " + where.string() + ": "))
            << err;
        // The error is a single line: its only newline is its last character.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        const std::string log = (where / kBenchLogFile).string();
        EXPECT_EQ(err.find(" (details in " + log + ")\n") != std::string::npos, c.logNamed) << err;
        EXPECT_EQ(fs::exists(log), c.logNamed) << c.what;
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(driver_.CallCount("Play"), 0);
        EXPECT_TRUE(XmlFiles(where).empty());
        EXPECT_EQ(fs::current_path(), dir_.Path());
    }
    // Even after the second case, "out" holds no log.
    EXPECT_FALSE(fs::exists(dir_.File("out/") + kBenchLogFile));
}

TEST_F(RunCommandTest, NoDeviceAtAllIsAFailure) {
    // Only the primary driver entry is present, so enumeration finds no device.
    driver_.AddPrimaryDriverEntry();
    EXPECT_EQ(Run({"--run"}), 1);
    EXPECT_TRUE(err_.str().starts_with("KalvonaCpuBench: no sound device found (details in " +
                                       dir_.File(kBenchLogFile) + ")\n"))
        << err_.str();
    // Unlike refused arguments, this failure writes its log in the working directory and names it.
    EXPECT_TRUE(fs::exists(dir_.File(kBenchLogFile)));
}

TEST(LastErrorLine, TheLastLineThatTellsOfAFailure) {
    // The chosen line loses its leading spaces and its ending, whether CRLF or LF. A later failure
    // line wins over an earlier ERROR line. A log with no such line, or an empty log, gives an
    // empty string.
    const struct {
        const char* log;
        const char* line;
    } cases[] = {
        {"Enumerating:\r\n  DirectSound error: CreateSoundBuffer  DSERR_INVALIDPARAM\r\n"
         "Restore priority\r\n",
         "DirectSound error: CreateSoundBuffer  DSERR_INVALIDPARAM"},
        {"ERROR: File a.wav not found or I/O error \r\nOpen failed\r\nDone()\r\n", "Open failed"},
        {"Unknown CPU (faulure)\n", "Unknown CPU (faulure)"},
        {"Enumerating:\r\nDone()\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LastErrorLine(c.log), c.line) << c.log;
}

TEST_F(RunCommandTest, CommandsThatRunNoTestLeaveTheLogAlone) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(64, 32);
    // Commands that stop before any test: listing, help, and refusals of a device, an option mix
    // or an unknown option.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* err;  // the start of it
    } cases[] = {
        {{"--list-devices"}, 0, ""},
        {{"--help"}, 0, ""},
        {{"--run", "--device", "9"}, 2, "KalvonaCpuBench: there is no device 9"},
        {{"--report", "r.txt", "--device", "speakers"}, 2, "KalvonaCpuBench: no device name"},
        {{"--run", "--batch", "--buffers", "4"},
         2,
         "KalvonaCpuBench: --buffers has no effect with --batch"},
        {{"--run", "--bogus"}, 2, "KalvonaCpuBench: unknown option '--bogus'"},
    };
    // Every case runs once with an earlier log present and once with none.
    for (const bool logExists : {true, false}) {
        if (logExists) std::ofstream(dir_.File(kBenchLogFile)) << "an earlier run\r\n";
        for (const auto& c : cases) {
            EXPECT_EQ(Run(c.arguments), c.exitCode) << c.arguments[0];
            EXPECT_TRUE(err_.str().starts_with(c.err)) << err_.str();
            if (logExists) {
                // An earlier log stays as it was, byte for byte.
                EXPECT_EQ(Log(), "an earlier run\r\n") << c.arguments[0];
            } else {
                EXPECT_FALSE(fs::exists(dir_.File(kBenchLogFile))) << c.arguments[0];
            }
        }
        // Removes the log so the second pass starts without one.
        fs::remove(dir_.File(kBenchLogFile));
    }
    EXPECT_EQ(driver_.CallCount("Play"), 0);
}

TEST_F(RunCommandTest, TheWaveReadersTextsReachStdoutOnlyWhenTheRunPlaysTheWave) {
    driver_.AddDevice("Card A", "a.sys");
    for (const bool external : {false, true}) {
        std::vector<std::string> arguments = {"--run", "--seconds", "1", "--modes", "2d"};
        if (external) arguments.push_back("--external-wave");
        // CaptureStdout takes the process's real stdout, not the out_ stream the command writes
        // to.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Run(arguments), 0) << err_.str();
        const std::string printed = testing::internal::GetCapturedStdout();
        // The wave reader's "Cannot find file" text reaches stdout only when the run tries the
        // external wave.
        EXPECT_EQ(printed.find("Cannot find file") != std::string::npos, external) << printed;
        // The log tells of the missing wave either way.
        EXPECT_NE(Log().find("ERROR: File " + dir_.File(bench::kExternalWaveFileName)),
                  std::string::npos);
    }
}

TEST_F(RunCommandTest, TheReportGoesToTheNamedFileWithoutADialog) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(128, 128);
    // Card B has four mixing buffers, no 3D buffers, rates from 8000 to 48000 and EAX 2 only,
    // which the report below reflects.
    driver_.AddDevice("Card B", "b.sys").HardwareBuffers(4, 0).Rates(8000, 48000).SupportEax({2});
    // The report replaces an existing file rather than appending to it.
    std::ofstream(dir_.File("card.txt")) << "older text\n";

    // "card b" selects Card B regardless of case, and the message calls it device 1.
    EXPECT_EQ(Run({"--report", "card.txt", "--device", "card b"}), 0) << err_.str();

    EXPECT_EQ(out_.str(),
              "Device report of 1: Card B (b.sys) written to " + dir_.File("card.txt") + "\n");
    EXPECT_EQ(err_.str(), "");
    // The report mixes bare LF and CRLF endings exactly as written here, and it ends with the
    // machine facts.
    EXPECT_EQ(test::ReadFileBytes(dir_.File("card.txt")),
              "Device: Card B (b.sys)\n\r\n"
              "Features:\r\n"
              "Device has not enough hardware 3D buffers\r\n"
              "DirectSound 2D Hardware: Yes\r\n"
              "EAX1: N/A\r\n"
              "EAX 2: Available \r\n"
              "EAX3: N/A\r\n"
              "EAX4 Advanced HD: N/A\r\n"
              "\n\nRates:\r\n"
              "  dwMinSecondarySampleRate 8000 \r\n"
              "  dwMaxSecondarySampleRate 48000 \r\n"
              "\n\nFree buffers stats:\r\n"
              "  dwFreeHw3DAllBuffers 0 \r\n"
              "  dwFreeHw3DStaticBuffers 0 \r\n"
              "  dwFreeHw3DStreamingBuffers 0 \r\n"
              "  dwFreeHwMixingAllBuffers 4 \r\n"
              "  dwFreeHwMixingStaticBuffers 4 \r\n"
              "  dwFreeHwMixingStreamingBuffers 4 \r\n"
              "\n\nMax buffers stats:\r\n"
              "  dwMaxHwMixingAllBuffers 4 \r\n"
              "  dwMaxHwMixingStaticBuffers 4 \r\n"
              "  dwMaxHwMixingStreamingBuffers 4 \r\n"
              "  dwMaxHw3DAllBuffers 0 \r\n"
              "  dwMaxHw3DStaticBuffers 0 \r\n"
              "  dwMaxHw3DStreamingBuffers 0 \r\n"
              "\n\nMisc stats:\r\n"
              "  dwFreeHwMemBytes 0 \r\n"
              "  dwTotalHwMemBytes 0 \r\n"
              "  dwMaxContigFreeHwMemBytes 0 \r\n"
              "  dwUnlockTransferRateHwBuffers 0 \r\n"
              "  dwPlayCpuOverheadSwBuffers 0 \r\n"
              "\n\nAudio transfer speed (software): 250.000 Mb/sec.\r\n" +
                  MachineReport());
    // A report with a named file asks for no save dialog and sounds no beep.
    EXPECT_TRUE(ui_.SaveFileRequests().empty());
    EXPECT_TRUE(services_.Beeps().empty());
    // Releasing the transfer test's buffers is the last step before Done() in the log.
    EXPECT_TRUE(Log().ends_with("Transfer: Attempting to release 32 buffers\r\nDone()\r\n"));

    // A file that cannot be made is a failure.
    EXPECT_EQ(Run({"--report", "missing/card.txt"}), 1);
    EXPECT_EQ(err_.str(), "KalvonaCpuBench: cannot write the report to " +
                              dir_.File("missing/card.txt") + "\n");
}

}  // namespace
}  // namespace kalvona::bench_app
