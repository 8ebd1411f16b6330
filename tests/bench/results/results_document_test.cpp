/*
 * These tests cover the results writer, which saves a run's chosen result sets as a CR LF XML
 * document named after the local time, and check the time texts, sample formatting, escaping and
 * printing that build the document. SaveResultsTest gives a ResultsWriter a fixed clock, a
 * recording user interface, a fake analyzer, a recovery directory and a notice list, and runs each
 * test with a fresh temporary directory as the current directory, so relative file names land
 * there. A test calls Save or Sets, then checks the files in that directory, the recorded messages
 * and launches, the notices and the log. Some tests fork several children that wait on one pipe
 * and save at the same moment; the parent checks every document afterwards. Documents are compared
 * byte for byte with kWorkedExample, or parsed with TinyXML so that entities are decoded.
 */
#include "bench/results/results_document.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include <QProcess>
#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <optional>
#include <stdexcept>
#include <vector>

#include "bench/results/atomic_file.h"
#include "bench/results/run_json.h"
#include "bench/results/run_reporter.h"
#include "bench/results/xml_printer.h"
#include "common/log.h"
#include "tests/bench/support/engine_fixture.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/scoped_file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "results_format/results_format.h"

namespace kalvona {
namespace {

namespace fs = std::filesystem;
using platform::MessageIcon;
using test::ReadFileBytes;
using test::RecordingUserInterface;
using test::TempDir;

constexpr const char* kDevice = "Sound Card (card.sys)";
constexpr const char* kCpu = "Test CPU 2400.00 Mhz";
// This is the fixed clock reading that every fixture save uses; ResultsTimeTest shows it yields
// kMondayFile and the DateTime text of kWorkedExample.
constexpr LocalTime kMonday{2026, 12, 14, 16, 5, 9};
constexpr const char* kMondayFile = "Kalvona_Monday_14_December_2026_16_05_09.xml";

// `lines` with the document's line end, CR LF, in place of every line feed.
std::string CrLf(const std::string& lines) {
    // A CR goes in front of each LF and nothing else changes, so "a\nb" becomes "a\r\nb"; input
    // that already has CR LF would end up with CR CR LF.
    std::string out;
    for (const char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The worked example: 2D and EAX selected, 16 buffers at 44100 Hz, built-in signal.
const std::string kWorkedExample = CrLf(R"(<?xml version="1.0" ?>
<?xml:stylesheet type="text/xsl" href="dataresults.xsl"?>
<TestResults>
    <Version>Kalvona: CPU Utilization test v 1.24</Version>
    <DateTime>Monday,14,December,2026, 16:05 09 PM</DateTime>
    <CPU>Test CPU 2400.00 Mhz</CPU>
    <Wave>Using internal synth file pattern</Wave>
    <ResultsSet>
        <TestMode>Empty CPU test</TestMode>
        <DeviceName>Sound Card (card.sys)</DeviceName>
        <nBuffers>0</nBuffers>
        <SampleRate>0</SampleRate>
        <Result>
            <Data>1.52000010</Data>
        </Result>
        <Result>
            <Data>0.01000000</Data>
        </Result>
    </ResultsSet>
    <ResultsSet>
        <TestMode>DirectSound 2D</TestMode>
        <DeviceName>Sound Card (card.sys)</DeviceName>
        <nBuffers>16</nBuffers>
        <SampleRate>44100</SampleRate>
        <Result>
            <Data>100.00000000</Data>
        </Result>
        <Result>
            <Data>12.34567928</Data>
        </Result>
    </ResultsSet>
    <ResultsSet>
        <TestMode>DirectSound 3D + EAX</TestMode>
        <DeviceName>Sound Card (card.sys)</DeviceName>
        <nBuffers>16</nBuffers>
        <SampleRate>44100</SampleRate>
        <Result>
            <Data>3.25000000</Data>
        </Result>
    </ResultsSet>
</TestResults>
)");

// Any nonzero argument selects its mode, so Modes(1, 0, 1) runs 2D and EAX and leaves hardware 3D
// off; the empty-CPU set is not a flag and shows up in every document.
BenchSettings Modes(int run2D, int run3DHardware, int runEax) {
    BenchSettings settings;
    settings.modes.Set(BenchMode::Mode2D, run2D != 0);
    settings.modes.Set(BenchMode::Mode3DHardware, run3DHardware != 0);
    settings.modes.Set(BenchMode::Mode3DEax, runEax != 0);
    return settings;
}

// The header goes in before the samples, the same order the writer's own sets are built in.
ResultsSet MakeSet(const std::string& mode, const std::string& device, int buffers, int rate,
                   const std::vector<float>& samples) {
    ResultsSet set;
    set.PutHeader(mode, device, buffers, rate);
    set.AppendResults(samples);
    return set;
}

// The walk is depth-first and visits each element before its children, so texts come out in
// document order; an element without text adds "" so positions still line up.
void CollectTexts(const TiXmlNode& node, const char* name, std::vector<std::string>& texts) {
    for (const TiXmlElement* child = node.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (child->ValueStr() == name) texts.push_back(child->GetText() ? child->GetText() : "");
        CollectTexts(*child, name, texts);
    }
}

// Texts of every element called `name`, in document order, as an XML reader decodes them.
std::vector<std::string> ElementTexts(const std::string& document, const char* name) {
    TiXmlDocument parsed;
    // Parsing as UTF-8 makes TinyXML decode references such as &#xE9; into UTF-8, so callers
    // compare decoded text and not the escaped form.
    parsed.Parse(document.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // EXPECT rather than ASSERT: a malformed document marks the test failed, but whatever texts
    // were parsed are still returned for the caller's checks.
    EXPECT_FALSE(parsed.Error()) << parsed.ErrorDesc();
    std::vector<std::string> texts;
    CollectTexts(parsed, name, texts);
    return texts;
}

// The writer only has to find an existing, executable program here; MissingAnalyzerIsNotReported
// shows that no launch is recorded when the program does not exist.
void MakeExecutable(const fs::path& path) {
    std::ofstream(path) << "#!/bin/true\n";
    fs::permissions(path, fs::perms::owner_all);
}

// Members are built in declaration order, and that order matters: previousLog_ is read before the
// constructor redirects the log, dir_ exists before inDir_ makes it current, and analyzer_ needs
// tools_. On destruction inDir_ restores the old directory before dir_ is removed.
class SaveResultsTest : public testing::Test {
  protected:
    SaveResultsTest() {
        MakeExecutable(analyzer_);
        writer_.SetUserInterface(&ui_);
        // The lambda reads now_ on every call, so a test that changes now_ changes the time of the
        // next save.
        writer_.SetTimeSource([this] { return now_; });
        writer_.SetAnalyzerProgram(analyzer_);
        // With an empty stylesheet source nothing is copied beside the document, so Entries()
        // lists only documents unless a test sets a source.
        writer_.SetStylesheetSource("");
        writer_.SetRecoveryDirectories({recovery_.Path().string()});
        writer_.SetNoticeSink([this](const std::string& text) { notices_.push_back(text); });
        // The log goes to tools_ and not dir_, so it never appears among the entries the tests
        // count.
        SetLogFileName(tools_.File(kBenchLogFile));
    }
    ~SaveResultsTest() override { SetLogFileName(previousLog_); }

    std::string Log() const { return ReadFileBytes(tools_.File(kBenchLogFile)); }

    // Returns the saved document's name, or "" when the save failed, as the failure tests expect.
    std::string Save(const BenchSettings& settings, bool batch = false, bool external = false) {
        return writer_.SaveResults(Sets(settings), batch, external);
    }

    // The document's sets of a run with these settings, in plan order.
    std::vector<const ResultsSet*> Sets(const BenchSettings& settings) {
        // The mode sets are copied at call time, so a test that changes set2D_ before Save changes
        // that save. modeSets_ is a member so that the pointers DocumentSets returns stay valid
        // after Sets returns. Its order, 2D then hardware 3D then EAX, must match the order of the
        // mode flags.
        modeSets_ = {set2D_, set3DHardware_, setEax_};
        return DocumentSets(settings.modes, empty_, modeSets_);
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // Only the top level is listed, and sorting makes the comparisons independent of the order
        // the directory hands back entries.
        for (const auto& entry : fs::directory_iterator(dir_.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void ExpectOneMessage(const std::string& text, const std::string& title) const {
        const auto messages = ui_.Messages();
        // ASSERT here ends only this helper, so the caller goes on and its later checks still run.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, text);
        EXPECT_EQ(messages[0].title, title);
        EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    }

    std::string previousLog_ = LogFileName();
    TempDir tools_;
    TempDir recovery_;
    std::vector<std::string> notices_;
    TempDir dir_;
    test::ScopedCurrentDir inDir_{dir_.Path()};
    std::string analyzer_ = tools_.File("fake-analyzer");
    RecordingUserInterface ui_;
    ResultsWriter writer_{kCpu};
    LocalTime now_ = kMonday;
    ResultsSet empty_ = MakeSet("Empty CPU test", kDevice, 0, 0, {1.52000010f, 0.01f});
    ResultsSet set2D_ = MakeSet("DirectSound 2D", kDevice, 16, 44100, {100.0f, 12.3456789f});
    ResultsSet set3DHardware_ = MakeSet("DirectSound 3D hardware", kDevice, 16, 44100, {7.5f});
    ResultsSet setEax_ = MakeSet("DirectSound 3D + EAX", kDevice, 16, 44100, {3.25f});
    std::array<ResultsSet, kTestModeCount> modeSets_;
};

TEST_F(SaveResultsTest, WritesTheWorkedExampleAndThenStartsTheAnalyzer) {
    // A single save has to produce all of it: the returned name, the exact bytes, no stray
    // temporary file, no message, and one analyzer launch with the document's name as its only
    // argument.
    EXPECT_EQ(Save(Modes(1, 0, 1)), kMondayFile);

    EXPECT_EQ(ReadFileBytes(kMondayFile), kWorkedExample);
    EXPECT_EQ(Entries(), std::vector<std::string>{kMondayFile});
    EXPECT_TRUE(ui_.Messages().empty());
    const auto launches = ui_.Launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, analyzer_);
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{kMondayFile});
}

TEST_F(SaveResultsTest, NumbersIgnoreACommaLocale) {
    const char* chosen = nullptr;
    // Both C setlocale and the C++ global locale are switched, so printf-style and stream
    // formatting both see a decimal comma while the save runs.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::locale previous = std::locale::global(std::locale(chosen));
    char probe[16];
    // The probe proves the locale really reached snprintf; otherwise the test would pass without
    // testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);

    Save(Modes(1, 0, 1));

    // Both locales are restored before the ASSERT, because a failing ASSERT returns at once and
    // would leave the comma locale set for later tests.
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    ASSERT_STREQ(probe, "1,5") << "the locale did not take effect";
    EXPECT_EQ(ReadFileBytes(kMondayFile), kWorkedExample);
}

TEST_F(SaveResultsTest, ChoosesSetsByModeFlagsAndNamesBatchDocuments) {
    const struct {
        BenchSettings settings;
        bool batch;
        bool external;
        std::vector<std::string> modes;
        std::string fileName;
        std::string wave;
    } cases[] = {
        {Modes(0, 0, 1),
         false,
         false,
         {"Empty CPU test", "DirectSound 3D + EAX"},
         kMondayFile,
         "Using internal synth file pattern"},
        {Modes(1, 1, 1),
         true,
         true,
         {"Empty CPU test", "DirectSound 2D", "DirectSound 3D hardware", "DirectSound 3D + EAX"},
         "Batch_Kalvona_Monday_14_December_2026_16_05_09.xml",
         "Using external wave file"},
        {Modes(0, 1, 0),
         false,
         true,
         {"Empty CPU test", "DirectSound 3D hardware"},
         kMondayFile,
         "Using external wave file"},
    };
    // The batch flag only adds the "Batch_" prefix and the external flag only changes the Wave
    // text; the empty-CPU set always comes first, and the selected modes follow in flag order.
    for (const auto& c : cases) {
        EXPECT_EQ(Save(c.settings, c.batch, c.external), c.fileName);
        const std::string document = ReadFileBytes(c.fileName);
        EXPECT_EQ(ElementTexts(document, "TestMode"), c.modes) << c.fileName;
        EXPECT_EQ(ElementTexts(document, "Wave"), std::vector<std::string>{c.wave});
        // The document is removed so the next case with the same name is not pushed to a numbered
        // name.
        fs::remove(c.fileName);
    }
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(SaveResultsTest, DeviceNamesSurviveTheRoundTrip) {
    // A literal "&#x41;" in the name stays a reference that a reader decodes to "A", while é and
    // the euro sign become hex references and the markup characters become entities.
    const std::string name = "Caf\xC3\xA9 <Pro> & \"Studio\" 'X' \xE2\x82\xAC &#x41;";
    empty_ = MakeSet("Empty CPU test", name, 0, 0, {1.0f});
    Save(Modes(0, 0, 0));
    const std::string document = ReadFileBytes(kMondayFile);
    EXPECT_NE(document.find("<DeviceName>Caf&#xE9; &lt;Pro&gt; &amp; &quot;Studio&quot; "
                            "&apos;X&apos; &#x20AC; &#x41;</DeviceName>"),
              std::string::npos);
    EXPECT_EQ(ElementTexts(document, "DeviceName"),
              std::vector<std::string>{"Caf\xC3\xA9 <Pro> & \"Studio\" 'X' \xE2\x82\xAC A"});
}

// Nothing is ever replaced: an earlier document of the same second, anything else of that
// name, or (with a JSON twin to come) a file of the twin's name makes the document take the
// next numbered name, and a notice says so.
TEST_F(SaveResultsTest, ATakenNameGivesTheDocumentANumberedNameAndNothingIsReplaced) {
    const std::string second = "Kalvona_Monday_14_December_2026_16_05_09_2.xml";
    const struct {
        const char* what;
        std::function<void()> plant;
        std::vector<std::string> companions;
    } cases[] = {
        {"an earlier document", [this] { Save(Modes(1, 0, 1)); }, {}},
        {"a directory",
         [] {
             fs::create_directory(kMondayFile);
             std::ofstream(fs::path(kMondayFile) / "keep.txt") << "keep";
         },
         {}},
        {"a dangling link", [] { fs::create_symlink("nowhere", kMondayFile); }, {}},
        {"the JSON twin's name",
         [] { std::ofstream("Kalvona_Monday_14_December_2026_16_05_09.json") << "{}"; },
         {".json"}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty directory; remove_all also clears the planted directory
        // and its file.
        for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove_all(entry.path());
        c.plant();
        const std::string before =
            fs::is_regular_file(kMondayFile) ? ReadFileBytes(kMondayFile) : "";
        RecordingUserInterface ui;
        writer_.SetUserInterface(&ui);
        notices_.clear();
        // Only the twin case names ".json" as a companion, so only there does a file of the twin's
        // name make the document's plain name unusable.
        writer_.SetCompanionExtensions(c.companions);
        set2D_ = MakeSet("DirectSound 2D", kDevice, 16, 44100, {42.0f});

        EXPECT_EQ(Save(Modes(1, 0, 0)), second) << c.what;

        EXPECT_EQ(ElementTexts(ReadFileBytes(second), "Data"),
                  (std::vector<std::string>{"1.52000010", "0.01000000", "42.00000000"}));
        if (!before.empty()) {
            EXPECT_EQ(ReadFileBytes(kMondayFile), before) << c.what;
        }
        if (fs::is_directory(kMondayFile)) {
            EXPECT_EQ(ReadFileBytes((fs::path(kMondayFile) / "keep.txt").string()), "keep");
        }
        EXPECT_EQ(notices_,
                  std::vector<std::string>{std::string(kMondayFile) +
                                           " is taken; the results were saved as " + second})
            << c.what;
        EXPECT_TRUE(ui.Messages().empty()) << c.what;
        ASSERT_EQ(ui.Launches().size(), 1u);
        EXPECT_EQ(ui.Launches()[0].arguments, std::vector<std::string>{second});
        writer_.SetUserInterface(&ui_);
        // The fixture's interface and 2D set are restored so the next case's "earlier document"
        // plant saves the usual results through the usual interface.
        set2D_ = MakeSet("DirectSound 2D", kDevice, 16, 44100, {100.0f, 12.3456789f});
    }
    // The dangling link was never followed: nothing was created at its target.
    EXPECT_FALSE(fs::exists("nowhere"));
    EXPECT_NE(Log().find(std::string(kMondayFile) + " is taken; the results were saved as "),
              std::string::npos);
}

// Two runs that finish in the same second in one directory: each keeps its own document.
TEST_F(SaveResultsTest, RunsSavingAtTheSameMomentEachKeepTheirDocument) {
    constexpr int kRuns = 4;
    int start[2];
    // The children block reading this pipe until the parent closes it; the read then returns end
    // of file in every child at once, so all saves start together.
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
        const pid_t run = fork();
        ASSERT_GE(run, 0);
        if (run == 0) {
            // Each child closes its own copy of the write end; otherwise that copy would hold the
            // pipe open and the read would never reach end of file.
            close(start[1]);
            char go = 0;
            // Only an error stops the child; end of file, a return of 0, is the signal to go.
            if (read(start[0], &go, 1) < 0) _exit(2);
            // Child i's only 2D sample is i, so the last Data value of each document tells which
            // run wrote it.
            set2D_ = MakeSet("DirectSound 2D", kDevice, 16, 44100, {static_cast<float>(i)});
            // _exit skips the fixture's destructors and gtest's teardown in the child, leaving the
            // shared directory and log to the parent.
            _exit(Save(Modes(1, 0, 0)).empty() ? 1 : 0);
        }
        runs.push_back(run);
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t run : runs) {
        int status = 0;
        waitpid(run, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> lastSamples;
    for (int n = 1; n <= kRuns; ++n) {
        const std::string name =
            n == 1 ? kMondayFile
                   : "Kalvona_Monday_14_December_2026_16_05_09_" + std::to_string(n) + ".xml";
        const std::vector<std::string> data = ElementTexts(ReadFileBytes(name), "Data");
        ASSERT_EQ(data.size(), 3u) << name;
        lastSamples.push_back(data.back());
    }
    // Exactly one document per sample value 0 to 3 shows that no run overwrote another's document.
    std::sort(lastSamples.begin(), lastSamples.end());
    EXPECT_EQ(lastSamples,
              (std::vector<std::string>{"0.00000000", "1.00000000", "2.00000000", "3.00000000"}));
    // Exactly kRuns entries also shows that no temporary file was left behind.
    EXPECT_EQ(Entries().size(), static_cast<std::size_t>(kRuns));
}

// A document that cannot be written: the box (and the log) say why, and the results are kept
// in the recovery directory, which the box names; the analyzer is not started. Where the
// recovery directory takes nothing either, the box says so.
TEST_F(SaveResultsTest, AFailedSaveSaysWhyAndKeepsTheResultsElsewhere) {
    // This first save puts the worked example here; the end of the test checks that the failing
    // saves left it whole.
    Save(Modes(1, 0, 1));
    set2D_ = MakeSet("DirectSound 2D", kDevice, 16, 44100, {42.0f});
    const std::string unwritable = test::UnwritableDirectory();
    struct Case {
        const char* what;
        std::string directory;  // where the document goes; empty: here
        rlim_t fileSizeLimit;   // 0: none; as root no permission stops a write, a limit does
        bool kept;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"a file-size limit", "", 64, false, std::strerror(EFBIG)},
    };
    // An empty result means no such directory can be made, for example as root, and only the
    // size-limit case runs.
    if (!unwritable.empty()) {
        cases.push_back({"a directory that takes no file", unwritable, 0, true, ""});
    }
    for (const Case& c : cases) {
        RecordingUserInterface ui;
        writer_.SetUserInterface(&ui);
        std::optional<test::ScopedCurrentDir> elsewhere;
        if (!c.directory.empty()) elsewhere.emplace(c.directory);
        std::string saved;
        {
            // The limit lasts only for this block, so reading the files back afterwards is not
            // affected by it.
            const test::ScopedFileSizeLimit limit(c.fileSizeLimit);
            ASSERT_TRUE(limit.Set());
            saved = Save(Modes(1, 0, 1));
        }
        elsewhere.reset();

        EXPECT_EQ(saved, "") << c.what;
        const auto messages = ui.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0].title, "Error");
        const std::string& text = messages[0].text;
        const std::string firstLine = std::string("Cannot save ") + kMondayFile + "\n";
        EXPECT_TRUE(text.starts_with(firstLine + c.reason)) << text;
        // The reason is the text between the first line and the next line break; for the
        // size-limit case it must start with the text of EFBIG.
        const std::string reason =
            text.substr(firstLine.size(), text.find('\n', firstLine.size()) - firstLine.size());
        EXPECT_FALSE(reason.empty()) << text;
        const std::string kept = recovery_.File(kMondayFile);
        if (c.kept) {
            EXPECT_TRUE(text.ends_with("\nThe results were kept in " + kept)) << text;
            EXPECT_EQ(writer_.LastRecoveryFile(), kept);
            EXPECT_EQ(ElementTexts(ReadFileBytes(kept), "Data"),
                      (std::vector<std::string>{"1.52000010", "0.01000000", "42.00000000",
                                                "3.25000000"}));
            // The log holds the same reason and the kept path, each line ending in CR LF.
            EXPECT_NE(Log().find("ERROR: Cannot save " + std::string(kMondayFile) + ": " + reason +
                                 "\r\nResults kept in " + kept + "\r\n"),
                      std::string::npos)
                << Log();
        } else {
            EXPECT_TRUE(text.ends_with("\nThe results could not be kept anywhere else either."))
                << text;
            EXPECT_EQ(writer_.LastRecoveryFile(), "");
        }
        EXPECT_TRUE(ui.Launches().empty());
        // The kept document is removed so the next case's recovery file does not meet an existing
        // name.
        fs::remove(recovery_.File(kMondayFile));
    }
    EXPECT_EQ(ui_.Launches().size(), 1u);  // the first save's only
    // The earlier document is whole, and nothing else was left here.
    EXPECT_EQ(ReadFileBytes(kMondayFile), kWorkedExample);
    EXPECT_EQ(Entries(), std::vector<std::string>{kMondayFile});
}

// A complete document that a save killed before its last step left under its temporary name
// is kept as "<name>.recovered.xml" and named; a partial one is removed.
TEST_F(SaveResultsTest, ACompleteDocumentLeftByAKilledSaveIsKept) {
    // The child exits at once and is reaped, so `ended` is the id of a process known to be gone;
    // temporary names built from it look like those a killed save leaves behind.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    std::ofstream(AtomicTemporaryName("Kalvona_Sunday_13_December_2026_10_00_00.xml", ended))
        << kWorkedExample;
    // Only the first 300 bytes are written, so this file is an incomplete document; the expected
    // entries show it is removed, not kept.
    std::ofstream(AtomicTemporaryName("Kalvona_Sunday_13_December_2026_11_00_00.xml", ended))
        << kWorkedExample.substr(0, 300);

    EXPECT_EQ(Save(Modes(1, 0, 1)), kMondayFile);

    const std::string recovered = "Kalvona_Sunday_13_December_2026_10_00_00.recovered.xml";
    EXPECT_EQ(Entries(), (std::vector<std::string>{kMondayFile, recovered}));
    EXPECT_EQ(ReadFileBytes(recovered), kWorkedExample);
    // The notice names the kept file by its full path under dir_, not by its bare name.
    EXPECT_EQ(notices_, std::vector<std::string>{
                            "an interrupted save had left a complete results document; it is "
                            "kept as " +
                            (dir_.Path() / recovered).string()});
}

// Another user's fifo and link at our temporary names, in the folder of the documents and in
// the shared folder that keeps the results of a failed save: the save neither blocks nor reads
// them, the results are saved all the same, and what was planted stays as it was.
TEST_F(SaveResultsTest, WhatOthersPlantAtOurTemporaryNamesNeitherHoldsNorLosesTheResults) {
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    // With no writer, opening the fifo to read would block, and the link leads to /dev/zero, which
    // never ends; a save that opened either to read it would hang.
    const auto plant = [ended](const fs::path& folder) {
        const std::string fifo = AtomicTemporaryName((folder / "evil.xml").string(), ended);
        const std::string zero = AtomicTemporaryName((folder / "zero.xml").string(), ended);
        // mkfifo returns 0 on success; the fifo is left for the writer to step around.
        EXPECT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        fs::create_symlink("/dev/zero", zero);
        return std::vector<std::string>{fifo, zero};
    };
    const auto untouched = [](const std::vector<std::string>& planted) {
        EXPECT_EQ(fs::symlink_status(planted[0]).type(), fs::file_type::fifo);
        EXPECT_EQ(fs::read_symlink(planted[1]), "/dev/zero");
    };

    const std::vector<std::string> here = plant(dir_.Path());
    EXPECT_EQ(Save(Modes(1, 0, 1)), kMondayFile);
    EXPECT_EQ(ReadFileBytes(kMondayFile), kWorkedExample);
    untouched(here);

    // A folder that was removed under the run takes no document; the results go to the
    // recovery folder, past what was planted there.
    const std::vector<std::string> shared = plant(recovery_.Path());
    // The process stands in a directory that no longer exists, so a document cannot be created
    // here and the save has to fall back to the recovery folder.
    TempDir gone;
    const test::ScopedCurrentDir inGone(gone.Path());
    fs::remove(gone.Path());
    RecordingUserInterface ui;
    writer_.SetUserInterface(&ui);
    EXPECT_EQ(Save(Modes(1, 0, 1)), "");
    writer_.SetUserInterface(&ui_);
    EXPECT_EQ(writer_.LastRecoveryFile(), recovery_.File(kMondayFile));
    EXPECT_EQ(ReadFileBytes(recovery_.File(kMondayFile)), kWorkedExample);
    untouched(shared);
    // No notice was raised for anything planted in either folder.
    EXPECT_TRUE(notices_.empty());
}

// With its JSON twin's name among the companions, a document takes that name with its own: two
// runs saving at the same moment, and a third party that takes a twin's name as soon as it sees
// a document, never split a pair; each JSON sits beside the document it names.
TEST_F(SaveResultsTest, ADocumentAndItsTwinAlwaysShareOneStem) {
    constexpr int kRuns = 4;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
        const pid_t run = fork();
        ASSERT_GE(run, 0);
        if (run == 0) {
            close(start[1]);
            char go = 0;
            if (read(start[0], &go, 1) < 0) _exit(2);
            // The ".json" companion makes the writer take the twin's name together with the
            // document's name; reservedCompanions below must list exactly that name.
            writer_.SetCompanionExtensions({".json"});
            bench::RunDocument document(Modes(1, 0, 0), Sets(Modes(1, 0, 0)), false, false);
            writer_.OnDocument(document);
            // A child that could not save exits 1; the parent sees every nonzero status as a
            // failure.
            if (!document.saved) _exit(1);
            // The contender: takes the twin's name of every document it sees, as a watcher of
            // the folder would, before the run writes its JSON.
            for (int n = 1; n <= kRuns; ++n) {
                const std::string seen = NumberedFileName(kMondayFile, n);
                if (!fs::exists(seen)) continue;
                // O_CREAT with O_EXCL succeeds only if no file of that name exists yet, so success
                // means a saved document's twin name was still free: exit 3.
                const int fd =
                    open(results_format::TwinJsonName(seen).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd >= 0) _exit(3);  // a twin's name was free after its document was saved
            }
            bench::RunJsonInput input;
            input.resultsDocument = document.fileName;
            std::string error;
            std::string json;
            const bool reserved =
                document.reservedCompanions ==
                std::vector<std::string>{results_format::TwinJsonName(document.fileName)};
            // Exit 4 covers a missing reservation or a failed JSON write; the check below expects
            // WriteRunJson to report, through json, the twin's name it wrote to.
            if (!reserved || !bench::WriteRunJson(results_format::TwinJsonName(document.fileName), input,
                                                  error, &json, true)) {
                _exit(4);
            }
            _exit(json == results_format::TwinJsonName(document.fileName) ? 0 : 5);
        }
        runs.push_back(run);
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t run : runs) {
        int status = 0;
        waitpid(run, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int n = 1; n <= kRuns; ++n) {
        const std::string document = NumberedFileName(kMondayFile, n);
        // Every numbered document is complete, and its twin names exactly that document.
        EXPECT_TRUE(ReadFileBytes(document).ends_with("</TestResults>\r\n")) << document;
        EXPECT_NE(ReadFileBytes(results_format::TwinJsonName(document))
                      .find("\"resultsDocument\": \"" + document + "\""),
                  std::string::npos)
            << document;
    }
    // Only documents and twins remain: no temporary file and no extra file from a contender.
    EXPECT_EQ(Entries().size(), static_cast<std::size_t>(2 * kRuns));
}

TEST_F(SaveResultsTest, UnexpectedFailureShowsTheExceptionBox) {
    // A clock that throws stands in for any unexpected error during the save.
    writer_.SetTimeSource([]() -> LocalTime { throw std::runtime_error("clock"); });
    EXPECT_EQ(Save(Modes(1, 0, 1)), "");
    // This is the generic box, not the "Cannot save" one: no recovery is tried, no file is created
    // and the analyzer is not started.
    ExpectOneMessage("Exception (I/O) error (SaveResults).", "Exception error");
    EXPECT_TRUE(ui_.Launches().empty());
    EXPECT_TRUE(Entries().empty());
}

TEST_F(SaveResultsTest, MissingAnalyzerIsNotReported) {
    writer_.SetAnalyzerProgram("kalvona-no-such-analyzer");
    // A missing analyzer only stops the launch; the document is still saved and no box appears.
    EXPECT_EQ(Save(Modes(1, 0, 1)), kMondayFile);
    EXPECT_EQ(ReadFileBytes(kMondayFile), kWorkedExample);
    EXPECT_TRUE(ui_.Messages().empty());
    EXPECT_TRUE(ui_.Launches().empty());
}

TEST_F(SaveResultsTest, CopiesTheStylesheetOnlyWhereNoneIsPresent) {
    const std::string source = tools_.File("installed.xsl");
    std::ofstream(source) << "installed";
    const struct {
        std::string source;
        const char* present;   // content already beside the document, or null
        const char* expected;  // content afterwards, or null for no file
    } cases[] = {
        {source, nullptr, "installed"},
        {source, "the user's own", "the user's own"},
        {tools_.File("missing.xsl"), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Both files are removed so each case starts with only what it plants.
        fs::remove(kMondayFile);
        fs::remove(kStylesheetFileName);
        // An existing stylesheet is never replaced, and a missing source file means none is
        // copied; neither case shows a message.
        if (c.present) std::ofstream(kStylesheetFileName) << c.present;
        writer_.SetStylesheetSource(c.source);

        EXPECT_EQ(Save(Modes(1, 0, 1)), kMondayFile);

        std::vector<std::string> expectedEntries{kMondayFile};
        if (c.expected) {
            EXPECT_EQ(ReadFileBytes(kStylesheetFileName), c.expected);
            expectedEntries.push_back(kStylesheetFileName);
        }
        EXPECT_EQ(Entries(), expectedEntries);
    }
    EXPECT_TRUE(ui_.Messages().empty());
    // Every case's save started the analyzer, three launches in all.
    EXPECT_EQ(ui_.Launches().size(), 3u);
}

TEST_F(SaveResultsTest, InstalledStylesheetRendersTheDocument) {
    const std::string xsltproc = platform::FindProgram("xsltproc");
    if (xsltproc.empty()) GTEST_SKIP() << "xsltproc is not installed";
    // This writer keeps the default stylesheet source, unlike the fixture's, so it must place
    // kStylesheetFileName beside the document for xsltproc to read.
    ASSERT_FALSE(FindInstalledStylesheet().empty()) << "the build puts it beside the programs";
    ResultsWriter writer(kCpu);
    writer.SetUserInterface(&ui_);
    writer.SetTimeSource([] { return kMonday; });
    writer.SetAnalyzerProgram("kalvona-no-such-analyzer");
    ASSERT_EQ(writer.SaveResults(Sets(Modes(1, 0, 1)), false, false), kMondayFile);

    QProcess process;
    // --nonet stops xsltproc from loading anything over the network; the process has 60 seconds to
    // finish.
    process.start(QString::fromStdString(xsltproc), {"--nonet", kStylesheetFileName, kMondayFile});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const std::string html = process.readAllStandardOutput().toStdString();

    for (const char* expected :
         {"<h1>Kalvona: CPU Utilization test v 1.24</h1>",
          "<td>Monday,14,December,2026, 16:05 09 PM</td>", "<td>Test CPU 2400.00 Mhz</td>",
          "<td>Using internal synth file pattern</td>", "<h2>DirectSound 2D</h2>",
          "<td>Sound Card (card.sys)</td>", ">44100</td>", ">12.34567928</td>",
          // The 2D set: two samples, mean (100 + 12.34567928) / 2, peak 100.
          ">56.17283964</td>", ">100.00000000</td>", "<h2>DirectSound 3D + EAX</h2>"}) {
        EXPECT_NE(html.find(expected), std::string::npos) << expected;
    }
    // Hardware 3D was not selected, so neither its set nor its name may show up in the rendered
    // page.
    EXPECT_EQ(html.find("DirectSound 3D hardware"), std::string::npos);
}

TEST(ResultsTimeTest, FileNamesAndDateTimeTextsAreUsEnglish) {
    const struct {
        LocalTime time;
        std::string fileName;
        std::string dateTime;
    } cases[] = {
        {kMonday, kMondayFile, "Monday,14,December,2026, 16:05 09 PM"},
        {{2026, 12, 14, 9, 7, 5},
         "Kalvona_Monday_14_December_2026_09_07_05.xml",
         "Monday,14,December,2026, 09:07 05 AM"},
        {{2027, 1, 3, 0, 0, 0},
         "Kalvona_Sunday_03_January_2027_00_00_00.xml",
         "Sunday,03,January,2027, 00:00 00 AM"},
        {{2024, 2, 29, 12, 0, 0},
         "Kalvona_Thursday_29_February_2024_12_00_00.xml",
         "Thursday,29,February,2024, 12:00 00 PM"},
        {{2026, 9, 5, 11, 59, 59},
         "Kalvona_Saturday_05_September_2026_11_59_59.xml",
         "Saturday,05,September,2026, 11:59 59 AM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultsFileName(c.time, false), c.fileName);
        EXPECT_EQ(ResultsFileName(c.time, true), "Batch_" + c.fileName);
        EXPECT_EQ(ResultsDateTimeText(c.time), c.dateTime);
    }
    // Every day name, over one week.
    const char* days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                          "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i) {
        // The dates 13 + i for i from 0 to 6 cover seven days in a row, so the day-name table has
        // to follow the weekday from Sunday to Saturday.
        const std::string text = ResultsDateTimeText({2026, 12, 13 + i, 8, 0, 0});
        EXPECT_EQ(text.substr(0, text.find(',')), days[i]);
    }
    // An impossible date throws std::out_of_range: 29 February in a year that is not a leap year,
    // and month 13.
    EXPECT_THROW(ResultsFileName({2026, 2, 29, 8, 0, 0}, false), std::out_of_range);
    EXPECT_THROW(ResultsDateTimeText({2026, 13, 1, 8, 0, 0}), std::out_of_range);
}

TEST(FormatSampleTest, PrintsEightDecimalsWithAPoint) {
    const struct {
        double sample;
        const char* text;
    } cases[] = {
        {100.0, "100.00000000"},        {0.01, "0.01000000"},
        {1.52000010f, "1.52000010"},    {0.0, "0.00000000"},
        {12.3456789, "12.34567890"},    {-0.5, "-0.50000000"},
        {99.999999996, "100.00000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSample(c.sample), c.text) << c.sample;

    // Same digits and rounding as "%3.8f" in the C locale, near-ties included.
    for (const double sample : {0.000000005, 0.000000015, 0.125000005, 2.5e-9, 1e-9, -0.0,
                                double{0.1f + 0.2f}, 33.333333335, 1e20, 12345678.987654321}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%3.8f", sample);
        EXPECT_EQ(FormatSample(sample), expected);
    }
}

TEST(EscapeXmlTextTest, EscapesMarkupControlsAndEveryNonAsciiCharacter) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"Sound Card (card.sys)", "Sound Card (card.sys)"},
        {"R&D", "R&amp;D"},
        {"A&#x41;B&#xe9;", "A&#x41;B&#xe9;"},
        {"&#x41", "&amp;#x41"},
        {"&#x;", "&amp;#x;"},
        {"&#xZZ;", "&amp;#xZZ;"},
        {"&#65;", "&amp;#65;"},
        {"<a href=\"x\">'y'</a>", "&lt;a href=&quot;x&quot;&gt;&apos;y&apos;&lt;/a&gt;"},
        // XML allows no other control character, not even as a reference.
        {std::string("a\0b", 3), "a&#xFFFD;b"},
        {"\x01\t\n\r\x1F\x7F", "&#xFFFD;&#x09;&#x0A;&#x0D;&#xFFFD;&#x7F;"},
        {"&#x1;&#x0;&#xD800;&#xFFFE;&#x110000;&#x9;&#x1F3B5;",
         "&amp;#x1;&amp;#x0;&amp;#xD800;&amp;#xFFFE;&amp;#x110000;&#x9;&#x1F3B5;"},
        {"&#x0000000041;", "&#x0000000041;"},
        {"&#x100000000041;", "&amp;#x100000000041;"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "&#xFFFD;&#xFFFD;"},
        {"\xC3\xA9", "&#xE9;"},
        {"\xC2\x80", "&#x80;"},
        {"\xE2\x82\xAC", "&#x20AC;"},
        {"\xF0\x9F\x8E\xB5", "&#x1F3B5;"},
        // Not UTF-8: each byte is its Latin-1 character.
        {"Caf\xE9", "Caf&#xE9;"},
        {"\xE2\x82", "&#xE2;&#x82;"},
        {"\xC0\xAF", "&#xC0;&#xAF;"},
        {"\xED\xA0\x80", "&#xED;&#xA0;&#x80;"},
        {"\xF4\x90\x80\x80", "&#xF4;&#x90;&#x80;&#x80;"},
        {"\xFF", "&#xFF;"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeXmlText(c.text), c.escaped) << c.text;
}

// Every kind of node the printer meets, with the texts its escaping must keep apart.
TEST(PrintXmlDocumentTest, LaysOutEveryNodeKindByteForByte) {
    TiXmlDocument document;
    // LinkEndChild hands each new node to its parent, so the document deletes them all when it
    // goes out of scope.
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    document.LinkEndChild(new TiXmlUnknown());
    // The unknown node carries the stylesheet instruction as raw text; the printer writes it back
    // between angle brackets, unescaped.
    document.FirstChild()->NextSibling()->SetValue(
        "?xml:stylesheet type=\"text/xsl\" href=\"dataresults.xsl\"?");
    auto* root = new TiXmlElement("Root");
    root->SetAttribute("name", "say \"R&D\" 'x' &#x41; &#xZZ; \xC3\xA9");
    document.LinkEndChild(root);
    root->LinkEndChild(new TiXmlElement("Empty"));
    auto* text = new TiXmlElement("Text");
    text->LinkEndChild(new TiXmlText("a<b>&#x41;&#x110000;\x01\xE2\x82\xAC\"'"));
    root->LinkEndChild(text);
    auto* blank = new TiXmlElement("Blank");
    blank->LinkEndChild(new TiXmlText(""));
    root->LinkEndChild(blank);
    auto* mixed = new TiXmlElement("Mixed");
    mixed->LinkEndChild(new TiXmlText("first"));
    mixed->LinkEndChild(new TiXmlComment(" note "));
    auto* inner = new TiXmlElement("Inner");
    inner->SetAttribute("n", "1");
    inner->LinkEndChild(new TiXmlElement("Leaf"));
    mixed->LinkEndChild(inner);
    root->LinkEndChild(mixed);
    document.LinkEndChild(new TiXmlComment("end"));

    // Attributes are escaped with the same rules as text. An element with no children prints as
    // "<Empty />" and one with an empty text prints open and close tags. Text alone stays inline,
    // while mixed content puts each child on its own line, indented four spaces per level.
    // Comments keep their spacing as given, and every line ends in CR LF.
    EXPECT_EQ(PrintXmlDocument(document),
              CrLf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                   "<?xml:stylesheet type=\"text/xsl\" href=\"dataresults.xsl\"?>\n"
                   "<Root name=\"say &quot;R&amp;D&quot; &apos;x&apos; &#x41; &amp;#xZZ; "
                   "&#xE9;\">\n"
                   "    <Empty />\n"
                   "    <Text>a&lt;b&gt;&#x41;&amp;#x110000;&#xFFFD;&#x20AC;&quot;&apos;</Text>\n"
                   "    <Blank></Blank>\n"
                   "    <Mixed>\n"
                   "        first\n"
                   "        <!-- note -->\n"
                   "        <Inner n=\"1\">\n"
                   "            <Leaf />\n"
                   "        </Inner>\n"
                   "    </Mixed>\n"
                   "</Root>\n"
                   "<!--end-->\n"));
}

}  // namespace
}  // namespace kalvona
