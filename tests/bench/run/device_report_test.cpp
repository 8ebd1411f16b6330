// The device report on the scripted sound driver, with clocks that stand still: its exact
// bytes, its file names and dialogs, and the transfer-rate test.
#include "bench/run/device_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/device/bench_device.h"
#include "bench/machine/machine_facts.h"
#include "tests/bench/support/engine_fixture.h"

namespace kalvona::bench {
namespace {

using platform::SaveFileAnswer;
using test::EngineTest;

// A DeviceInfo whose only set field is the description, copied with CopyText; everything else
// stays default.
DeviceInfo Described(const std::string& description) {
    DeviceInfo device;
    CopyText(description, device.description);
    return device;
}

// ':', '/' and '\' become '_', and the name is cut so that with '.txt' it fits 255 bytes: 255 'a's
// keep 251. The cut backs off rather than split a multi-byte character, so the straddling case
// keeps only its 250 ASCII bytes. An empty description still yields '.txt'.
TEST(DeviceReportFileName, ReplacesSeparatorsAndFitsALinuxFileName) {
    const std::string longAscii(255, 'a');
    // 250 ASCII bytes and then a two-byte character that straddles the 251-byte cut.
    const std::string straddling = std::string(250, 'b') + "\xC3\xA9" + "cc";
    const struct {
        std::string description;
        std::string fileName;
    } cases[] = {
        {"Sound: Card/Out", "Sound_ Card_Out.txt"},
        {"C:\\Cards\\X-Fi", "C__Cards_X-Fi.txt"},
        {"", ".txt"},
        {longAscii, std::string(251, 'a') + ".txt"},
        {straddling, std::string(250, 'b') + ".txt"},
    };
    for (const auto& c : cases) {
        const std::string name = DeviceReportFileName(Described(c.description));
        EXPECT_EQ(name, c.fileName);
        EXPECT_TRUE(platform::IsAcceptableInitialFileName(name)) << name;
    }
    // The fallback name carries only the device index.
    EXPECT_EQ(FallbackReportFileName(0), "Device_0_log.txt");
    EXPECT_EQ(FallbackReportFileName(12), "Device_12_log.txt");
}

// The figure is inversely proportional to the elapsed time: 500 ms gives 0.500 and 250 ms gives
// 1.000. Zero ticks count as one tick, so 0 at 1000 per second reads as 1 ms and gives 250.000. A
// clock with zero ticks per second gives 0.000 instead of dividing by zero.
TEST(TransferRate, OneSignalOverTheElapsedTimeAndNeverOverZero) {
    const struct {
        std::uint64_t ticks;
        std::uint64_t perSecond;
        const char* line;
    } cases[] = {
        {500, 1000, "0.500"},                   // 32 buffers in 500 ms
        {250'000'000, 1'000'000'000, "1.000"},  // 250 ms on a nanosecond counter
        {1'234'567, 1'000'000'000, "202.500"},  // fast: still a real figure
        {0, 1000, "250.000"},                   // unseen: one step of the clock
        {0, 1'000'000'000, "250000000.000"},
        {7, 0, "0.000"},  // no clock at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransferRateLine(DeviceInfo{}, TransferRate(c.ticks, c.perSecond)),
                  std::string("\n\nAudio transfer speed (software): ") + c.line + " Mb/sec.\n")
            << c.ticks << " ticks at " << c.perSecond;
    }
}

class DeviceReportTest : public EngineTest {
  protected:
    std::string ReportPath() const { return dir_.File("report.txt"); }
    // The report up to the machine's facts that end it, which MachineBlock() returns.
    std::string Report() const {
        // When the heading is absent, find returns npos and substr keeps the whole file.
        const std::string report = test::ReadFileBytes(ReportPath());
        return report.substr(0, report.find(kMachineHeading));
    }
    std::string MachineBlock() const {
        const std::string report = test::ReadFileBytes(ReportPath());
        // Empty when the heading is absent, so a missing block fails the comparison instead of
        // throwing.
        const size_t at = report.find(kMachineHeading);
        return at == std::string::npos ? std::string() : report.substr(at);
    }
    // Bare newlines before the heading and CRLF after it, as the report separates its sections.
    static constexpr const char* kMachineHeading = "\n\nMachine:\r\n";
};

// A device with 2 free hardware 3D buffers and 64 free mixing buffers, every other capability
// a number of its own; an older file of the chosen name.
TEST_F(DeviceReportTest, TheReportReplacesTheChosenFileLineForLine) {
    // Two free hardware 3D buffers are too few for the hardware kind. The report therefore says so
    // and measures with software 3D buffers, as the expected log shows.
    test::ScriptedDevice& card =
        driver_.AddDevice("Sound: Card/Out", "card.sys").SupportEax({1, 2});
    // Every capability gets a distinct value, so each report line can only match its own field.
    platform::DSCAPS& caps = card.caps;
    caps.dwMinSecondarySampleRate = 4000;
    caps.dwMaxSecondarySampleRate = 96000;
    caps.dwFreeHw3DAllBuffers = 2;
    caps.dwFreeHw3DStaticBuffers = 3;
    caps.dwFreeHw3DStreamingBuffers = 4;
    caps.dwFreeHwMixingAllBuffers = 64;
    caps.dwFreeHwMixingStaticBuffers = 65;
    caps.dwFreeHwMixingStreamingBuffers = 66;
    caps.dwMaxHwMixingAllBuffers = 70;
    caps.dwMaxHwMixingStaticBuffers = 71;
    caps.dwMaxHwMixingStreamingBuffers = 72;
    caps.dwMaxHw3DAllBuffers = 80;
    caps.dwMaxHw3DStaticBuffers = 81;
    caps.dwMaxHw3DStreamingBuffers = 82;
    caps.dwFreeHwMemBytes = 1000;
    caps.dwTotalHwMemBytes = 2000;
    caps.dwMaxContigFreeHwMemBytes = 3000;
    caps.dwUnlockTransferRateHwBuffers = 4000;
    caps.dwPlayCpuOverheadSwBuffers = 5;
    BenchDevice& device = MakeDevice();
    // An older, non-empty file at the chosen path shows that the report replaces it rather than
    // appending.
    std::ofstream(ReportPath()) << "an older report, longer than nothing\r\n";
    // The queued name answers the save dialog. MarkLog sets where LogSinceMark starts, so only
    // this report's log is compared.
    ui_.QueueSaveFileName(ReportPath());
    MarkLog();

    // The dialog comes first and the measurement runs only once a file is chosen.
    EXPECT_TRUE(WriteDeviceReport(device, nullptr));

    ASSERT_EQ(ui_.SaveFileRequests().size(), 1u);
    const platform::SaveFileRequest request = ui_.SaveFileRequests()[0];
    EXPECT_EQ(request.title, "Save Device log");
    EXPECT_EQ(request.filter, "Plain text files [*.txt]|*.txt");
    EXPECT_EQ(request.initialFileName, "Sound_ Card_Out.txt");
    EXPECT_EQ(request.initialDirectory, "");
    // The dialog is not asked to confirm replacing the existing file.
    EXPECT_FALSE(request.confirmOverwrite);

    // The text is compared byte for byte. Sections open with two bare newlines, each line ends
    // with CRLF, and every figure is followed by a space.
    EXPECT_EQ(Report(),
              "Device: Sound: Card/Out (card.sys)\n\r\n"
              "Features:\r\n"
              "Device has not enough hardware 3D buffers\r\n"
              "DirectSound 2D Hardware: Yes\r\n"
              "EAX 1: Available \r\n"
              "EAX 2: Available \r\n"
              "EAX3: N/A\r\n"
              "EAX4 Advanced HD: N/A\r\n"
              "\n\nRates:\r\n"
              "  dwMinSecondarySampleRate 4000 \r\n"
              "  dwMaxSecondarySampleRate 96000 \r\n"
              "\n\nFree buffers stats:\r\n"
              "  dwFreeHw3DAllBuffers 2 \r\n"
              "  dwFreeHw3DStaticBuffers 3 \r\n"
              "  dwFreeHw3DStreamingBuffers 4 \r\n"
              "  dwFreeHwMixingAllBuffers 64 \r\n"
              "  dwFreeHwMixingStaticBuffers 65 \r\n"
              "  dwFreeHwMixingStreamingBuffers 66 \r\n"
              "\n\nMax buffers stats:\r\n"
              "  dwMaxHwMixingAllBuffers 70 \r\n"
              "  dwMaxHwMixingStaticBuffers 71 \r\n"
              "  dwMaxHwMixingStreamingBuffers 72 \r\n"
              "  dwMaxHw3DAllBuffers 80 \r\n"
              "  dwMaxHw3DStaticBuffers 81 \r\n"
              "  dwMaxHw3DStreamingBuffers 82 \r\n"
              "\n\nMisc stats:\r\n"
              "  dwFreeHwMemBytes 1000 \r\n"
              "  dwTotalHwMemBytes 2000 \r\n"
              "  dwMaxContigFreeHwMemBytes 3000 \r\n"
              "  dwUnlockTransferRateHwBuffers 4000 \r\n"
              "  dwPlayCpuOverheadSwBuffers 5 \r\n"
              // The clocks stand still: the creation counts as one millisecond.
              "\n\nAudio transfer speed (software): 250.000 Mb/sec.\r\n");
    // The block is rebuilt from the same facts, two spaces and CRLF per line, so it matches
    // whatever machine runs the test.
    std::string machine = kMachineHeading;
    for (const std::string& line : MachineFactLines(ReadMachineFacts())) {
        machine += "  " + line + "\r\n";
    }
    EXPECT_EQ(MachineBlock(), machine);

    // The software kind: a 3D software device, 32 software 3D buffers at 44100 Hz.
    EXPECT_EQ(LogSinceMark(),
              "\r\n\r\nAttempt Device:0 Sound: Card/Out (card.sys) (44100)  use3DSW\r\n"
              "Fixed rate: 44100 Hz\r\n"
              "DirectSoundCreate\r\n"
              "  dwFreeHw3DAllBuffers 2 \r\n"
              "  dwFreeHw3DStaticBuffers 3 \r\n"
              "  dwFreeHw3DStreamingBuffers 4 \r\n"
              "  dwFreeHwMixingAllBuffers 64 \r\n"
              "  dwFreeHwMixingStaticBuffers 65 \r\n"
              "  dwFreeHwMixingStreamingBuffers 66 \r\n"
              " CreatePrimaryBuffer attempt\r\n"
              " Primary SetFormat() Ok\r\n"
              " Create Listener3D()\r\n"
              "Transfer: Attempting to create 32 buffers\r\n"
              "Transfer: Attempting to release 32 buffers\r\n");
    // Counting creations with the software 3D flags checks that every one of the 32 transfer
    // buffers was made at 262144 bytes and 44100 Hz.
    const std::vector<std::string> creations = CallsStartingWith({"CreateSoundBuffer flags=0x"});
    const std::string software =
        "CreateSoundBuffer flags=0x" +
        (std::ostringstream() << std::hex << TestBufferFlags(BenchMode::Mode3DSoftware)).str() +
        " bytes=262144 rate=44100";
    EXPECT_EQ(std::count(creations.begin(), creations.end(), software), 32);
    // Afterwards the device is closed, one beep marks the end, and no timer period stays active.
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(services_.Beeps(), std::vector<std::string>{"Beep 1000 10"});
    EXPECT_EQ(services_.ActiveTimerPeriods(), 0);
}

TEST_F(DeviceReportTest, AHardwareDeviceStopsAtTheFirstBufferItCannotMake) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(128, 16);
    BenchDevice& device = MakeDevice();
    MarkLog();

    // Writes straight to the given path, so no dialog or beep is expected.
    WriteDeviceReportFile(device, nullptr, ReportPath());

    const std::string report = Report();
    EXPECT_NE(report.find("\r\nDirectSound 3D Hardware: Yes\r\nDirectSound 2D Hardware: Yes\r\n"),
              std::string::npos);
    EXPECT_TRUE(report.ends_with("\n\nAudio transfer speed (hardware): 250.000 Mb/sec.\r\n"))
        << report;
    // 16 hardware buffers, then the 17th fails (none is free) and the test stops there.
    const std::string hardware =
        "CreateSoundBuffer flags=0x" +
        (std::ostringstream() << std::hex << TestBufferFlags(BenchMode::Mode3DLocHardware)).str() +
        " ";
    // 17 creations with the hardware flags: 16 that succeed and the one that fails. The rest of
    // the 32 attempted are never tried.
    EXPECT_EQ(CallsStartingWith({hardware.c_str()}).size(), 17u);
    const std::string log = LogSinceMark();
    EXPECT_NE(log.find("(44100)  use3DHW\r\n"), std::string::npos);
    // The error line follows the attempt line directly, and the release line still ends the log,
    // so the buffers already made are released.
    EXPECT_NE(log.find("Transfer: Attempting to create 32 buffers\r\nDirectSound error: "),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.ends_with("Transfer: Attempting to release 32 buffers\r\n"));
    // No dialog and no beep without the report button.
    EXPECT_TRUE(ui_.SaveFileRequests().empty());
    EXPECT_TRUE(services_.Beeps().empty());
}

TEST_F(DeviceReportTest, AnExceptionDuringTheMeasurementEndsTheReportWithItsErrorLine) {
    // The sound layer throws while the device opens, or at the fourth test buffer (after the
    // primary buffer and three test buffers); calls are counted from after enumeration.
    const struct {
        const char* operation;
        int callsAfterEnumeration;
    } cases[] = {
        {"DirectSoundCreate8", 1},
        {"CreateSoundBuffer", 5},
    };
    for (const auto& c : cases) {
        // Each case gets its own scripted driver, so its call counts and throw start fresh.
        test::ScriptedSoundDriverChoice scoped;
        test::ScriptedSoundDriver& driver = scoped.Driver();
        driver.AddDevice("Card A", "a.sys");
        BenchDevice device(table_);
        // ThrowAt takes an absolute call number, so the calls made so far are added to the count
        // after enumeration.
        driver.ThrowAt(c.operation, driver.CallCount(c.operation) + c.callsAfterEnumeration);
        ui_.QueueSaveFileName(ReportPath());
        services_.ClearEvents();

        EXPECT_TRUE(WriteDeviceReport(device, nullptr)) << c.operation;

        // The capability lines are still written, with zeros, and the error line takes the place
        // of the transfer rate.
        EXPECT_TRUE(
            Report().ends_with("  dwPlayCpuOverheadSwBuffers 0 \r\n"
                               "\n\nError getting transfer rate\r\n"))
            << Report();
        EXPECT_FALSE(device.IsOpen());
        // After the throw no sound object is left alive and the timer period is released, yet the
        // end beep still sounds.
        EXPECT_EQ(driver.LiveObjects(), 0) << c.operation;
        EXPECT_EQ(services_.Beeps(), std::vector<std::string>{"Beep 1000 10"});
        EXPECT_EQ(services_.ActiveTimerPeriods(), 0);
    }
}

TEST_F(DeviceReportTest, ARefusedNameIsOfferedOnceMoreAsDeviceIndexLog) {
    driver_.AddDevice("Card A", "a.sys");
    driver_.AddDevice("Card B", "b.sys");
    BenchDevice& device = MakeDevice();
    device.SetCurrentDevice(1);

    struct Case {
        std::vector<SaveFileAnswer> answers;
        bool written;
        std::vector<std::string> offered;
    };
    // Only a refused name earns a second dialog, offered as Device_1_log.txt for current device 1.
    // A cancel at either dialog writes nothing, and a second refusal is not asked again.
    const std::vector<Case> cases = {
        {{SaveFileAnswer::InvalidFileName(), SaveFileAnswer::Chosen(ReportPath())},
         true,
         {"Card B.txt", "Device_1_log.txt"}},
        {{SaveFileAnswer::InvalidFileName(), SaveFileAnswer::Cancelled()},
         false,
         {"Card B.txt", "Device_1_log.txt"}},
        // Asked once more only after a refused name.
        {{SaveFileAnswer::InvalidFileName(), SaveFileAnswer::InvalidFileName()},
         false,
         {"Card B.txt", "Device_1_log.txt"}},
        {{SaveFileAnswer::Cancelled(), SaveFileAnswer::Chosen(ReportPath())},
         false,
         {"Card B.txt"}},
    };
    for (const Case& c : cases) {
        test::RecordingUserInterface ui;
        test::ScopedUserInterface scoped(ui);
        for (const SaveFileAnswer& answer : c.answers) ui.QueueSaveFileAnswer(answer);
        // Removing the file first makes exists() reflect this case alone.
        std::filesystem::remove(ReportPath());
        services_.ClearEvents();
        MarkLog();

        EXPECT_EQ(WriteDeviceReport(device, nullptr), c.written);

        std::vector<std::string> offered;
        for (const auto& request : ui.SaveFileRequests())
            offered.push_back(request.initialFileName);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(std::filesystem::exists(ReportPath()), c.written);
        EXPECT_EQ(services_.Beeps().size(), c.written ? 1u : 0u);
        // Nothing is measured without a file.
        EXPECT_EQ(LogSinceMark().empty(), !c.written);
    }
}

// The box is informational when the report is saved and an error naming the cause otherwise: a
// missing folder or a path that is a folder. WriteDeviceReport returns true in every case here,
// since a name was chosen.
TEST_F(DeviceReportTest, ABoxSaysWhereTheReportWentOrWhyItCouldNotBeWritten) {
    driver_.AddDevice("Card A", "a.sys");
    BenchDevice& device = MakeDevice();
    std::filesystem::create_directory(dir_.File("folder"));
    const struct {
        std::string path;
        platform::MessageIcon icon;
        std::string text;
    } cases[] = {
        {ReportPath(), platform::MessageIcon::Information,
         "The device report was saved to " + ReportPath() + "."},
        {dir_.File("missing/report.txt"), platform::MessageIcon::Error,
         "The device report could not be written to " + dir_.File("missing/report.txt") +
             ": its folder does not exist."},
        {dir_.File("folder"), platform::MessageIcon::Error,
         "The device report could not be written to " + dir_.File("folder") + ": it is a folder."},
    };
    for (const auto& c : cases) {
        test::RecordingUserInterface ui;
        test::ScopedUserInterface scoped(ui);
        ui.QueueSaveFileName(c.path);
        EXPECT_TRUE(WriteDeviceReport(device, nullptr));
        ASSERT_EQ(ui.Messages().size(), 1u) << c.path;
        EXPECT_EQ(ui.Messages()[0].text, c.text);
        EXPECT_EQ(ui.Messages()[0].title, "Save Device log");
        EXPECT_EQ(ui.Messages()[0].icon, c.icon);
    }
}

}  // namespace
}  // namespace kalvona::bench
