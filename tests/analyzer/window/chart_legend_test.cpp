/*
 * Checks how TChartLegend places and paints its entries. Entries are added first, then Layout
 * sizes and places the box from the chart's size and the label font, and only after that do Box,
 * Unlisted and Draw reflect the layout. The expected numbers are rebuilt here from the
 * TLegendStyle fields and QFontMetrics, so they follow any change to the style's defaults.
 */
#include "analyzer/window/chart_legend.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "analyzer/window/chart_style.h"

namespace kalvona::analyzer {
namespace {

// A legend entry with no pen whose marker fills its sample rectangle with one solid colour, so the
// drawing test can find that colour at the sample's centre.
TLegendEntry Entry(const QString& text, QColor color = Qt::red) {
    return {text, QPen(Qt::NoPen),
            [color](QPainter& painter, const QRectF& sample) { painter.fillRect(sample, color); }};
}

// One row: each entry as wide as its own name, side by side, the box centred at the bottom.
TEST(ChartLegendTest, OneRowOfEntriesEachAsWideAsItsName) {
    TLegendStyle style;
    style.columns = false;
    TChartLegend legend(style);
    legend.Add(Entry(QStringLiteral("Before")));
    legend.Add(Entry(QStringLiteral("After statistical analysis")));
    const QFont font = ChartLabelFont();
    const QFontMetrics metrics(font);
    legend.Layout(QSizeF(585, 265), font);

    const QRectF box = legend.Box();
    // Each entry takes its sample, the gap after the sample and the width of its own text. The box
    // then adds one entryGap between the two entries and padding on both sides.
    const double entries = 2 * (style.sampleWidth + style.textGap) +
                           metrics.horizontalAdvance(QStringLiteral("Before")) +
                           metrics.horizontalAdvance(QStringLiteral("After statistical analysis"));
    EXPECT_EQ(box.width(), entries + style.entryGap + 2 * style.horizontalPadding);
    // The box is centred horizontally and rounded down: a box 200 pixels wide would start at
    // floor(385 / 2) = 192.
    EXPECT_EQ(box.left(), std::floor((585 - box.width()) / 2));
    EXPECT_EQ(box.bottom(), 265 - style.bottomGap);
    EXPECT_EQ(box.height(), metrics.height() + style.rowExtra + 2 * style.verticalPadding);
    EXPECT_EQ(legend.Unlisted(), 0u);
}

// Columns: as many as the width takes, in at most a share of the height; the entries beyond
// are counted, and without entries there is no box.
TEST(ChartLegendTest, ColumnsStayWithinTheirShareAndCountTheRest) {
    const QFont font = ChartLabelFont();
    // Zero entries must give a null box. Four entries all fit on the large chart. With 180 entries
    // some must be left out on both the large and the small chart.
    const struct {
        int entries;
        QSizeF chart;
        bool allListed;
    } cases[] = {
        {0, {900, 560}, true},
        {4, {900, 560}, true},
        {180, {900, 560}, false},
        {180, {300, 200}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        TChartLegend legend;
        for (int i = 0; i < c.entries; ++i) legend.Add(Entry(QStringLiteral("Card %1").arg(i)));
        legend.Layout(c.chart, font);
        if (c.entries == 0) {
            EXPECT_TRUE(legend.Box().isNull());
            continue;
        }
        const QRectF box = legend.Box();
        EXPECT_GE(box.left(), legend.Style().sideMargin);
        EXPECT_LE(box.right(), c.chart.width() - legend.Style().sideMargin);
        EXPECT_EQ(box.bottom(), c.chart.height() - legend.Style().bottomGap);
        const double rowHeight = QFontMetrics(font).height() + legend.Style().rowExtra;
        // Rows are recovered from the box height: the padding is removed and the rest is divided
        // by one row's height. They must not exceed maxShare of the chart height counted in rows,
        // and that limit never drops below two rows.
        const double rows = (box.height() - 2 * legend.Style().verticalPadding) / rowHeight;
        EXPECT_LE(rows, std::max(2.0, std::floor(c.chart.height() * legend.Style().maxShare /
                                                 rowHeight)));
        EXPECT_EQ(legend.Unlisted() == 0, c.allListed) << legend.Unlisted();
    }
}

// The box in its colour with a black outline, each marker drawn into its sample inside it.
TEST(ChartLegendTest, DrawsTheBoxAndEachMarkerInItsSample) {
    TLegendStyle style;
    style.background = QColor(166, 179, 140);
    TChartLegend legend(style);
    legend.Add(Entry(QStringLiteral("a"), Qt::red));
    legend.Add(Entry(QStringLiteral("b"), Qt::blue));
    const QFont font = ChartLabelFont();
    legend.Layout(QSizeF(400, 200), font);
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    legend.Draw(painter, font);
    painter.end();

    const QRect box = legend.Box().toRect();
    EXPECT_EQ(image.pixelColor(box.topLeft()), QColor(Qt::black));
    const int y = box.center().y();
    const int firstSample = box.left() + style.horizontalPadding + style.sampleWidth / 2;
    EXPECT_EQ(image.pixelColor(firstSample, y), QColor(Qt::red));
    // Columns of the widest entry: the second sample one column to the right.
    const QFontMetrics metrics(font);
    const int widest = std::max(metrics.horizontalAdvance(QStringLiteral("a")),
                                metrics.horizontalAdvance(QStringLiteral("b")));
    // One column spans the sample, the gap before the text, the widest name and the gap before the
    // next entry.
    const int column = style.sampleWidth + style.textGap + widest + style.entryGap;
    EXPECT_EQ(image.pixelColor(firstSample + column, y), QColor(Qt::blue));
    // Two pixels inside the top-right corner lie past both one-letter names and inside the
    // outline, so they show the style's background colour.
    EXPECT_EQ(image.pixelColor(box.right() - 2, box.top() + 2), style.background);
}

}  // namespace
}  // namespace kalvona::analyzer
