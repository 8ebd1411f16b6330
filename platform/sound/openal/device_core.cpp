/*
 * Opens an ALC device, either a system playback device or a loopback device driven by a
 * SoftwareRenderer, and builds the context, listener and property handler that one DirectSound
 * device shares. Open checks the extensions it relies on, builds the attribute list through
 * Attributes, creates the context and then reads back what the library granted: source counts,
 * send count and output rate. Later calls that touch AL run under a Guard, which serialises them
 * on the device's mutex and makes the context current on the calling thread. SetPrimaryFormat
 * rebuilds the same attribute list to reset the output at a new rate, and property-set calls are
 * validated here and passed to the handler, or answered E_NOTIMPL without one.
 */
#include "platform/sound/openal/device_core.h"

#include <algorithm>

#include "platform/sound/openal/mix_settings_al.h"

namespace kalvona::platform::openal {
namespace {

WAVEFORMATEX StereoPcm16(std::uint32_t rate) {
    return MakeWaveFormat(WAVE_FORMAT_PCM, 2, rate, 16);
}

// A failed query leaves 0 and a negative answer is reported as 0, so callers treat 0 as unknown.
std::uint32_t ReadDeviceInt(ALCdevice* device, ALCenum what) {
    ALCint value = 0;
    alcGetIntegerv(device, what, 1, &value);
    return value > 0 ? static_cast<std::uint32_t>(value) : 0u;
}

}  // namespace

HRESULT DeviceCore::Open(const DeviceTarget& target, std::shared_ptr<DeviceCore>& core) {
    core.reset();
    // Every Guard switches the thread's current context, so without both entry points no device is
    // opened.
    if (Alc().setThreadContext == nullptr || Alc().getThreadContext == nullptr) {
        return DSERR_NODRIVER;
    }
    // new rather than make_shared because the constructor is private.
    std::shared_ptr<DeviceCore> made(new DeviceCore());
    made->loopback_ = target.softwareRenderer;
    made->device_ =
        made->loopback_ ? OpenLoopbackDevice() : OpenPlaybackDevice(target.name.c_str());
    if (!made->device_) return DSERR_NODRIVER;
    ALCdevice* device = made->device_.get();
    // A loopback device must accept the renderer's channel layout and sample type at the default
    // rate before a context is asked for.
    if (made->loopback_ &&
        (Alc().isRenderFormatSupported == nullptr ||
         Alc().isRenderFormatSupported(device, static_cast<ALCsizei>(kDefaultRendererRate),
                                       kRendererChannels, kRendererSampleType) != ALC_TRUE)) {
        return DSERR_NODRIVER;
    }
    // Sends are asked for only with EFX; the count actually granted replaces this once the context
    // exists.
    made->sends_ = alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE ? kRequestedSends : 0;
    made->hrtfExtension_ = alcIsExtensionPresent(device, "ALC_SOFT_HRTF") == ALC_TRUE;
    // Resetting a running device needs both the entry point and ALC_SOFT_HRTF on this device,
    // since alcResetDeviceSOFT belongs to that extension.
    made->canReset_ = Alc().resetDevice != nullptr && made->hrtfExtension_;
    made->headphones_ = target.headphones;
    made->headphonesBothWays_ = target.headphonesBothWays;
    made->mix_ = target.mix;
    // A request of 0 or 100 still asks 256, and anything above 1048576 asks 1048576.
    made->requestedSources_ = static_cast<ALCint>(std::clamp<std::uint32_t>(
        target.requestedSources, static_cast<std::uint32_t>(kRequestedSources),
        kMaxRequestedSources));

    // A process mix rate wins; otherwise a loopback device asks 44100 Hz and a system device asks
    // none, since rate 0 leaves ALC_FREQUENCY out.
    const std::vector<ALCint> attributes =
        made->Attributes(made->mix_.mixRate.value_or(made->loopback_ ? kDefaultRendererRate : 0));
    made->context_ = CreateContext(device, attributes.data());
    if (!made->context_) return DSERR_GENERIC;

    // The library may grant other counts than those asked; totalSources_ is the budget FreeSources
    // draws against.
    made->monoSources_ = ReadDeviceInt(device, ALC_MONO_SOURCES);
    made->totalSources_ = made->monoSources_ + ReadDeviceInt(device, ALC_STEREO_SOURCES);
    if (made->sends_ > 0) {
        made->sends_ = static_cast<int>(ReadDeviceInt(device, ALC_MAX_AUXILIARY_SENDS));
    }
    // The primary format starts as 16-bit stereo PCM at the rate the device actually runs.
    made->primaryFormat_ = StereoPcm16(made->DeviceRate());
    {
        // The distance model, listener, handler creation and resampler lookup are per-context
        // state, so the context must be current for them.
        Guard guard(*made);
        // DirectSound's distance model: gain = min distance / distance, clamped between the
        // buffer's minimum and maximum distance (rolloff 1).
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        made->ApplyListener();
        if (const PropertyHandlerFactory factory = CurrentPropertyHandlerFactory()) {
            made->handler_ = factory(*made);
        }
        // Only when a resampler was named; otherwise resamplerIndex_ stays -1.
        if (made->mix_.resampler) made->resamplerIndex_ = FindResampler(*made->mix_.resampler);
    }
    // The renderer starts only once the context is complete; every early return above releases the
    // device and context through their handles.
    if (made->loopback_) {
        made->renderer_ = std::make_unique<SoftwareRenderer>(device, made->DeviceRate(),
                                                             made->mix_.periodFrames.value_or(0));
    }
    // core is set only on success; each failure leaves it empty, as reset at the top.
    core = std::move(made);
    return DS_OK;
}

DeviceCore::~DeviceCore() {
    if (context_) {
        // The handler is destroyed with the device's lock held and its context current, so any AL
        // calls it makes then go to this context.
        Guard guard(*this);
        handler_.reset();
    }
    // The mixing thread must be gone before the context and device it renders.
    renderer_.reset();
    context_.reset();
    // The context goes before the device, which cannot be closed while its context exists.
    device_.reset();
}

std::vector<ALCint> DeviceCore::Attributes(std::uint32_t rate) const {
    // Key/value pairs, then the terminating 0. Pushed one by one into reserved room: GCC 12
    // at -O3 misreads inserting initializer lists at the end as an overflow.
    std::vector<ALCint> attributes;
    attributes.reserve(16);
    const auto add = [&attributes](ALCint key, ALCint value) {
        attributes.push_back(key);
        attributes.push_back(value);
    };
    if (loopback_) {
        add(ALC_FORMAT_CHANNELS_SOFT, kRendererChannels);
        add(ALC_FORMAT_TYPE_SOFT, kRendererSampleType);
    }
    if (rate != 0) add(ALC_FREQUENCY, static_cast<ALCint>(rate));
    // HRTF needs stereo output: the loopback format above is stereo, and OpenAL Soft turns a
    // playback device to stereo itself when HRTF is asked for. Not asking leaves the choice
    // to the user's OpenAL Soft configuration.
    if (hrtfExtension_ && mix_.hrtf) {
        // A setting asked for on the command line wins over the headphone item.
        add(ALC_HRTF_SOFT, *mix_.hrtf ? ALC_TRUE : ALC_FALSE);
    } else if (headphones_ && hrtfExtension_) {
        // With no command-line choice, headphones ask HRTF on.
        add(ALC_HRTF_SOFT, ALC_TRUE);
    } else if (headphonesBothWays_ && hrtfExtension_) {
        // headphonesBothWays_ asks it off explicitly; with neither flag the key is left out.
        add(ALC_HRTF_SOFT, ALC_FALSE);
    }
    // A system device's period as an update rate: periods per second at the output rate.
    if (!loopback_ && mix_.periodFrames && *mix_.periodFrames > 0) {
        // With no rate asked, the division uses 44100 Hz.
        const std::uint32_t outputRate = rate != 0 ? rate : kDefaultRendererRate;
        // At 48000 Hz with 1024-frame periods this asks 46 updates per second; the floor of 1
        // keeps a period longer than a second valid.
        add(ALC_REFRESH, static_cast<ALCint>(std::max(1u, outputRate / *mix_.periodFrames)));
    }
    add(ALC_MONO_SOURCES, requestedSources_);
    add(ALC_STEREO_SOURCES, 0);
    // Asked only while sends are in use, so on reset a device granted 0 sends asks for none.
    if (sends_ > 0) add(ALC_MAX_AUXILIARY_SENDS, kRequestedSends);
    attributes.push_back(0);
    return attributes;
}

HeadphoneStatus DeviceCore::Headphones() const {
    // Without the extension the status cannot be read: headphones asked reports Unavailable,
    // otherwise Off.
    if (!hrtfExtension_) return headphones_ ? HeadphoneStatus::Unavailable : HeadphoneStatus::Off;
    ALCint status = ALC_HRTF_DISABLED_SOFT;
    // A failed query leaves ALC_HRTF_DISABLED_SOFT, which reaches the default branch.
    alcGetIntegerv(device_.get(), ALC_HRTF_STATUS_SOFT, 1, &status);
    switch (status) {
        case ALC_HRTF_ENABLED_SOFT:
        case ALC_HRTF_REQUIRED_SOFT:
        case ALC_HRTF_HEADPHONES_DETECTED_SOFT:
            return HeadphoneStatus::Active;
        case ALC_HRTF_DENIED_SOFT:
            return HeadphoneStatus::Denied;
        case ALC_HRTF_UNSUPPORTED_FORMAT_SOFT:
            return HeadphoneStatus::UnsupportedFormat;
        default:
            return headphones_ ? HeadphoneStatus::Unavailable : HeadphoneStatus::Off;
    }
}

MixReport DeviceCore::ReportMix() {
    MixReport report;
    switch (Headphones()) {
        case HeadphoneStatus::Active:
            report.hrtf = "on";
            report.hrtfActive = true;
            break;
        case HeadphoneStatus::Off:
            report.hrtf = "off";
            break;
        case HeadphoneStatus::Denied:
            report.hrtf = "denied";
            break;
        case HeadphoneStatus::UnsupportedFormat:
            report.hrtf = "unsupported format";
            break;
        default:
            report.hrtf = "unavailable";
            break;
    }
    report.mixRate = DeviceRate();
    if (renderer_) {
        report.periodFrames = renderer_->PeriodFrames();
    } else {
        const std::uint32_t refresh = ReadDeviceInt(device_.get(), ALC_REFRESH);
        // For a system device the period is derived from the refresh: 48000 Hz at 46 refreshes
        // gives 1043 frames; 0 when the refresh is unknown.
        report.periodFrames = refresh > 0 ? report.mixRate / refresh : 0;
    }
    // Taken after the ALC queries, for the source probe below.
    Guard guard(*this);
    // The resampler a new source gets, as the library reads it back from one.
    const std::vector<std::string> names = ResamplerNames();
    // Declared after the guard, so the probe is deleted while the context is still current.
    AlSource probe;
    if (!names.empty() && probe.Generate()) {
        // Set as Open chose, so the read-back reflects what new buffers get.
        if (resamplerIndex_ >= 0) alSourcei(probe.id(), AL_SOURCE_RESAMPLER_SOFT, resamplerIndex_);
        ALint index = -1;
        alGetSourcei(probe.id(), AL_SOURCE_RESAMPLER_SOFT, &index);
        // An index outside the name list leaves report.resampler unset.
        if (index >= 0 && static_cast<std::size_t>(index) < names.size()) {
            report.resampler = names[static_cast<std::size_t>(index)];
        }
    }
    return report;
}

std::uint32_t DeviceCore::DeviceRate() const {
    return ReadDeviceInt(device_.get(), ALC_FREQUENCY);
}

std::uint32_t DeviceCore::FreeSources() const {
    const auto used = static_cast<std::uint32_t>(sources_.size());
    // More tracked sources than granted reports 0 rather than wrapping.
    return used < totalSources_ ? totalSources_ - used : 0u;
}

void DeviceCore::AddSource(const PropertyTarget& target) {
    sources_.push_back(target.source);
    if (handler_) handler_->SourceCreated(target);
}

void DeviceCore::RemoveSource(const PropertyTarget& target) {
    // The handler hears of the removal before the source leaves the list.
    if (handler_) handler_->SourceDestroyed(target);
    std::erase(sources_, target.source);
}

bool DeviceCore::AnySourcePlaying() const {
    return std::any_of(sources_.begin(), sources_.end(), [](ALuint source) {
        ALint state = AL_INITIAL;
        // AL_INITIAL by default, so a source that cannot be queried counts as not playing.
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    });
}

HRESULT DeviceCore::SetPrimaryFormat(const WAVEFORMATEX& format) {
    // A mixing rate set for the process holds whatever the primary format asks.
    const std::uint32_t rate =
        mix_.mixRate.value_or(std::clamp(format.nSamplesPerSec, kMinOutputRate, kMaxOutputRate));
    // A system device without reset support only records the format, so primaryFormat_ can report
    // a rate the device is not running.
    if (rate != DeviceRate() && (renderer_ || canReset_)) {
        const std::vector<ALCint> attributes = Attributes(rate);
        // A loopback device is reset through the renderer, which owns its mixing thread; a system
        // device through alcResetDeviceSOFT.
        const bool reset = renderer_
                               ? renderer_->Reset(attributes.data(), rate)
                               : Alc().resetDevice(device_.get(), attributes.data()) == ALC_TRUE;
        // On failure the earlier format stays recorded.
        if (!reset) return DSERR_GENERIC;
    }
    primaryFormat_ = format;
    return DS_OK;
}

// Needs the Guard; positions and vectors go through ToOpenAlSpace and the volume, in hundredths of
// a decibel, becomes a linear gain.
void DeviceCore::ApplyListener() {
    const auto position =
        ToOpenAlSpace(listener.position.x, listener.position.y, listener.position.z);
    const auto at = ToOpenAlSpace(listener.front.x, listener.front.y, listener.front.z);
    const auto up = ToOpenAlSpace(listener.top.x, listener.top.y, listener.top.z);
    // AL_ORIENTATION takes the "at" vector followed by the "up" vector.
    const ALfloat orientation[6] = {at[0], at[1], at[2], up[0], up[1], up[2]};
    alListenerfv(AL_POSITION, position.data());
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, MillibelsToGain(listener.volume));
}

