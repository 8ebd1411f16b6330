// Saving a file atomically: what a save killed on the way leaves behind, and what the next
// save removes.
#include "bench/results/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kalvona {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The id of a process that has ended (a child that exited at once and was reaped).
pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST(AtomicFileTest, ASaveRemovesTheTemporariesOfEndedProcessesOfThisProgramOnly) {
    test::TempDir dir;
    const auto in = [&dir](const std::string& name) { return dir.File(name); };
    const std::string ended = AtomicTemporaryName(in("Kalvona_old.xml"), EndedProcess());
    std::string otherHost = AtomicTemporaryName(in("Batch_Kalvona_old.xml"), EndedProcess());
    otherHost.insert(otherHost.find(".kalvona-") + 9, "another-host.");
    const std::vector<std::string> kept = {
        AtomicTemporaryName(in("Kalvona_running.xml"), 1),  // init always runs
        AtomicTemporaryName(in("Kalvona_ours.xml"), getpid()),
        otherHost,
        in("notes.123.tmp"),
        in("Kalvona_old.xml.4242.tmp"),
    };
    for (const std::string& name : kept) std::ofstream(name) << "keep";
    std::ofstream(ended) << "<TestResults>";

    const AtomicWriteResult written = WriteFileAtomically(in("Kalvona_new.xml"), "new");

    ASSERT_TRUE(written.Ok()) << written.error;
    EXPECT_FALSE(fs::exists(ended));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_EQ(test::ReadFileBytes(in("Kalvona_new.xml")), "new");
    // The saved file has the mode a plainly created one would have.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(in("Kalvona_new.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// A process that saves the same document again and again is killed at an arbitrary moment:
// the document is whole (the old or the new one), and whatever temporary the kill left is
// gone after the next save in that directory.
TEST(AtomicFileTest, AKilledSaveLeavesNothingThatTheNextSaveKeeps) {
    test::TempDir dir;
    const std::string document = dir.File("Kalvona_doc.xml");
    const std::string bytes(8 << 20, 'k');
    for (const int delayMs : {0, 3, 20}) {
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            while (WriteFileAtomically(document, bytes).Ok()) {
            }
            _exit(1);
        }
        // Until its first save is in place (or it has stopped, which the check below tells).
        while (!fs::exists(document) && waitpid(saver, nullptr, WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(saver, SIGKILL);
        int status = 0;
        waitpid(saver, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped saving by itself";

        EXPECT_EQ(fs::file_size(document), bytes.size());
        ASSERT_TRUE(WriteFileAtomically(dir.File("Kalvona_next.xml"), "next").Ok());
        EXPECT_EQ(Entries(dir.Path()),
                  (std::vector<std::string>{"Kalvona_doc.xml", "Kalvona_next.xml"}))
            << delayMs;
    }
}

// Whatever already carries a name (a file, a directory, a link, even one that leads nowhere)
// is never written over or through: the new file takes the first free numbered name.
TEST(AtomicFileTest, ANewFileNeverReplacesWhatCarriesItsName) {
    test::TempDir dir;
    const std::string victim = dir.File("victim.txt");
    std::ofstream(victim) << "victim";
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
    };
    const Case cases[] = {
        {"a file", [](const std::string& name) { std::ofstream(name) << "earlier"; }},
        {"a directory", [](const std::string& name) { fs::create_directory(name); }},
        {"a link to a file", [&](const std::string& name) { fs::create_symlink(victim, name); }},
        {"a dangling link",
         [&](const std::string& name) { fs::create_symlink(dir.File("nowhere"), name); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = dir.File("doc" + std::to_string(++index) + ".xml");
        c.plant(name);
        const auto nameFor = [&name](int number) { return NumberedFileName(name, number); };
        const NewFileResult written = WriteNewFileAtomically(nameFor, "new");
        ASSERT_TRUE(written.Ok()) << c.what << ": " << written.error;
        EXPECT_EQ(written.fileName, dir.File("doc" + std::to_string(index) + "_2.xml")) << c.what;
        EXPECT_EQ(test::ReadFileBytes(written.fileName), "new") << c.what;
    }
    EXPECT_EQ(test::ReadFileBytes(victim), "victim");
    EXPECT_FALSE(fs::exists(dir.File("nowhere")));
    EXPECT_EQ(test::ReadFileBytes(dir.File("doc1.xml")), "earlier");

    // Names a caller does not accept are passed over; when none is left, nothing is written.
    const auto nameFor = [&dir](int number) {
        return NumberedFileName(dir.File("doc1.xml"), number);
    };
    const auto notThird = [](const std::string& name) { return !name.ends_with("_3.xml"); };
    EXPECT_EQ(WriteNewFileAtomically(nameFor, "x", notThird).fileName, dir.File("doc1_4.xml"));
    const NewFileResult none = WriteNewFileAtomically(nameFor, "x", {}, 2);
    EXPECT_EQ(none.status, AtomicWriteResult::Status::PlaceFailed);
    EXPECT_EQ(none.error, EEXIST);
}

TEST(AtomicFileTest, NumberedNamesGoBeforeTheExtension) {
    const struct {
        std::string name;
        int number;
        std::string numbered;
    } cases[] = {
        {"Kalvona_x.xml", 1, "Kalvona_x.xml"},
        {"Kalvona_x.xml", 2, "Kalvona_x_2.xml"},
        {"out/Kalvona_x.json", 13, "out/Kalvona_x_13.json"},
        {"dir.d/report", 3, "dir.d/report_3"},
        {".hidden", 2, ".hidden_2"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberedFileName(c.name, c.number), c.numbered);
}

// Processes that save under one name at the same moment each get a name of their own, and
// every file is whole.
TEST(AtomicFileTest, ProcessesRacingForOneNameEachGetTheirOwn) {
    test::TempDir dir;
    constexpr int kProcesses = 6;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> savers;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            close(start[1]);
            char go = 0;
            // All start together, when the parent closes the pipe.
            if (read(start[0], &go, 1) < 0) _exit(2);
            const std::string bytes(100000, static_cast<char>('a' + i));
            const NewFileResult written = WriteNewFileAtomically(
                [&dir](int n) { return NumberedFileName(dir.File("Kalvona_doc.xml"), n); }, bytes);
            _exit(written.Ok() ? 0 : 1);
        }
        savers.push_back(saver);
    }
    close(start[0]);
    close(start[1]);
    for (const pid_t saver : savers) {
        int status = 0;
        waitpid(saver, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<char> contents;
    for (int n = 1; n <= kProcesses; ++n) {
        const std::string bytes =
            test::ReadFileBytes(NumberedFileName(dir.File("Kalvona_doc.xml"), n));
        ASSERT_EQ(bytes.size(), 100000u) << n;
        EXPECT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << n;
        contents.push_back(bytes[0]);
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(std::string(contents.begin(), contents.end()), "abcdef");
    EXPECT_EQ(Entries(dir.Path()).size(), static_cast<std::size_t>(kProcesses));
}

// A save killed after writing its file whole (between placing and renaming) left a complete
// file under the temporary name: it is kept under a ".recovered" name, never removed; an
// incomplete one is removed as before.
TEST(AtomicFileTest, ACompleteTemporaryOfAKilledSaveIsKept) {
    test::TempDir dir;
    const std::string complete = AtomicTemporaryName(dir.File("Kalvona_a.xml"), EndedProcess());
    const std::string partial = AtomicTemporaryName(dir.File("Kalvona_b.xml"), EndedProcess());
    const std::string again = AtomicTemporaryName(dir.File("Kalvona_c.xml"), EndedProcess());
    std::ofstream(complete) << "<whole/>";
    std::ofstream(partial) << "<who";
    std::ofstream(again) << "<whole/>";
    std::ofstream(dir.File("Kalvona_c.recovered.xml")) << "earlier";

    std::vector<std::string> recovered;
    const auto isComplete = [](const std::string& target, std::string_view bytes) {
        return target.ends_with(".xml") && bytes == "<whole/>";
    };
    RemoveStaleTemporaries(dir.Path().string(), isComplete, &recovered);

    std::sort(recovered.begin(), recovered.end());
    EXPECT_EQ(recovered, (std::vector<std::string>{dir.File("Kalvona_a.recovered.xml"),
                                                   dir.File("Kalvona_c.recovered_2.xml")}));
    EXPECT_EQ(Entries(dir.Path()),
              (std::vector<std::string>{"Kalvona_a.recovered.xml", "Kalvona_c.recovered.xml",
                                        "Kalvona_c.recovered_2.xml"}));
    EXPECT_EQ(test::ReadFileBytes(dir.File("Kalvona_c.recovered.xml")), "earlier");
    EXPECT_EQ(test::ReadFileBytes(dir.File("Kalvona_a.recovered.xml")), "<whole/>");
}

// What someone else can put at one of our temporary names in a shared folder: the sweep
// neither opens, reads, renames nor removes it (a fifo opened would block the run for ever, a
// link to /dev/zero would be read without end, another user's file is not ours to remove).
TEST(AtomicFileTest, TheSweepLeavesAloneWhatIsNoRegularFileOfOurs) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        bool possible;  // rows that need root's privileges are skipped without them
        std::function<void(const std::string& name, const test::TempDir& dir)> plant;
    };
    const std::vector<Case> cases = {
        {"a fifo", true,
         [](const std::string& name, const test::TempDir&) {
             ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
         }},
        {"a link to /dev/zero", true,
         [](const std::string& name, const test::TempDir&) {
             fs::create_symlink("/dev/zero", name);
         }},
        {"a link to a complete file of ours", true,
         [](const std::string& name, const test::TempDir& dir) {
             std::ofstream(dir.File("private")) << "<whole/>";
             fs::create_symlink(dir.File("private"), name);
         }},
        {"a device", root,
         [](const std::string& name, const test::TempDir&) {
             ASSERT_EQ(mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
         }},
        {"a directory", true,
         [](const std::string& name, const test::TempDir&) { fs::create_directory(name); }},
        {"another user's complete file", root,
         [](const std::string& name, const test::TempDir&) {
             std::ofstream(name) << "<whole/>";
             ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
         }},
        {"another user's partial file", root,
         [](const std::string& name, const test::TempDir&) {
             std::ofstream(name) << "<who";
             ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
         }},
        {"a file of ours larger than any save", true,
         [](const std::string& name, const test::TempDir&) {
             std::ofstream(name) << "<whole/>";
             fs::resize_file(name, (64u << 20) + 1);  // sparse: no disk is used
         }},
    };
    for (const Case& c : cases) {
        if (!c.possible) {
            std::cout << "[ SKIPPED  ] " << c.what << ": needs root to plant\n";
            continue;
        }
        test::TempDir dir;
        const std::string name = AtomicTemporaryName(dir.File("Kalvona_x.xml"), EndedProcess());
        c.plant(name, dir);
        struct stat before {};
        ASSERT_EQ(lstat(name.c_str(), &before), 0) << c.what;
        const std::vector<std::string> entries = Entries(dir.Path());
        int judged = 0;
        const auto isComplete = [&judged](const std::string&, std::string_view bytes) {
            ++judged;
            return bytes == "<whole/>";
        };
        std::vector<std::string> recovered;

        EXPECT_EQ(RemoveStaleTemporaries(dir.Path().string(), isComplete, &recovered), 0) << c.what;

        EXPECT_EQ(judged, 0) << c.what;
        EXPECT_TRUE(recovered.empty()) << c.what;
        EXPECT_EQ(Entries(dir.Path()), entries) << c.what;
        struct stat after {};
        ASSERT_EQ(lstat(name.c_str(), &after), 0) << c.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    }
}

// The careful open that every candidate goes through: what it refuses, and why.
TEST(AtomicFileTest, OnlyARegularFileOfOursIsOpenedAndReadWithinItsBound) {
    test::TempDir dir;
    std::ofstream(dir.File("ours")) << "twelve bytes";
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0666), 0);
    fs::create_symlink("/dev/zero", dir.File("zero"));
    fs::create_directory(dir.File("folder"));
    const struct {
        const char* name;
        std::size_t bound;
        int error;
    } cases[] = {
        {"ours", 12, 0},      {"ours", 11, EFBIG},     {"fifo", 100, EINVAL},
        {"zero", 100, ELOOP}, {"folder", 100, EINVAL}, {"missing", 100, ENOENT},
    };
    for (const auto& c : cases) {
        std::string bytes = "old";
        EXPECT_EQ(ReadOwnRegularFile(dir.File(c.name), c.bound, bytes), c.error) << c.name;
        EXPECT_EQ(bytes, c.error == 0 ? "twelve bytes" : "") << c.name;
    }
    std::string bytes;
    EXPECT_EQ(ReadOwnRegularFile("/dev/zero", 100, bytes), EINVAL);
    EXPECT_EQ(ReadOwnRegularFile("/etc/passwd", 1 << 20, bytes), geteuid() == 0 ? 0 : EPERM);
}

}  // namespace
}  // namespace kalvona
