// The phase of the rotating movements, taken from the monotonic clock: one revolution per
// 500 frames of a 60 frames/s display, 8⅓ s a lap, whatever the display's refresh rate, the
// machine's load or how long the program has run.
//
// The phase advances only between two frames in which the emitter played: a stopped emitter,
// or a scene held still by a dialog, box or menu, keeps its phase, and a rotation resumes
// where it stopped. Elapsed time is reduced modulo the lap in whole nanoseconds before it
// becomes a fraction, so the phase stays in [0, 1) with full precision after any uptime or
// clock jump.
//
//   MovementClock clock;                 // steady_clock
//   each tick: const float phase = clock.Phase();
//              clock.Played(window.Frame(phase));
//   while a modal dialog holds the scene: clock.Hold();
#pragma once

#include <cstdint>
#include <functional>

namespace kalvona::positioning {

class MovementClock {
  public:
    // Nanoseconds of a monotonic clock.
    using Source = std::function<std::int64_t()>;

    // One lap: 500 frames at 60 frames/s, 25/3 s. As a ratio of whole numbers so that the
    // reduction modulo the lap is exact: a lap of 25 000 000 000 ns per 3 revolutions.
    static constexpr std::int64_t kLapNumerator = 25'000'000'000;  // ns
    static constexpr std::int64_t kLapDenominator = 3;

    // The process's steady (monotonic) clock.
    MovementClock();
    explicit MovementClock(Source source);

    // The phase for the frame about to be drawn, in [0, 1): advanced by the time since the
    // last frame when that frame played.
    float Phase();
    // Whether the frame drawn at the last Phase() played.
    void Played(bool playing) { running_ = playing; }
    // No frame is drawn (a modal dialog, box or menu is open): the time until the next frame
    // does not move the emitter.
    void Hold() { running_ = false; }
    // The phase as kept (double precision), in [0, 1).
    double phase() const { return phase_; }

  private:
    Source source_;
    double phase_ = 0.0;
    std::int64_t last_ = 0;
    bool running_ = false;
};

}  // namespace kalvona::positioning
