#include "analyzer/window/window_placement.h"

#include <gtest/gtest.h>

#include <QScreen>

#include "analyzer/window/main_form.h"
#include "tests/analyzer/results_fixture.h"
#include "tests/support/recording_user_interface.h"

namespace kalvona::analyzer {
namespace {

TEST(WindowPlacementTest, BesideTheMainWindowAndWhollyOnItsScreen) {
    const QRect screen(0, 0, 1280, 1024);
    const QRect rightScreen(1280, 0, 1280, 1024);  // a second screen right of the first
    const QRect underPanel(0, 28, 1280, 996);      // a panel along the top
    const QSize wanted(770, 490);
    const struct {
        const char* name;
        QRect main;
        QRect available;
        QSize wanted;
        QRect placed;
    } cases[] = {
        {"room on the right", {0, 0, 400, 300}, screen, wanted, {408, 0, 770, 490}},
        {"room on the left only", {880, 100, 400, 300}, screen, wanted, {102, 100, 770, 490}},
        {"room on neither side: against the edge of the wider side, over the main window",
         {212, 125, 600, 490}, screen, wanted, {510, 125, 770, 490}},
        {"the wider side is the left", {700, 100, 560, 300}, screen, wanted, {0, 100, 770, 490}},
        {"the main window low on the screen: moved up", {100, 800, 400, 300}, screen, wanted,
         {508, 534, 770, 490}},
        {"above the available area: moved down", {212, 0, 600, 490}, underPanel, wanted,
         {510, 28, 770, 490}},
        {"larger than the screen: its whole available area", {212, 125, 600, 490}, underPanel,
         {1400, 1100}, underPanel},
        {"on the right screen with room on its right", {1280, 0, 400, 300}, rightScreen, wanted,
         {1688, 0, 770, 490}},
        {"on the right screen without room", {1492, 125, 600, 490}, rightScreen, wanted,
         {1790, 125, 770, 490}},
        {"near the left screen's right edge: stays on the left screen", {900, 100, 370, 300},
         screen, wanted, {122, 100, 770, 490}},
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
    TMainForm1 form(std::string(), &ui);
    form.show();
    const std::string small = test::DataFile("small_results.xml");
    form.ShowComparison({small, small});
    ASSERT_NE(form.ComparisonForm1, nullptr);
    const QRect available = form.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(form.ComparisonForm1->frameGeometry()))
        << form.ComparisonForm1->frameGeometry().x() << " " << available.width();
    EXPECT_LE(form.ComparisonForm1->height(), available.height());
}

}  // namespace
}  // namespace kalvona::analyzer
