// The external test wave: loaded from kalvonatestfile.wav in the current directory when the
// benchmark device is built.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/device/bench_device.h"
#include "platform/sound/buffer_validation.h"
#include "tests/bench/support/engine_fixture.h"

namespace kalvona::bench {
namespace {

using namespace platform;
using test::EngineTest;
using test::WaveFileBytes;

// Every load attempt logs these two lines first; each check appends what the load wrote after
// them.
constexpr const char* kLoadStart =
    "LOAD: Attempt load wave file kalvonatestfile.wav\r\n"
    "LOAD: Loading wave header \r\n";

class ExternalWaveTest : public EngineTest {
  protected:
    // The card's 4000 to 96000 Hz range is what the clamping cases rely on: a rate of 0 becomes
    // 4000 and 0xFFFFFFFF becomes 96000.
    ExternalWaveTest() { driver_.AddDevice("Card", "card.sys").Rates(4000, 96000); }

    void WriteWave(const std::string& bytes) {
        // Writes the bytes as the whole file in the fixture directory, replacing any file an
        // earlier case left.
        std::ofstream(dir_.File(kExternalWaveFileName), std::ios::binary) << bytes;
    }
    // What the device's construction logged after the enumeration.
    std::string LoadLog() {
        const std::string log = Log();
        const std::string end = "DirectSoundEnumerate: Ok\r\n\r\n";
        // Returns the text after the blank line that ends the enumeration report, which is where
        // the device's constructor logs its load attempt.
        return log.substr(log.find(end) + end.size());
    }
};

TEST_F(ExternalWaveTest, A22050HzFileIsPlayedAtItsOwnRate) {
    // A mono 16-bit file at 22050 Hz with 1000 data bytes.
    const std::string file = WaveFileBytes(1, 1, 22050, 16, 1000);
    WriteWave(file);
    BenchDevice& device = MakeDevice();
    EXPECT_EQ(LoadLog(), std::string(kLoadStart) + "LOAD: Loading wave data 1000 bytes\r\n");
    ASSERT_TRUE(device.externalWaveLoaded());
    EXPECT_EQ(device.externalWaveRate(), 22050u);
    EXPECT_EQ(device.externalWaveBytes(), 1000u);
    EXPECT_TRUE(ui_.Messages().empty());

    ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode2D).ok());
    ASSERT_TRUE(device.CreateTestBuffers(2, 44100, BenchMode::Mode2D, true).ok());
    // Both test buffers take the file's size and rate, not the 44100 Hz the run asked for.
    EXPECT_EQ(CallsStartingWith({"CreateSoundBuffer flags=0x48080"}),
              std::vector<std::string>(2, "CreateSoundBuffer flags=0x48080 bytes=1000 rate=22050"));
    // The samples are the file's last 1000 bytes, after the header, and buffer 2 must hold exactly
    // them.
    const std::string samples = file.substr(file.size() - 1000);
    const auto snapshot = driver_.Buffer(2);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(std::string(snapshot->data.begin(), snapshot->data.end()), samples);

    // Without the external choice the built-in pattern plays at the requested rate.
    device.ReleaseDevice();
    driver_.ClearCalls();
    ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode2D).ok());
    ASSERT_TRUE(device.CreateTestBuffers(1, 44100, BenchMode::Mode2D, false).ok());
    // With the external choice off, one buffer of the built-in 262144 bytes is created at the
    // requested 44100 Hz.
    EXPECT_EQ(CallsStartingWith({"CreateSoundBuffer flags=0x48080"}),
              std::vector<std::string>{"CreateSoundBuffer flags=0x48080 bytes=262144 rate=44100"});
    device.ReleaseDevice();
}

TEST_F(ExternalWaveTest, AMissingFileIsLoggedAndTheBuiltInSignalPlays) {
    BenchDevice& device = MakeDevice();
    // A missing file is only logged; no message box appears and the device still opens.
    EXPECT_EQ(LoadLog(), std::string(kLoadStart) +
                             "ERROR: File kalvonatestfile.wav not found or I/O error \r\n");
    EXPECT_FALSE(device.externalWaveLoaded());
    EXPECT_TRUE(ui_.Messages().empty());
    ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode2D).ok());
    ASSERT_TRUE(device.CreateTestBuffers(1, 44100, BenchMode::Mode2D, true).ok());
    // The external wave was chosen but never loaded, so the built-in 262144-byte signal plays at
    // 44100 Hz.
    EXPECT_EQ(CallsStartingWith({"CreateSoundBuffer flags=0x48080"}),
              std::vector<std::string>{"CreateSoundBuffer flags=0x48080 bytes=262144 rate=44100"});
    device.ReleaseDevice();
}

