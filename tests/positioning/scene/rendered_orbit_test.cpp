// The whole sound path on the real software renderer: a PositionalDevice opened as the window
// opens it, its emitter loaded from a wave file, and the scene orbiting it in Rotate XY. What
// the renderer mixes must move from one side to the other as the phase goes round.
#include <gtest/gtest.h>

#include <cmath>

#include "positioning/scene/scene.h"
#include "tests/positioning/positioning_fixture.h"
#include "tests/sound/sound_test_support.h"

namespace kalvona::positioning {
namespace {

using test::PositioningTest;

class RenderedOrbitTest : public PositioningTest {
  protected:
    // This test wants the real OpenAL Soft driver, chosen over the fixture's scripted one for
    // the test's lifetime.
    platform::ScopedSoundDriverChoice openAl_{platform::kOpenAlSoftDriverName};
};

TEST_F(RenderedOrbitTest, TheOrbitingEmitterMovesBetweenTheChannels) {
    PositionalDevice device;
    const platform::GUID renderer = test::SoftwareRendererGuid();
    const DeviceList& devices = device.devices();
    std::uint32_t index = devices.count;
    for (std::uint32_t i = 0; i < devices.count; ++i) {
        if (devices[i].guid == renderer) index = i;
    }
    ASSERT_LT(index, devices.count);
    test::RenderCapture capture;
    ASSERT_TRUE(device.Open(index, nullptr));
    ASSERT_TRUE(device.ReloadEmitter(0, WriteToneWave("orbit.wav", 44100), false));
    ASSERT_TRUE(device.IsEmitterPlaying(0));

    test::RecordingPointer pointer;
    Scene scene(device, pointer);
    scene.movement = MovementMode::RotateXY;
    struct Case {
        float phase;
        double minShare;  // of the energy on the right channel
        double maxShare;
    };
    // sin θ is the emitter's place from left (−1) to right (+1); at phases 0 and 0.5 it is
    // behind and ahead of the listener, in the middle.
    for (const Case& c : {Case{0.0f, 0.45, 0.55}, Case{0.125f, 0.7, 1.0}, Case{0.25f, 0.9, 1.0},
                          Case{0.375f, 0.7, 1.0}, Case{0.5f, 0.45, 0.55}, Case{0.625f, 0.0, 0.3},
                          Case{0.75f, 0.0, 0.1}, Case{0.875f, 0.0, 0.3}}) {
        ASSERT_TRUE(scene.Frame(c.phase));
        const test::Rendered rendered = capture.Next(4410);
        const double left = rendered.Rms(0) * rendered.Rms(0);
        const double right = rendered.Rms(1) * rendered.Rms(1);
        ASSERT_GT(left + right, 1e-4) << c.phase;
        const double share = right / (left + right);
        EXPECT_GE(share, c.minShare) << "phase " << c.phase;
        EXPECT_LE(share, c.maxShare) << "phase " << c.phase;
    }
    device.ReleaseEmitter(0);
    device.Close();
    EXPECT_TRUE(ui_.Messages().empty());
}

}  // namespace
}  // namespace kalvona::positioning
