#include "common/wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "common/format_text.h"
#include "platform/ui/user_interface.h"

namespace kalvona {
namespace {

constexpr std::uint32_t FourCC(const char (&id)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(id[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[3])) << 24;
}

constexpr std::uint32_t kRiff = FourCC("RIFF");
constexpr std::uint32_t kWave = FourCC("WAVE");
constexpr std::uint32_t kFmt = FourCC("fmt ");
constexpr std::uint32_t kData = FourCC("data");

constexpr std::uint64_t kChunkHeaderBytes = 8;    // identifier, then little-endian size
constexpr std::uint64_t kFormTypeBytes = 4;       // a RIFF chunk's data opens with its form type
constexpr std::uint64_t kFormatBytes = 16;        // read from "fmt " whatever its size
constexpr std::uint16_t kExtensibleTag = 0xFFFE;  // WAVE_FORMAT_EXTENSIBLE
constexpr std::uint32_t kExtensibleFormatBytes = 40;

std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Chunks start on even offsets: an odd-sized chunk is followed by one pad byte.
std::uint64_t PaddedSize(std::uint32_t size) {
    return std::uint64_t{size} + (size & 1u);
}

}  // namespace

WaveMessages WaveMessages::To(Sink sink) {
    WaveMessages messages;
    messages.target_ = sink ? Target::Sink : Target::None;
    messages.sink_ = std::move(sink);
    return messages;
}

WaveMessages WaveMessages::None() {
    WaveMessages messages;
    messages.target_ = Target::None;
    return messages;
}

void WaveMessages::Tell(const std::string& text) const {
    switch (target_) {
        case Target::StandardOutput:
            std::fwrite(text.data(), 1, text.size(), stdout);
            break;
        case Target::Sink:
            sink_(text);
            break;
        case Target::None:
            break;
    }
}

void WaveFile::Say(const char* pattern, ...) {
    if (!messages_.Shown()) return;
    va_list args;
    va_start(args, pattern);
    const std::string text = FormatTextV(pattern, args);
    va_end(args);
    messages_.Tell(text);
}

struct WaveFile::Chunk {
    std::uint32_t id = 0;
    std::uint32_t size = 0;    // as the header states
    std::uint64_t dataAt = 0;  // offset of the chunk's first data byte
};

void WaveFile::ReadSubFormat(std::uint64_t formatAt) {
    // WAVEFORMATEXTENSIBLE: cbSize (2 bytes) at 16, valid bits, channel mask, then the
    // 16-byte SubFormat GUID at 24. The base GUID {xxxxxxxx-0000-0010-8000-00AA00389B71}
    // carries a plain format tag in its first 16 bits.
    static constexpr unsigned char kBase[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    unsigned char guid[16] = {};
    if (ReadAt(formatAt + 24, guid, sizeof guid) != static_cast<std::int64_t>(sizeof guid)) return;
    if (guid[2] != 0 || guid[3] != 0 || std::memcmp(guid + 4, kBase, sizeof kBase) != 0) return;
    subFormatTag = Le16(guid);
}

WaveFile::~WaveFile() {
    Close();
}

void WaveFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool WaveFile::Open(const std::string& path) {
    // Non-blocking, so that a named pipe given as a path cannot hang us in open(); it is
    // refused as not a regular file right after.
    return OpenDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), path);
}

bool WaveFile::OpenDescriptor(int fd, const std::string& name) {
    Close();
    format = {};
    dataSize = 0;
    bytesLeft = 0;
    availableBytes_ = 0;
    dataMissing = false;

    fd_ = fd;
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        Close();
        if (!quiet) Say("Cannot find file %s\n", name.c_str());
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags != -1) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    fileSize_ = static_cast<std::uint64_t>(info.st_size);

    if (!Walk()) {
        Close();
        return false;
    }
    return true;
}

