/*
 * Tests the scripted sound driver that other tests run against. It covers the device list it
 * enumerates, how DirectSoundCreate8 picks a device, and failures or exceptions injected at a
 * chosen call on a chosen device. It also covers the counting of hardware buffer slots, object
 * lifetimes across interfaces, buffer state such as volume, lock regions and play position, and
 * the property sets a device declares. Each test adds devices to the driver, calls the API
 * functions, then checks return codes against the driver's call log, live-object count and buffer
 * snapshots.
 */
#include "tests/support/scripted_sound_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sound/eax/eax_property_sets.h"

namespace kalvona::test {
namespace {

using namespace platform;

// A 3D buffer with volume control whose placement is deferred: when no hardware 3D slot is free it
// is still made, in software, as the hardware-count test shows.
constexpr std::uint32_t k3DFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D | DSBCAPS_LOCDEFER;

// scoped_ must stay declared before driver_, because driver_ is bound from it during construction
// and members are initialised in declaration order.
class ScriptedSoundDriverTest : public ::testing::Test {
  protected:
    // A mono 16-bit buffer of `bytes` bytes at 44100 Hz.
    HRESULT MakeBuffer(IDirectSound8& device, std::uint32_t flags, std::uint32_t bytes,
                       Ref<IDirectSoundBuffer>& buffer) {
        // Mono 16-bit PCM: 44100 samples per second at 2 bytes per block give 88200 bytes per
        // second.
        format_ = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
        DSBUFFERDESC description;
        description.dwSize = kBufferDescriptionSize;
        description.dwFlags = flags;
        // A primary buffer takes neither a size nor a format, so both are zeroed for it; any other
        // buffer gets `bytes` and the fixture's format.
        const bool primary = (flags & DSBCAPS_PRIMARYBUFFER) != 0;
        description.dwBufferBytes = primary ? 0 : bytes;
        // format_ is a member rather than a local, so the pointer handed to the driver stays valid
        // after this method returns.
        description.lpwfxFormat = primary ? nullptr : &format_;
        return CreateSoundBuffer(device, description, buffer);
    }

    // Fails the test if GetCaps itself fails, so callers can read the free and maximum buffer
    // counts directly.
    DSCAPS Caps(IDirectSound8& device) {
        DSCAPS caps;
        caps.dwSize = sizeof caps;
        EXPECT_EQ(device.GetCaps(&caps), DS_OK);
        return caps;
    }

    ScriptedSoundDriverChoice scoped_;
    ScriptedSoundDriver& driver_ = scoped_.Driver();
    WAVEFORMATEX format_;
};

TEST_F(ScriptedSoundDriverTest, EnumeratesEntriesAndOpensTheFirstDeviceForTheNullGuid) {
    // The primary entry is listed first, with a null GUID and an empty module name, ahead of the
    // cards in the order they were added.
    driver_.AddPrimaryDriverEntry();
    driver_.AddDevice("Card A", "a.sys");
    driver_.AddDevice("Card B", "b.sys");

    std::vector<std::string> seen;
    EXPECT_EQ(
        DirectSoundEnumerate([&](const GUID* guid, const char* description, const char* module) {
            seen.push_back((guid != nullptr ? GuidToString(*guid) : std::string("none")) + " " +
                           description + " " + module);
            return true;
        }),
        DS_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "none Primary Sound Driver ",
                        "{5C21D000-0000-0000-0000-000000000001} Card A a.sys",
                        "{5C21D000-0000-0000-0000-000000000002} Card B b.sys",
                    }));

    Ref<IDirectSound8> device;
    // A null GUID opens the first added card, logged as device=1. An unknown GUID fails with
    // DSERR_NODRIVER, leaves the reference empty, and is logged by its GUID instead.
    EXPECT_EQ(DirectSoundCreate8(nullptr, device), DS_OK);
    const GUID unknown{0x12345678, 0, 0, {}};
    Ref<IDirectSound8> missing;
    EXPECT_EQ(DirectSoundCreate8(&unknown, missing), DSERR_NODRIVER);
    EXPECT_FALSE(missing);
    EXPECT_EQ(driver_.Calls(), (std::vector<std::string>{
                                   "DirectSoundEnumerate",
                                   "DirectSoundCreate8 device=1",
                                   "DirectSoundCreate8 guid={12345678-0000-0000-0000-000000000000}",
                               }));
}

