/*
 * Computes where window frames may go on a screen: KeepInside shrinks a frame to the available
 * area and then clamps its position, and PlaceBeside picks a side of the anchor and passes its
 * choice through KeepInside to settle the vertical position.
 */
#include "analyzer/window/window_placement.h"

#include <algorithm>

namespace kalvona::analyzer {

QRect KeepInside(const QRect& frame, const QRect& available) {
    // The size is bounded first so that each clamp's upper limit is never below its lower one,
    // which std::clamp requires.
    QRect inside(frame.topLeft(), frame.size().boundedTo(available.size()));
    inside.moveLeft(std::clamp(inside.left(), available.left(),
                               available.left() + available.width() - inside.width()));
    inside.moveTop(std::clamp(inside.top(), available.top(),
                              available.top() + available.height() - inside.height()));
    return inside;
}

QRect PlaceBeside(const QRect& anchor, const QRect& available, QSize wanted, int gap) {
    const QSize size = wanted.boundedTo(available.size());
    const int availableRight = available.left() + available.width();  // one past the last
    const int anchorRight = anchor.left() + anchor.width();
    // Example: available 0 to 1920, anchor from 100 and 800 wide, gap 10 gives rightRoom 1920 -
    // 910 = 1010.
    const int rightRoom = availableRight - (anchorRight + gap);
    const int leftRoom = anchor.left() - gap - available.left();
    int x = 0;
    if (size.width() <= rightRoom) {
        x = anchorRight + gap;
    } else if (size.width() <= leftRoom) {
        x = anchor.left() - gap - size.width();
    } else {
        x = rightRoom >= leftRoom ? availableRight - size.width() : available.left();
    }
    // Only the top can still need moving, since x already fits.
    return KeepInside(QRect(QPoint(x, anchor.top()), size), available);
}

}  // namespace kalvona::analyzer
