// The picture-drawn controls: the strict inside test, hits and hover levels, the integer blend
// and the copies behind drawing.
#include "common/bitmap_widget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/recording_user_interface.h"

namespace kalvona {
namespace {

// Keeps only the three colour channels, because copies into a target set the top byte and the
// blend clears it.
constexpr std::uint32_t kRgb = 0x00FFFFFFu;

// Reads the 32-bit word at (x, y) straight from the scan line, which holds only for the 32-bit
// pictures these tests build.
std::uint32_t PixelAt(const QImage& image, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
}

// A picture whose every pixel tells where it lies: red = x, green = y, blue = 0x5A.
QImage CoordinatePicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The word is written directly so every bit is exact; x and y must stay below 256 or
            // they spill into the next channel.
            reinterpret_cast<std::uint32_t*>(picture.scanLine(y))[x] =
                0xFF000000u | static_cast<std::uint32_t>(x) << 16 |
                static_cast<std::uint32_t>(y) << 8 | 0x5Au;
        }
    }
    return picture;
}

// Makes a picture of one colour, used as a plain target or as a widget's picture.
QImage Filled(int width, int height, std::uint32_t pixel) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(pixel);
    return picture;
}

TEST(BitmapWidget, BlendsEachChannelInIntegersWithTheTopByteClear) {
    struct Case {
        std::uint32_t image;
        std::uint32_t background;
        std::uint8_t level;
        std::uint32_t expected;
    };
    // The expected values follow (image·level + background·(255−level)) / 256 per channel, rounded
    // down: for 0x10 over 0x40 at 32, (16·32 + 64·223) / 256 = 14784 / 256 = 57 = 0x39.
    const Case cases[] = {
        // A white picture under the pointer shows at 255/256 of its brightness.
        {0xFFFFFF, 0x000000, 255, 0xFEFEFE},
        {0xFFFFFF, 0x123456, 255, 0xFEFEFE},
        {0xFFFFFF, 0xFFFFFF, 255, 0xFEFEFE},
        // Normal: an even mix, each channel rounded down.
        {0xFFFFFF, 0x000000, 128, 0x7F7F7F},
        {0x000000, 0xFFFFFF, 128, 0x7E7E7E},
        // Disabled: mostly background; channels do not bleed into each other.
        {0x102030, 0x405060, 32, 0x394959},
        // Whatever the top bytes of the inputs hold, the output's is 0.
        {0xFF102030, 0xFF405060, 32, 0x394959},
        {0xAB000000, 0xCD000000, 255, 0x000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BitmapWidget::BlendPixel(c.image, c.background, c.level), c.expected)
            << std::hex << c.image << " over " << c.background << " at " << std::dec
            << int{c.level};
    }
}

TEST(BitmapWidget, HitsOnlyStrictlyInside12Of13ColumnsAndRows) {
    BitmapWidget box(20, 210, 13, 13, QImage());
    EXPECT_EQ(box.right, 33);
    EXPECT_EQ(box.bottom, 223);
    std::vector<int> hitColumns;
    std::vector<int> hitRows;
    // A row through the middle (y 216) and a column through the middle (x 26) are scanned from
    // five pixels before the near edge to past the far one.
    for (int i = 15; i < 40; ++i) {
        if (box.HitTest(i, 216)) hitColumns.push_back(i);
        if (box.HitTest(26, 205 + i - 15)) hitRows.push_back(205 + i - 15);
    }
    std::vector<int> columns;
    std::vector<int> rows;
    // Both ends miss: x 20 and y 210 lie on the widget's edge yet take no hit, as do right 33 and
    // bottom 223, so 12 of the 13 columns and rows hit.
    for (int i = 21; i <= 32; ++i) columns.push_back(i);
    for (int i = 211; i <= 222; ++i) rows.push_back(i);
    EXPECT_EQ(hitColumns, columns);
    EXPECT_EQ(hitRows, rows);
}

