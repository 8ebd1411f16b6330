// libFuzzer target for WaveFile and what the sound programs make of its output: every input
// is a wave file, good or hostile. The reader must neither crash, nor read outside the file
// or the caller's buffer, nor allocate by a size the file merely claims, nor hang; and what
// it hands out must keep its promises, checked below. The samples then go through the two
// conversions into sound-buffer data, with the checks that guard them (common/wave_check):
// the positioning emitter's mix to mono and the benchmark's external wave, each followed by
// the buffer rules every sound driver applies. Built and run by scripts/fuzz with Clang's ASan
// and UBSan; it needs no Qt.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/wave_check.h"
#include "common/wave_file.h"
#include "platform/sound/buffer_validation.h"
#include "platform/ui/user_interface.h"

namespace {

using kalvona::WaveFile;
using kalvona::WavePlan;
using kalvona::WaveUse;
using namespace kalvona::platform;

// Answers the "no data chunk" box at once and silently: the console one would print a line
// for a large share of all inputs.
class QuietUserInterface final : public UserInterface {
  public:
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon,
                              MessageButtons) override {
        return MessageAnswer::Ok;
    }
    bool Launch(const std::string&, const std::vector<std::string>&) override { return false; }
    void EndProgram(int) override { std::abort(); }
};

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "wave_file_fuzzer: broken promise: %s\n", what);
        std::abort();
    }
}

// One in-memory file for all inputs, so that fuzzing does not churn the disk. Each input
// replaces its content; the reader gets a duplicate descriptor of its own to close.
int InputFile(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("wave-fuzz-input", MFD_CLOEXEC);
    Check(fd >= 0, "memfd_create");
    Check(ftruncate(fd, 0) == 0, "ftruncate");
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        Check(n > 0, "pwrite");
        done += static_cast<std::size_t>(n);
    }
    return dup(fd);
}

// Piece sizes for reading the samples, odd ones among them, cycled through.
constexpr std::uint32_t kPieces[] = {1, 3, 64, 7, 4096, 2, 509};

// An odd request beyond whatever is left.
constexpr std::uint32_t kOverrun = 5;

std::int16_t Sample16(const std::uint8_t* at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | at[1] << 8));
}

// The buffer a program would make for `plan` at `rate`: its rules must hold.
HRESULT ValidateMonoBuffer(const WavePlan& plan, std::uint32_t rate) {
    const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 1, rate, 16);
    DSBUFFERDESC description;
    description.dwSize = kBufferDescriptionSize;
    description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRL3D;
    description.dwBufferBytes = plan.bufferBytes;
    description.lpwfxFormat = &format;
    description.guid3DAlgorithm = DS3DALG_DEFAULT;
    return ValidateBufferDescription(description);
}

// The emitter's mix to mono: as many samples as planned, each read from inside the data and
// equal to the frame's first sample or the truncated mean of its first two.
void CheckEmitterConversion(const std::vector<std::uint8_t>& samples, const WAVEFORMATEX& format) {
    const WavePlan plan = kalvona::PlanWave(format, samples.size(), WaveUse::MixToMono);
    const std::vector<std::int16_t> mono =
        kalvona::MixToMono(samples.data(), samples.size(), format);
    if (!plan.Usable()) {
        Check(format.nBlockAlign == 0 || samples.size() > kMaxBufferBytes / 2,
              "the emitter refuses only a block of 0 or data beyond a buffer");
        Check(mono.empty(), "refused data gives no samples");
        return;
    }
    Check(mono.size() == plan.frames, "the emitter makes the planned samples");
    Check(plan.bufferBytes == plan.frames * 2 && plan.bufferBytes <= kMaxBufferBytes,
          "the emitter's buffer size is its samples' and fits a buffer");
    const std::size_t used = format.nChannels >= 2 ? 4 : 2;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const std::size_t at = i * format.nBlockAlign;
        Check(at + used <= samples.size(), "every mixed frame lies inside the data");
        const int first = Sample16(samples.data() + at);
        const int expected = used == 4 ? (first + Sample16(samples.data() + at + 2)) / 2 : first;
        Check(mono[i] == expected, "a mono sample is the first or the mean of the first two");
    }
    // Whole frames that fit are all made.
    if (format.nBlockAlign >= used) {
        Check(mono.size() == samples.size() / format.nBlockAlign, "every whole frame is made");
    }
    // With a rate a buffer can have and at least one buffer's worth, the drivers accept it.
    if (plan.bufferBytes >= kMinBufferBytes && format.nSamplesPerSec >= kMinBufferRate &&
        format.nSamplesPerSec <= kMaxBufferRate) {
        Check(ValidateMonoBuffer(plan, format.nSamplesPerSec) == DS_OK,
              "the emitter's buffer is one the drivers accept");
    }
}

