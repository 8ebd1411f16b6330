// Drawing helpers shared by the pictures of every program: the suite's colours, fonts, picture
// creation and the recurring shapes (button faces, check boxes, icon plates).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace kalvona::artwork {

// The suite's palette: a light grey-green desk, a deep green for controls and accents.
namespace palette {
inline const QColor kDeskTop{0xEC, 0xF1, 0xE9};
inline const QColor kDeskBottom{0xC6, 0xD3, 0xC2};
inline const QColor kBandTop{0xDA, 0xE4, 0xD6};
inline const QColor kBandBottom{0xC3, 0xD1, 0xBF};
inline const QColor kEtchDark{0x9F, 0xB3, 0x9B};
inline const QColor kEtchLight{0xF7, 0xFA, 0xF5};
inline const QColor kGreenLight{0x4A, 0x8A, 0x57};
inline const QColor kGreen{0x2F, 0x66, 0x3C};
inline const QColor kGreenDark{0x1B, 0x40, 0x24};
inline const QColor kInk{0x1E, 0x2A, 0x20};
inline const QColor kMuted{0x6E, 0x80, 0x6B};
}  // namespace palette

// An opaque picture (RGB32, as the programs' bitmaps are 24-bit) filled with `fill`.
QImage NewPicture(int width, int height, const QColor& fill = Qt::black);
// A picture with transparency, for icons.
QImage NewIcon(int size);

// Liberation Sans (metric-compatible with Arial; present wherever the suite builds) at a pixel
// size, bold or not, with letter spacing in pixels.
QFont SansFont(int pixelSize, bool bold = false, qreal letterSpacing = 0.0);

// A painter with antialiasing for shapes and text.
void PrepareForDrawing(QPainter& painter);

// A vertical linear gradient from `top` to `bottom` over `rect`.
QLinearGradient VerticalGradient(const QRectF& rect, const QColor& top, const QColor& bottom);

// A rounded button face with a deep green body, a highlight along its top edge, a dark rim and
// `label` centred in white; drawn into `rect` of a picture whose pixels outside the rounded
// body already show what lies under the button.
void DrawButtonFace(QPainter& painter, const QRectF& rect, qreal radius, const QString& label,
                    const QFont& font);

// A check box square filling `size` × `size` pixels: `enabled` boxes white with a deep green
// rim, disabled ones grey; `checked` adds a tick.
QImage CheckBoxPicture(int size, bool checked, bool enabled);

// The rounded plate that every program icon stands on, filling a `size` picture.
void DrawIconPlate(QPainter& painter, int size, const QColor& top, const QColor& bottom);

}  // namespace kalvona::artwork
