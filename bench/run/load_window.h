// The screen during a run. The driver creates one load window per run, shows it before the
// first measurement and closes it after the last one (or when a test fails), and never
// draws into it in between. The window program's implementation covers the screen with the
// run's picture; the command line uses ConsoleLoadWindow, which takes nothing over.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>

namespace kalvona::bench {

class LoadWindow {
  public:
    virtual ~LoadWindow() = default;

    // Takes the screen over and shows the run's picture. False when that failed; the run
    // then does not start, CloseFullScreen is not called, and the implementation has given
    // back whatever it had taken.
    virtual bool ShowFullScreen() = 0;
    // Gives the screen back and brings the main window back.
    virtual void CloseFullScreen() = 0;
};

// Makes the load window of one run; returning null counts as a window that cannot be shown.
using LoadWindowFactory = std::function<std::unique_ptr<LoadWindow>()>;

// A load window for runs without a screen of their own: shows nothing, always succeeds, and
// writes one line to `out` when shown and one when closed, if given a stream.
class ConsoleLoadWindow final : public LoadWindow {
  public:
    explicit ConsoleLoadWindow(std::ostream* out = nullptr) : out_(out) {}
    bool ShowFullScreen() override;
    void CloseFullScreen() override;

  private:
    std::ostream* out_;
};

// A factory of console load windows writing to `out` (null: silent ones).
LoadWindowFactory ConsoleLoadWindows(std::ostream* out = nullptr);

}  // namespace kalvona::bench
