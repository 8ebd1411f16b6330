// The positioning window on the scriptable driver, offscreen: start-up, the menus' commands, the
// image buttons, the mouse and the accelerators, and the fatal paths.
#include "positioning/window/positioning_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "positioning/scene/scene_pixels.h"
#include "positioning/sound/eax_environments.h"
#include "tests/positioning/positioning_fixture.h"

namespace kalvona::positioning {
namespace {

// Points strictly inside controls of the drawing area.
constexpr QPoint kPlayButton{550, 540};
// Each point lies strictly inside one control of the drawing area; the tests below press or hover
// these controls by feeding these points to ClickAt, DoubleClickAt and MouseMoveAt.
constexpr QPoint kStopButton{585, 540};
constexpr QPoint kOcclusionButton{630, 505};
constexpr QPoint kEnvironment2Button{551, 80};
constexpr QPoint kManualButton{630, 542};
constexpr QPoint kRotateXYButton{665, 542};
// The height fader is usable in every system, while the mix fader is enabled only in EAX 3 and 4,
// as the system cases below check.
constexpr QPoint kHeightFader{750, 300};
constexpr QPoint kMixFader{633, 300};
constexpr QPoint kPad{200, 200};

// The fixture does not build the window itself: each test first adds its devices, sets
// waveMessages or scripts failures, and only then calls MakeWindow, so everything the window reads
// at start-up is already in place.
class PositioningWindowTest : public test::PositioningTest {
  protected:
    PositioningWindowTest() {
        // The window stores the device chosen and the headphone choice: in the test's own
        // folder, never in the user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.File("settings")));
        // The default wave the window loads at start; the fatal-start case removes it again to
        // make that load fail.
        WriteToneWave("loop1.wav");
    }

    // The options swap the environment pop-up and the about box for hooks, so no modal loop runs
    // offscreen: the pop-up hook records each item's caption and answers with popupAnswer, and the
    // about hook records the box's size. waveMessages is read here, so it must be set before this
    // call.
    PositioningWindow& MakeWindow() {
        PositioningWindowOptions options;
        options.choosePopupItem = [this](QMenu& menu, QPoint) {
            // Cleared on each pop-up, so the list holds only the items of the latest one.
            popupItems.clear();
            for (const QAction* item : menu.actions()) {
                popupItems.push_back(item->text().toStdString());
            }
            // The answer stands for the chosen item; 0 leaves the environment as it was.
            return popupAnswer;
        };
        options.runAboutBox = [this](QWidget& box) { aboutSize = box.size(); };
        options.waveMessages = waveMessages;
        // Replaces any earlier window; the fatal-start loop resets it itself before its next case.
        window = std::make_unique<PositioningWindow>(options);
        return *window;
    }
    // An EAX card (levels 2 to 4) and a card without any EAX, in this order.
    void AddTwoCards() {
        AddEaxDevice("EAX Card", "eax.sys");
        driver_.AddDevice("Plain Card", "plain.sys");
    }
    // Both helpers dereference Action(command) without a check, so they suit only commands the
    // window's menus contain; Action(125) is shown to return null.
    bool Checked(int command) const { return window->Action(command)->isChecked(); }
    bool Enabled(int command) const { return window->Action(command)->isEnabled(); }
    // The result follows this fixed list, not the order in which items were checked, so an
    // expected value such as {108, 0} lists the system before the switch.
    std::vector<int> CheckedSystemItems() const {
        std::vector<int> checked;
        for (int command : {109, 123, 107, 108, 130, 0, 1058, 1059}) {
            if (Checked(command)) checked.push_back(command);
        }
        return checked;
    }
    // Only emitter 0 is asked about; every test here uses that one emitter.
    bool Playing() { return window->Device().IsEmitterPlaying(0); }
    // Reads the view's disabled flag, which is set at once; the drawn look follows only with the
    // next Frame, as ButtonsShowTheirStateAtOnce shows.
    bool ButtonEnabled(SceneButtonId id) { return !window->View().Button(id).disabled; }
    void Click(QPoint at) { window->ClickAt(at.x(), at.y()); }

