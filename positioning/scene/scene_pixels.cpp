#include "positioning/scene/scene_pixels.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace kalvona::positioning {

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float w) {
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFFu);
        const float cb = static_cast<float>((b >> shift) & 0xFFu);
        // Truncation towards zero, then the low 8 bits, as the channel arithmetic wraps.
        const auto channel = static_cast<std::int32_t>(w * (ca - cb) + cb);
        result |= (static_cast<std::uint32_t>(channel) & 0xFFu) << shift;
    }
    return result;
}

namespace {

// Writes the pair of pixels one step of the line covers. `along` is the column (flat) or
// row (steep); `across` the float position on the other axis.
void Plot(std::uint32_t* pixels, bool steep, int along, float across, std::uint32_t colour) {
    const int u = static_cast<int>(across);
    const float f = across - static_cast<float>(u);
    std::uint32_t* first =
        steep ? &pixels[along * kBackBufferSide + u] : &pixels[u * kBackBufferSide + along];
    std::uint32_t* second = steep ? first + 1 : first + kBackBufferSide;
    *first = Mix(colour, *first, std::sqrt(1.0f - f));
    *second = Mix(colour, *second, std::sqrt(f));
}

}  // namespace

void DrawLine(std::uint32_t* pixels, float x0, float y0, float x1, float y1, std::uint32_t colour) {
    const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
    // In the walking axis ("a") and the other one ("b").
    float as = steep ? y0 : x0;
    float bs = steep ? x0 : y0;
    float ae = steep ? y1 : x1;
    float be = steep ? x1 : y1;
    if (ae < as) {
        std::swap(as, ae);
        std::swap(bs, be);
    }
    // A zero-length line has no slope; its one step draws at the start.
    const float k = ae != as ? (be - bs) / (ae - as) : 0.0f;
    const int first = static_cast<int>(as);
    const int last = static_cast<int>(ae);
    float b = bs + (static_cast<float>(first) + 0.5f - as) * k;
    int i = first;
    do {
        Plot(pixels, steep, i, b, colour);
        b += k;
        ++i;
    } while (i < last);
}

void DrawArc(std::uint32_t* pixels, int cx, int cy, float start, float inner, float outer,
             std::uint32_t colour) {
    constexpr float kRadians = 3.14159265358979f / 180.0f;
    const float x = static_cast<float>(cx);
    const float y = static_cast<float>(cy);
    auto pointX = [&](float angle, float r) { return x + r * std::sin(angle * kRadians); };
    auto pointY = [&](float angle, float r) { return y + r * std::cos(angle * kRadians); };
    // Segments between the outer points 2 degrees apart; the first has length 0 and the
    // last ends at start + 180.
    float previous = start;
    float angle = start;
    for (; angle < start + 181.0f; angle += 2.0f) {
        DrawLine(pixels, pointX(previous, outer), pointY(previous, outer), pointX(angle, outer),
                 pointY(angle, outer), colour);
        previous = angle;
    }
    DrawLine(pixels, pointX(previous, inner), pointY(previous, inner), pointX(previous, outer),
             pointY(previous, outer), colour);
    DrawLine(pixels, pointX(start, inner), pointY(start, inner), pointX(start, outer),
             pointY(start, outer), colour);
}

std::uint32_t ArcGrey(float share) {
    const std::uint32_t g =
        static_cast<std::uint32_t>(235 - static_cast<std::int32_t>(100.0f * share)) & 0xFFu;
    return g << 16 | g << 8 | g;
}

std::string SystemStatusLine(RenderMode mode, const char* systemText, const char* environment1Text,
                             const char* environment2Text) {
    char line[256];
    switch (mode) {
        case RenderMode::Eax2:
            std::snprintf(line, sizeof line, "%s (%s)", systemText, environment1Text);
            return line;
        case RenderMode::Eax3:
        case RenderMode::Eax4:
            std::snprintf(line, sizeof line, "%s (%s, %s)", systemText, environment1Text,
                          environment2Text);
            return line;
        default:
            return systemText;
    }
}

}  // namespace kalvona::positioning