// The wave reader's own text about the missing file goes where the device was told at its
// making; the log tells of it either way.
TEST_F(ExternalWaveTest, TheReadersTextsGoWhereTheDeviceWasTold) {
    // This is the reader's text for the missing file, and in every case it ends up in exactly one
    // of stdout, the function or nowhere.
    const std::string text = std::string("Cannot find file ") + kExternalWaveFileName + "\n";
    std::string told;
    struct Case {
        const char* what;
        WaveMessages messages;
        std::string printed;
        std::string told;
    };
    // The default prints to stdout, To hands the text to the lambda instead, and None drops it.
    // `told` is shared with the lambda and cleared each round.
    const std::vector<Case> cases = {
        {"default", WaveMessages(), text, ""},
        {"function", WaveMessages::To([&told](const std::string& t) { told += t; }), "", text},
        {"none", WaveMessages::None(), "", ""},
    };
    for (const Case& c : cases) {
        told.clear();
        // Clearing the log before each construction lets LoadLog see only this device's load.
        DeleteLog();
        DeviceTable table;
        testing::internal::CaptureStdout();
        // No file is written in this test, so each device takes the missing-file path.
        BenchDevice device(table, kExternalWaveFileName, c.messages);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
        EXPECT_EQ(told, c.told) << c.what;
        EXPECT_EQ(LoadLog(), std::string(kLoadStart) +
                                 "ERROR: File kalvonatestfile.wav not found or I/O error \r\n")
            << c.what;
    }
}

TEST_F(ExternalWaveTest, UnsupportedFormatsAreRefusedWithTheirBox) {
    struct Case {
        const char* what;
        std::uint16_t tag;
        std::uint16_t channels;
        std::uint16_t bits;
        const char* box;      // empty: accepted
        const char* logTail;  // after the two start lines
    };
    // Stereo is checked before compression, so a tag of 2 with two channels gives the stereo text.
    // Only stereo adds a log line after the start lines; compressed and wrong-width files show a
    // box only.
    const Case cases[] = {
        {"stereo", 1, 2, 16, "ERROR: Stereo files are not supported",
         "ERROR: Stereo files are not supported \r\n"},
        {"stereo and compressed: channels first", 2, 2, 16, "ERROR: Stereo files are not supported",
         "ERROR: Stereo files are not supported \r\n"},
        {"compressed", 2, 1, 16, "Sorry, compressed files are not supported.", ""},
        {"8 bits", 1, 1, 8, "Sorry, 16 bit data only", ""},
        {"24 bits", 1, 1, 24, "Sorry, 16 bit data only", ""},
        {"32 bits", 1, 1, 32, "Sorry, 16 bit data only", ""},
        {"12 bits pass", 1, 1, 12, "", "LOAD: Loading wave data 64 bytes\r\n"},
        {"no channels pass", 1, 0, 16, "", "LOAD: Loading wave data 64 bytes\r\n"},
    };
    for (const Case& c : cases) {
        WriteWave(WaveFileBytes(c.tag, c.channels, 22050, c.bits, 64));
        DeleteLog();
        // Boxes pile up across rounds, so each round compares against the count taken just before
        // its device.
        const std::size_t boxesBefore = ui_.Messages().size();
        DeviceTable table;
        BenchDevice device(table);
        EXPECT_EQ(LoadLog(), std::string(kLoadStart) + c.logTail) << c.what;
        // An empty box text marks a case whose file must load.
        EXPECT_EQ(device.externalWaveLoaded(), *c.box == '\0') << c.what;
        const std::vector<test::RecordedMessage> boxes = ui_.Messages();
        if (*c.box == '\0') {
            EXPECT_EQ(boxes.size(), boxesBefore) << c.what;
        } else {
            ASSERT_EQ(boxes.size(), boxesBefore + 1) << c.what;
            EXPECT_EQ(boxes.back().text, c.box);
            EXPECT_EQ(boxes.back().title, "Error...");
            EXPECT_EQ(boxes.back().icon, MessageIcon::Error);
        }
    }
}

TEST_F(ExternalWaveTest, AHeaderThatPromisesMoreThanTheFileHoldsLoadsWhatIsThere) {
    // The header claims 1000000000 data bytes but only 100 follow, and the load keeps the 100 that
    // are present.
    WriteWave(WaveFileBytes(1, 1, 22050, 16, 1000000000u, 100));
    BenchDevice& device = MakeDevice();
    EXPECT_EQ(LoadLog(), std::string(kLoadStart) + "LOAD: Loading wave data 100 bytes\r\n");
    ASSERT_TRUE(device.externalWaveLoaded());
    EXPECT_EQ(device.externalWaveBytes(), 100u);
    EXPECT_EQ(device.ExternalWaveData().size(), 100u);
}

