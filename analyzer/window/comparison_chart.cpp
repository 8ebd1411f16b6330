#include "analyzer/window/comparison_chart.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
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

// Pixels: around the plot; the error bars' caps; the markers.
constexpr int kMargin = 8;
constexpr double kCapHalfWidth = 4;
constexpr int kMarkerSize = 4;

const QColor kGridLineColor(200, 200, 200);

// A line's look: its test mode by its pen's style and its marker's shape (ModeShape), its
// device, machine and run by colour and, beyond the ten colours, by the marker's fill. Ten
// colours that stay apart on white and in print, times six fills, give 60 devices or runs that
// look different, more than the legend lists (kMaxLegendRows rows of a few entries).
const QColor kPalette[] = {{31, 119, 180}, {214, 39, 40},  {44, 160, 44}, {148, 103, 189},
                           {255, 127, 14}, {23, 190, 207}, {140, 86, 75}, {227, 119, 194},
                           {188, 189, 34}, {60, 60, 60}};
constexpr int kPaletteSize = static_cast<int>(std::size(kPalette));
constexpr int kMarkerShapes = 5;  // circle, square, triangle up, diamond, triangle down
constexpr int kMarkerFills = 6;   // full, hollow, dotted, hollow dotted, large, large hollow

int Marker(int shape, int look) {
    return shape + kMarkerShapes * ((look / kPaletteSize) % kMarkerFills);
}
QColor LookColor(int look) {
    return kPalette[look % kPaletteSize];
}

// The legend never takes more than this share of the chart's height, nor more rows; the
// lines it has no room for are counted in its last row.
constexpr double kMaxLegendShare = 0.35;

// The empty test dotted, then the modes in plan order; the rest dash-dot-dotted.
Qt::PenStyle ModeStyle(const QString& mode) {
    static constexpr Qt::PenStyle kStyles[] = {Qt::DotLine, Qt::SolidLine, Qt::DashLine,
                                               Qt::DashDotLine};
    const std::optional<std::size_t> place = TestModePlace(mode);
    return place && *place < std::size(kStyles) ? kStyles[*place] : Qt::DashDotDotLine;
}

void DrawShape(QPainter& painter, QPointF at, int shape, double r) {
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
        default:
            painter.drawPolygon(
                QPolygonF({at + QPointF(0, r * 1.2), at + QPointF(r * 1.1, -r * 0.8),
                           at + QPointF(-r * 1.1, -r * 0.8)}));
    }
}

// `marker` as Marker() made it, in `color`: its shape, filled or hollow, with or without a
// dot, normal or large.
void DrawMarker(QPainter& painter, QPointF at, int marker, QColor color, double r) {
    const int fill = marker / kMarkerShapes;
    const bool hollow = fill % 2 == 1;
    const double size = fill >= 4 ? r * 1.5 : r;
    painter.save();
    painter.setPen(hollow ? QPen(color, 2) : QPen(Qt::white, 1));
    painter.setBrush(hollow ? QBrush(Qt::white) : QBrush(color));
    DrawShape(painter, at, marker, size);
    if (fill == 2 || fill == 3) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(hollow ? color : QColor(Qt::white));
        painter.drawEllipse(at, 1.5, 1.5);
    }
    painter.restore();
}

// The legend: a white box below the plot, in columns of the widest entry's width.
TLegendStyle LegendStyle() {
    TLegendStyle style;
    style.sideMargin = kMargin;
    style.bottomGap = kMargin;
    style.maxShare = kMaxLegendShare;
    style.unlistedText =
        QStringLiteral("... and %1 more lines, not listed (the CSV of --compare names them all)");
    return style;
}

// A line's entry: its pen across the sample and its marker, in `color`, in the middle; a mode's
// (Qt::NoPen) its marker alone.
TLegendEntry LineEntry(const QString& text, const QPen& pen, QColor color, int marker) {
    return {text, pen, [color, marker](QPainter& painter, const QRectF& sample) {
                DrawMarker(painter, sample.center(), marker, color, kMarkerSize);
            }};
}

// A mixer setting's entry: a swatch of the colour its bars have.
TLegendEntry SwatchEntry(const QString& text, QColor color) {
    return {text, QPen(Qt::NoPen), [color](QPainter& painter, const QRectF& sample) {
                QColor fill = color;
                fill.setAlpha(150);
                painter.setPen(QPen(color.darker(120), 1));
                painter.setBrush(fill);
                painter.drawRect(
                    QRectF(sample.left() + 4, sample.center().y() - 5, sample.width() - 8, 10));
            }};
}

