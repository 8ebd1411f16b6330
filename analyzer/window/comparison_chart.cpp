#include "analyzer/window/comparison_chart.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "analyzer/window/chart_style.h"
#include "analyzer/window/fonts.h"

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

const QColor kGridLineColor(200, 200, 200);

// A line's look: its test mode by its pen's style, its device (and run) by colour and
// marker. Ten colours that stay apart on white and in print, times six marker shapes, give
// 60 devices or runs that look different, more than the legend lists (kMaxLegendRows rows
// of a few entries).
const QColor kPalette[] = {{31, 119, 180}, {214, 39, 40},  {44, 160, 44}, {148, 103, 189},
                           {255, 127, 14}, {23, 190, 207}, {140, 86, 75}, {227, 119, 194},
                           {188, 189, 34}, {60, 60, 60}};
constexpr int kPaletteSize = static_cast<int>(std::size(kPalette));
constexpr int kMarkerShapes = 6;  // circle, square, triangle up, diamond, triangle down, cross

// The legend never takes more than this share of the chart's height, nor more rows; the
// lines it has no room for are counted in its last row.
constexpr double kMaxLegendShare = 0.35;

Qt::PenStyle ModeStyle(const QString& mode) {
    if (mode == QLatin1String(kEmptyTestMode)) return Qt::DotLine;
    if (mode == QLatin1String("DirectSound 2D")) return Qt::SolidLine;
    if (mode == QLatin1String("DirectSound 3D hardware")) return Qt::DashLine;
    if (mode == QLatin1String("DirectSound 3D + EAX")) return Qt::DashDotLine;
    return Qt::DashDotDotLine;
}

void DrawMarker(QPainter& painter, QPointF at, int shape, double r) {
    switch (shape % kMarkerShapes) {
        case 0:
            painter.drawEllipse(at, r, r);
            break;
        case 1:
            painter.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
            break;
        case 2:
            painter.drawPolygon(
                QPolygonF({at + QPointF(0, -r * 1.2), at + QPointF(r * 1.1, r * 0.8),
                           at + QPointF(-r * 1.1, r * 0.8)}));
            break;
        case 3:
            painter.drawPolygon(QPolygonF({at + QPointF(0, -r * 1.3), at + QPointF(r * 1.3, 0),
                                           at + QPointF(0, r * 1.3), at + QPointF(-r * 1.3, 0)}));
            break;
        case 4:
            painter.drawPolygon(
                QPolygonF({at + QPointF(0, r * 1.2), at + QPointF(r * 1.1, -r * 0.8),
                           at + QPointF(-r * 1.1, -r * 0.8)}));
            break;
        default: {
            const QPen pen = painter.pen();
            painter.setPen(QPen(painter.brush().color(), 2));
            painter.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
            painter.drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
            painter.setPen(pen);
        }
    }
}

void ConfigureAxis(QValueAxis* axis, const QString& title) {
    axis->setTitleText(title);
    StyleAxis(axis, kGridLineColor);
}

