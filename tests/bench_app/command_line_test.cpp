#include "bench_app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "tests/support/scripted_sound_driver.h"
#include "tests/support/temp_dir.h"

namespace kalvona::bench_app {
namespace {

TEST(ParseCommandLine, ActionsAndErrors) {
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        Action action;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{}, true, Action::None, ""},
        {{"--help"}, true, Action::Help, ""},
        {{"--list-devices"}, true, Action::ListDevices, ""},
        {{"--list-devices", "--help"}, true, Action::Help, ""},
        {{"--list-devices", "--list-devices"}, true, Action::ListDevices, ""},
        {{"--devices"}, false, Action::None, "unknown option '--devices'"},
        {{"-h"}, false, Action::None, "unknown option '-h'"},
        {{"--list-devices", "card"}, false, Action::None, "unexpected argument 'card'"},
    };
    for (const Case& c : cases) {
        CommandLine commandLine;
        std::string error;
        EXPECT_EQ(ParseCommandLine(c.arguments, commandLine, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(commandLine.action, c.action);
        }
        EXPECT_EQ(error, c.error);
    }
}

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
    EXPECT_NE(UsageText().find("--list-devices"), std::string::npos);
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
    device.eax1 = device.eax2 = device.eax3 = device.eax4 = true;
    device.hw3DBuffers = 0;
    EXPECT_EQ(FormatDeviceLine(12, device),
              "12: Sound Card (card.sys)  hw mixing 128, hw 3D 0, rates 100-200000 Hz, "
              "EAX: 1 2 3 4");
    device.eax1 = device.eax3 = false;
    EXPECT_TRUE(FormatDeviceLine(1, device).ends_with(", EAX: 2 4"));
}

class ListDevicesTest : public ::testing::Test {
  protected:
    void TearDown() override { SetLogFileName(previousLog_); }

    test::TempDir dir_;
    test::ScopedCurrentDir cwd_{dir_.Path()};
    std::string previousLog_ = LogFileName();
    test::ScriptedSoundDriver driver_;
    platform::ScopedSoundDriver scoped_{driver_};
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(ListDevicesTest, ListsEveryDeviceAndWritesAFreshLog) {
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
    EXPECT_TRUE(test::ReadFileBytes(kBenchLogFile).starts_with("Enumerating:\r\nDevice0: "));
}

TEST_F(ListDevicesTest, NoDeviceIsAFailedRun) {
    driver_.AddPrimaryDriverEntry();
    EXPECT_EQ(ListDevices(out_, err_), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "KalvonaCpuBench: no sound device found (details in KalvonaBench.log)\n");
}

}  // namespace
}  // namespace kalvona::bench_app
