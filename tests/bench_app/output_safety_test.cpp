// What the command line writes never costs the user anything: device names that would break
// a terminal or a document, a disk that fills during a run, planted links, arguments a run
// cannot honour, and outputs that would replace an input. All through RunCommandLine on the
// scripted sound driver, as a user meets it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/reader/results_model.h"
#include "analyzer/reader/results_reader.h"
#include "bench/results/atomic_file.h"
#include "bench/results/results_time.h"
#include "bench/results/run_json.h"
#include "bench/run/bench_driver.h"
#include "bench_app/command_line.h"
#include "tests/bench/support/engine_fixture.h"
#include "tests/support/scoped_environment.h"
#include "results_format/results_format.h"

namespace kalvona::bench_app {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnvironment;

// The fixture's stepped clocks, and something done at the first settle wait of a run (its first
// slice): after the output directory was checked, before anything is saved.
class MidRunServices : public test::SteppedClockServices {
  public:
    explicit MidRunServices(std::function<void()> action) : action_(std::move(action)) {}
    void Sleep(uint32_t milliseconds) override {
        if (milliseconds == bench::kSettleSliceMs && action_) {
            action_();
            action_ = nullptr;
        }
        SteppedClockServices::Sleep(milliseconds);
    }

  private:
    std::function<void()> action_;
};

class OutputSafetyTest : public test::EngineTest {
  protected:
    int Run(const std::vector<std::string>& arguments) {
        out_.str("");
        err_.str("");
        return RunCommandLine(arguments, out_, err_);
    }

    std::vector<fs::path> FilesEndingWith(const fs::path& directory, const char* ending) const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(directory)) {
            if (entry.path().string().ends_with(ending)) files.push_back(entry.path());
        }
        return files;
    }

    ScopedEnvironment calibration_{kCalibrationEnvironment, "2000"};
    std::ostringstream out_;
    std::ostringstream err_;
};

// A device name with an escape sequence, other control characters and bytes that are not
// UTF-8 reaches the terminal, the log, the document and its JSON as one and the same text,
// with U+FFFD in their place, and the analyzer's own reader reads the document.
TEST_F(OutputSafetyTest, ADeviceNameWithControlCharactersIsTheSameEverywhereAndReadable) {
    driver_.AddDevice("Studio\x1B[2J Card\x01\x7F \xE9t\xC3\xA9", "card\x07.sys\xFF");
    const std::string shown =
        "Studio\xEF\xBF\xBD[2J Card\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBDt\xC3\xA9 "
        "(card\xEF\xBF\xBD.sys\xEF\xBF\xBD)";

    ASSERT_EQ(Run({"--list-devices"}), 0) << err_.str();
    EXPECT_TRUE(out_.str().starts_with("0: " + shown + "  hw mixing")) << out_.str();
    ASSERT_EQ(Run({"--run", "--seconds", "1", "--modes", "2d", "--json"}), 0) << err_.str();
    EXPECT_TRUE(err_.str().starts_with("Device 0: " + shown + "\n")) << err_.str();
    for (const std::string& text : {out_.str(), err_.str(), Log()}) {
        EXPECT_EQ(text.find_first_of(std::string("\x1B\x01\x07\x7F", 4)), std::string::npos);
    }
    EXPECT_NE(Log().find("Attempt Device:0 " + shown + " (44100)"), std::string::npos) << Log();

    const std::vector<fs::path> documents = FilesEndingWith(dir_.Path(), ".xml");
    ASSERT_EQ(documents.size(), 1u);
    // Read as the analyzer reads it (its streaming reader), not through a reader of the test's own.
    analyzer::TResultsCollection before;
    analyzer::TResultsCollection after;
    // Its device name is written as references, so the analyzer's fast reader takes it.
    EXPECT_TRUE(analyzer::ReadResultsFile(documents[0].string(), before, after));
    ASSERT_EQ(std::ssize(before.Sets), 2);
    for (const analyzer::TResultsSet& set : before.Sets) {
        EXPECT_EQ(set.DeviceName.toStdString(), shown);
        EXPECT_EQ(set.Count(), 2);
    }

    QFile json(QString::fromStdString(FilesEndingWith(dir_.Path(), ".json").at(0).string()));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject device =
        QJsonDocument::fromJson(json.readAll()).object()["device"].toObject();
    EXPECT_EQ(device["name"].toString().toStdString(), shown);
}

