/*
 * Wraps OpenAL creation and deletion so that each live device, context, source and buffer is
 * counted in process-wide atomics, which LiveOpenAlObjects reads. A counter rises only on a
 * successful create and falls in the matching deleter or Reset. Alc() looks up the ALC extension
 * entry points once, and ScopedThreadContext uses two of them to switch a thread's context and
 * switch it back.
 */
#include "platform/sound/openal/al_support.h"

#include <atomic>
#include <cmath>

#include "platform/sound/direct_sound.h"
#include "platform/sound/openal_diagnostics.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KALVONA_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(KALVONA_THREAD_SANITIZER)
// ThreadSanitizer cannot see the atomics inside the uninstrumented OpenAL Soft library, so it
// takes the mixer's reading of a property update that a caller's thread handed over (an
// atomic pointer exchange inside the library) for a race. Only copies made by the library
// itself are ignored; everything the sound layer does stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libopenal.so.1\n";
}
#endif

namespace kalvona::platform {
namespace {

std::atomic<int> liveDevices{0};
std::atomic<int> liveContexts{0};
std::atomic<int> liveSources{0};
std::atomic<int> liveBuffers{0};

template <class Function>
Function Lookup(const char* name) {
    // A null device queries entry points that are not tied to a device.
    return reinterpret_cast<Function>(alcGetProcAddress(nullptr, name));
}

}  // namespace

OpenAlObjectCounts LiveOpenAlObjects() {
    return {liveDevices.load(), liveContexts.load(), liveSources.load(), liveBuffers.load()};
}

namespace openal {

const AlcFunctions& Alc() {
    static const AlcFunctions functions = [] {
        AlcFunctions f;
        // Extension functions are looked up only when their extension is present, so otherwise
        // their pointers stay null.
        if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context") == ALC_TRUE) {
            f.setThreadContext = Lookup<PFNALCSETTHREADCONTEXTPROC>("alcSetThreadContext");
            f.getThreadContext = Lookup<PFNALCGETTHREADCONTEXTPROC>("alcGetThreadContext");
        }
        if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_TRUE) {
            f.loopbackOpenDevice = Lookup<LPALCLOOPBACKOPENDEVICESOFT>("alcLoopbackOpenDeviceSOFT");
            f.isRenderFormatSupported =
                Lookup<LPALCISRENDERFORMATSUPPORTEDSOFT>("alcIsRenderFormatSupportedSOFT");
            f.renderSamples = Lookup<LPALCRENDERSAMPLESSOFT>("alcRenderSamplesSOFT");
        }
        // Looked up without an extension check, so it is null where the library has no such entry.
        f.resetDevice = Lookup<LPALCRESETDEVICESOFT>("alcResetDeviceSOFT");
        return f;
    }();
    return functions;
}

void CloseDevice::operator()(ALCdevice* device) const {
    alcCloseDevice(device);
    --liveDevices;
}

void DestroyContext::operator()(ALCcontext* context) const {
    alcDestroyContext(context);
    --liveContexts;
}

DeviceHandle OpenPlaybackDevice(const char* name) {
    // A null or empty name opens the default device.
    DeviceHandle device(alcOpenDevice(name != nullptr && *name != '\0' ? name : nullptr));
    if (device) ++liveDevices;
    return device;
}

DeviceHandle OpenLoopbackDevice() {
    // Both loopback entry points must exist, or the empty handle is returned.
    if (Alc().loopbackOpenDevice == nullptr || Alc().renderSamples == nullptr) return {};
    DeviceHandle device(Alc().loopbackOpenDevice(nullptr));
    if (device) ++liveDevices;
    return device;
}

ContextHandle CreateContext(ALCdevice* device, const ALCint* attributes) {
    ContextHandle context(alcCreateContext(device, attributes));
    if (context) ++liveContexts;
    return context;
}

bool AlSource::Generate() {
    // Releasing any earlier object first keeps the source count matched to live objects.
    Reset();
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    // An id of 0 is refused, because 0 marks an empty wrapper for Reset.
    if (alGetError() != AL_NO_ERROR || id == 0) return false;
    id_ = id;
    ++liveSources;
    return true;
}

void AlSource::Reset() {
    if (id_ == 0) return;
    // Stopping the source and clearing its buffer first releases the source's hold on that buffer,
    // which OpenAL requires before the buffer can be deleted.
    alSourceStop(id_);
    alSourcei(id_, AL_BUFFER, 0);
    alDeleteSources(1, &id_);
    id_ = 0;
    --liveSources;
}

bool AlBuffer::Generate() {
    Reset();
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR || id == 0) return false;
    id_ = id;
    ++liveBuffers;
    return true;
}

void AlBuffer::Reset() {
    if (id_ == 0) return;
    alDeleteBuffers(1, &id_);
    id_ = 0;
    --liveBuffers;
}

ScopedThreadContext::ScopedThreadContext(ALCcontext* context) {
    previous_ = Alc().getThreadContext();
    // changed_ records only a successful switch, so the destructor restores the previous context
    // only when this object changed it. Both entry points are called without a null test, so the
    // thread-local-context extension must be present.
    if (previous_ != context) changed_ = Alc().setThreadContext(context) == ALC_TRUE;
}

ScopedThreadContext::~ScopedThreadContext() {
    if (changed_) Alc().setThreadContext(previous_);
}

}  // namespace openal
}  // namespace kalvona::platform
