// The positioning program's frame loop: one timer that wakes the program for the window's
// frames when its FrameSchedule says one is due, and rests otherwise. A rotating emitter is
// drawn once per display refresh at the movement clock's phase; a still window draws a frame
// only after a change (a command, a click, a drag, a hover highlight, the window shown again);
// a hidden, unmapped or minimised window draws none and the timer stops, so nothing wakes the
// program until the window is seen again.
//
// A dialog, box or menu that is open holds the scene still, as the program's modal loops
// always have: no frame is drawn and the emitter does not move; the loop then only looks a few
// times a second whether it has closed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstdint>

#include "positioning/scene/frame_schedule.h"
#include "positioning/scene/movement_clock.h"

namespace kalvona::positioning {

class PositioningWindow;

class FrameLoop final : public QObject {
  public:
    // How often the loop looks whether an open dialog, box or menu has closed.
    static constexpr int kHeldPollMilliseconds = 100;

    // `now` is the monotonic clock in nanoseconds (the steady clock when empty); the movement
    // clock reads it too. The window must outlive the loop. The first frame is due at once.
    explicit FrameLoop(PositioningWindow& window, MovementClock::Source now = {});
    ~FrameLoop() override;
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // What the timer calls: draws a frame when one is due and sets the timer for the next, or
    // stops it when none is.
    void Wake();

    bool TimerActive() const { return timer_.isActive(); }
    // Milliseconds the timer was set to.
    int TimerInterval() const { return timer_.interval(); }
    std::int64_t frames() const { return frames_; }
    const FrameSchedule& schedule() const { return schedule_; }
    const MovementClock& clock() const { return clock_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The window can be seen: shown, not minimised, and mapped on the screen.
    bool WindowSeen() const;
    // One refresh of the window's screen (60 Hz when the screen does not tell).
    std::int64_t RefreshInterval() const;
    void WatchWindowHandle();
    // Something on the window changed: a frame is due within one refresh.
    void Changed();
    // Sets the timer for the schedule's next frame, or stops it.
    void Arm(std::int64_t now);

    PositioningWindow& window_;
    MovementClock::Source now_;
    MovementClock clock_;
    FrameSchedule schedule_;
    QTimer timer_;
    QPointer<QWindow> handle_;
    std::int64_t frames_ = 0;
};

}  // namespace kalvona::positioning