bool WaveFile::Walk() {
    // The first chunk of the file, with the form type that opens a RIFF chunk's data.
    unsigned char header[kChunkHeaderBytes + kFormTypeBytes];
    const std::int64_t got = ReadAt(0, header, sizeof header);
    const std::uint32_t firstId = got >= 4 ? Le32(header) : 0;
    const std::uint64_t needed = firstId == kRiff ? sizeof header : kChunkHeaderBytes;
    if (got < static_cast<std::int64_t>(needed)) {
        if (!quiet) Say("Cannot read file!\n");
        return false;
    }
    if (firstId != kRiff || Le32(header + 8) != kWave) {
        if (!quiet) Say("Bad Wave Format!\n");
        return false;
    }
    // The RIFF chunk's children lie behind its form type and end where the chunk ends as
    // declared, or earlier, where the file really ends.
    const std::uint64_t riffEnd = std::min(kChunkHeaderBytes + Le32(header + 4), fileSize_);
    const std::uint64_t childrenAt = kChunkHeaderBytes + kFormTypeBytes;

    Chunk fmt;
    bool formatRead = false;
    if (FindChunk(kFmt, childrenAt, riffEnd, fmt)) {
        // Exactly 16 bytes, whatever the chunk declares: a shorter chunk lends the rest from
        // what follows it, and bytes past the end of the file stay zero. Not one byte of
        // format, or an I/O error, makes the format unreadable.
        unsigned char raw[kFormatBytes] = {};
        formatRead = ReadAt(fmt.dataAt, raw, sizeof raw) > 0;
        format.wFormatTag = Le16(raw);
        format.nChannels = Le16(raw + 2);
        format.nSamplesPerSec = Le32(raw + 4);
        format.nAvgBytesPerSec = Le32(raw + 8);
        format.nBlockAlign = Le16(raw + 12);
        format.wBitsPerSample = Le16(raw + 14);
        if (format.wFormatTag == kExtensibleTag && fmt.size >= kExtensibleFormatBytes) {
            ReadSubFormat(fmt.dataAt);
        }
    }
    if (!formatRead) {
        if (!quiet) Say("Bad Riff Format!\n");
        return false;
    }

    // Leaving the "fmt " chunk is pure arithmetic here and cannot fail; the search for
    // "data" starts behind it, padding included.
    Chunk data;
    if (!FindChunk(kData, fmt.dataAt + PaddedSize(fmt.size), riffEnd, data)) {
        dataMissing = true;
        if (!quiet) {
            platform::CurrentUserInterface().ShowMessage("Bad Format in Wave file!", "WaveLoad",
                                                         platform::MessageIcon::Error,
                                                         platform::MessageButtons::Ok);
        }
        return false;
    }
    dataSize = data.size;
    bytesLeft = static_cast<std::int32_t>(
        std::min<std::uint32_t>(data.size, std::numeric_limits<std::int32_t>::max()));
    // FindChunk only returns chunks whose header lies inside the file.
    availableBytes_ =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(data.size, fileSize_ - data.dataAt));
    position_ = data.dataAt;
    return true;
}

// Steps from chunk to chunk over [from, end). A header must lie wholly inside that span;
// every step moves at least one header forward, so the walk ends after at most
// (end - from) / 8 steps however the sizes lie.
bool WaveFile::FindChunk(std::uint32_t id, std::uint64_t from, std::uint64_t end, Chunk& found) {
    std::uint64_t at = from;
    while (at <= end && end - at >= kChunkHeaderBytes) {
        unsigned char header[kChunkHeaderBytes];
        if (ReadAt(at, header, sizeof header) != static_cast<std::int64_t>(sizeof header))
            return false;
        const std::uint32_t size = Le32(header + 4);
        if (Le32(header) == id) {
            found = {id, size, at + kChunkHeaderBytes};
            return true;
        }
        at += kChunkHeaderBytes + PaddedSize(size);
    }
    return false;
}

std::int64_t WaveFile::ReadAt(std::uint64_t offset, void* dest, std::uint64_t size) {
    if (fd_ < 0) return -1;
    auto* out = static_cast<unsigned char*>(dest);
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(size - done, std::numeric_limits<std::int32_t>::max()));
        const ssize_t n = ::pread(fd_, out + done, want, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;  // end of file
        done += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool WaveFile::Read(void* dest, std::uint32_t count) {
    if (std::int64_t{bytesLeft} < std::int64_t{count}) {
        std::memset(dest, 0, count);
        count = static_cast<std::uint32_t>(bytesLeft);
    }
    const std::int64_t got = ReadAt(position_, dest, count);
    if (got != std::int64_t{count}) {
        Say("hResult is %d", static_cast<int>(got));
        Say("Failed to read audio data\n");
        Close();
        return false;
    }
    position_ += count;
    bytesLeft -= static_cast<std::int32_t>(count);
    return true;
}

}  // namespace kalvona
