#include "positioning/scene/movement_clock.h"

#include <chrono>
#include <cmath>

namespace kalvona::positioning {

MovementClock::MovementClock()
    : MovementClock([] {
          return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
      }) {}

MovementClock::MovementClock(Source source) : source_(std::move(source)) {}

float MovementClock::Phase() {
    const std::int64_t now = source_();
    if (running_ && now > last_) {
        // Revolutions = elapsed × 3 / 25e9; only the fraction of a lap matters. elapsed × 3
        // stays within 64 bits for 97 years of elapsed time.
        const std::int64_t elapsed = now - last_;
        const std::int64_t part = (elapsed % kLapNumerator) * kLapDenominator % kLapNumerator;
        phase_ += static_cast<double>(part) / static_cast<double>(kLapNumerator);
        if (phase_ >= 1.0) phase_ -= 1.0;
    }
    last_ = now;
    // A double just below 1 can round up to 1.0f: that is phase 0 again.
    const float phase = static_cast<float>(phase_);
    return phase >= 1.0f ? 0.0f : phase;
}

}  // namespace kalvona::positioning
