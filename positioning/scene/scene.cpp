/*
 * Turns the pad, the height fader, the movement mode and a phase into the emitter's position each
 * frame. From that position it derives the emitter's pixel and azimuth, and it sends the obstacle
 * amounts, the position and the reverb settings to the device. It also routes mouse presses, moves
 * and releases to the faders and the pad. Every Down handler captures and hides the pointer
 * through PointerControl, and every Up handler releases and shows it again.
 */
#include "positioning/scene/scene.h"

#include <cmath>

#include "positioning/sound/eax_environments.h"

namespace kalvona::positioning {

using namespace platform;

const char* MovementModeText(MovementMode movement) {
    switch (movement) {
        case MovementMode::Manual:
            return "Manual";
        case MovementMode::RotateXY:
            return "Rotate XY";
        case MovementMode::RotateZ:
            return "Rotate Z";
        case MovementMode::RotateXYZ:
            return "Rotate XYZ";
    }
    return "";
}

namespace {

Fader MakeFader(int left, int top, int right, int bottom, float value) {
    Fader fader;
    fader.left = left;
    fader.top = top;
    fader.right = right;
    fader.bottom = bottom;
    fader.value = value;
    return fader;
}

// The value's share of the maximum, in degrees, offset by 90: the start value 25 of 100 gives 180,
// and 75 gives 360.
float PanAngle(const Fader& fader) {
    return fader.value / fader.maximum * 360.0f + 90.0f;
}

// The rows per unit of fader value while dragging.
constexpr float kRowsPerUnit = 5.0f;

}  // namespace

Scene::Scene(PositionalDevice& device, PointerControl& pointer)
    : heightFader(MakeFader(721, 131, 784, 461, 50.0f)),
      mixFader(MakeFader(623, 131, 643, 461, 100.0f)),
      panFader1(MakeFader(542, 131, 562, 461, 25.0f)),
      panFader2(MakeFader(561, 131, 581, 461, 75.0f)),
      panAngle1(PanAngle(panFader1)),
      panAngle2(PanAngle(panFader2)),
      device_(device),
      pointer_(pointer) {}

bool Scene::Frame(float phase, FrameView* view) {
    // Only emitter 0 is asked. When it is not playing, only the playing flag of the kept record
    // changes, and the other fields stay those of the last playing frame.
    if (!device_.IsEmitterPlaying(0)) {
        lastFrame_.playing = false;
        if (view != nullptr) view->DrawIdle();
        return false;
    }

    FrameRecord frame;
    frame.playing = true;
    frame.movement = movement;
    frame.phase = phase;
    PlaceEmitter(phase, frame);
    panAngle1 = PanAngle(panFader1);
    panAngle2 = PanAngle(panFader2);
    // Pixel = listener + X × orbit scale × 250, truncated: in Manual with the pad at (506, 253), u
    // = 1 and px = 261 + 250 = 511.
    frame.px =
        kListenerX + TruncToInt32(frame.X * frame.orbitScale * static_cast<float>(kOrbitRadius));
    frame.py =
        kListenerY + TruncToInt32(frame.Y * frame.orbitScale * static_cast<float>(kOrbitRadius));
    azimuth = Azimuth(frame.X, frame.Y);
    frame.azimuth = azimuth;
    frame.panAngle1 = panAngle1;
    frame.panAngle2 = panAngle2;
    // This reads px, py and the member azimuth, so all three must be set before it.
    SendObstacles(frame);

    lastFrame_ = frame;
    if (view != nullptr) view->DrawFrame(lastFrame_);

    // DirectSound's y is the height, its z the screen's downward axis (see Open).
    if (IDirectSound3DBuffer8* buffer3D = device_.emitter().buffer3D.get()) {
        buffer3D->SetPosition(frame.X, frame.Z, frame.Y, DS3D_IMMEDIATE);
    }
    return true;
}

void Scene::PlaceEmitter(float phase, FrameRecord& frame) {
    // The fader's middle is height 0, and each unit adds 0.04 m: a value of 100 of 100 gives Z =
    // 2.
    float Z = (heightFader.value - heightFader.maximum * 0.5f) * 0.04f;
    const float theta = phase * 6.2831855f;
    // Maps each pad axis to −1..1: the centre, 253 of 506, gives 0, and the edge, 506, gives 1.
    const float u = (static_cast<float>(pad.x) / static_cast<float>(pad.rangeX) - 0.5f) * 2.0f;
    const float v = (static_cast<float>(pad.y) / static_cast<float>(pad.rangeY) - 0.5f) * 2.0f;
    // The orbit is drawn as large as the pad's distance from its centre; the sound source
    // itself always orbits at 1 metre.
    const float r = std::sqrt(u * u + v * v);
    // A pad corner gives r = √2, which is held to 0.999. The exact centre gives 0, which is drawn
    // as a full orbit of 1.
    const float orbitScale = r >= 0.999f ? 0.999f : (r == 0.0f ? 1.0f : r);
    float X = u;
    float Y = v;
    float e = 1.0f;
    // Manual keeps the pad's u, v and an orbit scale of 1. The rotating modes put X and Y on the
    // unit circle, with theta 0 straight down the screen (Y = 1).
    switch (movement) {
        case MovementMode::Manual:
            break;
        case MovementMode::RotateXY:
            X = std::sin(theta);
            Y = std::cos(theta);
            e = orbitScale;
            break;
        case MovementMode::RotateZ:
            Z = std::cos(theta);
            break;
        case MovementMode::RotateXYZ:
            X = std::sin(theta);
            Y = std::cos(theta);
            Z = std::sin(theta);
            e = orbitScale;
            break;
    }
    // Maps Z in −1..1 onto the whole fader: Z = 1 gives 100 of 100, and Z = −1 gives 0. The next
    // frame takes Z from the phase again, not from this knob.
    if (movement == MovementMode::RotateZ || movement == MovementMode::RotateXYZ) {
        // The height fader's knob follows the moving emitter.
        heightFader.value = (Z + 1.0f) * heightFader.maximum * 0.5f;
    }
    frame.X = X;
    frame.Y = Y;
    frame.Z = Z;
    frame.orbitScale = e;
}

void Scene::SendObstacles(FrameRecord& frame) {
    // Each kind that is on halves its 0-or-1 amount inside a corner band of the azimuth, so the
    // amount sent is 0, 0.5 or 1.
    if (occlusionOn) {
        float amount = ObstacleTest(ObstacleKind::Occlusion, frame.px, frame.py);
        if (InHalvingBand(ObstacleKind::Occlusion, azimuth)) amount *= 0.5f;
        device_.SetOcclusion(amount);
        frame.occlusion = amount;
    }
    if (obstructionOn) {
        float amount = ObstacleTest(ObstacleKind::Obstruction, frame.px, frame.py);
        if (InHalvingBand(ObstacleKind::Obstruction, azimuth)) amount *= 0.5f;
        device_.SetObstruction(amount);
        frame.obstruction = amount;
    }
    if (exclusionOn) {
        // A path through a doorway is excluded and not occluded; any other path the reverse.
        float amount = ObstacleTest(ObstacleKind::Exclusion, frame.px, frame.py);
        if (InHalvingBand(ObstacleKind::Exclusion, azimuth)) amount *= 0.5f;
        device_.SetExclusion(amount);
        device_.SetOcclusion(1.0f - amount);
        frame.exclusion = amount;
        frame.occlusion = 1.0f - amount;
    }
}

bool Scene::FaderMouseDown(Fader& fader, int x, int y) {
    if (fader.disabled || !fader.Contains(x, y)) return false;
    pointer_.CaptureMouse();
    fader.savedCursor = pointer_.CursorPosition();
    pointer_.ShowCursor(false);
    // The row that stands for the value, at 5 rows per unit from the top: a value of 50 of 100
    // gives row 250.
    fader.dragStartRow = TruncToInt32((fader.maximum - fader.value) * kRowsPerUnit);
    // With RelativeMotion the move is never tried; otherwise a refused move makes this drag
    // relative.
    fader.relativeDrag = faderDragMode == FaderDragMode::RelativeMotion ||
                         !pointer_.MoveCursor(ScreenPoint{fader.savedCursor.x, fader.dragStartRow});
    fader.dragging = true;
    return true;
}

bool Scene::FaderMouseMove(Fader& fader) {
    if (fader.disabled || !fader.dragging) return false;
    const ScreenPoint cursor = pointer_.CursorPosition();
    // The screen row that stands for the value: the pointer's own row when it was moved
    // there at the press, else the press row moved by the pointer's movement since.
    const int row =
        fader.relativeDrag ? fader.dragStartRow + (cursor.y - fader.savedCursor.y) : cursor.y;
    // Traced in relative mode: a pointer moved 10 rows up from a press at value 50 gives row 240,
    // which is 48 units from the top, so value 52. Rows outside the range clamp to the ends.
    float fromTop = static_cast<float>(row) / kRowsPerUnit;
    if (fromTop < 0.0f) fromTop = 0.0f;
    if (fromTop > fader.maximum) fromTop = fader.maximum;
    fader.dragAccumulator = fromTop;
    fader.value = fader.maximum - fromTop;
    return true;
}

void Scene::FaderMouseUp(Fader& fader) {
    if (fader.disabled || !fader.dragging) return;
    fader.dragging = false;
    pointer_.ReleaseMouse();
    // Only a warped pointer was moved away from the press point, so only a warped pointer is put
    // back.
    if (!fader.relativeDrag) pointer_.MoveCursor(fader.savedCursor);
    pointer_.ShowCursor(true);
}

bool Scene::PadMouseDown(int x, int y) {
    if (pad.disabled || !pad.Contains(x, y)) return false;
    pointer_.CaptureMouse();
    pad.lastCursor = pointer_.CursorPosition();
    pointer_.ShowCursor(false);
    pad.dragging = true;
    return true;
}

bool Scene::PadMouseMove() {
    if (pad.disabled || !pad.dragging) return false;
    const ScreenPoint cursor = pointer_.CursorPosition();
    // The pad moves by the pointer's change since the last event; lastCursor is then updated, so
    // the deltas add up.
    pad.x += cursor.x - pad.lastCursor.x;
    pad.y += cursor.y - pad.lastCursor.y;
    pad.lastCursor = cursor;
    const auto limit = [](int value, int range) {
        if (value < 1) return 0;
        return value >= range ? range : value;
    };
    pad.x = limit(pad.x, pad.rangeX);
    pad.y = limit(pad.y, pad.rangeY);
    return true;
}

void Scene::PadMouseUp() {
    if (pad.disabled || !pad.dragging) return;
    pad.dragging = false;
    pointer_.ReleaseMouse();
    pointer_.ShowCursor(true);
}

void Scene::EndDrags() {
    // Each Up handler returns at once for a control that is not being dragged, so calling all five
    // ends only the drags under way.
    FaderMouseUp(heightFader);
    FaderMouseUp(mixFader);
    FaderMouseUp(panFader1);
    FaderMouseUp(panFader2);
    PadMouseUp();
}

void Scene::ResetControls(int x, int y) {
    for (Fader* fader : {&heightFader, &mixFader, &panFader1, &panFader2}) {
        if (!fader->disabled && fader->Contains(x, y)) fader->value = 50.0f;
    }
    if (!pad.disabled && pad.Contains(x, y)) {
        pad.x = PositionPad::kCentre;
        pad.y = PositionPad::kCentre;
    }
}

void Scene::SendReverbPan() {
    // The angles the faders show now: a drag sends the knob's new place, not the one the
    // last frame drew.
    panAngle1 = PanAngle(panFader1);
    panAngle2 = PanAngle(panFader2);
    device_.SetReverbPan(panAngle1, mixFader.Fraction(), panAngle2, environment1 == environment2);
}

void Scene::ResendReverb() {
    // Environment 2's weight is 1 minus the mix fraction: the start value of 100 of 100 gives 0.
    device_.ApplyEnvironments(environment1, environment2, 1.0f - mixFader.Fraction());
    SendReverbPan();
}

MouseMoveResult Scene::OnMouseMove() {
    // The first handler that acts decides the result. A drag of pan fader 1 stops the checks
    // before pan fader 2 and the pad are tried.
    if (FaderMouseMove(heightFader)) return MouseMoveResult::HeightDrag;
    if (FaderMouseMove(mixFader)) {
        device_.ApplyEnvironments(environment1, environment2, 1.0f - mixFader.Fraction());
        SendReverbPan();
        return MouseMoveResult::MixDrag;
    }
    if (FaderMouseMove(panFader1) || FaderMouseMove(panFader2)) {
        SendReverbPan();
        return MouseMoveResult::PanDrag;
    }
    if (PadMouseMove()) return MouseMoveResult::PadDrag;
    return MouseMoveResult::NoDrag;
}

}  // namespace kalvona::positioning