TEST_F(ScriptedSoundDriverTest, InjectedFailuresHitTheChosenCallOnTheChosenDevice) {
    const GUID first = *driver_.AddDevice("Card A", "a.sys").guid;
    const GUID second = *driver_.AddDevice("Card B", "b.sys").guid;
    driver_.FailAt("GetCaps", DSERR_GENERIC, 0, 1);  // every call, device 1 only
    driver_.FailAt("Lock", DSERR_BUFFERLOST, 2);     // the second call, any device
    // A call number of 1 with device index 0 makes only the first property-set query on a's
    // buffers fail; above, index 1 is b, the second card added.
    driver_.FailAt("QueryInterface:KsPropertySet", DSERR_NOINTERFACE, 1, 0);

    Ref<IDirectSound8> a;
    Ref<IDirectSound8> b;
    ASSERT_EQ(DirectSoundCreate8(&first, a), DS_OK);
    ASSERT_EQ(DirectSoundCreate8(&second, b), DS_OK);
    DSCAPS caps;
    caps.dwSize = sizeof caps;
    EXPECT_EQ(a->GetCaps(&caps), DS_OK);
    EXPECT_EQ(b->GetCaps(&caps), DSERR_GENERIC);
    EXPECT_EQ(b->GetCaps(&caps), DSERR_GENERIC);

    Ref<IDirectSoundBuffer> bufferA;
    Ref<IDirectSoundBuffer> bufferB;
    ASSERT_EQ(MakeBuffer(*a.get(), k3DFlags, 64, bufferA), DS_OK);
    ASSERT_EQ(MakeBuffer(*b.get(), k3DFlags, 64, bufferB), DS_OK);
    std::vector<HRESULT> locks;
    // These are the first, second and third Lock calls overall. The second, on bufferB, is the one
    // refused, whichever device it belongs to.
    for (IDirectSoundBuffer* buffer : {bufferA.get(), bufferB.get(), bufferA.get()}) {
        void* region = nullptr;
        std::uint32_t bytes = 0;
        const HRESULT hr = buffer->Lock(0, 8, &region, &bytes, nullptr, nullptr, 0);
        // Only a lock that succeeded has regions to give back.
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(buffer->Unlock(region, bytes, nullptr, 0), DS_OK);
        }
        locks.push_back(hr);
    }
    EXPECT_EQ(locks, (std::vector<HRESULT>{DS_OK, DSERR_BUFFERLOST, DS_OK}));

    Ref<IKsPropertySet> properties;
    EXPECT_EQ(QueryInterface(bufferA.get(), properties), DSERR_NOINTERFACE);
    EXPECT_EQ(QueryInterface(bufferA.get(), properties), DS_OK);  // only the first call
    EXPECT_EQ(QueryInterface(bufferB.get(), properties), DS_OK);

    // The failed calls are in the log like the others.
    EXPECT_EQ(driver_.CallCount("GetCaps"), 3);
    // GetCaps counts one call on a and two refused ones on b. Lock and the property-set query
    // likewise count their refused calls among the three.
    EXPECT_EQ(driver_.CallCount("Lock"), 3);
    EXPECT_EQ(driver_.CallCount("QueryInterface:KsPropertySet"), 3);
}

TEST_F(ScriptedSoundDriverTest, InjectedExceptionsAndEnumerationFailures) {
    driver_.AddDevice("Card", "card.sys");
    // The first enumeration fails before calling the callback at all, and the second
    // DirectSoundCreate8 call throws instead of returning.
    driver_.FailAt("DirectSoundEnumerate", DSERR_NODRIVER, 1);
    driver_.ThrowAt("DirectSoundCreate8", 2);

    int entries = 0;
    // Always returns true, so enumeration goes on, while counting every entry it is given.
    const auto count = [&](const GUID*, const char*, const char*) { return ++entries > 0; };
    EXPECT_EQ(DirectSoundEnumerate(count), DSERR_NODRIVER);
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(DirectSoundEnumerate(count), DS_OK);
    // Only the card is listed, since no primary entry was added in this test.
    EXPECT_EQ(entries, 1);

    Ref<IDirectSound8> device;
    EXPECT_EQ(DirectSoundCreate8(nullptr, device), DS_OK);
    // The first device is released before the throwing call, so a live count of zero shows the
    // throw leaves no half-made object behind.
    device.Release();
    EXPECT_THROW(DirectSoundCreate8(nullptr, device), std::runtime_error);
    EXPECT_EQ(driver_.LiveObjects(), 0);
}

