/*
 * Tests TChartNavigator as a state machine fed with TChartInput events, with no widget involved.
 * SetFull and SetPlot come first; then each input goes through Handle, and Ranges, Band, Zooming
 * and Dragging report the outcome. Handle's TChartMove result says whether the view should glide,
 * jump or stay where it is. OverTopMarks, which places arrows for points above the view, is tested
 * on its own.
 */
#include "analyzer/window/chart_navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvona::analyzer {
namespace {

using Kind = TChartInput::Kind;
constexpr auto L = TChartButton::Left;
constexpr auto R = TChartButton::Right;

// 40 samples over a plot of 400 × 210 pixels: 0.1 sample and 0.1 % a pixel.
const TAxisRanges kFull{1, 41, -1, 20};
// The plot's left edge at pixel 100 is sample 1 and its top at pixel 20 is value 20. So pixel (px,
// py) maps to sample 1 + (px − 100) × 0.1 and to value 20 − (py − 20) × 0.1.
const QRectF kPlot(100, 20, 400, 210);

TChartInput Press(TChartButton b, double x, double y) {
    return {Kind::Press, b, {x, y}};
}
TChartInput Move(double x, double y) {
    return {Kind::Move, TChartButton::Other, {x, y}};
}
TChartInput Release(TChartButton b, double x, double y) {
    return {Kind::Release, b, {x, y}};
}
TChartInput DoubleClick(TChartButton b, double x, double y) {
    return {Kind::DoubleClick, b, {x, y}};
}
const TChartInput kHome{Kind::HomeKey, TChartButton::Other, {}};

void ExpectRanges(const TAxisRanges& got, const TAxisRanges& want, const std::string& name) {
    EXPECT_NEAR(got.xMin, want.xMin, 1e-9) << name;
    EXPECT_NEAR(got.xMax, want.xMax, 1e-9) << name;
    EXPECT_NEAR(got.yMin, want.yMin, 1e-9) << name;
    EXPECT_NEAR(got.yMax, want.yMax, 1e-9) << name;
}

TEST(ChartNavigatorTest, InputSequencesGiveTheseRanges) {
    const std::vector<TChartInput> zoom{Press(L, 200, 40), Move(300, 145), Release(L, 300, 145)};
    // The press at (200, 40) is sample 11 at value 18, and the release at (300, 145) is sample 21
    // at value 7.5, which gives these ranges.
    const TAxisRanges zoomed{11, 21, 7.5, 18};
    const auto then = [&](std::vector<TChartInput> more) {
        std::vector<TChartInput> inputs = zoom;
        inputs.insert(inputs.end(), more.begin(), more.end());
        return inputs;
    };
    // In the zoomed view, 400 pixels cover 10 samples and 210 pixels cover 10.5 units, so (100,
    // 20) to (300, 125) gives samples 11 to 16 and values 12.75 to 18. A press at (50, 0) is first
    // cut to the plot's corner, sample 1 at value 20. Pixels 200 to 203 cover only 0.3 of a
    // sample, so that zoom is widened to one sample centred on 11.15.
    const struct {
        const char* name;
        std::vector<TChartInput> inputs;
        // In the right drags the view's numbers move against the pointer. Dragging 40 pixels right
        // shifts x from 1..41 to −3..37, and dragging 50 pixels down shifts y from −1..20 to
        // 4..25.
        TAxisRanges ranges;
    } cases[] = {
        {"nothing yet", {}, kFull},
        {"moving without a button", {Move(300, 300)}, kFull},
        {"left drag down and right zooms into its rectangle", zoom, zoomed},
        {"a second zoom is into the zoomed view",
         then({Press(L, 100, 20), Release(L, 300, 125)}),
         {11, 16, 12.75, 18}},
        {"a rectangle partly off the plot is cut to it",
         {Press(L, 50, 0), Release(L, 200, 125)},
         {1, 11, 9.5, 20}},
        {"a narrow zoom keeps one sample and widens about its middle",
         {Press(L, 200, 40), Release(L, 203, 240)},
         {10.65, 11.65, -1, 18}},
        {"a drag shorter than 16 pixels both ways is a click",
         {Press(L, 200, 40), Release(L, 215, 55)},
         kFull},
        {"left drag up or to the left restores the full view",
         then({Press(L, 300, 145), Release(L, 200, 140)}), kFull},
        {"right drag moves the view by the distance dragged: up to 25 %",
         {Press(R, 300, 100), Move(340, 100), Move(340, 150), Release(R, 340, 150)},
         {-3, 37, 4, 25}},
        {"the move's last step is taken at the release",
         {Press(R, 300, 100), Release(R, 300, 120)},
         {1, 41, 1, 22}},
        {"a right press during a zoom changes nothing",
         {Press(L, 200, 40), Press(R, 250, 80), Move(300, 145), Release(R, 300, 145),
          Release(L, 300, 145)},
         zoomed},
        {"a double click restores the full view", then({DoubleClick(L, 300, 145)}), kFull},
        {"the second press of a right double click starts a move",
         {DoubleClick(R, 300, 100), Move(340, 100), Release(R, 340, 100)},
         {-3, 37, -1, 20}},
        {"the Home key restores the full view", then({kHome}), kFull},
        {"the Home key ends a zoom under way",
         {Press(L, 200, 40), kHome, Move(300, 145), Release(L, 300, 145)},
         kFull},
    };
    for (const auto& c : cases) {
        TChartNavigator navigator;
        navigator.SetFull(kFull);
        navigator.SetPlot(kPlot);
        for (const TChartInput& input : c.inputs) navigator.Handle(input);
        ExpectRanges(navigator.Ranges(), c.ranges, c.name);
        // Every sequence must leave no drag under way, including one where a Home key or a second
        // button arrives in the middle of a drag.
        EXPECT_FALSE(navigator.Dragging()) << c.name;
    }
}

TEST(ChartNavigatorTest, TheBandFollowsAZoomAndANewFullViewDropsIt) {
    TChartNavigator navigator;
    navigator.SetFull(kFull);
    navigator.SetPlot(kPlot);
    EXPECT_EQ(navigator.Handle(Press(L, 300, 145)), TChartMove::None);
    EXPECT_EQ(navigator.Handle(Move(200, 40)), TChartMove::None);
    EXPECT_TRUE(navigator.Zooming());
    // The band is the rectangle between the press and the pointer, normalised whichever way the
    // drag runs: (300, 145) to (200, 40) gives left 200, top 40, size 100 × 105.
    EXPECT_EQ(navigator.Band(), QRectF(200, 40, 100, 105));
    navigator.SetFull({1, 11, -1, 20});
    EXPECT_FALSE(navigator.Zooming());
    EXPECT_TRUE(navigator.Band().isEmpty());
    // Once SetFull has dropped the band, releasing that drag neither zooms nor moves the new full
    // view.
    EXPECT_EQ(navigator.Handle(Release(L, 400, 200)), TChartMove::None);
    ExpectRanges(navigator.Ranges(), {1, 11, -1, 20}, "new full view");

    // Zooms and the full view glide; a move follows the mouse at once.
    navigator.Handle(Press(L, 200, 40));
    EXPECT_EQ(navigator.Handle(Release(L, 300, 145)), TChartMove::Glide);
    navigator.Handle(Press(R, 200, 40));
    EXPECT_EQ(navigator.Handle(Move(210, 40)), TChartMove::Jump);
    // The move step already followed the pointer, so a release at the same point asks for no
    // further movement.
    EXPECT_EQ(navigator.Handle(Release(R, 210, 40)), TChartMove::None);
    EXPECT_EQ(navigator.Handle(kHome), TChartMove::Glide);
}

TEST(ChartNavigatorTest, SamplesAboveTheTopAreMarkedOncePerArrowWidth) {
    // 10 pixels a sample from x = 1 at the plot's left edge.
    const TAxisRanges view{1, 40, -1, 20};
    // Here 390 pixels cover the samples 1 to 40, so sample x sits at pixel 100 + (x − 1) × 10.
    // Samples 2 and 3 therefore fall at 110 and 120, closer together than the 12-pixel arrow
    // width.
    const QRectF plot(100, 20, 390, 210);
    const std::vector<QPointF> points{{1, 5},   {2, 25},  {3, 22}, {5, 20},
                                      {10, 30}, {20, 21}, {41, 50}};
    const std::vector<TOverTopMark> marks = OverTopMarks(points, view, plot, 12);
    // 20 is the top and not above it; 41 is right of the view; 2 and 3 share an arrow.
    ASSERT_EQ(marks.size(), 3u);
    const TOverTopMark want[] = {{110, 25}, {190, 30}, {290, 21}};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_DOUBLE_EQ(marks[i].x, want[i].x) << i;
        EXPECT_DOUBLE_EQ(marks[i].value, want[i].value) << i;
    }
    // With the view's top raised to 60, no point lies above it, so no mark is made.
    EXPECT_TRUE(OverTopMarks(points, {1, 40, -1, 60}, plot, 12).empty());
}

}  // namespace
}  // namespace kalvona::analyzer
