// A secondary buffer's own behaviour: facets, Lock regions, play state and cursor, volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/sound/direct_sound.h"
#include "tests/sound/sound_test_support.h"

namespace kalvona::platform {
namespace {

class SecondaryBufferTest : public testing::Test {
  protected:
    void SetUp() override { test::OpenSoftwareRenderer(device_); }

    // Waits (generously) until the buffer's play cursor is somewhere other than `from`.
    static std::uint32_t CursorAfter(IDirectSoundBuffer8& buffer, std::uint32_t from) {
        std::uint32_t play = from;
        for (int i = 0; i < 3000 && play == from; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(buffer.GetCurrentPosition(&play, nullptr), DS_OK);
        }
        return play;
    }

    // The buffers here: one second of 16-bit mono at 44100 Hz.
    static constexpr std::uint32_t kOneSecond = 88200;

    // How far a looping one-second buffer's cursor went from `from` to `to`, in bytes.
    static std::uint32_t BytesFrom(std::uint32_t from, std::uint32_t to) {
        return (to + kOneSecond - from) % kOneSecond;
    }

    // The most a cursor can have moved since `start`: what the renderer mixes in the time that
    // has passed, plus the 200 ms it may still owe from before (it catches up after a stall)
    // and one 10 ms period.
    static std::uint32_t MostPlayedSince(std::chrono::steady_clock::time_point start) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        const std::uint64_t ms = static_cast<std::uint64_t>(elapsed.count()) + 210;
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(ms * kOneSecond / 1000, kOneSecond));
    }

    Ref<IDirectSound8> device_;
};