    std::unique_ptr<PositioningWindow> window;
    WaveMessages waveMessages;
    int popupAnswer = 0;
    std::vector<std::string> popupItems;
    QSize aboutSize;
};

TEST_F(PositioningWindowTest, StartsPlayingTheDefaultWaveInSoftware3D) {
    AddTwoCards();
    MakeWindow();
    // Stops here if start-up ended the program, since the checks below need an open device and a
    // playing emitter.
    ASSERT_FALSE(window->Ended());
    EXPECT_EQ(window->windowTitle().toStdString(),
              "Kalvona: Positioning Accuracy test - loop1.wav");
    EXPECT_TRUE(Playing());
    // At start only item 109 is checked among the system items, and it is the one whose status
    // text is software 3D.
    EXPECT_EQ(CheckedSystemItems(), std::vector<int>{109});
    // Item 120 is the movement item that is checked while movementText reads "Manual".
    EXPECT_TRUE(Checked(120));
    // The Device menu lists the devices as commands 60 + i; its placeholder is gone.
    EXPECT_EQ(window->Action(125), nullptr);
    std::vector<std::string> devices;
    for (const QAction* item : window->DeviceMenu()->actions()) {
        devices.push_back(item->text().toStdString());
    }
    EXPECT_EQ(devices, (std::vector<std::string>{"EAX Card (eax.sys)", "Plain Card (plain.sys)"}));
    EXPECT_TRUE(Checked(60));
    EXPECT_FALSE(Checked(61));
    // What the card offers; the obstacle switches are greyed outside EAX.
    EXPECT_TRUE(Enabled(107) && Enabled(108) && Enabled(130));
    EXPECT_FALSE(Enabled(0) || Enabled(1058) || Enabled(1059));

    // A live reference: later commands change the same Scene that these checks read.
    Scene& scene = window->SceneState();
    EXPECT_FALSE(scene.pad.disabled);
    EXPECT_FALSE(scene.heightFader.disabled);
    // Software 3D leaves the mix fader and both pan faders disabled; only the pad and the height
    // fader can be moved.
    EXPECT_TRUE(scene.mixFader.disabled && scene.panFader1.disabled && scene.panFader2.disabled);
    for (SceneButtonId id :
         {SceneButtonId::Play, SceneButtonId::Stop, SceneButtonId::Manual, SceneButtonId::RotateXY,
          SceneButtonId::RotateZ, SceneButtonId::RotateXYZ}) {
        EXPECT_TRUE(ButtonEnabled(id));
    }
    for (SceneButtonId id :
         {SceneButtonId::Occlusion, SceneButtonId::Obstruction, SceneButtonId::Exclusion,
          SceneButtonId::Environment1, SceneButtonId::Environment2}) {
        EXPECT_FALSE(ButtonEnabled(id));
    }
    EXPECT_EQ(window->View().deviceText, "EAX Card (eax.sys)");
    EXPECT_EQ(window->View().systemText, "Direct Sound 3D sofware");
    EXPECT_EQ(window->View().movementText, "Manual");
    // Frame takes the emitter's phase in laps, so 0.0f is the start of a lap; right after start-up
    // it succeeds.
    EXPECT_TRUE(window->Frame(0.0f));
}

// The cases run in order on one window, so each system is entered from the one before, and the
// last case returns to software and checks that every EAX control is greyed again.
TEST_F(PositioningWindowTest, SystemsEnableTheirControls) {
    AddEaxDevice();
    MakeWindow();
    // The obstacle items and buttons expected to be enabled, whether the mix and two pan faders
    // are enabled, and the text the status line must show.
    struct Case {
        int command;
        std::vector<int> obstacleItemsEnabled;
        std::vector<SceneButtonId> buttonsEnabled;
        bool mix, pan1, pan2;
        const char* statusLine;
    } cases[] = {
        {107,
         {0, 1058},
         {SceneButtonId::Occlusion, SceneButtonId::Obstruction, SceneButtonId::Environment1},
         false,
         false,
         false,
         "Direct Sound 3D + EAX2 (Generic)"},
        {108,
         {0, 1058, 1059},
         {SceneButtonId::Occlusion, SceneButtonId::Obstruction, SceneButtonId::Exclusion,
          SceneButtonId::Environment1, SceneButtonId::Environment2},
         true,
         true,
         false,
         "Direct Sound 3D + EAX3 (Generic, Generic)"},
        {130,
         {0, 1058, 1059},
         {SceneButtonId::Occlusion, SceneButtonId::Obstruction, SceneButtonId::Exclusion,
          SceneButtonId::Environment1, SceneButtonId::Environment2},
         true,
         true,
         true,
         "Direct Sound 3D + EAX4 Advanced HD (Generic, Generic)"},
        {109, {}, {}, false, false, false, "Direct Sound 3D sofware"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Commands go in by number here, the same path a menu item takes when it is triggered.
        window->OnCommand(c.command);
        ASSERT_FALSE(window->Ended());
        EXPECT_EQ(CheckedSystemItems(), std::vector<int>{c.command});
        std::vector<int> enabledItems;
        for (int command : {0, 1058, 1059}) {
            if (Enabled(command)) enabledItems.push_back(command);
        }
        EXPECT_EQ(enabledItems, c.obstacleItemsEnabled);
        std::vector<SceneButtonId> enabledButtons;
        for (SceneButtonId id :
             {SceneButtonId::Occlusion, SceneButtonId::Obstruction, SceneButtonId::Exclusion,
              SceneButtonId::Environment1, SceneButtonId::Environment2}) {
            if (ButtonEnabled(id)) enabledButtons.push_back(id);
        }
        EXPECT_EQ(enabledButtons, c.buttonsEnabled);
        const Scene& scene = window->SceneState();
        EXPECT_EQ(!scene.mixFader.disabled, c.mix);
        EXPECT_EQ(!scene.panFader1.disabled, c.pan1);
        EXPECT_EQ(!scene.panFader2.disabled, c.pan2);
        // The status line is rebuilt from the mode, the system text and both environments' names;
        // the EAX2 case shows only the first name, EAX 3 and 4 show both.
        EXPECT_EQ(SystemStatusLine(window->systemMode(), window->View().systemText.c_str(),
                                   EnvironmentName(scene.environment1),
                                   EnvironmentName(scene.environment2)),
                  c.statusLine);
        // Every change of system rebuilds the emitter, which plays on.
        EXPECT_EQ(window->Device().emitterMode(), window->systemMode());
        EXPECT_TRUE(Playing());
    }
}

// Occlusion is turned on by its command and off by its button; then occlusion and obstruction are
// both chosen, and only obstruction stays checked, so choosing one obstacle switch clears the
// other.
TEST_F(PositioningWindowTest, OcclusionThenObstructionLeavesOnlyObstruction) {
    AddEaxDevice();
    MakeWindow();
    window->OnCommand(108);
    window->OnCommand(0);
    EXPECT_EQ(CheckedSystemItems(), (std::vector<int>{108, 0}));
    // The click lands on a button enabled in EAX3, so it goes the same way as the menu command.
    Click(kOcclusionButton);  // the button toggles it off again
    EXPECT_EQ(CheckedSystemItems(), (std::vector<int>{108}));
    window->OnCommand(0);
    window->OnCommand(1058);
    EXPECT_EQ(CheckedSystemItems(), (std::vector<int>{108, 1058}));
    // The scene's flags follow the menu check marks: only obstruction is on.
    const Scene& scene = window->SceneState();
    EXPECT_FALSE(scene.occlusionOn);
    EXPECT_TRUE(scene.obstructionOn);
    EXPECT_FALSE(scene.exclusionOn);
}

// EAX3 is chosen first, since the environment buttons are disabled in software 3D and a click
// would open no pop-up.
TEST_F(PositioningWindowTest, EnvironmentPopUpChoosesOrIsDismissed) {
    AddEaxDevice();
    MakeWindow();
    window->OnCommand(108);
    popupAnswer = 0;  // dismissed
    Click(kEnvironment2Button);
    // Checked before front() is read, so an empty pop-up fails here instead of reading past the
    // end.
    ASSERT_EQ(popupItems.size(), 26u);
    EXPECT_EQ(popupItems.front(), EnvironmentName(0));
    EXPECT_EQ(window->SceneState().environment2, 0u);
    popupAnswer = 3;  // item n chooses environment n − 1
    Click(kEnvironment2Button);
    // Answer 3 is the third item, which sets environment 2 to index 2.
    EXPECT_EQ(window->SceneState().environment2, 2u);
    EXPECT_EQ(SystemStatusLine(RenderMode::Eax3, window->View().systemText.c_str(),
                               EnvironmentName(window->SceneState().environment1),
                               EnvironmentName(window->SceneState().environment2)),
              "Direct Sound 3D + EAX3 (Generic, Room)");
}

// Switching from an EAX3 session to a card without EAX greys every EAX item, checks the software
// item again and rebuilds the emitter in software 3D.
TEST_F(PositioningWindowTest, DeviceWithoutEax3GreysItAndFallsBackToSoftware) {
    AddTwoCards();
    MakeWindow();
    window->OnCommand(108);
    ASSERT_EQ(window->Device().emitterMode(), RenderMode::Eax3);
    window->OnCommand(61);
    ASSERT_FALSE(window->Ended());
    EXPECT_TRUE(Checked(61));
    EXPECT_FALSE(Checked(60));
    EXPECT_FALSE(Enabled(107) || Enabled(108) || Enabled(130));
    EXPECT_EQ(CheckedSystemItems(), std::vector<int>{109});
    EXPECT_EQ(window->systemMode(), RenderMode::Software3D);
    EXPECT_EQ(window->View().systemText, "Direct Sound 3D sofware");
    // The emitter was made anew for software 3D on the new card and plays.
    EXPECT_EQ(window->Device().emitterMode(), RenderMode::Software3D);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(window->View().deviceText, "Plain Card (plain.sys)");
}

TEST_F(PositioningWindowTest, ChoosingTheSystemInForceReopensAndKeepsPlaying) {
    AddEaxDevice();
    MakeWindow();
    // The counts are taken after start-up, so only the calls the command itself causes are
    // compared.
    const int opened = driver_.CallCount("DirectSoundCreate8");
    const int buffers = driver_.CallCount("CreateSoundBuffer");
    window->OnCommand(109);
    // Choosing the system already in use still opens the device once more and creates new buffers,
    // and the emitter goes on playing.
    EXPECT_EQ(driver_.CallCount("DirectSoundCreate8"), opened + 1);
    EXPECT_GT(driver_.CallCount("CreateSoundBuffer"), buffers);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(CheckedSystemItems(), std::vector<int>{109});
}

TEST_F(PositioningWindowTest, ChoosingTheDeviceInUseOnlyRestartsTheSwitches) {
    AddEaxDevice();
    MakeWindow();
    window->OnCommand(107);
    window->OnCommand(0);
    // The log is compared from this point on, so start-up and the two commands above are left out.
    MarkLog();
    window->OnCommand(60);
    // Choosing the device in use writes exactly one Restart() line: the occlusion switch goes off
    // while the EAX2 system stays checked and the emitter plays on.
    EXPECT_EQ(LogSinceMark(), "Restart()\r\n");
    EXPECT_FALSE(window->SceneState().occlusionOn);
    EXPECT_EQ(CheckedSystemItems(), std::vector<int>{107});
    EXPECT_TRUE(Playing());
}

TEST_F(PositioningWindowTest, PlayStopAndMovementButtonsAndCommands) {
    AddEaxDevice();
    MakeWindow();
    Scene& scene = window->SceneState();
    // While stopped, both the pad and the height fader are disabled.
    window->OnCommand(116);
    EXPECT_FALSE(Playing());
    EXPECT_TRUE(scene.pad.disabled && scene.heightFader.disabled);
    // The Play menu's Start plays, as the play button does.
    window->OnCommand(115);
    EXPECT_TRUE(Playing());
    EXPECT_FALSE(scene.pad.disabled || scene.heightFader.disabled);

    // A rotation disables the pad, since the movement places the emitter, but leaves the height
    // fader usable; 121 becomes checked and 120 clears.
    Click(kRotateXYButton);
    EXPECT_EQ(scene.movement, MovementMode::RotateXY);
    EXPECT_TRUE(Checked(121) && !Checked(120));
    EXPECT_EQ(window->View().movementText, "Rotate XY");
    EXPECT_TRUE(scene.pad.disabled);
    Click(kStopButton);
    EXPECT_FALSE(Playing());
    Click(kPlayButton);  // a rotating movement keeps the pad disabled
    EXPECT_TRUE(Playing());
    EXPECT_TRUE(scene.pad.disabled);
    EXPECT_FALSE(scene.heightFader.disabled);
    Click(kManualButton);
    EXPECT_EQ(scene.movement, MovementMode::Manual);
    EXPECT_FALSE(scene.pad.disabled);
    // The rotate XYZ command works without a button click, and its item 127 becomes checked.
    window->OnCommand(127);
    EXPECT_EQ(scene.movement, MovementMode::RotateXYZ);
    EXPECT_TRUE(Checked(127));
}

// The menu bar's menus and items with their captions; "-" is a separator, "*" marks an item
// with a check mark.
TEST_F(PositioningWindowTest, MenusListTheirItems) {
    AddTwoCards();
    MakeWindow();
    std::vector<std::string> menus;
    for (const QAction* menu : window->menuBar()->actions()) {
        std::string line = menu->text().toStdString() + ":";
        // Every entry of the menu bar is taken to have a submenu; menu() is used without a check.
        for (const QAction* item : menu->menu()->actions()) {
            line += " [" + (item->isSeparator() ? std::string("-") : item->text().toStdString()) +
                    (item->isCheckable() ? "*" : "") + "]";
        }
        menus.push_back(line);
    }
    // Both device items are checkable, and the System menu has a single separator, between the
    // obstacle switches and the headphone item.
    EXPECT_EQ(menus, (std::vector<std::string>{
                         "&File: [Open Sound   &Ctrl-O] [-] [Exit]",
                         "&Device: [EAX Card (eax.sys)*] [Plain Card (plain.sys)*]",
                         "&System: [DirectSound3D &Software*] [DirectSound3D &Hardware*] "
                         "[DirectSound3D + EAX&2*] [DirectSound3D + EAX&3*] "
                         "[DirectSound3D + EAX&4 Advanced HD*] [Enable Occlusions*] "
                         "[Enable Obstructions*] [Enable Exclusions*] [-] [Headphones (HRTF)*]",
                         "&Play: [Start] [Stop]",
                         "&Movement: [Manual*] [Rotate XY*] [Rotate Z*] [Rotate XYZ*]",
                         "&Help: [&About]",
                     }));
}

// Choosing a menu item runs its command, as the command's number does.
TEST_F(PositioningWindowTest, MenuItemsRunTheirCommands) {
    AddTwoCards();
    MakeWindow();
    Scene& scene = window->SceneState();
    // trigger() goes through the action's own signal, as a user's choice does, unlike OnCommand
    // called directly.
    window->Action(kCommandSystemEax3)->trigger();
    EXPECT_EQ(window->systemMode(), RenderMode::Eax3);
    EXPECT_EQ(CheckedSystemItems(), std::vector<int>{kCommandSystemEax3});
    window->Action(kCommandEnableExclusions)->trigger();
    EXPECT_TRUE(scene.exclusionOn);
    EXPECT_TRUE(Checked(kCommandEnableExclusions));
    window->Action(kCommandRotateZ)->trigger();
    EXPECT_EQ(scene.movement, MovementMode::RotateZ);
    EXPECT_TRUE(Checked(kCommandRotateZ));
    EXPECT_FALSE(Checked(kCommandManual));
    window->Action(kCommandStop)->trigger();
    EXPECT_FALSE(Playing());
    window->Action(kCommandStart)->trigger();
    EXPECT_TRUE(Playing());
    // The second device's item, at the device command base plus index 1.
    window->Action(kDeviceCommandBase + 1)->trigger();
    EXPECT_EQ(window->Device().currentDevice(), 1u);
    EXPECT_TRUE(Checked(kDeviceCommandBase + 1));
    EXPECT_FALSE(Checked(kDeviceCommandBase));
    // The plain card has no EAX: the window fell back to software.
    EXPECT_EQ(window->systemMode(), RenderMode::Software3D);
    window->Action(kCommandAbout)->trigger();
    // Any non-empty size shows that the about hook ran.
    EXPECT_FALSE(aboutSize.isEmpty());
}

// The pad places a playing emitter only: neither Manual nor a cancelled Open Sound enables it
// while the emitter is stopped.
TEST_F(PositioningWindowTest, ThePadIsEnabledOnlyWhilePlaying) {
    AddEaxDevice();
    MakeWindow();
    Scene& scene = window->SceneState();
    // Rotate, stop, then Manual: Manual alone must not enable the pad while nothing plays.
    window->OnCommand(kCommandRotateXY);
    window->OnCommand(kCommandStop);
    window->OnCommand(kCommandManual);
    EXPECT_TRUE(scene.pad.disabled);
    Click(kManualButton);
    EXPECT_TRUE(scene.pad.disabled);
    // Queues a cancelled answer for the next open-file dialog, so Open Sound loads nothing and the
    // stopped state stays.
    ui_.QueueOpenFileName(std::nullopt);
    window->OnCommand(kCommandOpenSound);
    EXPECT_FALSE(Playing());
    EXPECT_TRUE(scene.pad.disabled);
    EXPECT_TRUE(scene.heightFader.disabled);
    // The play and movement buttons stay usable.
    EXPECT_FALSE(window->View().Button(SceneButtonId::Play).disabled);
    // Playing in Manual is what enables the pad again.
    Click(kPlayButton);
    EXPECT_FALSE(scene.pad.disabled);
    // A cancelled dialog while playing in a rotation leaves the pad as the rotation wants it.
    window->OnCommand(kCommandRotateXY);
    ui_.QueueOpenFileName(std::nullopt);
    window->OnCommand(kCommandOpenSound);
    EXPECT_TRUE(scene.pad.disabled);
    EXPECT_FALSE(scene.heightFader.disabled);
}

// Minimised or hidden, frames go on moving the emitter but draw nothing.
TEST_F(PositioningWindowTest, NothingIsDrawnWhileMinimisedOrHidden) {
    AddEaxDevice();
    MakeWindow();
    int presented = 0;
    SceneView& view = window->View();
    // The original present callback is kept so the wrapper can count each picture and still pass
    // it on.
    const auto present = view.onPresent;
    view.onPresent = [&](const QImage& picture) {
        ++presented;
        present(picture);
    };
    window->OnCommand(kCommandRotateXY);
    EXPECT_TRUE(window->Frame(0.0f));
    EXPECT_EQ(presented, 1);
    window->showMinimized();
    // Calls are cleared here, so the SetPosition count below covers only the minimised frame.
    driver_.ClearCalls();
    EXPECT_TRUE(window->Frame(0.25f));
    EXPECT_EQ(presented, 1);
    // The emitter was placed all the same (a quarter lap: screen right).
    EXPECT_EQ(driver_.CallCount("SetPosition"), 1);
    window->hide();
    EXPECT_TRUE(window->Frame(0.5f));
    EXPECT_EQ(presented, 1);
    window->showNormal();
    // Back to normal, the same phase as the hidden frame is drawn and presented once more.
    EXPECT_TRUE(window->Frame(0.5f));
    EXPECT_EQ(presented, 2);
}

// Buttons that a change of system enables lose their disabled look in the next picture,
// without the pointer moving over them.
TEST_F(PositioningWindowTest, ButtonsShowTheirStateAtOnce) {
    AddEaxDevice();
    MakeWindow();
    // A reference to the live button, so its blend level can be read after each frame.
    SceneButton& occlusion = window->View().Button(SceneButtonId::Occlusion);
    window->Frame(0.0f);
    // In software 3D the occlusion button is drawn at the disabled level from the first frame.
    EXPECT_EQ(occlusion.blendLevel, BitmapWidget::kDisabledLevel);
    window->OnCommand(kCommandSystemEax3);  // from the menu, by keyboard or mouse
    window->Frame(0.0f);
    EXPECT_EQ(occlusion.blendLevel, BitmapWidget::kNormalLevel);
    // Stopped: the idle picture shows it too.
    window->OnCommand(kCommandSystemSoftware);
    window->Frame(0.0f);
    EXPECT_EQ(occlusion.blendLevel, BitmapWidget::kDisabledLevel);
    // Stop, switch to EAX3 and stop again: the frame drawn while stopped must still carry the
    // button's enabled level.
    window->OnCommand(kCommandStop);
    window->OnCommand(kCommandSystemEax3);
    window->OnCommand(kCommandStop);
    window->Frame(0.0f);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(occlusion.blendLevel, BitmapWidget::kNormalLevel);
}

TEST_F(PositioningWindowTest, DoubleClickOnManualResetsHeightAndPad) {
    AddEaxDevice();
    MakeWindow();
    Scene& scene = window->SceneState();
    // Height and pad are moved away from their defaults so the reset can be seen.
    scene.heightFader.value = 80.0f;
    scene.pad.x = 10;
    scene.pad.y = 400;
    window->DoubleClickAt(kManualButton.x(), kManualButton.y());
    EXPECT_EQ(scene.heightFader.value, 50.0f);
    EXPECT_EQ(scene.pad.x, PositionPad::kCentre);
    EXPECT_EQ(scene.pad.y, PositionPad::kCentre);
    // After the reset the Manual button stays at the hover level, as the pointer is still over it.
    EXPECT_EQ(window->View().Button(SceneButtonId::Manual).blendLevel, BitmapWidget::kHoverLevel);
    // On the rotate XY button only the height goes back.
    scene.heightFader.value = 20.0f;
    scene.pad.x = 10;
    // On the rotate XY button the height goes back to 50 but pad x keeps its value of 10.
    window->DoubleClickAt(kRotateXYButton.x(), kRotateXYButton.y());
    EXPECT_EQ(scene.heightFader.value, 50.0f);
    EXPECT_EQ(scene.pad.x, 10);
}

TEST_F(PositioningWindowTest, MixFaderDragFreezesButtonHighlights) {
    AddEaxDevice();
    MakeWindow();
    // EAX3 enables the mix fader, which the drag below needs.
    window->OnCommand(108);
    window->MouseMoveAt(kPlayButton.x(), kPlayButton.y());
    SceneButton& play = window->View().Button(SceneButtonId::Play);
    EXPECT_EQ(play.blendLevel, BitmapWidget::kHoverLevel);
    window->ClickAt(kMixFader.x(), kMixFader.y());
    ASSERT_TRUE(window->SceneState().mixFader.dragging);
    // The pointer leaves the play button during the drag, yet its hover level is kept and hover is
    // suppressed; the Environment1 button is not marked suppressed.
    window->MouseMoveAt(kPlayButton.x() + 100, kPlayButton.y());
    EXPECT_TRUE(window->hoverSuppressed());
    EXPECT_TRUE(play.suppressed);
    EXPECT_FALSE(window->View().Button(SceneButtonId::Environment1).suppressed);
    EXPECT_EQ(play.blendLevel, BitmapWidget::kHoverLevel);
    // Releasing the button ends the drag and lifts the suppression.
    window->MouseUp();
    EXPECT_FALSE(window->hoverSuppressed());
    EXPECT_FALSE(play.suppressed);
    EXPECT_FALSE(window->SceneState().mixFader.dragging);
}

TEST_F(PositioningWindowTest, CursorShapeFollowsWhatIsUnderThePointer) {
    AddEaxDevice();
    MakeWindow();
    // Disabled controls show the plain arrow, like the empty area at 800,20; only enabled controls
    // give their own shape.
    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {
        {kHeightFader, Qt::SizeVerCursor},
        {kMixFader, Qt::ArrowCursor},  // disabled outside EAX 3 and 4
        {kPad, Qt::SizeAllCursor},
        {kPlayButton, Qt::PointingHandCursor},
        {kOcclusionButton, Qt::ArrowCursor},  // disabled
        {QPoint(800, 20), Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        window->MouseMoveAt(c.at.x(), c.at.y());
        EXPECT_EQ(window->CursorShape(), c.shape) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(PositioningWindowTest, AcceleratorsOpenTheWaveDialogAndExit) {
    AddEaxDevice();
    MakeWindow();
    // The window is made active so the key clicks reach its accelerators offscreen.
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    const auto requests = ui_.OpenFileRequests();
    ASSERT_EQ(requests.size(), 1u);
    // One request with this title shows that Ctrl+O opened the wave dialog.
    EXPECT_EQ(requests.front().title, "Open wave file");
    // Cancelled: the previous wave plays on.
    EXPECT_TRUE(Playing());
    ASSERT_TRUE(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_X, Qt::AltModifier);
    // Alt+X runs Exit, which hides the window.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PositioningWindowTest, TheWaveReadersTextsGoWhereTheOptionsSay) {
    AddEaxDevice();
    std::string told;
    // Set before MakeWindow, which reads it, so the wave reader's texts go to this callback.
    waveMessages = WaveMessages::To([&told](const std::string& text) { told += text; });
    MakeWindow();
    const std::string missing = dir_.File("missing.wav");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(window->Device().LoadEmitterFromFile(0, missing));
    // Nothing goes to standard output; the whole text reaches the callback, ending in a newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(told, "Cannot find file " + missing + "\n");
}

TEST_F(PositioningWindowTest, AboutBoxIsTheLogoPicture) {
    AddEaxDevice();
    MakeWindow();
    window->OnCommand(128);
    // The about box takes the size of the logo picture.
    EXPECT_EQ(aboutSize, QSize(226, 163));
}

TEST_F(PositioningWindowTest, FatalStartsEndTheProgramWithTheirBox) {
    // Each case fails start-up one way and names the first words its error box must show.
    struct Case {
        const char* what;
        bool failOpen;
        bool removeWave;
        const char* message;
    } cases[] = {
        {"no device opens", true, false, kDirectSoundFailedMessage},
        {"no default wave", false, true, kEmitterLoadFailedMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own recording interface and scripted driver, in place only for this
        // iteration, so messages and end codes from one case do not reach the next.
        test::RecordingUserInterface ui;
        test::ScopedUserInterface scopedUi(ui);
        test::ScriptedSoundDriverChoice scopedDriver;
        test::ScriptedSoundDriver& driver = scopedDriver.Driver();
        driver.AddDevice("Card", "card.sys");
        // Opening the device fails with DSERR_NODRIVER, so no device can be used.
        if (c.failOpen) driver.FailAt("DirectSoundCreate8", platform::DSERR_NODRIVER);
        // Without the default wave, the emitter cannot be loaded at start.
        if (c.removeWave) std::filesystem::remove("loop1.wav");
        MakeWindow();
        EXPECT_TRUE(window->Ended());
        const auto messages = ui.Messages();
        ASSERT_FALSE(messages.empty());
        // The words of the failure, then where the log is.
        EXPECT_TRUE(messages.back().text.starts_with(c.message)) << messages.back().text;
        EXPECT_TRUE(messages.back().text.ends_with("\n" + LogDetailsSentence()));
        EXPECT_EQ(messages.back().title, "Error...");
        // Ending the program records a single end code, -1.
        EXPECT_EQ(ui.EndCodes(), std::vector<int>{-1});
        EXPECT_FALSE(window->Device().IsOpen());
        // Destroys the window while this iteration's scoped interface and driver are still in
        // place.
        window.reset();
    }
}

}  // namespace
}  // namespace kalvona::positioning
