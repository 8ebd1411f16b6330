/*
 * Lays out and paints a chart's legend box from its entries and style. Layout must run before
 * Draw, and again after the entries, style, chart size or font change. It rebuilds the box, one
 * rectangle per listed entry and the count of unlisted ones, all of which Draw reads. One mode
 * sets every entry in a single row; the other sets them in equal columns with a capped number of
 * rows.
 */
#include "analyzer/window/chart_legend.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kalvona::analyzer {

void TChartLegend::Layout(const QSizeF& chartSize, const QFont& font) {
    // Each call starts afresh, so without entries the box stays null and Draw paints nothing.
    listed_.clear();
    unlisted_ = 0;
    box_ = QRectF();
    if (entries_.empty()) return;
    const QFontMetrics metrics(font);
    const TLegendStyle& s = style_;
    const double rowHeight = metrics.height() + s.rowExtra;
    const std::size_t count = entries_.size();
    if (!s.columns) {
        double width = 2 * s.horizontalPadding;
        for (const TLegendEntry& entry : entries_)
            width += s.sampleWidth + s.textGap + metrics.horizontalAdvance(entry.text) + s.entryGap;
        // The loop added a gap after the last entry too.
        width -= s.entryGap;
        const double height = rowHeight + 2 * s.verticalPadding;
        // The left edge is floored and the width rounded up to whole pixels; every entry is
        // listed, even when the row is wider than the chart.
        box_ = QRectF(std::floor((chartSize.width() - width) / 2),
                      chartSize.height() - height - s.bottomGap, std::ceil(width), height);
        double x = box_.left() + s.horizontalPadding;
        for (const TLegendEntry& entry : entries_) {
            const double entryWidth =
                s.sampleWidth + s.textGap + metrics.horizontalAdvance(entry.text);
            listed_.push_back(QRectF(x, box_.top() + s.verticalPadding, entryWidth, rowHeight));
            x += entryWidth + s.entryGap;
        }
        return;
    }

    double widest = 0;
    for (const TLegendEntry& entry : entries_)
        widest = std::max<double>(
            widest, s.sampleWidth + s.textGap + metrics.horizontalAdvance(entry.text));
    const double available = std::max(1.0, chartSize.width() - 2 * s.sideMargin);
    const double column = widest + s.entryGap;
    // Adding one gap back drops the last column's trailing gap: 500 pixels available, widest 120
    // and gap 18 give (500 + 18) / 138 = 3 columns, clamped to between one column and one per
    // entry.
    const int columns =
        std::clamp(static_cast<int>((available + s.entryGap) / column), 1, static_cast<int>(count));
    int rows = static_cast<int>((count + columns - 1) / columns);
    // At most a share of the chart: the entries beyond are counted in the last row.
    const int maxRows = std::max(
        2, static_cast<int>((chartSize.height() * s.maxShare - 2 * s.verticalPadding) / rowHeight));
    std::size_t listed = count;
    // The last row holds the unlisted count: 3 columns and 6 rows list 15 entries. maxRows is at
    // least 2, so at least one row of entries remains.
    if (rows > maxRows) {
        rows = maxRows;
        listed = static_cast<std::size_t>((rows - 1) * columns);
    }
    unlisted_ = count - listed;
    const double width =
        std::min(available, columns * column - s.entryGap + 2 * s.horizontalPadding);
    const double height = rows * rowHeight + 2 * s.verticalPadding;
    box_ = QRectF(std::floor((chartSize.width() - width) / 2),
                  chartSize.height() - height - s.bottomGap, width, height);
    for (std::size_t i = 0; i < listed; ++i) {
        const int r = static_cast<int>(i) / columns;
        const int c = static_cast<int>(i) % columns;
        // Filled row by row; each rectangle has the widest entry's width, cut to the box's inner
        // width when the box was capped at the available width.
        listed_.push_back(QRectF(box_.left() + s.horizontalPadding + c * column,
                                 box_.top() + s.verticalPadding + r * rowHeight,
                                 std::min(widest, width - 2 * s.horizontalPadding), rowHeight));
    }
}

void TChartLegend::Draw(QPainter& painter, const QFont& font) const {
    if (listed_.empty()) return;
    const TLegendStyle& s = style_;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Shrunk by a pixel on the right and bottom. The shadow is filled first, so the box covers
    // most of it.
    const QRectF box = box_.adjusted(0, 0, -1, -1);
    if (s.shadow > 0) painter.fillRect(box.translated(s.shadow, s.shadow), Qt::black);
    painter.fillRect(box, s.background);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);

    painter.setFont(font);
    const QFontMetrics metrics(font);
    // Layout's rectangles belong to the first entries in order, so index i pairs an entry with its
    // place.
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        const TLegendEntry& entry = entries_[i];
        const QRectF& rect = listed_[i];
        const QRectF sample(rect.left(), rect.top(), s.sampleWidth, rect.height());
        const double y = rect.center().y();
        painter.setRenderHint(QPainter::Antialiasing, s.antialiasedSamples);
        if (entry.pen.style() != Qt::NoPen) {
            painter.setPen(entry.pen);
            painter.drawLine(QPointF(sample.left(), y), QPointF(sample.right(), y));
        }
        if (entry.marker) entry.marker(painter, sample);
        painter.setPen(Qt::black);
        const QRectF text(rect.left() + s.sampleWidth + s.textGap, rect.top(),
                          rect.width() - s.sampleWidth - s.textGap + 1, rect.height());
        // Too long for the chart: the start goes, the end that tells the lines apart (the
        // settings, machine and mode of a comparison's line) stays.
        painter.drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(entry.text, Qt::ElideLeft, static_cast<int>(text.width()) + 1));
    }
    if (unlisted_ > 0) {
        // Every row has the same height; the count goes in the box's last row, the one Layout left
        // free.
        const double rowHeight = listed_.front().height();
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(box_.left() + s.horizontalPadding, box_.bottom() - s.verticalPadding - rowHeight,
                   box_.width() - 2 * s.horizontalPadding, rowHeight),
            Qt::AlignLeft | Qt::AlignVCenter, s.unlistedText.arg(unlisted_));
    }
    painter.restore();
}

}  // namespace kalvona::analyzer
