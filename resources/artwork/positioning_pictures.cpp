/*
 * Paints the positioning window's bitmaps. The 820 × 575 background holds a square scene with
 * rings around a listener seen from above, three fader tracks on a flat panel, a standing figure
 * and labels. Buttons copy a 35 × 34 patch of that background at their given origin and paint a
 * face and a white symbol over it. Knobs are opaque blocks in kFaderPanel's colour, matching the
 * fader panel. The constants below tie these together: the listener's centre and ring radii set
 * the scene, and the track top, bottom and x positions set where the tracks are drawn.
 */
#include "resources/artwork/positioning_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <functional>

#include "resources/artwork/app_icons.h"
#include "resources/artwork/painting.h"

namespace kalvona::artwork::positioning {
namespace {

using namespace palette;

constexpr int kWidth = 820;
constexpr int kHeight = 575;
// The listener, in the middle of the scene square (10..512 × 49..551).
constexpr QPointF kListener(261, 300);
// The outer ring reaches x 11 to 511 and y 50 to 550, just inside the scene square's border.
constexpr int kOuterRadius = 250;
constexpr int kInnerRadius = 160;
// The faders' column is a flat panel, so that the knob pictures (copied as opaque blocks)
// sit on it without a seam.
const QColor kFaderPanel{0xE2, 0xE9, 0xDF};
// Spans x 530 to 819 and y 100 to 479, covering all three tracks and the labels at y 464.
const QRect kFaderArea(530, 100, 290, 380);
// Knob centres run from y 137 (value 100) to y 456 (value 0).
constexpr int kTrackTop = 132;
constexpr int kTrackBottom = 461;
// Track slots: height (right of its 52-pixel knob), mix, and the pan pair's shared slot.
constexpr int kHeightTrackX = 775;
constexpr int kMixTrackX = 635;
constexpr int kPanTrackX = 556;

void Track(QPainter& painter, int x) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A 5-pixel dark slot centred on x, with a 3-pixel muted core inset one pixel, forms a rimmed
    // groove.
    painter.fillRect(QRect(x - 2, kTrackTop, 5, kTrackBottom - kTrackTop), kGreenDark);
    painter.fillRect(QRect(x - 1, kTrackTop + 1, 3, kTrackBottom - kTrackTop - 2), kMuted);
    for (int tick = 0; tick <= 10; ++tick) {
        // Integer steps of (329 - 10) / 10: tick 1 falls at 137 + 31 = 168, and tick 10 at 456.
        const int y = kTrackTop + 5 + (kTrackBottom - kTrackTop - 10) * tick / 10;
        // The ticks at 0, 5 and 10 (ends and middle) are 6 pixels long, the rest 3. They start 5
        // pixels right of the slot's centre.
        painter.fillRect(QRect(x + 5, y, tick % 5 == 0 ? 6 : 3, 1), kEtchDark);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
}

void Label(QPainter& painter, int x, int y, const char* text) {
    painter.setFont(SansFont(9, true, 0.5));
    painter.setPen(kGreen);
    painter.drawText(QRect(x, y, 80, 14), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// The listener seen from above: shoulders, head and a nose pointing forward (up).
void Listener(QPainter& painter) {
    painter.setPen(QPen(kInk, 1.5));
    painter.setBrush(QColor(0xB9, 0xC8, 0xB5));
    // The shoulder ellipse is drawn first, so the head covers its middle. The nose's tip at y -14
    // sits 4 pixels beyond the head's top edge at -10, pointing up.
    painter.drawEllipse(kListener, 22, 9);
    painter.setBrush(QColor(0xD9, 0xC6, 0xA8));
    painter.drawEllipse(kListener, 9, 10);
    painter.drawPolygon(QPolygonF(
        {kListener + QPointF(-3, -9), kListener + QPointF(0, -14), kListener + QPointF(3, -9)}));
}

// A person standing, feet at `foot`, about 90 pixels tall.
void StandingFigure(QPainter& painter, QPointF foot) {
    QPen pen(kGreen, 3.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The hip sits 42 pixels above the feet and the neck 75. The head's centre is 8 above the neck
    // with radius 7, so its top is 90 pixels above the feet.
    const QPointF hip = foot + QPointF(0, -42);
    const QPointF neck = foot + QPointF(0, -75);
    painter.drawLine(foot + QPointF(-7, 0), hip);
    painter.drawLine(foot + QPointF(7, 0), hip);
    painter.drawLine(hip, neck);
    painter.drawLine(neck + QPointF(0, 6), neck + QPointF(-10, 34));
    painter.drawLine(neck + QPointF(0, 6), neck + QPointF(10, 34));
    painter.setBrush(kGreen);
    painter.drawEllipse(neck + QPointF(0, -8), 7, 7);
}

// A button face on the background under it, with a symbol drawn in white by `symbol` in a
// 35 × 34 frame.
QImage ButtonPicture(int left, int top, const std::function<void(QPainter&)>& symbol) {
    // The face fills (1, 1, 33, 32), leaving a one-pixel ring of background. The empty label means
    // the font is never drawn. The symbol callback draws with the white 2-pixel round pen set
    // here, in the picture's own coordinates.
    QImage picture = Background701().copy(left, top, 35, 34).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    DrawButtonFace(painter, QRectF(1, 1, 33, 32), 6, QString(), SansFont(10));
    QPen pen(Qt::white, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    symbol(painter);
    return picture;
}

void Arrowhead(QPainter& painter, QPointF tip, QPointF direction) {
    // `side` is `direction` turned 90°. The base points lie 4 back along `direction` and 3 to each
    // side, so a unit `direction` gives a 4 × 6 head. save/restore returns the caller's brush.
    const QPointF side(-direction.y(), direction.x());
    painter.save();
    painter.setBrush(Qt::white);
    painter.drawPolygon(
        QPolygonF({tip, tip - direction * 4 + side * 3, tip - direction * 4 - side * 3}));
    painter.restore();
}

// A ring with arrows; `tilt` squeezes it into a tilted orbit.
void Orbit(QPainter& painter, double tilt) {
    // The ring spans x 8 to 27 around y 17, with height 18 × tilt. Tilt 1 gives 18 pixels, and
    // tilt 0.5 gives 9 (12.5 to 21.5). The arrowheads sit at the left and right extremes, pointing
    // up and down.
    const QRectF ring(8, 17 - 9 * tilt, 19, 18 * tilt);
    painter.drawEllipse(ring);
    Arrowhead(painter, QPointF(ring.right(), 17), QPointF(0, 1));
    Arrowhead(painter, QPointF(ring.left(), 17), QPointF(0, -1));
}

// A knob's picture: its triangle (or line and arrow) on the fader panel.
QImage KnobPicture(int width, int height, const QPolygonF& shape) {
    QImage picture = NewPicture(width, height, kFaderPanel);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    painter.setPen(QPen(kGreenDark, 1.0));
    painter.setBrush(kGreenLight);
    painter.drawPolygon(shape);
    return picture;
}

}  // namespace

QImage Background701() {
    QImage picture = NewPicture(kWidth, kHeight);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    painter.fillRect(picture.rect(), VerticalGradient(picture.rect(), kDeskTop, kDeskBottom));

    // The scene square and its rings around the listener.
    painter.setPen(QPen(kEtchDark, 1.0));
    painter.setBrush(QColor(0xD4, 0xDE, 0xD0));
    // Half-pixel coordinates keep the 1-pixel border crisp. The square's fill shows outside the
    // outer disk, in its corners.
    painter.drawRect(QRectF(10.5, 49.5, 502, 502));
    painter.setPen(QPen(kGreenLight, 1.0));
    painter.setBrush(QColor(0xE4, 0xEB, 0xE1));
    // The inner disk is painted over the outer one. The dotted cross and the listener follow, so
    // they stay on top.
    painter.drawEllipse(kListener, kOuterRadius, kOuterRadius);
    painter.setBrush(QColor(0xF4, 0xF7, 0xF2));
    painter.drawEllipse(kListener, kInnerRadius, kInnerRadius);
    painter.setPen(QPen(kEtchDark, 1.0, Qt::DotLine));
    painter.drawLine(kListener + QPointF(-kOuterRadius, 0), kListener + QPointF(kOuterRadius, 0));
    painter.drawLine(kListener + QPointF(0, -kOuterRadius), kListener + QPointF(0, kOuterRadius));
    Listener(painter);

    // The faders' panel, their tracks and the standing figure beside the height track.
    painter.fillRect(kFaderArea, kFaderPanel);
    Track(painter, kHeightTrackX);
    Track(painter, kMixTrackX);
    Track(painter, kPanTrackX);
    // The feet sit at y 460, beside the height track at x 775 and level with its bottom at 461.
    StandingFigure(painter, QPointF(800, 460));
    Label(painter, 545, 464, "PAN");
    Label(painter, 617, 464, "MIX");
    Label(painter, 744, 464, "HEIGHT");

    // Labels beside the printed values and the environments' names.
    Label(painter, 425, 8, "XYZ");
    Label(painter, 433, 22, "ANGLE");
    Label(painter, 540, 8, "PAN");
    Label(painter, 540, 22, "MORPH");
    Label(painter, 562, 48, "ENV1");
    Label(painter, 562, 74, "ENV2");

    // The suite's name under the buttons' rows.
    painter.setFont(SansFont(15, true, 4.0));
    painter.setPen(QColor(0xA3, 0xB5, 0xA0));
    painter.drawText(QRect(530, 555, 280, 18), Qt::AlignRight | Qt::AlignVCenter, "KALVONA");
    return picture;
}

QImage HeightKnob702() {
    // The shaft covers x 0 to 41 on rows 4 and 5. The arrowhead spans x 40 to 52 with its tip at
    // mid-height.
    QImage picture = NewPicture(52, 10, kFaderPanel);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    painter.fillRect(QRect(0, 4, 42, 2), kGreenDark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGreenDark);
    painter.drawPolygon(QPolygonF({QPointF(40, 0), QPointF(52, 5), QPointF(40, 10)}));
    return picture;
}

QImage PlayButton703() {
    // The origin is the button's place in the background. The triangle sits around the 35 × 34
    // frame's centre at (17.5, 17).
    return ButtonPicture(535, 525, [](QPainter& painter) {
        painter.setBrush(Qt::white);
        painter.drawPolygon(QPolygonF({QPointF(13, 10), QPointF(24, 17), QPointF(13, 24)}));
    });
}

QImage StopButton704() {
    return ButtonPicture(569, 525, [](QPainter& painter) {
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(12, 11, 11, 11));
    });
}

QImage OcclusionButton705() {
    return ButtonPicture(613, 490, [](QPainter& painter) {
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(8, 9, 19, 3));
        painter.drawRect(QRectF(8, 22, 19, 3));
    });
}

QImage ObstructionButton706() {
    return ButtonPicture(648, 490, [](QPainter& painter) {
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(13, 8, 9, 5));
        painter.drawRect(QRectF(13, 21, 9, 5));
    });
}

QImage ManualButton707() {
    return ButtonPicture(613, 525, [](QPainter& painter) {
        // Each line is 9 pixels long, and each arrow's tip is at 10. The head's base, 4 back from
        // the tip, covers the line's round end.
        const QPointF centre(17.5, 17);
        for (const QPointF& direction :
             {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
            painter.drawLine(centre, centre + direction * 9);
            Arrowhead(painter, centre + direction * 10, direction);
        }
    });
}

QImage RotateXYButton708() {
    return ButtonPicture(648, 525, [](QPainter& painter) { Orbit(painter, 1.0); });
}

QImage RotateZButton709() {
    return ButtonPicture(682, 525, [](QPainter& painter) {
        // The arrow tips at y 7 and 27 lie 2 pixels beyond the line's ends.
        painter.drawLine(QPointF(17.5, 9), QPointF(17.5, 25));
        Arrowhead(painter, QPointF(17.5, 7), QPointF(0, -1));
        Arrowhead(painter, QPointF(17.5, 27), QPointF(0, 1));
    });
}

QImage RotateXYZButton710() {
    return ButtonPicture(716, 525, [](QPainter& painter) {
        // Translate, rotate, translate back turns the drawing about the frame's centre. With y
        // pointing down, -30° tilts the squeezed orbit counter-clockwise.
        painter.translate(17.5, 17);
        painter.rotate(-30);
        painter.translate(-17.5, -17);
        Orbit(painter, 0.5);
    });
}

QImage RightKnob711() {
    // Half-pixel corners keep the 1-pixel rim inside the 9 × 10 block.
    return KnobPicture(9, 10, QPolygonF({QPointF(0.5, 0.5), QPointF(8.5, 5), QPointF(0.5, 9.5)}));
}

QImage ExclusionButton712() {
    return ButtonPicture(682, 490, [](QPainter& painter) {
        painter.setBrush(Qt::white);
        // The short bars at y 9 and 22, joined by the full-height sides at x 7 and 26, form two
        // facing brackets.
        for (double y : {9.0, 22.0}) {
            painter.drawRect(QRectF(7, y, 7, 3));
            painter.drawRect(QRectF(21, y, 7, 3));
        }
        painter.drawRect(QRectF(7, 9, 2, 16));
        painter.drawRect(QRectF(26, 9, 2, 16));
    });
}

QImage EnvironmentButton713() {
    // Not a ButtonPicture. It is a 12 × 15 patch of background at (545, 47) with a downward
    // triangle over rows 4 to 12.
    QImage picture = Background701().copy(545, 47, 12, 15).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    painter.setPen(QPen(kGreenDark, 1.0));
    painter.setBrush(kGreen);
    painter.drawPolygon(QPolygonF({QPointF(0.5, 4), QPointF(11.5, 4), QPointF(6, 12)}));
    return picture;
}

QImage LeftKnob714() {
    // The block is 20 wide, but the triangle covers only x 0.5 to 8.5. The rest is flat panel.
    return KnobPicture(20, 10, QPolygonF({QPointF(0.5, 5), QPointF(8.5, 0.5), QPointF(8.5, 9.5)}));
}

QImage AboutLogo800() {
    // The size is a literal here. The small square centred at (+34, -34) lies about 48 pixels from
    // the centre, on the outer ring at its upper right.
    QImage picture = NewPicture(226, 163);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    painter.fillRect(picture.rect(), VerticalGradient(picture.rect(), kDeskTop, kDeskBottom));
    const QPointF centre(113, 70);
    painter.setPen(QPen(kGreenLight, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 48, 48);
    painter.setPen(QPen(kEtchDark, 1.0));
    painter.drawEllipse(centre, 30, 30);
    painter.setBrush(kGreen);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(centre, 7, 7);
    painter.setBrush(kGreenDark);
    painter.drawRect(QRectF(centre.x() + 34 - 5, centre.y() - 34 - 5, 10, 10));
    painter.setFont(SansFont(17, true, 5.0));
    painter.setPen(kGreen);
    painter.drawText(QRect(0, 128, 226, 24), Qt::AlignCenter, "KALVONA");
    return picture;
}

QImage Icon124() {
    // Reuses the icon drawing at 32 pixels.
    return icons::PositioningIcon(32);
}

}  // namespace kalvona::artwork::positioning
