#include "platform/sound/sound_preview.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

#include "platform/sound/openal/al_support.h"

namespace kalvona::platform {
namespace {

// Frames per second outside what sound files use are refused rather than handed to the mixer.
constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 768000;
// The sound streams through a few buffers of an eighth of a second each: half a second stays
// queued, far more than the worker needs to come round again.
constexpr std::size_t kQueuedBuffers = 4;
constexpr std::uint32_t kBuffersPerSecond = 8;
// How often the worker refills the queue when nobody wakes it earlier.
constexpr auto kServiceInterval = std::chrono::milliseconds(10);

std::int16_t FromBits(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

std::int16_t FromUnit(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
}

// One sample of `format` at `p`, little-endian as wave files store it.
std::int16_t Sample16(const WAVEFORMATEX& format, const std::uint8_t* p) {
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        if (format.wBitsPerSample == 32) {
            std::uint32_t bits = 0;
            for (int i = 3; i >= 0; --i) bits = bits << 8 | p[i];
            return FromUnit(std::bit_cast<float>(bits));
        }
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
        return FromUnit(std::bit_cast<double>(bits));
    }
    switch (format.wBitsPerSample) {
        case 8:  // unsigned, silence at 128
            return static_cast<std::int16_t>((p[0] - 128) * 256);
        case 16:
            return FromBits(p[0], p[1]);
        case 24:
            return FromBits(p[1], p[2]);
        default:  // 32
            return FromBits(p[2], p[3]);
    }
}

}  // namespace

bool IsPreviewPlayable(const WAVEFORMATEX& format) {
    if (format.nChannels != 1 && format.nChannels != 2) return false;
    if (format.nSamplesPerSec < kMinRate || format.nSamplesPerSec > kMaxRate) return false;
    const std::uint16_t bits = format.wBitsPerSample;
    bool knownSamples = false;
    if (format.wFormatTag == WAVE_FORMAT_PCM) {
        knownSamples = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    } else if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        knownSamples = bits == 32 || bits == 64;
    }
    return knownSamples && format.nBlockAlign == format.nChannels * bits / 8;
}

std::vector<std::int16_t> DecodeToPcm16(const WAVEFORMATEX& format, const std::uint8_t* bytes,
                                        std::size_t count) {
    const std::size_t sampleBytes = format.wBitsPerSample / 8u;
    const std::size_t samples = count / format.nBlockAlign * format.nChannels;
    std::vector<std::int16_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i) out[i] = Sample16(format, bytes + i * sampleBytes);
    return out;
}

SoundPreview::SoundPreview(std::string deviceName) : deviceName_(std::move(deviceName)) {}

SoundPreview::~SoundPreview() {
    std::unique_ptr<PreviewSource> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ++generation_;
        playing_ = false;
        dropped = std::move(pending_);
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool SoundPreview::Play(std::unique_ptr<PreviewSource> source) {
    // Sources are destroyed outside the lock: closing a file may take its time.
    std::unique_ptr<PreviewSource> dropped;
    bool accepted = source != nullptr && IsPreviewPlayable(source->Format());
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        dropped = std::move(pending_);
        if (stopping_) accepted = false;
        if (accepted && !worker_.joinable()) {
            try {
                worker_ = std::thread(&SoundPreview::Run, this);
            } catch (const std::system_error&) {
                // No thread to play on: a preview is not worth failing anything for.
                accepted = false;
            }
        }
        if (accepted) pending_ = std::move(source);
        playing_ = accepted;
    }
    wake_.notify_all();
    return accepted;
}

void SoundPreview::Stop() {
    std::unique_ptr<PreviewSource> dropped;
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        playing_ = false;
        dropped = std::move(pending_);
    }
    wake_.notify_all();
}

bool SoundPreview::Playing() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

void SoundPreview::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return (pending_ == nullptr && !busy_) || stopping_; });
}

int SoundPreview::SoundsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

bool SoundPreview::Superseded(std::uint64_t generation) const {
    return stopping_ || generation_ != generation;
}

