// The scene on the scriptable driver: the movement table, the emitter's pixel and azimuth,
// the obstacle tests with their halving bands and the EAX calls they make, the position sent
// to the device, and the mouse handlers with their pointer behaviour.
#include "positioning/scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/positioning/positioning_fixture.h"

namespace kalvona::positioning {
namespace {

using namespace platform;
using test::PositioningTest;
using test::RecordingPointer;

// Records, for each frame the scene hands over, how many SetPosition calls the driver had seen by
// then. This lets a test tell whether the view is drawn before or after that frame's position is
// sent.
class RecordingView final : public FrameView {
  public:
    explicit RecordingView(test::ScriptedSoundDriver& driver) : driver_(driver) {}
    void DrawIdle() override { events.push_back("idle"); }
    // The first frame after Start expects 0 here, and no calls were cleared before it, so a
    // frame's view is drawn before its own position goes out.
    void DrawFrame(const FrameRecord& frame) override {
        events.push_back("frame, positions sent before: " +
                         std::to_string(driver_.CallCount("SetPosition")));
        // Only a playing emitter should reach DrawFrame; a stopped one is shown through DrawIdle.
        EXPECT_TRUE(frame.playing);
    }
    std::vector<std::string> events;

  private:
    test::ScriptedSoundDriver& driver_;
};

class SceneTest : public PositioningTest {
  protected:
    // Each test calls this once before touching scene_. It adds an EAX-capable scripted device,
    // opens it with the emitter playing in `mode`, and builds the Scene over the fixture's device
    // and the recording pointer.
    Scene& Start(RenderMode mode = RenderMode::Software3D) {
        AddEaxDevice();
        OpenPlaying(mode);
        scene_ = std::make_unique<Scene>(*device_, pointer_);
        return *scene_;
    }

    // The position the emitter's 3D buffer holds.
    D3DVECTOR Position() const {
        // Read back from the scripted driver, so the check covers what reached the emitter's 3D
        // buffer, not just what the scene computed.
        D3DVECTOR position;
        EXPECT_EQ(device_->emitter().buffer3D->GetPosition(&position), DS_OK);
        return position;
    }

    // The EAX calls of one frame with `pad`, as "id=N value=V".
    std::vector<std::string> FrameSets(int padX, int padY) {
        scene_->pad.x = padX;
        scene_->pad.y = padY;
        // Clearing first leaves only this frame's calls, so the SetCalls walk and the check on the
        // last call look at one frame.
        driver_.ClearCalls();
        EXPECT_TRUE(scene_->Frame(0.0f));
        std::vector<std::string> sets;
        for (const std::string& call : SetCalls()) {
            // A call such as "... id=11 <other fields> value=-3000" becomes "id=11 value=-3000":
            // the text from "id=" up to the first space, then from " value=" onward.
            const std::string id = call.substr(call.find("id="));
            sets.push_back(id.substr(0, id.find(' ')) + id.substr(id.find(" value=")));
        }
        // The position goes last, after the EAX calls.
        EXPECT_TRUE(driver_.Calls().back().starts_with("SetPosition"));
        return sets;
    }

