#include "analyzer/window/window_placement.h"

#include <gtest/gtest.h>

#include <QScreen>

#include "analyzer/window/results_form.h"
#include "tests/analyzer/results_fixture.h"
#include "tests/support/recording_user_interface.h"

namespace kalvona::analyzer {
namespace {

TEST(WindowPlacementTest, BesideTheMainWindowAndWhollyOnItsScreen) {
    const QRect screen(0, 0, 1280, 1024);
    const QRect rightScreen(1280, 0, 1280, 1024);  // a second screen right of the first
    const QRect underPanel(0, 28, 1280, 996);      // a panel along the top
    const QSize wanted(770, 490);
    // Frames as the window manager draws them, in the desktop's coordinates.
    const struct {
        QRect main;
        QRect available;
        QSize wanted;
        QRect placed;
        const char* name;
    } cases[] = {
        {{0, 0, 400, 300}, screen, wanted, {408, 0, 770, 490}, "room on the right"},
        {{880, 100, 400, 300}, screen, wanted, {102, 100, 770, 490}, "room on the left only"},
        // On neither side: against the edge on the side with more room, over the main window.
        {{212, 125, 600, 490}, screen, wanted, {510, 125, 770, 490}, "more room on the right"},
        {{700, 100, 560, 300}, screen, wanted, {0, 100, 770, 490}, "more room on the left"},
        {{100, 800, 400, 300}, screen, wanted, {508, 534, 770, 490}, "low: moved up"},
        {{212, 0, 600, 490}, underPanel, wanted, {510, 28, 770, 490}, "under a panel"},
        {{212, 125, 600, 490}, underPanel, {1400, 1100}, underPanel, "larger than the screen"},
        {{1280, 0, 400, 300}, rightScreen, wanted, {1688, 0, 770, 490}, "right screen, room"},
        {{1492, 125, 600, 490}, rightScreen, wanted, {1790, 125, 770, 490}, "right screen, none"},
        // Near the left screen's right edge: stays on the left screen.
        {{900, 100, 370, 300}, screen, wanted, {122, 100, 770, 490}, "left screen's edge"},
    };
    for (const auto& c : cases) {
        const QRect placed = PlaceBeside(c.main, c.available, c.wanted, 8);
        EXPECT_EQ(placed, c.placed) << c.name;
        EXPECT_TRUE(c.available.contains(placed)) << c.name;
    }
}

// The comparison window beside the form on the screen the tests have (offscreen: 800 × 600,
// less than the form and the window side by side).
TEST(WindowPlacementTest, TheComparisonWindowOpensOnTheFormsScreen) {
    kalvona::test::RecordingUserInterface ui;
    TResultsForm form(std::string(), &ui);
    form.show();
    const std::string small = test::DataFile("small_results.xml");
    form.ShowComparison({small, small});
    const TComparisonForm* comparison = form.PartsForTests().comparisonForm;
    ASSERT_NE(comparison, nullptr);
    const QRect available = form.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(comparison->frameGeometry()))
        << comparison->frameGeometry().x() << " " << available.width();
    EXPECT_LE(comparison->height(), available.height());
}

}  // namespace
}  // namespace kalvona::analyzer
