// The positioning window as a state machine on the scriptable driver: after every obstacle
// toggle, change of device, change of system, headphone switch and Stop/Play, what the device
// holds (read back from its property sets) and what the window shows agree.
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/eax/eax_property_sets.h"
#include "positioning/sound/eax3_interpolation.h"
#include "positioning/sound/eax_environments.h"
#include "positioning/window/positioning_window.h"
#include "positioning/window/wave_selection.h"
#include "tests/positioning/positioning_fixture.h"

namespace kalvona::positioning {
namespace {

using namespace platform;

// A pad position whose path runs through the upper doorway: exclusion and obstruction 1.
constexpr int kDoorwayPadX = 253;
constexpr int kDoorwayPadY = 50;

class WindowStateTest : public test::PositioningTest {
  protected:
    WindowStateTest() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.File("settings")));
        WriteToneWave("loop1.wav");
        AddEaxDevice("EAX Card", "eax.sys");
        AddEaxDevice("Second EAX Card", "eax2.sys");
        PositioningWindowOptions options;
        options.choosePopupItem = [this](QMenu&, QPoint) { return popupAnswer; };
        window = std::make_unique<PositioningWindow>(options);
    }

    Scene& scene() { return window->SceneState(); }
    bool Checked(int command) const { return window->Action(command)->isChecked(); }

    // A 32-bit property as the device holds it now; 0 when it was never set.
    static std::int32_t Read(IKsPropertySet* set, const GUID& id, std::uint32_t property) {
        std::int32_t value = 0;
        std::uint32_t returned = 0;
        EXPECT_NE(set, nullptr);
        if (set != nullptr) set->Get(id, property, nullptr, 0, &value, sizeof value, &returned);
        return value;
    }

    // What the window shows must be what the device holds.
    void ExpectDeviceAgrees() {
        ASSERT_FALSE(window->Ended());
        // The System menu checks exactly the obstacles that are on.
        EXPECT_EQ(Checked(kCommandEnableOcclusions), scene().occlusionOn);
        EXPECT_EQ(Checked(kCommandEnableObstructions), scene().obstructionOn);
        EXPECT_EQ(Checked(kCommandEnableExclusions), scene().exclusionOn);
        // While the emitter plays, the controls the playing emitter needs are enabled.
        if (window->Device().IsEmitterPlaying(0)) {
            EXPECT_FALSE(scene().heightFader.disabled);
            EXPECT_EQ(scene().pad.disabled, scene().movement != MovementMode::Manual);
        }
        PositionalDevice& device = window->Device();
        IKsPropertySet* source = device.emitter().sourceProperties.get();
        IKsPropertySet* listener = device.propertySet();
        const RenderMode mode = window->systemMode();
        // An obstacle that is on holds the amount this frame computed; one that is off holds
        // 0; with exclusion on, occlusion carries 1 − exclusion.
        const FrameRecord& frame = scene().lastFrame();
        const auto millibels = [](std::optional<float> amount, float factor) {
            return static_cast<std::int32_t>(amount.value_or(0.0f) * factor);
        };
        if (mode == RenderMode::Eax2 || mode == RenderMode::Eax3) {
            const bool eax2 = mode == RenderMode::Eax2;
            const GUID& buffer =
                eax2 ? DSPROPSETID_EAX20_BufferProperties : DSPROPSETID_EAX30_BufferProperties;
            if (scene().occlusionOn || scene().exclusionOn) {
                ASSERT_TRUE(frame.occlusion.has_value());
                EXPECT_EQ(Read(source, buffer, eax2 ? 9 : 11), millibels(frame.occlusion, -3000));
            }
            if (scene().obstructionOn) {
                ASSERT_TRUE(frame.obstruction.has_value());
                EXPECT_EQ(Read(source, buffer, eax2 ? 7 : 9), millibels(frame.obstruction, -9000));
            }
            if (scene().exclusionOn) {
                ASSERT_TRUE(frame.exclusion.has_value());
                EXPECT_EQ(Read(source, buffer, 15), millibels(frame.exclusion, -7000));
            }
        }
        if (mode == RenderMode::Eax4) ExpectEax4AsShown(listener, source);
        if (mode == RenderMode::Eax2) {
            const GUID& buffer = DSPROPSETID_EAX20_BufferProperties;
            if (!scene().occlusionOn) {
                EXPECT_EQ(Read(source, buffer, 9), 0);
            }
            if (!scene().obstructionOn) {
                EXPECT_EQ(Read(source, buffer, 7), 0);
            }
            EXPECT_EQ(Read(listener, DSPROPSETID_EAX20_ListenerProperties, 11),
                      static_cast<std::int32_t>(scene().environment1));
        }
        if (mode == RenderMode::Eax3) {
            const GUID& buffer = DSPROPSETID_EAX30_BufferProperties;
            if (!scene().occlusionOn && !scene().exclusionOn) {
                EXPECT_EQ(Read(source, buffer, 11), 0);
            }
            if (!scene().obstructionOn) {
                EXPECT_EQ(Read(source, buffer, 9), 0);
            }
            if (!scene().exclusionOn) {
                EXPECT_EQ(Read(source, buffer, 15), 0);
            }
            ExpectEax3ListenerAsShown(listener);
        }
    }

    // Every value that EAX 4 holds as the device's property sets keep it: the slots' volumes,
    // reverbs and pans, and the source's occlusion, obstruction and exclusion.
    static std::vector<std::vector<std::uint8_t>> Eax4Held(
        IKsPropertySet* listener, IKsPropertySet* source,
        const std::vector<std::uint32_t>& sourceProperties) {
        std::vector<std::vector<std::uint8_t>> held;
        const auto read = [&held](IKsPropertySet* set, const GUID& id, std::uint32_t property) {
            std::vector<std::uint8_t> value(256, 0);
            std::uint32_t returned = 0;
            if (set != nullptr) {
                set->Get(id, property, nullptr, 0, value.data(),
                         static_cast<std::uint32_t>(value.size()), &returned);
            }
            value.resize(returned);
            held.push_back(value);
        };
        for (const GUID& slot : {EAXPROPERTYID_EAX40_FXSlot0, EAXPROPERTYID_EAX40_FXSlot2}) {
            for (std::uint32_t property : {1u, 13u, 16u, 0x10003u}) read(listener, slot, property);
        }
        for (const std::uint32_t property : sourceProperties) {
            read(source, EAXPROPERTYID_EAX40_Source, property);
        }
        return held;
    }

    // What EAX 4 holds is what the window sends when it sends what it shows anew: the
    // environments, mix and pans of the faders, and the amounts the last frame computed for
    // the obstacles that are on (occlusion sends 25, obstruction 2, exclusion 26 and 25).
    void ExpectEax4AsShown(IKsPropertySet* listener, IKsPropertySet* source) {
        const FrameRecord& frame = scene().lastFrame();
        std::vector<std::uint32_t> sent;
        if (frame.occlusion) sent.push_back(25);
        if (frame.obstruction) sent.push_back(2);
        if (frame.exclusion) sent.push_back(26);
        const auto held = Eax4Held(listener, source, sent);
        PositionalDevice& device = window->Device();
        scene().ResendReverb();
        if (frame.occlusion) device.SetOcclusion(*frame.occlusion);
        if (frame.obstruction) device.SetObstruction(*frame.obstruction);
        if (frame.exclusion) device.SetExclusion(*frame.exclusion);
        EXPECT_EQ(Eax4Held(listener, source, sent), held);
        // An amount of 0 would look the same as a property never sent.
        if (frame.obstruction && *frame.obstruction > 0.0f) {
            EXPECT_FALSE(held.back().empty());
        }
    }

    // Drags the first pan fader's knob: a press on it, moves of the pointer to the screen rows
    // in `rows`, and the release at the last one.
    void DragPanFader(std::initializer_list<int> rows) {
        window->ClickAt(552, 200);
        EXPECT_TRUE(scene().panFader1.dragging);
        for (const int row : rows) {
            QCursor::setPos(QCursor::pos().x(), row);
            dragValues.push_back(100.0f - static_cast<float>(row) * 0.2f);
            if (row != *(rows.end() - 1)) window->MouseMoveAt(552, 200);
        }
        window->MouseUp();
        EXPECT_FALSE(scene().panFader1.dragging);
    }

    // The blended environments at the mix fader's share, and the pan of the first pan fader
    // with the mix fader's magnitude.
    void ExpectEax3ListenerAsShown(IKsPropertySet* listener) {
        ASSERT_NE(listener, nullptr);
        const GUID& set = DSPROPSETID_EAX30_ListenerProperties;
        EAXLISTENERPROPERTIES expected;
        ASSERT_TRUE(InterpolateEax3Listener(*EnvironmentPreset(scene().environment1),
                                            *EnvironmentPreset(scene().environment2),
                                            1.0f - scene().mixFader.Fraction(), expected, true));
        EAXLISTENERPROPERTIES held;
        std::uint32_t returned = 0;
        listener->Get(set, 1, nullptr, 0, &held, sizeof held, &returned);
        EXPECT_EQ(returned, sizeof held);
        EXPECT_EQ(std::memcmp(&held, &expected, sizeof held), 0)
            << "environment " << held.ulEnvironment << " room " << held.lRoom;

        const float magnitude = scene().mixFader.Fraction();
        const float length = magnitude < 0.1f ? 0.2f : (magnitude > 0.7f ? 0.7f : magnitude);
        const float angle =
            (scene().panFader1.value / scene().panFader1.maximum * 360.0f + 90.0f) * 0.017453292f;
        EAXVECTOR pan;
        listener->Get(set, 16, nullptr, 0, &pan, sizeof pan, &returned);
        EXPECT_EQ(returned, sizeof pan);
        EXPECT_NEAR(pan.x, length * std::sin(angle), 1e-5);
        EXPECT_NEAR(pan.y, length * std::cos(angle), 1e-5);
    }

    std::unique_ptr<PositioningWindow> window;
    int popupAnswer = 0;
    std::vector<float> dragValues;
};

