// Pixel-level drawing of the positioning scene on its 820-pixel-wide 0x00RRGGBB back buffer:
// the blend, the anti-aliased line and the half-ring arc, written straight into the pixels;
// and the status line that names the rendering system in force.
#pragma once

#include <cstdint>
#include <string>

#include "positioning/sound/positional_device.h"

namespace kalvona::positioning {

// The back buffer: 820 × 820 pixels, rows top-down, row y starting at pixel y × 820.
inline constexpr int kBackBufferSide = 820;

// Colour `a` blended into pixel `b` with weight `w` (0 to 1) per channel:
// trunc(w × (a − b) + b), masked to 8 bits. The result is 0x00RRGGBB.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float w);

// The anti-aliased line from (x0, y0) to (x1, y1), one column (flat line) or row (steep line)
// at a time, with square-root weights on the two pixels the line falls between. A
// zero-length line still writes one column. No clipping: callers stay inside the buffer.
void DrawLine(std::uint32_t* pixels, float x0, float y0, float x1, float y1, std::uint32_t colour);

// A half-ring outline around (cx, cy) between radii `inner` and `outer`, from `start` degrees
// to start + 180 (angle 0 points down, angles grow towards the right), its middle direction
// start + 90.
void DrawArc(std::uint32_t* pixels, int cx, int cy, float start, float inner, float outer,
             std::uint32_t colour);

// The grey of a pan arc for an environment with share `share` (0 to 1): 235 − trunc(100 ×
// share) in all three channels, so the larger share draws darker.
std::uint32_t ArcGrey(float share);

// The second status line: the system's text alone without EAX, with the first environment's
// name in Eax2, with both environments' names in Eax3 and Eax4.
std::string SystemStatusLine(RenderMode mode, const char* systemText, const char* environment1Text,
                             const char* environment2Text);

}  // namespace kalvona::positioning
