// Picture-drawn controls of the sound programs' custom-drawn windows: numbered pictures from the
// program's resources (BitmapImage) and rectangular buttons and check boxes drawn from them
// (BitmapWidget). The windows do the hit testing and drawing by calling the widgets; the widgets
// have no handlers of their own.
//
// Pixels are QImage::Format_RGB32, one 32-bit word per pixel with red in bits 16-23, green in
// 8-15 and blue in 0-7, rows from the top. The blend works on 0x00RRGGBB values and its output
// has bits 24-31 clear; copies into other pictures set those bits, which Qt reads as opacity.
// Every copy clips to both pictures and copies nothing from a picture that failed to load, so a
// missing picture leaves its place blank.
#pragma once

#include <QImage>
#include <cstdint>

namespace kalvona {

// One numbered picture of the program's resources, ":/bitmaps/<id>.png", converted to RGB32.
class BitmapImage {
  public:
    // Loads picture `resourceId`. When it cannot be loaded the user is told once ("Loading
    // Bitmap from resource error", "Resource Error", through the user-interface seam) and the
    // image stays empty; the program goes on.
    explicit BitmapImage(int resourceId);
    // A picture the caller already has (converted to RGB32; a null image counts as missing).
    explicit BitmapImage(const QImage& image);

    // The picture; a null image when it could not be loaded.
    const QImage& Image() const { return image_; }
    bool Loaded() const { return !image_.isNull(); }

    // Resource path of picture `resourceId`.
    static QString ResourcePath(int resourceId);

  private:
    QImage image_;
};

// Copies `width` × `height` pixels from (`sourceX`, `sourceY`) of `source` to (`targetX`,
// `targetY`) of `target`, clipped to both pictures; nothing when `source` is null. Both must be
// RGB32; the copied pixels get bits 24-31 set (opaque). Allocates nothing unless `target`
// shares its pixels with another QImage.
void CopyPixels(const QImage& source, int sourceX, int sourceY, int width, int height,
                QImage& target, int targetX, int targetY);

// One picture-drawn control: a button (drawn with DrawBlended, its picture blended over the
// window's background by the hover level) or a check box (drawn with DrawState).
class BitmapWidget {
  public:
    // Weight of the picture in the blend, out of 256: the normal look, under the pointer, and
    // disabled.
    static constexpr std::uint8_t kNormalLevel = 128;
    static constexpr std::uint8_t kHoverLevel = 255;
    static constexpr std::uint8_t kDisabledLevel = 32;

    // The widget at (`left`, `top`) of `width` × `height` pixels (at least 1 × 1). It keeps the
    // part of `background` (the window's background picture) that lies under it. The three
    // pixel buffers are made here, once: drawing never allocates.
    BitmapWidget(int left, int top, int width, int height, const QImage& background);
    virtual ~BitmapWidget() = default;
    BitmapWidget(const BitmapWidget&) = delete;
    BitmapWidget& operator=(const BitmapWidget&) = delete;

    // Strictly inside on all four sides: left < x < right and top < y < bottom.
    bool Inside(int x, int y) const { return left < x && x < right && top < y && y < bottom; }

    // A point inside an enabled widget flips `checked` and gives true; otherwise false and
    // nothing changes.
    bool HitTest(int x, int y);

    // For an enabled widget whose hover is not frozen: `blendLevel` becomes kHoverLevel when the
    // point is inside and kNormalLevel otherwise, and the result tells whether it was inside.
    // Otherwise false, `blendLevel` unchanged.
    bool UpdateHover(int x, int y);

    // The button look: a disabled widget first takes kDisabledLevel (kept until an enabled
    // widget's next UpdateHover); then the top-left `width` × `height` pixels of `image` are
    // blended over the background at `blendLevel` and the result is copied to `target` at
    // (`left`, `top`).
    void DrawBlended(QImage& target, const QImage& image);

    // The check-box look: copies the top-left `width` × `height` pixels of `disabledImage` if
    // `disabled`, else of `checkedImage` if `checked`, else of `uncheckedImage`, to `target` at
    // (`left`, `top`). The blend level plays no part.
    void DrawState(QImage& target, const QImage& checkedImage, const QImage& uncheckedImage,
                   const QImage& disabledImage) const;

    // One channel-wise blend: for red (bits 16-23), green (8-15) and blue (0-7),
    // (image × level + background × (255 − level)) >> 8; bits 24-31 are 0.
    static std::uint32_t BlendPixel(std::uint32_t image, std::uint32_t background,
                                    std::uint8_t level);

    // The last blended picture (what DrawBlended copied to the target).
    const QImage& Output() const { return output_; }
    const QImage& Background() const { return background_; }

    // For a check box its state; flipped by every hit (a button's has no meaning).
    bool checked = false;
    // Takes no hits and no hover and draws with the disabled look.
    bool disabled = false;
    // Client coordinates; right and bottom are exclusive.
    const int left;
    const int top;
    const int right;
    const int bottom;
    const int width;
    const int height;
    std::uint8_t blendLevel = kNormalLevel;

  protected:
    // A widget whose hover is frozen keeps its blend level on pointer moves (the positioning
    // program freezes its buttons' highlights during a fader drag). Never frozen here.
    virtual bool HoverFrozen() const { return false; }

  private:
    QImage output_;
    QImage background_;
    QImage image_;
};

}  // namespace kalvona
