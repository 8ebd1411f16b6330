// The scene view over a playing scene on the scriptable driver, with plain pictures: what a
// frame, the idle view and the paint message put into the back buffer.
#include "positioning/window/scene_view.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "positioning/scene/scene.h"
#include "positioning/scene/scene_pixels.h"
#include "tests/positioning/positioning_fixture.h"

namespace kalvona::positioning {
namespace {

constexpr std::uint32_t kBackgroundColour = 0xFFFFFFFF;
constexpr std::uint32_t kKnobColour = 0xFF0000FF;
constexpr std::uint32_t kButtonColour = 0xFF00FF00;

QImage Plain(int width, int height, std::uint32_t colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

ScenePictures PlainPictures() {
    ScenePictures pictures;
    pictures.background = Plain(820, 575, kBackgroundColour);
    pictures.heightKnob = Plain(52, 10, kKnobColour);
    pictures.rightKnob = Plain(9, 10, kKnobColour);
    pictures.leftKnob = Plain(20, 10, kKnobColour);
    for (QImage& button : pictures.buttons) button = Plain(35, 34, kButtonColour);
    return pictures;
}

class SceneViewTest : public test::PositioningTest {
  protected:
    SceneViewTest() : device(AddEaxThenPlay()), scene(device, pointer) {
        view.onPresent = [this](const QImage&) { ++presented; };
        view.system = RenderMode::Eax3;
        view.systemText = RenderModeText(RenderMode::Eax3);
        view.deviceText = "EAX Card";
        view.movementText = MovementModeText(MovementMode::Manual);
    }
    PositionalDevice& AddEaxThenPlay() {
        AddEaxDevice();
        return OpenPlaying(RenderMode::Eax3);
    }
    std::uint32_t At(int x, int y) const { return view.BackBuffer().pixel(x, y) & 0xFFFFFF; }

    PositionalDevice& device;
    test::RecordingPointer pointer;
    Scene scene;
    SceneView view{scene, PlainPictures()};
    int presented = 0;
};

TEST_F(SceneViewTest, PlayingFrameDrawsPathArcsMarkerKnobsAndButtons) {
    scene.pad.x = 400;  // right of the centre, the path runs flat to the right
    ASSERT_TRUE(scene.Frame(0.0f, &view));
    const FrameRecord& frame = scene.lastFrame();
    EXPECT_EQ(presented, 1);
    // The 8 × 8 marker around the emitter's pixel.
    EXPECT_EQ(At(frame.px - 4, frame.py - 4), 0x000000u);
    EXPECT_EQ(At(frame.px + 3, frame.py + 3), 0x000000u);
    EXPECT_EQ(At(frame.px + 4, frame.py + 4), 0xFFFFFFu);
    // The path from the listener, grey 0x646464 where it falls on a pixel row.
    EXPECT_NE(At((kListenerX + frame.px) / 2, kListenerY), 0xFFFFFFu);
    // The mix fader at its maximum: the first arc grey 135, the second 235; pan 25 puts the
    // first arc's middle straight above the listener, pan 75 the second's below.
    EXPECT_EQ(scene.mixFader.Fraction(), 1.0f);
    std::uint32_t darkestAbove = 0xFFFFFF;
    std::uint32_t darkestBelow = 0xFFFFFF;
    for (int y = 49 - 1; y <= 51; ++y) darkestAbove = std::min(darkestAbove, At(260, y));
    for (int y = 299 + 238; y <= 299 + 242; ++y) darkestBelow = std::min(darkestBelow, At(260, y));
    EXPECT_LE(darkestAbove & 0xFF, 0x87u + 2);
    EXPECT_GE(darkestAbove & 0xFF, 0x87u);
    EXPECT_LE(darkestBelow & 0xFF, 0xEBu + 2);
    EXPECT_GE(darkestBelow & 0xFF, 0xEBu);
    // Height knob at 50: rows 292 to 301; the narrow mix knob copies its 9 columns only.
    EXPECT_EQ(At(721, 292), 0x0000FFu);
    EXPECT_EQ(At(721, 301), 0x0000FFu);
    EXPECT_EQ(At(721, 302), 0xFFFFFFu);
    EXPECT_EQ(At(623, 131 + 330 - 319 - 10), 0x0000FFu);  // value 100: y 132
    EXPECT_EQ(At(623 + 9, 132), 0xFFFFFFu);
    // A button blends its picture at the normal weight 128 over the background.
    EXPECT_EQ(At(536, 526), BitmapWidget::BlendPixel(0x00FF00, 0xFFFFFF, 128));
}

TEST_F(SceneViewTest, ObstaclesFollowTheSwitchThatIsOn) {
    struct Case {
        bool occlusion, obstruction, exclusion;
        std::uint32_t wallInside, blockInside, doorwayInside;
    };
    // Inside points: an occlusion wall (170, 193), an obstruction block below that wall
    // (280, 208), and the first exclusion doorway's middle.
    const PixelRect door = Obstacles(ObstacleKind::Exclusion).a;
    const int doorX = (door.left + door.right) / 2;
    const int doorY = (door.top + door.bottom) / 2;
    for (const Case& c : {Case{false, false, false, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
                          Case{true, false, false, 0x424242, 0xFFFFFF, 0x424242},
                          Case{false, true, false, 0xFFFFFF, 0x424242, 0xFFFFFF},
                          Case{false, false, true, 0x424242, 0xFFFFFF, 0xE6E6E6}}) {
        scene.occlusionOn = c.occlusion;
        scene.obstructionOn = c.obstruction;
        scene.exclusionOn = c.exclusion;
        ASSERT_TRUE(scene.Frame(0.0f, &view));
        EXPECT_EQ(At(170, 193), c.wallInside) << c.occlusion << c.obstruction << c.exclusion;
        EXPECT_EQ(At(280, 208), c.blockInside) << c.occlusion << c.obstruction << c.exclusion;
        if (c.exclusion) {
            EXPECT_EQ(At(doorX, doorY), c.doorwayInside);
        }
    }
}

TEST_F(SceneViewTest, IdleViewAndPaintDrawNoFrameParts) {
    device.StopEmitter(0);
    EXPECT_FALSE(scene.Frame(0.0f, &view));
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(At(kListenerX + 100, kListenerY), 0xFFFFFFu);  // no path
    EXPECT_EQ(At(721, 292), 0xFFFFFFu);                      // no knob
    // Texts are drawn in black at the status lines.
    bool textSeen = false;
    for (int y = 18; y < 31 && !textSeen; ++y)
        for (int x = 45; x < 300 && !textSeen; ++x) textSeen = At(x, y) != 0xFFFFFF;
    EXPECT_TRUE(textSeen);
    scene.mixFader.disabled = true;
    view.Paint();
    EXPECT_EQ(At(721, 292), 0x0000FFu);
    EXPECT_EQ(At(623, 132), 0xFFFFFFu);
    EXPECT_EQ(presented, 1);
}

TEST_F(SceneViewTest, HoverHighlightsUnlessDisabledOrSuppressed) {
    SceneButton& play = view.Button(SceneButtonId::Play);
    EXPECT_TRUE(SceneView::UpdateHover(play, 540, 530));
    EXPECT_EQ(play.blendLevel, 255);
    play.suppressed = true;
    EXPECT_FALSE(SceneView::UpdateHover(play, 0, 0));
    EXPECT_EQ(play.blendLevel, 255);
    play.suppressed = false;
    EXPECT_FALSE(SceneView::UpdateHover(play, 535, 530));  // on the edge is outside
    EXPECT_EQ(play.blendLevel, 128);
    play.disabled = true;
    EXPECT_FALSE(SceneView::UpdateHover(play, 540, 530));
    EXPECT_EQ(play.blendLevel, 128);
}

TEST_F(SceneViewTest, AMovingEmitterRedrawsOnlyWhereItsMovingPartsWereAndAre) {
    // A second view draws each frame whole: the first must show the same picture.
    SceneView whole(scene, PlainPictures());
    for (SceneView* each : {&view, &whole}) {
        each->system = view.system;
        each->systemText = view.systemText;
        each->deviceText = view.deviceText;
        each->movementText = MovementModeText(MovementMode::RotateXYZ);
    }
    scene.movement = MovementMode::RotateXYZ;
    const QRect all(0, 0, SceneView::kWidth, SceneView::kHeight);
    const auto area = [](const QRegion& region) {
        long pixels = 0;
        for (const QRect& part : region) pixels += long{part.width()} * part.height();
        return pixels;
    };
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        // Halfway, a switch changes the still picture: that frame is drawn whole.
        const bool switched = i == 15;
        if (switched) scene.occlusionOn = true;
        const float phase = static_cast<float>(i) * 0.01f;
        ASSERT_TRUE(scene.Frame(phase, &view));
        if (i == 0 || switched) {
            EXPECT_EQ(view.ChangedRegion(), QRegion(all));
        } else {
            EXPECT_LT(area(view.ChangedRegion()), area(all) / 10);
        }
        whole.Invalidate();
        ASSERT_TRUE(scene.Frame(phase, &whole));
        EXPECT_TRUE(view.BackBuffer().copy(all) == whole.BackBuffer().copy(all));
    }
}

TEST_F(SceneViewTest, ProgramPicturesHaveTheirSizesAndDrawAFrame) {
    const ScenePictures pictures = ScenePictures::Load();
    EXPECT_EQ(pictures.background.size(), QSize(820, 575));
    EXPECT_EQ(pictures.heightKnob.size(), QSize(52, 10));
    EXPECT_EQ(pictures.rightKnob.size(), QSize(9, 10));
    EXPECT_EQ(pictures.leftKnob.size(), QSize(20, 10));
    for (int i = 0; i < kSceneButtonCount; ++i) {
        const SceneButtonPlace& place = ButtonPlace(static_cast<SceneButtonId>(i));
        EXPECT_EQ(pictures.buttons[static_cast<size_t>(i)].size(), QSize(place.width, place.height))
            << place.picture;
    }
    EXPECT_EQ(BitmapImage(800).Image().size(), QSize(226, 163));
    EXPECT_TRUE(ui_.Messages().empty());

    // A frame in the program's pictures; KALVONA_SCENE_PNG names a file to look at it in.
    SceneView real(scene, pictures);
    real.system = view.system;
    real.systemText = view.systemText;
    real.deviceText = view.deviceText;
    real.movementText = MovementModeText(MovementMode::RotateXY);
    scene.movement = MovementMode::RotateXY;
    scene.environment2 = 2;
    scene.mixFader.value = 70.0f;
    scene.exclusionOn = true;
    scene.pad.x = 380;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(scene.Frame(static_cast<float>(i) * 0.002f, &real));
    const FrameRecord& frame = scene.lastFrame();
    EXPECT_EQ(real.BackBuffer().pixel(frame.px, frame.py) & 0xFFFFFF, 0x000000u);
    if (const char* path = std::getenv("KALVONA_SCENE_PNG")) {
        real.BackBuffer().copy(0, 0, SceneView::kWidth, SceneView::kHeight).save(path);
    }
}

}  // namespace
}  // namespace kalvona::positioning