TEST_F(ScriptedSoundDriverTest, HardwareBuffersAreTakenFromTheFreeCounts) {
    // As the caps read below show, this card has one 2D mixing slot and two 3D slots.
    driver_.AddDevice("Card", "card.sys").HardwareBuffers(1, 2);
    Ref<IDirectSound8> device;
    ASSERT_EQ(DirectSoundCreate8(nullptr, device), DS_OK);

    std::vector<Ref<IDirectSoundBuffer>> buffers(4);
    ASSERT_EQ(MakeBuffer(*device.get(), k3DFlags, 64, buffers[0]), DS_OK);
    // The deferred 3D buffer takes one of the two 3D slots: 2 - 1 = 1 free.
    EXPECT_EQ(Caps(*device.get()).dwFreeHw3DAllBuffers, 1u);
    ASSERT_EQ(MakeBuffer(*device.get(), DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE, 64, buffers[1]),
              DS_OK);
    const DSCAPS full = Caps(*device.get());
    EXPECT_EQ(full.dwFreeHw3DAllBuffers, 0u);
    EXPECT_EQ(full.dwFreeHw3DStaticBuffers, 0u);
    EXPECT_EQ(full.dwMaxHw3DAllBuffers, 2u);
    // The second 3D buffer, placed in hardware explicitly, takes the last 3D slot, so both the all
    // and static 3D counts read 0.
    EXPECT_EQ(full.dwFreeHwMixingAllBuffers, 1u);  // 3D buffers leave the 2D ones alone

    // None free: a hardware-only buffer fails, a deferred one plays in software.
    Ref<IDirectSoundBuffer> refused;
    EXPECT_EQ(MakeBuffer(*device.get(), DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE, 64, refused),
              DSERR_ALLOCATED);
    // With no 3D slot free, the deferred buffer is still created, in software, taking nothing from
    // the counts.
    ASSERT_EQ(MakeBuffer(*device.get(), k3DFlags, 64, buffers[2]), DS_OK);
    // Buffer indices follow successful creation: the refused buffer got none, so index 2 is
    // buffers[2] and index 1 the hardware one.
    EXPECT_FALSE(driver_.Buffer(2)->hardware);
    EXPECT_TRUE(driver_.Buffer(1)->hardware);

    buffers[0].Release();
    // Releasing the first buffer gives its 3D slot back.
    EXPECT_EQ(Caps(*device.get()).dwFreeHw3DAllBuffers, 1u);
    ASSERT_EQ(MakeBuffer(*device.get(), DSBCAPS_CTRLVOLUME, 64, buffers[3]), DS_OK);
    // A volume-only buffer is 2D and takes the single mixing slot, leaving 1 - 1 = 0.
    EXPECT_EQ(Caps(*device.get()).dwFreeHwMixingAllBuffers, 0u);
}

