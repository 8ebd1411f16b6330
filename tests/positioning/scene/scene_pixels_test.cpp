// The scene's pixel algorithms on a white back buffer: the blend, the anti-aliased line with
// its square-root weights, the pan arcs and their greys, and the system status line.
#include "positioning/scene/scene_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kalvona::positioning {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

class ScenePixelsTest : public ::testing::Test {
  protected:
    std::vector<std::uint32_t> buffer =
        std::vector<std::uint32_t>(kBackBufferSide * kBackBufferSide, kWhite);
    std::uint32_t& At(int x, int y) { return buffer[static_cast<size_t>(y * kBackBufferSide + x)]; }
    long Changed() const {
        return std::count_if(buffer.begin(), buffer.end(), [](auto p) { return p != kWhite; });
    }
};

TEST(Mix, BlendsEachChannelWithTruncation) {
    struct Case {
        std::uint32_t a, b;
        float w;
        std::uint32_t expected;
    };
    for (const Case& c :
         {Case{0x000000, kWhite, 1.0f, 0x000000}, Case{0x646464, kWhite, 0.0f, kWhite},
          Case{0x000000, kWhite, 0.5f, 0x7F7F7F}, Case{0xFF0000, 0x0000FF, 0.25f, 0x3F00BF},
          Case{0x123456, 0xFF123456, 1.0f, 0x123456}}) {
        EXPECT_EQ(Mix(c.a, c.b, c.w), c.expected) << std::hex << c.a << " into " << c.b;
    }
}

TEST_F(ScenePixelsTest, ZeroLengthLineWritesOneColumnOfTwoPixels) {
    DrawLine(buffer.data(), 100.5f, 200.25f, 100.5f, 200.25f, 0x000000);
    EXPECT_EQ(Changed(), 2);
    EXPECT_EQ(At(100, 200), 0x222222u);  // weight √0.75
    EXPECT_EQ(At(100, 201), 0x7F7F7Fu);  // weight √0.25
}

TEST_F(ScenePixelsTest, SlopedLineUsesSquareRootWeightsAndIgnoresDirection) {
    DrawLine(buffer.data(), 0.0f, 10.0f, 4.0f, 12.0f, 0x000000);
    const auto forward = buffer;
    // Column 1 crosses at y 10.75: √0.25 above, √0.75 below.
    EXPECT_EQ(At(1, 10), 0x7F7F7Fu);
    EXPECT_EQ(At(1, 11), 0x222222u);
    EXPECT_EQ(Changed(), 8);  // columns 0 to 3, two pixels each
    std::fill(buffer.begin(), buffer.end(), kWhite);
    DrawLine(buffer.data(), 4.0f, 12.0f, 0.0f, 10.0f, 0x000000);
    EXPECT_EQ(buffer, forward);
}

TEST_F(ScenePixelsTest, SteepLineWalksRows) {
    DrawLine(buffer.data(), 20.0f, 10.0f, 20.0f, 20.0f, 0x646464);
    EXPECT_EQ(Changed(), 10);  // rows 10 to 19, the right-hand pixel at weight 0
    for (int row = 10; row < 20; ++row) EXPECT_EQ(At(20, row), 0x646464u) << row;
}

TEST(ArcGrey, LargerShareDrawsDarker) {
    // The mix fader at its maximum: the first environment's share 1, the second's 0.
    EXPECT_EQ(ArcGrey(1.0f), 0x878787u);
    EXPECT_EQ(ArcGrey(0.0f), 0xEBEBEBu);
    EXPECT_EQ(ArcGrey(0.5f), 0xB9B9B9u);
}

TEST_F(ScenePixelsTest, ArcStartingAt90DegreesCoversTheUpperHalf) {
    const std::uint32_t grey = ArcGrey(1.0f);
    DrawArc(buffer.data(), 260, 299, 90.0f, 162.0f, 250.0f, grey);
    long below = 0;
    long above = 0;
    std::uint32_t darkest = kWhite;
    for (int y = 0; y < kBackBufferSide; ++y) {
        for (int x = 0; x < kBackBufferSide; ++x) {
            if (At(x, y) == kWhite) continue;
            (y > 300 ? below : above) += 1;
            darkest = std::min(darkest, At(x, y));
            EXPECT_EQ(At(x, y) & 0xFF, (At(x, y) >> 16) & 0xFF);  // grey only
        }
    }
    EXPECT_EQ(below, 0);
    EXPECT_GT(above, 2 * 500);  // the half circle of radius 250 and both radial lines
    EXPECT_LE(darkest & 0xFF, (grey & 0xFF) + 2);
    EXPECT_NE(At(260, 49) & At(260, 50) & At(259, 49) & At(259, 50), kWhite);  // top
    EXPECT_NE(At(460, 299) & At(460, 298), kWhite);                            // right radial line
    EXPECT_NE(At(60, 299) & At(60, 298), kWhite);                              // left radial line
}

TEST(SystemStatusLine, NamesTheEnvironmentsOfTheEaxSystems) {
    const char* eax3 = RenderModeText(RenderMode::Eax3);
    EXPECT_EQ(SystemStatusLine(RenderMode::Eax3, eax3, "Generic", "Room"),
              "Direct Sound 3D + EAX3 (Generic, Room)");
    EXPECT_EQ(
        SystemStatusLine(RenderMode::Eax2, RenderModeText(RenderMode::Eax2), "Generic", "Room"),
        "Direct Sound 3D + EAX2 (Generic)");
    EXPECT_EQ(SystemStatusLine(RenderMode::Software3D, RenderModeText(RenderMode::Software3D),
                               "Generic", "Room"),
              RenderModeText(RenderMode::Software3D));
}

}  // namespace
}  // namespace kalvona::positioning
