// A sound driver for tests: devices with chosen names, capabilities and EAX properties, all
// in memory, with failures injectable at any operation and a log of every call.
//
//   ScriptedSoundDriverChoice scripted;
//   ScriptedSoundDriver& driver = scripted.Driver();
//   driver.AddPrimaryDriverEntry();
//   driver.AddDevice("Sound Card", "card.sys").HardwareBuffers(64, 32).SupportEax({1, 2});
//   driver.FailAt("Lock", platform::DSERR_BUFFERLOST, /*onCall=*/3);
//   ... run the code under test ...
//   EXPECT_EQ(driver.CallCount("Play"), 16);
//   EXPECT_EQ(driver.LiveObjects(), 0);
//
// The objects behave as the real driver's do where programs rely on it: buffer status, Stop
// keeping the play position, volume range and DSBCAPS_CTRLVOLUME, Lock regions wrapping around
// the end, 3D facets only with DSBCAPS_CTRL3D, the listener only on a CTRL3D primary buffer,
// property sets on every buffer, hardware buffers taken from the free counts (a
// DSBCAPS_LOCHARDWARE buffer fails when none is free), reference counting. No sound is made and
// no time passes: a playing buffer's position stays where it was put.
//
// The driver is one of the process's sound drivers (platform/sound/sound_drivers.h), listed as
// "scripted" by the test main; each choice of it makes a fresh, empty driver.
//
// Call log: one line per call, "<operation> <arguments>", where <operation> is also the name
// under which failures are injected:
//   DirectSoundEnumerate | DirectSoundCreate8 device=1 | GetCaps | SetCooperativeLevel level=3
//   CreateSoundBuffer flags=0x48090 bytes=262144 rate=44100   (rate only with a format)
//   QueryInterface:KsPropertySet buffer=2 | AddRef:DirectSoundBuffer8 buffer=2
//   Release:DirectSound3DBuffer buffer=2 | Release:DirectSound8 device=1
//   Buffer:GetCaps buffer=2 | SetFormat buffer=0 channels=2 rate=44100 bits=16 | GetFormat buffer=0
//   SetVolume buffer=2 volume=-1000 | GetVolume buffer=2 | GetStatus buffer=2
//   GetCurrentPosition buffer=2 | SetCurrentPosition buffer=2 position=0
//   Lock buffer=2 offset=0 bytes=262144 flags=0x0 | Unlock buffer=2 bytes1=262144 bytes2=0
//   Play buffer=2 flags=0x1 | Stop buffer=2
//   SetPosition buffer=2 x=0.5 y=-1 z=0.25 apply=0 | GetPosition buffer=2
//   SetMinDistance buffer=2 distance=0.5 apply=0 | GetMinDistance buffer=2
//   Listener:SetPosition buffer=0 x=0 y=0 z=0 apply=0 | Listener:GetPosition buffer=0
//   Listener:SetOrientation buffer=0 front=0,0,1 top=0,1,0 apply=0 | Listener:GetOrientation ..
//   QuerySupport buffer=1 set={...} id=11 | Set buffer=1 set={...} id=11 bytes=4 value=25
//   Get buffer=1 set={...} id=11 bytes=4
// Facet names are those of platform::InterfaceId (DirectSoundBuffer, DirectSoundBuffer8,
// DirectSound3DBuffer, DirectSound3DListener, KsPropertySet). Buffers are numbered 0, 1, 2, ...
// in the order they were created on this driver, across devices; numbers are never reused.
// Numbers are written with %g (floats), decimal or 0x-hexadecimal (flags).
//
// Threads: every operation takes the driver's one lock, so the objects may be used from any
// thread. The driver must outlive the objects it hands out (it owns them; destroying the driver
// destroys whatever is still alive).
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/direct_sound.h"
#include "platform/sound/sound_drivers.h"

namespace kalvona::test {

struct PropertyKey {
    platform::GUID set;
    std::uint32_t id = 0;
    friend bool operator<(const PropertyKey& a, const PropertyKey& b);
};

// What one enumeration entry offers. Change the fields directly or through the helpers, which
// return the device for chaining.
struct ScriptedDevice {
    std::string description;
    std::string module;
    // None: the entry is the system's primary sound driver, enumerated without GUID; creating
    // it (a null GUID) opens the first entry that has a GUID.
    std::optional<platform::GUID> guid;
    // As GetCaps reports it before any buffer exists. The free hardware counts go down while
    // hardware buffers live. AddDevice starts from a software device: no hardware buffers,
    // rates 100 to 200000 Hz, the format flags of a PCM mixer.
    platform::DSCAPS caps;
    // Served properties and their support bits (KSPROPERTY_SUPPORT_GET | _SET).
    std::map<PropertyKey, std::uint32_t> properties;
    // Headphone rendering (HRTF): whether the device can render it, and whether the user's
    // sound library configuration forces it on whatever the program asks. Without it the
    // device answers GetHeadphoneStatus with Unavailable; with it, Active when asked for or
    // forced, else Off.
    bool hrtf = false;
    bool hrtfForced = false;
    // Whether the device mixes in a paced loop of its own, as the software renderer does: each
    // device object made from the entry then hands out a deadline counter of its own
    // (GetMixDeadline), which nothing records into but the test. Without it the device
    // answers DSERR_UNSUPPORTED.
    bool pacedMixing = false;

