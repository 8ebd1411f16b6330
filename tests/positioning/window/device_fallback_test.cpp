// Starting on a machine whose first device cannot be opened (no sound server): the program
// plays on the next device that opens (the software renderer, listed last), says so in one
// box and on the status line, and keeps the user's device choice for the next start. Only
// when no device opens at all does it end with its DirectSound message.
#include <gtest/gtest.h>

#include <QAction>
#include <QSettings>
#include <memory>
#include <string>

#include "positioning/window/positioning_window.h"
#include "positioning/window/wave_selection.h"
#include "tests/positioning/positioning_fixture.h"

namespace kalvona::positioning {
namespace {

using namespace platform;

constexpr const char* kDefault = "ALSA Default (OpenAL Soft)";
constexpr const char* kRenderer = "No audio output (software renderer) (kalvona-soft)";

class DeviceFallbackTest : public test::PositioningTest {
  protected:
    DeviceFallbackTest() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.File("settings")));
        QSettings(kSettingsOrganization, kSettingsApplication).clear();
        WriteToneWave("loop1.wav");
        driver_.AddPrimaryDriverEntry();
        driver_.AddDevice("ALSA Default", "OpenAL Soft");
        driver_.AddDevice("No audio output (software renderer)", "kalvona-soft");
    }
    bool Checked(int command) const { return window->Action(command)->isChecked(); }

    std::unique_ptr<PositioningWindow> window;
};

TEST_F(DeviceFallbackTest, AFailingFirstDeviceGivesWayToTheSoftwareRenderer) {
    // Entry 1 of the driver is device 0 of the program (the primary driver entry is skipped).
    driver_.FailAt("DirectSoundCreate8", DSERR_NODRIVER, 0, 1);
    window = std::make_unique<PositioningWindow>();
    ASSERT_FALSE(window->Ended());
    EXPECT_TRUE(ui_.EndCodes().empty());
    EXPECT_TRUE(window->Device().IsEmitterPlaying(0));
    EXPECT_EQ(window->Device().currentDevice(), 1u);
    EXPECT_TRUE(Checked(kDeviceCommandBase + 1));
    EXPECT_FALSE(Checked(kDeviceCommandBase));

    // One box: which device failed, why, and which plays.
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text,
              std::string("The sound device \"") + kDefault +
                  "\" could not be used.\nThe sound device could not be opened: no driver is "
                  "installed for it.\nPlaying on \"" +
                  kRenderer + "\" instead.\n" + LogDetailsSentence());
    EXPECT_EQ(ui_.Messages()[0].icon, MessageIcon::Warning);
    // Then the status lines: the device that plays, and a note of the one that failed.
    EXPECT_EQ(window->View().deviceText, kRenderer);
    EXPECT_EQ(window->View().deviceNote, std::string(kDefault) + " failed: DSERR_NODRIVER");
    // The log keeps the failure and the choice.
    const std::string log = Log();
    EXPECT_NE(log.find("DirectSoundCreate: " + std::string(kDefault) + "\r\n"), std::string::npos);
    EXPECT_NE(log.find(std::string("Device fallback: ") + kDefault +
                       " failed (DirectSoundCreate: DSERR_NODRIVER)\r\n"
                       "Device fallback: playing on " +
                       kRenderer + "\r\n"),
              std::string::npos);

    // A change of system reopens the device that plays, without a second box.
    window->OnCommand(kCommandSystemSoftware);
    EXPECT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(window->Device().currentDevice(), 1u);
    EXPECT_EQ(window->View().deviceText, kRenderer);
    EXPECT_EQ(window->View().deviceNote, "");
}

TEST_F(DeviceFallbackTest, TheChosenDeviceIsKeptForTheNextStart) {
    window = std::make_unique<PositioningWindow>();
    EXPECT_EQ(window->Device().currentDevice(), 0u);
    window->OnCommand(kDeviceCommandBase + 1);
    EXPECT_EQ(ReadStoredDevice(), kRenderer);
    window.reset();

    window = std::make_unique<PositioningWindow>();
    EXPECT_EQ(window->Device().currentDevice(), 1u);
    EXPECT_TRUE(Checked(kDeviceCommandBase + 1));
    EXPECT_EQ(window->View().deviceText, kRenderer);
    EXPECT_TRUE(ui_.Messages().empty());

    // A stored device that is no longer listed: the first device again.
    StoreDevice("Gone Card (gone.sys)");
    window.reset();
    window = std::make_unique<PositioningWindow>();
    EXPECT_EQ(window->Device().currentDevice(), 0u);
}

TEST_F(DeviceFallbackTest, NoDeviceThatOpensEndsTheProgram) {
    driver_.FailAt("DirectSoundCreate8", DSERR_NODRIVER);
    window = std::make_unique<PositioningWindow>();
    EXPECT_TRUE(window->Ended());
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text,
              std::string(kDirectSoundFailedMessage) +
                  "\nThe sound device could not be opened: no driver is installed for it.\n" +
                  LogDetailsSentence());
    EXPECT_EQ(ui_.EndCodes(), std::vector<int>{kFatalExitCode});
    EXPECT_EQ(driver_.LiveObjects(), 0);
}

}  // namespace
}  // namespace kalvona::positioning
