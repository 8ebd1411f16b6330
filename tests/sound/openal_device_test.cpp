// One OpenAL Soft device: capabilities, cooperative level, the primary buffer and listener, the
// source budget, the property handler extension point, that releasing leaves no OpenAL object
// behind in whichever order the objects go, the options it is opened with and its own deadline
// counter.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/sound/direct_sound.h"
#include "platform/sound/mix_deadline.h"
#include "platform/sound/mix_settings.h"
#include "platform/sound/openal_diagnostics.h"
#include "platform/sound/property_handler.h"
#include "platform/sound/wave_format.h"
#include "tests/sound/sound_test_support.h"

namespace kalvona::platform {
namespace {

// Fills in dwSize before asking. A failed GetCaps fails the test, but the struct is still returned
// with whatever GetCaps left in it.
DSCAPS Caps(IDirectSound8& device) {
    DSCAPS caps;
    caps.dwSize = sizeof caps;
    EXPECT_EQ(device.GetCaps(&caps), DS_OK);
    return caps;
}

// Sets only the size and flags. The primary buffers below are made with no byte count or format.
DSBUFFERDESC Primary(std::uint32_t flags) {
    DSBUFFERDESC description;
    description.dwSize = kBufferDescriptionSize;
    description.dwFlags = flags;
    return description;
}

TEST(OpenAlDevice, CapsDescribeTheSourcePool) {
    Ref<IDirectSound8> device;
    test::OpenSoftwareRenderer(device);
    DSCAPS caps;
    // 95 is one short of the 96 that GetCaps reports back as the struct size, so it is refused, as
    // a null pointer is.
    caps.dwSize = 95;
    EXPECT_EQ(device->GetCaps(&caps), DSERR_INVALIDPARAM);
    EXPECT_EQ(device->GetCaps(nullptr), DSERR_INVALIDPARAM);

    caps = Caps(*device.get());
    EXPECT_EQ(caps.dwSize, 96u);
    EXPECT_EQ(caps.dwMinSecondarySampleRate, 100u);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, 200000u);
    const std::uint32_t expectedFlags =
        DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
        DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
        DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    EXPECT_EQ(caps.dwFlags, expectedFlags);
    EXPECT_EQ(caps.dwPrimaryBuffers, 1u);
    // Enough for the benchmark's 128 buffers, its dummy buffer and more.
    EXPECT_GE(caps.dwMaxHw3DAllBuffers, 130u);
    EXPECT_EQ(caps.dwMaxHwMixingAllBuffers, caps.dwMaxHw3DAllBuffers);
    EXPECT_EQ(caps.dwFreeHwMixingAllBuffers, caps.dwMaxHwMixingAllBuffers);
    EXPECT_EQ(caps.dwFreeHw3DAllBuffers, caps.dwMaxHw3DAllBuffers);
    EXPECT_EQ(caps.dwFreeHw3DStaticBuffers, caps.dwFreeHw3DAllBuffers);
    EXPECT_EQ(caps.dwTotalHwMemBytes, 0u);