void SoundPreview::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || pending_ != nullptr; });
        if (stopping_) return;
        std::unique_ptr<PreviewSource> source = std::move(pending_);
        const std::uint64_t generation = generation_;
        busy_ = true;
        lock.unlock();
        PlayOnOutput(*source, generation);
        source.reset();
        lock.lock();
        busy_ = false;
        if (generation_ == generation) playing_ = false;
        wake_.notify_all();
    }
}

void SoundPreview::PlayOnOutput(PreviewSource& source, std::uint64_t generation) {
    using namespace openal;
    if (Alc().setThreadContext == nullptr) return;
    const DeviceHandle device = OpenPlaybackDevice(deviceName_.c_str());
    if (!device) return;
    const ContextHandle context = CreateContext(device.get(), nullptr);
    if (!context) return;
    const ScopedThreadContext current(context.get());
    if (Alc().getThreadContext() != context.get()) return;
    // Declared after the guard and before the source, so the source lets go of the buffers
    // first and both go while the context is still current.
    std::array<AlBuffer, kQueuedBuffers> buffers;
    AlSource voice;
    for (AlBuffer& buffer : buffers) {
        if (!buffer.Generate()) return;
    }
    if (!voice.Generate()) return;
    alSourcei(voice.id(), AL_SOURCE_RELATIVE, AL_TRUE);  // straight ahead of the listener

    const WAVEFORMATEX format = source.Format();
    const ALenum alFormat = format.nChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    const std::size_t frames = std::max<std::size_t>(format.nSamplesPerSec / kBuffersPerSecond, 1);
    std::vector<std::uint8_t> raw(frames * format.nBlockAlign);
    bool ended = false;
    // Loads the next piece of the sound into `buffer`; false once the sound has no more.
    const auto fill = [&](ALuint buffer) {
        if (ended) return false;
        std::size_t got = 0;
        while (got < raw.size()) {
            const std::size_t read = source.Read(raw.data() + got, raw.size() - got);
            if (read == 0) {
                ended = true;
                break;
            }
            got += std::min(read, raw.size() - got);
        }
        const std::vector<std::int16_t> samples = DecodeToPcm16(format, raw.data(), got);
        if (samples.empty()) {
            ended = true;
            return false;
        }
        alGetError();
        alBufferData(buffer, alFormat, samples.data(),
                     static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)),
                     static_cast<ALsizei>(format.nSamplesPerSec));
        if (alGetError() != AL_NO_ERROR) {
            ended = true;
            return false;
        }
        return true;
    };

    ALint queued = 0;
    for (AlBuffer& buffer : buffers) {
        ALuint id = buffer.id();
        if (!fill(id)) break;
        alSourceQueueBuffers(voice.id(), 1, &id);
        ++queued;
    }
    if (queued == 0) return;  // no samples at all
    {
        // Opening the output takes a while: the sound may have been stopped meanwhile.
        std::lock_guard lock(mutex_);
        if (Superseded(generation)) return;
        alGetError();
        alSourcePlay(voice.id());
        if (alGetError() != AL_NO_ERROR) return;
        ++started_;
    }

    while (true) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, kServiceInterval, [&] { return Superseded(generation); })) {
                return;
            }
        }
        ALint processed = 0;
        alGetSourcei(voice.id(), AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed) {
            ALuint id = 0;
            alSourceUnqueueBuffers(voice.id(), 1, &id);
            if (fill(id)) alSourceQueueBuffers(voice.id(), 1, &id);
        }
        alGetSourcei(voice.id(), AL_BUFFERS_QUEUED, &queued);
        if (queued == 0) return;  // played to the end
        ALint state = AL_STOPPED;
        alGetSourcei(voice.id(), AL_SOURCE_STATE, &state);
        // The queue ran dry before the worker came round: carry on with what is queued now.
        if (state != AL_PLAYING) alSourcePlay(voice.id());
    }
}

}  // namespace kalvona::platform
