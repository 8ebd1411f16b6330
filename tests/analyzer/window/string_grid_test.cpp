/*
 * Checks that a TStringGrid laid out like the main form's grid cuts over-wide texts with an
 * ellipsis and shows them whole in a tooltip, and that it gains a horizontal scroll bar only when
 * its columns overflow. The fixture sizes, fills and shows the grid, then processes events so cell
 * rectangles exist before any check. HoverTip delivers a real tooltip event to whichever viewport
 * draws the cell, so the tests see what a user's hover would show.
 */
#include "analyzer/window/string_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>

namespace kalvona::analyzer {
namespace {

// The grid as the main form has it: 585 pixels wide, columns of 140.
class StringGridTest : public ::testing::Test {
  protected:
    StringGridTest() {
        grid_.setGeometry(0, 0, 585, 148);
        grid_.SetDefaultColWidth(140);
        grid_.SetDefaultRowHeight(20);
        grid_.SetColCount(3);
        grid_.SetRowCount(7);
        // A fallback tip: cells whose text fits are expected to show this rather than an empty
        // tip.
        grid_.setToolTip(QStringLiteral("the grid's own"));
        grid_.show();
        // Lets the show and the layout it triggers run, so CellRect and the scroll bar reflect the
        // final geometry.
        QApplication::processEvents();
    }

    // The tooltip a hover over the middle of cell (column, row) shows.
    QString HoverTip(int column, int row) {
        // Clears any tip left by an earlier hover, so the result comes only from this event.
        QToolTip::hideText();
        const QRect cell = grid_.CellRect(column, row);
        // Column 0 is drawn by the vertical header and row 0 by the horizontal one, so the event
        // must go to that header's viewport.
        QWidget* target = column == 0 ? grid_.verticalHeader()->viewport()
                          : row == 0  ? grid_.horizontalHeader()->viewport()
                                      : grid_.viewport();
        const QPoint at = target->mapFrom(&grid_, cell.center());
        QHelpEvent event(QEvent::ToolTip, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        return QToolTip::text();
    }

    TStringGrid grid_;
};

TEST_F(StringGridTest, TextsWiderThanTheirCellAreCutWithAnEllipsisAndWholeInTheTooltip) {
    const QString device = QStringLiteral(
        "Realtek High Definition Audio (Speakers and Headphones) on HDMI 2 (snd_hda_intel)");
    const struct {
        int column;
        int row;
        QString text;
        bool cut;
    } cells[] = {
        {1, 1, device, true},
        {2, 1, QStringLiteral("Sound Card (card.sys)"), false},
        {1, 0, QStringLiteral("DirectSound 3D + EAX, hardware mixing, 48 voices"), true},
        {2, 0, QStringLiteral("Empty CPU test"), false},
        {0, 1, QStringLiteral("Device Name of the card that was measured"), true},
    };
    // Row 0 is bold, so its width check must measure with RowFont rather than the grid's own font.
    QFont bold = grid_.font();
    bold.setBold(true);
    grid_.SetRowFont(0, bold);
    for (const auto& c : cells) grid_.SetCells(c.column, c.row, c.text);
    for (const auto& c : cells) {
        const QString shown = grid_.ShownText(c.column, c.row);
        const QString where = QString("%1,%2").arg(c.column).arg(c.row);
        if (c.cut) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(c.text.startsWith(shown.chopped(1))) << shown.toStdString();
            // The cut text must fit the 140-pixel column less 2 pixels.
            EXPECT_LE(QFontMetrics(grid_.RowFont(c.row)).horizontalAdvance(shown), 140 - 2);
            EXPECT_EQ(grid_.CellToolTip(c.column, c.row), c.text) << where.toStdString();
            EXPECT_EQ(HoverTip(c.column, c.row), c.text) << where.toStdString();
        } else {
            EXPECT_EQ(shown, c.text);
            EXPECT_EQ(grid_.CellToolTip(c.column, c.row), "") << where.toStdString();
            EXPECT_EQ(HoverTip(c.column, c.row), "the grid's own") << where.toStdString();
        }
    }
    // A wider column shows the whole text.
    grid_.setColumnWidth(0, 600);
    // After view column 0 is widened to 600 pixels, the long device name in cell (1,1) is expected
    // whole, with no cell tooltip.
    EXPECT_EQ(grid_.ShownText(1, 1), device);
    EXPECT_EQ(grid_.CellToolTip(1, 1), "");
}

TEST_F(StringGridTest, AHorizontalScrollBarWhenTheColumnsDoNotFit) {
    EXPECT_FALSE(grid_.horizontalScrollBar()->isVisible());  // two sets fit
    grid_.SetColCount(5);                                    // four do not
    QApplication::processEvents();
    ASSERT_TRUE(grid_.horizontalScrollBar()->isVisible());
    // Before scrolling, the last column is clipped at the grid's right edge; scrolled fully right,
    // it shows its whole 140 pixels.
    EXPECT_LT(grid_.CellRect(4, 1).width(), 140);  // cut at the grid's edge
    grid_.horizontalScrollBar()->setValue(grid_.horizontalScrollBar()->maximum());
    EXPECT_EQ(grid_.CellRect(4, 1).width(), 140);
    grid_.SetColCount(3);
    QApplication::processEvents();
    EXPECT_FALSE(grid_.horizontalScrollBar()->isVisible());
}

}  // namespace
}  // namespace kalvona::analyzer
