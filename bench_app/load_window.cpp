/*
 * Shows a black full-screen window during measurements and keeps the application responsive while
 * a run blocks it. FullScreenLoadWindow builds a LoadScreen on the owner's screen, waits until it
 * is exposed, and then hands it to RunEventServicer. The servicer, as a reporter, updates the
 * status text at each test start and sample and pumps Qt events. While a screen is set, its
 * application-wide filter swallows input and turns Escape, a click or a close on the screen into a
 * cancel request.
 */
#include "bench_app/load_window.h"

#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <utility>

namespace kalvona::bench_app {
namespace {

constexpr int kBatchStepCount = 5;

// Input events stay queued, so pumping during a run does not act on keys or clicks.
void ServiceWindowSystem() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

// Scaled to fit with the aspect ratio kept, anchored at the bottom-left. Example: a 1000x500
// picture on 1920x1080 becomes 1920x960 at y 120.
QRect PlacePicture(QSize screen, QSize picture) {
    if (picture.isEmpty() || screen.isEmpty()) return {};
    const QSize fitted = picture.scaled(screen, Qt::KeepAspectRatio);
    return {QPoint(0, screen.height() - fitted.height()), fitted};
}

std::string LoadStatusText(const bench::TestProgress& progress) {
    // Each test is counted as the settle wait plus its timed part.
    const std::uint64_t perTest = bench::kSettleMs + progress.totalMs;
    std::uint64_t leftMs = progress.samples == 0
                               ? perTest
                               : progress.totalMs - std::min(progress.elapsedMs, progress.totalMs);
    // The index is taken as 1-based, as in "Test n of m", so later tests are count minus index,
    // never below 0.
    const int laterTests = std::max(progress.testCount - progress.testIndex, 0);
    leftMs += static_cast<std::uint64_t>(laterTests) * perTest;
    if (progress.batchStep > 0) {
        const int laterSteps = std::max(kBatchStepCount - progress.batchStep, 0);
        leftMs += static_cast<std::uint64_t>(laterSteps) *
                  static_cast<std::uint64_t>(progress.testCount) * perTest;
    }
    std::string text = "Test " + std::to_string(progress.testIndex) + " of " +
                       std::to_string(progress.testCount) + ": " + progress.testName;
    if (progress.testNumber != 0) text += ", " + std::to_string(progress.bufferCount) + " buffers";
    if (progress.batchStep > 0) {
        text += "  \u00b7  batch step " + std::to_string(progress.batchStep) + " of " +
                std::to_string(kBatchStepCount);
    }
    // Rounds up so a last fraction of a second shows as 1 s. Example: 125001 ms gives 126 s, shown
    // as "2 min 6 s left".
    const std::uint64_t seconds = (leftMs + 999) / 1000;
    text += "  \u00b7  about ";
    if (seconds >= 60) text += std::to_string(seconds / 60) + " min ";
    text += std::to_string(seconds % 60) + " s left";
    return text;
}

LoadScreen::LoadScreen(QImage picture) : picture_(std::move(picture)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("KALVONABENCHWINDOW"));
    // paintEvent fills every damaged rectangle itself, so Qt does not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setCursor(Qt::BlankCursor);
}

void LoadScreen::SetStatus(const QString& text) {
    // Unchanged text skips the repaint, and a change repaints only the status strip.
    if (text == status_) return;
    status_ = text;
    update(StatusRect());
}

QRect LoadScreen::HintRect() const {
    const int textHeight = std::max(10, height() / 60);
    return {0, 0, width(), textHeight * 3};
}

QRect LoadScreen::StatusRect() const {
    // A strip a little taller than the text, which is a sixtieth of the screen's height (at
    // least 10 px): small beside the picture's words.
    const int textHeight = std::max(10, height() / 60);
    const int strip = textHeight * 3;
    return {0, height() - strip, width(), strip};
}

void LoadScreen::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // The damaged area is filled black first, since there is no automatic fill.
    painter.fillRect(event->rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PlacePicture(size(), picture_.size()), picture_);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(std::max(10, height() / 60));
    painter.setFont(font);
    // The way out, a little brighter than the status line so that it is found when looked for.
    const QRect hint = HintRect();
    const int hintMargin = hint.height() / 3;
    painter.setPen(QColor(150, 150, 150));
    painter.drawText(hint.adjusted(hintMargin, hintMargin, -hintMargin, 0),
                     Qt::AlignRight | Qt::AlignTop, QString::fromUtf8(kCancelHint));
    if (status_.isEmpty()) return;
    // Dim grey on black, so that it does not draw the eye during a run.
    painter.setPen(QColor(88, 88, 88));
    const QRect strip = StatusRect();
    const int margin = strip.height() / 3;
    painter.drawText(strip.adjusted(margin, 0, -margin, -margin), Qt::AlignRight | Qt::AlignBottom,
                     status_);
}

FullScreenLoadWindow::FullScreenLoadWindow(QWidget* owner, QImage picture)
    : owner_(owner), picture_(std::move(picture)) {}