// [low, high] widened by a twentieth of its span (by 1 when it is a point), then rounded
// outwards to the axis' nice numbers. A bound at zero stays there when `keepZero`: a load
// axis that starts at 0 % has no room below it to fill.
void FitAxis(QValueAxis* axis, double low, double high, bool keepZero) {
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

void TComparisonChart::ShowTable(const TComparisonTable& table, View view) {
    chart()->removeAllSeries();  // which deletes them
    lines_.clear();
    view_ = view;
    chart()->setTitle(view == View::Sound
                          ? QStringLiteral("Sound's share of the machine, % (by buffers)")
                          : QStringLiteral("CPU Utilization above the empty test, % (by buffers)"));

    // One line per device, test mode and run, in the order they first appear. The documents of one
    // run (the steps of a batch) each add one buffer count to their device's lines; a document
    // whose buffer count a line already has is another run of that device and starts lines of its
    // own, so two runs are never joined into one zig-zag.
    struct TPoint {
        double x, y, deviation;
    };
    struct TKey {
        QString device;
        int run;
        QString mode;
        bool operator<(const TKey& other) const {
            return std::tie(device, run, mode) < std::tie(other.device, other.run, other.mode);
        }
    };
    std::vector<TKey> keys;
    std::map<TKey, std::vector<TPoint>> points;
    std::vector<std::pair<QString, int>> looks;  // device and run, in order of appearance
    std::map<QString, int> runOf;                // the device's current run
    std::string previousFile;
    bool newDocument = true;
    for (const TComparisonRow& row : table.rows) {
        if (row.IsEmptyTest()) continue;
        if (view == View::Sound && !std::isfinite(row.soundPercent)) continue;
        // Runs with other mixer settings are other lines: their cost is what is compared.
        const QString device = row.setting.isEmpty()
                                   ? row.device
                                   : row.device + QStringLiteral(" [") + row.setting + ']';
        newDocument = row.file != previousFile;
        previousFile = row.file;
        const double x = static_cast<double>(row.buffers);
        if (newDocument) {
            int& run = runOf[device];
            // The document's buffer count already on its device's current line of the same
            // mode: a new run. (A capacity run's documents hold one mode each, at counts
            // another mode's documents had: that alone is no new run.)
            for (const auto& [key, line] : points)
                if (key.device == device && key.run == run && key.mode == row.mode &&
                    !line.empty() && std::any_of(line.begin(), line.end(), [&](const TPoint& p) {
                        return p.x == x;
                    })) {
                    ++run;
                    break;
                }
        }
        const TKey key{device, runOf[device], row.mode};
        if (!points.contains(key)) keys.push_back(key);
        const std::pair<QString, int> look(key.device, key.run);
        if (std::find(looks.begin(), looks.end(), look) == looks.end()) looks.push_back(look);
        const double y = view == View::Sound ? row.soundPercent : row.meanMinusEmpty;
        // The sound share is one reading over the test: no error bar.
        const double deviation = view == View::Sound ? 0.0 : row.deviationAfter;
        // A set with too few samples for a mean has no point.
        if (std::isfinite(y))
            points[key].push_back({x, y, deviation});
        else
            points[key];
    }
    for (const auto& key : keys) {
        std::vector<TPoint>& line = points[key];
        std::stable_sort(line.begin(), line.end(),
                         [](const TPoint& a, const TPoint& b) { return a.x < b.x; });
        const int look = static_cast<int>(
            std::find(looks.begin(), looks.end(), std::pair<QString, int>(key.device, key.run)) -
            looks.begin());
        auto* series = new QLineSeries();
        const QColor color = kPalette[look % kPaletteSize];
        series->setPen(QPen(color, 2, ModeStyle(key.mode)));
        series->setColor(color);
        // The markers are drawn by the view, in the line's own shape.
        series->setPointsVisible(false);
        TLine entry{key.device, key.mode, series, {}};
        entry.run = key.run;
        entry.marker = look / kPaletteSize;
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
    return line.device +
           (line.run > 0 ? QStringLiteral(" (run %1)").arg(line.run + 1) : QString()) +
           QStringLiteral(": ") + line.mode;
}

void TComparisonChart::FitAxes() {
    bool any = false;
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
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
    if (!std::isfinite(yLow) || !std::isfinite(yHigh)) yLow = yHigh = 0;
    FitAxis(buffersAxis_, any ? xLow : 0, any ? xHigh : 1, false);
    FitAxis(loadAxis_, yLow, yHigh > yLow ? yHigh : yLow + 1, true);
}

void TComparisonChart::LayoutLegend() {
    legend_.clear();
    const QFontMetrics metrics(font());
    double widest = 0;
    for (const TLine& line : lines_)
        widest = std::max<double>(
            widest, kSampleLineWidth + kLegendGap + metrics.horizontalAdvance(LegendText(line)));
    const double available = std::max(1.0, chart()->size().width() - 2 * kMargin);
    const double column = widest + kLegendColumnGap;
    const int columns = lines_.empty()
                            ? 1
                            : std::clamp(static_cast<int>((available + kLegendColumnGap) / column),
                                         1, static_cast<int>(lines_.size()));
    const double rowHeight = metrics.height() + 4;
    int rows = static_cast<int>((lines_.size() + columns - 1) / columns);
    // At most a share of the chart: the lines beyond are counted in the last row.
    const int maxRows = std::max(
        2, static_cast<int>((chart()->size().height() * kMaxLegendShare - 2 * kLegendPadding) /
                            rowHeight));
    std::size_t listed = lines_.size();
    if (rows > maxRows) {
        rows = maxRows;
        listed = static_cast<std::size_t>((rows - 1) * columns);
    }
    unlisted_ = lines_.size() - listed;
    const double width = columns * column - kLegendColumnGap + 2 * kLegendPadding;
    const double height = rows * rowHeight + 2 * kLegendPadding;
    legendBox_ = lines_.empty()
                     ? QRectF()
                     : QRectF(std::floor((chart()->size().width() - width) / 2),
                              chart()->size().height() - height - kMargin, width, height);
    for (std::size_t i = 0; i < listed; ++i) {
        const int r = static_cast<int>(i) / columns;
        const int c = static_cast<int>(i) % columns;
        legend_.push_back(
            {QRectF(legendBox_.left() + kLegendPadding + c * column,
                    legendBox_.top() + kLegendPadding + r * rowHeight, widest, rowHeight),
             &lines_[i]});
    }
    const int bottom = lines_.empty() ? kMargin : static_cast<int>(height) + 2 * kMargin;
    chart()->setMargins(QMargins(kMargin, kMargin, kMargin + 4, bottom));
    viewport()->update();
}

void TComparisonChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    LayoutLegend();
}

void TComparisonChart::drawForeground(QPainter* painter, const QRectF& /*rect*/) {
    painter->save();
    DrawErrorBars(*painter);
    painter->restore();
    painter->save();
    DrawLegend(*painter);
    painter->restore();
}

void TComparisonChart::DrawErrorBars(QPainter& painter) const {
    painter.setClipRect(chart()->mapToScene(chart()->plotArea()).boundingRect());
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TLine& line : lines_) {
        painter.setPen(QPen(line.series->color(), 1));
        const QList<QPointF> points = line.series->points();
        for (qsizetype i = 0; i < points.size(); ++i) {
            const double deviation = line.deviations[static_cast<std::size_t>(i)];
            if (!(deviation > 0)) continue;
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
    // The markers, over the lines and bars, in each line's shape.
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const TLine& line : lines_) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(line.series->color());
        for (const QPointF& point : line.series->points())
            DrawMarker(painter, chart()->mapToScene(chart()->mapToPosition(point, line.series)),
                       line.marker, kMarkerSize);
    }
}