TEST_F(WindowStateTest, WindowAndDeviceAgreeAfterEveryStep) {
    // The faders show a mix and pans before any EAX system is chosen; nothing is sent yet.
    scene().mixFader.value = 30.0f;
    scene().panFader1.value = 60.0f;
    scene().panFader2.value = 10.0f;
    scene().pad.x = kDoorwayPadX;
    scene().pad.y = kDoorwayPadY;

    const auto command = [this](int id) { return [this, id] { window->OnCommand(id); }; };
    const auto environment = [this](int item, QPoint button) {
        return [this, item, button] {
            popupAnswer = item;
            window->ClickAt(button.x(), button.y());
        };
    };
    const struct Step {
        const char* what;
        std::function<void()> act;
        RenderMode mode;
        bool playing;
        bool obstructionOn;
        bool exclusionOn;
    } steps[] = {
        {"EAX 3 sends the mix and the pans", command(kCommandSystemEax3), RenderMode::Eax3, true,
         false, false},
        {"environments Room and Cave",
         [&] {
             environment(3, {551, 55})();
             environment(9, {551, 80})();
         },
         RenderMode::Eax3, true, false, false},
        {"occlusion on sends the amount", command(kCommandEnableOcclusions), RenderMode::Eax3, true,
         false, false},
        {"a pan fader drag: its last position is in force, released without a move",
         [&] {
             DragPanFader({240, 60, 140});
         },
         RenderMode::Eax3, true, false, false},
        {"exclusion on sends the amount", command(kCommandEnableExclusions), RenderMode::Eax3, true,
         false, true},
        {"exclusion off sends 0", command(kCommandEnableExclusions), RenderMode::Eax3, true, false,
         false},
        {"another device gets the environments, mix and pans", command(kDeviceCommandBase + 1),
         RenderMode::Eax3, true, false, false},
        {"EAX 2 with obstruction",
         [&] {
             window->OnCommand(kCommandSystemEax2);
             window->OnCommand(kCommandEnableObstructions);
         },
         RenderMode::Eax2, true, true, false},
        {"EAX 3 keeps the obstruction and checks it", command(kCommandSystemEax3), RenderMode::Eax3,
         true, true, false},
        {"headphones reopen with everything in force", command(kCommandHeadphones),
         RenderMode::Eax3, true, true, false},
        {"stop", command(kCommandStop), RenderMode::Eax3, false, true, false},
        {"a change of system after Stop plays with its controls", command(kCommandSystemEax4),
         RenderMode::Eax4, true, true, false},
        {"EAX 4: obstruction on sends the amount, environments Hallway and Arena",
         [&] {
             environment(13, {551, 55})();
             environment(10, {551, 80})();
         },
         RenderMode::Eax4, true, true, false},
        {"EAX 4: exclusion on sends the amount", command(kCommandEnableExclusions),
         RenderMode::Eax4, true, false, true},
        {"EAX 4: a pan fader drag, its last position in force",
         [&] {
             DragPanFader({300, 20});
         },
         RenderMode::Eax4, true, false, true},
        {"EAX 4: occlusion on, exclusion off sends 0", command(kCommandEnableOcclusions),
         RenderMode::Eax4, true, false, false},
        {"EAX 4: obstruction on again", command(kCommandEnableObstructions), RenderMode::Eax4, true,
         true, false},
        {"stop again", command(kCommandStop), RenderMode::Eax4, false, true, false},
        {"a change of device after Stop plays with its controls", command(kDeviceCommandBase),
         RenderMode::Eax4, true, false, false},
        {"software 3D", command(kCommandSystemSoftware), RenderMode::Software3D, true, false,
         false},
    };
    float phase = 0.0f;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_FALSE(window->Ended());
        // One frame sends the obstacle amounts of the emitter's place.
        window->Frame(phase);
        phase += kPhaseStep;
        EXPECT_EQ(window->systemMode(), step.mode);
        EXPECT_EQ(window->Device().IsEmitterPlaying(0), step.playing);
        EXPECT_EQ(scene().obstructionOn, step.obstructionOn);
        EXPECT_EQ(scene().exclusionOn, step.exclusionOn);
        ExpectDeviceAgrees();
    }
}

