// The screen during a run from the window: a frameless, topmost, full-screen window on black
// showing the run's picture, with the pointer hidden and parked in the screen's corner. The
// desktop's display mode is left alone; the window simply covers the screen the main window
// is on. Closing gives the pointer back where it was and brings the main window back to the
// front.
//
// The run keeps the main thread busy for minutes, so the window system's events are serviced
// while the driver waits between readings (RunEventServicer): the desktop then never flags the
// program as not responding, and windows that get uncovered repaint. User input reaches no
// window during the run: while the load window is shown it is looked at and dropped, except
// that Escape, a click on the load window or a request to close it cancels the run (the load
// window says so in a corner, kCancelHint).
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>
#include <string>

#include "bench/run/bench_driver.h"
#include "bench/run/load_window.h"

namespace kalvona::bench_app {

// Where a picture of `picture` pixels lies on a screen of `screen` pixels: scaled to fill the
// screen as far as its proportions allow, in the screen's lower-left corner. The run's picture
// is black but for its words at the lower left, so on a screen of any shape the words stay in
// the screen's lower-left corner, at a size that suits the screen.
QRect PlacePicture(QSize screen, QSize picture);

// The words in the load window's upper right corner.
inline constexpr const char* kCancelHint = "Esc cancels the run";

// The run's status line on the load window, e.g.
//   "Test 2 of 4: DirectSound 2D, 16 buffers  ·  batch step 2 of 5  ·  about 9 min 40 s left"
// The time left counts the rest of this test (its 2 s settle included until its first
// reading), the run's later tests and, in a batch, the later steps' runs of as many tests;
// device set-up and calibration are not counted, hence "about".
std::string LoadStatusText(const bench::TestProgress& progress);

// The full-screen window itself: black, with the picture placed on it, kCancelHint small at the
// upper right and, small and dim at the lower right, the run's status line. It reacts to
// nothing itself (RunEventServicer watches its input).
class LoadScreen final : public QWidget {
  public:
    explicit LoadScreen(QImage picture);
    const QImage& Picture() const { return picture_; }

    // Shows `text` as the status line; repaints only the line's strip, on the next pass of
    // the event loop.
    void SetStatus(const QString& text);
    const QString& Status() const { return status_; }
    // The strip at the bottom of the screen where the status line is drawn.
    QRect StatusRect() const;
    // The strip at the top of the screen where kCancelHint is drawn.
    QRect HintRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
    QString status_;
};

class FullScreenLoadWindow final : public bench::LoadWindow {
  public:
    // How long the window system may take to show the window before the run gives up.
    static constexpr int kShowTimeoutMs = 3000;

    // `owner`: the main window, restored and brought to the front on closing (may be null).
    FullScreenLoadWindow(QWidget* owner, QImage picture);
    // Gives the screen back if it is still taken.
    ~FullScreenLoadWindow() override;
    FullScreenLoadWindow(const FullScreenLoadWindow&) = delete;
    FullScreenLoadWindow& operator=(const FullScreenLoadWindow&) = delete;

    // False when there is no screen or the window system does not show the window in time;
    // everything taken is then given back.
    bool ShowFullScreen() override;
    void CloseFullScreen() override;

    // The window while the screen is taken; null otherwise.
    LoadScreen* Screen() const { return screen_.get(); }

    // Tells `servicer` which screen shows the run's status while this window is shown.
    void ReportTo(class RunEventServicer* servicer) { servicer_ = servicer; }

  private:
    class RunEventServicer* servicer_ = nullptr;
    QPointer<QWidget> owner_;
    QImage picture_;
    std::unique_ptr<LoadScreen> screen_;
    bool cursorHidden_ = false;
    QPoint savedCursor_;
};

// The window's load windows: one FullScreenLoadWindow per run, showing `servicer`'s status
// (if given).
bench::LoadWindowFactory FullScreenLoadWindows(QWidget* owner, QImage picture,
                                               class RunEventServicer* servicer = nullptr);

// Services the window system's pending events whenever the driver reports a step (the start of
// each test, each reading) or asks whether to stop (CancelRequested, about every 500 ms). The
// work happens right beside the driver's own waits, so it is a small part of a reading's
// interval. It also keeps the load window's status line: the line changes, and is redrawn, at
// most once per step (a test's start or a reading), in the same pass of the event loop.
//
// User input. Without a load window shown, user input is left queued (it reaches the windows
// after the run). While one is shown, a filter on the application takes every input event:
// Escape, a press of a mouse button on the load window and a close request of the load window
// cancel the run; everything else is dropped.
class RunEventServicer final : public bench::RunReporter {
  public:
    RunEventServicer();
    ~RunEventServicer() override;
    RunEventServicer(const RunEventServicer&) = delete;
    RunEventServicer& operator=(const RunEventServicer&) = delete;

    void OnTestStarted(const bench::TestProgress& progress) override;
    void OnSample(const bench::TestProgress& progress) override;
    void OnTestEnded(const bench::TestProgress& progress, std::span<const float> samples) override;
    // Services the pending events, then tells whether the user asked the run to stop.
    bool CancelRequested() override;

    // The load window's screen while it is shown (null when none).
    void SetScreen(LoadScreen* screen);
    // Asks the run to stop, as Escape does (the main window does on a close request).
    void RequestCancel() { cancelRequested_ = true; }
    // Forgets a request to stop, before a new run.
    void ClearCancel() { cancelRequested_ = false; }

  private:
    class InputFilter;
    void ShowStatus(const bench::TestProgress& progress);
    void Service();

    QPointer<LoadScreen> screen_;
    std::unique_ptr<InputFilter> filter_;
    bool cancelRequested_ = false;
};

}  // namespace kalvona::bench_app
