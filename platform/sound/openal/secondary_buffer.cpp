/*
 * Implements a secondary buffer as one OpenAL buffer and one source, plus a local byte copy of the
 * sound data. Lock hands out pointers into that copy. Unlock uploads the whole copy again with
 * alBufferData, detaching and reattaching the source around the upload so that playback keeps its
 * frame. Callers see positions in bytes, which are converted to sample frames through nBlockAlign
 * for OpenAL. restPosition_ holds the byte position while the source is neither playing nor
 * paused. Each buffer registers its source with the shared DeviceCore, which counts the free
 * sources, and unregisters it on destruction.
 */
#include "platform/sound/openal/secondary_buffer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/sound/openal_diagnostics.h"

namespace kalvona::platform::openal {
namespace {

ALenum AlFormat(const WAVEFORMATEX& format) {
    // Only the channel count and bit depth choose the format: any count other than 1 is treated as
    // stereo, and any depth other than 8 as 16-bit. This relies on the description having been
    // validated before creation.
    if (format.nChannels == 1) {
        return format.wBitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    }
    return format.wBitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// Silence of a format: 8-bit PCM is unsigned with its zero at 128.
std::uint8_t SilentByte(const WAVEFORMATEX& format) {
    return format.wBitsPerSample == 8 ? 128 : 0;
}

bool Finite(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

}  // namespace

HRESULT SecondaryBuffer::Create(const std::shared_ptr<DeviceCore>& core,
                                const DSBUFFERDESC& description, IDirectSoundBuffer** buffer) {
    // The object owns itself from here: its last Release deletes it.
    auto* made = new SecondaryBuffer(core, description);
    // On failure the half-built object is released, which runs the destructor. registered_ is
    // still false at that point, so the core's source count is left untouched.
    if (const HRESULT hr = made->MakeSource(); FAILED(hr)) {
        made->Release();
        return hr;
    }
    *buffer = static_cast<IDirectSoundBuffer8*>(made);
    return DS_OK;
}

SecondaryBuffer::SecondaryBuffer(std::shared_ptr<DeviceCore> core, const DSBUFFERDESC& description)
    : core_(std::move(core)),
      flags_(description.dwFlags),
      format_(*description.lpwfxFormat),
      data_(description.dwBufferBytes, SilentByte(*description.lpwfxFormat)),
      size_(description.dwBufferBytes) {}

SecondaryBuffer::~SecondaryBuffer() {
    // The source is unregistered from the core under its guard, before the OpenAL objects are
    // freed.
    DeviceCore::Guard guard(*core_);
    if (registered_) core_->RemoveSource(Target());
    // The source is freed before the buffer, because OpenAL will not delete a buffer that a source
    // still holds.
    source_.Reset();
    buffer_.Reset();
}

HRESULT SecondaryBuffer::MakeSource() {
    DeviceCore::Guard guard(*core_);
    // When no source is left, a LOCHARDWARE request reports DSERR_ALLOCATED and any other request
    // reports DSERR_OUTOFMEMORY.
    const HRESULT exhausted =
        (flags_ & DSBCAPS_LOCHARDWARE) != 0 ? DSERR_ALLOCATED : DSERR_OUTOFMEMORY;
    // This check comes first, so nothing is generated once the core's pool is spent.
    if (core_->FreeSources() == 0) return exhausted;
    // Upload runs while source_ is still 0, so it only fills the buffer.
    if (!buffer_.Generate() || !Upload()) return DSERR_OUTOFMEMORY;
    if (!source_.Generate()) return exhausted;
    const ALuint source = source_.id();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer_.id()));
    // A negative index means no resampler was chosen, and the library's default stays in place.
    if (core_->ResamplerIndex() >= 0) {
        alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, core_->ResamplerIndex());
    }
    if (Is3D()) {
        // A 3D source is placed in world space and fades with distance, starting at minDistance_
        // and limited at kMaxDistance.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(source, AL_REFERENCE_DISTANCE, minDistance_);
        alSourcef(source, AL_MAX_DISTANCE, kMaxDistance);
        alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
        // A 2D source sits on the listener with no attenuation. A stereo 2D source is also set to
        // play its channels directly when the extension exists.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        if (format_.nChannels == 2 && alIsExtensionPresent("AL_SOFT_direct_channels") == AL_TRUE) {
            alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        }
    }
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    // One error check covers all of the calls above. On error the source is never registered, and
    // Create releases the object.
    if (alGetError() != AL_NO_ERROR) return DSERR_GENERIC;
    core_->AddSource(Target());
    registered_ = true;
    return DS_OK;
}

