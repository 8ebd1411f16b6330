// The capacity run from the command line on a scripted device that grants more voices than the
// ordinary tests' 128 slots: the ramp goes on to what it grants, and a step beyond 128 voices
// is a document the analyzer's own reader reads like any other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/reader/results_model.h"
#include "analyzer/reader/results_reader.h"
#include "bench_app/command_line.h"
#include "tests/bench/support/engine_fixture.h"

namespace kalvona::bench_app {
namespace {

namespace fs = std::filesystem;

class CapacityCommandTest : public test::EngineTest {
  protected:
    CapacityCommandTest() { setenv(kCalibrationEnvironment, "2000", 1); }
    ~CapacityCommandTest() override { unsetenv(kCalibrationEnvironment); }
};

TEST_F(CapacityCommandTest, TheRampGoesBeyond128VoicesToWhatTheDeviceGrants) {
    driver_.AddDevice("Wide Card", "wide.sys").HardwareBuffers(300, 300).SupportEax({1, 2});
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(
        RunCommandLine({"--run", "--capacity", "--modes", "2d,eax", "--seconds", "1"}, out, err), 0)
        << err.str() << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("Capacity: the device grants 300 buffers, 300 of them 3D\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Capacity: DirectSound 2D, up to 300 voices\r\n"), std::string::npos);
    EXPECT_NE(log.find("Capacity: DirectSound 3D + EAX, up to 299 voices\r\n"), std::string::npos)
        << "the EAX test's dummy buffer takes one";
    for (const char* step :
         {"Capacity: 256 Buffers\r\n", "Capacity: 300 Buffers\r\n", "Capacity: 299 Buffers\r\n",
          "Capacity: ended at 300 Buffers: the most the device grants\r\n",
          "Allocating fixed buffers count: 300\r\n"}) {
        EXPECT_NE(log.find(step), std::string::npos) << step;
    }
    EXPECT_EQ(log.find("Capacity: 512 Buffers"), std::string::npos);

    // Every step's document reads as the analyzer reads it; the 256-voice ones say 256.
    int read256 = 0;
    int documents = 0;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
        if (!entry.path().string().ends_with(".xml")) continue;
        ++documents;
        analyzer::TResultsCollection before;
        analyzer::TResultsCollection after;
        analyzer::ReadResultsFile(entry.path().string(), before, after);
        ASSERT_EQ(std::ssize(before.Sets), 2) << entry.path();
        const analyzer::TResultsSet& step = before.Sets[1];
        EXPECT_GT(step.Count(), 0) << entry.path();
        if (step.nBuffers == "256") ++read256;
    }
    EXPECT_EQ(documents, 2 * 7) << "8 to 256 and the device's limit, per mode";
    EXPECT_EQ(read256, 2);

    // An ordinary run afterwards still stops at the 128 slots.
    ASSERT_EQ(
        RunCommandLine({"--run", "--modes", "2d", "--buffers", "300", "--seconds", "1"}, out, err),
        0)
        << err.str();
    EXPECT_NE(Log().find("Allocating fixed buffers count: 128\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kalvona::bench_app
