/*
 * Tests the platform layer's lookup of programs and data files and its user-interface seam.
 * FindProgram and FindDataFileNearExecutable are checked against files laid out in temporary
 * directories with chosen permissions. The console interface is checked for what it prints to
 * stderr and what it answers. An installed recording interface is checked to be current only
 * within its scope. Both launchers, console and Qt, run the same launch tests through one
 * parameterised fixture.
 */
#include "platform/ui/user_interface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "platform/ui/qt_user_interface.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace kalvona::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::ScopedEnvironment;

// The temporary stream is destroyed at the end of its full expression, so the content is flushed
// and the file closed before its permissions are changed.
void WriteFile(const fs::path& path, const std::string& content, fs::perms permissions) {
    std::ofstream(path) << content;
    fs::permissions(path, permissions);
}

// rwxr-xr-x (0755): every class may read and run the file.
constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
// rw------- (0600): readable and writable by the owner but runnable by no one.
constexpr fs::perms kPlain = fs::perms::owner_read | fs::perms::owner_write;

TEST(FindProgramTest, LooksBesideTheExecutableFirstThenOnPath) {
    const fs::path own = OwnExecutablePath();
    ASSERT_TRUE(own.is_absolute());
    const std::string ownName = own.filename().string();

    TempDir first;
    TempDir second;
    // A program of the same name as our own executable, on PATH: the one beside us wins.
    WriteFile(first.Path() / ownName, "#!/bin/true\n", kExecutable);
    WriteFile(first.Path() / "kalvona-not-executable", "data\n", kPlain);
    fs::create_directory(first.Path() / "kalvona-a-directory");
    WriteFile(second.Path() / "kalvona-on-path", "#!/bin/true\n", kExecutable);
    WriteFile(second.Path() / "kalvona-not-executable", "#!/bin/true\n", kExecutable);
    fs::create_directory(second.Path() / "relative");
    WriteFile(second.Path() / "relative" / "kalvona-relative", "#!/bin/true\n", kExecutable);

    // The current directory becomes `second`, so the PATH entry "relative" could resolve to
    // second/relative. The expected "" for kalvona-relative shows that relative and empty PATH
    // entries are not searched.
    test::ScopedCurrentDir inSecond(second.Path());
    ScopedEnvironment path("PATH",
                           ":relative:" + first.Path().string() + ":" + second.Path().string());

    // An expected "" means not found. kalvona-not-executable appears first on PATH as 0600 in
    // `first`, which is passed over, so the 0755 copy in `second` is returned. A name that already
    // holds a directory is returned only if that exact file is runnable; PATH is not searched for
    // it, so first's 0600 copy gives "".
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {ownName, own.string()},
        {"kalvona-on-path", second.File("kalvona-on-path")},
        // Files that are not executable regular files do not stop the search.
        {"kalvona-not-executable", second.File("kalvona-not-executable")},
        {"kalvona-a-directory", ""},
        {"kalvona-relative", ""},
        {"kalvona-no-such-program", ""},
        {"", ""},
        {second.File("kalvona-on-path"), second.File("kalvona-on-path")},
        {first.File("kalvona-not-executable"), ""},
    };
    // Streaming the name labels any failing case.
    for (const auto& c : cases) EXPECT_EQ(FindProgram(c.name), c.expected) << c.name;
}

TEST(FindDataFileTest, LooksBesideTheExecutableThenInTheSharedDataFolder) {
    // An installed layout: <prefix>/bin/program and <prefix>/share/kalvona.
    TempDir prefix;
    const fs::path bin = prefix.Path() / "bin";
    const fs::path data = prefix.Path() / "share" / "kalvona";
    fs::create_directories(bin);
    fs::create_directories(data);
    const std::string program = (bin / "KalvonaProgram").string();
    // both.dat lies in both folders, beside.dat only beside the program, and shared.dat and
    // under-a-directory.dat only in share/kalvona.
    for (const char* name : {"both.dat", "beside.dat"}) WriteFile(bin / name, "x", kPlain);
    for (const char* name : {"both.dat", "shared.dat", "under-a-directory.dat"})
        WriteFile(data / name, "x", kPlain);
    // A directory beside the program does not hide a regular file of that name in the shared
    // folder.
    fs::create_directory(bin / "under-a-directory.dat");
    fs::create_directory(data / "a-directory.dat");
    // A symbolic link beside the program counts as a file and is returned at its own path, not at
    // its target.
    fs::create_symlink(data / "shared.dat", bin / "linked.dat");

    // The program file itself is never created. Only its folder and the sibling share/kalvona are
    // consulted, and an empty executable path finds nothing.
    const struct {
        std::string executable;
        std::string name;
        std::string expected;
    } cases[] = {
        {program, "both.dat", (bin / "both.dat").string()},
        {program, "beside.dat", (bin / "beside.dat").string()},
        {program, "shared.dat", (data / "shared.dat").string()},
        {program, "under-a-directory.dat", (data / "under-a-directory.dat").string()},
        {program, "linked.dat", (bin / "linked.dat").string()},
        {program, "a-directory.dat", ""},
        {program, "missing.dat", ""},
        {program, "", ""},
        {"", "both.dat", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindDataFileNearExecutable(c.executable, c.name), c.expected) << c.name;

    // A name present nowhere gives "" rather than a guessed path.
    EXPECT_EQ(FindInstalledDataFile("kalvona-no-such-data-file"), "");
}

TEST(ConsoleUserInterfaceTest, PrintsBoxesAndAnswersAffirmatively) {
    // Installing null makes the console implementation current for this test.
    InstallUserInterface(nullptr);
    const struct {
        MessageButtons buttons;
        MessageAnswer expected;
    } cases[] = {
        {MessageButtons::Ok, MessageAnswer::Ok},
        {MessageButtons::OkCancel, MessageAnswer::Ok},
        {MessageButtons::YesNo, MessageAnswer::Yes},
    };
    // Every button set gets its affirmative answer without waiting for input. The output is only
    // "title: text" on stderr, with no icon or buttons shown.
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const MessageAnswer answer = CurrentUserInterface().ShowMessage(
            "Cannot save x.xml", "Error", MessageIcon::Error, c.buttons);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Cannot save x.xml\n");
        EXPECT_EQ(answer, c.expected);
    }
}

