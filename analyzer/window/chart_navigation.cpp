/*
 * Turns chart input into axis ranges through three states: idle, zooming after a left press, and
 * moving after a right press. Handle dispatches each input. Only an idle navigator starts a drag;
 * moves track the pointer and shift a moving view at once, and the matching release ends the drag.
 * ZoomTo and MoveBy convert pixels to axis units through the plot rectangle, so SetPlot must be
 * current when they run.
 */
#include "analyzer/window/chart_navigation.h"

#include <algorithm>
#include <cmath>

namespace kalvona::analyzer {
namespace {

// Widens [minimum, maximum] about its middle to at least `span`.
void Widen(double& minimum, double& maximum, double span) {
    // A range already wide enough stays; otherwise 10 to 10.4 with span 1 becomes 9.7 to 10.7.
    if (maximum - minimum >= span) return;
    const double middle = (minimum + maximum) / 2;
    minimum = middle - span / 2;
    maximum = middle + span / 2;
}

}  // namespace

void TChartNavigator::SetFull(const TAxisRanges& full) {
    full_ = full;
    ranges_ = full;
    state_ = State::Idle;
}

QRectF TChartNavigator::Band() const {
    return state_ == State::Zooming ? QRectF(origin_, last_).normalized() : QRectF();
}

TChartMove TChartNavigator::Handle(const TChartInput& input) {
    switch (input.kind) {
        case TChartInput::Kind::Press:
            return Press(input);
        case TChartInput::Kind::Move:
            if (state_ == State::Zooming) {
                last_ = input.position;
            } else if (state_ == State::Moving) {
                const QPointF delta = input.position - last_;
                last_ = input.position;
                return MoveBy(delta);
            }
            return TChartMove::None;
        case TChartInput::Kind::Release:
            return Release(input);
        case TChartInput::Kind::DoubleClick:
            // The second press of a double click; with the left button it is the reset.
            if (input.button != TChartButton::Left) return Press(input);
            state_ = State::Idle;
            return Reset();
        case TChartInput::Kind::HomeKey:
            state_ = State::Idle;
            return Reset();
    }
    return TChartMove::None;
}

TChartMove TChartNavigator::Press(const TChartInput& input) {
    // A press during a drag is ignored, and the Other button starts nothing.
    if (state_ != State::Idle) return TChartMove::None;
    if (input.button == TChartButton::Left) {
        state_ = State::Zooming;
        origin_ = input.position;
        last_ = input.position;
    } else if (input.button == TChartButton::Right) {
        state_ = State::Moving;
        last_ = input.position;
    }
    return TChartMove::None;
}

TChartMove TChartNavigator::Release(const TChartInput& input) {
    if (state_ == State::Zooming && input.button == TChartButton::Left) {
        // The state goes idle before the outcome, so a click or a failed zoom also ends the drag.
        state_ = State::Idle;
        const QPointF drag = input.position - origin_;
        if (std::abs(drag.x()) < kClickPixels && std::abs(drag.y()) < kClickPixels)
            return TChartMove::None;
        if (drag.x() > 0 && drag.y() > 0) return ZoomTo(QRectF(origin_, input.position));
        // A drag that is not both down and to the right restores the full view.
        return Reset();
    }
    if (state_ == State::Moving && input.button == TChartButton::Right) {
        state_ = State::Idle;
        const QPointF delta = input.position - last_;
        if (delta.isNull()) return TChartMove::None;
        return MoveBy(delta);
    }
    return TChartMove::None;
}

TChartMove TChartNavigator::ZoomTo(const QRectF& area) {
    const QRectF inside = area.normalized().intersected(plot_);
    // Nothing happens when the area misses or only touches the plot, or the plot is empty; the
    // negated tests also catch NaN.
    if (!(inside.width() > 0) || !(inside.height() > 0)) return TChartMove::None;
    const double xPerPixel = (ranges_.xMax - ranges_.xMin) / plot_.width();
    const double yPerPixel = (ranges_.yMax - ranges_.yMin) / plot_.height();
    // The mapping is linear, with y turned over since the plot's top is yMax: left 50, width 400
    // and x 0 to 1000 give 2.5 per pixel, so pixels 150 to 250 become x 250 to 500.
    TAxisRanges zoomed{ranges_.xMin + (inside.left() - plot_.left()) * xPerPixel,
                       ranges_.xMin + (inside.right() - plot_.left()) * xPerPixel,
                       ranges_.yMax - (inside.bottom() - plot_.top()) * yPerPixel,
                       ranges_.yMax - (inside.top() - plot_.top()) * yPerPixel};
    Widen(zoomed.xMin, zoomed.xMax, kMinimumXSpan);
    Widen(zoomed.yMin, zoomed.yMax, kMinimumYSpan);
    ranges_ = zoomed;
    return TChartMove::Glide;
}

TChartMove TChartNavigator::MoveBy(QPointF delta) {
    if (!(plot_.width() > 0) || !(plot_.height() > 0)) return TChartMove::None;
    // The view moves against the drag so the content follows the pointer: 40 pixels right over a
    // 400-pixel plot showing 0 to 1000 gives -100 to 900.
    const double dx = -delta.x() * (ranges_.xMax - ranges_.xMin) / plot_.width();
    const double dy = delta.y() * (ranges_.yMax - ranges_.yMin) / plot_.height();
    ranges_ = {ranges_.xMin + dx, ranges_.xMax + dx, ranges_.yMin + dy, ranges_.yMax + dy};
    return TChartMove::Jump;
}

TChartMove TChartNavigator::Reset() {
    ranges_ = full_;
    return TChartMove::Glide;
}

std::vector<TOverTopMark> OverTopMarks(std::span<const QPointF> points, const TAxisRanges& view,
                                       const QRectF& plot, double spacing) {
    std::vector<TOverTopMark> marks;
    const double span = view.xMax - view.xMin;
    if (!(span > 0) || !(plot.width() > 0)) return marks;
    // A binary search for the first sample at or after the view's left edge, which needs the
    // points ascending in x.
    auto point = std::lower_bound(points.begin(), points.end(), view.xMin,
                                  [](const QPointF& p, double x) { return p.x() < x; });
    for (; point != points.end() && point->x() <= view.xMax; ++point) {
        // Samples at or below the top, and NaN values, make no mark.
        if (!(point->y() > view.yMax)) continue;
        const double x = plot.left() + (point->x() - view.xMin) / span * plot.width();
        // Distance is measured from the mark's own x, the first sample it took, so a long run of
        // close samples starts a new mark once it passes `spacing`.
        if (!marks.empty() && x - marks.back().x < spacing) {
            marks.back().value = std::max(marks.back().value, point->y());
        } else {
            marks.push_back({x, point->y()});
        }
    }
    return marks;
}

}  // namespace kalvona::analyzer