void TComparisonChart::DrawLegend(QPainter& painter) const {
    if (legend_.empty()) return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(legendBox_.adjusted(0, 0, -1, -1));
    painter.setFont(font());
    for (const TLegendEntry& entry : legend_) {
        const double y = entry.rect.center().y();
        const QColor color = entry.line->series->color();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(entry.line->series->pen());
        painter.drawLine(QPointF(entry.rect.left(), y),
                         QPointF(entry.rect.left() + kSampleLineWidth, y));
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(color);
        DrawMarker(painter, QPointF(entry.rect.left() + kSampleLineWidth / 2.0, y),
                   entry.line->marker, kMarkerSize);
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(entry.rect.left() + kSampleLineWidth + kLegendGap, entry.rect.top(),
                   entry.rect.width() - kSampleLineWidth - kLegendGap + 1, entry.rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter, LegendText(*entry.line));
    }
    if (unlisted_ > 0) {
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(legendBox_.left() + kLegendPadding,
                   legendBox_.bottom() - kLegendPadding - legend_.front().rect.height(),
                   legendBox_.width() - 2 * kLegendPadding, legend_.front().rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("... and %1 more lines, not listed (the CSV of --compare "
                           "names them all)")
                .arg(unlisted_));
    }
}

QImage TComparisonChart::RenderImage() {
    ensurePolished();
    LayoutLegend();
    grab();
    QCoreApplication::processEvents();
    return grab().toImage();
}

}  // namespace kalvona::analyzer
