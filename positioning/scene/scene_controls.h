// The scene's controls as plain state: the vertical faders (height, environment mix and the
// two pan directions) and the square placement pad, with the window-system services their
// mouse handling needs behind PointerControl. Drawing them is the view's business.
#pragma once

#include <cstdint>

namespace kalvona::positioning {

// A point in screen pixels (the pointer's own coordinates, not the window's).
struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// What the mouse handlers ask of the window system. The window implements it over its
// toolkit; tests record it.
class PointerControl {
  public:
    virtual ~PointerControl() = default;
    // Sends every mouse event to the window until released, wherever the pointer goes.
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    virtual ScreenPoint CursorPosition() = 0;
    // Moves the pointer. False when the window system does not let programs move it
    // (Wayland); nothing has moved then.
    virtual bool MoveCursor(ScreenPoint position) = 0;
    virtual void ShowCursor(bool visible) = 0;
};

// How a fader drag turns pointer movement into a value. Either way moving the pointer up by
// 5 pixels raises the value by 1, within 0 to the maximum.
enum class FaderDragMode {
    // The default. At the press the hidden pointer is moved to the screen row 5 × (maximum −
    // value), and the value follows the row: the top 500 rows of the screen span the whole
    // range, so the screen's edge never cuts a drag short. At the release the pointer goes
    // back to where it was pressed. Where the pointer cannot be moved the drag falls back to
    // RelativeMotion by itself.
    WarpPointer,
    // The value follows the pointer's movement since the press, as if the pointer had been
    // moved to that row; the pointer itself is never moved. Needed on Wayland.
    RelativeMotion,
};

// A vertical slider. Values run from 0 (bottom) to `maximum` (top).
struct Fader {
    float value = 0.0f;
    bool dragging = false;
    float maximum = 100.0f;
    bool disabled = false;  // ignores the mouse and is not drawn; keeps its value
    // The sensitive rectangle in window pixels; inside means strictly between the bounds.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int track = 330;               // track length in pixels, for placing the knob
    ScreenPoint savedCursor;       // where the pointer was pressed
    float dragAccumulator = 0.0f;  // the last pointer-derived distance from the top, 0 to maximum
    // The drag under way follows the pointer's movement since the press (RelativeMotion).
    bool relativeDrag = false;
    int dragStartRow = 0;  // the screen row that stood for the value at the press

    bool Contains(int x, int y) const { return x > left && x < right && y > top && y < bottom; }
    float Fraction() const { return value / maximum; }
};

// The square on which the emitter is placed in Manual movement. Each axis 0 to 506, centre
// (253, 253); one pixel of pointer movement moves the position by one unit.
struct PositionPad {
    static constexpr int kCentre = 253;

    int x = kCentre;
    int y = kCentre;
    bool dragging = false;
    bool disabled = false;
    int left = 8;
    int top = 47;
    int right = 514;
    int bottom = 553;
    int rangeX = 506;
    int rangeY = 506;
    ScreenPoint lastCursor;

    bool Contains(int px, int py) const {
        return px > left && px < right && py > top && py < bottom;
    }
};

}  // namespace kalvona::positioning