bool SecondaryBuffer::Upload() {
    // Clears any earlier error, so the final check only sees errors from this upload.
    alGetError();
    const ALuint source = source_.id();
    ALint state = AL_INITIAL;
    ALint offset = 0;
    if (source != 0) {
        state = SourceState();
        // Only a playing or paused source has an offset worth saving; a source in any other state
        // starts from restPosition_.
        if (state == AL_PLAYING || state == AL_PAUSED) {
            alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
            // The offset was read before this stop because stopping loses it.
            alSourceStop(source);
        }
        // A buffer cannot take new data while a source holds it.
        alSourcei(source, AL_BUFFER, 0);
    }
    // The whole copy is sent every time, however few bytes were locked.
    alBufferData(buffer_.id(), AlFormat(format_), data_.data(), static_cast<ALsizei>(data_.size()),
                 static_cast<ALsizei>(format_.nSamplesPerSec));
    if (source != 0) {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer_.id()));
        if (state == AL_PLAYING) {
            // The offset is set before play, so a source read at frame 22050 resumes at frame
            // 22050 of the new data.
            alSourcei(source, AL_SAMPLE_OFFSET, offset);
            alSourcePlay(source);
        } else if (state == AL_PAUSED) {
            // The stop above left the paused source stopped, so its place moves into restPosition_
            // as bytes. For example, frame 1000 with 4-byte blocks becomes 4000, which Play later
            // turns back into frame 1000.
            restPosition_ = static_cast<std::uint32_t>(offset) * format_.nBlockAlign;
        }
    }
    return alGetError() == AL_NO_ERROR;
}

ALint SecondaryBuffer::SourceState() const {
    // The state starts as AL_INITIAL, so a failed query reads as not playing.
    ALint state = AL_INITIAL;
    alGetSourcei(source_.id(), AL_SOURCE_STATE, &state);
    return state;
}

std::uint32_t SecondaryBuffer::PlayPosition() const {
    const ALint state = SourceState();
    if (state != AL_PLAYING && state != AL_PAUSED) return restPosition_;
    ALint frames = 0;
    alGetSourcei(source_.id(), AL_SAMPLE_OFFSET, &frames);
    // A negative offset counts as 0, and a position at or past size_ wraps to 0. For example, with
    // size_ 4000, frame 1000 with 4-byte blocks gives 4000, which is reported as 0.
    const std::uint32_t position =
        static_cast<std::uint32_t>(std::max(frames, 0)) * format_.nBlockAlign;
    return position < size_ ? position : 0u;
}

std::uint32_t SecondaryBuffer::AddRef() {
    return ++references_;
}

