// Where a second window goes beside the first: wholly on the screen that shows the first,
// and never larger than that screen's available area. Rectangles are window frames in the
// desktop's coordinates.
#pragma once

#include <QRect>
#include <QSize>

namespace kalvona::analyzer {

// `frame` shrunk to fit `available` and moved into it as little as needed.
QRect KeepInside(const QRect& frame, const QRect& available);

// A frame of `wanted` size beside `anchor`, on a screen whose available area is
// `available`: right of the anchor with `gap` pixels between them when it fits there, else
// left of it, else against the screen's edge on the side with more room (covering part of
// the anchor); level with the anchor's top, moved up as far as the screen needs.
QRect PlaceBeside(const QRect& anchor, const QRect& available, QSize wanted, int gap);

}  // namespace kalvona::analyzer