TEST_F(WindowStateTest, HeadphonesAreAskedForStoredAndShown) {
    EXPECT_FALSE(Checked(kCommandHeadphones));
    EXPECT_EQ(window->View().headphoneText, "");
    window->OnCommand(kCommandHeadphones);
    EXPECT_TRUE(Checked(kCommandHeadphones));
    EXPECT_TRUE(window->Device().headphones());
    EXPECT_TRUE(ReadStoredHeadphones());
    // The scriptable devices have no headphone rendering: the status line says so.
    EXPECT_EQ(window->View().headphoneText, "HRTF refused: not on this device");
    EXPECT_NE(Log().find("Headphones: HRTF refused: not on this device\r\n"), std::string::npos);
    EXPECT_TRUE(window->Device().IsEmitterPlaying(0));

    // The next start asks for them at once.
    window.reset();
    window = std::make_unique<PositioningWindow>();
    EXPECT_TRUE(Checked(kCommandHeadphones));
    EXPECT_TRUE(window->Device().headphones());
    window->OnCommand(kCommandHeadphones);
    EXPECT_FALSE(ReadStoredHeadphones());
    EXPECT_EQ(window->View().headphoneText, "");
}

TEST_F(WindowStateTest, TheHeadphoneItemAsksBothWaysAndTheStatusSaysWhatIsInForce) {
    // A device that renders HRTF, with the user's configuration forcing it on.
    driver_.Device(0).hrtf = true;
    driver_.Device(0).hrtfForced = true;
    window.reset();
    window = std::make_unique<PositioningWindow>();
    ASSERT_FALSE(Checked(kCommandHeadphones));
    // The item is off: the library is asked to turn HRTF off, not left to decide.
    EXPECT_FALSE(driver_.LastOptions().headphones);
    EXPECT_TRUE(driver_.LastOptions().headphonesBothWays);
    EXPECT_EQ(window->View().headphoneText, "HRTF forced by configuration");
    EXPECT_NE(Log().find("Headphones: HRTF forced by configuration\r\n"), std::string::npos);

    window->OnCommand(kCommandHeadphones);
    EXPECT_TRUE(driver_.LastOptions().headphones);
    EXPECT_EQ(window->View().headphoneText, "HRTF");

    // Without the configuration's force, off is off.
    driver_.Device(0).hrtfForced = false;
    window->OnCommand(kCommandHeadphones);
    EXPECT_FALSE(driver_.LastOptions().headphones);
    EXPECT_TRUE(driver_.LastOptions().headphonesBothWays);
    EXPECT_EQ(window->View().headphoneText, "");
}

