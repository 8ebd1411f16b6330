#include "bench_app/about_box.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <utility>

#include "bench_app/window_layout.h"

namespace kalvona::bench_app {

AboutBox::AboutBox(QImage picture, const QFont& font, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      picture_(std::move(picture)),
      font_(font) {
    setFixedSize(layout::kAboutWidth, layout::kAboutHeight);
    if (const QScreen* screen =
            owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + area.width() / 2 - layout::kAboutWidth / 2,
             area.top() + area.height() / 2 - layout::kAboutHeight / 2);
    }
}

void AboutBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.drawImage(0, 0, picture_);
    painter.setFont(font_);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(5, 5 + QFontMetrics(font_).ascent()),
                     QString::fromLatin1(kVersionText));
}

void AboutBox::mousePressEvent(QMouseEvent* /*event*/) {
    accept();
}

void AboutBox::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
    accept();
}

}  // namespace kalvona::bench_app
