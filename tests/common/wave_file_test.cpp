/*
 * Tests how WaveFile opens RIFF/WAVE files, where the fixture writes bytes into a temporary folder
 * and captures standard output around Open and Read. A recording user interface stays installed
 * the whole time, so every message box can be counted. The cases cover the format and data sizes
 * it parses, refusals with their printed texts or "WaveLoad" box, and reads that go past the data
 * and are filled with zeros. They also cover short data, where the texts are routed, and when the
 * descriptor is closed.
 */
#include "common/wave_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/recording_user_interface.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_bytes.h"

namespace kalvona {
namespace {

// --- A tiny builder for RIFF files ---------------------------------------------------------

using test::Chunk;
using test::Le16;
using test::Le32;
using test::Riff;

// 16 format bytes followed by `extra` bytes of an extended format.
std::string FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                    std::uint16_t bits, const std::string& extra = "") {
    // Block alignment is channels times bytes per sample: 1 × 16 / 8 = 2 for the mono block, and 2
    // × 24 / 8 = 6 for the extensible one. The cases expect the average byte rate to be the rate
    // times this, as in 44100 × 2 = 88200.
    return test::FormatBlock(tag, channels, rate, bits,
                             static_cast<std::uint16_t>(channels * bits / 8)) +
           extra;
}

// A mono 16-bit 44100 Hz fmt chunk that most files share, so each case changes only what it tests.
const std::string kMonoFmt = Chunk("fmt ", FmtBody(1, 1, 44100, 16));
// Eight distinct letters, so a read shows exactly which data bytes it returned.
const std::string kSamples = "ABCDEFGH";

// --- Fixture ---------------------------------------------------------------------------------

class WaveFileTest : public ::testing::Test {
  protected:
    // Writing to the default name truncates the earlier case's file, so each loop iteration reuses
    // one path.
    std::string Write(const std::string& bytes, const std::string& name = "test.wav") {
        const std::string path = dir_.File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Opens and returns what was printed to standard output.
    std::string OpenCapturing(WaveFile& wave, const std::string& path, bool& opened) {
        // WaveFile prints its failure texts to standard output by default, so capturing it is how
        // the tests see them.
        testing::internal::CaptureStdout();
        opened = wave.Open(path);
        return testing::internal::GetCapturedStdout();
    }

    std::string ReadCapturing(WaveFile& wave, void* dest, std::uint32_t count, bool& ok) {
        testing::internal::CaptureStdout();
        ok = wave.Read(dest, count);
        return testing::internal::GetCapturedStdout();
    }

    // Each fixture gets its own temporary folder.
    test::TempDir dir_;
    test::RecordingUserInterface ui_;
    // Declared after ui_, so ui_ already exists when it is installed and is still alive when it is
    // uninstalled at destruction.
    test::ScopedUserInterface scoped_{ui_};
};

// Each good file must open without printing anything and expose the parsed header, the data size
// and the first data bytes.
TEST_F(WaveFileTest, FindsFormatAndData) {
    struct Case {
        const char* name;
        std::string file;
        // Fields in order: tag, channels, rate, average bytes per second, block alignment, bits,
        // extra size.
        platform::WAVEFORMATEX format;
        std::uint32_t dataSize;
        std::string firstBytes;
    };
    const std::vector<Case> cases = {
        {"plain mono 16-bit",
         Riff(kMonoFmt + Chunk("data", kSamples)),
         {1, 1, 44100, 88200, 2, 16, 0},
         8,
         kSamples},
        {"odd-sized list chunk between fmt and data is skipped with its pad byte",
         Riff(kMonoFmt + Chunk("LIST", "INFOabc") + Chunk("data", kSamples)),
         {1, 1, 44100, 88200, 2, 16, 0},
         8,
         kSamples},
        {"odd-sized chunk before fmt",
         Riff(Chunk("junk", "x") + kMonoFmt + Chunk("data", "xyz")),
         {1, 1, 44100, 88200, 2, 16, 0},
         3,
         "xyz"},
        {"18-byte fmt",
         Riff(Chunk("fmt ", FmtBody(1, 2, 22050, 8, Le16(0))) + Chunk("data", kSamples)),
         {1, 2, 22050, 44100, 2, 8, 0},
         8,
         kSamples},
        {"40-byte extensible fmt: first 16 bytes only",
         Riff(Chunk("fmt ", FmtBody(0xFFFE, 2, 48000, 24, Le16(22) + std::string(22, '\x7F'))) +
              Chunk("data", kSamples)),
         {0xFFFE, 2, 48000, 288000, 6, 24, 0},
         8,
         kSamples},
        {"fmt chunk declared shorter than 16 bytes lends the rest from what follows",
         Riff(Chunk("fmt ", Le16(1) + Le16(1), 4u) + Chunk("data", kSamples)),
         {1, 1, 0x61746164, 8, 0x4241, 0x4443, 0},
         8,
         kSamples},
        {"empty data chunk",
         Riff(kMonoFmt + Chunk("data", "")),
         {1, 1, 44100, 88200, 2, 16, 0},
         0,
         ""},
        {"data chunk past the declared end of RIFF is still read",
         Riff(kMonoFmt + Chunk("data", kSamples),
              4 + static_cast<std::uint32_t>(kMonoFmt.size()) + 8),
         {1, 1, 44100, 88200, 2, 16, 0},
         8,
         kSamples},
    };
    // Case notes: LIST of 7 bytes is followed by one pad byte that must be skipped; in the
    // short-fmt case the fields after the first four bytes are filled from the data chunk header
    // and samples that follow it; the last case declares a RIFF size that ends right after the
    // data header.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFile wave;
        bool opened = false;
        EXPECT_EQ(OpenCapturing(wave, Write(c.file), opened), "");
        ASSERT_TRUE(opened);
        EXPECT_EQ(wave.format.wFormatTag, c.format.wFormatTag);
        EXPECT_EQ(wave.format.nChannels, c.format.nChannels);
        EXPECT_EQ(wave.format.nSamplesPerSec, c.format.nSamplesPerSec);
        EXPECT_EQ(wave.format.nAvgBytesPerSec, c.format.nAvgBytesPerSec);
        EXPECT_EQ(wave.format.nBlockAlign, c.format.nBlockAlign);
        EXPECT_EQ(wave.format.wBitsPerSample, c.format.wBitsPerSample);
        // Extra format bytes of 18- and 40-byte chunks are dropped, so the extra size reads as
        // zero in every case.
        EXPECT_EQ(wave.format.cbSize, 0);
        EXPECT_EQ(wave.dataSize, c.dataSize);
        // Before any read, the bytes left equal the declared data size.
        EXPECT_EQ(wave.bytesLeft, static_cast<std::int32_t>(c.dataSize));
        EXPECT_EQ(wave.AvailableDataBytes(), c.dataSize);
        std::string got(c.firstBytes.size(), '\0');
        EXPECT_TRUE(wave.Read(got.data(), static_cast<std::uint32_t>(got.size())));
        EXPECT_EQ(got, c.firstBytes);
    }
    // A file that opens never raises a box.
    EXPECT_TRUE(ui_.Messages().empty());
}

// Refusals split in two: failures up to finding the fmt chunk print a text and raise no box, while
// later failures print nothing and raise one "WaveLoad" box.
TEST_F(WaveFileTest, RefusesBadFiles) {
    const std::string list = Chunk("LIST", "INFO");
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: the file does not exist
        std::string printed;              // "%s" stands for the path
        bool box;
    };
    // "fmt outside the declared RIFF" declares only 16 bytes after the form type, which covers the
    // LIST chunk but not the fmt chunk. The gigabyte LIST case checks that a huge chunk size does
    // not make the search succeed.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "Cannot find file %s\n", false},
        {"empty", std::string(), "Cannot read file!\n", false},
        {"shorter than a chunk header", std::string("RIFF\x10\0", 6), "Cannot read file!\n", false},
        {"RIFF without form type", std::string("RIFF\x04\0\0\0", 8), "Cannot read file!\n", false},
        {"not RIFF", Chunk("LIST", "WAVE" + kMonoFmt), "Bad Wave Format!\n", false},
        {"big-endian RIFX", Chunk("RIFX", "WAVE" + kMonoFmt), "Bad Wave Format!\n", false},
        {"RIFF but not WAVE", Chunk("RIFF", "AVI " + kMonoFmt), "Bad Wave Format!\n", false},
        {"no fmt", Riff(list + Chunk("data", kSamples)), "Bad Riff Format!\n", false},
        {"fmt outside the declared RIFF", Riff(list + kMonoFmt + Chunk("data", kSamples), 4 + 12),
         "Bad Riff Format!\n", false},
        {"fmt header at the very end of the file", Riff(Chunk("fmt ", "", 16u)),
         "Bad Riff Format!\n", false},
        {"fmt header cut short", Riff("fmt \x10\0", std::nullopt), "Bad Riff Format!\n", false},
        {"data before fmt", Riff(Chunk("data", kSamples) + kMonoFmt), "", true},
        {"no data", Riff(kMonoFmt + list), "", true},
        {"data header cut short", Riff(kMonoFmt + "data"), "", true},
        {"data behind a chunk that claims gigabytes",
         Riff(kMonoFmt + Chunk("LIST", "INFO", 0xFFFFFFF0u) + Chunk("data", kSamples), 0xFFFFFFFFu),
         "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing case writes nothing, so its path never exists.
        const std::string path = c.file ? Write(*c.file) : dir_.File("missing.wav");
        std::string expected = c.printed;
        // The expected text names the path the test actually used.
        if (const auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, path);
        // ui_ lives across all cases, so boxes are counted from where this case starts.
        const std::size_t boxesBefore = ui_.Messages().size();

        WaveFile wave;
        // Starts true so the test proves Open set it to false.
        bool opened = true;
        EXPECT_EQ(OpenCapturing(wave, path, opened), expected);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(wave.IsOpen());
        EXPECT_EQ(wave.AvailableDataBytes(), 0u);

        const auto boxes = ui_.Messages();
        ASSERT_EQ(boxes.size(), boxesBefore + (c.box ? 1 : 0));
        if (c.box) {
            EXPECT_EQ(boxes.back().text, "Bad Format in Wave file!");
            EXPECT_EQ(boxes.back().title, "WaveLoad");
            EXPECT_EQ(boxes.back().icon, platform::MessageIcon::Error);
            EXPECT_EQ(boxes.back().buttons, platform::MessageButtons::Ok);
        }

        // Nothing to read from a file that did not open.
        char byte = 'x';
        // A read on a file that never opened fails with -1 in its text.
        bool ok = true;
        EXPECT_EQ(ReadCapturing(wave, &byte, 1, ok), "hResult is -1Failed to read audio data\n");
        EXPECT_FALSE(ok);
    }
}

