// Plays short sine tones through the default sound output, one after the other, on a worker
// thread of its own, so that asking for a tone never waits for it.
//
// The worker opens the default OpenAL device when tones are waiting and closes it again when
// the queue is empty, so no device stays held between beeps. It uses a context that is current
// on its own thread only (ALC_EXT_thread_local_context) and so never disturbs the context that
// the rest of the program has made current. When no device opens, waiting tones are dropped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kalvona::platform {

// Samples of a tone: mono, signed 16-bit, at `sampleRate`, with short fades at both ends so
// that it starts and stops without a click.
std::vector<int16_t> MakeTone(uint32_t frequencyHz, uint32_t durationMs, uint32_t sampleRate);

class BeepPlayer {
  public:
    BeepPlayer() = default;
    // Cuts a playing tone short, drops waiting ones and joins the worker.
    ~BeepPlayer();
    BeepPlayer(const BeepPlayer&) = delete;
    BeepPlayer& operator=(const BeepPlayer&) = delete;

    // Queues a tone and returns at once. Tones of 0 Hz or 0 ms are ignored; durations are cut
    // to 10 s. Never throws.
    void Enqueue(uint32_t frequencyHz, uint32_t durationMs) noexcept;

    // Blocks until every queued tone has been played or dropped.
    void WaitUntilIdle();

    // Tones that reached the sound output so far.
    int TonesPlayed() const;

  private:
    struct Tone {
        uint32_t frequencyHz;
        uint32_t durationMs;
    };
    void Run();
    void PlayWaitingTones();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Tone> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    int played_ = 0;
    std::thread worker_;
};

// The player behind Beep(), shared by the whole process and shut down at its exit.
BeepPlayer& SharedBeepPlayer();

// Queues a tone on the shared player: the tone player a program installs for the system
// layer's Beep (platform/system/system_services.h: InstallTonePlayer(PlayBeep)).
void PlayBeep(uint32_t frequencyHz, uint32_t durationMs);

}  // namespace kalvona::platform