TEST_F(WindowStateTest, TheDeviceReceivesEveryPanPositionOfADragInTheSameFrame) {
    window->OnCommand(kCommandSystemEax3);
    IKsPropertySet* listener = window->Device().propertySet();
    ASSERT_NE(listener, nullptr);
    // The reverb pan's direction as the device holds it, and as the window shows it, in
    // degrees 0 to 360.
    const auto heldAngle = [listener] {
        EAXVECTOR pan;
        std::uint32_t returned = 0;
        listener->Get(DSPROPSETID_EAX30_ListenerProperties, 16, nullptr, 0, &pan, sizeof pan,
                      &returned);
        const double degrees = std::atan2(pan.x, pan.y) * 57.29577951308232;
        return degrees < 0.0 ? degrees + 360.0 : degrees;
    };
    const auto shownAngle = [this] {
        return std::fmod(static_cast<double>(scene().panFader1.value) / 100.0 * 360.0 + 90.0,
                         360.0);
    };
    const auto apart = [](double a, double b) {
        const double d = std::fabs(a - b);
        return std::min(d, 360.0 - d);
    };
    std::string received;
    window->ClickAt(552, 200);
    ASSERT_TRUE(scene().panFader1.dragging);
    // Each move sends the knob's new place before any frame is drawn.
    for (const int row : {250, 180, 100, 40}) {
        QCursor::setPos(QCursor::pos().x(), row);
        window->MouseMoveAt(552, 200);
        EXPECT_LT(apart(heldAngle(), shownAngle()), 1e-3) << "row " << row;
        received += std::to_string(static_cast<int>(std::lround(heldAngle()))) + " ";
    }
    // The button is released one step further, with no move in between: that place is the
    // one in force.
    QCursor::setPos(QCursor::pos().x(), 0);
    window->MouseUp();
    EXPECT_FALSE(scene().panFader1.dragging);
    EXPECT_FLOAT_EQ(scene().panFader1.value, 100.0f);
    EXPECT_LT(apart(heldAngle(), shownAngle()), 1e-3);
    received += std::to_string(static_cast<int>(std::lround(heldAngle())));
    RecordProperty("receivedPanAngles", received);
    window->Frame(0.0f);
    ExpectDeviceAgrees();
}

}  // namespace
}  // namespace kalvona::positioning
