/*
 * Gives the analyzer's charts one shared look: StyleChart sets a chart's title, frame and
 * background, and StyleAxis sets each axis's pens, fonts and grid. Both draw the label font from
 * ChartLabelFont.
 */
#include "analyzer/window/chart_style.h"

#include <QGraphicsLayout>
#include <QLegend>
#include <QLogValueAxis>
#include <QPen>

namespace kalvona::analyzer {

QFont ChartLabelFont() {
    return QFont(QStringLiteral("MS Sans Serif"), 8);
}

void StyleChart(QChart* chart, const QString& title, const QBrush& background) {
    chart->setTitle(title);
    QFont titleFont(QStringLiteral("Verdana"));
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->setTitleBrush(Qt::black);
    chart->setBackgroundBrush(background);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    // Zero layout margins let the chart's own setMargins alone decide the room around the plot.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->hide();
}

void StyleAxis(QAbstractAxis* axis, const QColor& gridLineColor) {
    // qobject_cast yields null for other axis kinds, so each line touches only its own type;
    // category axes keep their defaults.
    if (auto* value = qobject_cast<QValueAxis*>(axis)) value->setMinorTickCount(0);
    if (auto* log = qobject_cast<QLogValueAxis*>(axis)) log->setMinorTickCount(0);
    // Labels are spaced so that they never overlap; Qt would otherwise cut them short when it
    // reserves their room before the spacing is known.
    axis->setTruncateLabels(false);
    axis->setLinePen(QPen(Qt::black, 1));
    axis->setLabelsBrush(Qt::black);
    axis->setGridLinePen(QPen(gridLineColor, 1, Qt::DotLine));
    axis->setLabelsFont(ChartLabelFont());
    axis->setTitleFont(ChartLabelFont());
    axis->setTitleBrush(Qt::black);
}

}  // namespace kalvona::analyzer
