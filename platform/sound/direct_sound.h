// The sound operations of both sound programs, in the shape sound programmers know from
// DirectSound: enumerate devices, create a device, read its capabilities, create primary and
// secondary buffers, and reach a buffer's version-8, 3D, listener and property-set facets
// through QueryInterface. Every operation returns an HRESULT with the DirectSound values
// (result_codes.h); a negative value is a failure.
//
// Objects are reference counted. Each facet returned by QueryInterface or a creation call
// holds one reference and is given back with Release(); the underlying device or buffer
// lives until its last facet is released. Ref<T> holds one facet and releases it once,
// whether Release() is called explicitly (again and again, harmlessly) or the Ref is
// destroyed.
//
// Coordinates are DirectSound's: left-handed, x to the right, y up, z ahead, in metres.
// Implementations that render through a right-handed system convert at their edge.
//
// Threads: every object may be used from any thread; calls on one device are serialised
// inside the implementation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound/mix_settings.h"
#include "platform/sound/result_codes.h"
#include "platform/sound/wave_format.h"

namespace kalvona::platform {

// 128-bit identifier of devices, property sets and 3D algorithms.
struct GUID {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend bool operator==(const GUID&, const GUID&) = default;
    bool IsNull() const { return *this == GUID{}; }
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal.
std::string GuidToString(const GUID& guid);
// Parses the form above (braces optional); false when `text` is not one.
bool GuidFromString(const std::string& text, GUID& guid);

// The null GUID: the default 3D algorithm.
inline constexpr GUID DS3DALG_DEFAULT{};

// Buffer description flags (DSBUFFERDESC::dwFlags).
inline constexpr std::uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
inline constexpr std::uint32_t DSBCAPS_STATIC = 0x00000002;
inline constexpr std::uint32_t DSBCAPS_LOCHARDWARE = 0x00000004;
inline constexpr std::uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008;
inline constexpr std::uint32_t DSBCAPS_CTRL3D = 0x00000010;
inline constexpr std::uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
inline constexpr std::uint32_t DSBCAPS_CTRLPAN = 0x00000040;
inline constexpr std::uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
inline constexpr std::uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
inline constexpr std::uint32_t DSBCAPS_CTRLFX = 0x00000200;
inline constexpr std::uint32_t DSBCAPS_STICKYFOCUS = 0x00004000;
inline constexpr std::uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;
inline constexpr std::uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
inline constexpr std::uint32_t DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;
inline constexpr std::uint32_t DSBCAPS_LOCDEFER = 0x00040000;

// Cooperative levels.
inline constexpr std::uint32_t DSSCL_NORMAL = 1;
inline constexpr std::uint32_t DSSCL_PRIORITY = 2;
inline constexpr std::uint32_t DSSCL_EXCLUSIVE = 3;
inline constexpr std::uint32_t DSSCL_WRITEPRIMARY = 4;

// Play flags, status bits, lock flags, 3D apply mode.
inline constexpr std::uint32_t DSBPLAY_LOOPING = 0x00000001;
inline constexpr std::uint32_t DSBSTATUS_PLAYING = 0x00000001;
inline constexpr std::uint32_t DSBSTATUS_BUFFERLOST = 0x00000002;
inline constexpr std::uint32_t DSBSTATUS_LOOPING = 0x00000004;
inline constexpr std::uint32_t DSBLOCK_FROMWRITECURSOR = 0x00000001;
inline constexpr std::uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;
inline constexpr std::uint32_t DS3D_IMMEDIATE = 0x00000000;
inline constexpr std::uint32_t DS3D_DEFERRED = 0x00000001;

// Volume range of SetVolume, in hundredths of a decibel.
inline constexpr std::int32_t DSBVOLUME_MIN = -10000;
inline constexpr std::int32_t DSBVOLUME_MAX = 0;

// QuerySupport bits of a property set.
inline constexpr std::uint32_t KSPROPERTY_SUPPORT_GET = 0x00000001;
inline constexpr std::uint32_t KSPROPERTY_SUPPORT_SET = 0x00000002;

// A device's capabilities: 24 32-bit fields, 96 bytes; dwSize must be 96 when asked.
struct DSCAPS {
    std::uint32_t dwSize = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwMinSecondarySampleRate = 0;
    std::uint32_t dwMaxSecondarySampleRate = 0;
    std::uint32_t dwPrimaryBuffers = 0;
    std::uint32_t dwMaxHwMixingAllBuffers = 0;
    std::uint32_t dwMaxHwMixingStaticBuffers = 0;
    std::uint32_t dwMaxHwMixingStreamingBuffers = 0;
    std::uint32_t dwFreeHwMixingAllBuffers = 0;
    std::uint32_t dwFreeHwMixingStaticBuffers = 0;
    std::uint32_t dwFreeHwMixingStreamingBuffers = 0;
    std::uint32_t dwMaxHw3DAllBuffers = 0;
    std::uint32_t dwMaxHw3DStaticBuffers = 0;
    std::uint32_t dwMaxHw3DStreamingBuffers = 0;
    std::uint32_t dwFreeHw3DAllBuffers = 0;
    std::uint32_t dwFreeHw3DStaticBuffers = 0;
    std::uint32_t dwFreeHw3DStreamingBuffers = 0;
    std::uint32_t dwTotalHwMemBytes = 0;
    std::uint32_t dwFreeHwMemBytes = 0;
    std::uint32_t dwMaxContigFreeHwMemBytes = 0;
    std::uint32_t dwUnlockTransferRateHwBuffers = 0;
    std::uint32_t dwPlayCpuOverheadSwBuffers = 0;
    std::uint32_t dwReserved1 = 0;
    std::uint32_t dwReserved2 = 0;
};
static_assert(sizeof(DSCAPS) == 96);

// DSCAPS::dwFlags bits.
inline constexpr std::uint32_t DSCAPS_PRIMARYMONO = 0x00000001;
inline constexpr std::uint32_t DSCAPS_PRIMARYSTEREO = 0x00000002;
inline constexpr std::uint32_t DSCAPS_PRIMARY8BIT = 0x00000004;
inline constexpr std::uint32_t DSCAPS_PRIMARY16BIT = 0x00000008;
inline constexpr std::uint32_t DSCAPS_CONTINUOUSRATE = 0x00000010;
inline constexpr std::uint32_t DSCAPS_EMULDRIVER = 0x00000020;
inline constexpr std::uint32_t DSCAPS_CERTIFIED = 0x00000040;
inline constexpr std::uint32_t DSCAPS_SECONDARYMONO = 0x00000100;
inline constexpr std::uint32_t DSCAPS_SECONDARYSTEREO = 0x00000200;
inline constexpr std::uint32_t DSCAPS_SECONDARY8BIT = 0x00000400;
inline constexpr std::uint32_t DSCAPS_SECONDARY16BIT = 0x00000800;

// What a buffer is created from. dwSize is 36 for the programs' descriptions. A primary
// buffer has no size and no format; a secondary one has both.
struct DSBUFFERDESC {
    std::uint32_t dwSize = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwBufferBytes = 0;
    std::uint32_t dwReserved = 0;
    const WAVEFORMATEX* lpwfxFormat = nullptr;
    GUID guid3DAlgorithm{};
};
inline constexpr std::uint32_t kBufferDescriptionSize = 36;

// A vector in DirectSound's coordinates.
struct D3DVECTOR {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The facets that QueryInterface hands out.
enum class InterfaceId {
    DirectSoundBuffer,      // IID_IDirectSoundBuffer
    DirectSoundBuffer8,     // IID_IDirectSoundBuffer8
    DirectSound3DBuffer,    // IID_IDirectSound3DBuffer (the version-8 3D buffer)
    DirectSound3DListener,  // IID_IDirectSound3DListener (primary buffers with CTRL3D)
    KsPropertySet,          // IID_IKsPropertySet
};

// An opaque window handle; the sound layer only remembers it.
using WindowHandle = const void*;

class Unknown {
  public:
    // Adds a reference; returns the new count (for diagnostics only).
    virtual std::uint32_t AddRef() = 0;
    // Gives a reference back; the object is destroyed with its last one.
    virtual std::uint32_t Release() = 0;
    // Hands out another facet of the same object with one reference, or E_NOINTERFACE.
    virtual HRESULT QueryInterface(InterfaceId id, Unknown** facet) = 0;