TEST_F(ScriptedSoundDriverTest, ObjectsLiveUntilTheirLastFacetIsReleased) {
    driver_.AddDevice("Card", "card.sys");
    Ref<IDirectSound8> device;
    ASSERT_EQ(DirectSoundCreate8(nullptr, device), DS_OK);
    Ref<IDirectSoundBuffer> buffer;
    ASSERT_EQ(MakeBuffer(*device.get(), k3DFlags, 64, buffer), DS_OK);
    Ref<IDirectSoundBuffer8> buffer8;
    Ref<IDirectSound3DBuffer8> buffer3D;
    Ref<IKsPropertySet> properties;
    ASSERT_EQ(QueryInterface(buffer.get(), buffer8), DS_OK);
    ASSERT_EQ(QueryInterface(buffer8.get(), buffer3D), DS_OK);
    ASSERT_EQ(QueryInterface(buffer3D.get(), properties), DS_OK);
    // Two objects are live, the device and one buffer; the 8, 3D and property-set interfaces are
    // facets of that buffer, not objects of their own.
    EXPECT_EQ(driver_.LiveObjects(), 2);

    // The buffer outlives its device object; each facet gives back its own reference.
    device.Release();
    EXPECT_EQ(driver_.LiveObjects(), 1);
    properties.Release();
    buffer3D.Release();
    buffer8.Release();
    EXPECT_EQ(driver_.LiveObjects(), 1);
    buffer.Release();
    EXPECT_EQ(driver_.LiveObjects(), 0);
    EXPECT_FALSE(driver_.Buffer(0));
    // The log counts releases by interface name, and each of these two names appears exactly once.
    EXPECT_EQ(driver_.CallCount("Release:DirectSoundBuffer"), 1);
    EXPECT_EQ(driver_.CallCount("Release:DirectSound3DBuffer"), 1);
}

TEST_F(ScriptedSoundDriverTest, FacetsFollowTheCreationFlags) {
    driver_.AddDevice("Card", "card.sys");
    Ref<IDirectSound8> device;
    ASSERT_EQ(DirectSoundCreate8(nullptr, device), DS_OK);
    // The exclusive cooperative level is set before any of the cases below, including the primary
    // buffers, are created.
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    struct Case {
        std::uint32_t flags;
        bool buffer8, buffer3D, listener;
    };
    // A volume-only buffer offers the 8 interface but no 3D facet. A primary buffer offers
    // neither, and gains only the listener when made with 3D control. Every kind answers the
    // property-set query.
    const Case cases[] = {
        {DSBCAPS_CTRLVOLUME, true, false, false},
        {k3DFlags, true, true, false},
        {DSBCAPS_PRIMARYBUFFER, false, false, false},
        {DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Ref<IDirectSoundBuffer> buffer;
        ASSERT_EQ(MakeBuffer(*device.get(), c.flags, 64, buffer), DS_OK);
        Ref<IDirectSoundBuffer8> buffer8;
        Ref<IDirectSound3DBuffer8> buffer3D;
        Ref<IDirectSound3DListener> listener;
        Ref<IKsPropertySet> properties;
        EXPECT_EQ(SUCCEEDED(QueryInterface(buffer.get(), buffer8)), c.buffer8);
        EXPECT_EQ(SUCCEEDED(QueryInterface(buffer.get(), buffer3D)), c.buffer3D);
        EXPECT_EQ(SUCCEEDED(QueryInterface(buffer.get(), listener)), c.listener);
        EXPECT_EQ(QueryInterface(buffer.get(), properties), DS_OK);
    }
    // Each pass releases its buffer and facets when they go out of scope at the end of the pass,
    // leaving just the device alive.
    EXPECT_EQ(driver_.LiveObjects(), 1);
}

TEST_F(ScriptedSoundDriverTest, BuffersKeepTheirStateAsTheRealDriverDoes) {
    driver_.AddDevice("Card", "card.sys");
    Ref<IDirectSound8> device;
    ASSERT_EQ(DirectSoundCreate8(nullptr, device), DS_OK);
    Ref<IDirectSoundBuffer> plain;
    ASSERT_EQ(MakeBuffer(*device.get(), DSBCAPS_STATIC, 100, plain), DS_OK);
    // DSBCAPS_STATIC alone carries no volume control, so setting volume is refused outright.
    EXPECT_EQ(plain->SetVolume(-1000), DSERR_CONTROLUNAVAIL);
    Ref<IDirectSoundBuffer> buffer;
    ASSERT_EQ(MakeBuffer(*device.get(), k3DFlags, 100, buffer), DS_OK);
    // With volume control, -10001 is refused as invalid while -1000 is stored, as the snapshot
    // below confirms.
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-1000), DS_OK);

    // A lock past the end wraps to the start in a second region.
    void* region1 = nullptr;
    void* region2 = nullptr;
    std::uint32_t bytes1 = 0;
    std::uint32_t bytes2 = 0;
    // On the 100-byte buffer, 20 bytes from offset 90 split into 10 bytes at 90..99 and 10 more at
    // 0..9.
    ASSERT_EQ(buffer->Lock(90, 20, &region1, &bytes1, &region2, &bytes2, 0), DS_OK);
    EXPECT_EQ(bytes1, 10u);
    EXPECT_EQ(bytes2, 10u);
    std::memset(region1, 0xAA, bytes1);
    std::memset(region2, 0x55, bytes2);
    ASSERT_EQ(buffer->Unlock(region1, bytes1, region2, bytes2), DS_OK);
    // Unlocking the same regions again is refused: each Lock allows one Unlock.
    EXPECT_EQ(buffer->Unlock(region1, bytes1, region2, bytes2), DSERR_INVALIDCALL);

    // Stop keeps the position.
    std::uint32_t status = 0;
    ASSERT_EQ(buffer->SetCurrentPosition(40), DS_OK);
    // Looping play sets both status bits; Stop clears them, and the play cursor still reads the 40
    // set before playing.
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    std::uint32_t play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 40u);

    // Index 1 is `buffer`, the second buffer made here; `plain` is index 0.
    const auto snapshot = driver_.Buffer(1);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->volume, -1000);
    EXPECT_EQ(snapshot->data[0], 0x55);
    EXPECT_EQ(snapshot->data[9], 0x55);
    // Byte 10 was never written and reads 0, so bytes outside the locked regions start zeroed.
    EXPECT_EQ(snapshot->data[10], 0x00);
    EXPECT_EQ(snapshot->data[90], 0xAA);
    EXPECT_EQ(snapshot->data[99], 0xAA);
}