// The disk fills (or a file-size limit is reached) while a run measures: the document cannot
// be saved, yet the run's figures are printed, the reason is given, the results are kept in
// the temporary folder when it takes them, and the log is only pointed to when it tells why.
TEST_F(OutputSafetyTest, ASaveThatFailsMidRunStillShowsTheFiguresAndKeepsTheResults) {
    driver_.AddDevice("Card A", "a.sys");
    test::TempDir temporary;
    ScopedEnvironment tmpdir("TMPDIR", temporary.Path().string());
    const fs::path full = dir_.Path() / "full";
    fs::create_directory(full);
    const bool mounted = mount("tmpfs", full.c_str(), "tmpfs", 0, "size=1m") == 0;

    struct Case {
        const char* what;
        std::string outputDir;
        std::function<void()> fill;
        std::string reason;
        bool kept;  // in the temporary folder
    };
    std::vector<Case> cases;
    if (mounted) {
        cases.push_back({"a full disk", full.string(),
                         [&full] {
                             std::ofstream filler(full / "filler", std::ios::binary);
                             const std::string block(4096, 'x');
                             while (filler.write(block.data(), block.size())) {
                             }
                         },
                         std::strerror(ENOSPC), true});
    }
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    cases.push_back({"a file-size limit", "limited",
                     [&previous] {
                         rlimit small = previous;
                         small.rlim_cur = 256;  // below the log's size and the document's
                         setrlimit(RLIMIT_FSIZE, &small);
                     },
                     std::strerror(EFBIG), false});

    for (const Case& c : cases) {
        test::RecordingUserInterface ui;
        test::ScopedUserInterface scopedUi(ui);
        MidRunServices services(c.fill);
        platform::ScopedSystemServices scopedServices(services);
        const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
        const int exitCode =
            Run({"--run", "--seconds", "1", "--modes", "2d", "--output-dir", c.outputDir});
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, previousHandler);

        EXPECT_EQ(exitCode, 1) << c.what;
        const std::vector<fs::path> kept = FilesEndingWith(temporary.Path(), ".xml");
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u) << c.what;
        const std::string keptPath = c.kept ? kept[0].string() : "";
        const std::string name = c.kept ? kept[0].filename().string() : "";

        // The box: the fixed first line, the reason, and where the results went.
        const auto messages = ui.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_TRUE(messages[0].text.starts_with("Cannot save Kalvona_")) << messages[0].text;
        EXPECT_NE(messages[0].text.find(".xml\n" + c.reason + "\n"), std::string::npos)
            << messages[0].text;
        EXPECT_TRUE(messages[0].text.ends_with(
            c.kept ? "\nThe results were kept in " + keptPath
                   : std::string("\nThe results could not be kept anywhere else either.")))
            << messages[0].text;

        // The figures, all the same.
        const std::string summary = out_.str();
        EXPECT_NE(summary.find(c.kept ? "Results not saved, kept in " + keptPath + "\n"
                                      : std::string("Results not saved\n")),
                  std::string::npos)
            << summary;
        for (const char* row : {"  Empty CPU test                   0        2 ",
                                "  DirectSound 2D                  16        2 "}) {
            EXPECT_NE(summary.find(row), std::string::npos) << row << "\n" << summary;
        }
        // The log is pointed to only when it could take the failure's line.
        const std::string log =
            test::ReadFileBytes((fs::absolute(c.outputDir) / kBenchLogFile).string());
        const std::string details =
            log.find("ERROR: Cannot save Kalvona_") != std::string::npos
                ? "; details in " + (fs::absolute(c.outputDir) / kBenchLogFile).string()
                : "";
        if (c.reason == std::strerror(EFBIG)) {
            EXPECT_EQ(details, "");  // the limit stops every log write
        }
        EXPECT_TRUE(err_.str().ends_with("\nKalvonaCpuBench: no results document was saved" +
                                         (c.kept ? "; the results were kept in " + keptPath : "") +
                                         details + "\n"))
            << err_.str();
        if (c.kept) {
            analyzer::TResultsCollection before;
            analyzer::TResultsCollection after;
            analyzer::ReadResultsFile(keptPath, before, after);
            EXPECT_EQ(std::ssize(before.Sets), 2);
            fs::remove(keptPath);
        }
        EXPECT_TRUE(FilesEndingWith(fs::absolute(c.outputDir), ".xml").empty()) << c.what;
    }
    if (mounted) umount2(full.c_str(), MNT_DETACH);
}

