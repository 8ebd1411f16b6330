/*
 * Plays tones queued from any thread on one worker thread, started with the first accepted tone.
 * Enqueue pushes a frequency and capped duration under the mutex and wakes the worker. Run waits
 * for work, marks itself busy and hands over to PlayWaitingTones, which opens the default device
 * with a context current on the worker thread only, synthesises each tone with MakeTone and polls
 * until the tone ends. The mutex guards the queue, the busy and stopping flags and the played
 * count; one condition variable serves the worker, WaitUntilIdle and the destructor, which sets
 * stopping, empties the queue and joins the worker.
 */
#include "platform/sound/beep_player.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace kalvona::platform {
namespace {

// Samples are both generated and handed to OpenAL at this rate, and the two uses must agree or the
// tone plays at the wrong pitch and length.
constexpr uint32_t kSampleRate = 44100;
// Enqueue cuts longer requests to this, which bounds a tone at 441000 samples at 44.1 kHz.
constexpr uint32_t kMaxDurationMs = 10000;
// 30% of 16-bit full scale, so a sample peaks near 9830.
constexpr double kAmplitude = 0.3 * 32767.0;
// Fade-in and fade-out: 2 ms, or a quarter of a shorter tone.
constexpr double kFadeSeconds = 0.002;
// How often the worker looks whether a tone has ended or it was asked to stop.
constexpr auto kPollInterval = std::chrono::milliseconds(2);

// The default device with a context that is current on the calling thread only.
class ThreadLocalOutput {
  public:
    ThreadLocalOutput() {
        device_ = alcOpenDevice(nullptr);
        if (device_ == nullptr) return;
        // Without the thread-local extension no context is made, Ready stays false and
        // PlayWaitingTones drops the queued tones.
        if (alcIsExtensionPresent(device_, "ALC_EXT_thread_local_context") == ALC_TRUE) {
            setThreadContext_ = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(
                alcGetProcAddress(device_, "alcSetThreadContext"));
        }
        if (setThreadContext_ != nullptr) context_ = alcCreateContext(device_, nullptr);
        // A context that cannot be made current on this thread is destroyed, so Ready is true only
        // when the worker can issue AL calls.
        if (context_ != nullptr && setThreadContext_(context_) != ALC_TRUE) {
            alcDestroyContext(context_);
            context_ = nullptr;
        }
    }
    // The thread's current context is cleared before that context is destroyed, and the device is
    // closed even when no context was made.
    ~ThreadLocalOutput() {
        if (context_ != nullptr) {
            setThreadContext_(nullptr);
            alcDestroyContext(context_);
        }
        if (device_ != nullptr) alcCloseDevice(device_);
    }
    ThreadLocalOutput(const ThreadLocalOutput&) = delete;
    ThreadLocalOutput& operator=(const ThreadLocalOutput&) = delete;

    bool Ready() const { return context_ != nullptr; }

  private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    PFNALCSETTHREADCONTEXTPROC setThreadContext_ = nullptr;
};

// One tone's buffer and source in the current context, deleted with the object.
class ToneVoice {
  public:
    // Needs the ThreadLocalOutput's context current on this thread; the source is
    // listener-relative, so the listener's position does not move the tone.
    explicit ToneVoice(const std::vector<int16_t>& samples) {
        alGenBuffers(1, &buffer_);
        alBufferData(buffer_, AL_FORMAT_MONO16, samples.data(),
                     static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
                     static_cast<ALsizei>(kSampleRate));
        alGenSources(1, &source_);
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_));
    }
    ~ToneVoice() {
        // The source is stopped and deleted first because a buffer still attached to a source
        // cannot be deleted.
        alSourceStop(source_);
        alDeleteSources(1, &source_);
        alDeleteBuffers(1, &buffer_);
    }
    ToneVoice(const ToneVoice&) = delete;
    ToneVoice& operator=(const ToneVoice&) = delete;

    bool Play() {
        // Clears any earlier error so that only alSourcePlay's outcome decides the result.
        alGetError();
        alSourcePlay(source_);
        return alGetError() == AL_NO_ERROR;
    }
    bool Playing() const {
        // Starts as AL_STOPPED so a failed query ends the caller's poll loop instead of spinning.
        ALint state = AL_STOPPED;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }

  private:
    ALuint buffer_ = 0;
    ALuint source_ = 0;
};

}  // namespace