TEST_F(SecondaryBufferTest, FacetsFollowTheFlags) {
    Ref<IDirectSoundBuffer8> flat = test::MakeMonoBuffer(*device_.get(), 0x48080, {0, 0});
    Ref<IDirectSoundBuffer8> spatial = test::MakeMonoBuffer(*device_.get(), 0x48090, {0, 0});
    ASSERT_TRUE(flat && spatial);
    Ref<IDirectSound3DBuffer8> buffer3D;
    EXPECT_EQ(QueryInterface(flat.get(), buffer3D), E_NOINTERFACE);
    EXPECT_FALSE(buffer3D);
    Ref<IDirectSound3DListener> listener;
    EXPECT_EQ(QueryInterface(spatial.get(), listener), E_NOINTERFACE);
    ASSERT_EQ(QueryInterface(spatial.get(), buffer3D), DS_OK);

    // Each facet holds the object: the buffer lives on its 3D facet alone.
    spatial.Release();
    Ref<IKsPropertySet> properties;
    ASSERT_EQ(QueryInterface(buffer3D.get(), properties), DS_OK);
    std::uint32_t support = 3;
    EXPECT_EQ(properties->QuerySupport(GUID{}, 0, &support), E_NOTIMPL);
    EXPECT_EQ(support, 0u);
    Ref<IDirectSoundBuffer> back;
    ASSERT_EQ(QueryInterface(properties.get(), back), DS_OK);
    std::uint32_t flags = 0;
    std::uint32_t bytes = 0;
    EXPECT_EQ(back->GetCaps(&flags, &bytes), DS_OK);
    EXPECT_EQ(flags, 0x48090u);
    EXPECT_EQ(bytes, 4u);

    float distance = 0;
    EXPECT_EQ(buffer3D->GetMinDistance(&distance), DS_OK);
    EXPECT_EQ(distance, 1.0f);
    EXPECT_EQ(buffer3D->SetMinDistance(0.5f, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(buffer3D->GetMinDistance(&distance), DS_OK);
    EXPECT_EQ(distance, 0.5f);
    EXPECT_EQ(buffer3D->SetMinDistance(0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer3D->SetPosition(-1, 0.5f, 2, DS3D_DEFERRED), DS_OK);
    D3DVECTOR position;
    EXPECT_EQ(buffer3D->GetPosition(&position), DS_OK);
    EXPECT_EQ((std::vector<float>{position.x, position.y, position.z}),
              (std::vector<float>{-1, 0.5f, 2}));
}

TEST_F(SecondaryBufferTest, LockHandsOutOneOrTwoRegions) {
    Ref<IDirectSoundBuffer8> buffer =
        test::MakeMonoBuffer(*device_.get(), 0x80, std::vector<std::int16_t>(50));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->SetCurrentPosition(60), DS_OK);  // the write cursor of a stopped buffer
    struct Case {
        std::uint32_t offset, bytes, flags;
        HRESULT expected;
        std::uint32_t start1, bytes1, bytes2;  // region 2, when there is one, starts at 0
    };
    for (const Case& c : {
             Case{0, 100, 0, DS_OK, 0, 100, 0},
             Case{10, 20, 0, DS_OK, 10, 20, 0},
             Case{80, 40, 0, DS_OK, 80, 20, 20},
             Case{99, 100, 0, DS_OK, 99, 1, 99},
             Case{30, 0, DSBLOCK_ENTIREBUFFER, DS_OK, 30, 70, 30},
             Case{0, 50, DSBLOCK_FROMWRITECURSOR, DS_OK, 60, 40, 10},
             Case{100, 1, 0, DSERR_INVALIDPARAM, 0, 0, 0},
             Case{0, 0, 0, DSERR_INVALIDPARAM, 0, 0, 0},
             Case{0, 101, 0, DSERR_INVALIDPARAM, 0, 0, 0},
         }) {
        void* region1 = nullptr;
        void* region2 = nullptr;
        std::uint32_t bytes1 = 7;
        std::uint32_t bytes2 = 7;
        EXPECT_EQ(buffer->Lock(c.offset, c.bytes, &region1, &bytes1, &region2, &bytes2, c.flags),
                  c.expected)
            << c.offset << "+" << c.bytes;
        if (c.expected != DS_OK) continue;
        void* whole = nullptr;
        std::uint32_t wholeBytes = 0;
        ASSERT_EQ(buffer->Lock(0, 100, &whole, &wholeBytes, nullptr, nullptr, 0), DS_OK);
        auto* base = static_cast<std::uint8_t*>(whole);
        EXPECT_EQ(region1, base + c.start1) << c.offset << "+" << c.bytes;
        EXPECT_EQ(bytes1, c.bytes1) << c.offset << "+" << c.bytes;
        EXPECT_EQ(region2, c.bytes2 != 0 ? base : nullptr) << c.offset << "+" << c.bytes;
        EXPECT_EQ(bytes2, c.bytes2) << c.offset << "+" << c.bytes;
        EXPECT_EQ(buffer->Unlock(region1, bytes1, region2, bytes2), DS_OK);
        EXPECT_EQ(buffer->Unlock(whole, wholeBytes, nullptr, 0), DS_OK);
    }
    // Without a place for the second region, the lock stops at the end of the buffer.
    void* region1 = nullptr;
    std::uint32_t bytes1 = 0;
    EXPECT_EQ(buffer->Lock(80, 40, &region1, &bytes1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(bytes1, 20u);
    // Regions that are not the buffer's.
    std::uint8_t elsewhere[4];
    EXPECT_EQ(buffer->Unlock(elsewhere, 4, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(region1, 21, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(SecondaryBufferTest, PlayStopAndStatusKeepThePosition) {
    // One second of a quiet tone.
    Ref<IDirectSoundBuffer8> buffer =
        test::MakeMonoBuffer(*device_.get(), 0x48080, test::Sine(441, 44100, 1000));
    ASSERT_TRUE(buffer);
    std::uint32_t status = 9;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);

    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    const std::uint32_t moved = CursorAfter(*buffer.get(), 0);
    EXPECT_NE(moved, 0u);
    EXPECT_EQ(moved % 2, 0u);

    ASSERT_EQ(buffer->Stop(), DS_OK);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    std::uint32_t stopped = 0;
    std::uint32_t write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&stopped, &write), DS_OK);
    EXPECT_EQ(write, stopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::uint32_t later = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&later, nullptr), DS_OK);
    EXPECT_EQ(later, stopped);

    // Writing to a stopped buffer keeps its position too.
    void* region = nullptr;
    std::uint32_t bytes = 0;
    ASSERT_EQ(buffer->Lock(0, 88200, &region, &bytes, nullptr, nullptr, 0), DS_OK);
    ASSERT_EQ(buffer->Unlock(region, bytes, nullptr, 0), DS_OK);
    ASSERT_EQ(buffer->GetCurrentPosition(&later, nullptr), DS_OK);
    EXPECT_EQ(later, stopped);

    // Playing again continues from there, once (no looping).
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    EXPECT_GT(CursorAfter(*buffer.get(), stopped), stopped);
    // Play on a playing buffer only changes whether it loops.
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

    // A new position while playing; the write cursor runs ahead of the play cursor.
    const auto repositioned = std::chrono::steady_clock::now();
    ASSERT_EQ(buffer->SetCurrentPosition(40000), DS_OK);
    std::uint32_t play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_LE(BytesFrom(40000, play), MostPlayedSince(repositioned));
    EXPECT_EQ(write, (play + 882) % kOneSecond);

    // An upload while playing keeps it playing.
    ASSERT_EQ(buffer->Lock(0, 88200, &region, &bytes, nullptr, nullptr, 0), DS_OK);
    ASSERT_EQ(buffer->Unlock(region, bytes, nullptr, 0), DS_OK);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_LE(BytesFrom(40000, play), MostPlayedSince(repositioned))
        << "the upload kept the position";

    EXPECT_EQ(buffer->SetCurrentPosition(88200), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Play(1, 0, 0), DSERR_INVALIDPARAM);
}

TEST_F(SecondaryBufferTest, VolumeNeedsItsControlAndStaysInRange) {
    Ref<IDirectSoundBuffer8> without = test::MakeMonoBuffer(*device_.get(), 0x8018, {0, 0});
    Ref<IDirectSoundBuffer8> with = test::MakeMonoBuffer(*device_.get(), 0x8098, {0, 0});
    ASSERT_TRUE(without && with);
    std::int32_t volume = 1;
    EXPECT_EQ(without->SetVolume(-1000), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(without->GetVolume(&volume), DSERR_CONTROLUNAVAIL);
    struct Case {
        std::int32_t volume;
        HRESULT expected;
    };
    for (const Case& c : {Case{0, DS_OK}, Case{-10000, DS_OK}, Case{-1000, DS_OK},
                          Case{1, DSERR_INVALIDPARAM}, Case{-10001, DSERR_INVALIDPARAM}}) {
        EXPECT_EQ(with->SetVolume(c.volume), c.expected) << c.volume;
    }
    EXPECT_EQ(with->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -1000);
    WAVEFORMATEX format;
    EXPECT_EQ(with->GetFormat(&format), DS_OK);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(with->SetFormat(&format), DSERR_INVALIDCALL);
}

}  // namespace
}  // namespace kalvona::platform
