// What one open device shares between its IDirectSound8 object and all its buffers: the ALC
// device and context, the lock that serialises every call on the device, the source budget,
// the listener's and primary buffer's state, the property handler and, for the software
// renderer, its mixing thread. Every object of the device holds a shared_ptr to it, so the
// OpenAL objects live exactly until the device's last object is released.
//
// Every operation that touches AL holds a Guard: the device's mutex plus its context made
// current on the calling thread only (ALC_EXT_thread_local_context), so several devices, and
// the beep player's own context, can be in use at once from any threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/direct_sound.h"
#include "platform/sound/mix_settings.h"
#include "platform/sound/openal/al_support.h"
#include "platform/sound/openal/software_renderer.h"
#include "platform/sound/property_handler.h"

namespace kalvona::platform::openal {

// The device a driver entry opens.
struct DeviceTarget {
    bool softwareRenderer = false;
    std::string name;                    // system playback device; empty for the default one
    bool headphones = false;             // ask for HRTF rendering
    bool headphonesBothWays = false;     // ask for it off too when `headphones` is false
    MixSettings mix;                     // what the mixer is asked for
    std::uint32_t requestedSources = 0;  // at least kRequestedSources are asked
};

// Output rates OpenAL Soft accepts for the primary format, in Hz; a primary SetFormat rate
// outside them is clamped (GetFormat still reports the rate asked for).
inline constexpr std::uint32_t kMinOutputRate = 8000;
inline constexpr std::uint32_t kMaxOutputRate = 192000;
// The software renderer's rate until the primary format changes it.
inline constexpr std::uint32_t kDefaultRendererRate = 44100;
// Sources asked for at context creation unless the device is opened asking for more
// (DeviceOptions::requestedSources): twice what the benchmark's 128 buffers, its dummy buffer
// and the positioning emitter need. All are asked as mono sources: OpenAL Soft draws mono and
// stereo buffers from one pool, and any source can be 3D.
inline constexpr ALCint kRequestedSources = 256;
// The most sources ever asked for, whatever the device was opened asking for.
inline constexpr std::uint32_t kMaxRequestedSources = 1u << 20;
// Auxiliary sends per source asked for when EFX is present (EAX 4 addresses up to 4 slots).
inline constexpr ALCint kRequestedSends = 4;
// DirectSound's fixed maximum distance, in metres.
inline constexpr float kMaxDistance = 1.0e9f;

struct ListenerState {
    D3DVECTOR position{};
    D3DVECTOR front{0.0f, 0.0f, 1.0f};
    D3DVECTOR top{0.0f, 1.0f, 0.0f};
    std::int32_t volume = 0;  // hundredths of a decibel
};

class DeviceCore final : public PropertyDevice {
  public:
    // Opens `target` and makes its context (and, for the software renderer, starts its
    // thread). DSERR_NODRIVER when the device does not open or lacks the thread-local context
    // extension, DSERR_GENERIC when no context can be made.
    static HRESULT Open(const DeviceTarget& target, std::shared_ptr<DeviceCore>& core);
    ~DeviceCore();
    DeviceCore(const DeviceCore&) = delete;
    DeviceCore& operator=(const DeviceCore&) = delete;

    class Guard {
      public:
        explicit Guard(DeviceCore& core) : lock_(core.mutex_), context_(core.context_.get()) {}

      private:
        std::unique_lock<std::mutex> lock_;
        ScopedThreadContext context_;
    };

    // PropertyDevice.
    ALCdevice* Device() const override { return device_.get(); }
    ALCcontext* Context() const override { return context_.get(); }
    int AuxiliarySends() const override { return sends_; }

    // 0 until SetCooperativeLevel succeeded.
    std::uint32_t CooperativeLevel() const { return cooperativeLevel_.load(); }
    void SetCooperativeLevel(std::uint32_t level) { cooperativeLevel_.store(level); }

    // The rest is called with a Guard held.
    std::uint32_t TotalSources() const { return totalSources_; }
    std::uint32_t MonoSources() const { return monoSources_; }
    std::uint32_t FreeSources() const;
    // A secondary buffer's source was made or is about to go: counts it and tells the handler.
    void AddSource(const PropertyTarget& target);
    void RemoveSource(const PropertyTarget& target);
    bool AnySourcePlaying() const;

    const WAVEFORMATEX& PrimaryFormat() const { return primaryFormat_; }
    // Takes a validated PCM format: resets the output to its rate (clamped to the output
    // range) where OpenAL Soft can reset the device, else records it only.
    HRESULT SetPrimaryFormat(const WAVEFORMATEX& format);
    bool primaryPlaying = false;
    ListenerState listener;
    void ApplyListener();

    // What ALC_HRTF_STATUS_SOFT reports, in the driver's terms.
    HeadphoneStatus Headphones() const;

    // The resampler index new sources get (AL_SOURCE_RESAMPLER_SOFT); -1: the library's
    // default. From the mix settings at Open.
    int ResamplerIndex() const { return resamplerIndex_; }
    // What the device mixes with, read back from the library (takes the Guard itself).
    MixReport ReportMix();

    PropertyHandler* Handler() const { return handler_.get(); }
    bool IsSoftwareRenderer() const { return renderer_ != nullptr; }
    // The software renderer's deadline counter; null for a system device. Needs no Guard.
    MixDeadlineCounter* MixDeadline() const { return renderer_ ? &renderer_->Deadline() : nullptr; }

    // IKsPropertySet calls, dispatched to the handler; take the Guard themselves.
    HRESULT QuerySupport(const PropertyTarget& target, const GUID& set, std::uint32_t id,
                         std::uint32_t* support);
    HRESULT Set(const PropertyTarget& target, const GUID& set, std::uint32_t id,
                const void* instanceData, std::uint32_t instanceLength, const void* data,
                std::uint32_t dataLength);
    HRESULT Get(const PropertyTarget& target, const GUID& set, std::uint32_t id,
                const void* instanceData, std::uint32_t instanceLength, void* data,
                std::uint32_t dataLength, std::uint32_t* bytesReturned);

  private:
    DeviceCore() = default;
    std::vector<ALCint> Attributes(std::uint32_t rate) const;
    std::uint32_t DeviceRate() const;

    std::mutex mutex_;
    DeviceHandle device_;
    ContextHandle context_;
    std::unique_ptr<SoftwareRenderer> renderer_;
    std::unique_ptr<PropertyHandler> handler_;
    bool loopback_ = false;
    bool canReset_ = false;
    bool hrtfExtension_ = false;       // ALC_SOFT_HRTF
    bool headphones_ = false;          // HRTF asked for at creation and at every reset
    bool headphonesBothWays_ = false;  // without headphones_, HRTF is asked off
    int sends_ = 0;
    MixSettings mix_;  // the mix settings the device was opened with
    int resamplerIndex_ = -1;
    std::uint32_t totalSources_ = 0;
    std::uint32_t monoSources_ = 0;
    ALCint requestedSources_ = kRequestedSources;  // ALC_MONO_SOURCES asked for
    std::vector<ALuint> sources_;
    WAVEFORMATEX primaryFormat_{};
    std::atomic<std::uint32_t> cooperativeLevel_{0};
};

}  // namespace kalvona::platform::openal