void ConfigureAxis(QAbstractAxis* axis, const QString& title) {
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

// Pixels of the views drawn here: room for the value labels left of the plot, the count
// labels and axis title below it, the chart's title above it.
constexpr int kOwnLeft = 78;
constexpr int kOwnBottom = 40;
constexpr int kOwnTop = 34;
constexpr int kOwnRight = 16;

const QColor kLevelColor(120, 120, 120);
const QColor kNoteColor(90, 90, 90);

const char* const kAboveEmptyTitle = "CPU Utilization above the empty test, % (by buffers)";
const char* const kSoundTitle = "Sound's share of the machine, % (by buffers)";
const char* const kVoicesTitle = "Sound time against voices (processor µs per second)";
const char* const kSettingsTitle = "Cost per voice by mixer setting (µs per voice, 95 % intervals)";

QString Title(TComparisonChart::View view) {
    switch (view) {
        case TComparisonChart::View::Sound:
            return QString::fromUtf8(kSoundTitle);
        case TComparisonChart::View::Voices:
            return QString::fromUtf8(kVoicesTitle);
        case TComparisonChart::View::Settings:
            return QString::fromUtf8(kSettingsTitle);
        default:
            return QString::fromUtf8(kAboveEmptyTitle);
    }
}

// A count's label ("4096") or a sound time's ("250,000").
QString CountText(double value) {
    return QLocale::c().toString(value, 'g', 12);
}
QString MicrosecondsText(double value) {
    QLocale english(QLocale::English);
    const double rounded = std::round(value);
    return std::fabs(value - rounded) < 1e-9 || std::fabs(value) >= 100
               ? english.toString(rounded, 'f', 0)
               : english.toString(value, 'g', 3);
}

// The position of `value` on `axis` as a share of its length.
double Share(const TAxis& axis, double value) {
    if (axis.logarithmic)
        return (std::log2(value) - std::log2(axis.low)) /
               (std::log2(axis.high) - std::log2(axis.low));
    return (value - axis.low) / (axis.high - axis.low);
}

// The documents' names without their folders, for a legend.
QString BaseName(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? file : file.substr(slash + 1));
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
    StyleChart(chart, QString::fromUtf8(kAboveEmptyTitle), Qt::white);

    buffersAxis_ = new QValueAxis();
    ConfigureAxis(buffersAxis_, QStringLiteral("Number of Buffers"));
    buffersAxis_->setLabelFormat(QStringLiteral("%g"));
    logBuffersAxis_ = new QLogValueAxis();
    ConfigureAxis(logBuffersAxis_, QStringLiteral("Number of Buffers (logarithmic)"));
    logBuffersAxis_->setBase(2);
    logBuffersAxis_->setLabelFormat(QStringLiteral("%g"));
    logBuffersAxis_->setVisible(false);
    loadAxis_ = new QValueAxis();
    ConfigureAxis(loadAxis_, QStringLiteral("%"));
    loadAxis_->setLabelFormat(QStringLiteral("%.3g"));
    chart->addAxis(buffersAxis_, Qt::AlignBottom);
    chart->addAxis(logBuffersAxis_, Qt::AlignBottom);
    chart->addAxis(loadAxis_, Qt::AlignLeft);
    legend_.SetStyle(LegendStyle());
    FitAxes();
    LayoutLegend();
}