  protected:
    virtual ~Unknown() = default;
};

// A buffer, primary or secondary. The version-8 facet offers the same operations.
class IDirectSoundBuffer : public Unknown {
  public:
    static constexpr InterfaceId kInterfaceId = InterfaceId::DirectSoundBuffer;

    // The buffer's flags and size in bytes (as created).
    virtual HRESULT GetCaps(std::uint32_t* flags, std::uint32_t* bufferBytes) = 0;
    // Primary buffers only: the output format (PCM).
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format) = 0;
    // Attenuation in hundredths of a decibel, DSBVOLUME_MIN to DSBVOLUME_MAX; needs
    // DSBCAPS_CTRLVOLUME.
    virtual HRESULT SetVolume(std::int32_t volume) = 0;
    virtual HRESULT GetVolume(std::int32_t* volume) = 0;
    // DSBSTATUS_* bits.
    virtual HRESULT GetStatus(std::uint32_t* status) = 0;
    // Play and write cursors in bytes.
    virtual HRESULT GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) = 0;
    // One or two writable regions covering `bytes` bytes from `offset` (wrapping around the
    // end of the buffer). What is written becomes audible at Unlock.
    virtual HRESULT Lock(std::uint32_t offset, std::uint32_t bytes, void** region1,
                         std::uint32_t* bytes1, void** region2, std::uint32_t* bytes2,
                         std::uint32_t flags) = 0;
    virtual HRESULT Unlock(void* region1, std::uint32_t bytes1, void* region2,
                           std::uint32_t bytes2) = 0;
    // Starts playing from the current position; DSBPLAY_LOOPING loops.
    virtual HRESULT Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) = 0;
    // Stops; the play position is kept.
    virtual HRESULT Stop() = 0;
    // Play position in bytes.
    virtual HRESULT SetCurrentPosition(std::uint32_t position) = 0;
    // Our own extension: the caller will not lock the buffer again, so a driver that keeps a
    // copy of the samples beside the one it plays from may free it (thousands of test voices
    // would otherwise hold every sample twice). A later Lock starts from silence. Drivers
    // without such a copy do nothing.
    virtual HRESULT ReleaseLocalCopy() { return DS_OK; }
};

