// How the results chart's view follows the mouse and the keyboard, apart from any widget:
// the ranges of both axes, and what a left drag (zoom), a right drag (move), a double click
// or the Home key (the full view again) make of them. The chart feeds it its input in the
// coordinates of its events together with where the plot lies in them, and shows the
// ranges it answers with.
//
// The left button drawn down and to the right zooms into the rectangle it spans; drawn up
// or to the left it restores the full view; a drag shorter than kClickPixels both ways is a
// click and changes nothing. The right button moves the view by the distance dragged.
#pragma once

#include <QPointF>
#include <QRectF>
#include <span>
#include <vector>

namespace kalvona::analyzer {

struct TAxisRanges {
    double xMin = 0;
    double xMax = 1;
    double yMin = 0;
    double yMax = 1;

    friend bool operator==(const TAxisRanges&, const TAxisRanges&) = default;
};

enum class TChartButton { Left, Right, Other };

struct TChartInput {
    enum class Kind { Press, Move, Release, DoubleClick, HomeKey };
    Kind kind = Kind::Move;
    TChartButton button = TChartButton::Other;
    QPointF position;
};

// How the view goes to the navigator's ranges after an input.
enum class TChartMove {
    None,   // it stays
    Glide,  // over a short time (a zoom or the full view)
    Jump,   // at once (moving with the mouse)
};

class TChartNavigator {
  public:
    // A left drag shorter than this in both directions is a click, not a zoom.
    static constexpr double kClickPixels = 16;
    // A zoom never shows less than this many samples or this many percent.
    static constexpr double kMinimumXSpan = 1;
    static constexpr double kMinimumYSpan = 1;

    // The full view, which the view shows from now on; a drag under way is dropped.
    void SetFull(const TAxisRanges& full);
    const TAxisRanges& Full() const { return full_; }
    // The view: what the chart shows, or goes to.
    const TAxisRanges& Ranges() const { return ranges_; }

    // Where the plot lies, in the coordinates of the inputs.
    void SetPlot(const QRectF& plot) { plot_ = plot; }
    const QRectF& Plot() const { return plot_; }

    TChartMove Handle(const TChartInput& input);

    // True while the left button is held for a zoom; Band() is then the rectangle it spans
    // (normalized), else empty.
    bool Zooming() const { return state_ == State::Zooming; }
    // True while a button is held for a zoom or a move.
    bool Dragging() const { return state_ != State::Idle; }
    QRectF Band() const;

    // Zooms into the part of the plot inside `area` (in the inputs' coordinates).
    TChartMove ZoomTo(const QRectF& area);
    // Moves the view as dragging the plot by `delta` would.
    TChartMove MoveBy(QPointF delta);
    TChartMove Reset();

  private:
    enum class State { Idle, Zooming, Moving };

    TChartMove Press(const TChartInput& input);
    TChartMove Release(const TChartInput& input);

    TAxisRanges full_;
    TAxisRanges ranges_;
    QRectF plot_;
    State state_ = State::Idle;
    QPointF origin_;  // where a zoom started
    QPointF last_;    // the latest point of a drag
};

// A sample above the view's top, as the chart marks it: an arrow at the plot's top edge
// with the sample's value.
struct TOverTopMark {
    double x = 0;      // in the plot's coordinates
    double value = 0;  // the highest of the samples the mark stands for
};

// The marks of the samples in `points` (ascending in x) that lie inside the view's x range
// and above its top, for a plot at `plot`: samples less than `spacing` pixels right of a
// mark share it, which then tells the highest of them.
std::vector<TOverTopMark> OverTopMarks(std::span<const QPointF> points, const TAxisRanges& view,
                                       const QRectF& plot, double spacing);

}  // namespace kalvona::analyzer