    // One buffer with these flags takes a source from both the 3D and the streaming free counts
    // while the maximum stays the same. Releasing it gives the source back.
    Ref<IDirectSoundBuffer8> buffer = test::MakeMonoBuffer(*device.get(), 0x8098, {0, 0});
    const DSCAPS after = Caps(*device.get());
    EXPECT_EQ(after.dwFreeHw3DAllBuffers, caps.dwFreeHw3DAllBuffers - 1);
    EXPECT_EQ(after.dwFreeHwMixingStreamingBuffers, caps.dwFreeHwMixingStreamingBuffers - 1);
    EXPECT_EQ(after.dwMaxHw3DAllBuffers, caps.dwMaxHw3DAllBuffers);
    buffer.Release();
    EXPECT_EQ(Caps(*device.get()).dwFreeHw3DAllBuffers, caps.dwFreeHw3DAllBuffers);
}

TEST(OpenAlDevice, PrimaryBufferAndOutputFormatNeedACooperativeLevel) {
    Ref<IDirectSound8> device;
    // A null GUID opens the system device, on which no cooperative level has been set yet.
    ASSERT_EQ(DirectSoundCreate8(nullptr, device), DS_OK);
    Ref<IDirectSoundBuffer> primary;
    // With no cooperative level, a primary buffer is refused, but the next line shows that a small
    // secondary buffer is still allowed.
    EXPECT_EQ(CreateSoundBuffer(*device.get(), Primary(DSBCAPS_PRIMARYBUFFER), primary),
              DSERR_PRIOLEVELNEEDED);
    // Device probing makes a small 3D buffer before any cooperative level.
    EXPECT_TRUE(test::MakeMonoBuffer(*device.get(), DSBCAPS_STATIC | DSBCAPS_CTRL3D, {0, 0}));
    // Levels 0 and 5 are refused. DSSCL_NORMAL is accepted and is enough to make the primary
    // buffer.
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, 5), DSERR_INVALIDPARAM);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    ASSERT_EQ(CreateSoundBuffer(*device.get(), Primary(DSBCAPS_PRIMARYBUFFER), primary), DS_OK);

    // The output format needs the priority level.
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16);
    EXPECT_EQ(primary->SetFormat(&format), DSERR_PRIOLEVELNEEDED);
    // After raising to DSSCL_EXCLUSIVE, SetFormat goes through. The block align read back is 2
    // channels × 16 bits / 8 = 4.
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    EXPECT_EQ(primary->SetFormat(&format), DS_OK);
    WAVEFORMATEX read;
    EXPECT_EQ(primary->GetFormat(&read), DS_OK);
    EXPECT_EQ(read.nSamplesPerSec, 48000u);
    EXPECT_EQ(read.nBlockAlign, 4);
    // A block align of 2 does not match the 4 bytes per frame of 16-bit stereo, so the format is
    // refused.
    format.nBlockAlign = 2;
    EXPECT_EQ(primary->SetFormat(&format), DSERR_INVALIDPARAM);
}

