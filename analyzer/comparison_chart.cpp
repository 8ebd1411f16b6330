/*
 * Draws the comparison as a Qt line chart of load against buffer count. Each device and mode gets
 * one series, in order of first appearance, coloured by mode, dashed by device and carrying
 * sample-deviation error bars. ShowTable rebuilds lines_ from a table and then calls FitAxes and
 * LayoutLegend. legend_ holds pointers into lines_, so LayoutLegend must run after every change to
 * lines_. drawForeground paints the error bars clipped to the plot and then the legend, whose
 * height sets the chart's bottom margin; RenderImage returns the whole view as an image.
 */
#include "analyzer/comparison_chart.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "analyzer/chart_style.h"
#include "analyzer/fonts.h"

namespace kalvona::analyzer {
namespace {

// Pixels: around the plot; the error bars' caps; the legend's sample line, gaps and padding.
constexpr int kMargin = 8;
constexpr double kCapHalfWidth = 4;
constexpr int kSampleLineWidth = 26;
constexpr int kLegendGap = 6;
constexpr int kLegendPadding = 6;
constexpr int kLegendColumnGap = 18;
constexpr int kMarkerSize = 4;

// Colour of both axes' grid lines.
const QColor kGridLineColor(200, 200, 200);

// The same test mode has the same colour for every device; devices differ by line style.
QColor ModeColor(const QString& mode) {
    // The empty test's entry uses the shared kEmptyTestMode name, so it matches however
    // results_format spells it.
    static const std::pair<const char*, QColor> kColors[] = {
        {kEmptyTestMode, QColor(90, 90, 90)},
        {"DirectSound 2D", QColor(31, 119, 180)},
        {"DirectSound 3D hardware", QColor(214, 39, 40)},
        {"DirectSound 3D + EAX", QColor(44, 160, 44)},
        {"DirectSound 3D software", QColor(255, 127, 14)},
    };
    for (const auto& [name, color] : kColors)
        if (mode == QLatin1String(name)) return color;
    // Every mode not listed shares this one colour, so such modes are told apart only by device
    // style.
    return QColor(148, 103, 189);
}

Qt::PenStyle DeviceStyle(std::size_t device) {
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                           Qt::DashDotLine, Qt::DashDotDotLine};
    // Styles cycle, so the sixth device reuses the first device's solid line.
    return kStyles[device % std::size(kStyles)];
}

void ConfigureAxis(QValueAxis* axis, const QString& title) {
    axis->setTitleText(title);
    StyleAxis(axis, kGridLineColor);
}

// [low, high] widened by a twentieth of its span (by 1 when it is a point), then rounded
// outwards to the axis' nice numbers. A bound at zero stays there when `keepZero`: a load
// axis that starts at 0 % has no room below it to fill.
void FitAxis(QValueAxis* axis, double low, double high, bool keepZero) {
    // Example: 2 to 32 buffers without keepZero are padded by 1.5 to 0.5 to 33.5 before the nice
    // numbers. A load of 0 to 40 with keepZero becomes 0 to 42.
    const double pad = high > low ? (high - low) / 20 : 1;
    // Nice numbers for about this many lines waste little of the plot. applyNiceNumbers
    // leaves the count it settled on, so it is set again before every fit.
    axis->setTickCount(9);
    axis->setRange(keepZero && low == 0 ? low : low - pad,
                   keepZero && high == 0 ? high : high + pad);
    axis->applyNiceNumbers();
}

}  // namespace

TComparisonChart::TComparisonChart(QWidget* parent) : QChartView(parent) {
    InstallFontStandIns();
    setFont(ChartLabelFont());
    setRenderHint(QPainter::Antialiasing, true);
    setFrameShape(QFrame::NoFrame);
    QChart* chart = this->chart();
    // The legend is drawn by the view (drawForeground): Qt's own puts every entry in one row
    // and cuts the long device names short.
    StyleChart(chart, QStringLiteral("CPU Utilization above the empty test, % (by buffers)"),
               Qt::white);

    // The axes must exist before FitAxes and LayoutLegend run below, which fit them to an empty
    // chart.
    buffersAxis_ = new QValueAxis();
    ConfigureAxis(buffersAxis_, QStringLiteral("Number of Buffers"));
    buffersAxis_->setLabelFormat(QStringLiteral("%g"));
    loadAxis_ = new QValueAxis();
    ConfigureAxis(loadAxis_, QStringLiteral("%"));
    loadAxis_->setLabelFormat(QStringLiteral("%.3g"));
    chart->addAxis(buffersAxis_, Qt::AlignBottom);
    chart->addAxis(loadAxis_, Qt::AlignLeft);
    FitAxes();
    LayoutLegend();
}

