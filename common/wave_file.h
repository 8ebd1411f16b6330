// Reader for uncompressed RIFF WAVE files: finds the format and the sample data of a file
// and hands out the sample bytes in pieces. It neither checks nor converts the format;
// that is the callers' business.
//
// Chunks are found the way the sound programs have always found them: the file's first
// chunk must be RIFF with form type WAVE; "fmt " is searched inside it from its start, and
// "data" from behind the "fmt " chunk (so a "data" chunk before "fmt " is not found).
// Chunks start on even offsets: a chunk of odd size is followed by one pad byte. Every
// search stays inside the RIFF chunk as declared and inside the file as it really is, so
// a file that lies about its sizes is read no further than it goes.
//
// Failures are told the user the way the programs always did: short texts (WaveMessages
// below says where they go; standard output unless the maker of the WaveFile says
// otherwise), and a message box when the file has no "data" chunk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/sound/wave_format.h"

namespace kalvona {

// Where a WaveFile's short texts about a failed open or read go; whoever makes the WaveFile
// chooses. Standard output, the default, is seen when the program is started from a
// terminal; a window program without a console hands them to a function that writes its
// log; the benchmark's command line tells none while it loads a wave that the run will not
// play, so that they do not mix into the results it prints. The "WaveLoad" box is not one of
// these texts (WaveFile::quiet governs it).
class WaveMessages {
  public:
    using Sink = std::function<void(const std::string&)>;

    // Standard output.
    WaveMessages() = default;
    static WaveMessages StandardOutput() { return {}; }
    // Each text, whole, to `sink` (an empty function: nowhere).
    static WaveMessages To(Sink sink);
    // Nowhere.
    static WaveMessages None();

    // False when texts go nowhere: a caller may then skip making them.
    bool Shown() const { return target_ != Target::None; }
    void Tell(const std::string& text) const;

  private:
    enum class Target { StandardOutput, Sink, None };
    Target target_ = Target::StandardOutput;
    Sink sink_;
};

class WaveFile {
  public:
    // The texts of a failed Open or Read go to `messages`.
    explicit WaveFile(WaveMessages messages = {}) : messages_(std::move(messages)) {}
    virtual ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    // Opens `path`, checks that it is a RIFF WAVE file, reads the format and stands at the
    // first sample byte. On failure the file is closed again, the reason is told to the
    // WaveFile's messages ("Cannot find file <path>", "Cannot read file!", "Bad Wave Format!",
    // "Bad Riff Format!") or, for a missing "data" chunk, shown in a "WaveLoad" box, and
    // false is returned. Only regular files are opened.
    bool Open(const std::string& path);

    // As Open, on a descriptor the object takes over (it is closed on failure and at
    // destruction). `name` stands for the file in the texts. Lets a caller read a file it
    // already holds, such as an in-memory file, without a path.
    bool OpenDescriptor(int fd, const std::string& name);

    // Copies the next `count` bytes of sample data to `dest`, which must hold `count`
    // bytes. A request beyond the data chunk fills all of `dest` with zeros first and then
    // reads only what is left, so it yields the remaining samples followed by silence, and
    // succeeds. When the file holds fewer bytes than the chunk's header promises, the bytes
    // that arrived stay in `dest`, "hResult is <n>" (n = bytes that arrived, or -1 for an
    // I/O error or no open file) and "Failed to read audio data" are told, the file is
    // closed, and false is returned.
    bool Read(void* dest, std::uint32_t count);

    // Bytes of the data chunk that the file really holds: dataSize, or less when the file
    // ends before the chunk does. Callers must size their sample buffer with this, not with
    // dataSize, which a damaged or hostile file can set to gigabytes. 0 before a
    // successful Open.
    std::uint32_t AvailableDataBytes() const { return availableBytes_; }

    bool IsOpen() const { return fd_ >= 0; }

    // Set before Open: a failure is not told (no text, no box), for callers that tell
    // the user themselves, such as the open dialog's panel while the user browses.
    bool quiet = false;
    // After a failed Open: the file is a RIFF WAVE file with a format (in `format`) but no
    // "data" chunk.
    bool dataMissing = false;

    // The first 16 bytes of the "fmt " chunk as stored, whatever the chunk's declared size;
    // bytes beyond the end of the file read as zero. cbSize is never read and stays 0.
    platform::WAVEFORMATEX format{};
    // For WAVE_FORMAT_EXTENSIBLE (0xFFFE) with a "fmt " chunk of at least 40 bytes whose
    // SubFormat is one of the standard GUIDs that carry a plain tag: that tag (1 for PCM).
    // 0 otherwise. `format` keeps the tag as stored.
    std::uint16_t subFormatTag = 0;
    // The format tag that says what the samples are: subFormatTag when there is one, else
    // format.wFormatTag.
    std::uint16_t SampleFormatTag() const {
        return subFormatTag != 0 ? subFormatTag : format.wFormatTag;
    }
    // Size in bytes of the "data" chunk as its header states.
    std::uint32_t dataSize = 0;
    // Bytes of the data chunk not yet handed out. A header above 2 GiB - 1 is counted from
    // 2 GiB - 1, the most a signed 32-bit count holds; no real test wave comes near it.
    std::int32_t bytesLeft = 0;

  private:
    struct Chunk;

    bool Walk();
    bool FindChunk(std::uint32_t id, std::uint64_t from, std::uint64_t end, Chunk& found);
    // Reads up to `size` bytes at `offset`, stopping early only at the end of the file.
    // Returns the bytes that arrived, or -1 on an I/O error (what arrived stays in dest).
    std::int64_t ReadAt(std::uint64_t offset, void* dest, std::uint64_t size);
    void Close();
    void ReadSubFormat(std::uint64_t formatAt);

    // The texts of a failed open or read, "%s"-style, to messages_.
    void Say(const char* pattern, ...) __attribute__((format(printf, 2, 3)));

    WaveMessages messages_;
    int fd_ = -1;
    std::uint64_t fileSize_ = 0;  // measured when the file was opened
    std::uint64_t position_ = 0;  // offset of the next sample byte
    std::uint32_t availableBytes_ = 0;
};

}  // namespace kalvona
