// Two threads on one device, as in a benchmark run: the audio thread moves the listener and a
// buffer while the main thread makes, plays and releases buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/sound/direct_sound.h"
#include "platform/sound/openal_diagnostics.h"
#include "tests/sound/sound_test_support.h"

namespace kalvona::platform {
namespace {

TEST(OpenAlConcurrency, MovingWhileBuffersComeAndGo) {
    {
        Ref<IDirectSound8> device;
        test::OpenSoftwareRenderer(device);
        DSBUFFERDESC description;
        description.dwSize = kBufferDescriptionSize;
        description.dwFlags = 0x11;
        Ref<IDirectSoundBuffer> primary;
        ASSERT_EQ(CreateSoundBuffer(*device.get(), description, primary), DS_OK);
        Ref<IDirectSound3DListener> listener;
        ASSERT_EQ(QueryInterface(primary.get(), listener), DS_OK);
        Ref<IDirectSoundBuffer8> moving =
            test::MakeMonoBuffer(*device.get(), 0x48090, test::Sine(441, 4410, 8000));
        ASSERT_TRUE(moving);
        Ref<IDirectSound3DBuffer8> moving3D;
        ASSERT_EQ(QueryInterface(moving.get(), moving3D), DS_OK);
        ASSERT_EQ(moving->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        std::atomic<int> passes{0};
        std::thread audio([&] {
            while (!stop.load()) {
                const float a = static_cast<float>(passes.load() % 100) / 100.0f;
                failures += FAILED(listener->SetOrientation(std::sin(a), 0, -std::cos(a), 0, -1, 0,
                                                            DS3D_IMMEDIATE));
                failures += FAILED(listener->SetPosition(a - 0.5f, 0, 0, DS3D_IMMEDIATE));
                failures += FAILED(moving3D->SetPosition(0, a, 1, DS3D_IMMEDIATE));
                ++passes;
                std::this_thread::yield();
            }
        });
        for (int round = 0; round < 40; ++round) {
            Ref<IDirectSoundBuffer8> buffer =
                test::MakeMonoBuffer(*device.get(), 0x48090, test::Sine(441, 441, 8000));
            ASSERT_TRUE(buffer);
            Ref<IDirectSound3DBuffer8> buffer3D;
            ASSERT_EQ(QueryInterface(buffer.get(), buffer3D), DS_OK);
            EXPECT_EQ(buffer3D->SetPosition(1, 0, 0, DS3D_IMMEDIATE), DS_OK);
            EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        }
        // The device goes first; the listener and the moving buffer keep it alive.
        device.Release();
        primary.Release();
        const int released = passes.load();
        // Let the audio thread make some passes even on a slow (sanitised) build.
        while (passes.load() < released + 100) std::this_thread::yield();
        stop = true;
        audio.join();
        EXPECT_EQ(failures.load(), 0);
    }
    EXPECT_EQ(LiveOpenAlObjects(), OpenAlObjectCounts{});
}

}  // namespace
}  // namespace kalvona::platform
