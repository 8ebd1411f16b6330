// The emitter's load path against wave headers whose fields are zero or absurd: every one
// ends in a loaded emitter or in the load's failure path (a box, a log line, false), never in
// a crash, and at start-up in the fatal box and exit code -1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/buffer_validation.h"
#include "positioning/sound/positional_device.h"
#include "tests/positioning/positioning_fixture.h"

namespace kalvona::positioning {
namespace {

using namespace platform;
using test::PositioningTest;
using test::Samples16;
using test::WaveBytes;

class EmitterWaveTest : public PositioningTest {
  protected:
    EmitterWaveTest() {
        AddEaxDevice();
        MakeDevice();
        EXPECT_TRUE(device_->Open(0, nullptr));
    }
    // The data of the last emitter buffer made (the dummy buffer is the one at 8000 Hz).
    std::vector<std::uint8_t> EmitterData() const {
        std::vector<std::uint8_t> data;
        for (int number = 0; number < 64; ++number) {
            if (const auto buffer = driver_.Buffer(number);
                buffer && !buffer->primary && buffer->format.nSamplesPerSec != 8000) {
                data = buffer->data;
            }
        }
        return data;
    }
};

enum class Outcome {
    Loaded,          // the emitter plays `mono`
    RefusedByCheck,  // box "Bad Format in Wave file!" with the fault, and its log line
    RefusedByBuffer  // the buffer creation refuses it: the DirectSound error line
};

TEST_F(EmitterWaveTest, ZeroOrAbsurdHeaderFieldsNeverCrashTheLoad) {
    struct Case {
        const char* what;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
        std::uint16_t blockAlign;  // 0: channels × bytes per sample
        std::vector<std::int16_t> samples;
        Outcome outcome;
        std::vector<std::int16_t> mono;  // Loaded
        const char* fault;               // RefusedByCheck
    };
    const std::vector<std::int16_t> four{100, -100, 300, -301};
    const Case cases[] = {
        {"stereo, 0 bits: block alignment 0",
         2,
         22050,
         0,
         0,
         four,
         Outcome::RefusedByCheck,
         {},
         "block alignment 0"},
        {"mono, 0 bits: block alignment 0",
         1,
         22050,
         0,
         0,
         four,
         Outcome::RefusedByCheck,
         {},
         "block alignment 0"},
        {"no channels: block alignment 0",
         0,
         22050,
         16,
         0,
         four,
         Outcome::RefusedByCheck,
         {},
         "block alignment 0"},
        {"0 bits with a block of 2: 16-bit data", 1, 22050, 0, 2, four, Outcome::Loaded, four, ""},
        {"no channels with a block of 2: mono", 0, 22050, 16, 2, four, Outcome::Loaded, four, ""},
        {"absurd channel count: the first two mixed",
         65535,
         22050,
         16,
         4,
         four,
         Outcome::Loaded,
         {0, 0},
         ""},
        {"absurd block: no whole frame",
         2,
         22050,
         16,
         65535,
         four,
         Outcome::RefusedByBuffer,
         {},
         ""},
        {"rate 0", 1, 0, 16, 0, four, Outcome::RefusedByBuffer, {}, ""},
        {"absurd rate", 1, 0xFFFFFFFFu, 16, 0, four, Outcome::RefusedByBuffer, {}, ""},
    };
    for (const Case& c : cases) {
        const std::string path =
            WriteFile("odd.wav",
                      WaveBytes(c.channels, c.rate, c.bits, Samples16(c.samples), 1, c.blockAlign));
        MarkLog();
        const std::size_t boxesBefore = ui_.Messages().size();
        const bool loaded = device_->LoadEmitterFromFile(0, path);
        EXPECT_EQ(loaded, c.outcome == Outcome::Loaded) << c.what;
        switch (c.outcome) {
            case Outcome::Loaded:
                EXPECT_EQ(EmitterData(), Samples16(c.mono)) << c.what;
                EXPECT_EQ(ui_.Messages().size(), boxesBefore) << c.what;
                break;
            case Outcome::RefusedByCheck:
                EXPECT_EQ(LogSinceMark(),
                          std::string("ERROR: Bad Format in Wave file: ") + c.fault + " \r\n")
                    << c.what;
                ASSERT_EQ(ui_.Messages().size(), boxesBefore + 1) << c.what;
                EXPECT_EQ(ui_.Messages().back().text,
                          std::string("Bad Format in Wave file!\n") + c.fault);
                EXPECT_EQ(ui_.Messages().back().title, "Error...");
                EXPECT_EQ(ui_.Messages().back().icon, MessageIcon::Error);
                break;
            case Outcome::RefusedByBuffer:
                EXPECT_NE(LogSinceMark().find("DirectSound error: Create SoundBuffer  "),
                          std::string::npos)
                    << c.what << ": " << LogSinceMark();
                break;
        }
        device_->ReleaseEmitter(0);
    }
}

TEST_F(EmitterWaveTest, DataBeyondASoundBufferIsRefusedBeforeItIsRead) {
    // A sparse file: 256 MiB of data is never allocated, only refused by its size.
    std::string header = WaveBytes(1, 22050, 16, {});
    header.replace(header.size() - 4, 4, "\xFF\xFF\xFF\xFF");  // the data chunk's size
    const std::string path = WriteFile("huge.wav", header);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(header.size() + kMaxBufferBytes + 1)), 0);
    MarkLog();
    EXPECT_FALSE(device_->LoadEmitterFromFile(0, path));
    const std::string fault =
        "data chunk of 268435456 bytes, more than a sound buffer holds (268435455 bytes)";
    EXPECT_EQ(LogSinceMark(), "ERROR: Bad Format in Wave file: " + fault + " \r\n");
    ASSERT_FALSE(ui_.Messages().empty());
    EXPECT_EQ(ui_.Messages().back().text, "Bad Format in Wave file!\n" + fault);
}