    RecordingPointer pointer_;
    std::unique_ptr<Scene> scene_;
};

// The tolerance absorbs the rounding of positions that come from sine and cosine.
void ExpectPosition(const D3DVECTOR& position, float x, float y, float z) {
    EXPECT_NEAR(position.x, x, 1e-6);
    EXPECT_NEAR(position.y, y, 1e-6);
    EXPECT_NEAR(position.z, z, 1e-6);
}

TEST_F(SceneTest, ThePadPlacesTheEmitterInManual) {
    Scene& scene = Start();
    struct Case {
        int padX, padY;
        float X, Y;
        int px, py;
        float azimuth;
    };
    // The pad runs 0 to 506 with 253 at the centre. X is (padX − 253) / 253, and Y is the same for
    // padY, with up negative. The pixel is 11 + pad × 500 / 506, so 253 gives 261 and 506 gives
    // 511. The azimuth turns clockwise from straight up: (1, 0) gives 90 and (−1, 0) gives 270.
    for (const Case& c : {Case{253, 253, 0, 0, 261, 300, 0}, Case{506, 253, 1, 0, 511, 300, 90},
                          Case{253, 0, 0, -1, 261, 50, 0}, Case{0, 253, -1, 0, 11, 300, 270}}) {
        scene.pad.x = c.padX;
        scene.pad.y = c.padY;
        // Manual mode ignores the phase, so 0.3 must leave every case at the pad's place.
        ASSERT_TRUE(scene.Frame(0.3f));
        const FrameRecord& frame = scene.lastFrame();
        EXPECT_EQ(frame.X, c.X);
        EXPECT_EQ(frame.Y, c.Y);
        EXPECT_EQ(frame.Z, 0.0f);
        EXPECT_EQ(frame.px, c.px) << c.padX << "," << c.padY;
        EXPECT_EQ(frame.py, c.py) << c.padX << "," << c.padY;
        EXPECT_NEAR(frame.azimuth, c.azimuth, 1e-4) << c.padX << "," << c.padY;
        EXPECT_EQ(scene.azimuth, frame.azimuth);
        EXPECT_EQ(frame.orbitScale, 1.0f);
        // Sent as (X, Z, Y).
        ExpectPosition(Position(), c.X, 0.0f, c.Y);
    }
    // One SetPosition for each of the four frames. The last one carries the last case's X = −1 as
    // x.
    EXPECT_EQ(driver_.CallCount("SetPosition"), 4);
    EXPECT_EQ(CallsStartingWith("SetPosition").back(), "SetPosition buffer=2 x=-1 y=0 z=0 apply=0");
}

TEST_F(SceneTest, TheHeightFaderGivesTheHeightAndADoubleClickResetsIt) {
    Scene& scene = Start();
    struct Case {
        float value;
        float height;
    };
    // The fader's 0 to 100 maps linearly to heights −2 to 2, which is (value − 50) / 25; 75 gives
    // 1. The height is sent as the device's y.
    for (const Case& c : {Case{100, 2.0f}, Case{0, -2.0f}, Case{75, 1.0f}}) {
        scene.heightFader.value = c.value;
        ASSERT_TRUE(scene.Frame(0.0f));
        EXPECT_FLOAT_EQ(scene.lastFrame().Z, c.height);
        EXPECT_FLOAT_EQ(Position().y, c.height);
    }
    scene.heightFader.disabled = true;
    scene.ResetControls(750, 300);
    EXPECT_EQ(scene.heightFader.value, 75.0f);  // a disabled fader keeps its value
    scene.heightFader.disabled = false;
    // (750, 300) lies on the height fader. An enabled fader there goes back to its middle, 50.
    scene.ResetControls(750, 300);
    EXPECT_EQ(scene.heightFader.value, 50.0f);
    EXPECT_EQ(scene.mixFader.value, 100.0f);  // only the fader under the point
    ASSERT_TRUE(scene.Frame(0.0f));
    EXPECT_EQ(Position().y, 0.0f);
}

TEST_F(SceneTest, RotateXYOrbitsAtOneMetreWhateverTheDrawnRadius) {
    Scene& scene = Start();
    scene.movement = MovementMode::RotateXY;
    struct Case {
        int pad;
        float phase;
        float orbitScale;
        int px, py;
        float azimuth;
        D3DVECTOR position;
    };
    // Rotate XY at phase p sends (sin 2πp, 0, cos 2πp). Phase 0 is z = +1, drawn at py 550, 250
    // pixels below the centre row 300.
    for (const Case& c : {
             Case{253, 0.0f, 1.0f, 261, 550, 180, {0, 0, 1}},  // below the listener
             Case{253, 0.25f, 1.0f, 511, 300, 90, {1, 0, 0}},  // to its right
             Case{253, 0.5f, 1.0f, 261, 50, 0, {0, 0, -1}},    // above: ahead
             Case{253, 0.75f, 1.0f, 11, 300, 270, {-1, 0, 0}},
             Case{506, 0.0f, 0.999f, 261, 549, 180, {0, 0, 1}},
         }) {
        scene.pad.x = scene.pad.y = c.pad;
        ASSERT_TRUE(scene.Frame(c.phase));
        const FrameRecord& frame = scene.lastFrame();
        EXPECT_FLOAT_EQ(frame.orbitScale, c.orbitScale) << c.phase;
        EXPECT_EQ(frame.px, c.px) << c.phase;
        EXPECT_EQ(frame.py, c.py) << c.phase;
        EXPECT_NEAR(frame.azimuth, c.azimuth, 1e-3) << c.phase;
        ExpectPosition(Position(), c.position.x, c.position.y, c.position.z);
    }
    // The orbit scale is the pad's distance from its centre, drawn only.
    scene.pad.x = 253 + 100;
    scene.pad.y = 253;
    ASSERT_TRUE(scene.Frame(0.25f));
    // A pad 100 pixels right of centre gives 2 × 100 / 506. The sent position is still (1, 0, 0),
    // because the scale affects only the drawing.
    EXPECT_NEAR(scene.lastFrame().orbitScale, 200.0f / 506.0f, 1e-6);
    ExpectPosition(Position(), 1.0f, 0.0f, 0.0f);
}

TEST_F(SceneTest, RotateZMovesTheHeightAndTheFaderFollows) {
    Scene& scene = Start();
    scene.movement = MovementMode::RotateZ;
    scene.pad.x = 506;
    struct Case {
        float phase;
        float height;
        float fader;
    };
    // The height is cos 2πp, and the fader shows it as (height + 1) × 50. For example, phase 0.5
    // gives height −1 and fader 0.
    for (const Case& c :
         {Case{0.0f, 1.0f, 100.0f}, Case{0.5f, -1.0f, 0.0f}, Case{0.25f, 0.0f, 50.0f}}) {
        ASSERT_TRUE(scene.Frame(c.phase));
        EXPECT_NEAR(scene.lastFrame().Z, c.height, 1e-6) << c.phase;
        EXPECT_NEAR(scene.heightFader.value, c.fader, 1e-4) << c.phase;
        // pad.x 506 fixes X at 1 while the phase moves only the device's y.
        ExpectPosition(Position(), 1.0f, c.height, 0.0f);  // the pad's place, at that height
    }
}

TEST_F(SceneTest, RotateXYZTiltsTheOrbit) {
    Scene& scene = Start();
    scene.movement = MovementMode::RotateXYZ;
    struct Case {
        float phase;
        D3DVECTOR position;  // (X, Z, Y) = (sin, sin, cos)
        float distance;
    };
    // The height follows the same sine as X, so the orbit leans at 45 degrees. At the quarter
    // phases the emitter is √2 from the listener.
    for (const Case& c :
         {Case{0.0f, {0, 0, 1}, 1.0f}, Case{0.25f, {1, 1, 0}, std::sqrt(2.0f)},
          Case{0.5f, {0, 0, -1}, 1.0f}, Case{0.75f, {-1, -1, 0}, std::sqrt(2.0f)}}) {
        ASSERT_TRUE(scene.Frame(c.phase));
        const D3DVECTOR p = Position();
        ExpectPosition(p, c.position.x, c.position.y, c.position.z);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), c.distance, 1e-6);
        EXPECT_NEAR(scene.heightFader.value, (c.position.y + 1.0f) * 50.0f, 1e-4);
    }
    // The drawn path is the circle of Rotate XY.
    EXPECT_EQ(scene.lastFrame().px, 11);
    EXPECT_EQ(scene.lastFrame().py, 300);
}