FullScreenLoadWindow::~FullScreenLoadWindow() {
    // screen_ is set only while the window is shown; closing restores the cursor and the owner
    // window.
    if (screen_) CloseFullScreen();
}

bool FullScreenLoadWindow::ShowFullScreen() {
    // Falls back to the primary screen. With no screen at all it returns false before touching the
    // cursor.
    QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return false;

    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    cursorHidden_ = true;
    // The cursor position is saved and the cursor moved to the corner; CloseFullScreen moves it
    // back.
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
    // Polls every 5 ms while pumping window-system events. On timeout it closes everything and
    // returns false.
    while (!screen_->windowHandle()->isExposed()) {
        if (deadline.hasExpired()) {
            CloseFullScreen();
            return false;
        }
        ServiceWindowSystem();
        QThread::msleep(5);
    }
    // A synchronous paint, so the picture is on screen before measurements begin.
    screen_->repaint();
    ServiceWindowSystem();
    // The servicer gets the screen only once it is exposed, and that is when the input filter is
    // installed.
    if (servicer_ != nullptr) servicer_->SetScreen(screen_.get());
    return true;
}

void FullScreenLoadWindow::CloseFullScreen() {
    if (cursorHidden_) {
        QGuiApplication::restoreOverrideCursor();
        cursorHidden_ = false;
        QCursor::setPos(savedCursor_);
    }
    // Cleared before the widget is destroyed, which removes the application filter.
    if (servicer_ != nullptr) servicer_->SetScreen(nullptr);
    screen_.reset();
    if (owner_) {
        owner_->showNormal();
        owner_->raise();
        owner_->activateWindow();
    }
    ServiceWindowSystem();
}

bench::LoadWindowFactory FullScreenLoadWindows(QWidget* owner, QImage picture,
                                               RunEventServicer* servicer) {
    // The guarded pointer makes a factory called after the owner is deleted pass a null owner, so
    // the primary screen is used.
    QPointer<QWidget> guardedOwner(owner);
    return [guardedOwner, picture, servicer]() -> std::unique_ptr<bench::LoadWindow> {
        auto window = std::make_unique<FullScreenLoadWindow>(guardedOwner.data(), picture);
        window->ReportTo(servicer);
        return window;
    };
}

// Takes every input event of the application while a load window is shown.
class RunEventServicer::InputFilter final : public QObject {
  public:
    explicit InputFilter(RunEventServicer& servicer) : servicer_(servicer) {}

  protected:
    // A close on the load screen is refused and becomes a cancel. Escape anywhere cancels, and a
    // click on the screen cancels. Every key press, mouse press and other input event is consumed,
    // and non-input events pass through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool onScreen =
            servicer_.screen_ != nullptr &&
            (watched == servicer_.screen_.data() || watched == servicer_.screen_->windowHandle());
        switch (event->type()) {
            case QEvent::Close:
                if (!onScreen) return false;
                event->ignore();
                servicer_.RequestCancel();
                return true;
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    servicer_.RequestCancel();
                }
                return true;
            case QEvent::MouseButtonPress:
                if (onScreen) servicer_.RequestCancel();
                return true;
            default:
                return event->isInputEvent();
        }
    }

  private:
    RunEventServicer& servicer_;
};

RunEventServicer::RunEventServicer() = default;

RunEventServicer::~RunEventServicer() {
    SetScreen(nullptr);
}

void RunEventServicer::SetScreen(LoadScreen* screen) {
    // The filter is installed once, when the first screen arrives, and only if an application
    // object exists.
    if (screen != nullptr && !filter_ && qApp != nullptr) {
        filter_ = std::make_unique<InputFilter>(*this);
        qApp->installEventFilter(filter_.get());
    } else if (screen == nullptr && filter_) {
        if (qApp != nullptr) qApp->removeEventFilter(filter_.get());
        filter_.reset();
    }
    screen_ = screen;
}

void RunEventServicer::Service() {
    // With the filter in place all events are processed, so Escape and clicks reach it; otherwise
    // input stays queued.
    if (filter_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        ServiceWindowSystem();
    }
}

void RunEventServicer::ShowStatus(const bench::TestProgress& progress) {
    if (screen_) screen_->SetStatus(QString::fromStdString(LoadStatusText(progress)));
}

void RunEventServicer::OnTestStarted(const bench::TestProgress& progress) {
    ShowStatus(progress);
    Service();
}

void RunEventServicer::OnSample(const bench::TestProgress& progress) {
    ShowStatus(progress);
    Service();
}

void RunEventServicer::OnTestEnded(const bench::TestProgress& /*progress*/,
                                   std::span<const float> /*samples*/) {
    Service();
}

// The driver polls this. Events are pumped first so that a pending Escape or click is seen.
bool RunEventServicer::CancelRequested() {
    Service();
    return cancelRequested_;
}

}  // namespace kalvona::bench_app
