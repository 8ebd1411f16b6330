/*
 * Loads numbered pictures as RGB32 and draws picture-based controls through clipped copies that
 * set the opacity bits. Each BitmapWidget makes three fixed-size buffers at construction: its
 * slice of the window background, a copy of its picture, and the blended output. DrawBlended fills
 * the picture buffer, blends it with the background slice pixel by pixel into the output, then
 * copies the output to the window picture. DrawState copies a state picture straight to the
 * target. HitTest and UpdateHover only change the flag and level that the draws later read.
 */
#include "common/bitmap_widget.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ui/user_interface.h"

namespace kalvona {
namespace {

// Qt reads the unused top byte of an RGB32 picture as alpha when it draws the picture onto one
// that has alpha (a window's backing store, a grab), so pictures that reach the screen keep it
// at 0xFF. Only the blend's own output follows the 0x00RRGGBB rule; it is copied out with this.
constexpr std::uint32_t kOpaque = 0xFF000000u;

QImage ToRgb32(const QImage& image) {
    // A null image passes through unchanged, so later copies see it as missing and skip it.
    if (image.isNull() || image.format() == QImage::Format_RGB32) return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage BlankPixels(int width, int height) {
    // A zero or negative size becomes 1, so every widget gets a valid picture, filled black.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.fill(0u);
    return image;
}

}  // namespace

BitmapImage::BitmapImage(int resourceId) {
    QImage loaded(ResourcePath(resourceId));
    if (loaded.isNull()) {
        platform::CurrentUserInterface().ShowMessage("Loading Bitmap from resource error",
                                                     "Resource Error", platform::MessageIcon::None);
        return;
    }
    image_ = ToRgb32(loaded);
}

BitmapImage::BitmapImage(const QImage& image) : image_(ToRgb32(image)) {}

QString BitmapImage::ResourcePath(int resourceId) {
    return QStringLiteral(":/bitmaps/%1.png").arg(resourceId);
}

void CopyPixels(const QImage& source, int sourceX, int sourceY, int width, int height,
                QImage& target, int targetX, int targetY) {
    // Rows are read as 32-bit words, so a null picture or any other depth makes the copy do
    // nothing.
    if (source.isNull() || target.isNull() || source.depth() != 32 || target.depth() != 32) return;
    // Clip the rectangle against both pictures, moving both corners together.
    if (sourceX < 0) {
        width += sourceX;
        targetX -= sourceX;
        sourceX = 0;
    }
    if (sourceY < 0) {
        height += sourceY;
        targetY -= sourceY;
        sourceY = 0;
    }
    // Example: targetX = -3 with width 10 copies 7 pixels, starting 3 columns further into the
    // source.
    if (targetX < 0) {
        width += targetX;
        sourceX -= targetX;
        targetX = 0;
    }
    if (targetY < 0) {
        height += targetY;
        sourceY -= targetY;
        targetY = 0;
    }
    // With both corners now non-negative, the size is cut to what remains in both pictures; a
    // result of zero or less ends the copy.
    width = std::min({width, source.width() - sourceX, target.width() - targetX});
    height = std::min({height, source.height() - sourceY, target.height() - targetY});
    if (width <= 0 || height <= 0) return;
    for (int row = 0; row < height; ++row) {
        const auto* from =
            reinterpret_cast<const std::uint32_t*>(source.constScanLine(sourceY + row)) + sourceX;
        auto* to = reinterpret_cast<std::uint32_t*>(target.scanLine(targetY + row)) + targetX;
        int column = 0;
#if defined(__SSE2__)
        // Four pixels at a time: a frame of the positioning window copies a few hundred
        // thousand of them.
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
        for (; column + 4 <= width; column += 4) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + column));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + column), _mm_or_si128(pixels, opaque));
        }
#endif
        // Handles the leftover pixels, or every pixel without SSE2; the OR with kOpaque sets bits
        // 24-31 on both paths.
        for (; column < width; ++column) to[column] = from[column] | kOpaque;
    }
}

BitmapWidget::BitmapWidget(int x, int y, int w, int h, const QImage& background)
    : left(x),
      top(y),
      right(x + w),
      bottom(y + h),
      width(w),
      height(h),
      output_(BlankPixels(w, h)),
      background_(BlankPixels(w, h)),
      image_(BlankPixels(w, h)) {
    // Only the part of the background under the widget's rectangle is taken; any part of it lying
    // outside the background stays black.
    CopyPixels(ToRgb32(background), left, top, width, height, background_, 0, 0);
}

bool BitmapWidget::HitTest(int x, int y) {
    if (disabled || !Inside(x, y)) return false;
    checked = !checked;
    return true;
}

bool BitmapWidget::UpdateHover(int x, int y) {
    if (disabled || HoverFrozen()) return false;
    const bool inside = Inside(x, y);
    blendLevel = inside ? kHoverLevel : kNormalLevel;
    return inside;
}

std::uint32_t BitmapWidget::BlendPixel(std::uint32_t image, std::uint32_t background,
                                       std::uint8_t level) {
    // The weights sum to 255 while the shift divides by 256, so at level 255 a channel of 255
    // comes out as 254. Example: image 200, background 100, level 128 gives (25600 + 12700) >> 8 =
    // 149.
    const std::uint32_t imageWeight = level;
    const std::uint32_t backgroundWeight = 255u - level;
    std::uint32_t out = 0;
    for (const int shift : {16, 8, 0}) {
        const std::uint32_t i = (image >> shift) & 0xFFu;
        const std::uint32_t b = (background >> shift) & 0xFFu;
        // At most 255 × 255 before the shift: the result always fits its 8 bits.
        out |= ((i * imageWeight + b * backgroundWeight) >> 8) << shift;
    }
    return out;
}

void BitmapWidget::DrawBlended(QImage& target, const QImage& image) {
    if (disabled) blendLevel = kDisabledLevel;
    // A picture smaller than the widget, or a missing one, leaves the rest of image_ as the last
    // draw left it (black at first).
    CopyPixels(image, 0, 0, width, height, image_, 0, 0);
    const int columns = output_.width();
    for (int row = 0; row < output_.height(); ++row) {
        const auto* i = reinterpret_cast<const std::uint32_t*>(image_.constScanLine(row));
        const auto* b = reinterpret_cast<const std::uint32_t*>(background_.constScanLine(row));
        auto* out = reinterpret_cast<std::uint32_t*>(output_.scanLine(row));
        for (int column = 0; column < columns; ++column) {
            out[column] = BlendPixel(i[column], b[column], blendLevel);
        }
    }
    CopyPixels(output_, 0, 0, width, height, target, left, top);
}

void BitmapWidget::DrawState(QImage& target, const QImage& checkedImage,
                             const QImage& uncheckedImage, const QImage& disabledImage) const {
    // Disabled wins over checked; the chosen picture is copied as is, with no blend.
    const QImage& source = disabled ? disabledImage : checked ? checkedImage : uncheckedImage;
    CopyPixels(source, 0, 0, width, height, target, left, top);
}

}  // namespace kalvona