std::uint32_t SecondaryBuffer::Release() {
    const std::uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT SecondaryBuffer::QueryInterface(InterfaceId id, Unknown** facet) {
    if (facet == nullptr) return E_INVALIDARG;
    *facet = nullptr;
    switch (id) {
        case InterfaceId::DirectSoundBuffer:
        // Both buffer interface IDs give the same pointer.
        case InterfaceId::DirectSoundBuffer8:
            *facet = static_cast<IDirectSoundBuffer8*>(this);
            break;
        case InterfaceId::DirectSound3DBuffer:
            // The 3D facet is offered only when Is3D is true.
            if (!Is3D()) return E_NOINTERFACE;
            *facet = static_cast<IDirectSound3DBuffer8*>(this);
            break;
        case InterfaceId::KsPropertySet:
            *facet = static_cast<IKsPropertySet*>(this);
            break;
        case InterfaceId::DirectSound3DListener:
            // The listener facet belongs to the primary buffer.
            return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT SecondaryBuffer::GetCaps(std::uint32_t* flags, std::uint32_t* bufferBytes) {
    if (flags == nullptr && bufferBytes == nullptr) return DSERR_INVALIDPARAM;
    if (flags != nullptr) *flags = flags_;
    if (bufferBytes != nullptr) *bufferBytes = size_;
    return DS_OK;
}

// A secondary buffer's format is fixed at creation.
HRESULT SecondaryBuffer::SetFormat(const WAVEFORMATEX*) {
    return DSERR_INVALIDCALL;
}

HRESULT SecondaryBuffer::GetFormat(WAVEFORMATEX* format) {
    if (format == nullptr) return DSERR_INVALIDPARAM;
    *format = format_;
    return DS_OK;
}

HRESULT SecondaryBuffer::SetVolume(std::int32_t volume) {
    if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    // The stored millibel value is what GetVolume returns; the gain is never read back from the
    // source.
    volume_ = volume;
    alSourcef(source_.id(), AL_GAIN, MillibelsToGain(volume));
    return DS_OK;
}

HRESULT SecondaryBuffer::GetVolume(std::int32_t* volume) {
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    DeviceCore::Guard guard(*core_);
    *volume = volume_;
    return DS_OK;
}

HRESULT SecondaryBuffer::GetStatus(std::uint32_t* status) {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    *status =
        SourceState() == AL_PLAYING ? DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0u) : 0u;
    return DS_OK;
}

HRESULT SecondaryBuffer::GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) {
    if (play == nullptr && write == nullptr) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    const std::uint32_t position = PlayPosition();
    if (play != nullptr) *play = position;
    if (write != nullptr) {
        // Where it is safe to write while playing: one mixing period (10 ms) past the play
        // cursor, in whole blocks. Unlock re-uploads the whole buffer anyway.
        const std::uint32_t align = format_.nBlockAlign;
        // The lead is 10 ms of data rounded down to whole blocks: 176400 bytes per second gives
        // 1764, and 22050 gives 220. The write cursor wraps modulo the buffer size.
        const std::uint32_t lead = format_.nAvgBytesPerSec / 100u / align * align;
        const std::uint32_t size = size_;
        *write = SourceState() == AL_PLAYING ? (position + lead) % size : position;
    }
    return DS_OK;
}

HRESULT SecondaryBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, void** region1,
                              std::uint32_t* bytes1, void** region2, std::uint32_t* bytes2,
                              std::uint32_t flags) {
    if (region1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
    *region1 = nullptr;
    *bytes1 = 0;
    if (region2 != nullptr) *region2 = nullptr;
    if (bytes2 != nullptr) *bytes2 = 0;
    const std::uint32_t size = size_;
    // The write cursor replaces offset here; GetCurrentPosition takes the core's guard itself.
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) {
        if (const HRESULT hr = GetCurrentPosition(nullptr, &offset); FAILED(hr)) return hr;
    }
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) bytes = size;
    // This check comes after both flags are applied, so ENTIREBUFFER overrides any bytes argument.
    // A buffer of size 0 fails every lock.
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // After ReleaseLocalCopy: a fresh copy, silent, as the caller was told.
    if (data_.empty()) data_.assign(size_, SilentByte(format_));
    // For example, size 1000, offset 800 and bytes 300 give 200 bytes at 800, then 100 bytes from
    // the start.
    const std::uint32_t first = std::min(bytes, size - offset);
    *region1 = data_.data() + offset;
    *bytes1 = first;
    // Without somewhere to put the second region the lock ends at the end of the buffer.
    if (first < bytes && region2 != nullptr && bytes2 != nullptr) {
        *region2 = data_.data();
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT SecondaryBuffer::Unlock(void* region1, std::uint32_t bytes1, void* region2,
                                std::uint32_t bytes2) {
    // A region counts as inside when it starts within the copy and its length fits before the end;
    // a pointer exactly at the end with 0 bytes passes.
    const auto inside = [this](const void* region, std::uint32_t bytes) {
        const auto* begin = static_cast<const std::uint8_t*>(region);
        const std::uint8_t* start = data_.data();
        return begin >= start && begin <= start + data_.size() &&
               bytes <= static_cast<std::size_t>(start + data_.size() - begin);
    };
    if (region1 == nullptr || !inside(region1, bytes1)) return DSERR_INVALIDPARAM;
    // A null second region must come with a length of 0.
    if (region2 != nullptr ? !inside(region2, bytes2) : bytes2 != 0) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    // The lengths are only checked here: the whole copy is uploaded, whatever was written.
    return Upload() ? DS_OK : DSERR_GENERIC;
}

HRESULT SecondaryBuffer::ReleaseLocalCopy() {
    // The library holds its own copy since the last upload; this one is only for a Lock.
    std::vector<std::uint8_t>().swap(data_);
    return DS_OK;
}

HRESULT SecondaryBuffer::Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) {
    if (reserved != 0) return DSERR_INVALIDPARAM;
    // A nonzero priority is accepted only for LOCDEFER buffers, and it is not used further.
    if (priority != 0 && (flags_ & DSBCAPS_LOCDEFER) == 0) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    alGetError();
    const ALuint source = source_.id();
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    // Looping is set on every Play, so a playing buffer can switch between looping and playing
    // once.
    alSourcei(source, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
    const ALint state = SourceState();
    // A paused source resumes where it paused, and a playing one is left as it is.
    if (state == AL_PAUSED) {
        alSourcePlay(source);
    } else if (state != AL_PLAYING) {
        // Taken by the source when it starts.
        alSourcei(source, AL_SAMPLE_OFFSET,
                  static_cast<ALint>(restPosition_ / format_.nBlockAlign));
        alSourcePlay(source);
        // Once a single play runs out, the stopped source reports restPosition_, now 0, so the
        // next Play starts from the beginning.
        restPosition_ = 0;
    }
    return alGetError() == AL_NO_ERROR ? DS_OK : DSERR_GENERIC;
}

HRESULT SecondaryBuffer::Stop() {
    DeviceCore::Guard guard(*core_);
    // Stop pauses rather than stops, so the position is kept and the next Play resumes from it.
    if (SourceState() == AL_PLAYING) alSourcePause(source_.id());
    return DS_OK;
}

HRESULT SecondaryBuffer::SetCurrentPosition(std::uint32_t position) {
    // The position is rounded down to a whole block: 1003 with 4-byte blocks becomes frame 250,
    // which is byte 1000.
    if (position >= size_) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    const std::uint32_t frames = position / format_.nBlockAlign;
    const ALint state = SourceState();
    if (state == AL_PLAYING || state == AL_PAUSED) {
        alSourcei(source_.id(), AL_SAMPLE_OFFSET, static_cast<ALint>(frames));
    } else {
        restPosition_ = frames * format_.nBlockAlign;
    }
    return DS_OK;
}

HRESULT SecondaryBuffer::SetPosition(float x, float y, float z, std::uint32_t apply) {
    if (apply > DS3D_DEFERRED || !Finite(x, y, z)) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    position_ = {x, y, z};
    // position_ keeps the caller's coordinates for GetPosition, while the source is given the
    // converted ones.
    alSourcefv(source_.id(), AL_POSITION, ToOpenAlSpace(x, y, z).data());
    return DS_OK;
}

HRESULT SecondaryBuffer::GetPosition(D3DVECTOR* position) {
    if (position == nullptr) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    *position = position_;
    return DS_OK;
}

HRESULT SecondaryBuffer::SetMinDistance(float distance, std::uint32_t apply) {
    // The distance must be finite, greater than 0 and no more than kMaxDistance.
    if (apply > DS3D_DEFERRED || !std::isfinite(distance) || distance <= 0.0f ||
        distance > kMaxDistance) {
        return DSERR_INVALIDPARAM;
    }
    DeviceCore::Guard guard(*core_);
    minDistance_ = distance;
    alSourcef(source_.id(), AL_REFERENCE_DISTANCE, distance);
    return DS_OK;
}

HRESULT SecondaryBuffer::GetMinDistance(float* distance) {
    if (distance == nullptr) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    *distance = minDistance_;
    return DS_OK;
}

HRESULT SecondaryBuffer::QuerySupport(const GUID& set, std::uint32_t id, std::uint32_t* support) {
    // The property calls pass this buffer's Target to the core, with no checks here.
    return core_->QuerySupport(Target(), set, id, support);
}

HRESULT SecondaryBuffer::Set(const GUID& set, std::uint32_t id, const void* instanceData,
                             std::uint32_t instanceLength, const void* data,
                             std::uint32_t dataLength) {
    return core_->Set(Target(), set, id, instanceData, instanceLength, data, dataLength);
}

HRESULT SecondaryBuffer::Get(const GUID& set, std::uint32_t id, const void* instanceData,
                             std::uint32_t instanceLength, void* data, std::uint32_t dataLength,
                             std::uint32_t* bytesReturned) {
    return core_->Get(Target(), set, id, instanceData, instanceLength, data, dataLength,
                      bytesReturned);
}

}  // namespace kalvona::platform::openal
