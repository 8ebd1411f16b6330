#include "analyzer/window/results_chart.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

constexpr int kZoomAnimationMs = 250;
// Pixels around the plot, and above and below the legend.
constexpr int kChartMargin = 6;
constexpr int kLegendTopGap = 4;
constexpr int kLegendBottomGap = 6;
constexpr int kLegendHorizontalMargin = 10;
constexpr int kLegendShadow = 1;
constexpr int kLegendMarkerGap = 4;
constexpr int kLegendEntryGap = 12;
// The arrows that mark samples above the view's top: their size, the least distance between
// two of them, and the gap between an arrow and its value.
constexpr double kArrowHalfWidth = 4;
constexpr double kArrowHeight = 7;
constexpr double kArrowStem = 5;
constexpr double kArrowSpacing = 10;
constexpr double kArrowLabelGap = 3;

// The most labels an axis shows, whatever the zoom or the plot's size: Qt Charts makes an
// item for every label, at a cost that grows faster than their number, so an axis must
// never pass, not even for a moment, through a state with a label per sample.
constexpr double kMaxLabels = 50;

int LegendMarkerSize(const QFontMetrics& metrics) {
    return std::max(6, metrics.ascent() - 2);
}

// The legend: one row in a shadowed box of the chart's own colour; the sample's width is the
// marker's size, which follows the font.
TLegendStyle LegendStyle() {
    TLegendStyle style;
    style.textGap = kLegendMarkerGap;
    style.horizontalPadding = kLegendHorizontalMargin;
    style.verticalPadding = 0;
    style.rowExtra = 6;
    style.entryGap = kLegendEntryGap;
    style.bottomGap = kLegendBottomGap;
    style.columns = false;
    style.background = kLegendColor;
    style.shadow = kLegendShadow;
    style.antialiasedSamples = false;
    return style;
}

