// When the positioning window draws a frame. A frame is drawn only when something on the window
// changed (a control, a menu, the status) or while the emitter moves by itself (it plays a
// rotation), and then at most once per display refresh. A window that cannot be seen (hidden,
// unmapped or minimised) draws none: the program's timer then rests until it is seen again,
// when one frame shows where the movement clock has taken the emitter meanwhile.
//
// Times are nanoseconds of a monotonic clock. The caller owns the clock and the timer:
//
//   at each wake (timer or change), at `now`:
//       if (schedule.Due(now)) { draw a frame; schedule.Drawn(now); }
//       arm the timer for schedule.Wait(now), or stop it when that is empty
#pragma once

#include <cstdint>
#include <optional>

namespace kalvona::positioning {

class FrameSchedule {
  public:
    // One refresh of a 60 Hz display.
    static constexpr std::int64_t kDefaultInterval = 1'000'000'000 / 60;

    explicit FrameSchedule(std::int64_t interval = kDefaultInterval) : interval_(interval) {}

    // The time between two frames at the most: one refresh of the window's display.
    void SetInterval(std::int64_t interval) { interval_ = interval; }
    // Something the frame shows changed: one frame is due.
    void Changed() { changed_ = true; }
    // Whether the emitter moves by itself: a frame is due each refresh while it does.
    void SetMoving(bool moving) { moving_ = moving; }
    // Whether the window can be seen. Seen again, it is due a frame.
    void SetVisible(bool visible);

    // Whether a frame is to be drawn at `now`.
    bool Due(std::int64_t now) const;
    // The time from `now` until the next frame is due; empty when none is (nothing changed
    // and nothing moves, or the window cannot be seen): the timer rests.
    std::optional<std::int64_t> Wait(std::int64_t now) const;
    // A frame was drawn at `now`.
    void Drawn(std::int64_t now);

    std::int64_t interval() const { return interval_; }
    bool moving() const { return moving_; }
    bool visible() const { return visible_; }

  private:
    bool Wanted() const { return visible_ && (changed_ || moving_); }

    std::int64_t interval_;
    std::optional<std::int64_t> lastFrame_;
    bool changed_ = true;
    bool moving_ = false;
    bool visible_ = true;
};

}  // namespace kalvona::positioning