TEST(OpenAlDevice, PrimaryBufferFacetsAndListenerDefaults) {
    Ref<IDirectSound8> device;
    test::OpenSoftwareRenderer(device);
    Ref<IDirectSoundBuffer> plain;
    // A primary buffer made with DSBCAPS_PRIMARYBUFFER alone offers neither the listener facet nor
    // the IDirectSoundBuffer8 facet.
    ASSERT_EQ(CreateSoundBuffer(*device.get(), Primary(DSBCAPS_PRIMARYBUFFER), plain), DS_OK);
    Ref<IDirectSound3DListener> listener;
    EXPECT_EQ(QueryInterface(plain.get(), listener), E_NOINTERFACE);
    Ref<IDirectSoundBuffer8> primary8;
    EXPECT_EQ(QueryInterface(plain.get(), primary8), E_NOINTERFACE);

    Ref<IDirectSoundBuffer> primary;
    // GetCaps returns these flags unchanged. bytes starts at 1 so that the 0 read back shows
    // GetCaps wrote it. This primary buffer does offer a listener.
    ASSERT_EQ(CreateSoundBuffer(*device.get(), Primary(0x11), primary), DS_OK);
    std::uint32_t flags = 0;
    std::uint32_t bytes = 1;
    EXPECT_EQ(primary->GetCaps(&flags, &bytes), DS_OK);
    EXPECT_EQ(flags, 0x11u);
    EXPECT_EQ(bytes, 0u);
    ASSERT_EQ(QueryInterface(primary.get(), listener), DS_OK);
    D3DVECTOR front;
    D3DVECTOR top;
    ASSERT_EQ(listener->GetOrientation(&front, &top), DS_OK);
    // The default orientation is front (0, 0, 1) and top (0, 1, 0).
    EXPECT_EQ((std::vector<float>{front.x, front.y, front.z, top.x, top.y, top.z}),
              (std::vector<float>{0, 0, 1, 0, 1, 0}));
    // Negating front's z and top's y keeps the two vectors perpendicular, and they are read back
    // exactly as given.
    EXPECT_EQ(listener->SetOrientation(front.x, front.y, -1, top.x, -1, top.z, DS3D_IMMEDIATE),
              DS_OK);
    ASSERT_EQ(listener->GetOrientation(&front, &top), DS_OK);
    EXPECT_EQ((std::vector<float>{front.x, front.y, front.z, top.x, top.y, top.z}),
              (std::vector<float>{0, 0, -1, 0, -1, 0}));
    // A zero front vector is refused.
    EXPECT_EQ(listener->SetOrientation(0, 0, 0, 0, 1, 0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    // A deferred position is read back at once, as given.
    EXPECT_EQ(listener->SetPosition(0.25f, -0.5f, 0.125f, DS3D_DEFERRED), DS_OK);
    D3DVECTOR position;
    ASSERT_EQ(listener->GetPosition(&position), DS_OK);
    EXPECT_EQ((std::vector<float>{position.x, position.y, position.z}),
              (std::vector<float>{0.25f, -0.5f, 0.125f}));
    // 2 is not an apply mode, so it is refused.
    EXPECT_EQ(listener->SetPosition(0, 0, 0, 2), DSERR_INVALIDPARAM);

    // The primary buffer's data belongs to OpenAL Soft.
    void* region = nullptr;
    std::uint32_t regionBytes = 0;
    // The primary buffer's data cannot be locked, and volume is not a control it offers.
    EXPECT_EQ(primary->Lock(0, 4, &region, &regionBytes, nullptr, nullptr, 0),
              DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(primary->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    // status starts at 1 so that the 0 read back is known to be written.
    std::uint32_t status = 1;
    EXPECT_EQ(primary->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    // Play is accepted on the primary buffer, and afterwards it reports both playing and looping.
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(primary->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

TEST(OpenAlDevice, HardwareBuffersRunOutWhenEverySourceIsTaken) {
    Ref<IDirectSound8> device;
    test::OpenSoftwareRenderer(device);
    const std::uint32_t sources = Caps(*device.get()).dwMaxHwMixingAllBuffers;
    std::vector<Ref<IDirectSoundBuffer8>> buffers;
    // Takes every source the caps report, alternating between two flag masks, until no 3D buffer
    // is free.
    for (std::uint32_t i = 0; i < sources; ++i) {
        buffers.push_back(
            test::MakeMonoBuffer(*device.get(), i % 2 == 0 ? 0x8094 : 0x48080, {0, 0}));
        ASSERT_TRUE(buffers.back()) << "buffer " << i;
    }
    EXPECT_EQ(Caps(*device.get()).dwFreeHw3DAllBuffers, 0u);

    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 1, 44100, 16);
    DSBUFFERDESC description;
    description.dwSize = kBufferDescriptionSize;
    description.dwBufferBytes = 4;
    description.lpwfxFormat = &format;
    struct Case {
        std::uint32_t flags;
        HRESULT expected;
    };
    // With the pool full, the first mask fails with DSERR_ALLOCATED and the other two with
    // DSERR_OUTOFMEMORY. In no case is a buffer handed back.
    for (const Case& c : {Case{0x8094, DSERR_ALLOCATED}, Case{0x8098, DSERR_OUTOFMEMORY},
                          Case{0x48090, DSERR_OUTOFMEMORY}}) {
        description.dwFlags = c.flags;
        Ref<IDirectSoundBuffer> buffer;
        EXPECT_EQ(CreateSoundBuffer(*device.get(), description, buffer), c.expected) << c.flags;
        EXPECT_FALSE(buffer);
    }
    // Dropping the last buffer from the vector gives its source back, so the first mask succeeds
    // again.
    buffers.pop_back();
    description.dwFlags = 0x8094;
    Ref<IDirectSoundBuffer> buffer;
    EXPECT_EQ(CreateSoundBuffer(*device.get(), description, buffer), DS_OK);
}

// Builds what a benchmark test builds: a 3D primary buffer with its listener, a dummy buffer
// with its property set, and 3D buffers with all four facets.
struct Scene {
    Ref<IDirectSound8> device;
    Ref<IDirectSoundBuffer> primary;
    Ref<IDirectSound3DListener> listener;
    Ref<IDirectSoundBuffer> dummy;
    Ref<IKsPropertySet> dummyProperties;
    // The three facets of one 3D buffer. Each holds its own reference, and the release tests drop
    // them one at a time.
    struct Slot {
        Ref<IDirectSoundBuffer8> buffer8;
        Ref<IDirectSound3DBuffer8> buffer3D;
        Ref<IKsPropertySet> properties;
    };
    std::vector<Slot> slots;

    // Opens the renderer, then makes the primary buffer with its listener, the 40-byte 8-bit dummy
    // buffer with its property set, and `buffers` looping buffers. A failed ASSERT returns from
    // Build early and leaves the scene partly built.
    void Build(int buffers) {
        test::OpenSoftwareRenderer(device);
        ASSERT_EQ(CreateSoundBuffer(*device.get(), Primary(0x11), primary), DS_OK);
        ASSERT_EQ(QueryInterface(primary.get(), listener), DS_OK);
        WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 1, 8000, 8);
        DSBUFFERDESC description;
        description.dwSize = kBufferDescriptionSize;
        description.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D;
        description.dwBufferBytes = 40;
        description.lpwfxFormat = &format;
        ASSERT_EQ(CreateSoundBuffer(*device.get(), description, dummy), DS_OK);
        ASSERT_EQ(QueryInterface(dummy.get(), dummyProperties), DS_OK);
        for (int i = 0; i < buffers; ++i) {
            Slot slot;
            slot.buffer8 =
                test::MakeMonoBuffer(*device.get(), 0x48090, test::Sine(441, 4410, 8000));
            ASSERT_TRUE(slot.buffer8);
            ASSERT_EQ(QueryInterface(slot.buffer8.get(), slot.buffer3D), DS_OK);
            // The property set is taken from the 3D facet, not from the buffer.
            ASSERT_EQ(QueryInterface(slot.buffer3D.get(), slot.properties), DS_OK);
            ASSERT_EQ(slot.buffer8->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
            slots.push_back(std::move(slot));
        }
    }
};

TEST(OpenAlRelease, BuffersFirstThenDeviceLeavesNoOpenAlObject) {
    {
        Scene scene;
        scene.Build(16);
        // The last two counts, 17, are the 16 slot buffers plus the dummy; the primary buffer adds
        // to neither.
        EXPECT_EQ(LiveOpenAlObjects(), (OpenAlObjectCounts{1, 1, 17, 17}));
        for (Scene::Slot& slot : scene.slots) {
            EXPECT_EQ(slot.buffer8->Stop(), DS_OK);
            // Each slot's facets are released in turn. The count of 1 left afterwards is the
            // dummy's.
            slot.properties.Release();
            slot.buffer3D.Release();
            slot.buffer8.Release();
        }
        EXPECT_EQ(LiveOpenAlObjects(), (OpenAlObjectCounts{1, 1, 1, 1}));
        scene.dummyProperties.Release();
        scene.dummy.Release();
        scene.listener.Release();
        scene.primary.Release();
        // The last two counts reach 0 once the dummy goes. The first two stay until the device
        // itself is released.
        EXPECT_EQ(LiveOpenAlObjects(), (OpenAlObjectCounts{1, 1, 0, 0}));
        scene.device.Release();
    }
    // A value-initialized OpenAlObjectCounts is all zeros: nothing outlives the scene.
    EXPECT_EQ(LiveOpenAlObjects(), OpenAlObjectCounts{});
}

TEST(OpenAlRelease, DeviceFirstKeepsBuffersWorkingUntilTheirLastFacet) {
    Scene scene;
    scene.Build(4);
    // The device and primary buffer are released first, yet the listener and each slot's later
    // facets keep working until their own release.
    scene.device.Release();
    scene.primary.Release();
    // Every object still works on its own facets.
    EXPECT_EQ(scene.listener->SetPosition(0.5f, 0, 0, DS3D_IMMEDIATE), DS_OK);
    for (Scene::Slot& slot : scene.slots) {
        slot.buffer8.Release();
        EXPECT_EQ(slot.buffer3D->SetPosition(1, 0, 0, DS3D_IMMEDIATE), DS_OK);
        std::uint32_t support = 0;
        // E_NOTIMPL shows the property set still answers. It is asked both before and after the 3D
        // facet goes.
        EXPECT_EQ(slot.properties->QuerySupport(GUID{}, 0, &support), E_NOTIMPL);
        slot.buffer3D.Release();
        EXPECT_EQ(slot.properties->QuerySupport(GUID{}, 0, &support), E_NOTIMPL);
    }
    // 5 = the 4 slots plus the dummy, each kept alive by a facet still held. The device's counts
    // stay with them.
    EXPECT_EQ(LiveOpenAlObjects(), (OpenAlObjectCounts{1, 1, 5, 5}));
    scene.slots.clear();
    scene.listener.Release();
    scene.dummy.Release();
    // Only the dummy's property set remains, and it alone keeps one buffer and the device.
    // Releasing it clears everything.
    EXPECT_EQ(LiveOpenAlObjects(), (OpenAlObjectCounts{1, 1, 1, 1}));
    scene.dummyProperties.Release();
    EXPECT_EQ(LiveOpenAlObjects(), OpenAlObjectCounts{});
}

// A handler that records what the device tells it, for the extension point's contract.
struct HandlerLog {
    int made = 0;
    int destroyed = 0;
    bool contextCurrentAtCreation = false;
    // Starts at -1 so that a handler that never ran can be told apart from one that saw 0 sends.
    int sends = -1;
    std::vector<ALuint> created;
    std::vector<ALuint> removed;
    // The source of each Set in call order, with 0 for a target that has no source.
    std::vector<ALuint> setTargets;
    bool contextCurrentAtSet = false;
};

class RecordingHandler : public PropertyHandler {
  public:
    // Records, at creation, whether the device's context is current and how many auxiliary sends
    // the device has.
    RecordingHandler(PropertyDevice& device, HandlerLog& log) : device_(device), log_(log) {
        ++log_.made;
        log_.contextCurrentAtCreation = CurrentContext() == device_.Context();
        log_.sends = device_.AuxiliarySends();
    }
    ~RecordingHandler() override { ++log_.destroyed; }
    HRESULT QuerySupport(const PropertyTarget&, const GUID&, std::uint32_t id,
                         std::uint32_t* support) override {
        *support = id == 7 ? KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET : 0;
        return id == 7 ? S_OK : E_NOTIMPL;
    }
    HRESULT Set(const PropertyTarget& target, const GUID&, std::uint32_t, const void*,
                std::uint32_t, const void*, std::uint32_t) override {
        log_.setTargets.push_back(target.source);
        log_.contextCurrentAtSet = CurrentContext() == device_.Context();
        // A handler may use AL directly: the source must be one of this context's.
        return target.source == 0 || alIsSource(target.source) == AL_TRUE ? S_OK : E_FAIL;
    }
    // Answers every Get with success and zero bytes returned.
    HRESULT Get(const PropertyTarget&, const GUID&, std::uint32_t, const void*, std::uint32_t,
                void*, std::uint32_t, std::uint32_t* bytesReturned) override {
        *bytesReturned = 0;
        return S_OK;
    }
    void SourceCreated(const PropertyTarget& target) override {
        log_.created.push_back(target.source);
    }
    void SourceDestroyed(const PropertyTarget& target) override {
        log_.removed.push_back(target.source);
    }

  private:
    // Looks up alcGetThreadContext through alcGetProcAddress and returns the calling thread's
    // current context.
    static ALCcontext* CurrentContext() {
        auto get = reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(
            alcGetProcAddress(nullptr, "alcGetThreadContext"));
        return get();
    }
    PropertyDevice& device_;
    HandlerLog& log_;
};

TEST(PropertyHandlerExtension, ServesPropertySetsOfTheDevicesOpenedAfterInstallation) {
    HandlerLog log;
    // Keeps the factory installed before, which is put back at the end so that later tests get it
    // again.
    const PropertyHandlerFactory previous = InstallPropertyHandlerFactory(
        [&log](PropertyDevice& device) { return std::make_unique<RecordingHandler>(device, log); });
    {
        Scene scene;
        scene.Build(2);
        // One handler for the one device, made while the device's context is current, and told of
        // 4 auxiliary sends.
        EXPECT_EQ(log.made, 1);
        EXPECT_TRUE(log.contextCurrentAtCreation);
        EXPECT_EQ(log.sends, 4);
        ASSERT_EQ(log.created.size(), 3u);  // the dummy buffer and two 3D buffers

        std::uint32_t support = 0;
        EXPECT_EQ(scene.dummyProperties->QuerySupport(GUID{}, 7, &support), S_OK);
        EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
        const std::uint32_t value = 25;
        // Sets go through the dummy, then slot 1, then the primary's listener-level set. That
        // order makes setTargets created[0], created[2] and 0.
        EXPECT_EQ(scene.dummyProperties->Set(GUID{}, 11, nullptr, 0, &value, 4), S_OK);
        EXPECT_EQ(scene.slots[1].properties->Set(GUID{}, 3, nullptr, 0, &value, 4), S_OK);
        // Null data is refused before the handler is reached, which is why setTargets holds only
        // three entries.
        EXPECT_EQ(scene.slots[1].properties->Set(GUID{}, 3, nullptr, 0, nullptr, 4),
                  DSERR_INVALIDPARAM);
        Ref<IKsPropertySet> listenerLevel;
        ASSERT_EQ(QueryInterface(scene.primary.get(), listenerLevel), DS_OK);
        EXPECT_EQ(listenerLevel->Set(GUID{}, 11, nullptr, 0, &value, 4), S_OK);
        EXPECT_EQ(log.setTargets, (std::vector<ALuint>{log.created[0], log.created[2], 0}));
        EXPECT_TRUE(log.contextCurrentAtSet);

        scene.slots.clear();
        // Clearing the slots removes their two sources in slot order.
        EXPECT_EQ(log.removed, (std::vector<ALuint>{log.created[1], log.created[2]}));
        scene.device.Release();
        EXPECT_EQ(log.destroyed, 0);  // the remaining buffers keep the device
    }
    // Leaving the scope releases the dummy and primary. That destroys the handler and removes the
    // dummy's source, the third removal.
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(log.removed.size(), 3u);
    InstallPropertyHandlerFactory(previous);
}

// What a device is opened asking for is that device's: the mixer's settings and the sources
// reach it, and the next device opened without them has the driver's own.
TEST(OpenAlDevice, TheOptionsOfAnOpeningReachThatDeviceOnly) {
    // Asks for 48000 Hz, 480-frame periods and 1000 sources. The defaults are 44100 Hz and 441
    // frames; both pairs give 10 ms periods.
    DeviceOptions asked;
    asked.mix.mixRate = 48000;
    asked.mix.periodFrames = 480;
    asked.requestedSources = 1000;
    struct Case {
        const char* name;
        DeviceOptions options;
        std::uint32_t mixRate;
        std::uint32_t periodFrames;
        bool moreSources;  // at least the 1000 asked for
    };
    const Case cases[] = {
        {"asked", asked, 48000, 480, true},
        {"defaults", DeviceOptions{}, 44100, 441, false},
    };
    const GUID guid = test::SoftwareRendererGuid();
    // The asked-for case runs first, so the defaults case shows that nothing carries over to the
    // next device opened.
    for (const Case& c : cases) {
        Ref<IDirectSound8> device;
        ASSERT_EQ(DirectSoundCreate8(&guid, c.options, device), DS_OK) << c.name;
        MixReport report;
        ASSERT_EQ(device->GetMixReport(&report), DS_OK) << c.name;
        EXPECT_EQ(report.mixRate, c.mixRate) << c.name;
        EXPECT_EQ(report.periodFrames, c.periodFrames) << c.name;
        // Compared as a bool: the asked device must reach 1000 sources, and the default device
        // must not.
        EXPECT_EQ(Caps(*device.get()).dwMaxHwMixingAllBuffers >= 1000u, c.moreSources) << c.name;
    }
}

// Every software renderer counts its own periods, and its device hands out that counter; a
// system device, whose periods the library mixes out of our sight, has none.
TEST(OpenAlDevice, EachRendererCountsItsDeadlinesOnItsOwn) {
    Ref<IDirectSound8> first;
    Ref<IDirectSound8> second;
    test::OpenSoftwareRenderer(first);
    test::OpenSoftwareRenderer(second);
    MixDeadlineCounter* a = nullptr;
    MixDeadlineCounter* b = nullptr;
    ASSERT_EQ(first->GetMixDeadline(&a), DS_OK);
    ASSERT_EQ(second->GetMixDeadline(&b), DS_OK);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each renderer hands out a counter of its own, and a null out pointer is refused.
    EXPECT_NE(a, b);
    EXPECT_EQ(first->GetMixDeadline(nullptr), DSERR_INVALIDPARAM);

    // An hour's mix recorded on one is not the other's longest.
    constexpr std::uint64_t kHourNs = 3'600'000'000'000;
    const MixDeadlineCounter::TimePoint start{};
    // A one-hour mix against a 10 ms period is recorded only on a, so b's longest mix stays below
    // an hour.
    a->Record(start, start + std::chrono::hours(1), 10'000'000);
    EXPECT_GE(a->Read().longestMixNs, kHourNs);
    EXPECT_LT(b->Read().longestMixNs, kHourNs);
    // The renderer's own thread records into its counter (every 10 ms; waited for, not timed).
    for (int i = 0; i < 1000 && b->Read().periods == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(b->Read().periods, 0u);

    Ref<IDirectSound8> system;
    ASSERT_EQ(DirectSoundCreate8(nullptr, system), DS_OK);
    // none starts non-null so that the failed call's reset to nullptr can be seen.
    MixDeadlineCounter* none = a;
    EXPECT_EQ(system->GetMixDeadline(&none), DSERR_UNSUPPORTED);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace kalvona::platform
