// The scene's image buttons explain themselves in tooltips.
#include "positioning/window/scene_button_tips.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kalvona::positioning {
namespace {

TEST(SceneButtonTips, EveryButtonHasItsOwnTipOverItsPlaceAndNothingElseHasOne) {
    std::set<std::string> tips;
    for (int i = 0; i < kSceneButtonCount; ++i) {
        const auto id = static_cast<SceneButtonId>(i);
        const SceneButtonPlace& place = ButtonPlace(id);
        const std::string tip = SceneButtonTip(id);
        EXPECT_FALSE(tip.empty()) << i;
        tips.insert(tip);
        EXPECT_EQ(SceneTipAt(place.left + place.width / 2, place.top + place.height / 2), tip) << i;
    }
    EXPECT_EQ(tips.size(), static_cast<std::size_t>(kSceneButtonCount));
    // The pad and the background have none.
    EXPECT_EQ(SceneTipAt(100, 100), "");
    EXPECT_EQ(SceneTipAt(534, 540), "");
}

}  // namespace
}  // namespace kalvona::positioning
