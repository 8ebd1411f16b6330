/*
 * Drives drawing with one single-shot precise timer. Each Wake gives the FrameSchedule the current
 * refresh interval, visibility and movement. When a frame is due, it has the window draw one at
 * the movement clock's phase and passes the result to the clock. It then sets the timer for the
 * schedule's next wait, or stops it. Changes reported by the window and show, hide and expose
 * events start the timer early, while an open modal or popup holds the clock and polls.
 */
#include "positioning/window/frame_loop.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <chrono>
#include <cmath>

#include "positioning/window/positioning_window.h"

namespace kalvona::positioning {
namespace {

// The clock is monotonic, so the emitter's movement does not jump when the wall clock is set.
std::int64_t SteadyNow() {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
}

// Whole milliseconds, rounded up: the timer never wakes before the frame is due.
int CeilMilliseconds(std::int64_t nanoseconds) {
    // For example, 16'666'667 ns gives (16'666'667 + 999'999) / 1'000'000 = 17 ms, and 0 gives 0.
    return static_cast<int>((nanoseconds + 999'999) / 1'000'000);
}

}  // namespace

// Members are built in declaration order, so now_ already holds the steady-clock fallback when
// clock_ reads it.
FrameLoop::FrameLoop(PositioningWindow& window, MovementClock::Source now)
    : window_(window),
      now_(now ? std::move(now) : MovementClock::Source(SteadyNow)),
      clock_(now_),
      schedule_(RefreshInterval()) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { Wake(); });
    window_.SetChangeObserver([this] { Changed(); });
    window_.installEventFilter(this);
    WatchWindowHandle();
    timer_.start(0);
}

// Removes the observer and both event filters so that the window calls nothing on a destroyed
// loop.
FrameLoop::~FrameLoop() {
    window_.SetChangeObserver(nullptr);
    window_.removeEventFilter(this);
    if (handle_) handle_->removeEventFilter(this);
}

void FrameLoop::WatchWindowHandle() {
    QWindow* handle = window_.windowHandle();
    // The native handle can be absent until the window is created, so events call this again to
    // pick it up or to follow a replaced handle.
    if (handle == nullptr || handle == handle_) return;
    if (handle_) handle_->removeEventFilter(this);
    handle_ = handle;
    handle_->installEventFilter(this);
}

bool FrameLoop::WindowSeen() const {
    return window_.isVisible() && !window_.isMinimized() && (!handle_ || handle_->isExposed());
}

std::int64_t FrameLoop::RefreshInterval() const {
    double rate = 60.0;
    if (const QScreen* screen = window_.screen()) {
        // Rates under 20 Hz, including an unreported 0, keep 60 Hz, and 1e9 / 60 rounds to
        // 16'666'667 ns.
        if (screen->refreshRate() >= 20.0) rate = screen->refreshRate();
    }
    return static_cast<std::int64_t>(std::llround(1e9 / rate));
}

void FrameLoop::Wake() {
    if (window_.Ended()) {
        timer_.stop();
        return;
    }
    if (QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr) {
        // Holding the clock keeps the emitter still while the dialog is open, and the loop polls
        // instead of drawing.
        clock_.Hold();
        timer_.start(kHeldPollMilliseconds);
        return;
    }
    const std::int64_t now = now_();
    // The interval is read on every wake, so moving to a screen with another refresh rate takes
    // effect at once.
    schedule_.SetInterval(RefreshInterval());
    schedule_.SetVisible(WindowSeen());
    schedule_.SetMoving(window_.EmitterMoves());
    if (schedule_.Due(now)) {
        clock_.Played(window_.Frame(clock_.Phase()));
        schedule_.Drawn(now);
        ++frames_;
        // The frame may have found the emitter stopped.
        schedule_.SetMoving(window_.EmitterMoves());
    }
    Arm(now);
}

void FrameLoop::Arm(std::int64_t now) {
    const std::optional<std::int64_t> wait = schedule_.Wait(now);
    // No frame is due until Changed or a window event starts the timer again.
    if (!wait) {
        timer_.stop();
        return;
    }
    timer_.start(CeilMilliseconds(*wait));
}

void FrameLoop::Changed() {
    schedule_.Changed();
    // A burst of changes (pointer moves) is drawn in one frame: a timer already set for the
    // frame stays as it is.
    const std::optional<std::int64_t> wait = schedule_.Wait(now_());
    const int milliseconds = wait ? CeilMilliseconds(*wait) : 0;
    // For example, a timer 5 ms from firing is kept when the next frame is 17 ms away, while one
    // 30 ms away is restarted at 17.
    if (timer_.isActive() && timer_.remainingTime() <= milliseconds) return;
    timer_.start(milliseconds);
}

bool FrameLoop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::Expose:
        case QEvent::ScreenChangeInternal:
            // Shown, hidden, minimised, restored, mapped or unmapped: the next wake finds out
            // whether frames are due.
            if (watched == &window_) WatchWindowHandle();
            // A timer with 0 ms remaining is already about to fire and is left as it is.
            if (!timer_.isActive() || timer_.remainingTime() > 0) timer_.start(0);
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kalvona::positioning
