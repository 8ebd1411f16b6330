// The analyzer's chart: CPU utilization in percent over the sample number (the first sample
// is 1, as in the grid), with the series before and after the outlier analysis. A fixed left
// axis from -1 to 20 (labels at least 0.5 apart, wider when they would overlap), an automatic
// bottom axis, and the classic chart's mouse handling (chart_navigation.h): drag a rectangle
// down and to the right with the left button to zoom into it, drag up or to the left to
// restore the full view, hold the right button and drag to move the view; a double click or
// the Home key restores the full view as well. A sample above the view's top is marked by an
// arrow at the plot's top edge with its value.
#pragma once

#include <QChartView>
#include <QLineSeries>
#include <QPointer>
#include <QRubberBand>
#include <QValueAxis>
#include <QVariantAnimation>
#include <memory>
#include <span>

#include "analyzer/window/chart_legend.h"
#include "analyzer/window/chart_navigation.h"

namespace kalvona::analyzer {

inline constexpr double kLeftAxisMinimum = -1;
inline constexpr double kLeftAxisMaximum = 20;
inline constexpr double kLeftAxisIncrement = 0.5;

class TResultsChart : public QChartView {
    Q_OBJECT

  public:
    explicit TResultsChart(QWidget* parent = nullptr);
    ~TResultsChart() override;

    QLineSeries* BeforeSeries() const { return beforeSeries_; }  // "Before statistical analysis"
    QLineSeries* AfterSeries() const { return afterSeries_; }    // "After statistical analysis"
    QValueAxis* LeftAxis() const { return leftAxis_; }
    QValueAxis* BottomAxis() const { return bottomAxis_; }

    // Zooming, restoring and moving the view glide over a short time when on.
    void SetAnimatedZoom(bool animated) { animatedZoom_ = animated; }

    // Replaces the points of `series` with (j + 1, values[j]) and shows the full view.
    void ShowValues(QLineSeries* series, std::span<const double> values);
    void ClearSeries(QLineSeries* series);

    // The full view: the left axis' fixed range, the bottom axis over all points.
    void UndoZoom();
    const TChartNavigator& Navigator() const { return navigator_; }
    // Zooms into the part of the plot inside `rect` (widget coordinates).
    void ZoomToRect(const QRect& rect);
    // Moves the view by `delta` pixels, as dragging the plot by that much would.
    void ScrollBy(QPoint delta);

    // The chart as it looks at its current size, also when it has never been shown: the
    // axes' label spacing depends on the laid-out plot, so the chart is laid out, its
    // pending updates are processed, and then it is drawn.
    QImage RenderImage();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

  private:
    TAxisRanges CurrentRanges() const;
    TAxisRanges FullRanges() const;
    void ApplyRanges(const TAxisRanges& ranges);
    void MoveTo(const TAxisRanges& target, bool animate);
    // The plot in the viewport's coordinates, those of the mouse events.
    QRectF PlotRect() const;
    // Hands `input` to the navigator and follows its answer.
    void Drive(const TChartInput& input);
    void Follow(TChartMove move);
    void DrawOverTopMarks(QPainter* painter);
    // Adapts both axes' tick intervals to their ranges and the plot's size.
    void UpdateTicks();
    // The plot's size in pixels, or the view's while the plot is not laid out.
    QSizeF PlotSize() const;
    double LeftInterval(double span, double pixels) const;
    double BottomInterval(double minimum, double maximum, double pixels) const;
    void LayoutLegend();

    QLineSeries* beforeSeries_;
    QLineSeries* afterSeries_;
    QValueAxis* leftAxis_;
    QValueAxis* bottomAxis_;
    bool animatedZoom_ = false;
    bool applyingRanges_ = false;
    std::unique_ptr<QVariantAnimation> animation_;
    QPointer<QRubberBand> rubberBand_;
    TChartLegend legend_;
    TChartNavigator navigator_;
};

}  // namespace kalvona::analyzer