// The benchmark's external wave: what the check lets through goes into the buffers byte for
// byte, and every driver accepts such a buffer at any rate the device clamps it to.
void CheckExternalWave(const std::vector<std::uint8_t>& samples, const WAVEFORMATEX& format) {
    const WavePlan plan = kalvona::PlanWave(format, samples.size(), WaveUse::AsBufferBytes);
    if (!plan.Usable()) {
        Check(samples.size() < kMinBufferBytes || samples.size() % 2 != 0 ||
                  samples.size() > kMaxBufferBytes,
              "the external wave refuses only data no buffer can take");
        return;
    }
    Check(plan.bufferBytes == samples.size(), "the external wave is used byte for byte");
    const std::uint32_t clamped = std::clamp(format.nSamplesPerSec, kMinBufferRate, kMaxBufferRate);
    Check(ValidateMonoBuffer(plan, clamped) == DS_OK,
          "the external wave makes a buffer the drivers accept");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietUserInterface ui;
    static UserInterface* const previous = InstallUserInterface(&ui);
    (void)previous;

    WaveFile wave(kalvona::WaveMessages::StandardOutput());
    if (!wave.OpenDescriptor(InputFile(data, size), "fuzz input")) {
        Check(!wave.IsOpen(), "a failed Open leaves no file open");
        Check(wave.AvailableDataBytes() == 0, "nothing available after a failed Open");
        return 0;
    }

    const std::uint32_t available = wave.AvailableDataBytes();
    Check(available <= wave.dataSize, "available bytes within the declared size");
    Check(available <= size, "available bytes within the file");
    const auto declaredLeft = static_cast<std::int32_t>(std::min<std::uint32_t>(
        wave.dataSize, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
    Check(wave.bytesLeft == declaredLeft, "bytesLeft starts at the declared size");

    // Everything the file really holds reads in pieces, each piece succeeding.
    std::vector<std::uint8_t> samples(available);
    std::uint32_t done = 0;
    for (std::size_t i = 0; done < available; ++i) {
        const std::uint32_t n = std::min(kPieces[i % std::size(kPieces)], available - done);
        Check(wave.Read(samples.data() + done, n), "reading bytes the file holds succeeds");
        done += n;
    }
    Check(wave.bytesLeft == declaredLeft - static_cast<std::int32_t>(available),
          "bytesLeft counts what was handed out");
    CheckEmitterConversion(samples, wave.format);
    CheckExternalWave(samples, wave.format);
    // When the file ends inside the data chunk, the samples are the file's last bytes.
    if (available > 0 && available < wave.dataSize) {
        Check(std::memcmp(samples.data(), data + size - available, available) == 0,
              "samples are the file's bytes");
    }

    // Past the end: silence with success when the chunk is used up, otherwise the file
    // ends before the chunk does and the read fails and closes the file.
    std::uint8_t tail[kOverrun];
    std::memset(tail, 0xA5, sizeof tail);
    const bool ok = wave.Read(tail, kOverrun);
    Check(ok == (wave.bytesLeft == 0), "a read past the data succeeds exactly when none is left");
    if (ok) {
        Check(std::all_of(std::begin(tail), std::end(tail), [](std::uint8_t b) { return b == 0; }),
              "a read past the data is silence");
    } else {
        Check(!wave.IsOpen(), "a failed Read closes the file");
        Check(!wave.Read(tail, kOverrun), "nothing more to read once closed");
    }
    return 0;
}
