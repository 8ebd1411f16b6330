// The rotating movements' phase from a scripted monotonic clock: one lap in 8⅓ s at any frame
// rate, a phase that stays in [0, 1) with full precision after a week of uptime or a clock
// jump, frozen while the emitter is stopped or the scene is held.
#include "positioning/scene/movement_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace kalvona::positioning {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kWeek = 7 * 24 * 3600 * kSecond;

class MovementClockTest : public ::testing::Test {
  protected:
    MovementClock clock{[this] { return now; }};
    std::int64_t now = 5 * kSecond;

    // Plays frames every `step` ns for `duration` ns; returns the last phase.
    float PlayFor(std::int64_t duration, std::int64_t step) {
        float phase = 0.0f;
        for (std::int64_t t = 0; t < duration; t += step) {
            phase = clock.Phase();
            EXPECT_GE(phase, 0.0f);
            EXPECT_LT(phase, 1.0f);
            clock.Played(true);
            now += step;
        }
        return phase;
    }
};

// The distance from `a` to `b` around the circle, in laps.
double LapDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 1.0 - d);
}

TEST_F(MovementClockTest, OneLapTakesEightAndAThirdSecondsAtAnyFrameRate) {
    // 500 frames at 60 frames/s: one lap.
    clock.Phase();
    clock.Played(true);
    now += 500 * kSecond / 60;
    EXPECT_LT(LapDistance(clock.Phase(), 0.0), 1e-6);

    // A quarter lap (25/12 s) at 58.8, 60, 144 frames/s and at an uneven pace ends at 0.25
    // more, whatever the frame rate.
    for (const double rate : {58.8, 60.0, 144.0, 7.0}) {
        SCOPED_TRACE(rate);
        const double start = clock.phase();
        const auto step = static_cast<std::int64_t>(kSecond / rate);
        const std::int64_t quarter = 25 * kSecond / 12;
        const std::int64_t frames = quarter / step;
        for (std::int64_t i = 0; i < frames; ++i) {
            clock.Phase();
            clock.Played(true);
            now += step;
        }
        now += quarter - frames * step;
        clock.Phase();
        clock.Played(true);
        EXPECT_LT(LapDistance(clock.phase(), std::fmod(start + 0.25, 1.0)), 1e-6);
    }
}

TEST_F(MovementClockTest, AWeekLaterThePhaseKeepsItsRangePrecisionAndSpeed) {
    PlayFor(3 * kSecond, kSecond / 60);
    clock.Phase();
    clock.Played(true);
    const double before = clock.phase();
    // The clock jumps a week ahead between two playing frames: 72576 whole laps.
    now += kWeek;
    clock.Phase();
    clock.Played(true);
    EXPECT_LT(LapDistance(clock.phase(), before), 1e-9);
    EXPECT_GE(clock.phase(), 0.0);
    EXPECT_LT(clock.phase(), 1.0);

    // And a week and 1 s ahead: the phase moves by 0.12 laps, as it did at start-up.
    const double start = clock.phase();
    now += kWeek + kSecond;
    clock.Phase();
    clock.Played(true);
    EXPECT_LT(LapDistance(clock.phase(), std::fmod(start + 0.12, 1.0)), 1e-9);

    // A second of frames after the jumps still moves the emitter by 0.12 laps: the step
    // never shrinks to nothing as a float phase counted since start-up would.
    const double last = clock.phase();
    for (int i = 0; i < 50; ++i) {
        now += kSecond / 50;
        clock.Phase();
        clock.Played(true);
    }
    EXPECT_LT(LapDistance(clock.phase(), std::fmod(last + 0.12, 1.0)), 1e-9);
}

TEST_F(MovementClockTest, AStoppedOrHeldSceneResumesWhereItStopped) {
    PlayFor(kSecond, kSecond / 60);
    const float at = clock.Phase();
    clock.Played(false);  // the emitter was stopped in that frame
    now += 3600 * kSecond;
    EXPECT_EQ(clock.Phase(), at);  // the first frame after Play starts where it stopped
    clock.Played(true);
    now += kSecond / 60;
    const float next = clock.Phase();
    EXPECT_NEAR(next - at, 0.002f, 1e-6f);
    clock.Played(true);

    // A modal dialog held the scene for a minute: the time does not move the emitter.
    clock.Hold();
    now += 60 * kSecond;
    EXPECT_EQ(clock.Phase(), next);
}

}  // namespace
}  // namespace kalvona::positioning