TEST_F(EmitterWaveTest, AtStartUpABlockAlignmentOfZeroEndsInTheFatalBox) {
    const std::string path = WriteFile("loop1.wav", WaveBytes(2, 22050, 0, Samples16({1, 2})));
    EXPECT_FALSE(device_->ReloadEmitter(0, path, false));
    ASSERT_GE(ui_.Messages().size(), 2u);
    const auto& messages = ui_.Messages();
    EXPECT_EQ(messages[messages.size() - 2].text, "Bad Format in Wave file!\nblock alignment 0");
    EXPECT_EQ(messages.back().text,
              std::string(kEmitterLoadFailedMessage) + "\n" + LogDetailsSentence());
    EXPECT_EQ(ui_.EndCodes(), std::vector<int>{kFatalExitCode});
    EXPECT_NE(Log().find("ERROR: Bad Format in Wave file: block alignment 0 \r\nERROR: "
                         "LoadEmitterFromFile (" +
                         path + ") "),
              std::string::npos);
}

// The wave reader's own texts about a wave that does not open go where the device was told
// at its making: standard output by default, or, as in the program, a function.
TEST_F(EmitterWaveTest, TheReadersTextsGoWhereTheDeviceWasTold) {
    const std::string missing = dir_.File("missing.wav");
    const std::string text = "Cannot find file " + missing + "\n";
    std::string told;
    for (const bool toFunction : {false, true}) {
        PositionalDevice device(toFunction
                                    ? WaveMessages::To([&told](const std::string& t) { told += t; })
                                    : WaveMessages());
        ASSERT_TRUE(device.Open(0, nullptr));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(device.LoadEmitterFromFile(0, missing));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), toFunction ? "" : text);
        EXPECT_EQ(told, toFunction ? text : "");
    }
}

// A failure while the emitter's buffer is made or filled is logged with its step, and the wave
// is not loaded; the next load, without the failure, succeeds.
TEST_F(EmitterWaveTest, EachFailingBufferStepIsLoggedWithItsContext) {
    const std::string path = WriteToneWave();
    struct Case {
        const char* operation;
        const char* line;
    };
    for (const Case& c :
         {Case{"CreateSoundBuffer", "DirectSound error: Create SoundBuffer  "},
          Case{"Lock", "DirectSound error: Lock "}, Case{"Unlock", "DirectSound error: UnLock "}}) {
        SCOPED_TRACE(c.operation);
        driver_.FailAt(c.operation, DSERR_GENERIC, driver_.CallCount(c.operation) + 1);
        MarkLog();
        EXPECT_FALSE(device_->LoadEmitterFromFile(0, path));
        EXPECT_NE(LogSinceMark().find(std::string(c.line) + "DSERR_GENERIC: 80004005h\r\n"),
                  std::string::npos)
            << LogSinceMark();
        EXPECT_TRUE(device_->LoadEmitterFromFile(0, path));
    }
}

}  // namespace
}  // namespace kalvona::positioning