TEST_F(ScriptedSoundDriverTest, PropertySetServesTheDeclaredProperties) {
    // SupportEax declares a whole property table for the listed versions; the count is pinned so
    // any change to that table shows up here.
    ScriptedDevice& card = driver_.AddDevice("Card", "card.sys").SupportEax({1, 2, 3, 4});
    EXPECT_EQ(card.properties.size(), 1u + 16u + 24u + 6u);
    // Narrows one already declared property to get-only, which the refused Set further down relies
    // on.
    card.Support(DSPROPSETID_EAX20_BufferProperties, 1, KSPROPERTY_SUPPORT_GET);
    Ref<IDirectSound8> device;
    ASSERT_EQ(DirectSoundCreate8(nullptr, device), DS_OK);
    Ref<IDirectSoundBuffer> buffer;
    ASSERT_EQ(MakeBuffer(*device.get(), k3DFlags, 64, buffer), DS_OK);
    Ref<IKsPropertySet> properties;
    ASSERT_EQ(QueryInterface(buffer.get(), properties), DS_OK);

    std::uint32_t support = 0;
    EXPECT_EQ(properties->QuerySupport(EAXPROPERTYID_EAX40_FXSlot3, 65537, &support), DS_OK);
    EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    // A set and id the device never declared answer E_NOTIMPL.
    EXPECT_EQ(properties->QuerySupport(DSPROPSETID_EAX30_ListenerProperties, 13, &support),
              E_NOTIMPL);

    const std::uint32_t environment = 25;
    // Set stores the 4 bytes that the following Get reads back, with the returned size reported as
    // 4.
    EXPECT_EQ(
        properties->Set(DSPROPSETID_EAX20_ListenerProperties, 11, nullptr, 0, &environment, 4),
        DS_OK);
    std::uint32_t read = 0;
    std::uint32_t returned = 0;
    EXPECT_EQ(
        properties->Get(DSPROPSETID_EAX20_ListenerProperties, 11, nullptr, 0, &read, 4, &returned),
        DS_OK);
    EXPECT_EQ(read, 25u);
    EXPECT_EQ(returned, 4u);
    // A get-only property refuses Set.
    EXPECT_EQ(properties->Set(DSPROPSETID_EAX20_BufferProperties, 1, nullptr, 0, &environment, 4),
              E_NOTIMPL);
    // The refused Set is still logged, with the buffer index, property set, id, size and the value
    // passed.
    EXPECT_EQ(driver_.Calls().back(),
              "Set buffer=0 set={0306A6A7-B224-11D2-99E5-0000E8D8C722} id=1 bytes=4 value=25");
}

}  // namespace
}  // namespace kalvona::test
