/*
 * Paints the benchmark window's bitmaps as QImages: the background, a full-screen load screen,
 * buttons, check boxes, an about-box logo and the icon. Each function paints into a new image and
 * returns it, so calls share no state. Button pictures take their ground from ButtonGround, which
 * repaints the whole background and copies out the button's layout box. The face drawn on it then
 * has corners that show exactly the background under the button. Boxes, fields and sizes come from
 * the layout header, while the panels' and text's coordinates are literal numbers in this file.
 */
#include "resources/artwork/bench_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "bench_app/window_layout.h"
#include "resources/artwork/app_icons.h"
#include "resources/artwork/painting.h"

namespace kalvona::artwork::bench {
namespace {

namespace layout = bench_app::layout;
using namespace palette;

// QRect's (x, y, width, height) constructor keeps the box's size, so right() is left + width - 1.
QRect ToRect(const layout::Box& box) {
    return {box.left, box.top, box.width, box.height};
}

// An etched horizontal line: dark above, light below.
void Etch(QPainter& painter, int left, int right, int y) {
    // The two lines sit on consecutive rows. Callers switch antialiasing off first so that each
    // lands on one whole pixel row instead of smearing across two.
    painter.setPen(kEtchDark);
    painter.drawLine(left, y, right, y);
    painter.setPen(kEtchLight);
    painter.drawLine(left, y + 1, right, y + 1);
}

// A soft panel grouping a row of controls.
void Panel(QPainter& painter, const QRectF& rect) {
    painter.setPen(QPen(kEtchDark, 1.0));
    painter.setBrush(QColor(255, 255, 255, 60));
    // Insetting by half a pixel centres the 1-pixel pen on pixel centres inside `rect`, giving a
    // crisp rim. The white fill at alpha 60 lightens whatever gradient lies beneath.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// The part of the background that a button covers, to paint its face on: the face's rounded
// corners then blend into the window without a seam.
QImage ButtonGround(const layout::Box& box) {
    // Each call paints the full background again, only to keep the button's rectangle of it.
    return Background701().copy(ToRect(box)).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Later steps paint over earlier ones, so the order of gradient, band, panels, black fields and
// text matters.
QImage Background701() {
    QImage picture = NewPicture(layout::kBackgroundWidth, layout::kBackgroundHeight);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    painter.fillRect(picture.rect(), VerticalGradient(picture.rect(), kDeskTop, kDeskBottom));

    // The title band with the device's name and the report button.
    const QRect band = ToRect(layout::kTitleStrip);
    painter.fillRect(band, VerticalGradient(band, kBandTop, kBandBottom));
    painter.setRenderHint(QPainter::Antialiasing, false);
    // QRect::bottom() is top + height - 1, so the dark line lies on the band's last row and the
    // light line on the first row below it.
    Etch(painter, 0, picture.width(), band.bottom());
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Groups: the two settings rows, the test modes, the start row.
    Panel(painter, QRectF(10, 143, 430, 58));
    Panel(painter, QRectF(10, 203, 430, 92));
    Panel(painter, QRectF(10, 311, 430, 34));

    // Black fields under the device list and the number fields, one pixel wider on every side
    // so that they frame the controls.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Growing each box by one pixel on every side turns a 100 × 20 box at (50, 60) into 102 × 22
    // at (49, 59). The control then covers the middle and leaves a one-pixel black frame.
    for (const layout::Box& box : {layout::kDeviceList, layout::kSampleRateField,
                                   layout::kBufferCountField, layout::kTestTimeField}) {
        painter.fillRect(ToRect(box).adjusted(-1, -1, 1, 1), Qt::black);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);

    // The suite's name, quietly, below the start row.
    painter.setFont(SansFont(17, true, 5.0));
    painter.setPen(QColor(0xA3, 0xB5, 0xA0));
    painter.drawText(QRect(10, 352, 430, 24), Qt::AlignRight | Qt::AlignVCenter, "KALVONA");
    painter.setFont(SansFont(10, false, 1.0));
    painter.setPen(QColor(0x8C, 0x9F, 0x89));
    painter.drawText(QRect(10, 374, 430, 14), Qt::AlignRight | Qt::AlignVCenter,
                     "sound device processor load benchmark");
    return picture;
}

QImage LoadScreen702() {
    // The text is placed by its baseline through drawText(QPointF). The green bar at x 48 to 120
    // sits above the first line.
    QImage picture = NewPicture(layout::kLoadPictureWidth, layout::kLoadPictureHeight, Qt::black);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    painter.fillRect(QRectF(48, 318, 72, 5), kGreenLight);
    painter.setPen(Qt::white);
    painter.setFont(SansFont(76, true, 4.0));
    painter.drawText(QPointF(44, 398), "TESTING");
    painter.setFont(SansFont(27, false, 9.0));
    painter.drawText(QPointF(48, 440), "PLEASE WAIT");
    return picture;
}

QImage StartButton703() {
    QImage picture = ButtonGround(layout::kStartButton);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    // The face fills the whole picture, and its rounded corners (radius 4) reveal the copied
    // background.
    DrawButtonFace(painter, picture.rect(), 4.0, "Start benchmark", SansFont(12, true));
    return picture;
}

// The three check-box pictures differ only in the checked and enabled flags passed to the shared
// 13-pixel drawing.
QImage CheckBoxChecked704() {
    return CheckBoxPicture(13, true, true);
}

QImage CheckBoxUnchecked705() {
    return CheckBoxPicture(13, false, true);
}

QImage ReportButton706() {
    QImage picture = ButtonGround(layout::kReportButton);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    DrawButtonFace(painter, picture.rect(), 3.0, "Save log", SansFont(10, true));
    return picture;
}

QImage CheckBoxDisabled707() {
    return CheckBoxPicture(13, false, false);
}

QImage AboutButton708() {
    QImage picture = ButtonGround(layout::kAboutButton);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    // A round face instead of a rounded rectangle. The half-pixel inset keeps the 1-pixel rim
    // inside the 20 × 20 picture.
    const QRectF face = QRectF(picture.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(kGreenDark, 1.0));
    painter.setBrush(VerticalGradient(face, kGreenLight, kGreen));
    painter.drawEllipse(face);
    painter.setPen(Qt::white);
    painter.setFont(SansFont(14, true));
    // Growing the rectangle by 0.5 pixel at the bottom moves the centred "?" down a quarter pixel.
    painter.drawText(QRectF(picture.rect()).adjusted(0, 0, 0, 0.5), Qt::AlignCenter, "?");
    return picture;
}

QImage AboutLogo800() {
    QImage picture = NewPicture(layout::kAboutWidth, layout::kAboutHeight);
    QPainter painter(&picture);
    PrepareForDrawing(painter);
    painter.fillRect(picture.rect(), VerticalGradient(picture.rect(), kDeskTop, kDeskBottom));

    // The emblem: a meter dial between two sets of sound waves.
    const QPointF hub(113, 66);
    QPen dial(kGreen, 5.0);
    dial.setCapStyle(Qt::RoundCap);
    painter.setPen(dial);
    painter.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. A start
    // of 20° and a span of 140° draw the dial's top arc, radius 30, from 20° to 160°.
    painter.drawArc(QRectF(hub.x() - 30, hub.y() - 30, 60, 60), 20 * 16, 140 * 16);
    QPen needle(kGreenDark, 3.0);
    needle.setCapStyle(Qt::RoundCap);
    painter.setPen(needle);
    // The needle ends at (+15, -19) from the hub: about 24 pixels long, inside the 30-pixel arc,
    // pointing up and to the right.
    painter.drawLine(hub, hub + QPointF(15, -19));
    painter.setBrush(kGreenDark);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(hub, 4.5, 4.5);
    QPen wave(kGreenLight, 2.0);
    wave.setCapStyle(Qt::RoundCap);
    painter.setPen(wave);
    painter.setBrush(Qt::NoBrush);
    // The rings have radii 40, 47 and 54 around a point 8 pixels above the hub. Each draws a 44°
    // arc centred on 0° (right) and one centred on 180° (left).
    for (int ring = 0; ring < 3; ++ring) {
        const qreal r = 40 + ring * 7;
        const QRectF circle(hub.x() - r, hub.y() - 8 - r, 2 * r, 2 * r);
        painter.drawArc(circle, -22 * 16, 44 * 16);
        painter.drawArc(circle, 158 * 16, 44 * 16);
    }

    painter.setPen(kGreenDark);
    painter.setFont(SansFont(30, true, 5.0));
    painter.drawText(QRectF(0, 84, picture.width(), 38), Qt::AlignCenter, "KALVONA");
    painter.setPen(kInk);
    painter.setFont(SansFont(12));
    painter.drawText(QRectF(0, 118, picture.width(), 16), Qt::AlignCenter, "CPU Utilization test");
    painter.setPen(kMuted);
    painter.setFont(SansFont(10));
    painter.drawText(QRectF(0, 140, picture.width(), 14), Qt::AlignCenter, "Morvel Software");

    // The box has a thin border of its own colour.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(kGreenDark);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

QImage Icon124() {
    // Reuses the icon drawing at 32 pixels.
    return icons::CpuBenchIcon(32);
}

}  // namespace kalvona::artwork::bench