void TComparisonChart::ShowTable(const TComparisonTable& table, View view) {
    chart()->removeAllSeries();  // which deletes them
    lines_.clear();
    legend_.Clear();
    notes_.clear();
    voices_ = {};
    settings_ = {};
    view_ = view;
    chart()->setTitle(Title(view));
    const bool own = view == View::Voices || view == View::Settings;
    // The views drawn here draw their own axes.
    buffersAxis_->setVisible(!own);
    loadAxis_->setVisible(!own);
    logBuffersAxis_->setVisible(false);
    if (view == View::Voices) {
        voices_ = VoicesView(table);
        notes_ = voices_.notes;
        for (const TVoicesLine& line : voices_.lines)
            legend_.Add(LineEntry(line.label, QPen(LookColor(line.look), 2, ModeStyle(line.mode)),
                                  LookColor(line.look), Marker(line.shape, line.look)));
        if (std::any_of(voices_.lines.begin(), voices_.lines.end(), [](const TVoicesLine& l) {
                return std::any_of(l.points.begin(), l.points.end(),
                                   [](const TVoicesPoint& p) { return p.saturated; });
            }))
            notes_.prepend(QStringLiteral(
                "Crossed markers: the mixer fell behind (over 80 % of its core or late "
                "periods); not fitted"));
    } else if (view == View::Settings) {
        settings_ = SettingsView(table);
        notes_ = settings_.notes;
        for (int s = 0; s < settings_.settings.size(); ++s)
            legend_.Add(SwatchEntry(settings_.settings[s].isEmpty()
                                        ? QStringLiteral("(as the device opens)")
                                        : settings_.settings[s],
                                    LookColor(s)));
        std::vector<QString> modes;
        for (const TSettingsGroup& group : settings_.groups)
            for (const TSettingsBar& bar : group.bars)
                if (std::find(modes.begin(), modes.end(), bar.mode) == modes.end())
                    modes.push_back(bar.mode);
        for (const QString& mode : modes)
            legend_.Add(LineEntry(mode, QPen(Qt::black, 1, Qt::NoPen), QColor(Qt::black),
                                  Marker(ModeShape(mode), 0)));
    } else {
        ShowLines(table, view);
        if (view == View::Sound)
            if (const QString note = WithoutJsonNote(table); !note.isEmpty()) notes_ << note;
    }
    FitAxes();
    LayoutLegend();
}

void TComparisonChart::ShowLines(const TComparisonTable& table, View view) {
    // One line per device, machine, test mode and run, in the order they first appear. The
    // documents of one run (the steps of a batch) each add one buffer count to their device's
    // lines; a document whose buffer count a line already has is another run of that device
    // and starts lines of its own, so two runs are never joined into one zig-zag.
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
    const bool severalMachines = MachineCount(table) > 1;
    std::vector<TKey> keys;
    std::map<TKey, std::vector<TPoint>> points;
    std::vector<std::pair<QString, int>> looks;        // device and run, in order of appearance
    std::map<QString, int> runOf;                      // the device's current run
    std::map<std::pair<QString, int>, QString> dates;  // of a run's first document
    std::string previousFile;
    bool newDocument = true;
    for (const TComparisonRow& row : table.rows) {
        if (row.IsEmptyTest()) continue;
        if (view == View::Sound && !std::isfinite(row.soundPercent)) continue;
        // Runs with other mixer settings are other lines: their cost is what is compared; so
        // are the runs of other machines.
        QString device = row.setting.isEmpty()
                             ? row.device
                             : row.device + QStringLiteral(" [") + row.setting + ']';
        if (severalMachines && !row.machine.isEmpty())
            device += QStringLiteral(" on ") + row.machine;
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
            dates.try_emplace({device, run}, row.date.isEmpty() ? BaseName(row.file) : row.date);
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
        const QColor color = LookColor(look);
        series->setPen(QPen(color, 2, ModeStyle(key.mode)));
        series->setColor(color);
        // The markers are drawn by the view, in the line's own shape.
        series->setPointsVisible(false);
        TLine entry;
        entry.device = key.device;
        entry.mode = key.mode;
        entry.series = series;
        entry.run = key.run;
        // A device measured more than once: each run is named by its date.
        if (runOf[key.device] > 0) entry.date = dates[{key.device, key.run}];
        entry.marker = Marker(ModeShape(key.mode), look);
        for (const TPoint& point : line) {
            series->append(point.x, point.y);
            entry.deviations.push_back(point.deviation);
        }
        series->setName(LegendText(entry));
        chart()->addSeries(series);
        lines_.push_back(std::move(entry));
        legend_.Add(LineEntry(series->name(), series->pen(), color, lines_.back().marker));
    }
}