// A capacity run with --json whose disk fills after its first step's document: the steps
// that cannot be saved keep their JSON beside their recovery copy, and the last line names
// both; the JSON reads as the analyzer reads it.
TEST_F(OutputSafetyTest, AStepThatCannotBeSavedKeepsItsJsonBesideItsRecoveryCopy) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(16, 16);
    const fs::path full = dir_.Path() / "full";
    fs::create_directory(full);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    test::TempDir temporary;
    ScopedEnvironment tmpdir("TMPDIR", temporary.Path().string());
    test::RecordingUserInterface ui;
    test::ScopedUserInterface scopedUi(ui);
    int settles = 0;
    // The third wait to settle (its first slice): the empty test's and the first step's are
    // over, the first step's document is saved.
    class FillAtThirdStep : public test::SteppedClockServices {
      public:
        FillAtThirdStep(int& settles, fs::path full) : settles_(settles), full_(std::move(full)) {}
        void Sleep(uint32_t milliseconds) override {
            constexpr int kSlices = bench::kSettleMs / bench::kSettleSliceMs;
            if (milliseconds == bench::kSettleSliceMs && ++settles_ == 2 * kSlices + 1) {
                std::ofstream filler(full_ / "filler", std::ios::binary);
                const std::string block(4096, 'x');
                while (filler.write(block.data(), block.size())) {
                }
            }
            SteppedClockServices::Sleep(milliseconds);
        }

      private:
        int& settles_;
        fs::path full_;
    } fill(settles, full);
    platform::ScopedSystemServices scopedServices(fill);
    const int exitCode = Run({"--run", "--capacity", "--modes", "2d", "--seconds", "1", "--json",
                              "--output-dir", full.string()});
    EXPECT_EQ(exitCode, kExitFailure) << err_.str();
    EXPECT_EQ(FilesEndingWith(full, ".xml").size(), 1u);
    EXPECT_EQ(FilesEndingWith(full, ".json").size(), 1u);
    const std::vector<fs::path> kept = FilesEndingWith(temporary.Path(), ".xml");
    ASSERT_EQ(kept.size(), 1u) << "the 16-voice step";
    fs::path json = kept[0];
    json.replace_extension(".json");
    ASSERT_TRUE(fs::exists(json));
    const std::string last = "a results document could not be saved; the results were kept in " +
                             kept[0].string() + " and their JSON in " + json.string();
    EXPECT_NE(err_.str().find(last), std::string::npos) << err_.str();
    EXPECT_NE(out_.str().find("JSON document: " + json.string() + "\n"), std::string::npos)
        << out_.str();
    QFile file(QString::fromStdString(json.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.value("resultsDocument").toString().toStdString(), kept[0].string());
    EXPECT_EQ(root.value("sets").toArray().size(), 2);
    umount2(full.c_str(), MNT_DETACH);
}

// Arguments a run cannot honour are refused before anything runs, with the range it takes.
TEST_F(OutputSafetyTest, NumbersARunCannotHonourAreRefusedWithTheirRange) {
    driver_.AddDevice("Card A", "a.sys").Rates(8000, 48000);
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--run", "--seconds", "0"},
         "--seconds 0: a test needs at least two readings, half a second apart; give 1 to 511 "
         "seconds"},
        {{"--run", "--buffers", "0"},
         "--buffers 0: a test needs at least one buffer; give 1 or more (a test plays at most "
         "128)"},
        {{"--run", "--rate", "0"}, "--rate 0: 'Card A (a.sys)' plays 8000 to 48000 Hz"},
        {{"--run", "--rate", "96000"}, "--rate 96000: 'Card A (a.sys)' plays 8000 to 48000 Hz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.arguments), kExitBadArguments) << c.error;
        EXPECT_TRUE(err_.str().starts_with("KalvonaCpuBench: " + c.error + "\n")) << err_.str();
        EXPECT_FALSE(fs::exists(dir_.File(kBenchLogFile)));
    }
    EXPECT_EQ(driver_.CallCount("Play"), 0);
    // The edges of the ranges run.
    EXPECT_EQ(Run({"--run", "--seconds", "1", "--buffers", "1", "--rate", "8000", "--modes", "2d"}),
              0)
        << err_.str();
    EXPECT_EQ(Run({"--run", "--seconds", "1", "--rate", "48000", "--modes", "2d"}), 0)
        << err_.str();
}

