#include "analyzer/window/results_chart.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "analyzer/window/chart_style.h"
#include "analyzer/window/fonts.h"

namespace kalvona::analyzer {
namespace {

const QColor kGradientStart(149, 165, 116);
const QColor kGradientEnd(191, 203, 169);
const QColor kLegendColor(166, 179, 140);
const QColor kBeforeColor(Qt::white);
const QColor kAfterColor(0, 255, 0);  // lime
const QColor kGridLineColor(128, 128, 128);

// A left-button drag shorter than this in both directions is a click, not a zoom.
constexpr int kMinimumDragPixels = 16;
constexpr int kZoomAnimationMs = 250;
// Pixels around the plot, and above and below the legend.
constexpr int kChartMargin = 6;
constexpr int kLegendTopGap = 4;
constexpr int kLegendBottomGap = 6;
constexpr int kLegendHorizontalMargin = 10;
constexpr int kLegendShadow = 1;
constexpr int kLegendMarkerGap = 4;
constexpr int kLegendEntryGap = 12;

// The most labels an axis shows, whatever the zoom or the plot's size: Qt Charts makes an
// item for every label, at a cost that grows faster than their number, so an axis must
// never pass, not even for a moment, through a state with a label per sample.
constexpr double kMaxLabels = 50;

int LegendMarkerSize(const QFontMetrics& metrics) {
    return std::max(6, metrics.ascent() - 2);
}

// The smallest of 1, 2 and 5 times a power of ten, not below `minimum`, at which labels
// `labelPixels` apart fit into `pixels` along an axis spanning `span` values, and at most
// kMaxLabels of them. Without pixels (a plot not laid out yet) only the count bounds it.
double LabelInterval(double minimum, double span, double pixels, double labelPixels) {
    if (!(span > 0) || !std::isfinite(span)) return minimum;
    const double lowest = std::max(minimum, span / kMaxLabels);
    double decade = std::pow(10.0, std::floor(std::log10(lowest)));
    for (int guard = 0; guard < 700; ++guard, decade *= 10) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            const double interval = decade * factor;
            if (interval < lowest * (1 - 1e-9)) continue;
            const bool fits = !(pixels > 0) || span / interval * labelPixels <= pixels;
            if (fits || interval >= span) return interval;
        }
    }
    return span;
}

// Gives `axis` a new range and tick interval through states of few labels only: the wider
// of the old and the new interval while the range changes (Qt lays out an axis's labels as
// soon as its range or interval changes).
void SetRangeAndInterval(QValueAxis* axis, double minimum, double maximum, double interval) {
    axis->setTickInterval(std::max(axis->tickInterval(), interval));
    axis->setRange(minimum, maximum);
    axis->setTickInterval(interval);
}

void ConfigureAxis(QValueAxis* axis, double minimum, double maximum, double interval) {
    axis->setRange(minimum, maximum);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(interval);
    axis->setLabelFormat(QStringLiteral("%g"));
    StyleAxis(axis, kGridLineColor);
}

QLineSeries* MakeSeries(const QString& title, const QColor& color) {
    auto* series = new QLineSeries();
    series->setName(title);
    series->setPen(QPen(color, 1));
    series->setColor(color);
    series->setPointsVisible(false);
    series->setPointLabelsVisible(false);
    return series;
}

}  // namespace

TResultsChart::TResultsChart(QWidget* parent) : QChartView(parent) {
    InstallFontStandIns();
    setFont(ChartLabelFont());
    QChart* chart = this->chart();

    // Two colours from top to bottom; the plot's back wall is transparent over them.
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, kGradientStart);
    gradient.setColorAt(1, kGradientEnd);
    // The legend is drawn by the view (drawForeground): a box around its two entries,
    // centred below the plot, where Qt's own would stretch over the whole width.
    StyleChart(chart, QStringLiteral("  CPU Utilization, %"), gradient);
    chart->setPlotAreaBackgroundVisible(false);
    setFrameShape(QFrame::NoFrame);

    series1_ = MakeSeries(QStringLiteral("Before statistical analysis"), kBeforeColor);
    series2_ = MakeSeries(QStringLiteral("After statistical analysis"), kAfterColor);
    chart->addSeries(series1_);
    chart->addSeries(series2_);

    leftAxis_ = new QValueAxis();
    ConfigureAxis(leftAxis_, kLeftAxisMinimum, kLeftAxisMaximum, kLeftAxisIncrement);
    leftAxis_->setTitleText(QStringLiteral("%"));
    bottomAxis_ = new QValueAxis();
    ConfigureAxis(bottomAxis_, 0, 1, 1);
    chart->addAxis(leftAxis_, Qt::AlignLeft);
    chart->addAxis(bottomAxis_, Qt::AlignBottom);
    for (QLineSeries* series : {series1_, series2_}) {
        series->attachAxis(bottomAxis_);
        series->attachAxis(leftAxis_);
    }

    setRubberBand(QChartView::NoRubberBand);
    connect(leftAxis_, &QValueAxis::rangeChanged, this, [this] { UpdateTicks(); });
    connect(bottomAxis_, &QValueAxis::rangeChanged, this, [this] { UpdateTicks(); });
    connect(chart, &QChart::plotAreaChanged, this, [this] { UpdateTicks(); });
    LayoutLegend();
}