    // Maximum and free counts (all, static, streaming) of hardware mixing and 3D buffers.
    ScriptedDevice& HardwareBuffers(std::uint32_t mixing, std::uint32_t threeD);
    ScriptedDevice& Rates(std::uint32_t minRate, std::uint32_t maxRate);
    ScriptedDevice& Support(const platform::GUID& set, std::uint32_t id,
                            std::uint32_t bits = platform::KSPROPERTY_SUPPORT_GET |
                                                 platform::KSPROPERTY_SUPPORT_SET);
    ScriptedDevice& Withdraw(const platform::GUID& set, std::uint32_t id);
    // Serves exactly the properties that probing asks for at these levels (1 to 4).
    ScriptedDevice& SupportEax(std::initializer_list<int> levels);
};

// A buffer's state, for tests that look behind the interface.
struct BufferSnapshot {
    int device = 0;  // index of the entry it was created on
    bool primary = false;
    std::uint32_t flags = 0;
    bool hardware = false;  // holds one of the device's hardware buffers
    platform::WAVEFORMATEX format;
    std::int32_t volume = 0;
    bool playing = false;
    bool looping = false;
    std::uint32_t playPosition = 0;
    platform::D3DVECTOR position;  // 3D position (secondary) or listener position (primary)
    float minDistance = 1.0f;
    platform::D3DVECTOR front{0.0f, 0.0f, 1.0f};  // listener orientation (primary)
    platform::D3DVECTOR top{0.0f, 1.0f, 0.0f};
    std::vector<std::uint8_t> data;
};

class ScriptedSoundDriver final : public platform::SoundDriver {
  public:
    static constexpr int kAnyDevice = -1;

    ScriptedSoundDriver();
    ~ScriptedSoundDriver() override;
    ScriptedSoundDriver(const ScriptedSoundDriver&) = delete;
    ScriptedSoundDriver& operator=(const ScriptedSoundDriver&) = delete;

    // Entries, enumerated in the order added; their index is the `device` of the other calls.
    // AddDevice gives the entry a GUID of its own, {5C21D000-0000-0000-0000-0000000000nn} with
    // nn its index in hexadecimal.
    ScriptedDevice& AddDevice(std::string description, std::string module);
    ScriptedDevice& AddPrimaryDriverEntry(std::string description = "Primary Sound Driver",
                                          std::string module = "");
    ScriptedDevice& Device(int index);

    // Makes the operation return `result` (without any effect) on its `onCall`-th call, counted
    // from 1 (0: on every call), on `device` only or on any. Calls are counted per operation,
    // and per device when one is given. Several injections may be in force at once.
    void FailAt(std::string operation, platform::HRESULT result, int onCall = 0,
                int device = kAnyDevice);
    // The same, but the operation throws std::runtime_error.
    void ThrowAt(std::string operation, int onCall = 0, int device = kAnyDevice);

    std::vector<std::string> Calls() const;
    // Lines whose operation (the first word) is `operation`.
    int CallCount(std::string_view operation) const;
    void ClearCalls();

    // Devices and buffers not yet released.
    int LiveObjects() const;
    // Buffer `number` while it lives.
    std::optional<BufferSnapshot> Buffer(int number) const;

    platform::HRESULT Enumerate(const platform::DSEnumCallback& callback) override;
    platform::HRESULT Create(const platform::GUID* guid, platform::IDirectSound8** device) override;
    // As Create (the same call log line); the device keeps `options` for its headphone status
    // and LastOptions.
    platform::HRESULT CreateWithOptions(const platform::GUID* guid,
                                        const platform::DeviceOptions& options,
                                        platform::IDirectSound8** device) override;
    // The options of the last device created with options.
    platform::DeviceOptions LastOptions() const;

  private:
    class Object;
    class DeviceObject;
    class BufferObject;
    struct Injection {
        std::string operation;
        platform::HRESULT result;
        int onCall;
        int device;
        bool throws;
    };

    // Logs one call and applies the injections; S_OK when the call may go on. Lock held.
    platform::HRESULT Record(std::string_view operation, int device, const std::string& args);
    std::uint32_t ReleaseObject(Object& object, const char* facet);
    platform::DSCAPS CurrentCaps(int device) const;

    mutable std::mutex mutex_;
    std::deque<ScriptedDevice> devices_;  // a deque keeps references to entries valid
    std::vector<Injection> injections_;
    std::map<std::string, int, std::less<>> callCounts_;
    std::map<std::pair<std::string, int>, int> deviceCallCounts_;
    std::vector<std::string> calls_;
    std::map<const Object*, std::unique_ptr<Object>> objects_;
    std::vector<std::uint32_t> hwMixingInUse_;  // per device
    std::vector<std::uint32_t> hw3DInUse_;
    int nextBufferNumber_ = 0;
    platform::DeviceOptions lastOptions_;
};

// The scripted driver's name in the driver list.
inline constexpr const char* kScriptedDriverName = "scripted";

// Lists the scripted driver under kScriptedDriverName; the test main does it once.
void RegisterScriptedSoundDriver();

// A fresh scripted driver chosen from the driver list, in force for this object's lifetime.
class ScriptedSoundDriverChoice {
  public:
    ScriptedSoundDriverChoice();
    ScriptedSoundDriver& Driver() const;

  private:
    platform::ScopedSoundDriverChoice choice_;
};

}  // namespace kalvona::test
