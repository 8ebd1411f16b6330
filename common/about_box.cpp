/*
 * Builds a frameless, fixed-size dialog that the constructor sizes and centres; paintEvent does
 * all the drawing, and any click or double click accepts it.
 */
#include "common/about_box.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <utility>

namespace kalvona {

AboutBox::AboutBox(QImage picture, QWidget* owner, const QFont& font, std::string overlayText)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      picture_(std::move(picture)),
      font_(font),
      overlayText_(std::move(overlayText)) {
    setFixedSize(kWidth, kHeight);
    // Centres on the owner's screen, or on the primary screen when there is no owner; with no
    // screen at all the box keeps Qt's default position.
    if (const QScreen* screen =
            owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + area.width() / 2 - kWidth / 2,
             area.top() + area.height() / 2 - kHeight / 2);
    }
}

void AboutBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The window colour goes down first, so a null or smaller picture leaves a plain box.
    painter.fillRect(rect(), palette().window());
    painter.drawImage(0, 0, picture_);
    if (overlayText_.empty()) return;
    painter.setFont(font_);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(5, 5 + QFontMetrics(font_).ascent()),
                     QString::fromStdString(overlayText_));
}

void AboutBox::mousePressEvent(QMouseEvent* /*event*/) {
    accept();
}

void AboutBox::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
    accept();
}

}  // namespace kalvona