TResultsChart::~TResultsChart() {
    if (animation_) animation_->stop();
}

void TResultsChart::ShowValues(QLineSeries* series, std::span<const double> values) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t j = 0; j < values.size(); ++j)
        points.append(QPointF(static_cast<double>(j), values[j]));
    series->replace(points);
    MoveTo(FullRanges(), false);
}

void TResultsChart::ClearSeries(QLineSeries* series) {
    series->clear();
}

void TResultsChart::UndoZoom() {
    MoveTo(FullRanges(), true);
}

TResultsChart::TRanges TResultsChart::CurrentRanges() const {
    return {bottomAxis_->min(), bottomAxis_->max(), leftAxis_->min(), leftAxis_->max()};
}

TResultsChart::TRanges TResultsChart::FullRanges() const {
    TRanges ranges = CurrentRanges();
    ranges.yMin = kLeftAxisMinimum;
    ranges.yMax = kLeftAxisMaximum;
    bool any = false;
    double low = 0;
    double high = 0;
    for (const QLineSeries* series : {series1_, series2_}) {
        for (const QPointF& point : series->points()) {
            low = any ? std::min(low, point.x()) : point.x();
            high = any ? std::max(high, point.x()) : point.x();
            any = true;
        }
    }
    if (any) {
        // A single point gets room on either side.
        ranges.xMin = low < high ? low : low - 1;
        ranges.xMax = low < high ? high : high + 1;
    }
    return ranges;
}

void TResultsChart::ApplyRanges(const TRanges& ranges) {
    const QSizeF plot = PlotSize();
    const double bottom = BottomInterval(ranges.xMin, ranges.xMax, plot.width());
    const double left = LeftInterval(ranges.yMax - ranges.yMin, plot.height());
    applyingRanges_ = true;
    SetRangeAndInterval(bottomAxis_, ranges.xMin, ranges.xMax, bottom);
    SetRangeAndInterval(leftAxis_, ranges.yMin, ranges.yMax, left);
    applyingRanges_ = false;
}

QSizeF TResultsChart::PlotSize() const {
    const QRectF plot = chart()->plotArea();
    if (plot.width() > 0 && plot.height() > 0) return plot.size();
    // Not laid out yet: the view's size is a little more than the plot will have, which
    // errs towards fewer labels until the layout gives the real size.
    return QSizeF(width(), height());
}

double TResultsChart::LeftInterval(double span, double pixels) const {
    const QFontMetrics metrics(leftAxis_->labelsFont());
    return LabelInterval(kLeftAxisIncrement, span, pixels, metrics.height() + 4);
}

double TResultsChart::BottomInterval(double minimum, double maximum, double pixels) const {
    const QFontMetrics metrics(bottomAxis_->labelsFont());
    const double widest = std::max(std::fabs(minimum), std::fabs(maximum));
    const QString label = std::isfinite(widest) && widest < 1e15
                              ? QString::number(std::ceil(widest), 'f', 0)
                              : QString::number(widest, 'g', 6);
    const int labelWidth = metrics.horizontalAdvance(label) + metrics.averageCharWidth() * 3;
    return LabelInterval(1, maximum - minimum, pixels, labelWidth);
}

void TResultsChart::MoveTo(const TRanges& target, bool animate) {
    if (animation_) animation_->stop();
    if (!animate || !animatedZoom_) {
        ApplyRanges(target);
        return;
    }
    if (!animation_) {
        animation_ = std::make_unique<QVariantAnimation>();
        animation_->setDuration(kZoomAnimationMs);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation_.get(), &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) {
                    const QRectF r = value.toRectF();
                    ApplyRanges({r.left(), r.right(), r.top(), r.bottom()});
                });
    }
    const TRanges from = CurrentRanges();
    animation_->setStartValue(QRectF(QPointF(from.xMin, from.yMin), QPointF(from.xMax, from.yMax)));
    animation_->setEndValue(
        QRectF(QPointF(target.xMin, target.yMin), QPointF(target.xMax, target.yMax)));
    animation_->start();
}

void TResultsChart::ZoomToRect(const QRect& rect) {
    const QRectF plot = mapFromScene(chart()->mapToScene(chart()->plotArea())).boundingRect();
    const QRectF area = QRectF(rect).intersected(plot);
    if (area.width() <= 0 || area.height() <= 0) return;
    const TRanges now = CurrentRanges();
    const double xPerPixel = (now.xMax - now.xMin) / plot.width();
    const double yPerPixel = (now.yMax - now.yMin) / plot.height();
    MoveTo({now.xMin + (area.left() - plot.left()) * xPerPixel,
            now.xMin + (area.right() - plot.left()) * xPerPixel,
            now.yMax - (area.bottom() - plot.top()) * yPerPixel,
            now.yMax - (area.top() - plot.top()) * yPerPixel},
           true);
}