// A folder, a named pipe and a negative descriptor are all refused with the same "Cannot find
// file" text.
TEST_F(WaveFileTest, RefusesWhatIsNotARegularFile) {
    WaveFile wave;
    bool opened = true;
    const std::string dir = dir_.Path().string();
    EXPECT_EQ(OpenCapturing(wave, dir, opened), "Cannot find file " + dir + "\n");
    EXPECT_FALSE(opened);

    const std::string fifo = dir_.File("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(OpenCapturing(wave, fifo, opened), "Cannot find file " + fifo + "\n");
    EXPECT_FALSE(opened);

    // OpenDescriptor prints the given name, not a path, in its text.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(wave.OpenDescriptor(-1, "nothing"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot find file nothing\n");
}

// Reads move through the data, and once it is used up they return zeros and still succeed. The
// trailing LIST chunk proves that bytes after the data are never returned.
TEST_F(WaveFileTest, ReadsInPiecesThenSilence) {
    WaveFile wave;
    bool opened = false;
    OpenCapturing(wave, Write(Riff(kMonoFmt + Chunk("data", kSamples) + Chunk("LIST", "tail"))),
                  opened);
    ASSERT_TRUE(opened);

    struct Step {
        std::uint32_t count;
        std::string bytes;  // what lands in a buffer filled with '#' beforehand
        std::int32_t bytesLeft;
    };
    // A zero-byte read succeeds and leaves the count unchanged.
    const std::vector<Step> steps = {
        {3, "ABC", 5},
        {0, "", 5},
        {2, "DE", 3},
        // Past the end: the rest of the data, then zeros instead of the chunk that follows.
        {7, std::string("FGH") + std::string(4, '\0'), 0},
        // At the very end: only silence, and still success.
        {4, std::string(4, '\0'), 0},
    };
    // The buffer is filled with '#' first, so any byte a read does not write stays visible.
    for (const auto& step : steps) {
        std::string buffer(step.count, '#');
        bool ok = false;
        EXPECT_EQ(ReadCapturing(wave, buffer.data(), step.count, ok), "");
        EXPECT_TRUE(ok);
        EXPECT_EQ(buffer, step.bytes);
        EXPECT_EQ(wave.bytesLeft, step.bytesLeft);
    }
}

TEST_F(WaveFileTest, DataShorterThanItsHeaderFailsAndKeepsWhatArrived) {
    // The header promises 100 bytes; the file ends after 10.
    WaveFile wave;
    bool opened = false;
    // The data header promises 100 bytes but only 10 follow.
    OpenCapturing(wave, Write(Riff(kMonoFmt + "data" + Le32(100) + "0123456789")), opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(wave.dataSize, 100u);
    // The declared size is kept, but the readable amount is capped by what the file holds.
    EXPECT_EQ(wave.AvailableDataBytes(), 10u);

    std::string buffer(100, '#');
    bool ok = true;
    // The printed number is the count of bytes actually read, 10 here.
    EXPECT_EQ(ReadCapturing(wave, buffer.data(), 100, ok),
              "hResult is 10Failed to read audio data\n");
    EXPECT_FALSE(ok);
    // The 10 bytes that arrived are kept and the rest of the buffer is untouched.
    EXPECT_EQ(buffer, "0123456789" + std::string(90, '#'));
    // A short read leaves the file closed.
    EXPECT_FALSE(wave.IsOpen());
}

// The texts of a failed open and of a short read go where the WaveFile's maker says, and
// only there; the "WaveLoad" box is not one of them.
TEST_F(WaveFileTest, TellsItsTextsWhereItsMakerSays) {
    const std::string missing = dir_.File("missing.wav");
    const std::string shortData = Write(Riff(kMonoFmt + "data" + Le32(100) + "0123"));
    const std::string noData = Write(Riff(kMonoFmt), "nodata.wav");
    // Standard output gets both texts back to back: the missing file's line, then "hResult is 4"
    // (four data bytes arrived) joined to "Failed to read audio data".
    const std::string texts =
        "Cannot find file " + missing + "\nhResult is 4Failed to read audio data\n";
    std::vector<std::string> told;
    struct Case {
        const char* what;
        WaveMessages messages;
        std::string printed;
        std::vector<std::string> told;
    };
    // A function receives each text as a separate call, so the short read gives two entries. An
    // empty function and None both silence the texts.
    const std::vector<Case> cases = {
        {"default", WaveMessages(), texts, {}},
        {"standard output", WaveMessages::StandardOutput(), texts, {}},
        {"function",
         WaveMessages::To([&told](const std::string& text) { told.push_back(text); }),
         "",
         {"Cannot find file " + missing + "\n", "hResult is 4", "Failed to read audio data\n"}},
        {"empty function", WaveMessages::To({}), "", {}},
        {"none", WaveMessages::None(), "", {}},
    };
    for (const Case& c : cases) {
        told.clear();
        const std::size_t boxesBefore = ui_.Messages().size();
        // One WaveFile is reopened three times, so a failed open or read does not stop the next
        // Open.
        WaveFile wave(c.messages);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(wave.Open(missing)) << c.what;
        ASSERT_TRUE(wave.Open(shortData)) << c.what;
        char buffer[8];
        EXPECT_FALSE(wave.Read(buffer, sizeof buffer)) << c.what;
        // The file without data raises the box, whatever the messages setting is.
        EXPECT_FALSE(wave.Open(noData)) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
        EXPECT_EQ(told, c.told) << c.what;
        // Exactly one box per case, which shows the messages setting never suppresses it.
        ASSERT_EQ(ui_.Messages().size(), boxesBefore + 1) << c.what;
        EXPECT_EQ(ui_.Messages().back().title, "WaveLoad") << c.what;
    }
}

// A data chunk that claims 0xFFFFFFF0 bytes opens and reads only the six bytes the file holds.
TEST_F(WaveFileTest, GigabyteClaimsAreReadOnlyAsFarAsTheFileGoes) {
    WaveFile wave;
    bool opened = false;
    OpenCapturing(wave, Write(Riff(kMonoFmt + "data" + Le32(0xFFFFFFF0u) + "abcdef", 0xFFFFFFFFu)),
                  opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(wave.dataSize, 0xFFFFFFF0u);  // as the header states
    // bytesLeft is a signed 32-bit count, and the claim is clamped to its largest value.
    EXPECT_EQ(wave.bytesLeft, 0x7FFFFFFF);
    EXPECT_EQ(wave.AvailableDataBytes(), 6u);

    std::string buffer(wave.AvailableDataBytes(), '#');
    bool ok = false;
    EXPECT_EQ(ReadCapturing(wave, buffer.data(), wave.AvailableDataBytes(), ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(buffer, "abcdef");
}

// The descriptor is closed once when the file fails and never again, even after its number
// has been handed out anew.
TEST_F(WaveFileTest, ClosesItsFileOnceOnFailureAndAtDestruction) {
    // The short file fails on its first read, which is what closes the descriptor.
    const std::string shortData = Write(Riff(kMonoFmt + "data" + Le32(100) + "0123"), "short.wav");
    const std::string other = Write("other", "other.txt");
    {
        auto wave = std::make_unique<WaveFile>();
        const int fd = ::open(shortData.c_str(), O_RDONLY);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(wave->OpenDescriptor(fd, "short.wav"));
        char buffer[8];
        EXPECT_FALSE(wave->Read(buffer, sizeof buffer));
        testing::internal::GetCapturedStdout();
        // F_GETFD on a closed descriptor returns -1.
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed by the failed read

        const int reused = ::open(other.c_str(), O_RDONLY);
        // POSIX open returns the lowest free number, so the closed number comes back for the other
        // file.
        ASSERT_EQ(reused, fd);  // the lowest free number comes back
        wave.reset();
        // The destructor must not close the number again, or it would close the other file.
        EXPECT_NE(::fcntl(reused, F_GETFD), -1);  // destruction left it alone
        ::close(reused);
    }
    {
        // OpenDescriptor takes over the descriptor: after a successful open, the WaveFile's
        // destructor closes it.
        const int fd = ::open(shortData.c_str(), O_RDONLY);
        {
            WaveFile wave;
            testing::internal::CaptureStdout();
            ASSERT_TRUE(wave.OpenDescriptor(fd, "short.wav"));
            testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed at destruction
    }
}

}  // namespace
}  // namespace kalvona
