// The look the analyzer's charts share: the window's label font, a bold Verdana title over a
// plain frame (none of Qt's rounded, shadowed box, no margins), and black axes with dotted
// grid lines. Each chart keeps what is its own (background, grid colour, ticks, legend).
#pragma once

#include <QBrush>
#include <QChart>
#include <QColor>
#include <QFont>
#include <QString>
#include <QValueAxis>

namespace kalvona::analyzer {

// "MS Sans Serif", 8 points: the axes' labels and titles and the drawn legends.
QFont ChartLabelFont();

// Title, title font and the frame over `background`. Qt's own legend is hidden: the views
// draw theirs.
void StyleChart(QChart* chart, const QString& title, const QBrush& background);

// Label font, black labels, title and line, dotted grid lines in `gridLineColor`, no minor
// ticks, labels never cut short.
void StyleAxis(QAbstractAxis* axis, const QColor& gridLineColor);

}  // namespace kalvona::analyzer