QString TComparisonChart::LegendText(const TLine& line) const {
    return line.device +
           (line.date.isEmpty() ? QString() : QStringLiteral(" (") + line.date + ')') +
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
    // Buffers from 0 with whole-number ticks, or on a logarithmic axis.
    const TAxis buffers = any && xLow >= 1
                              ? CountAxis(static_cast<int>(xLow), static_cast<int>(xHigh))
                              : CountAxis(1, std::max(1, static_cast<int>(xHigh)));
    QAbstractAxis* xAxis = buffersAxis_;
    if (buffers.logarithmic && view_ != View::Voices && view_ != View::Settings) {
        logBuffersAxis_->setRange(buffers.low, buffers.high);
        buffersAxis_->setVisible(false);
        logBuffersAxis_->setVisible(true);
        xAxis = logBuffersAxis_;
    } else {
        buffersAxis_->setRange(buffers.low, buffers.high);
        buffersAxis_->setTickType(QValueAxis::TicksFixed);
        buffersAxis_->setTickCount(static_cast<int>(buffers.ticks.size()));
        logBuffersAxis_->setVisible(false);
    }
    for (const TLine& line : lines_) {
        line.series->attachAxis(xAxis);
        line.series->attachAxis(loadAxis_);
    }
    FitAxis(loadAxis_, yLow, yHigh > yLow ? yHigh : yLow + 1, true);
}

void TComparisonChart::LayoutLegend() {
    legend_.Layout(chart()->size(), font());
    const QFontMetrics metrics(font());
    const QRectF box = legend_.Box();
    const int bottom = box.isNull() ? kMargin : static_cast<int>(box.height()) + 2 * kMargin;
    // Room over the title for the notes; the views drawn here keep them under their title.
    const bool own = view_ == View::Voices || view_ == View::Settings;
    const int top = kMargin + (own || notes_.isEmpty()
                                   ? 0
                                   : static_cast<int>(notes_.size()) * (metrics.height() + 2) + 4);
    chart()->setMargins(QMargins(kMargin, top, kMargin + 4, bottom));
    viewport()->update();
}

void TComparisonChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    LayoutLegend();
}

void TComparisonChart::drawForeground(QPainter* painter, const QRectF& /*rect*/) {
    painter->save();
    if (view_ == View::Voices) {
        DrawVoices(*painter);
    } else if (view_ == View::Settings) {
        DrawSettings(*painter);
    } else {
        DrawErrorBars(*painter);
    }
    painter->restore();
    painter->save();
    const QRectF plot = view_ == View::Voices || view_ == View::Settings
                            ? OwnPlotRect()
                            : chart()->mapToScene(chart()->plotArea()).boundingRect();
    const double notesHeight =
        static_cast<double>(notes_.size()) * (QFontMetrics(font()).height() + 2);
    DrawNotes(*painter,
              view_ == View::Voices || view_ == View::Settings
                  ? QRectF(plot.left(), plot.top() - notesHeight - 2, plot.width(), notesHeight)
                  : QRectF(plot.left(), kMargin, plot.width(), notesHeight));
    painter->restore();
    legend_.Draw(*painter, font());
}

void TComparisonChart::DrawNotes(QPainter& painter, const QRectF& box) const {
    if (notes_.isEmpty()) return;
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setPen(kNoteColor);
    double y = box.top();
    for (const QString& note : notes_) {
        painter.drawText(QRectF(box.left(), y, box.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(note, Qt::ElideRight, static_cast<int>(box.width())));
        y += metrics.height() + 2;
    }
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
    for (const TLine& line : lines_)
        for (const QPointF& point : line.series->points())
            DrawMarker(painter, chart()->mapToScene(chart()->mapToPosition(point, line.series)),
                       line.marker, line.series->color(), kMarkerSize);
}

QRectF TComparisonChart::OwnPlotRect() const {
    const QFontMetrics metrics(font());
    // Below the chart's title and the notes.
    const double title = QFontMetrics(chart()->titleFont()).height() + kMargin + 8;
    const double top = std::max<double>(kOwnTop, title) +
                       static_cast<double>(notes_.size()) * (metrics.height() + 2);
    const double bottom =
        (legend_.Box().isNull() ? chart()->size().height() - kMargin : legend_.Box().top()) -
        kOwnBottom;
    return QRectF(kOwnLeft, top, std::max(10.0, chart()->size().width() - kOwnLeft - kOwnRight),
                  std::max(10.0, bottom - top));
}

namespace {

// The frame, grid, tick labels and titles of a plot drawn by the view; `xTicks` as (position
// share, label).
void DrawFrame(QPainter& painter, const QRectF& plot, const TAxis& y,
               const std::vector<std::pair<double, QString>>& xTicks, const QString& xTitle,
               const QString& yTitle, const QFont& font) {
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const double tick : y.ticks) {
        const double at = plot.bottom() - Share(y, tick) * plot.height();
        painter.setPen(QPen(kGridLineColor, 1, Qt::DotLine));
        painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, at - metrics.height() / 2.0, plot.left() - 5, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, MicrosecondsText(tick));
    }
    for (const auto& [share, label] : xTicks) {
        const double at = plot.left() + share * plot.width();
        painter.setPen(QPen(kGridLineColor, 1, Qt::DotLine));
        painter.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(at, plot.bottom()), QPointF(at, plot.bottom() + 4));
        painter.drawText(QRectF(at - 60, plot.bottom() + 5, 120, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    painter.drawText(QRectF(plot.left(), plot.bottom() + 6 + metrics.height(), plot.width(),
                            metrics.height() + 2),
                     Qt::AlignHCenter | Qt::AlignTop, xTitle);
    painter.save();
    painter.translate(4, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), metrics.height() + 2),
                     Qt::AlignHCenter | Qt::AlignTop, yTitle);
    painter.restore();
}

}  // namespace