TEST(ConsoleUserInterfaceDeathTest, EndProgramExitsWithTheCode) {
    // The threadsafe style runs the death test in a fresh run of the test binary instead of a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CurrentUserInterface().EndProgram(3), testing::ExitedWithCode(3), "");
}

TEST(InstallUserInterfaceTest, InstalledImplementationIsUsedUntilRemoved) {
    test::RecordingUserInterface recording;
    // Only one answer is queued, so the second question below gets the recording's default, Yes.
    recording.QueueAnswer(MessageAnswer::No);
    {
        test::ScopedUserInterface installed(recording);
        EXPECT_EQ(&CurrentUserInterface(), &recording);
        EXPECT_EQ(CurrentUserInterface().ShowMessage("Proceed?", "Question", MessageIcon::Warning,
                                                     MessageButtons::YesNo),
                  MessageAnswer::No);
        EXPECT_EQ(CurrentUserInterface().ShowMessage("Again?", "Question", MessageIcon::None,
                                                     MessageButtons::YesNo),
                  MessageAnswer::Yes);
        EXPECT_TRUE(CurrentUserInterface().Launch("prog", {"a b"}));
        // On the recording interface this is recorded, as checked below, and the process goes on.
        CurrentUserInterface().EndProgram(-1);
    }
    // Leaving the scope removes the recording interface again.
    EXPECT_NE(&CurrentUserInterface(), &recording);

    const auto messages = recording.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Proceed?");
    EXPECT_EQ(messages[0].title, "Question");
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages[0].buttons, MessageButtons::YesNo);
    ASSERT_EQ(recording.Launches().size(), 1u);
    EXPECT_EQ(recording.Launches()[0].program, "prog");
    // An argument holding a space stays one element.
    EXPECT_EQ(recording.Launches()[0].arguments, std::vector<std::string>{"a b"});
    EXPECT_EQ(recording.EndCodes(), std::vector<int>{-1});
}

// Both production launchers must hand every argument over as it is, with no shell between.
class LaunchTest : public testing::TestWithParam<const char*> {
  protected:
    // For "qt" the fixture owns a new QtUserInterface, which lives until the fixture is destroyed;
    // any other parameter selects the console implementation.
    UserInterface& Implementation() {
        if (std::string(GetParam()) == "qt") {
            qt_ = std::make_unique<QtUserInterface>();
            return *qt_;
        }
        InstallUserInterface(nullptr);
        return CurrentUserInterface();
    }

  private:
    std::unique_ptr<QtUserInterface> qt_;
};

TEST_P(LaunchTest, StartsProgramWithArgumentsIntact) {
    TempDir dir;
    // The file name is full of shell metacharacters. If a shell read the argument, touch would get
    // other names or commands would run, and the directory would not hold exactly this one file.
    const std::string target = dir.File("a b;$(echo x) 'q' \"z\" &|*?`ls`.txt");
    ASSERT_TRUE(Implementation().Launch("/usr/bin/touch", {target}));

    // touch runs on its own; wait for its result without putting a bound on its speed.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 10 ms and stops after 30 s at most.
    while (!fs::exists(target) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fs::exists(target));
    // Exactly one entry proves the argument was neither split nor expanded.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_P(LaunchTest, ReportsAProgramThatCannotBeStarted) {
    // A program that cannot be executed must make Launch return false.
    EXPECT_FALSE(Implementation().Launch("/nonexistent/kalvona-no-such-program", {}));
}

// Each launch test runs once per implementation.
INSTANTIATE_TEST_SUITE_P(Implementations, LaunchTest, testing::Values("console", "qt"));

}  // namespace
}  // namespace kalvona::platform