void TResultsChart::ScrollBy(QPoint delta) {
    const QRectF plot = chart()->plotArea();
    if (plot.width() <= 0 || plot.height() <= 0) return;
    if (animation_) animation_->stop();
    const TRanges now = CurrentRanges();
    const double dx = -delta.x() * (now.xMax - now.xMin) / plot.width();
    const double dy = delta.y() * (now.yMax - now.yMin) / plot.height();
    ApplyRanges({now.xMin + dx, now.xMax + dx, now.yMin + dy, now.yMax + dy});
}

void TResultsChart::UpdateTicks() {
    // ApplyRanges sets the intervals itself, before and after the ranges.
    if (applyingRanges_) return;
    const QSizeF plot = PlotSize();
    leftAxis_->setTickInterval(LeftInterval(leftAxis_->max() - leftAxis_->min(), plot.height()));
    bottomAxis_->setTickInterval(
        BottomInterval(bottomAxis_->min(), bottomAxis_->max(), plot.width()));
}

void TResultsChart::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        zooming_ = true;
        dragOrigin_ = position;
        if (!rubberBand_) rubberBand_ = new QRubberBand(QRubberBand::Rectangle, this);
        rubberBand_->setGeometry(QRect(position, QSize()));
        rubberBand_->show();
        event->accept();
    } else if (event->button() == Qt::RightButton) {
        scrolling_ = true;
        lastScrollPosition_ = position;
        event->accept();
    } else {
        QChartView::mousePressEvent(event);
    }
}

void TResultsChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (zooming_ && rubberBand_)
        rubberBand_->setGeometry(QRect(dragOrigin_, position).normalized());
    if (scrolling_) {
        ScrollBy(position - lastScrollPosition_);
        lastScrollPosition_ = position;
    }
    if (zooming_ || scrolling_) {
        event->accept();
    } else {
        QChartView::mouseMoveEvent(event);
    }
}

void TResultsChart::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::LeftButton && zooming_) {
        zooming_ = false;
        if (rubberBand_) rubberBand_->hide();
        const QPoint drag = position - dragOrigin_;
        if (std::abs(drag.x()) < kMinimumDragPixels && std::abs(drag.y()) < kMinimumDragPixels)
            return;
        if (drag.x() > 0 && drag.y() > 0) {
            ZoomToRect(QRect(dragOrigin_, position).normalized());
        } else {
            UndoZoom();
        }
        event->accept();
    } else if (event->button() == Qt::RightButton && scrolling_) {
        scrolling_ = false;
        event->accept();
    } else {
        QChartView::mouseReleaseEvent(event);
    }
}

void TResultsChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    LayoutLegend();
    UpdateTicks();
}

void TResultsChart::LayoutLegend() {
    const QFontMetrics metrics(font());
    double width = 2 * kLegendHorizontalMargin;
    for (const QLineSeries* series : {series1_, series2_})
        width += LegendMarkerSize(metrics) + kLegendMarkerGap +
                 metrics.horizontalAdvance(series->name()) + kLegendEntryGap;
    width -= kLegendEntryGap;
    const double height = metrics.height() + 6;
    const QSizeF chartSize = chart()->size();
    legendRect_ = QRectF(std::floor((chartSize.width() - width) / 2),
                         chartSize.height() - height - kLegendBottomGap, std::ceil(width), height);
    chart()->setMargins(QMargins(kChartMargin, kChartMargin, kChartMargin,
                                 static_cast<int>(height) + kLegendBottomGap + kLegendTopGap));
    viewport()->update();
}

void TResultsChart::drawForeground(QPainter* painter, const QRectF& /*rect*/) {
    if (legendRect_.isEmpty()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QRectF box = legendRect_.adjusted(0, 0, -1, -1);
    painter->fillRect(box.translated(kLegendShadow, kLegendShadow), Qt::black);
    painter->fillRect(box, kLegendColor);
    painter->setPen(QPen(Qt::black, 1));
    painter->drawRect(box);

    painter->setFont(font());
    const QFontMetrics metrics(font());
    const int marker = LegendMarkerSize(metrics);
    double x = legendRect_.left() + kLegendHorizontalMargin;
    for (const QLineSeries* series : {series1_, series2_}) {
        const QRectF square(x, legendRect_.center().y() - marker / 2.0, marker - 1, marker - 1);
        painter->fillRect(square, series->color());
        painter->setPen(QPen(Qt::black, 1));
        painter->drawRect(square);
        x += marker + kLegendMarkerGap;
        const double textWidth = metrics.horizontalAdvance(series->name());
        painter->drawText(QRectF(x, legendRect_.top(), textWidth + 1, legendRect_.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, series->name());
        x += textWidth + kLegendEntryGap;
    }
    painter->restore();
}

QImage TResultsChart::RenderImage() {
    ensurePolished();
    grab();
    QCoreApplication::processEvents();
    return grab().toImage();
}

}  // namespace kalvona::analyzer