void TComparisonChart::DrawVoices(QPainter& painter) const {
    const QRectF plot = OwnPlotRect();
    const TVoicesView& view = voices_;
    std::vector<std::pair<double, QString>> xTicks;
    for (const double tick : view.voices.ticks)
        xTicks.emplace_back(Share(view.voices, tick), CountText(tick));
    DrawFrame(
        painter, plot, view.sound, xTicks,
        view.voices.logarithmic ? QStringLiteral("Voices (logarithmic)") : QStringLiteral("Voices"),
        QStringLiteral("Sound time, processor µs per second"), font());
    const auto at = [&](double voices, double us) {
        return QPointF(plot.left() + Share(view.voices, voices) * plot.width(),
                       plot.bottom() - Share(view.sound, us) * plot.height());
    };
    painter.setClipRect(plot.adjusted(-kMarkerSize * 2, -kMarkerSize * 2, kMarkerSize * 2, 0));
    const QFontMetrics metrics(font());
    for (const TLevel& level : view.levels) {
        painter.setPen(QPen(kLevelColor, 1, Qt::DashLine));
        const QPointF left = at(view.voices.low, level.soundUs);
        painter.drawLine(left, QPointF(plot.right(), left.y()));
        painter.setPen(kLevelColor);
        painter.drawText(QRectF(plot.left() + 4, left.y() - metrics.height() - 1, plot.width() - 8,
                                metrics.height()),
                         Qt::AlignRight | Qt::AlignBottom, level.label);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const TVoicesLine& line : view.lines) {
        QColor color = LookColor(line.look);
        if (!line.fit.empty()) {
            // The band, then the line over it.
            QPolygonF band;
            for (const TVoicesFitSample& s : line.fit) band << at(s.voices, s.highUs);
            for (auto s = line.fit.rbegin(); s != line.fit.rend(); ++s)
                band << at(s->voices, s->lowUs);
            QColor fill = color;
            fill.setAlpha(45);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPolygon(band);
            QPolygonF curve;
            for (const TVoicesFitSample& s : line.fit) curve << at(s.voices, s.soundUs);
            painter.setPen(QPen(color, 2, ModeStyle(line.mode)));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(curve);
        }
        for (const TVoicesPoint& point : line.points) {
            const QPointF centre = at(point.voices, point.soundUs);
            if (point.highUs > point.lowUs) {
                painter.setPen(QPen(color, 1));
                const QPointF top = at(point.voices, point.highUs);
                const QPointF bottom = at(point.voices, point.lowUs);
                painter.drawLine(top, bottom);
                painter.drawLine(top - QPointF(kCapHalfWidth, 0), top + QPointF(kCapHalfWidth, 0));
                painter.drawLine(bottom - QPointF(kCapHalfWidth, 0),
                                 bottom + QPointF(kCapHalfWidth, 0));
            }
            DrawMarker(painter, centre, Marker(line.shape, line.look), color, kMarkerSize);
            if (point.saturated) {
                // Crossed out: not a point of the line.
                painter.setPen(QPen(Qt::black, 1.5));
                const double r = kMarkerSize + 3;
                painter.drawLine(centre + QPointF(-r, -r), centre + QPointF(r, r));
                painter.drawLine(centre + QPointF(-r, r), centre + QPointF(r, -r));
            }
        }
        if (line.capacity) {
            // A flag over the capacity's point: the largest count that kept up.
            const QPointF base = at(*line.capacity, line.capacityUs);
            const QPointF tip = base - QPointF(0, 22);
            painter.setPen(QPen(color, 1.5));
            painter.drawLine(base - QPointF(0, kMarkerSize + 2), tip);
            const QString text = QStringLiteral("capacity %1").arg(*line.capacity);
            painter.setPen(color.darker(130));
            painter.drawText(QRectF(tip.x() - 40, tip.y() - metrics.height(), 80, metrics.height()),
                             Qt::AlignHCenter | Qt::AlignBottom, text);
        }
    }
}

