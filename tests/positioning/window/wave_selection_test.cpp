// The Open Sound command's parts: the information panel's texts, the directory kept from one
// run to the next, and the command itself on the scriptable driver.
#include "positioning/window/wave_selection.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sound/wave_format.h"
#include "positioning/wave/wave_info.h"
#include "tests/positioning/positioning_fixture.h"

namespace kalvona::test {
namespace {

using positioning::DescribeWave;
using positioning::ReadStoredDirectory;
using positioning::StoreDirectory;
using positioning::WaveFormatName;

using platform::MakeWaveFormat;

// A format whose byte rate and block size do not follow from the rest, as a broken or
// unusual file's header may claim.
platform::WAVEFORMATEX WithClaimedBlock(platform::WAVEFORMATEX format, std::uint32_t avgBytes,
                                        std::uint16_t align) {
    format.nAvgBytesPerSec = avgBytes;
    format.nBlockAlign = align;
    return format;
}

TEST(WaveInfoTest, FormatTagsAreNamedByTheTable) {
    const struct {
        std::uint16_t tag;
        const char* name;
    } cases[] = {
        {0x0001, "PCM"},     {0x0003, "IEEE_FLOAT"}, {0x0011, "IMA_ADPCM/DVI_ADPCM"},
        {0x0050, "MPEG"},    {0x0055, "MPEG"},       {0x0200, "CREATIVE_ADPCM"},
        {0x0000, "UNKNOWN"}, {0x0004, "UNKNOWN"},    {0xFFFE, "UNKNOWN"},
    };
    for (const auto& c : cases) EXPECT_STREQ(WaveFormatName(c.tag), c.name) << c.tag;
}

TEST(WaveInfoTest, ThePanelDescribesFormatAndLength) {
    const struct {
        const char* what;
        platform::WAVEFORMATEX format;
        std::uint32_t dataSize;
        const char* formatText;
        const char* lengthText;
        bool enabled;
    } cases[] = {
        {"16-bit stereo second", MakeWaveFormat(1, 2, 44100, 16), 176400,
         "PCM, 44100 Hz, 16 bit, Stereo", "1.00 sec ( 176400 bytes / 44100 samples )", true},
        {"8-bit mono", MakeWaveFormat(1, 1, 22050, 8), 11025, "PCM, 22050 Hz, 8 bit, Mono",
         "0.50 sec ( 11025 bytes / 11025 samples )", true},
        {"float: greyed, plain byte count", MakeWaveFormat(3, 2, 48000, 32), 384000,
         "IEEE_FLOAT, 48000 Hz, 32 bit, Stereo", "384000 bytes", false},
        {"32-bit PCM: greyed, still timed", MakeWaveFormat(1, 1, 44100, 32), 88200,
         "PCM, 44100 Hz, 32 bit, Mono", "0.50 sec ( 88200 bytes / 22050 samples )", false},
        {"partial frame is not a sample", MakeWaveFormat(1, 2, 44100, 16), 7,
         "PCM, 44100 Hz, 16 bit, Stereo", "0.00 sec ( 7 bytes / 1 samples )", true},
        {"broken header: no rate, no block size; six channels named as such",
         WithClaimedBlock(MakeWaveFormat(1, 6, 0, 16), 0, 0), 1000, "PCM, 0 Hz, 16 bit, 6 channels",
         "0.00 sec ( 1000 bytes / 0 samples )", true},
        {"unknown tag", WithClaimedBlock(MakeWaveFormat(0x1234, 1, 8000, 4), 4000, 1), 0,
         "UNKNOWN, 8000 Hz, 4 bit, Mono", "0 bytes", false},
        {"long wave", MakeWaveFormat(1, 2, 44100, 16), 4000000000u, "PCM, 44100 Hz, 16 bit, Stereo",
         "22675.74 sec ( 4000000000 bytes / 1000000000 samples )", true},
    };
    for (const auto& c : cases) {
        const positioning::WaveInfoTexts texts = DescribeWave(c.format, c.dataSize);
        EXPECT_EQ(texts.format, c.formatText) << c.what;
        EXPECT_EQ(texts.length, c.lengthText) << c.what;
        EXPECT_EQ(texts.enabled, c.enabled) << c.what;
    }
}

class WaveSelectionTest : public PositioningTest {
  protected:
    WaveSelectionTest() {
        // Each test's settings live in its own directory, as on a fresh machine.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.File("settings")));
    }

    positioning::PositionalDevice& StartPlaying() {
        AddEaxDevice();
        return OpenPlaying(positioning::RenderMode::Software3D);
    }