// Links planted where the run writes: the log is never written through one, and an output
// directory that is a dangling link (or no directory) is named as what it is.
TEST_F(OutputSafetyTest, PlantedLinksAreRefusedWithAMessageThatSaysWhatIsThere) {
    driver_.AddDevice("Card A", "a.sys");
    const std::string victim = dir_.File("profile");
    std::ofstream(victim) << "export PATH\n";
    fs::create_directory(dir_.File("shared"));
    fs::create_symlink(victim, dir_.File("shared/KalvonaBench.log"));
    fs::create_symlink(dir_.File("gone"), dir_.File("dangling"));
    std::ofstream(dir_.File("plain")) << "x";
    fs::create_directories(dir_.File("folder/KalvonaBench.log"));
    fs::create_directory(dir_.File("piped"));
    ASSERT_EQ(mkfifo(dir_.File("piped/KalvonaBench.log").c_str(), 0600), 0);
    const struct {
        std::string outputDir;
        int exitCode;
        std::string error;
    } cases[] = {
        {"shared", kExitFailure,
         "cannot keep the log in " + dir_.File("shared") +
             ": KalvonaBench.log is a symbolic link (to " + victim +
             "); the log is not written through it"},
        {"dangling", kExitBadArguments,
         "cannot use the output directory 'dangling': it is a symbolic link to '" +
             dir_.File("gone") + "', which does not exist"},
        {"plain", kExitBadArguments,
         "cannot use the output directory 'plain': it exists and is not a directory"},
        {"folder", kExitFailure,
         "cannot keep the log in " + dir_.File("folder") +
             ": KalvonaBench.log is a directory; the log cannot be written to it"},
        {"piped", kExitFailure,
         "cannot keep the log in " + dir_.File("piped") +
             ": KalvonaBench.log is not a regular file; the log cannot be written to it"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run({"--run", "--seconds", "1", "--output-dir", c.outputDir}), c.exitCode)
            << c.outputDir;
        EXPECT_EQ(err_.str(), "KalvonaCpuBench: " + c.error + "\n");
    }
    EXPECT_EQ(test::ReadFileBytes(victim), "export PATH\n");
    EXPECT_FALSE(fs::exists(dir_.File("gone")));
    EXPECT_EQ(driver_.CallCount("Play"), 0);
}

