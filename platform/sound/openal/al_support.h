// Small pieces every part of the OpenAL Soft driver uses: the extension entry points, owning
// handles for ALC devices and contexts and for AL sources and buffers (each counted for
// LiveOpenAlObjects), a thread-local current context, and the conversions at the edge between
// DirectSound's units and coordinates and OpenAL's.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/sound/sound_units.h"

namespace kalvona::platform::openal {

// Extension entry points looked up once per process. A pointer is null when the library does
// not offer it.
struct AlcFunctions {
    PFNALCSETTHREADCONTEXTPROC setThreadContext = nullptr;
    PFNALCGETTHREADCONTEXTPROC getThreadContext = nullptr;
    LPALCLOOPBACKOPENDEVICESOFT loopbackOpenDevice = nullptr;
    LPALCISRENDERFORMATSUPPORTEDSOFT isRenderFormatSupported = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    LPALCRESETDEVICESOFT resetDevice = nullptr;  // ALC_SOFT_HRTF; check the device's extension
};
const AlcFunctions& Alc();

// Owning handles; the deleters close or destroy and count down.
struct CloseDevice {
    void operator()(ALCdevice* device) const;
};
struct DestroyContext {
    void operator()(ALCcontext* context) const;
};
using DeviceHandle = std::unique_ptr<ALCdevice, CloseDevice>;
using ContextHandle = std::unique_ptr<ALCcontext, DestroyContext>;

// A system playback device by name (empty: the default one); empty handle on failure.
DeviceHandle OpenPlaybackDevice(const char* name);
// A loopback device (ALC_SOFT_loopback); empty handle on failure.
DeviceHandle OpenLoopbackDevice();
// A context on `device` with the zero-terminated attribute list; empty handle on failure.
ContextHandle CreateContext(ALCdevice* device, const ALCint* attributes);

// An AL source or buffer of the context that is current on the calling thread. Both must be
// created and destroyed (or Reset) while that context is current.
class AlSource {
  public:
    AlSource() = default;
    ~AlSource() { Reset(); }
    AlSource(const AlSource&) = delete;
    AlSource& operator=(const AlSource&) = delete;
    // Generates one source; false (and nothing held) when the context has none left.
    bool Generate();
    void Reset();
    ALuint id() const { return id_; }

  private:
    ALuint id_ = 0;
};

class AlBuffer {
  public:
    AlBuffer() = default;
    ~AlBuffer() { Reset(); }
    AlBuffer(const AlBuffer&) = delete;
    AlBuffer& operator=(const AlBuffer&) = delete;
    bool Generate();
    void Reset();
    ALuint id() const { return id_; }

  private:
    ALuint id_ = 0;
};

// Makes `context` current on this thread for the guard's life, then restores what was current
// before (another device's context, or none).
class ScopedThreadContext {
  public:
    explicit ScopedThreadContext(ALCcontext* context);
    ~ScopedThreadContext();
    ScopedThreadContext(const ScopedThreadContext&) = delete;
    ScopedThreadContext& operator=(const ScopedThreadContext&) = delete;

  private:
    ALCcontext* previous_ = nullptr;
    bool changed_ = false;
};

}  // namespace kalvona::platform::openal
