#include "bench_app/load_window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <utility>

namespace kalvona::bench_app {
namespace {

void ServiceWindowSystem() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

QRect PlacePicture(QSize screen, QSize picture) {
    if (picture.isEmpty() || screen.isEmpty()) return {};
    const QSize fitted = picture.scaled(screen, Qt::KeepAspectRatio);
    return {QPoint(0, screen.height() - fitted.height()), fitted};
}

LoadScreen::LoadScreen(QImage picture) : picture_(std::move(picture)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("KALVONABENCHWINDOW"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setCursor(Qt::BlankCursor);
}

void LoadScreen::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PlacePicture(size(), picture_.size()), picture_);
}

FullScreenLoadWindow::FullScreenLoadWindow(QWidget* owner, QImage picture)
    : owner_(owner), picture_(std::move(picture)) {}

FullScreenLoadWindow::~FullScreenLoadWindow() {
    if (screen_) CloseFullScreen();
}

bool FullScreenLoadWindow::ShowFullScreen() {
    QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return false;

    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    cursorHidden_ = true;
    savedCursor_ = QCursor::pos(screen);
    QCursor::setPos(screen, screen->geometry().topLeft());

    screen_ = std::make_unique<LoadScreen>(picture_);
    screen_->setGeometry(screen->geometry());
    screen_->showFullScreen();
    screen_->raise();
    screen_->activateWindow();

    // Wait until the window system really shows the window, then paint the picture at once:
    // the measurements start right after this returns.
    const QDeadlineTimer deadline(kShowTimeoutMs);
    while (!screen_->windowHandle()->isExposed()) {
        if (deadline.hasExpired()) {
            CloseFullScreen();
            return false;
        }
        ServiceWindowSystem();
        QThread::msleep(5);
    }
    screen_->repaint();
    ServiceWindowSystem();
    return true;
}

void FullScreenLoadWindow::CloseFullScreen() {
    if (cursorHidden_) {
        QGuiApplication::restoreOverrideCursor();
        cursorHidden_ = false;
        QCursor::setPos(savedCursor_);
    }
    screen_.reset();
    if (owner_) {
        owner_->showNormal();
        owner_->raise();
        owner_->activateWindow();
    }
    ServiceWindowSystem();
}

bench::LoadWindowFactory FullScreenLoadWindows(QWidget* owner, QImage picture) {
    QPointer<QWidget> guardedOwner(owner);
    return [guardedOwner, picture]() -> std::unique_ptr<bench::LoadWindow> {
        return std::make_unique<FullScreenLoadWindow>(guardedOwner.data(), picture);
    };
}

void RunEventServicer::OnTestStarted(const bench::TestProgress& /*progress*/) {
    ServiceWindowSystem();
}

void RunEventServicer::OnSample(const bench::TestProgress& /*progress*/) {
    ServiceWindowSystem();
}

void RunEventServicer::OnTestEnded(const bench::TestProgress& /*progress*/,
                                   std::span<const float> /*samples*/) {
    ServiceWindowSystem();
}

}  // namespace kalvona::bench_app
