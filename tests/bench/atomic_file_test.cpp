// Saving a file atomically: what a save killed on the way leaves behind, and what the next
// save removes.
#include "bench/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace kalvona