// A series' entry: a square of its colour, outlined in black, as high as the sample is wide.
TLegendEntry LegendEntry(const QLineSeries* series) {
    const QColor color = series->color();
    return {series->name(), QPen(Qt::NoPen), [color](QPainter& painter, const QRectF& sample) {
                const double marker = sample.width();
                const QRectF square(sample.left(), sample.center().y() - marker / 2.0, marker - 1,
                                    marker - 1);
                painter.fillRect(square, color);
                painter.setPen(QPen(Qt::black, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(square);
            }};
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

    beforeSeries_ = MakeSeries(QStringLiteral("Before statistical analysis"), kBeforeColor);
    afterSeries_ = MakeSeries(QStringLiteral("After statistical analysis"), kAfterColor);
    chart->addSeries(beforeSeries_);
    chart->addSeries(afterSeries_);

    leftAxis_ = new QValueAxis();
    ConfigureAxis(leftAxis_, kLeftAxisMinimum, kLeftAxisMaximum, kLeftAxisIncrement);
    leftAxis_->setTitleText(QStringLiteral("%"));
    bottomAxis_ = new QValueAxis();
    ConfigureAxis(bottomAxis_, 0, 1, 1);
    chart->addAxis(leftAxis_, Qt::AlignLeft);
    chart->addAxis(bottomAxis_, Qt::AlignBottom);
    for (QLineSeries* series : {beforeSeries_, afterSeries_}) {
        series->attachAxis(bottomAxis_);
        series->attachAxis(leftAxis_);
    }

    setRubberBand(QChartView::NoRubberBand);
    setFocusPolicy(Qt::StrongFocus);  // for the Home key
    navigator_.SetFull(CurrentRanges());
    connect(leftAxis_, &QValueAxis::rangeChanged, this, [this] { UpdateTicks(); });
    connect(bottomAxis_, &QValueAxis::rangeChanged, this, [this] { UpdateTicks(); });
    connect(chart, &QChart::plotAreaChanged, this, [this] { UpdateTicks(); });
    legend_.SetStyle(LegendStyle());
    for (const QLineSeries* series : {beforeSeries_, afterSeries_})
        legend_.Add(LegendEntry(series));
    LayoutLegend();
}

TResultsChart::~TResultsChart() {
    if (animation_) animation_->stop();
}

void TResultsChart::ShowValues(QLineSeries* series, std::span<const double> values) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    for (std::size_t j = 0; j < values.size(); ++j)
        points.append(QPointF(static_cast<double>(j + 1), values[j]));
    series->replace(points);
    navigator_.SetFull(FullRanges());
    if (rubberBand_) rubberBand_->hide();
    MoveTo(navigator_.Ranges(), false);
}

void TResultsChart::ClearSeries(QLineSeries* series) {
    series->clear();
}

void TResultsChart::UndoZoom() {
    Follow(navigator_.Reset());
}

TAxisRanges TResultsChart::CurrentRanges() const {
    return {bottomAxis_->min(), bottomAxis_->max(), leftAxis_->min(), leftAxis_->max()};
}

TAxisRanges TResultsChart::FullRanges() const {
    TAxisRanges ranges = navigator_.Full();
    ranges.yMin = kLeftAxisMinimum;
    ranges.yMax = kLeftAxisMaximum;
    bool any = false;
    double low = 0;
    double high = 0;
    for (const QLineSeries* series : {beforeSeries_, afterSeries_}) {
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

void TResultsChart::ApplyRanges(const TAxisRanges& ranges) {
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

void TResultsChart::MoveTo(const TAxisRanges& target, bool animate) {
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
    const TAxisRanges from = CurrentRanges();
    animation_->setStartValue(QRectF(QPointF(from.xMin, from.yMin), QPointF(from.xMax, from.yMax)));
    animation_->setEndValue(
        QRectF(QPointF(target.xMin, target.yMin), QPointF(target.xMax, target.yMax)));
    animation_->start();
}

QRectF TResultsChart::PlotRect() const {
    return QRectF(mapFromScene(chart()->mapToScene(chart()->plotArea())).boundingRect());
}

void TResultsChart::Follow(TChartMove move) {
    if (move == TChartMove::None) return;
    MoveTo(navigator_.Ranges(), move == TChartMove::Glide);
}

void TResultsChart::ZoomToRect(const QRect& rect) {
    navigator_.SetPlot(PlotRect());
    Follow(navigator_.ZoomTo(QRectF(rect)));
}

void TResultsChart::ScrollBy(QPoint delta) {
    navigator_.SetPlot(PlotRect());
    Follow(navigator_.MoveBy(QPointF(delta)));
}

void TResultsChart::Drive(const TChartInput& input) {
    navigator_.SetPlot(PlotRect());
    const TChartMove move = navigator_.Handle(input);
    if (navigator_.Zooming()) {
        if (!rubberBand_) rubberBand_ = new QRubberBand(QRubberBand::Rectangle, this);
        rubberBand_->setGeometry(navigator_.Band().toRect());
        rubberBand_->show();
    } else if (rubberBand_) {
        rubberBand_->hide();
    }
    Follow(move);
}

void TResultsChart::UpdateTicks() {
    // ApplyRanges sets the intervals itself, before and after the ranges.
    if (applyingRanges_) return;
    const QSizeF plot = PlotSize();
    leftAxis_->setTickInterval(LeftInterval(leftAxis_->max() - leftAxis_->min(), plot.height()));
    bottomAxis_->setTickInterval(
        BottomInterval(bottomAxis_->min(), bottomAxis_->max(), plot.width()));
}

namespace {

TChartButton ChartButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return TChartButton::Left;
        case Qt::RightButton:
            return TChartButton::Right;
        default:
            return TChartButton::Other;
    }
}

TChartInput MouseInput(TChartInput::Kind kind, const QMouseEvent* event) {
    return {kind, ChartButton(event->button()), event->position()};
}

bool ChartButtonEvent(const QMouseEvent* event) {
    return ChartButton(event->button()) != TChartButton::Other;
}

}  // namespace

void TResultsChart::mousePressEvent(QMouseEvent* event) {
    if (!ChartButtonEvent(event)) return QChartView::mousePressEvent(event);
    Drive(MouseInput(TChartInput::Kind::Press, event));
    event->accept();
}

void TResultsChart::mouseMoveEvent(QMouseEvent* event) {
    if (!navigator_.Dragging()) return QChartView::mouseMoveEvent(event);
    Drive(MouseInput(TChartInput::Kind::Move, event));
    event->accept();
}

void TResultsChart::mouseReleaseEvent(QMouseEvent* event) {
    if (!ChartButtonEvent(event)) return QChartView::mouseReleaseEvent(event);
    Drive(MouseInput(TChartInput::Kind::Release, event));
    event->accept();
}

void TResultsChart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!ChartButtonEvent(event)) return QChartView::mouseDoubleClickEvent(event);
    Drive(MouseInput(TChartInput::Kind::DoubleClick, event));
    event->accept();
}