void TComparisonChart::ShowTable(const TComparisonTable& table) {
    chart()->removeAllSeries();  // which deletes them
    // lines_ holds pointers to the series just deleted, so it is emptied at once.
    lines_.clear();

    // The lines in the order their device and mode first appear; a device's empty test first.
    struct TPoint {
        double x, y, deviation;
    };
    std::vector<std::pair<QString, QString>> keys;
    std::map<std::pair<QString, QString>, std::vector<TPoint>> points;
    std::vector<QString> devices;
    // An empty test is placed at its run's buffer count with its raw mean; other sets sit at their
    // own count with the load above the empty test.
    for (const TComparisonRow& row : table.rows) {
        const std::pair<QString, QString> key(row.device, row.mode);
        // keys records first appearance, which the map sorted by device and mode loses.
        if (!points.contains(key)) keys.push_back(key);
        if (std::find(devices.begin(), devices.end(), row.device) == devices.end())
            devices.push_back(row.device);
        if (row.IsEmptyTest()) {
            points[key].push_back(
                {static_cast<double>(row.runBuffers), row.meanAfter, row.deviationAfter});
        } else {
            points[key].push_back(
                {static_cast<double>(row.buffers), row.meanMinusEmpty, row.deviationAfter});
        }
    }
    for (const auto& key : keys) {
        std::vector<TPoint>& line = points[key];
        // Sorting by buffers joins the points left to right; the stable sort keeps equal counts
        // from several documents in document order.
        std::stable_sort(line.begin(), line.end(),
                         [](const TPoint& a, const TPoint& b) { return a.x < b.x; });
        // The device's first-appearance index chooses its dash style.
        const std::size_t device = static_cast<std::size_t>(
            std::find(devices.begin(), devices.end(), key.first) - devices.begin());
        auto* series = new QLineSeries();
        const QColor color = ModeColor(key.second);
        series->setPen(QPen(color, 2, DeviceStyle(device)));
        series->setColor(color);
        series->setPointsVisible(true);
        series->setMarkerSize(kMarkerSize);
        // deviations runs parallel to the series' points, index for index; FitAxes and
        // DrawErrorBars rely on that.
        TLine entry{key.first, key.second, series, {}};
        for (const TPoint& point : line) {
            series->append(point.x, point.y);
            entry.deviations.push_back(point.deviation);
        }
        series->setName(LegendText(entry));
        chart()->addSeries(series);
        series->attachAxis(buffersAxis_);
        series->attachAxis(loadAxis_);
        lines_.push_back(std::move(entry));
    }
    FitAxes();
    LayoutLegend();
}

QString TComparisonChart::LegendText(const TLine& line) const {
    return line.device + QStringLiteral(": ") + line.mode;
}

void TComparisonChart::FitAxes() {
    bool any = false;
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    // Each point's range includes its ± deviation so the error bars stay inside the plot.
    for (const TLine& line : lines_) {
        const QList<QPointF> points = line.series->points();
        for (qsizetype i = 0; i < points.size(); ++i) {
            const double deviation = line.deviations[static_cast<std::size_t>(i)];
            const double low = points[i].y() - deviation;
            const double high = points[i].y() + deviation;
            xLow = any ? std::min(xLow, points[i].x()) : points[i].x();
            xHigh = any ? std::max(xHigh, points[i].x()) : points[i].x();
            yLow = any ? std::min(yLow, low) : low;
            yHigh = any ? std::max(yHigh, high) : high;
            any = true;
        }
    }
    // Zero load is always in view: it is what "no cost over the idle machine" looks like.
    yLow = std::min(yLow, 0.0);
    yHigh = std::max(yHigh, 0.0);
    // A NaN deviation can carry into these bounds; the load axis then falls back to 0 to 1.
    if (!std::isfinite(yLow) || !std::isfinite(yHigh)) yLow = yHigh = 0;
    // With no points the buffer axis spans 0 to 1.
    FitAxis(buffersAxis_, any ? xLow : 0, any ? xHigh : 1, false);
    // Here yLow ≤ 0 ≤ yHigh, so the two are equal only when both are 0, and the axis then spans 0
    // to 1.
    FitAxis(loadAxis_, yLow, yHigh > yLow ? yHigh : yLow + 1, true);
}