TEST_F(SceneTest, AStoppedEmitterOnlyGetsTheIdleView) {
    Scene& scene = Start();
    RecordingView view(driver_);
    ASSERT_TRUE(scene.Frame(0.0f, &view));
    device_->StopEmitter(0);
    driver_.ClearCalls();
    // Once the emitter is stopped, Frame returns false, sends no position and marks the record as
    // not playing.
    EXPECT_FALSE(scene.Frame(0.1f, &view));
    EXPECT_EQ(driver_.CallCount("SetPosition"), 0);
    EXPECT_FALSE(scene.lastFrame().playing);
    // The first entry comes from the playing frame and the second from the stopped one.
    EXPECT_EQ(view.events, (std::vector<std::string>{"frame, positions sent before: 0", "idle"}));
}

TEST(SceneGeometryTest, ObstacleTestsAndTheSlabMethod) {
    struct Case {
        ObstacleKind kind;
        int px, py;
        float expected;
    };
    // These are pure functions of a pixel point, with no device; here each amount is either 0 or
    // 1.
    for (const Case& c : {
             Case{ObstacleKind::Occlusion, 261, 100, 1.0f},  // behind the upper wall
             Case{ObstacleKind::Occlusion, 100, 300, 0.0f},  // beside the listener
             Case{ObstacleKind::Occlusion, 261, 450, 1.0f},  // behind the lower wall
             Case{ObstacleKind::Occlusion, 261, 193, 1.0f},  // inside a wall
             Case{ObstacleKind::Exclusion, 261, 100, 1.0f},  // through the upper doorway
             Case{ObstacleKind::Exclusion, 170, 100, 0.0f},  // beside it, through the wall
             Case{ObstacleKind::Exclusion, 261, 250, 0.0f},  // inside the room
             Case{ObstacleKind::Obstruction, 261, 100, 1.0f},
             Case{ObstacleKind::Obstruction, 100, 300, 0.0f},
         }) {
        EXPECT_EQ(ObstacleTest(c.kind, c.px, c.py), c.expected) << c.px << "," << c.py;
    }
    float entry = 0.0f;
    float exit = 0.0f;
    // The segment runs along x from 0 to 10, and the box spans x 2 to 4, so it enters at 2/10 and
    // leaves at 4/10.
    ASSERT_TRUE(SegmentHitsBox({0, 5, 0}, {10, 0, 0}, {2, 0, 0}, {4, 10, 0}, entry, exit));
    EXPECT_FLOAT_EQ(entry, 0.2f);
    EXPECT_FLOAT_EQ(exit, 0.4f);
    ASSERT_TRUE(SegmentHitsBox({3, 5, 0}, {10, 0, 0}, {2, 0, 0}, {4, 10, 0}, entry, exit));
    EXPECT_LT(entry, 0.0f);  // starting inside
    // y = 11 lies outside the box's y slab of 0 to 10, so the slabs never overlap.
    EXPECT_FALSE(SegmentHitsBox({0, 11, 0}, {10, 0, 0}, {2, 0, 0}, {4, 10, 0}, entry, exit));
    // From x = 5 the box lies wholly behind the start (entry −0.3, exit −0.1), which counts as no
    // hit.
    EXPECT_FALSE(SegmentHitsBox({5, 5, 0}, {10, 0, 0}, {2, 0, 0}, {4, 10, 0}, entry, exit));

    // Azimuth takes X to the right and Y with up negative, turning clockwise from up. So (1, −1)
    // is 45 degrees and (−1, 1) is 225.
    EXPECT_EQ(Azimuth(0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Azimuth(1.0f, -1.0f), 45.0f);
    EXPECT_FLOAT_EQ(Azimuth(-1.0f, 1.0f), 225.0f);
}

TEST_F(SceneTest, ObstaclesSendTheirAmountsBeforeThePosition) {
    Scene& scene = Start(RenderMode::Eax3);
    scene.occlusionOn = true;
    // Pad (253, 50) puts the emitter at pixel (261, 100), pad (90, 253) at (100, 300).
    EXPECT_EQ(FrameSets(253, 50), std::vector<std::string>{"id=11 value=-3000"});
    EXPECT_EQ(scene.lastFrame().px, 261);
    EXPECT_EQ(scene.lastFrame().py, 100);
    EXPECT_EQ(scene.lastFrame().occlusion, 1.0f);
    EXPECT_EQ(FrameSets(90, 253), std::vector<std::string>{"id=11 value=0"});
    EXPECT_EQ(scene.lastFrame().px, 100);
    EXPECT_EQ(scene.lastFrame().py, 300);

    scene.occlusionOn = false;
    scene.obstructionOn = true;
    // Full obstruction sends −9000 on id 9.
    EXPECT_EQ(FrameSets(253, 50), std::vector<std::string>{"id=9 value=-9000"});

    // Exclusion: the doorway is excluded and not occluded, any other path the reverse.
    scene.obstructionOn = false;
    scene.exclusionOn = true;
    struct Case {
        int padX, padY;
        int px, py;
        std::vector<std::string> sets;
    };
    for (const Case& c : {
             Case{253, 50, 261, 100, {"id=15 value=-7000", "id=11 value=0"}},
             Case{160, 50, 170, 100, {"id=15 value=0", "id=11 value=-3000"}},
             Case{253, 202, 261, 250, {"id=15 value=0", "id=11 value=-3000"}},
         }) {
        // Exclusion sends its own id 15 first and then the occlusion id 11, the two always
        // opposite: −7000 with 0, or 0 with −3000.
        EXPECT_EQ(FrameSets(c.padX, c.padY), c.sets) << c.px << "," << c.py;
        EXPECT_EQ(scene.lastFrame().px, c.px);
        EXPECT_EQ(scene.lastFrame().py, c.py);
        EXPECT_EQ(scene.lastFrame().exclusion.has_value(), true);
        EXPECT_EQ(scene.lastFrame().obstruction.has_value(), false);
    }
}

TEST_F(SceneTest, AmountsAreHalvedWherePathsGrazeACorner) {
    Scene& scene = Start(RenderMode::Eax3);
    scene.movement = MovementMode::RotateXY;
    struct Case {
        bool Scene::*switchOn;
        float azimuth;
        std::vector<std::string> sets;
    };
    for (const Case& c : {
             Case{&Scene::occlusionOn, 42.5f, {"id=11 value=-1500"}},
             Case{&Scene::obstructionOn, 21.5f, {"id=9 value=-4500"}},
             Case{&Scene::exclusionOn, 19.5f, {"id=15 value=-3500", "id=11 value=-1500"}},
         }) {
        // Only one switch is on in each case, so the calls seen belong to that obstacle alone.
        scene.occlusionOn = scene.obstructionOn = scene.exclusionOn = false;
        scene.*c.switchOn = true;
        driver_.ClearCalls();
        // Rotate XY at phase p stands at azimuth 180 − 360 p.
        ASSERT_TRUE(scene.Frame((180.0f - c.azimuth) / 360.0f));
        EXPECT_NEAR(scene.lastFrame().azimuth, c.azimuth, 1e-3);
        std::vector<std::string> sets;
        for (const std::string& call : SetCalls()) {
            const std::string id = call.substr(call.find("id="));
            sets.push_back(id.substr(0, id.find(' ')) + id.substr(id.find(" value=")));
        }
        // Each grazing angle gives half the full amounts: −1500 of −3000, −4500 of −9000, and
        // −3500 of −7000.
        EXPECT_EQ(sets, c.sets) << c.azimuth;
    }
}

// -- mouse handling --

TEST_F(SceneTest, AFaderDragMovesThePointerToTheValuesRow) {
    Scene& scene = Start();
    // A press on the fader's lower edge counts as outside and touches the pointer not at all.
    EXPECT_FALSE(scene.FaderMouseDown(scene.heightFader, 750, 461));  // on the edge: outside
    EXPECT_TRUE(pointer_.events.empty());
    ASSERT_TRUE(scene.FaderMouseDown(scene.heightFader, 750, 300));
    // The pointer is hidden and moved to row 250, the row of the current value 50.
    EXPECT_EQ(pointer_.events, (std::vector<std::string>{"capture", "hide", "move 900,250"}));
    struct Case {
        int row;
        float value;
    };
    for (const Case& c :
         {Case{245, 51}, Case{0, 100}, Case{-20, 100}, Case{500, 0}, Case{600, 0}, Case{250, 50}}) {
        pointer_.cursor.y = c.row;
        EXPECT_EQ(scene.OnMouseMove(), MouseMoveResult::HeightDrag);
        EXPECT_FLOAT_EQ(scene.heightFader.value, c.value) << c.row;
    }
    pointer_.events.clear();
    scene.EndDrags();
    // Ending the drag releases the pointer, moves it to (900, 700) and shows it again.
    EXPECT_EQ(pointer_.events, (std::vector<std::string>{"release", "move 900,700", "show"}));
    EXPECT_FALSE(scene.heightFader.dragging);
    // Once the drag has ended, a move no longer changes the fader.
    EXPECT_FALSE(scene.FaderMouseMove(scene.heightFader));

    scene.heightFader.disabled = true;
    // A disabled fader refuses the press.
    EXPECT_FALSE(scene.FaderMouseDown(scene.heightFader, 750, 300));
}

TEST_F(SceneTest, WithoutPointerWarpsTheDragFollowsTheMovementSinceThePress) {
    Scene& scene = Start();
    for (const FaderDragMode mode : {FaderDragMode::WarpPointer, FaderDragMode::RelativeMotion}) {
        // Warping is refused (Wayland), or not tried at all.
        pointer_.movable = mode == FaderDragMode::RelativeMotion;
        scene.faderDragMode = mode;
        pointer_.cursor = {900, 700};
        pointer_.events.clear();
        scene.heightFader.value = 50;
        ASSERT_TRUE(scene.FaderMouseDown(scene.heightFader, 750, 300));
        const std::vector<std::string> pressed =
            mode == FaderDragMode::WarpPointer
                ? std::vector<std::string>{"capture", "hide", "move 900,250"}
                : std::vector<std::string>{"capture", "hide"};
        EXPECT_EQ(pointer_.events, pressed);
        struct Case {
            int y;
            float value;
        };
        // 5 pixels per unit from the press, within the same limits.
        for (const Case& c : {Case{695, 51}, Case{450, 100}, Case{300, 100}, Case{950, 0},
                              Case{1100, 0}, Case{700, 50}, Case{740, 42}}) {
            pointer_.cursor.y = c.y;
            EXPECT_TRUE(scene.FaderMouseMove(scene.heightFader));
            EXPECT_FLOAT_EQ(scene.heightFader.value, c.value) << c.y;
        }
        pointer_.events.clear();
        scene.FaderMouseUp(scene.heightFader);
        // Nothing was warped, so release only shows the pointer again, with no "move" back.
        EXPECT_EQ(pointer_.events, (std::vector<std::string>{"release", "show"}));
    }
}

TEST_F(SceneTest, ThePadFollowsThePointerWithinItsRange) {
    Scene& scene = Start();
    // x 514 is the pad's edge and counts as outside, while (100, 100) is inside.
    EXPECT_FALSE(scene.PadMouseDown(514, 100));  // on the edge
    ASSERT_TRUE(scene.PadMouseDown(100, 100));
    EXPECT_EQ(pointer_.events, (std::vector<std::string>{"capture", "hide"}));
    struct Case {
        ScreenPoint cursor;
        int x, y;
    };
    // The pad moves by the cursor's motion since the last move and is clamped to 0 to 506. From
    // (253, 253), a cursor at (910, 690) gives (263, 243). The clamp forgets the overshoot: after
    // x is held at 0, one more pixel right gives 1.
    for (const Case& c : {Case{{910, 690}, 263, 243}, Case{{-1000, 700}, 0, 253},
                          Case{{-999, 701}, 1, 254}, Case{{2000, 2000}, 506, 506}}) {
        pointer_.cursor = c.cursor;
        EXPECT_EQ(scene.OnMouseMove(), MouseMoveResult::PadDrag);
        EXPECT_EQ(scene.pad.x, c.x);
        EXPECT_EQ(scene.pad.y, c.y);
    }
    pointer_.events.clear();
    scene.PadMouseUp();
    EXPECT_EQ(pointer_.events, (std::vector<std::string>{"release", "show"}));
    // After the release, the scene has no drag to report.
    EXPECT_EQ(scene.OnMouseMove(), MouseMoveResult::NoDrag);

    scene.pad.disabled = true;
    scene.ResetControls(100, 100);
    // A disabled pad ignores the reset and keeps 506.
    EXPECT_EQ(scene.pad.x, 506);
    scene.pad.disabled = false;
    scene.ResetControls(100, 100);
    EXPECT_EQ(scene.pad.x, 253);
    EXPECT_EQ(scene.pad.y, 253);
}

TEST_F(SceneTest, MixAndPanDragsSendEnvironmentsAndPans) {
    Scene& scene = Start(RenderMode::Eax3);
    scene.environment2 = 2;
    // Running a frame first gives the pan drags a latest azimuth to send.
    ASSERT_TRUE(scene.Frame(0.0f));  // the pan angles of the latest frame are used
    const std::string listener = "set={A8FA6882-B476-11D3-BDB9-00C0F02DDF87} ";

    ASSERT_TRUE(scene.FaderMouseDown(scene.mixFader, 630, 300));
    pointer_.cursor.y = 375;  // value 25
    driver_.ClearCalls();
    EXPECT_EQ(scene.OnMouseMove(), MouseMoveResult::MixDrag);
    // The mix drag sends id 1, the whole listener record (the same id SetEax3Environments writes),
    // then ids 13 and 16, the two pans SetEax3Pan writes, 12 bytes each.
    EXPECT_EQ(SetCalls(),
              (std::vector<std::string>{listener + "id=1 bytes=112", listener + "id=13 bytes=12",
                                        listener + "id=16 bytes=12"}));
    scene.EndDrags();

    ASSERT_TRUE(scene.FaderMouseDown(scene.panFader2, 570, 300));
    pointer_.cursor.y = 100;
    driver_.ClearCalls();
    EXPECT_EQ(scene.OnMouseMove(), MouseMoveResult::PanDrag);
    // A pan drag sends only the two pans. Row 100 gives 100 − 100/5 = 80.
    EXPECT_EQ(SetCalls(),
              (std::vector<std::string>{listener + "id=13 bytes=12", listener + "id=16 bytes=12"}));
    EXPECT_FLOAT_EQ(scene.panFader2.value, 80.0f);
    scene.EndDrags();
    EXPECT_EQ(scene.OnMouseMove(), MouseMoveResult::NoDrag);
}

}  // namespace
}  // namespace kalvona::positioning
