/*
 * Shared Qt drawing helpers: images in fixed formats, a font factory, render-hint setup, vertical
 * gradients, and three recurring shapes (button face, check box, icon plate). Callers make an
 * image with NewPicture or NewIcon, open a QPainter on it, call PrepareForDrawing and then draw.
 * DrawButtonFace and DrawIconPlate leave their pen, brush and font set on the caller's painter.
 * CheckBoxPicture builds and returns an image of its own.
 */
#include "resources/artwork/painting.h"

#include <QPainterPath>
#include <QPen>

namespace kalvona::artwork {

QImage NewPicture(int width, int height, const QColor& fill) {
    // RGB32 has no alpha channel, so every pixel the fill sets is opaque.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(fill);
    return picture;
}

QImage NewIcon(int size) {
    // Cleared to transparent, so only the pixels drawn later show.
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    return icon;
}

QFont SansFont(int pixelSize, bool bold, qreal letterSpacing) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Unhinted outlines: the pictures look the same whatever the build machine's settings.
    font.setHintingPreference(QFont::PreferNoHinting);
    // A zero spacing leaves the font's default. AbsoluteSpacing adds that many pixels after each
    // letter.
    if (letterSpacing != 0.0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

void PrepareForDrawing(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QLinearGradient VerticalGradient(const QRectF& rect, const QColor& top, const QColor& bottom) {
    // Running from the top-left to the bottom-left corner makes colour change only with y.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(1.0, bottom);
    return gradient;
}

void DrawButtonFace(QPainter& painter, const QRectF& rect, qreal radius, const QString& label,
                    const QFont& font) {
    // The half-pixel inset puts the 1-pixel rim on whole pixels inside `rect`.
    const QRectF body = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette::kGreenDark, 1.0));
    painter.setBrush(VerticalGradient(body, palette::kGreenLight, palette::kGreen));
    painter.drawRoundedRect(body, radius, radius);
    // A soft highlight along the top inner edge.
    painter.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
    // The highlight starts and stops `radius` in from the sides to stay clear of the rounded
    // corners. For a 140-wide rect with radius 4, it runs from x 4.5 to 135.5, one pixel below the
    // top edge.
    painter.drawLine(QPointF(body.left() + radius, body.top() + 1.0),
                     QPointF(body.right() - radius, body.top() + 1.0));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The label is centred on the full rect, not the inset body. An empty label draws nothing.
    painter.drawText(rect, Qt::AlignCenter, label);
}

QImage CheckBoxPicture(int size, bool checked, bool enabled) {
    // The whole square starts in the rim colour. Filling the inside then leaves a 1-pixel border.
    QImage picture = NewPicture(size, size, enabled ? palette::kGreenDark : palette::kMuted);
    QPainter painter(&picture);
    const QRect inside(1, 1, size - 2, size - 2);
    painter.fillRect(inside, enabled ? VerticalGradient(inside, QColor(0xE6, 0xEC, 0xE4), Qt::white)
                                     : VerticalGradient(inside, QColor(0xD4, 0xDB, 0xD2),
                                                        QColor(0xDD, 0xE3, 0xDB)));
    if (checked) {
        PrepareForDrawing(painter);
        // The pen width scales with size: 13 / 6.5 gives 2 pixels. For size 13, the tick runs
        // through about (3.1, 6.8), (5.6, 9.2) and (10.0, 3.8).
        QPen pen(enabled ? palette::kGreen : palette::kMuted, size / 6.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        const qreal s = size;
        QPainterPath tick;
        tick.moveTo(s * 0.24, s * 0.52);
        tick.lineTo(s * 0.43, s * 0.71);
        tick.lineTo(s * 0.77, s * 0.29);
        painter.drawPath(tick);
    }
    return picture;
}

void DrawIconPlate(QPainter& painter, int size, const QColor& top, const QColor& bottom) {
    const qreal s = size;
    // The plate is inset 4 % on each side. At size 32 it spans 1.28 to 30.72, with corner radius
    // 6.4 and a rim 32 / 48 + 0.5 ≈ 1.17 pixels wide.
    const QRectF plate(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
    painter.setPen(QPen(bottom.darker(140), s / 48.0 + 0.5));
    painter.setBrush(VerticalGradient(plate, top, bottom));
    painter.drawRoundedRect(plate, s * 0.2, s * 0.2);
}

}  // namespace kalvona::artwork
