// The positioning test's scene: a plane seen from above with the listener in its middle and
// one emitter that the user places on the pad or lets orbit. Scene holds the controls and
// the selections, turns them and a phase into the emitter's position and obstacle amounts
// each frame, and hands these to the positional device. It draws nothing: each frame's
// results go into a FrameRecord, which the view draws (through FrameView, at the point of
// the frame where the picture is made, before the position is sent).
//
// All coordinates are window pixels of the 820 × 616 client area unless stated; positions
// sent to the device are in metres, one unit of the pad's half-width per metre.
#pragma once

#include <cstdint>
#include <optional>

#include "positioning/scene/scene_controls.h"
#include "positioning/scene/scene_geometry.h"
#include "positioning/sound/positional_device.h"

namespace kalvona::positioning {

enum class MovementMode : std::uint32_t {
    Manual = 0,     // the pad places the emitter, the height fader its height
    RotateXY = 1,   // a horizontal orbit at the fader's height
    RotateZ = 2,    // the pad's place, the height going up and down
    RotateXYZ = 3,  // a tilted orbit: the height follows the left-right position
};

// "Manual", "Rotate XY", "Rotate Z", "Rotate XYZ": menu items and status text.
const char* MovementModeText(MovementMode movement);

// What one frame computed, for the view.
struct FrameRecord {
    // False: the emitter does not play; the view shows its idle picture and nothing below
    // is meaningful.
    bool playing = false;
    MovementMode movement = MovementMode::Manual;
    float phase = 0.0f;
    // The emitter's position: X screen right, Y screen down, Z the height (metres). It is
    // sent to the device as (X, Z, Y).
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    // The drawn orbit's radius in units of kOrbitRadius (the pad's distance from its
    // centre, 0.999 at most; 1 at the centre and outside the rotating modes).
    float orbitScale = 1.0f;
    // The emitter's pixel.
    int px = kListenerX;
    int py = kListenerY;
    float azimuth = 0.0f;    // degrees, see Azimuth
    float panAngle1 = 0.0f;  // degrees
    float panAngle2 = 0.0f;
    // The amounts sent this frame; none for a kind that was not sent. With exclusion on,
    // `occlusion` holds the 1 − exclusion that went with it.
    std::optional<float> occlusion;
    std::optional<float> obstruction;
    std::optional<float> exclusion;
};

// The view's side of a frame.
class FrameView {
  public:
    virtual ~FrameView() = default;
    // The emitter does not play: background, buttons and status texts only.
    virtual void DrawIdle() = 0;
    // A playing frame, after the obstacle amounts were sent and before the position is.
    virtual void DrawFrame(const FrameRecord& frame) = 0;
};

// What a mouse move did (OnMouseMove), so the window can freeze or update its hover.
enum class MouseMoveResult {
    HeightDrag,  // the height fader moved; the next frame uses it
    MixDrag,     // the mix fader moved; environments and pans were sent
    PanDrag,     // a pan fader moved; pans were sent
    PadDrag,     // the pad moved
    NoDrag,      // nothing is dragged: update hover highlights and the cursor shape
};

class Scene {
  public:
    // Neither is owned; both must outlive the scene.
    Scene(PositionalDevice& device, PointerControl& pointer);

    // One frame at movement phase `phase` (one revolution per 1.0). Returns true when the
    // emitter plays (the caller then advances the phase); false leaves everything as it was
    // and only asks `view` for its idle picture.
    bool Frame(float phase, FrameView* view = nullptr);
    const FrameRecord& lastFrame() const { return lastFrame_; }

    // Mouse handlers; x, y are window coordinates of the event, drags read the pointer.
    // Each returns whether it acted.
    bool FaderMouseDown(Fader& fader, int x, int y);
    bool FaderMouseMove(Fader& fader);
    void FaderMouseUp(Fader& fader);
    bool PadMouseDown(int x, int y);
    bool PadMouseMove();
    void PadMouseUp();
    // Ends every drag: the button went up or the window lost the focus.
    void EndDrags();
    // Double click: the enabled faders under the point go to 50, the pad to its centre.
    void ResetControls(int x, int y);
    // The routing of a mouse move: height fader, mix fader, pan faders, pad, in this order.
    MouseMoveResult OnMouseMove();
    // Sends the environments, their mix and the pans the faders show now: what a device that
    // was opened anew must be told again (the EAX dispatch ignores what the mode has not).
    void ResendReverb();

    // Controls, with their start values.
    Fader heightFader;  // height = (value − 50) × 0.04 metres
    Fader mixFader;     // share of environment 2 = 1 − value/maximum; also the pan magnitude
    Fader panFader1;    // pan angle 1 = value/maximum × 360 + 90 degrees
    Fader panFader2;
    PositionPad pad;
    FaderDragMode faderDragMode = FaderDragMode::WarpPointer;

    // Selections, kept by the window's commands.
    MovementMode movement = MovementMode::Manual;
    bool occlusionOn = false;  // at most one of the three is on
    bool obstructionOn = false;
    bool exclusionOn = false;
    std::uint32_t environment1 = 0;
    std::uint32_t environment2 = 0;

    // Recomputed by every playing frame.
    float panAngle1 = 0.0f;
    float panAngle2 = 0.0f;
    float azimuth = 0.0f;

  private:
    // The emitter's place at `phase` for the movement in force (the frame's X, Y, Z and orbit
    // scale); a vertical movement carries the height fader's knob along.
    void PlaceEmitter(float phase, FrameRecord& frame);
    // Each obstacle switched on: its amount for the emitter at the frame's pixel, sent to the
    // device and kept in the frame.
    void SendObstacles(FrameRecord& frame);
    void SendReverbPan();

    PositionalDevice& device_;
    PointerControl& pointer_;
    FrameRecord lastFrame_;
};

}  // namespace kalvona::positioning