TEST(BitmapWidget, HitsFlipCheckedAndADisabledWidgetTakesNone) {
    BitmapWidget box(20, 210, 13, 13, QImage());
    // Each hit flips checked, so two hits at the centre leave it where it began, and a miss on the
    // left edge leaves it alone.
    EXPECT_TRUE(box.HitTest(26, 216));
    EXPECT_TRUE(box.checked);
    EXPECT_TRUE(box.HitTest(26, 216));
    EXPECT_FALSE(box.checked);
    EXPECT_FALSE(box.HitTest(20, 216));
    EXPECT_FALSE(box.checked);

    box.checked = true;
    box.disabled = true;
    // A disabled widget reports no hit and keeps its checked state.
    EXPECT_FALSE(box.HitTest(26, 216));
    EXPECT_TRUE(box.checked);
}

TEST(BitmapWidget, HoverLevelsAndTheDisabledLook) {
    BitmapWidget button(250, 318, 140, 20, QImage());
    EXPECT_EQ(button.blendLevel, 128);
    // UpdateHover answers whether the point is strictly inside and sets the level to 255 inside
    // and back to 128 outside.
    EXPECT_TRUE(button.UpdateHover(300, 328));
    EXPECT_EQ(button.blendLevel, 255);
    EXPECT_FALSE(button.UpdateHover(250, 328));  // the left edge is outside
    EXPECT_EQ(button.blendLevel, 128);

    QImage target = Filled(450, 450, 0xFF000000u);
    const QImage picture = Filled(140, 20, 0xFFFFFFFFu);
    button.UpdateHover(300, 328);
    button.disabled = true;
    button.DrawBlended(target, picture);
    // After a draw while disabled the level reads 32.
    EXPECT_EQ(button.blendLevel, 32);
    // A disabled widget's level stays until it is enabled and hovered again.
    EXPECT_FALSE(button.UpdateHover(300, 328));
    EXPECT_EQ(button.blendLevel, 32);
    button.disabled = false;
    button.UpdateHover(0, 0);
    EXPECT_EQ(button.blendLevel, 128);
}

TEST(BitmapWidget, BlendsItsPictureOverTheBackgroundUnderIt) {
    const QImage background = CoordinatePicture(64, 48);
    // The widget keeps a copy of the 6×4 region of the background at its own place; the coordinate
    // picture lets each kept pixel be traced to (10+x, 20+y).
    BitmapWidget button(10, 20, 6, 4, background);
    // The widget keeps the background from its own place.
    EXPECT_EQ(PixelAt(button.Background(), 0, 0) & kRgb, PixelAt(background, 10, 20) & kRgb);
    EXPECT_EQ(PixelAt(button.Background(), 5, 3) & kRgb, PixelAt(background, 15, 23) & kRgb);

    QImage target = Filled(64, 48, 0xFF000000u);
    const QImage picture = Filled(20, 20, 0xFFFFFFFFu);  // larger than the widget: cut
    // Each draw blends against the kept background, not the target's current pixels, so the second
    // draw's result does not depend on the first.
    for (const std::uint8_t level : {std::uint8_t{255}, std::uint8_t{128}}) {
        button.blendLevel = level;
        button.DrawBlended(target, picture);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                const std::uint32_t expected =
                    BitmapWidget::BlendPixel(0xFFFFFF, PixelAt(background, 10 + x, 20 + y), level);
                // Output is compared whole because the blend leaves its top byte clear; the target
                // is masked because the copy sets that byte.
                EXPECT_EQ(PixelAt(button.Output(), x, y), expected);
                EXPECT_EQ(PixelAt(target, 10 + x, 20 + y) & kRgb, expected);
            }
        }
    }
    // Outside its rectangle the target is untouched.
    EXPECT_EQ(PixelAt(target, 9, 20) & kRgb, 0u);
    EXPECT_EQ(PixelAt(target, 16, 20) & kRgb, 0u);
    EXPECT_EQ(PixelAt(target, 10, 24) & kRgb, 0u);
}

