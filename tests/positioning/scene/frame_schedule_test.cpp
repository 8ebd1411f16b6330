// When the window draws: frames and timer wakes per second of a scripted clock, for a rotating
// emitter, a still window, a burst of changes and a window that cannot be seen.
#include "positioning/scene/frame_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kalvona::positioning {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

struct Count {
    int frames = 0;
    int wakes = 0;
};

// Runs `schedule` for `duration` from `now` as the program's timer would: it wakes when Wait
// says, draws when a frame is due, and rests when Wait is empty. `changeEvery` (when not 0)
// reports a change that often, as the pointer's moves would: they set the timer, not draw.
Count RunTimer(FrameSchedule& schedule, std::int64_t& now, std::int64_t duration,
               std::int64_t changeEvery = 0) {
    Count count;
    const std::int64_t end = now + duration;
    std::int64_t nextChange = changeEvery != 0 ? now : end;
    while (now < end) {
        const std::optional<std::int64_t> wait = schedule.Wait(now);
        const std::int64_t timer = wait ? now + *wait : end;
        if (nextChange < timer) {
            now = nextChange;
            nextChange += changeEvery;
            schedule.Changed();
            continue;
        }
        if (timer >= end) break;
        now = timer;
        ++count.wakes;
        if (schedule.Due(now)) {
            schedule.Drawn(now);
            ++count.frames;
        }
    }
    now = end;
    return count;
}

TEST(FrameScheduleTest, FramesAndWakesPerSecondInEachState) {
    const struct {
        const char* state;
        bool moving;
        bool visible;
        std::int64_t interval;
        std::int64_t changeEvery;  // 0: no changes
        int frames;
        int wakes;
    } cases[] = {
        // One frame per refresh, each at its own wake.
        {"rotating at 60 Hz", true, true, kSecond / 60, 0, 60, 60},
        {"rotating at 144 Hz", true, true, kSecond / 144, 0, 144, 144},
        // Nothing changes: the timer rests.
        {"still", false, true, kSecond / 60, 0, 0, 0},
        // The pointer drags 500 times a second on a still window: no more frames than the
        // display shows.
        {"pointer moves", false, true, kSecond / 60, kSecond / 500, 60, 60},
        // Hidden or minimised: nothing, even while rotating.
        {"hidden, rotating", true, false, kSecond / 60, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        FrameSchedule schedule(c.interval);
        std::int64_t now = 100 * kSecond;
        // The window's first frame.
        schedule.Drawn(now);
        schedule.SetMoving(c.moving);
        schedule.SetVisible(c.visible);
        const Count count = RunTimer(schedule, now, kSecond, c.changeEvery);
        EXPECT_EQ(count.frames, c.frames);
        EXPECT_EQ(count.wakes, c.wakes);
    }
}

TEST(FrameScheduleTest, AChangeIsDrawnOnceWithinARefresh) {
    FrameSchedule schedule(kSecond / 60);
    std::int64_t now = 0;
    // The first frame is due at once; after it nothing is.
    EXPECT_EQ(schedule.Wait(now), 0);
    EXPECT_TRUE(schedule.Due(now));
    schedule.Drawn(now);
    EXPECT_EQ(schedule.Wait(now), std::nullopt);

    // A change soon after a frame waits for the rest of the refresh, then one frame.
    now += kSecond / 200;
    schedule.Changed();
    EXPECT_FALSE(schedule.Due(now));
    EXPECT_EQ(schedule.Wait(now), kSecond / 60 - kSecond / 200);
    now += *schedule.Wait(now);
    EXPECT_TRUE(schedule.Due(now));
    schedule.Drawn(now);
    EXPECT_EQ(schedule.Wait(now), std::nullopt);
}

TEST(FrameScheduleTest, AWindowSeenAgainIsDrawnAtOnce) {
    FrameSchedule schedule;
    std::int64_t now = 0;
    schedule.Drawn(now);
    schedule.SetMoving(true);
    schedule.SetVisible(false);
    // Changes while hidden wake nothing.
    schedule.Changed();
    now += 5 * kSecond;
    EXPECT_EQ(schedule.Wait(now), std::nullopt);
    EXPECT_FALSE(schedule.Due(now));

    // Restored, with the emitter stopped meanwhile: one frame, then rest.
    schedule.SetMoving(false);
    schedule.SetVisible(true);
    EXPECT_EQ(schedule.Wait(now), 0);
    EXPECT_TRUE(schedule.Due(now));
    schedule.Drawn(now);
    EXPECT_EQ(schedule.Wait(now), std::nullopt);
}

}  // namespace
}  // namespace kalvona::positioning