HRESULT DeviceCore::QuerySupport(const PropertyTarget& target, const GUID& set, std::uint32_t id,
                                 std::uint32_t* support) {
    if (support == nullptr) return DSERR_INVALIDPARAM;
    *support = 0;
    Guard guard(*this);
    return handler_ ? handler_->QuerySupport(target, set, id, support) : E_NOTIMPL;
}

HRESULT DeviceCore::Set(const PropertyTarget& target, const GUID& set, std::uint32_t id,
                        const void* instanceData, std::uint32_t instanceLength, const void* data,
                        std::uint32_t dataLength) {
    // A length without its pointer is rejected; a null pointer with length 0 passes through.
    if ((data == nullptr && dataLength != 0) || (instanceData == nullptr && instanceLength != 0)) {
        return DSERR_INVALIDPARAM;
    }
    Guard guard(*this);
    return handler_ ? handler_->Set(target, set, id, instanceData, instanceLength, data, dataLength)
                    : E_NOTIMPL;
}

HRESULT DeviceCore::Get(const PropertyTarget& target, const GUID& set, std::uint32_t id,
                        const void* instanceData, std::uint32_t instanceLength, void* data,
                        std::uint32_t dataLength, std::uint32_t* bytesReturned) {
    if (bytesReturned == nullptr || (data == nullptr && dataLength != 0) ||
        (instanceData == nullptr && instanceLength != 0)) {
        return DSERR_INVALIDPARAM;
    }
    *bytesReturned = 0;
    Guard guard(*this);
    return handler_ ? handler_->Get(target, set, id, instanceData, instanceLength, data, dataLength,
                                    bytesReturned)
                    : E_NOTIMPL;
}

}  // namespace kalvona::platform::openal