void TComparisonChart::LayoutLegend() {
    legend_.clear();
    const QFontMetrics metrics(font());
    double widest = 0;
    for (const TLine& line : lines_)
        widest = std::max<double>(
            widest, kSampleLineWidth + kLegendGap + metrics.horizontalAdvance(LegendText(line)));
    // The width inside the margins, never below 1 so the column count stays defined.
    const double available = std::max(1.0, chart()->size().width() - 2 * kMargin);
    const double column = widest + kLegendColumnGap;
    // Counts how many column widths, each with its trailing gap, fit. A width of 600 and a widest
    // entry of 180 give a column of 198 and (600 + 18) / 198 → 3 columns, so 7 lines need 3 rows.
    const int columns = lines_.empty()
                            ? 1
                            : std::clamp(static_cast<int>((available + kLegendColumnGap) / column),
                                         1, static_cast<int>(lines_.size()));
    const int rows = static_cast<int>((lines_.size() + columns - 1) / columns);
    const double rowHeight = metrics.height() + 4;
    // The last column has no trailing gap and the padding sits on both sides: 3 × 198 − 18 + 12 =
    // 588.
    const double width = columns * column - kLegendColumnGap + 2 * kLegendPadding;
    const double height = rows * rowHeight + 2 * kLegendPadding;
    // The box is centred horizontally and sits one margin above the chart's bottom.
    legendBox_ = lines_.empty()
                     ? QRectF()
                     : QRectF(std::floor((chart()->size().width() - width) / 2),
                              chart()->size().height() - height - kMargin, width, height);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const int r = static_cast<int>(i) / columns;
        const int c = static_cast<int>(i) % columns;
        legend_.push_back(
            {QRectF(legendBox_.left() + kLegendPadding + c * column,
                    legendBox_.top() + kLegendPadding + r * rowHeight, widest, rowHeight),
             &lines_[i]});
    }
    // The bottom margin reserves the legend's height plus a margin above and below it, so the plot
    // is not drawn under the legend.
    const int bottom = lines_.empty() ? kMargin : static_cast<int>(height) + 2 * kMargin;
    chart()->setMargins(QMargins(kMargin, kMargin, kMargin + 4, bottom));
    // drawForeground reads the new layout, so the view is repainted.
    viewport()->update();
}

void TComparisonChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    // The column count depends on the width, so the legend is laid out again on every resize.
    LayoutLegend();
}

void TComparisonChart::drawForeground(QPainter* painter, const QRectF& /*rect*/) {
    // Each part is saved and restored on its own so the error bars' clip rectangle does not cut
    // off the legend, which lies outside the plot area.
    painter->save();
    DrawErrorBars(*painter);
    painter->restore();
    painter->save();
    DrawLegend(*painter);
    painter->restore();
}

void TComparisonChart::DrawErrorBars(QPainter& painter) const {
    // Clipped to the plot area in scene coordinates so bars near the axis ends do not spill over
    // the axes.
    painter.setClipRect(chart()->mapToScene(chart()->plotArea()).boundingRect());
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TLine& line : lines_) {
        painter.setPen(QPen(line.series->color(), 1));
        const QList<QPointF> points = line.series->points();
        for (qsizetype i = 0; i < points.size(); ++i) {
            const double deviation = line.deviations[static_cast<std::size_t>(i)];
            // Zero and NaN deviations draw nothing.
            if (!(deviation > 0)) continue;
            // Values map to chart positions through the series' own axes, then to scene
            // coordinates.
            const QPointF top = chart()->mapToScene(chart()->mapToPosition(
                QPointF(points[i].x(), points[i].y() + deviation), line.series));
            const QPointF bottom = chart()->mapToScene(chart()->mapToPosition(
                QPointF(points[i].x(), points[i].y() - deviation), line.series));
            painter.drawLine(top, bottom);
            painter.drawLine(top - QPointF(kCapHalfWidth, 0), top + QPointF(kCapHalfWidth, 0));
            painter.drawLine(bottom - QPointF(kCapHalfWidth, 0),
                             bottom + QPointF(kCapHalfWidth, 0));
        }
    }
}

void TComparisonChart::DrawLegend(QPainter& painter) const {
    if (legend_.empty()) return;
    // Antialiasing is off for the crisp one-pixel box and turned on again for each sample line and
    // dot.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    // The one-pixel adjustment keeps the right and bottom border lines inside legendBox_.
    painter.drawRect(legendBox_.adjusted(0, 0, -1, -1));
    painter.setFont(font());
    for (const TLegendEntry& entry : legend_) {
        const double y = entry.rect.center().y();
        const QColor color = entry.line->series->color();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The series' own pen gives the sample line the same colour and dash style as the plotted
        // line.
        painter.setPen(entry.line->series->pen());
        painter.drawLine(QPointF(entry.rect.left(), y),
                         QPointF(entry.rect.left() + kSampleLineWidth, y));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(entry.rect.left() + kSampleLineWidth / 2.0, y),
                            kMarkerSize * 0.9, kMarkerSize * 0.9);
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(entry.rect.left() + kSampleLineWidth + kLegendGap, entry.rect.top(),
                   entry.rect.width() - kSampleLineWidth - kLegendGap + 1, entry.rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter, LegendText(*entry.line));
    }
}

QImage TComparisonChart::RenderImage() {
    ensurePolished();
    // The legend is laid out for the current size first. The image returned comes from a second
    // grab, taken after the event loop has run once.
    LayoutLegend();
    grab();
    QCoreApplication::processEvents();
    return grab().toImage();
}

}  // namespace kalvona::analyzer