class IDirectSoundBuffer8 : public IDirectSoundBuffer {
  public:
    static constexpr InterfaceId kInterfaceId = InterfaceId::DirectSoundBuffer8;
};

// The 3D facet of a secondary buffer created with DSBCAPS_CTRL3D.
class IDirectSound3DBuffer8 : public Unknown {
  public:
    static constexpr InterfaceId kInterfaceId = InterfaceId::DirectSound3DBuffer;

    virtual HRESULT SetPosition(float x, float y, float z, std::uint32_t apply) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    // Distance in metres within which the buffer is not attenuated by distance (default 1).
    virtual HRESULT SetMinDistance(float distance, std::uint32_t apply) = 0;
    virtual HRESULT GetMinDistance(float* distance) = 0;
};

// The listener of a primary buffer created with DSBCAPS_CTRL3D.
class IDirectSound3DListener : public Unknown {
  public:
    static constexpr InterfaceId kInterfaceId = InterfaceId::DirectSound3DListener;

    // Default orientation: front (0, 0, 1), top (0, 1, 0).
    virtual HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) = 0;
    virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                   float topZ, std::uint32_t apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, std::uint32_t apply) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
};

// Driver-specific properties of a buffer (the EAX property sets).
class IKsPropertySet : public Unknown {
  public:
    static constexpr InterfaceId kInterfaceId = InterfaceId::KsPropertySet;

    // KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET for a served property; E_NOTIMPL
    // (DSERR_UNSUPPORTED) for one that is not.
    virtual HRESULT QuerySupport(const GUID& set, std::uint32_t id, std::uint32_t* support) = 0;
    virtual HRESULT Set(const GUID& set, std::uint32_t id, const void* instanceData,
                        std::uint32_t instanceLength, const void* data,
                        std::uint32_t dataLength) = 0;
    virtual HRESULT Get(const GUID& set, std::uint32_t id, const void* instanceData,
                        std::uint32_t instanceLength, void* data, std::uint32_t dataLength,
                        std::uint32_t* bytesReturned) = 0;
};

// Headphone rendering: a stereo output mixed with head-related transfer functions (HRTF), so
// that a listener on headphones hears sources ahead, behind, above and below, which plain
// stereo panning cannot place. Meant for headphones only: over loudspeakers it colours the
// sound and blurs the stereo image.
enum class HeadphoneStatus : std::uint32_t {
    Off = 0,                // not in use
    Active = 1,             // in use
    Denied = 2,             // the sound system's configuration forbids it
    UnsupportedFormat = 3,  // the output is not stereo, or no HRTF data set fits its rate
    Unavailable = 4,        // the device cannot render it
};

// What a device is asked for when it is created.
struct DeviceOptions {
    // Stereo output rendered with HRTF.
    bool headphones = false;
    // Whether `headphones` is asked for both ways: true asks the sound library to turn HRTF
    // off as well when `headphones` is false (ALC_HRTF_SOFT false), overriding its own
    // choice such as detected headphones. A user configuration that forces HRTF still wins;
    // GetHeadphoneStatus then reports it Active. False leaves HRTF to the library unless
    // `headphones` asks for it.
    bool headphonesBothWays = false;
    // What the mixer is asked for (mix_settings.h); unset fields keep the driver's own choice.
    MixSettings mix;
    // Sources (voices) asked of the library; 0 asks for the driver's usual number. Raising it
    // costs nothing up front (the library allocates voices as they start playing); what the
    // device really grants is read back and shows in IDirectSound8::GetCaps as its hardware
    // buffer counts.
    std::uint32_t requestedSources = 0;
};

