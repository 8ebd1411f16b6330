// The positioning window as a state machine on the scriptable driver: after every obstacle
// toggle, change of device, change of system, headphone switch and Stop/Play, what the device
// holds (read back from its property sets) and what the window shows agree.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/sound/eax/eax_property_sets.h"
#include "positioning/eax3_interpolation.h"
#include "positioning/eax_environments.h"
#include "positioning/positioning_window.h"
#include "positioning/wave_selection.h"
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
        // An obstacle that is off holds 0; with exclusion on, occlusion carries 1 − exclusion.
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
        {"exclusion on", command(kCommandEnableExclusions), RenderMode::Eax3, true, false, true},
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

}  // namespace
}  // namespace kalvona::positioning