    std::string SettingsFile() const { return dir_.File("settings/Morvel Software/Kalvona.conf"); }
};

TEST_F(WaveSelectionTest, TheDirectorySurvivesTheProgram) {
    // First start: nothing stored yet.
    EXPECT_EQ(ReadStoredDirectory(), "");
    StoreDirectory("/home/user/waves/");
    // It is on disk, not only in this process's settings object.
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
    // Second start reads it anew.
    EXPECT_EQ(ReadStoredDirectory(), "/home/user/waves/");
    StoreDirectory("/tmp/other/");
    EXPECT_EQ(ReadStoredDirectory(), "/tmp/other/");
}

TEST_F(WaveSelectionTest, ALongStoredDirectoryIsCutToTheBuffer) {
    const std::size_t limit = positioning::kStoredDirectoryBuffer - 1;
    const struct {
        const char* what;
        std::string stored;
        std::string read;
    } cases[] = {
        {"fits", std::string(limit, 'a'), std::string(limit, 'a')},
        {"one too many", std::string(limit + 1, 'b'), std::string(limit, 'b')},
        {"far too long", std::string(5000, 'c'), std::string(limit, 'c')},
        // A two-byte character across the limit is left out whole.
        {"character across the limit", std::string(limit - 1, 'd') + "\xC3\xA9",
         std::string(limit - 1, 'd')},
    };
    for (const auto& c : cases) {
        StoreDirectory(c.stored);
        EXPECT_EQ(ReadStoredDirectory(), c.read) << c.what;
    }
}

TEST_F(WaveSelectionTest, OpenSoundLoadsTheChosenWaveAndRemembersItsDirectory) {
    positioning::PositionalDevice& device = StartPlaying();
    std::filesystem::create_directory(dir_.File("waves"));
    const std::string path = WriteFile(
        "waves/stereo.wav", WaveBytes(2, 44100, 16, std::vector<std::uint8_t>(176400, 1)));

    // Cancelled: nothing stored, the old wave keeps playing.
    ui_.QueueOpenFileName(std::nullopt);
    EXPECT_FALSE(positioning::OpenSound(device));
    EXPECT_EQ(ReadStoredDirectory(), "");
    EXPECT_TRUE(device.IsEmitterPlaying(0));

    ui_.QueueOpenFileName(path);
    ASSERT_TRUE(positioning::OpenSound(device));
    EXPECT_EQ(CallsStartingWith("CreateSoundBuffer").back(),
              "CreateSoundBuffer flags=0x8098 bytes=88200 rate=44100");
    EXPECT_TRUE(device.IsEmitterPlaying(0));
    EXPECT_EQ(ReadStoredDirectory(), dir_.File("waves") + "/");
    EXPECT_EQ(device.wavePath(), path);  // a later change of device or system reloads it

    // The next dialog starts where the last wave was found.
    ui_.QueueOpenFileName(std::nullopt);
    EXPECT_FALSE(positioning::OpenSound(device));
    const auto requests = ui_.OpenFileRequests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.title, "Open wave file");
        EXPECT_EQ(request.filter, "Wave files [*.wav]|*.wav");
    }
    EXPECT_EQ(requests[0].initialDirectory, "");
    EXPECT_EQ(requests[1].initialDirectory, "");
    EXPECT_EQ(requests[2].initialDirectory, dir_.File("waves") + "/");
    EXPECT_TRUE(ui_.EndCodes().empty());
}

// Started from the home folder, the program keeps its files in the documents folder: the first
// dialog starts there, later ones where the last wave was found.
TEST_F(WaveSelectionTest, TheFirstDialogStartsInTheProgramsFolder) {
    positioning::PositionalDevice& device = StartPlaying();
    const std::string folder = dir_.File("documents");
    const std::string path =
        WriteFile("stereo.wav", WaveBytes(2, 44100, 16, std::vector<std::uint8_t>(176400, 1)));
    ui_.QueueOpenFileName(path);
    ASSERT_TRUE(positioning::OpenSound(device, folder));
    ui_.QueueOpenFileName(std::nullopt);
    EXPECT_FALSE(positioning::OpenSound(device, folder));
    const auto requests = ui_.OpenFileRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].initialDirectory, folder);
    EXPECT_EQ(requests[1].initialDirectory, dir_.Path().string() + "/");
}

TEST_F(WaveSelectionTest, AnUnplayableWaveCannotBeChosen) {
    positioning::PositionalDevice& device = StartPlaying();
    const std::string previous = device.wavePath();
    const std::string path =
        WriteFile("eight.wav", WaveBytes(1, 44100, 8, std::vector<std::uint8_t>(4410, 128)));
    // The dialog's panel refuses the file: the dialog stays open and the user cancels it.
    ui_.QueueOpenFileName(path);
    EXPECT_FALSE(positioning::OpenSound(device));
    EXPECT_TRUE(device.IsEmitterPlaying(0));
    EXPECT_EQ(device.wavePath(), previous);
    EXPECT_TRUE(ui_.Messages().empty());
    EXPECT_TRUE(ui_.EndCodes().empty());
    EXPECT_EQ(ReadStoredDirectory(), "");
}

TEST_F(WaveSelectionTest, AWaveThatStillFailsToLoadKeepsThePreviousOnePlaying) {
    positioning::PositionalDevice& device = StartPlaying();
    const std::string previous = device.wavePath();
    const std::string path =
        WriteFile("stereo.wav", WaveBytes(2, 44100, 16, std::vector<std::uint8_t>(176400, 1)));
    // The primary buffer, the dummy buffer and the emitter were made; the new emitter fails.
    driver_.FailAt("CreateSoundBuffer", platform::DSERR_OUTOFMEMORY, 4);
    ui_.QueueOpenFileName(path);
    MarkLog();
    EXPECT_FALSE(positioning::OpenSound(device));
    EXPECT_NE(LogSinceMark().find("ERRROR: LoadEmitterFromFile (" + path + ") "),
              std::string::npos);
    const auto messages = ui_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back().text,
              std::string(positioning::kOpenSoundRefusedMessage) + "\n" + LogDetailsSentence());
    EXPECT_EQ(messages.back().title, "Error...");
    EXPECT_TRUE(ui_.EndCodes().empty());
    // The wave of before is loaded again and plays.
    EXPECT_TRUE(device.IsOpen());
    EXPECT_TRUE(device.IsEmitterPlaying(0));
    EXPECT_EQ(device.wavePath(), previous);
    EXPECT_EQ(CallsStartingWith("CreateSoundBuffer").back(),
              "CreateSoundBuffer flags=0x8098 bytes=8820 rate=44100");
    // The directory of a chosen file is stored even when the file then fails.
    EXPECT_EQ(ReadStoredDirectory(), dir_.Path().string() + "/");
}

}  // namespace
}  // namespace kalvona::test
