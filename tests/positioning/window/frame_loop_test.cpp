// The window's frame loop on a scripted clock, offscreen: frames drawn and timer wakes while the
// emitter rotates, stands still, and while the window is hidden or minimised, and where the
// emitter is when the window shows again.
#include "positioning/window/frame_loop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "positioning/window/positioning_window.h"
#include "tests/positioning/positioning_fixture.h"

namespace kalvona::positioning {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMillisecond = 1'000'000;
constexpr QPoint kManualButton{630, 542};
constexpr QPoint kRotateXYButton{665, 542};

class FrameLoopTest : public test::PositioningTest {
  protected:
    struct Count {
        std::int64_t frames = 0;
        int wakes = 0;
    };

    FrameLoopTest() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.File("settings")));
        WriteToneWave("loop1.wav");
        driver_.AddDevice("Sound Card", "card.sys");
        window = std::make_unique<PositioningWindow>();
        QApplication::processEvents();
        loop = std::make_unique<FrameLoop>(*window, [this] { return now; });
    }
    ~FrameLoopTest() override {
        loop.reset();
        window.reset();
    }

    // `duration` of the scripted clock as the timer would spend it: whenever it is set, the
    // clock moves on by its interval and the loop wakes.
    Count RunFor(std::int64_t duration) {
        Count count;
        const std::int64_t end = now + duration;
        const std::int64_t framesBefore = loop->frames();
        while (loop->TimerActive()) {
            const std::int64_t next = now + loop->TimerInterval() * kMillisecond;
            if (next > end) break;
            now = next;
            ++count.wakes;
            loop->Wake();
        }
        now = end;
        count.frames = loop->frames() - framesBefore;
        return count;
    }
    // Lets the window system's events (shown, hidden, minimised) arrive.
    void Settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    void Click(QPoint at) { window->ClickAt(at.x(), at.y()); }
    // Refreshes in a second at the timer's whole milliseconds.
    int RefreshesPerSecond() const {
        const std::int64_t interval = loop->schedule().interval();
        return static_cast<int>(kSecond / ((interval + kMillisecond - 1) / kMillisecond) /
                                kMillisecond);
    }

    std::int64_t now = 1000 * kSecond;
    std::unique_ptr<PositioningWindow> window;
    std::unique_ptr<FrameLoop> loop;
};

TEST_F(FrameLoopTest, FramesAndWakesPerSecondInEachState) {
    ASSERT_FALSE(window->Ended());
    // The window's first frame, then nothing: the emitter plays in Manual.
    EXPECT_EQ(RunFor(kSecond).frames, 1);

    const struct {
        const char* state;
        std::function<void()> enter;
        bool rotating;  // else no frame and no wake
    } states[] = {
        {"rotating", [&] { Click(kRotateXYButton); }, true},
        {"hidden", [&] { window->hide(); }, false},
        {"shown again", [&] { window->show(); }, true},
        {"minimised", [&] { window->showMinimized(); }, false},
        {"restored", [&] { window->showNormal(); }, true},
        {"still", [&] { Click(kManualButton); }, false},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        state.enter();
        Settle();
        // The change itself is drawn once (none while the window cannot be seen).
        RunFor(20 * kMillisecond);
        const Count count = RunFor(kSecond);
        if (state.rotating) {
            EXPECT_EQ(count.frames, RefreshesPerSecond());
            EXPECT_EQ(count.wakes, count.frames);
        } else {
            EXPECT_EQ(count.frames, 0);
            EXPECT_EQ(count.wakes, 0);
            EXPECT_FALSE(loop->TimerActive());
        }
    }
}

TEST_F(FrameLoopTest, TheEmitterIsWhereRealTimePutsItAfterAPause) {
    Click(kRotateXYButton);
    RunFor(kSecond);
    // A last frame at a known time.
    now += 17 * kMillisecond;
    const std::int64_t framesBefore = loop->frames();
    loop->Wake();
    ASSERT_EQ(loop->frames(), framesBefore + 1);
    const std::int64_t lastFrame = now;
    const double before = loop->clock().phase();
    window->showMinimized();
    Settle();
    RunFor(3 * kSecond);
    EXPECT_EQ(loop->clock().phase(), before);

    window->showNormal();
    Settle();
    const std::int64_t shown = now;
    RunFor(kMillisecond);
    // One lap in 25/3 s, counted from the last frame before the pause.
    const double expected =
        std::fmod(before + static_cast<double>(shown - lastFrame) * 3.0 / (25.0 * kSecond), 1.0);
    EXPECT_NEAR(loop->clock().phase(), expected, 1e-6);
    EXPECT_NEAR(window->SceneState().lastFrame().phase, expected, 1e-6);
}

TEST_F(FrameLoopTest, APointerPassingOverTheStillPictureDrawsNothing) {
    RunFor(kSecond);
    const std::int64_t frames = loop->frames();
    // Over the background: nothing changes on the picture.
    window->MouseMoveAt(300, 100);
    window->MouseMoveAt(310, 120);
    EXPECT_EQ(RunFor(kSecond).frames, 0);
    // Over a button: its highlight is drawn, once.
    window->MouseMoveAt(kRotateXYButton.x(), kRotateXYButton.y());
    window->MouseMoveAt(kRotateXYButton.x() + 1, kRotateXYButton.y());
    EXPECT_EQ(RunFor(kSecond).frames, 1);
    EXPECT_EQ(loop->frames(), frames + 1);
}

}  // namespace
}  // namespace kalvona::positioning