void TResultsChart::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Home || event->modifiers() != Qt::NoModifier)
        return QChartView::keyPressEvent(event);
    Drive({TChartInput::Kind::HomeKey, TChartButton::Other, QPointF()});
    event->accept();
}

void TResultsChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    LayoutLegend();
    UpdateTicks();
}

void TResultsChart::LayoutLegend() {
    // A box around the two entries, centred below the plot, each entry a square of its
    // series' colour as high as the text.
    const QFontMetrics metrics(font());
    TLegendStyle style = legend_.Style();
    style.sampleWidth = LegendMarkerSize(metrics);
    legend_.SetStyle(style);
    legend_.Layout(chart()->size(), font());
    chart()->setMargins(
        QMargins(kChartMargin, kChartMargin, kChartMargin,
                 static_cast<int>(legend_.Box().height()) + kLegendBottomGap + kLegendTopGap));
    viewport()->update();
}

void TResultsChart::drawForeground(QPainter* painter, const QRectF& /*rect*/) {
    DrawOverTopMarks(painter);
    legend_.Draw(*painter, font());
}

void TResultsChart::DrawOverTopMarks(QPainter* painter) {
    const QRectF plot = chart()->mapToScene(chart()->plotArea()).boundingRect();
    if (plot.isEmpty()) return;
    const TAxisRanges view = CurrentRanges();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setFont(font());
    const QFontMetrics metrics(font());
    const double top = plot.top() + 1;
    std::vector<QRectF> labels;  // a value that would overlap one already drawn is left out
    for (const QLineSeries* series : {beforeSeries_, afterSeries_}) {
        const QList<QPointF> points = series->points();
        const auto marks =
            OverTopMarks(std::span(points.constData(), static_cast<std::size_t>(points.size())),
                         view, plot, kArrowSpacing);
        for (const TOverTopMark& mark : marks) {
            painter->setPen(QPen(Qt::black, 1));
            painter->setBrush(series->color());
            painter->drawLine(QPointF(mark.x, top + kArrowHeight),
                              QPointF(mark.x, top + kArrowHeight + kArrowStem));
            painter->drawPolygon(QPolygonF(
                {QPointF(mark.x, top), QPointF(mark.x - kArrowHalfWidth, top + kArrowHeight),
                 QPointF(mark.x + kArrowHalfWidth, top + kArrowHeight)}));
            const QString value = QString::number(mark.value, 'g', 4);
            QRectF label(mark.x + kArrowHalfWidth + kArrowLabelGap, top,
                         metrics.horizontalAdvance(value) + 1, metrics.height());
            // Left of the arrow at the plot's right edge.
            if (label.right() > plot.right())
                label.moveRight(mark.x - kArrowHalfWidth - kArrowLabelGap);
            if (std::any_of(labels.begin(), labels.end(),
                            [&](const QRectF& drawn) { return drawn.intersects(label); }))
                continue;
            labels.push_back(label);
            painter->drawText(label, Qt::AlignLeft | Qt::AlignTop, value);
        }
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
