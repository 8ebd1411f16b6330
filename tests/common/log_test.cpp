#include "common/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kalvona {
namespace {

using test::ReadFileBytes;
using test::TempDir;

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = LogFileName();
        SetLogFileName(dir_.File("KalvonaBench.log"));
    }
    void TearDown() override { SetLogFileName(previous_); }

    std::string Log() const { return ReadFileBytes(LogFileName()); }
    bool LogExists() const { return std::filesystem::exists(LogFileName()); }

    TempDir dir_;
    std::string previous_;
};

TEST_F(LogTest, BytesOnDisk) {
    struct Case {
        std::vector<const char*> texts;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        // A text without a final line feed continues the current line.
        {{"Create Audio thread..", "Ok\n"}, "Create Audio thread..Ok\r\n"},
        // Every line feed is expanded, the first and the inner ones too; a CR LF stays one.
        {{"DirectSoundEnumerate: Ok\n\n"}, "DirectSoundEnumerate: Ok\r\n\r\n"},
        {{"\nMix settings: hrtf off\n"}, "\r\nMix settings: hrtf off\r\n"},
        {{"\n"}, "\r\n"},
        {{"a\nb"}, "a\r\nb"},
        {{"a\r\nb\r\n"}, "a\r\nb\r\n"},
        {{"Test0 - Empty\n", "Test1\n", "\n"}, "Test0 - Empty\r\nTest1\r\n\r\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(DeleteLog());
        for (const char* text : c.texts) EXPECT_EQ(WriteLog(text), 1);
        EXPECT_EQ(Log(), c.bytes);
    }
}

TEST_F(LogTest, EmptyAndNullTexts) {
    EXPECT_EQ(WriteLog(nullptr), 0);
    EXPECT_FALSE(LogExists());  // a null text touches nothing
    EXPECT_EQ(WriteLog(""), 1);
    EXPECT_TRUE(LogExists());  // an empty text creates the log and writes nothing
    EXPECT_EQ(Log(), "");
}

TEST_F(LogTest, DeleteLogStartsAfresh) {
    WriteLog("from the previous run\n");
    EXPECT_TRUE(DeleteLog());
    EXPECT_FALSE(LogExists());
    EXPECT_TRUE(DeleteLog());  // a missing file is no error
    WriteLog("new\n");
    EXPECT_EQ(Log(), "new\r\n");
}

TEST_F(LogTest, UnwritableFileDropsTextSilently) {
    // A directory in place of the log cannot be opened for writing, not even by root.
    std::filesystem::create_directory(LogFileName());
    EXPECT_EQ(WriteLog("lost\n"), 0);
    std::filesystem::remove(LogFileName());
    EXPECT_EQ(WriteLog("kept\n"), 1);  // later calls try again
    EXPECT_EQ(Log(), "kept\r\n");
}

TEST_F(LogTest, AppendToFileCreatesThenAppends) {
    const std::string report = dir_.File("report.txt");
    AppendToFile(report.c_str(), "Device: x\n");
    AppendToFile(report.c_str(), "Rate: ");
    AppendToFile(report.c_str(), "1\n");
    AppendToFile(report.c_str(), nullptr);
    EXPECT_EQ(ReadFileBytes(report), "Device: x\r\nRate: 1\r\n");
    EXPECT_FALSE(LogExists());
}

// Another user's link in a shared directory must not make the log land in the linked file;
// a dangling link must not create its target either.
TEST_F(LogTest, ALogNameThatIsASymbolicLinkIsNeverWrittenThrough) {
    const std::string victim = dir_.File("profile");
    std::ofstream(victim) << "export PATH\n";
    for (const std::string& target : {victim, dir_.File("missing")}) {
        std::filesystem::remove(LogFileName());
        std::filesystem::create_symlink(target, LogFileName());
        EXPECT_EQ(WriteLog("Enumerating:\n"), 0);
        AppendToFile(LogFileName().c_str(), "Device: x\n");
        EXPECT_EQ(LogLinkProblem(), LogFileName() + " is a symbolic link (to " + target +
                                        "); the log is not written through it");
    }
    EXPECT_EQ(ReadFileBytes(victim), "export PATH\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
    std::filesystem::remove(LogFileName());
    EXPECT_EQ(LogLinkProblem(), "");
}

// Two programs logging into one file at once: every line arrives whole, none is written over.
TEST_F(LogTest, TwoWritersAtOnceLoseNoLine) {
    constexpr int kLines = 2000;
    std::vector<pid_t> writers;
    for (const char* who : {"first", "second"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kLines; ++i) WriteLogF("%s writer, line %d\n", who, i);
            _exit(0);
        }
        writers.push_back(child);
    }
    for (const pid_t writer : writers) waitpid(writer, nullptr, 0);

    std::set<std::string> lines;
    std::istringstream log(Log());
    for (std::string line; std::getline(log, line);) {
        ASSERT_TRUE(!line.empty() && line.back() == '\r') << line;
        lines.insert(line);
    }
    EXPECT_EQ(lines.size(), 2u * kLines);
    EXPECT_EQ(lines.count("first writer, line 1999\r"), 1u);
    EXPECT_EQ(lines.count("second writer, line 0\r"), 1u);
}

// Starting a run's log deletes nothing: a log of ours that no running program holds starts
// empty; one that a running program holds, or another user's, keeps its lines and gets a
// line that says where this run begins; a fifo of that name is left alone and never waited on.
TEST_F(LogTest, StartLogEmptiesOnlyALogOfOursThatNoRunHolds) {
    const std::regex separator(
        R"(----- Run started \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(process \d+\) -----\r\n)");

    WriteLog("from the previous run\n");
    EXPECT_TRUE(StartLog());
    WriteLog("Enumerating:\n");
    EXPECT_EQ(Log(), "Enumerating:\r\n");

    // A run going on beside this one holds the log until it ends (a log of its own: this
    // program still holds the one above).
    std::filesystem::remove(LogFileName());
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t beside = fork();
    ASSERT_GE(beside, 0);
    if (beside == 0) {
        StartLog();
        WriteLog("beside\n");
        char byte = 0;
        if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) < 0) _exit(1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(StartLog());
    WriteLog("mine\n");
    ASSERT_EQ(write(done[1], &byte, 1), 1);
    waitpid(beside, nullptr, 0);
    for (const int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    std::smatch match;
    const std::string held = Log();
    ASSERT_TRUE(held.starts_with("beside\r\n")) << held;
    const std::string rest = held.substr(8);
    EXPECT_TRUE(std::regex_search(rest, match, separator) && match.position(0) == 0) << held;
    EXPECT_TRUE(held.ends_with("-----\r\nmine\r\n")) << held;

    if (geteuid() == 0) {
        // Another user's log that we may write: kept whole, never removed or emptied.
        std::filesystem::remove(LogFileName());
        std::ofstream(LogFileName()) << "theirs\r\n";
        ASSERT_EQ(chown(LogFileName().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(LogFileName().c_str(), 0666), 0);
        EXPECT_TRUE(StartLog());
        WriteLog("mine\n");
        const std::string shared = Log();
        EXPECT_TRUE(shared.starts_with("theirs\r\n----- Run started ")) << shared;
        EXPECT_TRUE(shared.ends_with("-----\r\nmine\r\n")) << shared;
        struct stat info {};
        ASSERT_EQ(stat(LogFileName().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
    }

    // A fifo: nothing waits for a reader, nothing is removed, nothing is written.
    std::filesystem::remove(LogFileName());
    ASSERT_EQ(mkfifo(LogFileName().c_str(), 0666), 0);
    EXPECT_FALSE(StartLog());
    EXPECT_EQ(WriteLog("lost\n"), 0);
    EXPECT_EQ(std::filesystem::symlink_status(LogFileName()).type(),
              std::filesystem::file_type::fifo);
}

// Six runs that start into one folder at once: every run's lines are there, each run's
// header among them, and the runs after the first say where they begin.
TEST_F(LogTest, RunsStartedAtOnceEachKeepTheirLog) {
    constexpr int kRuns = 6;
    constexpr int kLines = 50;
    WriteLog("from the previous run\n");
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> runs;
    for (int run = 0; run < kRuns; ++run) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            StartLog();
            WriteLog("Enumerating:\n");
            // Every run is under way before any of them ends.
            char byte = 0;
            if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) < 0) _exit(1);
            for (int i = 0; i < kLines; ++i) WriteLogF("run %d, line %d\n", run, i);
            _exit(0);
        }
        runs.push_back(child);
    }
    close(go[0]);
    for (int run = 0; run < kRuns; ++run) {
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
    }
    close(go[1]);
    for (const pid_t child : runs) waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    int headers = 0;
    int separators = 0;
    std::set<std::string> lines;
    std::istringstream log(Log());
    for (std::string line; std::getline(log, line);) {
        if (line == "Enumerating:\r") ++headers;
        if (line.starts_with("----- Run started ")) ++separators;
        lines.insert(line);
    }
    EXPECT_EQ(headers, kRuns);
    EXPECT_EQ(separators, kRuns - 1);  // the first run emptied the previous run's log
    EXPECT_EQ(lines.count("from the previous run\r"), 0u);
    for (int run = 0; run < kRuns; ++run) {
        for (int i = 0; i < kLines; ++i) {
            EXPECT_EQ(
                lines.count("run " + std::to_string(run) + ", line " + std::to_string(i) + "\r"),
                1u);
        }
    }
}

TEST(LogLine, FormatsAndCutsOverlongLines) {
    LogLine line;
    EXPECT_STREQ(line.Format("Allocating fixed buffers count: %d\n", 16),
                 "Allocating fixed buffers count: 16\n");
    EXPECT_FALSE(line.WasCut());

    const std::string longName(200, 'x');
    struct Case {
        const char* format;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Cut to 127 characters; a line that ends with a line feed keeps it.
        {"%s\n", std::string(126, 'x') + "\n"},
        {"%s", std::string(127, 'x')},
    };
    for (const auto& c : cases) {
        line.Format(c.format, longName.c_str());
        EXPECT_TRUE(line.WasCut());
        EXPECT_EQ(line.Text(), c.expected);
    }

    // Never half a UTF-8 character: "é" is two bytes and would straddle the cut.
    const std::string straddles = std::string(126, 'a') + "\xC3\xA9" + "tail";
    line.Format("%s", straddles.c_str());
    EXPECT_EQ(line.Text(), std::string(126, 'a'));
    const std::string straddlesBeforeLineFeed = std::string(125, 'a') + "\xC3\xA9" + "tail";
    line.Format("%s\n", straddlesBeforeLineFeed.c_str());
    EXPECT_EQ(line.Text(), std::string(125, 'a') + "\n");
}

TEST_F(LogTest, WriteLogFWritesTheFormattedLine) {
    WriteLogF("Suspend thread : %d\n", 0);
    WriteLogF("%s\n", std::string(300, 'y').c_str());
    EXPECT_EQ(Log(), "Suspend thread : 0\r\n" + std::string(126, 'y') + "\r\n");
}

}  // namespace
}  // namespace kalvona
