// Plays one sound once on a sound output, in the background, and stops it on request: the
// preview of a file before it is chosen.
//
// A worker thread of the player's own opens the output when a sound is handed to it and closes
// it again when the sound has ended or was stopped, so no device stays held between previews.
// Like the beep player it uses a context that is current on its own thread only
// (ALC_EXT_thread_local_context), so the context the rest of the program has made current is
// never disturbed. The samples are read from their source piece by piece while they play, so a
// long file starts at once and never sits in memory whole. When the output does not open, the
// sound is dropped without a word.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/wave_format.h"

namespace kalvona::platform {

// Whether the preview plays samples of `format`: integer PCM of 8 (unsigned), 16, 24 or 32 bits
// or floating point of 32 or 64 bits; mono or stereo; a block size of exactly one sample per
// channel; 1000 to 768000 frames per second.
bool IsPreviewPlayable(const WAVEFORMATEX& format);

// The frames in `bytes` (`count` bytes of a playable `format`; a partial frame at the end is
// left out) as signed 16-bit samples, channels interleaved. Wider samples keep their top 16 bits;
// floating-point samples are clipped to [-1, 1] (not-a-number is silence).
std::vector<std::int16_t> DecodeToPcm16(const WAVEFORMATEX& format, const std::uint8_t* bytes,
                                        std::size_t count);

// Where a preview's samples come from. The player calls it on its worker thread only.
class PreviewSource {
  public:
    virtual ~PreviewSource() = default;
    virtual WAVEFORMATEX Format() const = 0;
    // Copies up to `capacity` of the next sample bytes to `dest`; returns how many it copied,
    // 0 at the end of the samples or when they cannot be read.
    virtual std::size_t Read(std::uint8_t* dest, std::size_t capacity) = 0;
};

class SoundPreview {
  public:
    // `deviceName` names the playback device; empty: the system's default output.
    explicit SoundPreview(std::string deviceName = {});
    // Stops the sound at once and joins the worker.
    ~SoundPreview();
    SoundPreview(const SoundPreview&) = delete;
    SoundPreview& operator=(const SoundPreview&) = delete;

    // Stops what is playing and starts playing `source` once, returning at once. A source
    // whose format is not playable (IsPreviewPlayable) is dropped: false, and nothing plays.
    bool Play(std::unique_ptr<PreviewSource> source);

    // Stops what is playing, at once. Nothing happens when nothing plays.
    void Stop();

    // True from an accepted Play until the sound has been stopped, has played to its end, or
    // was dropped because no output opened.
    bool Playing() const;

    // Blocks until the worker is done with every sound handed to it: played to the end,
    // stopped, or dropped. The output is closed by then.
    void WaitUntilIdle();

    // Sounds that started playing on the output so far.
    int SoundsStarted() const;

  private:
    void Run();
    // Plays `source` until it ends or the sound `generation` is no longer the current one.
    void PlayOnOutput(PreviewSource& source, std::uint64_t generation);
    bool Superseded(std::uint64_t generation) const;

    const std::string deviceName_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<PreviewSource> pending_;
    // Counts Play and Stop calls: a sound plays while the count stays the one it was handed
    // over with.
    std::uint64_t generation_ = 0;
    bool playing_ = false;
    bool busy_ = false;  // the worker holds a sound
    bool stopping_ = false;
    int started_ = 0;
    std::thread worker_;
};

}  // namespace kalvona::platform