// A shared folder (sticky, writable by all) where another user has put a fifo, a link to
// /dev/zero and a file at names of our stale temporaries, a writable file at the log's name,
// and files at the names the run's JSON twins would have: the run neither waits nor reads
// without end, touches nothing of theirs, saves its document and JSON as a pair, and appends
// its log after a line that says where its lines start.
TEST_F(OutputSafetyTest, AnotherUsersFilesInASharedFolderNeitherHoldNorLoseARun) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "planting another user's files needs root (the planting runs as nobody)";
    }
    constexpr uid_t kNobody = 65534;
    driver_.AddDevice("Card A", "a.sys");
    const fs::path shared = dir_.Path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(dir_.Path(), fs::perms::others_exec, fs::perm_options::add);
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const auto at = [&shared](const std::string& name) { return (shared / name).string(); };
    const std::string fifo = AtomicTemporaryName(at("evil.xml"), ended);
    const std::string zero = AtomicTemporaryName(at("zero.xml"), ended);
    const std::string notes = AtomicTemporaryName(at("notes"), ended);
    // The twins' names of the documents of the next seconds.
    std::vector<std::string> twins;
    LocalTime when = CurrentLocalTime();
    for (int second = 0; second < 20; ++second) {
        twins.push_back(at(results_format::TwinJsonName(ResultsFileName(when, false))));
        if (++when.second == 60) {
            when.second = 0;
            if (++when.minute == 60) break;  // rare: the hour turns; the names before it do
        }
    }
    const pid_t planter = fork();
    ASSERT_GE(planter, 0);
    if (planter == 0) {
        bool planted = setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
                       mkfifo(fifo.c_str(), 0666) == 0 && symlink("/dev/zero", zero.c_str()) == 0;
        for (const std::string& name : std::vector<std::string>{notes, at("KalvonaBench.log")}) {
            std::ofstream(name) << "theirs\r\n";
            planted = planted && chmod(name.c_str(), 0666) == 0;
        }
        for (const std::string& twin : twins) std::ofstream(twin) << "{}";
        _exit(planted ? 0 : 1);
    }
    int status = 0;
    waitpid(planter, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_EQ(Run({"--run", "--seconds", "1", "--modes", "2d", "--json", "--output-dir", "shared"}),
              0)
        << err_.str();

    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::read_symlink(zero), "/dev/zero");
    EXPECT_EQ(test::ReadFileBytes(notes), "theirs\r\n");
    for (const std::string& twin : twins) EXPECT_EQ(test::ReadFileBytes(twin), "{}") << twin;
    std::vector<fs::path> ours;
    for (const auto& entry : fs::directory_iterator(shared)) {
        struct stat info {};
        ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
        const fs::path name = entry.path().filename();
        if (info.st_uid != kNobody && name != "dataresults.xsl") ours.push_back(name);
    }
    std::sort(ours.begin(), ours.end());
    ASSERT_EQ(ours.size(), 2u) << err_.str();
    EXPECT_EQ(ours[0].extension(), ".json");
    EXPECT_EQ(ours[1], fs::path(ours[0]).replace_extension(".xml"));
    EXPECT_NE(test::ReadFileBytes((shared / ours[0]).string())
                  .find("\"resultsDocument\": \"" + ours[1].string() + "\""),
              std::string::npos);
    const std::string log = test::ReadFileBytes(at("KalvonaBench.log"));
    EXPECT_TRUE(log.starts_with("theirs\r\n----- Run started ")) << log;
    EXPECT_NE(log.find("-----\r\nEnumerating:\r\n"), std::string::npos) << log;
    struct stat info {};
    ASSERT_EQ(stat(at("KalvonaBench.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
}

// The device report never replaces what the benchmark reads, its log, or a results document.
TEST_F(OutputSafetyTest, TheReportNeverReplacesAnInputOrAResultsDocument) {
    driver_.AddDevice("Card A", "a.sys");
    const std::string wave = dir_.File(bench::kExternalWaveFileName);
    std::ofstream(wave) << "RIFF";
    fs::create_symlink(wave, dir_.File("wave-link.txt"));
    const std::string document = dir_.File("Kalvona_Monday_14_December_2026_16_05_09.xml");
    std::ofstream(document) << "<?xml version=\"1.0\" ?>\r\n<TestResults>\r\n</TestResults>\r\n";
    std::ofstream(dir_.File(kBenchLogFile)) << "an earlier run\r\n";
    const struct {
        std::string file;
        std::string why;
    } cases[] = {
        {bench::kExternalWaveFileName, "is " + wave + ", which the benchmark reads"},
        {"wave-link.txt", "is " + wave + ", which the benchmark reads"},
        {kBenchLogFile, "is the benchmark's log"},
        {"Kalvona_Monday_14_December_2026_16_05_09.xml", "is a results document"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run({"--report", c.file}), kExitBadArguments) << c.file;
        EXPECT_EQ(err_.str(), "KalvonaCpuBench: --report: '" + dir_.File(c.file) + "' " + c.why +
                                  "; choose another file\n");
    }
    EXPECT_EQ(test::ReadFileBytes(wave), "RIFF");
    EXPECT_TRUE(fs::is_symlink(dir_.File("wave-link.txt")));
    EXPECT_EQ(test::ReadFileBytes(document),
              "<?xml version=\"1.0\" ?>\r\n<TestResults>\r\n</TestResults>\r\n");
    EXPECT_EQ(Log(), "an earlier run\r\n");
    EXPECT_EQ(Run({"--report", "card.txt"}), 0) << err_.str();
}

}  // namespace
}  // namespace kalvona::bench_app
