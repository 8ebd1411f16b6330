// The full-screen load window on Qt's offscreen platform: where the picture lies, what is taken
// over while it is shown and given back afterwards, and the event servicing during a run.
#include "bench_app/load_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace kalvona::bench_app {
namespace {

// The picture is scaled to the largest size that keeps its proportions and is placed at the
// screen's left and bottom. For example, 640x480 on 1280x1024 scales by 2 to 1280x960, giving a
// top of 1024 - 960 = 64. On 1920x1080 the height limits the scale to 2.25, giving 1440x1080. For
// 200x100 on 800x600 the width limits it to 4, giving 800x400 at top 200. An empty picture gives
// an empty rectangle.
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
    // The owner starts minimized so the test can check that closing the window shows it again, no
    // longer minimized.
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
    // A positive top guarantees that the row checked above the picture is on the screen and should
    // be black.
    ASSERT_GT(placed.top(), 0);
    EXPECT_EQ(shown.pixelColor(placed.center()), QColor(255, 255, 255));
    EXPECT_EQ(shown.pixelColor(placed.center().x(), placed.top() - 1), QColor(0, 0, 0));

    // Closing gives everything back: no screen object, no override cursor, and the owner visible
    // and no longer minimized.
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
        // The window is destroyed while still shown; its destructor must close it just as
        // CloseFullScreen does.
        FullScreenLoadWindow load(&owner, picture);
        ASSERT_TRUE(load.ShowFullScreen());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_EQ(dynamic_cast<const LoadScreen*>(widget), nullptr);
    }
    // The next run's window.
    const bench::LoadWindowFactory windows = FullScreenLoadWindows(&owner, picture);
    // Every call of the factory makes a new window that can be shown after the previous one has
    // gone.
    const std::unique_ptr<bench::LoadWindow> next = windows();
    EXPECT_TRUE(next->ShowFullScreen());
    next->CloseFullScreen();
}

// Each of the three reporter calls must deliver a queued call posted to the application object, so
// every step of a run processes pending events.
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

// Every test lasts 120000 ms; test 0 is the empty CPU test with 0 buffers, and any other number is
// DirectSound 2D with 16 buffers.
bench::TestProgress StatusProgress(int step, int index, int count, int number,
                                   std::uint64_t elapsedMs, std::size_t samples) {
    bench::TestProgress progress;
    progress.batchStep = step;
    progress.testIndex = index;
    progress.testCount = count;
    progress.testNumber = number;
    progress.testName = number == 0 ? "Empty CPU test" : "DirectSound 2D";
    progress.bufferCount = number == 0 ? 0 : 16;
    progress.totalMs = 120000;
    progress.elapsedMs = elapsedMs;
    progress.samples = samples;
    return progress;
}

// The time left adds the current test's remainder, counting the 2 s settle while there are no
// samples yet, to 122 s for each test still to come. Case one gives 122 + 122 = 244 s, which is 4
// min 4 s. In case two, 500 ms remain and the text reads 1 s. In case three, 60 s remain plus 3
// later steps of 2 tests at 122 s each, which is 792 s or 13 min 12 s. A nonzero batchStep adds
// the step to the text.
TEST(LoadStatusText, TheTestItsPlaceAndTheTimeLeftOfTheRunOrBatch) {
    const struct {
        bench::TestProgress progress;
        const char* text;
    } cases[] = {
        // Settling: the whole test with its 2 s, then one more test of 122 s.
        {StatusProgress(0, 1, 2, 0, 0, 0),
         "Test 1 of 2: Empty CPU test  \u00b7  about 4 min 4 s left"},
        {StatusProgress(0, 2, 2, 1, 119500, 240),
         "Test 2 of 2: DirectSound 2D, 16 buffers  \u00b7  about 1 s left"},
        // Three later steps of two tests each: 6 × 122 s more.
        {StatusProgress(2, 2, 2, 1, 60000, 121),
         "Test 2 of 2: DirectSound 2D, 16 buffers  \u00b7  batch step 2 of 5  \u00b7  about 13 min "
         "12 s "
         "left"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadStatusText(c.progress), c.text);
}

TEST(RunEventServicer, WritesEachStepsStatusOnTheLoadWindowOnly) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 0));
    RunEventServicer servicer;
    FullScreenLoadWindow load(nullptr, picture);
    load.ReportTo(&servicer);
    const bench::TestProgress progress = StatusProgress(0, 1, 2, 0, 0, 0);
    // Without a shown screen there is nothing to write on, and the status is not kept for later,
    // so the screen starts with an empty status.
    servicer.OnTestStarted(progress);  // before the window is shown: nothing to write on
    ASSERT_TRUE(load.ShowFullScreen());
    EXPECT_EQ(load.Screen()->Status(), "");
    servicer.OnSample(progress);
    EXPECT_EQ(load.Screen()->Status().toStdString(), LoadStatusText(progress));
    // Drawn dim at the lower right, inside its strip; the rest stays black.
    const QImage shown = load.Screen()->grab().toImage();
    const QRect strip = load.Screen()->StatusRect();
    bool lit = false;
    // Only the right half of the status strip is scanned. Every pixel there must stay dim, at most
    // 100, while at least one must be lit.
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        for (int x = strip.center().x(); x <= strip.right(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            EXPECT_LE(pixel.value(), 100) << x << "," << y;
            lit = lit || pixel.value() > 0;
        }
    }
    EXPECT_TRUE(lit);
    load.CloseFullScreen();
}

TEST(LoadScreen, SaysInItsUpperRightCornerHowToCancel) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 0));
    FullScreenLoadWindow load(nullptr, picture);
    ASSERT_TRUE(load.ShowFullScreen());
    const QImage shown = load.Screen()->grab().toImage();
    const QRect hint = load.Screen()->HintRect();
    // Light enough to be found on the black, and only at the right.
    int brightestRight = 0;
    int brightestLeft = 0;
    // Pixels right of the hint rectangle's center must include one brighter than 100, and those
    // left of it must all stay black.
    for (int y = hint.top(); y <= hint.bottom(); ++y) {
        for (int x = 0; x < hint.width(); ++x) {
            int& brightest = x > hint.center().x() ? brightestRight : brightestLeft;
            brightest = std::max(brightest, shown.pixelColor(x, y).value());
        }
    }
    EXPECT_GT(brightestRight, 100);
    EXPECT_EQ(brightestLeft, 0);
    load.CloseFullScreen();
}

}  // namespace
}  // namespace kalvona::bench_app
