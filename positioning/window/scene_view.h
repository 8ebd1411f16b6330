// The positioning test's picture: everything is drawn into an 820 × 820 RGB32 back buffer
// (the background picture, the obstacles, the anti-aliased path, the pan arcs, the emitter
// marker, the fader knobs, the eleven image buttons and the texts) and handed to the window
// when a frame is complete (Present), with the part of it that changed. The scene computes
// each frame; this view draws it.
//
// A playing frame is the still picture (background, obstacles, arcs, the knobs other than the
// height fader's, buttons and texts), kept and redrawn only when something on it changed, with
// the moving parts over it: the path, the marker, the height knob and the position readouts.
// While only these move, a frame restores and redraws, and presents, only where they were and
// are.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QStaticText>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/bitmap_widget.h"
#include "positioning/scene/scene.h"
#include "positioning/sound/positional_device.h"

namespace kalvona::positioning {

// An image button of the scene. `suppressed` freezes its highlight while a mix or pan fader
// is dragged, so the drag does not light the buttons it passes.
class SceneButton final : public BitmapWidget {
  public:
    using BitmapWidget::BitmapWidget;
    bool suppressed = false;

  protected:
    bool HoverFrozen() const override { return suppressed; }
};

// The buttons in their drawing order.
enum class SceneButtonId {
    Play,
    Stop,
    Occlusion,
    Obstruction,
    Exclusion,
    Environment1,
    Environment2,
    Manual,
    RotateXY,
    RotateZ,
    RotateXYZ,
};
inline constexpr int kSceneButtonCount = 11;

// Place, size and picture number of a button.
struct SceneButtonPlace {
    int left;
    int top;
    int width;
    int height;
    int picture;
};
const SceneButtonPlace& ButtonPlace(SceneButtonId id);

// The pictures the view draws with (RGB32; a null image draws nothing).
struct ScenePictures {
    QImage background;  // 701, 820 × 575
    QImage heightKnob;  // 702
    QImage rightKnob;   // 711: mix fader and first pan fader
    QImage leftKnob;    // 714: second pan fader
    std::array<QImage, kSceneButtonCount> buttons;

    // The program's own pictures from its resources (a missing one is reported once each).
    static ScenePictures Load();
};

class SceneView final : public FrameView {
  public:
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 616;  // the part of the back buffer that is drawn and shown

    // `scene` must outlive the view; it supplies the controls and the selections drawn.
    SceneView(const Scene& scene, ScenePictures pictures);

    // FrameView: the idle picture, and a playing frame.
    void DrawIdle() override;
    void DrawFrame(const FrameRecord& frame) override;

    // For an enabled, unsuppressed button: highlight when strictly inside, normal otherwise;
    // true when inside. Otherwise false and the highlight stays.
    static bool UpdateHover(SceneButton& button, int x, int y);
    // The fader's knob (52 × 10 pixels of `knob`, clipped to the picture) at the fader's
    // value; nothing for a disabled fader.
    void DrawKnob(const Fader& fader, const QImage& knob);
    // The pointer's shape at (x, y) when nothing is dragged: resize up and down over an enabled
    // fader, move over the enabled pad, the hand over an enabled button, else the arrow.
    Qt::CursorShape CursorFor(int x, int y) const;
    void DrawObstacles();
    void DrawButtons();
    void DrawStatusTexts();
    // The paint message: knobs of the enabled faders and the buttons go into the back
    // buffer; the window then shows the bare background until the next frame.
    void Paint();

    SceneButton& Button(SceneButtonId id) { return *buttons_[static_cast<size_t>(id)]; }
    const QImage& BackBuffer() const { return backBuffer_; }
    const QImage& Background() const { return pictures_.background; }
    std::uint32_t* Pixels() { return reinterpret_cast<std::uint32_t*>(backBuffer_.bits()); }

    // Called by Present with the finished picture.
    std::function<void(const QImage&)> onPresent;
    // The next playing frame is drawn whole.
    void Invalidate() { layered_ = false; }
    // The part of the picture the last Present changed.
    const QRegion& ChangedRegion() const { return changed_; }

    // The status lines: the device's name, the rendering system in force and its menu text,
    // the movement's text.
    std::string deviceText;
    RenderMode system = RenderMode::Software3D;
    std::string systemText;
    std::string movementText;
    // Headphone rendering of the device's output: "HRTF", the reason it was refused, or ""
    // (not asked for); shown after the device's name.
    std::string headphoneText;
    // Beside the movement's text: why another device plays than the one asked for (a
    // fallback), "" when none.
    std::string deviceNote;

  private:
    // What the still picture of a playing frame shows: when any of it differs from the last
    // frame's, the still picture is drawn again.
    struct StillState {
        bool occlusionOn, obstructionOn, exclusionOn;
        std::uint32_t environment1, environment2;
        float mixValue, pan1Value, pan2Value;
        bool mixDisabled, pan1Disabled, pan2Disabled;
        std::array<std::uint8_t, kSceneButtonCount> buttonLevels;
        std::array<bool, kSceneButtonCount> buttonsDisabled;
        std::string deviceText, systemText, movementText, headphoneText, deviceNote;
        RenderMode system;
        bool environment1Shown, environment2Shown;
        bool operator==(const StillState&) const = default;
    };
    StillState CurrentStillState() const;
    void DrawStillPicture();
    // Where the moving parts of `frame` are drawn.
    QRegion MovingRegion(const FrameRecord& frame) const;
    void DrawMovingParts(const FrameRecord& frame);
    // `text` in the text font, laid out once.
    const QStaticText& Readout(const std::string& text);
    // Where DrawKnob puts the fader's knob.
    static QRect KnobRect(const Fader& fader);
    void BeginFrame();
    void DrawText(int x, int y, const std::string& text, const QFont& font);
    void Present();

    const Scene& scene_;
    ScenePictures pictures_;
    QImage backBuffer_;
    // The still picture of a playing frame, of what `still_` tells.
    QImage stillPicture_;
    std::optional<StillState> still_;
    // The back buffer holds the still picture with the moving parts of the last frame over
    // it, in `lastMoving_`.
    bool layered_ = false;
    QRegion lastMoving_;
    QRegion changed_;
    QFont textFont_;
    QFont nameFont_;
    // The readouts' texts, laid out.
    std::unordered_map<std::string, QStaticText> readouts_;
    std::array<std::unique_ptr<SceneButton>, kSceneButtonCount> buttons_;
};

}  // namespace kalvona::positioning
