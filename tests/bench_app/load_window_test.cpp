// The full-screen load window on Qt's offscreen platform: where the picture lies, what is taken
// over while it is shown and given back afterwards, and the event servicing during a run.
#include "bench_app/load_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <memory>

namespace kalvona::bench_app {
namespace {

TEST(PlacePicture, FillsTheScreenAsFarAsTheProportionsAllowAtItsLowerLeft) {
    struct Case {
        QSize screen;
        QSize picture;
        QRect expected;
    };
    const Case cases[] = {
        {{640, 480}, {640, 480}, {0, 0, 640, 480}},
        {{1024, 768}, {640, 480}, {0, 0, 1024, 768}},
        {{1920, 1080}, {640, 480}, {0, 0, 1440, 1080}},
        {{1280, 1024}, {640, 480}, {0, 64, 1280, 960}},
        {{800, 600}, {200, 100}, {0, 200, 800, 400}},
        {{800, 600}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlacePicture(c.screen, c.picture), c.expected)
            << c.screen.width() << "x" << c.screen.height();
    }
}

TEST(FullScreenLoadWindow, CoversTheScreenHidesThePointerAndGivesEverythingBack) {
    QWidget owner;
    owner.resize(200, 100);
    owner.showMinimized();
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(255, 255, 255));
    FullScreenLoadWindow load(&owner, picture);

    ASSERT_TRUE(load.ShowFullScreen());
    LoadScreen* screen = load.Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->isFullScreen());
    EXPECT_TRUE(screen->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(screen->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect area = owner.screen()->geometry();
    EXPECT_EQ(screen->geometry(), area);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

    // The picture at its place, black around it.
    const QImage shown = screen->grab().toImage();
    const QRect placed = PlacePicture(area.size(), picture.size());
    ASSERT_GT(placed.top(), 0);
    EXPECT_EQ(shown.pixelColor(placed.center()), QColor(255, 255, 255));
    EXPECT_EQ(shown.pixelColor(placed.center().x(), placed.top() - 1), QColor(0, 0, 0));

    load.CloseFullScreen();
    EXPECT_EQ(load.Screen(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(owner.isVisible());
    EXPECT_FALSE(owner.isMinimized());
}

TEST(FullScreenLoadWindow, AWindowStillShownIsClosedWithItsObjectAndCanBeShownAgain) {
    QWidget owner;
    const QImage picture(64, 48, QImage::Format_RGB32);
    {
        FullScreenLoadWindow load(&owner, picture);
        ASSERT_TRUE(load.ShowFullScreen());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_EQ(dynamic_cast<const LoadScreen*>(widget), nullptr);
    }
    // The next run's window.
    const bench::LoadWindowFactory windows = FullScreenLoadWindows(&owner, picture);
    const std::unique_ptr<bench::LoadWindow> next = windows();
    EXPECT_TRUE(next->ShowFullScreen());
    next->CloseFullScreen();
}

TEST(RunEventServicer, DeliversPendingEventsAtEachStepOfARun) {
    RunEventServicer servicer;
    int delivered = 0;
    const auto post = [&delivered] {
        QMetaObject::invokeMethod(
            qApp, [&delivered] { ++delivered; }, Qt::QueuedConnection);
    };
    const bench::TestProgress progress;
    post();
    servicer.OnTestStarted(progress);
    EXPECT_EQ(delivered, 1);
    post();
    servicer.OnSample(progress);
    EXPECT_EQ(delivered, 2);
    post();
    servicer.OnTestEnded(progress, {});
    EXPECT_EQ(delivered, 3);
}

}  // namespace
}  // namespace kalvona::bench_app
