#include "bench_app/interrupt_watch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "common/log.h"
#include "tests/support/temp_dir.h"

namespace kalvona::bench_app {
namespace {

// A run stopped by SIGINT or SIGTERM still ends by the signal, as without the watch, and its
// log's last line says so and at which step. In a child process, which the signal ends.
TEST(InterruptWatch, ASignalEndsTheRunByItWithALastLogLine) {
    for (const int signal : {SIGINT, SIGTERM}) {
        kalvona::test::TempDir dir;
        const std::string log = dir.File("KalvonaBench.log");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SetLogFileName(log);
            WriteLog("Test1 - DirectSound 2D\n");
            InterruptWatch watch;
            bench::TestProgress progress;
            progress.batchStep = 2;
            progress.testNumber = 1;
            progress.testName = "DirectSound 2D";
            progress.bufferCount = 16;
            watch.OnTestStarted(progress);
            kill(getpid(), signal);
            // The watch ends the process; a child still here after this is a failure.
            sleep(10);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(kalvona::test::ReadFileBytes(log),
                  "Test1 - DirectSound 2D\r\nRun interrupted by " +
                      std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") +
                      " during batch step 2, Test1 DirectSound 2D, 16 buffers\r\n");
    }
    // Before any test: the start.
    EXPECT_EQ(InterruptWatch::InterruptLine(SIGINT, "the start"),
              "Run interrupted by SIGINT during the start\n");
}

}  // namespace
}  // namespace kalvona::bench_app