std::vector<int16_t> MakeTone(uint32_t frequencyHz, uint32_t durationMs, uint32_t sampleRate) {
    // 44100 Hz for 250 ms gives 11025 samples; the product is taken in 64 bits so it cannot
    // overflow before the division.
    const size_t count = static_cast<size_t>(uint64_t{sampleRate} * durationMs / 1000u);
    // Fade length in samples: 2 ms is 88.2 at 44.1 kHz, a 1 ms tone of 44 samples gets 11, and the
    // floor of 1 keeps the division below defined.
    const double fade =
        std::max(1.0, std::min(kFadeSeconds * sampleRate, static_cast<double>(count) / 4.0));
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Distance to the nearer end, so the gain ramps linearly from 0 at both ends; with count 0
        // the loop never runs and count - 1 cannot wrap.
        const double edge = std::min(static_cast<double>(i), static_cast<double>(count - 1 - i));
        const double gain = std::min(1.0, edge / fade);
        samples[i] = static_cast<int16_t>(
            std::lround(kAmplitude * gain * std::sin(2.0 * std::numbers::pi * frequencyHz * t)));
    }
    return samples;
}

// Emptying the queue before waking the worker stops further tones; a tone in progress ends at the
// worker's next poll of stopping_.
BeepPlayer::~BeepPlayer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void BeepPlayer::Enqueue(uint32_t frequencyHz, uint32_t durationMs) noexcept {
    if (frequencyHz == 0 || durationMs == 0) return;
    try {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back({frequencyHz, std::min(durationMs, kMaxDurationMs)});
        // The worker stays joinable until the destructor, so it is started once and never
        // restarted.
        if (!worker_.joinable()) worker_ = std::thread(&BeepPlayer::Run, this);
    } catch (...) {
        // Out of memory or no thread: a beep is not worth failing anything for.
        std::lock_guard lock(mutex_);
        queue_.clear();
        return;
    }
    wake_.notify_all();
}

void BeepPlayer::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    // busy_ covers the tone the worker has already popped; stopping_ releases waiters during
    // destruction.
    wake_.wait(lock, [this] { return (queue_.empty() && !busy_) || stopping_; });
}

int BeepPlayer::TonesPlayed() const {
    std::lock_guard lock(mutex_);
    return played_;
}

void BeepPlayer::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        // The predicate is rechecked on each wake, so spurious wakeups and notifications sent
        // before the wait are handled.
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        busy_ = true;
        // The lock is dropped while playing so Enqueue, TonesPlayed and WaitUntilIdle are not
        // blocked for a tone's length.
        lock.unlock();
        PlayWaitingTones();
        lock.lock();
        busy_ = false;
        // Wakes WaitUntilIdle now that busy_ is false.
        wake_.notify_all();
    }
}

void BeepPlayer::PlayWaitingTones() {
    // The output is opened for each batch of waiting tones and closed when the queue runs dry, so
    // no device stays open while idle.
    ThreadLocalOutput output;
    while (true) {
        Tone tone{};
        {
            std::lock_guard lock(mutex_);
            // With no usable output the whole queue is dropped, as is anything left after a stop.
            if (stopping_ || queue_.empty() || !output.Ready()) {
                queue_.clear();
                return;
            }
            tone = queue_.front();
            queue_.pop_front();
        }
        ToneVoice voice(MakeTone(tone.frequencyHz, tone.durationMs, kSampleRate));
        // A tone that cannot start is dropped without being counted.
        if (!voice.Play()) continue;
        {
            std::lock_guard lock(mutex_);
            ++played_;
        }
        while (voice.Playing()) {
            {
                std::lock_guard lock(mutex_);
                // Returning destroys the voice, which stops the tone at once.
                if (stopping_) return;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
    }
}

BeepPlayer& SharedBeepPlayer() {
    // Built on first use; its destructor at exit joins the worker.
    static BeepPlayer player;
    return player;
}

void PlayBeep(uint32_t frequencyHz, uint32_t durationMs) {
    SharedBeepPlayer().Enqueue(frequencyHz, durationMs);
}

}  // namespace kalvona::platform
