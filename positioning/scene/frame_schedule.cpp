/*
 * Keeps the visibility, change and movement flags with the last frame's time, and tells the
 * caller's timer whether a frame is due and how long to wait.
 */
#include "positioning/scene/frame_schedule.h"

namespace kalvona::positioning {

void FrameSchedule::SetVisible(bool visible) {
    // Only a hidden-to-visible edge marks a change, so repeated calls with true add no frames.
    if (visible && !visible_) changed_ = true;
    visible_ = visible;
}

bool FrameSchedule::Due(std::int64_t now) const {
    return Wanted() && (!lastFrame_ || now - *lastFrame_ >= interval_);
}

std::optional<std::int64_t> FrameSchedule::Wait(std::int64_t now) const {
    if (!Wanted()) return std::nullopt;
    if (!lastFrame_ || now - *lastFrame_ >= interval_) return 0;
    return *lastFrame_ + interval_ - now;
}

void FrameSchedule::Drawn(std::int64_t now) {
    lastFrame_ = now;
    changed_ = false;
}

}  // namespace kalvona::positioning