class MixDeadlineCounter;

// An open device.
class IDirectSound8 : public Unknown {
  public:
    // dwSize must be 96.
    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
    // Must succeed before the primary buffer is made (secondary buffers may come earlier).
    virtual HRESULT SetCooperativeLevel(WindowHandle window, std::uint32_t level) = 0;
    // A primary buffer (DSBCAPS_PRIMARYBUFFER, no size, no format) or a secondary buffer of
    // the given size, format and flags; a failure code when the flags cannot be met.
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description,
                                      IDirectSoundBuffer** buffer) = 0;
    // Whether the output is rendered for headphones, as the device reports it now. A device
    // that has no such rendering answers Unavailable with DSERR_UNSUPPORTED.
    virtual HRESULT GetHeadphoneStatus(HeadphoneStatus* status) {
        if (status == nullptr) return DSERR_INVALIDPARAM;
        *status = HeadphoneStatus::Unavailable;
        return DSERR_UNSUPPORTED;
    }
    // What the device mixes with (mix_settings.h), read back from the library; devices that
    // cannot tell answer DSERR_UNSUPPORTED.
    virtual HRESULT GetMixReport(MixReport* report) {
        return report == nullptr ? DSERR_INVALIDPARAM : DSERR_UNSUPPORTED;
    }
    // The deadline counter of the device's own paced mixing loop (mix_deadline.h): its thread
    // records every period, any thread may read it, and it lives as long as the device. A
    // device without such a loop gives none (null) and answers DSERR_UNSUPPORTED.
    virtual HRESULT GetMixDeadline(MixDeadlineCounter** counter) {
        if (counter == nullptr) return DSERR_INVALIDPARAM;
        *counter = nullptr;
        return DSERR_UNSUPPORTED;
    }
};

// Holds one reference to a facet.
template <class T>
class Ref {
  public:
    Ref() = default;
    ~Ref() { Release(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            Release();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }

    // Takes over a reference that the caller owns.
    void Attach(T* object) {
        Release();
        object_ = object;
    }
    // Gives the reference back, once; later calls do nothing.
    void Release() {
        if (T* object = std::exchange(object_, nullptr)) object->Release();
    }
    // For creation calls that write a new reference: releases the current one first.
    T** Put() {
        Release();
        return &object_;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

// Asks `from` for facet T. On success `facet` holds it; on failure it is left empty.
template <class T>
HRESULT QueryInterface(Unknown* from, Ref<T>& facet) {
    facet.Release();
    if (from == nullptr) return E_INVALIDARG;
    Unknown* raw = nullptr;
    const HRESULT hr = from->QueryInterface(T::kInterfaceId, &raw);
    if (FAILED(hr)) return hr;
    facet.Attach(static_cast<T*>(raw));
    return hr;
}

// One callback per device: its GUID (null for the primary sound driver entry), its
// description and its driver module name. Returning false ends the enumeration.
using DSEnumCallback =
    std::function<bool(const GUID* guid, const char* description, const char* module)>;

// A source of sound devices: the OpenAL Soft driver in the programs, a scriptable one in
// tests. Drivers are made and chosen through the driver list (sound_drivers.h).
class SoundDriver {
  public:
    virtual ~SoundDriver() = default;
    virtual HRESULT Enumerate(const DSEnumCallback& callback) = 0;
    // The device with `guid`; null means the default device.
    virtual HRESULT Create(const GUID* guid, IDirectSound8** device) = 0;
    // As Create, asking for `options`. A driver without options of its own creates the device
    // as Create does.
    virtual HRESULT CreateWithOptions(const GUID* guid, const DeviceOptions& options,
                                      IDirectSound8** device) {
        static_cast<void>(options);
        return Create(guid, device);
    }
    // The resampler names a device's sources can be given (mix_settings.h); none by default.
    virtual std::vector<std::string> Resamplers() { return {}; }
};

// The operations the programs call, on the driver in force (sound_drivers.h).
HRESULT DirectSoundEnumerate(const DSEnumCallback& callback);
HRESULT DirectSoundCreate8(const GUID* guid, Ref<IDirectSound8>& device);
HRESULT DirectSoundCreate8(const GUID* guid, const DeviceOptions& options,
                           Ref<IDirectSound8>& device);

// Creates a buffer into a Ref.
inline HRESULT CreateSoundBuffer(IDirectSound8& device, const DSBUFFERDESC& description,
                                 Ref<IDirectSoundBuffer>& buffer) {
    return device.CreateSoundBuffer(&description, buffer.Put());
}

}  // namespace kalvona::platform