void TComparisonChart::DrawSettings(QPainter& painter) const {
    const QRectF plot = OwnPlotRect();
    const TSettingsView& view = settings_;
    DrawFrame(painter, plot, view.cost, {}, QString(),
              QStringLiteral("µs per voice (processor µs per second)"), font());
    if (view.groups.empty()) return;
    const QFontMetrics metrics(font());
    const double groupWidth = plot.width() / static_cast<double>(view.groups.size());
    const auto y = [&](double us) { return plot.bottom() - Share(view.cost, us) * plot.height(); };
    for (std::size_t g = 0; g < view.groups.size(); ++g) {
        const TSettingsGroup& group = view.groups[g];
        const double left = plot.left() + static_cast<double>(g) * groupWidth;
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(left + 2, plot.bottom() + 4, groupWidth - 4, metrics.height() * 2 + 2),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
            metrics.elidedText(group.label, Qt::ElideMiddle,
                               static_cast<int>(2 * groupWidth - 12)));
        if (g > 0) {
            painter.setPen(QPen(kGridLineColor, 1));
            painter.drawLine(QPointF(left, plot.top()), QPointF(left, plot.bottom()));
        }
        const double slot = (groupWidth - 16) / static_cast<double>(group.bars.size());
        for (std::size_t b = 0; b < group.bars.size(); ++b) {
            const TSettingsBar& bar = group.bars[b];
            const double x = left + 8 + static_cast<double>(b) * slot;
            const QColor color = LookColor(bar.look);
            const double centre = x + slot / 2;
            if (!bar.valid) {
                painter.setPen(kNoteColor);
                painter.drawText(
                    QRectF(x, plot.bottom() - 3 * metrics.height(), slot, 3 * metrics.height()),
                    Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                    QStringLiteral("no line"));
                continue;
            }
            QColor fill = color;
            fill.setAlpha(150);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(color.darker(120), 1));
            painter.setBrush(fill);
            const double width = std::max(2.0, slot * 0.7);
            painter.drawRect(
                QRectF(centre - width / 2, y(bar.costUs), width, plot.bottom() - y(bar.costUs)));
            painter.setPen(QPen(Qt::black, 1));
            painter.drawLine(QPointF(centre, y(bar.highUs)), QPointF(centre, y(bar.lowUs)));
            painter.drawLine(QPointF(centre - kCapHalfWidth, y(bar.highUs)),
                             QPointF(centre + kCapHalfWidth, y(bar.highUs)));
            painter.drawLine(QPointF(centre - kCapHalfWidth, y(bar.lowUs)),
                             QPointF(centre + kCapHalfWidth, y(bar.lowUs)));
            painter.setRenderHint(QPainter::Antialiasing, true);
            DrawMarker(painter, QPointF(centre, y(bar.costUs)), Marker(bar.shape, 0), Qt::black,
                       kMarkerSize);
            QString text = MicrosecondsText(bar.costUs);
            if (bar.relativePercent)
                text += QStringLiteral("\n%1%2 %")
                            .arg(*bar.relativePercent >= 0 ? QStringLiteral("+") : QString())
                            .arg(*bar.relativePercent, 0, 'f', 0);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(centre - slot / 2 - 10,
                                    y(std::max(bar.highUs, bar.costUs)) - 2 * metrics.height() - 2,
                                    slot + 20, 2 * metrics.height()),
                             Qt::AlignHCenter | Qt::AlignBottom, text);
        }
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
