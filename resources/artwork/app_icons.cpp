/*
 * Draws the three program icons with QPainter, every coordinate, radius and pen width a fraction
 * of `size`, so one drawing serves any pixel size or a scalable drawing. Each Paint function
 * prepares the painter, lays the plate with DrawIconPlate and strokes its motif on top; each Icon
 * function makes a picture with NewIcon and paints into it at the same size.
 */
#include "resources/artwork/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "resources/artwork/painting.h"

namespace kalvona::artwork::icons {
namespace {

// Round caps and joins keep the thick strokes soft-ended at small sizes, where square ends would
// show as corners.
QPen RoundPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

}  // namespace

void PaintCpuBenchIcon(QPainter& painter, int size) {
    PrepareForDrawing(painter);
    DrawIconPlate(painter, size, palette::kGreenLight, palette::kGreen);
    const qreal s = size;
    const QPointF hub(s * 0.5, s * 0.62);
    const qreal r = s * 0.3;
    // The dial: a thick arc over the top half, its hot end lighter.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(RoundPen(Qt::white, s * 0.09));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: this
    // white arc runs from 40° to 180°, and the next one, in yellow, fills 0° to 40°, the dial's
    // right-hand end.
    painter.drawArc(QRectF(hub.x() - r, hub.y() - r, 2 * r, 2 * r), 40 * 16, 140 * 16);
    painter.setPen(RoundPen(QColor(0xF2, 0xC9, 0x4C), s * 0.09));
    painter.drawArc(QRectF(hub.x() - r, hub.y() - r, 2 * r, 2 * r), 0, 40 * 16);
    // The needle and its hub.
    painter.setPen(RoundPen(Qt::white, s * 0.07));
    // The needle points up and right, since y grows downward: at size 64 it ends 10.88 right of
    // and 12.8 above the hub.
    painter.drawLine(hub, hub + QPointF(s * 0.17, -s * 0.2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(hub, s * 0.075, s * 0.075);
}

void PaintAnalyzerIcon(QPainter& painter, int size) {
    PrepareForDrawing(painter);
    DrawIconPlate(painter, size, QColor(0x4C, 0x7F, 0xA3), QColor(0x2A, 0x52, 0x70));
    const qreal s = size;
    // Axes.
    painter.setPen(RoundPen(QColor(255, 255, 255, 170), s * 0.045));
    painter.drawLine(QPointF(s * 0.22, s * 0.2), QPointF(s * 0.22, s * 0.78));
    painter.drawLine(QPointF(s * 0.22, s * 0.78), QPointF(s * 0.8, s * 0.78));
    // The series.
    QPainterPath series;
    // Smaller y is higher, so the line climbs to its peak at 0.32 before dipping slightly at the
    // right.
    series.moveTo(s * 0.26, s * 0.62);
    series.lineTo(s * 0.4, s * 0.48);
    series.lineTo(s * 0.52, s * 0.56);
    series.lineTo(s * 0.64, s * 0.32);
    series.lineTo(s * 0.78, s * 0.38);
    painter.setPen(RoundPen(Qt::white, s * 0.075));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(series);
}

void PaintPositioningIcon(QPainter& painter, int size) {
    PrepareForDrawing(painter);
    DrawIconPlate(painter, size, QColor(0x3E, 0x8C, 0x86), QColor(0x22, 0x5C, 0x58));
    const qreal s = size;
    const QPointF centre(s * 0.5, s * 0.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(RoundPen(QColor(255, 255, 255, 150), s * 0.04));
    painter.drawEllipse(centre, s * 0.3, s * 0.3);
    painter.setPen(RoundPen(QColor(255, 255, 255, 210), s * 0.045));
    painter.drawEllipse(centre, s * 0.17, s * 0.17);
    // The listener at the centre, the source on the outer ring.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, s * 0.06, s * 0.06);
    painter.setBrush(QColor(0xF2, 0xC9, 0x4C));
    // 0.212 is about 0.3 / √2, so the source sits on the outer ring (radius 0.3 s) at 45° up and
    // to the right.
    painter.drawEllipse(centre + QPointF(s * 0.212, -s * 0.212), s * 0.085, s * 0.085);
}

QImage CpuBenchIcon(int size) {
    QImage icon = NewIcon(size);
    QPainter painter(&icon);
    PaintCpuBenchIcon(painter, size);
    return icon;
}

QImage AnalyzerIcon(int size) {
    QImage icon = NewIcon(size);
    QPainter painter(&icon);
    PaintAnalyzerIcon(painter, size);
    return icon;
}

QImage PositioningIcon(int size) {
    QImage icon = NewIcon(size);
    QPainter painter(&icon);
    PaintPositioningIcon(painter, size);
    return icon;
}

}  // namespace kalvona::artwork::icons