// Header fields that are zero or absurd, and data the test buffers cannot take. The fields
// the benchmark does not use (block alignment, channels 0, bits 0) change nothing; a rate
// is clamped to the device as any other; data that is no buffer's (empty, odd, too short,
// too long) is refused at load with its reason, and the runs play the built-in signal.
TEST_F(ExternalWaveTest, HeadersAndDataTheBuffersCannotTakeAreCheckedAtLoad) {
    struct Case {
        const char* what;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
        std::uint32_t dataBytes;  // as the header says
        std::int64_t present;     // bytes in the file (-1: dataBytes; -2: grown to this size)
        const char* fault;        // empty: loaded
        const char* buffer;       // the first test buffer's creation
    };
    // One byte past the largest buffer; judging by the expected text, that is 268435456 bytes.
    constexpr std::uint32_t kBeyond = platform::kMaxBufferBytes + 1;
    const Case cases[] = {
        {"bits 0, block alignment 0", 1, 22050, 0, 64, -1, "",
         "CreateSoundBuffer flags=0x48080 bytes=64 rate=22050"},
        {"channels 0, block alignment 0", 0, 22050, 16, 64, -1, "",
         "CreateSoundBuffer flags=0x48080 bytes=64 rate=22050"},
        {"rate 0: the device's lowest", 1, 0, 16, 64, -1, "",
         "CreateSoundBuffer flags=0x48080 bytes=64 rate=4000"},
        {"absurd rate: the device's highest", 1, 0xFFFFFFFFu, 16, 64, -1, "",
         "CreateSoundBuffer flags=0x48080 bytes=64 rate=96000"},
        {"absurd claim, 4 bytes there", 1, 22050, 16, 0xFFFFFFFFu, 4, "",
         "CreateSoundBuffer flags=0x48080 bytes=4 rate=22050"},
        {"empty", 1, 22050, 16, 0, -1, "empty data chunk", nullptr},
        {"odd length", 1, 22050, 16, 5, -1,
         "data chunk of 5 bytes, not a whole number of 16-bit samples", nullptr},
        {"odd length of an absurd claim", 1, 22050, 16, 0xFFFFFFFFu, 7,
         "data chunk of 7 bytes, not a whole number of 16-bit samples", nullptr},
        {"one sample", 1, 22050, 16, 2, -1,
         "data chunk of 2 bytes, less than a sound buffer holds (4 bytes)", nullptr},
        {"more than a buffer holds", 1, 22050, 16, 0xFFFFFFFFu, -2,
         "data chunk of 268435456 bytes, more than a sound buffer holds (268435455 bytes)",
         nullptr},
    };
    for (const Case& c : cases) {
        // This header keeps the claimed size but carries `present` bytes (none for -2). For -1,
        // the file is built again with the data it claims, so claim and contents agree.
        const std::string header = WaveFileBytes(1, c.channels, c.rate, c.bits, c.dataBytes,
                                                 c.present < 0 ? 0 : c.present);
        WriteWave(c.present == -1 ? WaveFileBytes(1, c.channels, c.rate, c.bits, c.dataBytes)
                                  : header);
        if (c.present == -2) {
            // A sparse file: the data is never read, only refused by its size.
            ASSERT_EQ(truncate(dir_.File(kExternalWaveFileName).c_str(),
                               static_cast<off_t>(header.size() + kBeyond)),
                      0);
        }
        DeleteLog();
        const std::size_t boxesBefore = ui_.Messages().size();
        DeviceTable table;
        BenchDevice device(table);
        // An empty fault means the load must succeed and add no box.
        const bool loaded = *c.fault == '\0';
        EXPECT_EQ(device.externalWaveLoaded(), loaded) << c.what;
        if (loaded) {
            EXPECT_EQ(ui_.Messages().size(), boxesBefore) << c.what;
        } else {
            // On a refusal, the log line and the box carry the same reason after their fixed
            // prefixes.
            EXPECT_EQ(LoadLog(), std::string(kLoadStart) +
                                     "ERROR: Bad Format in Wave file: " + c.fault + " \r\n")
                << c.what;
            ASSERT_EQ(ui_.Messages().size(), boxesBefore + 1) << c.what;
            EXPECT_EQ(ui_.Messages().back().text,
                      std::string("Bad Format in Wave file!\n") + c.fault);
            EXPECT_EQ(ui_.Messages().back().title, "Error...");
        }

        // A run with the external wave chosen: the wave, or the built-in signal in its place.
        driver_.ClearCalls();
        ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode2D).ok()) << c.what;
        ASSERT_TRUE(device.CreateTestBuffers(1, 44100, BenchMode::Mode2D, true).ok()) << c.what;
        // A null `buffer` means the refused wave is replaced by the built-in 262144 bytes at the
        // requested 44100 Hz.
        EXPECT_EQ(
            CallsStartingWith({"CreateSoundBuffer flags=0x48080"}),
            std::vector<std::string>{
                c.buffer ? c.buffer : "CreateSoundBuffer flags=0x48080 bytes=262144 rate=44100"})
            << c.what;
        device.ReleaseDevice();
    }
}

}  // namespace
}  // namespace kalvona::bench