TEST(BitmapWidget, DrawStatePicksThePictureByStateAndIgnoresTheLevel) {
    const QImage checkedPicture = Filled(13, 13, 0xFF00AA00u);
    const QImage uncheckedPicture = Filled(13, 13, 0xFFFFFFFFu);
    const QImage disabledPicture = Filled(13, 13, 0xFF888888u);
    BitmapWidget box(2, 3, 13, 13, QImage());
    struct Case {
        bool checked;
        bool disabled;
        std::uint8_t level;
        std::uint32_t expected;
    };
    // Disabled wins over checked and the level never matters; the picture covers exactly the 13×13
    // square from (2,3) to (14,15).
    const Case cases[] = {
        {true, false, 128, 0x00AA00}, {false, false, 255, 0xFFFFFF}, {true, true, 32, 0x888888},
        {false, true, 255, 0x888888}, {true, false, 32, 0x00AA00},
    };
    for (const Case& c : cases) {
        QImage target = Filled(20, 20, 0xFF000000u);
        box.checked = c.checked;
        box.disabled = c.disabled;
        box.blendLevel = c.level;
        box.DrawState(target, checkedPicture, uncheckedPicture, disabledPicture);
        EXPECT_EQ(PixelAt(target, 2, 3) & kRgb, c.expected);
        EXPECT_EQ(PixelAt(target, 14, 15) & kRgb, c.expected);
        EXPECT_EQ(PixelAt(target, 15, 15) & kRgb, 0u);
        EXPECT_EQ(PixelAt(target, 2, 2) & kRgb, 0u);
    }
}

TEST(BitmapWidget, CopiesClipToBothPicturesAndAreOpaque) {
    const QImage source = CoordinatePicture(8, 8);
    QImage target = Filled(10, 10, 0xFF000000u);
    // Partly off the target's top-left and the source's bottom-right.
    CopyPixels(source, 4, 4, 8, 8, target, -2, -1);
    // Target (0,0) takes source (4+2, 4+1) = (6,5), since the negative target offset moves the
    // source start; the 8×8 request from (4,4) is cut to what the source holds, ending at source
    // (7,7) on target (1,2).
    EXPECT_EQ(PixelAt(target, 0, 0), PixelAt(source, 6, 5));
    EXPECT_EQ(PixelAt(target, 1, 2), PixelAt(source, 7, 7));
    EXPECT_EQ(PixelAt(target, 2, 0) & kRgb, 0u);
    EXPECT_EQ(PixelAt(target, 0, 3) & kRgb, 0u);
    // The blend's 0x00RRGGBB output arrives with its top byte set.
    QImage clear = Filled(2, 2, 0x00123456u);
    CopyPixels(clear, 0, 0, 2, 2, target, 8, 8);
    EXPECT_EQ(PixelAt(target, 9, 9), 0xFF123456u);
    // Nothing comes from a missing picture.
    CopyPixels(QImage(), 0, 0, 10, 10, target, 0, 0);
    EXPECT_EQ(PixelAt(target, 9, 9), 0xFF123456u);
}

TEST(BitmapImage, AMissingPictureIsReportedOnceAndLeftBlank) {
    test::RecordingUserInterface ui;
    test::ScopedUserInterface scoped(ui);
    // A load that fails shows exactly one box through the recording interface, with an Ok button.
    const BitmapImage missing(9999);
    EXPECT_FALSE(missing.Loaded());
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Loading Bitmap from resource error");
    EXPECT_EQ(ui.Messages()[0].title, "Resource Error");
    EXPECT_EQ(ui.Messages()[0].buttons, platform::MessageButtons::Ok);

    // Drawing from it changes nothing.
    QImage target = Filled(20, 20, 0xFF336699u);
    BitmapWidget box(2, 3, 13, 13, QImage());
    // Drawing from the empty image leaves every target pixel as it was and raises no second
    // message.
    box.DrawState(target, missing.Image(), missing.Image(), missing.Image());
    EXPECT_EQ(PixelAt(target, 5, 5), 0xFF336699u);
    EXPECT_EQ(ui.Messages().size(), 1u);
}

}  // namespace
}  // namespace kalvona
