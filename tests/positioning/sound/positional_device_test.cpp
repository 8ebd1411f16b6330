// PositionalDevice on the scriptable driver: enumeration, opening, the emitter, restarting
// and the fatal endings, the EAX dispatch by mode, and the log lines of every step.
#include "positioning/sound/positional_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "platform/sound/eax/eax_property_sets.h"
#include "tests/positioning/positioning_fixture.h"

namespace kalvona::positioning {
namespace {

using namespace platform;
using test::BufferSnapshot;
using test::PositioningTest;
using test::Samples16;
using test::ScriptedSoundDriver;
using test::WaveBytes;

using PositionalDeviceTest = PositioningTest;

// The first entry the driver reports is the primary driver entry, which is skipped, so the two
// cards take indexes 0 and 1 while the driver numbers them 1 and 2.
TEST_F(PositionalDeviceTest, EnumerationListsDevicesAfterThePrimaryDriverEntry) {
    driver_.AddPrimaryDriverEntry();
    driver_.AddDevice("Card A", "a.sys");
    driver_.AddDevice("Card B", "b.sys");
    // Enumeration runs while the device is made, so the list and its log lines are ready before
    // Open is called.
    const DeviceList& devices = MakeDevice().devices();
    ASSERT_EQ(devices.count, 2u);
    EXPECT_STREQ(devices[0].text, "Card A (a.sys)");
    EXPECT_STREQ(devices[1].text, "Card B (b.sys)");
    // The list's index 1 is the driver's device 2, because the driver counts the skipped primary
    // entry.
    EXPECT_EQ(devices[1].guid, driver_.Device(2).guid.value());
    // Each kept device is logged with its list index and its "description (driver)" text, and a
    // blank line follows the closing status.
    EXPECT_EQ(Log(),
              "Enumerating:\r\n"
              "Device0: Card A (a.sys)\r\n"
              "Device1: Card B (b.sys)\r\n"
              "DirectSoundEnumerate: Ok\r\n\r\n");
    EXPECT_FALSE(devices.enumerationFailed);
}

// Two limits end the walk early: a primary entry that is not first, and a full list.
TEST_F(PositionalDeviceTest, EnumerationEndsAtALatePrimaryEntryAndAtThirtyTwoDevices) {
    driver_.AddDevice("Card A", "a.sys");
    driver_.AddPrimaryDriverEntry();
    driver_.AddDevice("Card B", "b.sys");
    // Card A is kept, then the primary entry in second place stops the walk, so Card B is never
    // listed.
    EXPECT_EQ(MakeDevice().devices().count, 1u);

    // The fixture's device is dropped before another driver is chosen, so no device outlives the
    // driver it was opened on.
    device_.reset();
    test::ScriptedSoundDriverChoice scoped;
    ScriptedSoundDriver& many = scoped.Driver();
    // 34 devices are offered against a list that holds fewer, to show the surplus is dropped and
    // not wrapped.
    for (int i = 0; i < 34; ++i) many.AddDevice("More " + std::to_string(i), "m.sys");
    PositionalDevice device;
    // Index 31 holds "More 31", so the first devices in driver order are the ones kept, and the
    // single enumerate call shows the walk is not restarted to fill the list.
    EXPECT_EQ(device.devices().count, kMaxDevices);
    EXPECT_STREQ(device.devices()[31].text, "More 31 (m.sys)");
    EXPECT_EQ(many.CallCount("DirectSoundEnumerate"), 1);
}

// A throw inside enumeration is caught: the list is flagged as failed and emptied rather than left
// half filled.
TEST_F(PositionalDeviceTest, AnEnumerationExceptionLeavesNoUsableDevice) {
    driver_.AddDevice("Card A", "a.sys");
    // The throw happens after Card A has been added to the driver, yet the list still ends with no
    // entries.
    driver_.ThrowAt("DirectSoundEnumerate");
    PositionalDevice& device = MakeDevice();
    EXPECT_TRUE(device.devices().enumerationFailed);
    EXPECT_EQ(device.devices().count, 0u);
    // One beep with arguments 1000 and 10 marks the exception, and the log still closes with the
    // usual "Ok" status line.
    EXPECT_EQ(services_.beeps, std::vector<std::string>{"1000 10"});
    EXPECT_EQ(Log(),
              "Enumerating:\r\n"
              "Exception during Enumeration process\r\n"
              "DirectSoundEnumerate: Ok\r\n\r\n");
    MarkLog();
    // With an empty list, Open has no device to name; the create line carries an empty name and
    // the driver answers DSERR_NODRIVER.
    EXPECT_FALSE(device.Open(0, nullptr));
    EXPECT_EQ(LogSinceMark(),
              "DirectSoundCreate: \r\n"
              "DirectSound error: DirectSoundCreate DSERR_NODRIVER: 88780078h\r\n");
}

// Open goes through create, caps, cooperative level, primary buffer, format, 3D listener,
// orientation, dummy buffer and the EAX objects, and logs a line for each step.
TEST_F(PositionalDeviceTest, OpenLogsEveryStepAndTurnsTheListener) {
    driver_.AddDevice("Card A", "a.sys").HardwareBuffers(16, 8);
    PositionalDevice& device = MakeDevice();
    MarkLog();
    // The third argument is the primary buffer's rate; the SetFormat call below receives it as
    // rate=44100, always with 2 channels and 16 bits.
    ASSERT_TRUE(device.Open(0, nullptr, 44100));
    EXPECT_EQ(LogSinceMark(),
              "DirectSoundCreate: Card A (a.sys)\r\n"
              // Told in the log; nobody asked for them on standard output.
              " (Hardware accelerated mode)\r\n"
              " DSCAPS:\r\n"
              "  dwMaxHwMixingAllBuffers 16 \r\n"
              "  dwMaxHwMixingStaticBuffers 16 \r\n"
              "  dwMaxHwMixingStreamingBuffers 16 \r\n"
              "  dwMaxHw3DAllBuffers 8 \r\n"
              "  dwMaxHw3DStaticBuffers 8 \r\n"
              "  dwMaxHw3DStreamingBuffers 8 \r\n"
              " CreatePrimaryBuffer attempt 1\r\n"
              " Primary SetFormat() Ok\r\n"
              " Create Listener3D()\r\n"
              "Change Listener3D Orientation\r\n"
              "Create dummy buffer\r\n"
              "Create EAX2 object\r\n"
              "Create EAX3 object\r\n"
              "Create EAX4 object\r\n");
    // Only one cooperative level is requested, with no retry at another level.
    EXPECT_EQ(CallsStartingWith("SetCooperativeLevel"),
              std::vector<std::string>{"SetCooperativeLevel level=3"});
    EXPECT_EQ(CallsStartingWith("SetFormat"),
              std::vector<std::string>{"SetFormat buffer=0 channels=2 rate=44100 bits=16"});
    EXPECT_EQ(CallsStartingWith("Listener:SetOrientation"),
              std::vector<std::string>{
                  "Listener:SetOrientation buffer=0 front=0,0,-1 top=0,-1,0 apply=0"});
    // Two buffers are made in this order: the primary with 0 bytes, then the 40-byte dummy at 8000
    // Hz that the emitter helpers later skip by its rate.
    EXPECT_EQ(CallsStartingWith("CreateSoundBuffer"),
              (std::vector<std::string>{"CreateSoundBuffer flags=0x11 bytes=0",
                                        "CreateSoundBuffer flags=0x12 bytes=40 rate=8000"}));
    // With hardware 3D buffers reported in the caps, both 3D modes are offered; the EAX modes need
    // a device that serves EAX.
    EXPECT_TRUE(device.hardware3D());
    EXPECT_TRUE(device.Offers(RenderMode::Software3D));
    EXPECT_TRUE(device.Offers(RenderMode::Hardware3D));
    EXPECT_FALSE(device.Offers(RenderMode::Eax2));
    EXPECT_FALSE(device.Offers(RenderMode::Eax3));
    EXPECT_FALSE(device.Offers(RenderMode::Eax4));
    EXPECT_TRUE(ui_.Messages().empty());
}

// The EAX device as the fixture adds it offers EAX 2, 3 and 4 but not Hardware3D.
TEST_F(PositionalDeviceTest, OffersTheEaxLevelsTheDeviceServes) {
    AddEaxDevice();
    PositionalDevice& device = MakeDevice();
    ASSERT_TRUE(device.Open(0, nullptr));
    EXPECT_FALSE(device.Offers(RenderMode::Hardware3D));
    EXPECT_TRUE(device.Offers(RenderMode::Eax2));
    EXPECT_TRUE(device.Offers(RenderMode::Eax3));
    EXPECT_TRUE(device.Offers(RenderMode::Eax4));
    // Close releases every driver object and clears what the device offers, so Offers answers
    // false until it is opened again.
    device.Close();
    // A count of zero means Open's objects, including the EAX objects, were all released.
    EXPECT_EQ(driver_.LiveObjects(), 0);
    EXPECT_FALSE(device.Offers(RenderMode::Eax2));
    device.Close();  // closing twice is harmless
}

// One step fails at a time, and Open's result and the logged context of that failure are checked.
TEST_F(PositionalDeviceTest, EachFailingOpenStepIsLoggedWithItsContext) {
    AddEaxDevice();
    struct Case {
        const char* operation;
        int onCall;
        const char* line;
        bool opens;  // the dummy buffer's failures do not fail Open
    };
    // onCall picks which call to that operation fails; for CreateSoundBuffer, call 1 is the
    // primary buffer and call 2 is the dummy, following Open's order.
    for (const Case& c : {
             Case{"DirectSoundCreate8", 0, "DirectSound error: DirectSoundCreate ", false},
             Case{"GetCaps", 0, "DirectSound error: Caps ", false},
             Case{"SetCooperativeLevel", 0, "DirectSound error: Cooperative Level ", false},
             Case{"CreateSoundBuffer", 1, "DirectSound error: Create Primary buffer attempt ",
                  false},
             Case{"SetFormat", 0, "DirectSound error: Primary SetFormat ", false},
             Case{"QueryInterface:DirectSound3DListener", 0,
                  "DirectSound error: QueryInterface Listener 3D ", false},
             Case{"Listener:GetOrientation", 0, "DirectSound error: GetOrientation ", false},
             Case{"Listener:SetOrientation", 0, "DirectSound error: SetOrientation ", false},
             Case{"CreateSoundBuffer", 2, "DirectSound error: CreateDummy ", true},
             Case{"QueryInterface:KsPropertySet", 1,
                  "DirectSound error: QueryInteface:IID_IKsPropertySet ", true},
         }) {
        // Each case gets its own scripted driver, so the failure set up for one case does not
        // reach the next case or the fixture's driver.
        test::ScriptedSoundDriverChoice scoped;
        ScriptedSoundDriver& driver = scoped.Driver();
        driver.AddDevice("Card", "c.sys").SupportEax({2, 3, 4});
        // Every failure uses DSERR_GENERIC, so the expected line is the step's context followed by
        // "DSERR_GENERIC: 80004005h".
        driver.FailAt(c.operation, DSERR_GENERIC, c.onCall);
        PositionalDevice device;
        MarkLog();
        // Open's result is tested through ok(), so it returns a status object and not a plain
        // bool.
        EXPECT_EQ(device.Open(0, nullptr).ok(), c.opens) << c.operation;
        const std::string expected = std::string(c.line) + "DSERR_GENERIC: 80004005h\r\n";
        EXPECT_NE(LogSinceMark().find(expected), std::string::npos) << c.operation;
        if (c.opens) {
            // Without the dummy's property set no EAX level is offered, and nothing is shown.
            EXPECT_FALSE(device.Offers(RenderMode::Eax2));
            EXPECT_FALSE(device.Offers(RenderMode::Eax4));
            EXPECT_TRUE(ui_.Messages().empty());
        }
        device.Close();
        EXPECT_EQ(driver.LiveObjects(), 0) << c.operation;
    }
}

// Device texts and log lines have fixed lengths; longer texts are cut, not refused.
TEST_F(PositionalDeviceTest, OverLongLogLinesAreCut) {
    const std::string description(300, 'd');
    driver_.AddDevice(description, "long.sys");
    PositionalDevice& device = MakeDevice();
    // A 300-character description is kept as 255 characters in the device list.
    EXPECT_EQ(std::strlen(device.devices()[0].text), 255u);
    MarkLog();
    ASSERT_TRUE(device.Open(0, nullptr));
    const std::string firstLine = LogSinceMark().substr(0, LogSinceMark().find('\n') + 1);
    // The logged line is cut to 126 characters before its line end: the 19 characters of
    // "DirectSoundCreate: " and then 107 of the 'd's.
    EXPECT_EQ(firstLine, "DirectSoundCreate: " + std::string(126 - 19, 'd') + "\r\n");

    // A 200-character file name makes the load-failure line too long for one log line.
    const std::string path = dir_.File(std::string(200, 'p') + ".wav");
    MarkLog();
    EXPECT_FALSE(device.ReloadEmitter(0, path, false));
    const std::string log = LogSinceMark();
    // The check starts at the error's own prefix, so the log lines written before it do not count
    // toward the 127.
    const std::string tail = log.substr(log.find("ERROR: LoadEmitterFromFile ("));
    EXPECT_EQ(tail.size(), 127u);  // cut, and without a line end as it always was
    // A failed reload at start-up ends the program with code -1, just as a failed start-up load
    // does.
    EXPECT_EQ(ui_.EndCodes(), std::vector<int>{-1});
}

// -- the emitter --

class EmitterTest : public PositioningTest {
  protected:
    // Opened with an EAX device that also reports 8 hardware buffers of each kind, so both 3D
    // modes and every EAX mode can be chosen.
    EmitterTest() {
        AddEaxDevice().HardwareBuffers(8, 8);
        MakeDevice();
        EXPECT_TRUE(device_->Open(0, nullptr));
    }
    // The data of the emitter buffer the last CreateSoundBuffer made.
    std::optional<BufferSnapshot> EmitterBuffer() const {
        // Scans up to buffer number 64 and keeps the last buffer that is neither the primary nor
        // the 8000 Hz dummy, so after several loads it finds the newest emitter buffer.
        int last = -1;
        for (int number = 0; number < 64; ++number) {
            if (const auto buffer = driver_.Buffer(number);
                buffer && !buffer->primary && buffer->format.nSamplesPerSec != 8000) {
                last = number;
            }
        }
        // Returns nothing when no emitter buffer was made, so a refused load can be told apart
        // from an empty one.
        return last < 0 ? std::nullopt : driver_.Buffer(last);
    }
};

// Stereo samples are averaged with integer division, so halves go toward zero.
TEST_F(EmitterTest, StereoIsMixedToMonoWithTruncationTowardZero) {
    struct Case {
        const char* what;
        std::uint16_t channels;
        std::uint16_t blockAlign;
        std::vector<std::int16_t> samples;
        std::vector<std::int16_t> mono;
    };
    // Stereo worked: (32767+32767)/2 is 32767; (-3+0)/2 is -1.5, giving -1; (100-101)/2 is -0.5,
    // giving 0. Three channels: (10+20)/2 is 15 and (-5-6)/2 is -5, while the trailing 7 makes no
    // whole frame. Block of 2: frames start every 2 bytes, so four samples give (1+3)/2, (3+5)/2
    // and (5+7)/2.
    for (const Case& c : {
             Case{"mono", 1, 0, {5, -7, 32767}, {5, -7, 32767}},
             Case{"stereo",
                  2,
                  0,
                  {32767, 32767, -3, 0, 100, -101, -32768, -32768},
                  {32767, -1, 0, -32768}},
             // More than two channels: the first two of each whole frame, the rest left out.
             Case{"three channels", 3, 0, {10, 20, 9999, -5, -6, 9999, 7}, {15, -5}},
             // A header whose block is smaller than a stereo frame: only frames whose two
             // samples lie inside the data are made.
             Case{"stereo, block of 2", 2, 2, {1, 3, 5, 7}, {2, 4, 6}},
             Case{"a block larger than the data", 2, 1000, {1, 3}, {}},
         }) {
        // The same file name is reused, so each case overwrites the previous file.
        const std::string path = WriteFile(
            "mix.wav", WaveBytes(c.channels, 22050, 16, Samples16(c.samples), 1, c.blockAlign));
        // An empty expected result stands for a load that makes no mono data at all.
        if (c.mono.empty()) {
            // Nothing to play: the empty buffer is refused by the device and logged.
            MarkLog();
            EXPECT_FALSE(device_->LoadEmitterFromFile(0, path)) << c.what;
            EXPECT_NE(LogSinceMark().find("DirectSound error: Create SoundBuffer  "),
                      std::string::npos);
            continue;
        }
        // After a successful load, the buffer checks that follow show it is always mono, 16-bit
        // and 2-byte aligned at the file's rate, whatever the file's channel count was.
        ASSERT_TRUE(device_->LoadEmitterFromFile(0, path)) << c.what;
        const auto buffer = EmitterBuffer();
        ASSERT_TRUE(buffer) << c.what;
        EXPECT_EQ(buffer->data, Samples16(c.mono)) << c.what;
        EXPECT_EQ(buffer->format.nChannels, 1);
        EXPECT_EQ(buffer->format.nSamplesPerSec, 22050u);
        EXPECT_EQ(buffer->format.nAvgBytesPerSec, 44100u);
        EXPECT_EQ(buffer->format.nBlockAlign, 2);
        EXPECT_EQ(buffer->format.wBitsPerSample, 16);
        device_->ReleaseEmitter(0);
    }
}

// Stereo is written as 4-byte frames and the emitter as 2-byte mono frames, so the buffer size is
// half the file's data.
TEST_F(EmitterTest, AStereoFileOfHalfASecondBecomesHalfAsManyMonoBytes) {
    // 176400 bytes of stereo 16-bit data is 44100 frames; mixed to mono this becomes 88200 bytes.
    const std::string path =
        WriteFile("long.wav", WaveBytes(2, 44100, 16, std::vector<std::uint8_t>(176400, 1)));
    MarkLog();
    ASSERT_TRUE(device_->LoadEmitterFromFile(0, path));
    // The allocation line gives the emitter number, the byte count and a hex value; the regex
    // accepts any hex digits, so that value is not fixed.
    EXPECT_TRUE(std::regex_match(LogSinceMark(),
                                 std::regex("EmitterAlloc\\(0\\) 0 88200 bytes [0-9A-F]+\r\n")))
        << LogSinceMark();
    // The emitter buffer is made at the file's own rate, 44100, not at the 22050 used in the
    // mixing cases.
    EXPECT_EQ(CallsStartingWith("CreateSoundBuffer").back(),
              "CreateSoundBuffer flags=0x8098 bytes=88200 rate=44100");
    EXPECT_EQ(CallsStartingWith("SetMinDistance").back(),
              "SetMinDistance buffer=2 distance=0.5 apply=0");
    EXPECT_TRUE(device_->emitterLoaded());
    // After a load the device keeps the file's directory with a trailing slash, its name without
    // extension, the extension with its dot, and a window title built from name and extension.
    EXPECT_EQ(device_->directory(), dir_.Path().string() + "/");
    EXPECT_EQ(device_->fileName(), "long");
    EXPECT_EQ(device_->extension(), ".wav");
    EXPECT_EQ(device_->windowTitle(), "Kalvona: Positioning Accuracy test - long.wav");
}

// Each mode picks the emitter buffer's creation flags; the three EAX modes share one flag set and
// are the only modes given a source property set.
TEST_F(EmitterTest, TheModeChoosesTheEmitterFlagsAndItsPropertySet) {
    struct Case {
        RenderMode mode;
        const char* flags;
        bool sourceProperties;
    };
    const std::string path = WriteToneWave();
    for (const Case& c :
         {Case{RenderMode::Software3D, "0x8098", false},
          Case{RenderMode::Hardware3D, "0x8094", false}, Case{RenderMode::Eax2, "0x48090", true},
          Case{RenderMode::Eax3, "0x48090", true}, Case{RenderMode::Eax4, "0x48090", true}}) {
        // The mode is set before the load because the flags are chosen when the buffer is made.
        device_->SetMode(c.mode);
        ASSERT_TRUE(device_->LoadEmitterFromFile(0, path));
        EXPECT_NE(CallsStartingWith("CreateSoundBuffer")
                      .back()
                      .find(std::string("flags=") + c.flags + " "),
                  std::string::npos)
            << c.flags;
        EXPECT_EQ(static_cast<bool>(device_->emitter().sourceProperties), c.sourceProperties);
        device_->ReleaseEmitter(0);
    }
    // A mode value past the five listed gives no flags at all.
    EXPECT_EQ(EmitterBufferFlags(static_cast<RenderMode>(5)), 0u);
}

// Each refusal shows one error box with the reason and leaves no emitter buffer.
TEST_F(EmitterTest, RefusedFilesAreToldInABox) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string missing = dir_.File("missing.wav");
    for (const Case& c : {
             // The fifth WaveBytes argument here marks the data as not plain PCM; any sample width
             // other than 16 bits is refused with its own text.
             Case{WaveBytes(1, 44100, 16, {0, 0}, 3), "Sorry, compressed files are not supported."},
             Case{WaveBytes(1, 44100, 8, {0, 0}), "Sorry, 16 bit data only"},
             Case{WaveBytes(1, 44100, 24, {0, 0, 0}), "Sorry, 16 bit data only"},
             Case{"", "File not found or load error (" + missing + ")\n"},
         }) {
        // An empty byte string in a case stands for a file that is never written, so the load
        // meets a missing file.
        const std::string path = c.bytes.empty() ? missing : WriteFile("refused.wav", c.bytes);
        const std::size_t before = ui_.Messages().size();
        EXPECT_FALSE(device_->LoadEmitterFromFile(0, path));
        ASSERT_EQ(ui_.Messages().size(), before + 1) << c.text;
        EXPECT_EQ(ui_.Messages().back().text, c.text);
        EXPECT_EQ(ui_.Messages().back().title, "Error...");
        EXPECT_EQ(ui_.Messages().back().icon, MessageIcon::Error);
        // A refused load does not keep a buffer from earlier cases, since each case ends with the
        // buffer cleared.
        EXPECT_FALSE(device_->emitter().buffer);
    }
    EXPECT_FALSE(device_->emitterLoaded());
}

// Start and release change the volume in 200-unit steps with a sleep of 5 after each step.
TEST_F(EmitterTest, StartingFadesInAndReleasingFadesOut) {
    ASSERT_TRUE(device_->LoadEmitterFromFile(0, WriteToneWave()));
    driver_.ClearCalls();
    device_->StartEmitter(0);
    std::vector<std::string> volumes;
    // Only the volume value is kept from each recorded SetVolume call, so the sequence can be
    // compared on its own.
    for (const std::string& call : CallsStartingWith("SetVolume")) {
        volumes.push_back(call.substr(call.find("volume=") + 7));
    }
    // The fade-in starts from -10000 and jumps to -5000, then climbs to 0; a last 0 follows the
    // loop.
    std::vector<std::string> expected = {"-10000"};
    // From -5000 to 0 in steps of 200 gives 26 values, which matches the 26 sleeps checked below.
    for (int v = -5000; v <= 0; v += 200) expected.push_back(std::to_string(v));
    expected.push_back("0");
    EXPECT_EQ(volumes, expected);
    EXPECT_EQ(CallsStartingWith("Play"), std::vector<std::string>{"Play buffer=2 flags=0x1"});
    EXPECT_EQ(services_.sleeps, std::vector<uint32_t>(26, 5));
    EXPECT_TRUE(device_->IsEmitterPlaying(0));

    // Already playing: no second fade-in.
    driver_.ClearCalls();
    // A second start on a buffer that is already playing sets no volume and calls no Play.
    device_->StartEmitter(0);
    EXPECT_EQ(CallsStartingWith("SetVolume").size(), 0u);
    EXPECT_EQ(CallsStartingWith("Play").size(), 0u);

    services_.sleeps.clear();
    driver_.ClearCalls();
    const int live = driver_.LiveObjects();
    // Release fades the volume out, stops the buffer and frees it, leaving one driver object
    // fewer.
    device_->ReleaseEmitter(0);
    volumes.clear();
    for (const std::string& call : CallsStartingWith("SetVolume")) {
        volumes.push_back(call.substr(call.find("volume=") + 7));
    }
    expected.clear();
    // From 0 down to -4800 in steps of 200 gives 25 values and 25 sleeps, then a jump to -10000.
    for (int v = 0; v >= -4800; v -= 200) expected.push_back(std::to_string(v));
    expected.push_back("-10000");
    EXPECT_EQ(volumes, expected);
    EXPECT_EQ(services_.sleeps, std::vector<uint32_t>(25, 5));
    EXPECT_EQ(CallsStartingWith("Stop").size(), 1u);
    // The live count drops by one, so the emitter's buffer is freed but the device's own objects
    // are kept.
    EXPECT_EQ(driver_.LiveObjects(), live - 1);
    EXPECT_FALSE(device_->IsEmitterPlaying(0));
    // With the buffer gone, a start is ignored and does not fail.
    device_->StartEmitter(0);  // no buffer: nothing
}

// In EAX 4, a reload that starts playing sets two source properties; a stop pauses the emitter and
// keeps its buffer.
TEST_F(EmitterTest, StopKeepsThePositionAndEax4StartsTheSends) {
    device_->SetMode(RenderMode::Eax4);
    driver_.ClearCalls();
    ASSERT_TRUE(device_->ReloadEmitter(0, WriteToneWave(), false));
    // Both calls go to the same property set, with ids 27 and 23 and with 32 and 48 bytes.
    EXPECT_EQ(SetCalls(), (std::vector<std::string>{
                              "set={1B86B823-22DF-4EAE-8B3C-1278CE544227} id=27 bytes=32",
                              "set={1B86B823-22DF-4EAE-8B3C-1278CE544227} id=23 bytes=48",
                          }));
    EXPECT_EQ(device_->wavePath(), dir_.File("tone.wav"));
    // Stopping does not release, so the buffer survives and a later start resumes it.
    device_->StopEmitter(0);
    EXPECT_FALSE(device_->IsEmitterPlaying(0));
    EXPECT_TRUE(device_->emitter().buffer);
}

// The emitter was loaded in the fixture's default mode, so when it is started under EAX 4 its
// source property set is missing.
TEST_F(EmitterTest, AnEax4StartWithoutSourcePropertiesIsLogged) {
    // An emitter made for another mode has no property set for the EAX 4 sends.
    ASSERT_TRUE(device_->LoadEmitterFromFile(0, WriteToneWave()));
    device_->SetMode(RenderMode::Eax4);
    MarkLog();
    device_->StartEmitter(0);
    EXPECT_TRUE(device_->IsEmitterPlaying(0));
    // The missing set is logged as a failed sends setup with an unknown error code; playback still
    // starts and no box is shown.
    EXPECT_EQ(LogSinceMark(),
              "DirectSound error: EAX4: Can not initialize Sends configuration Unknown error: "
              "DEADBEEFh\r\n");
    EXPECT_TRUE(ui_.Messages().empty());
}

// With the third argument true, a reload happens only if an emitter was loaded before, and it
// reuses the stored path.
TEST_F(EmitterTest, ReloadOnlyRebuildsAnEmitterLoadedBefore) {
    MarkLog();
    // Nothing was loaded yet, so this is a quiet success: no log line and no file is read, even
    // with an empty path.
    EXPECT_TRUE(device_->ReloadEmitter(0, "", true));
    EXPECT_EQ(LogSinceMark(), "");
    ASSERT_TRUE(device_->ReloadEmitter(0, WriteToneWave(), false));
    const int created = static_cast<int>(CallsStartingWith("CreateSoundBuffer").size());
    // A reload makes exactly one new buffer and leaves the emitter playing.
    ASSERT_TRUE(device_->ReloadEmitter(0, device_->wavePath(), true));
    EXPECT_EQ(static_cast<int>(CallsStartingWith("CreateSoundBuffer").size()), created + 1);
    EXPECT_TRUE(device_->IsEmitterPlaying(0));
}

// -- restarting and the fatal endings --

class RestartTest : public PositioningTest {
  protected:
    // Two cards are offered, so a restart can move to the other one; the emitter is loaded and
    // playing before each test.
    RestartTest() {
        driver_.AddDevice("Card A", "a.sys");
        driver_.AddDevice("Card B", "b.sys");
        MakeDevice();
        EXPECT_TRUE(device_->Open(0, nullptr));
        EXPECT_TRUE(device_->ReloadEmitter(0, WriteToneWave(), false));
    }
};

// Restarting to the device already in use only writes its log line.
TEST_F(RestartTest, RestartToTheDeviceInUseOnlyLogs) {
    driver_.ClearCalls();
    MarkLog();
    EXPECT_TRUE(device_->Restart(0));
    EXPECT_EQ(LogSinceMark(), "Restart()\r\n");
    // Not a single driver call is made: the device is neither closed nor reopened, and the emitter
    // keeps playing.
    EXPECT_EQ(driver_.Calls(), std::vector<std::string>{});
    EXPECT_TRUE(device_->IsEmitterPlaying(0));
}

// A restart to another device reopens there and loads the emitter again, so it plays on the new
// device.
TEST_F(RestartTest, RestartToAnotherDeviceReloadsTheEmitterThere) {
    ASSERT_TRUE(device_->Restart(1));
    EXPECT_EQ(device_->currentDevice(), 1u);
    EXPECT_EQ(device_->deviceIndex(), 1u);
    EXPECT_TRUE(device_->IsEmitterPlaying(0));
    EXPECT_EQ(CallsStartingWith("DirectSoundCreate8").back(), "DirectSoundCreate8 device=1");
    EXPECT_NE(Log().find("Restart()\r\nDirectSoundCreate: Card B (b.sys)\r\n"), std::string::npos);
    // Reopen keeps the device and does not reload the emitter.
    ASSERT_TRUE(device_->Reopen());
    // Reopen goes back to the device chosen by the last restart, not to device 0.
    EXPECT_EQ(CallsStartingWith("DirectSoundCreate8").back(), "DirectSoundCreate8 device=1");
    // After the reopen no emitter buffer exists until a reload makes one.
    EXPECT_FALSE(device_->emitter().buffer);
    EXPECT_TRUE(ui_.EndCodes().empty());
}

// Every fatal path ends in an error box, end code -1, a closed device and no live driver objects.
TEST_F(RestartTest, FailuresEndTheProgramWithMinusOne) {
    // What failed last, in words, and where the log is.
    const std::string details = "\n" + LogDetailsSentence();
    // The box text is a fixed opening, then the last failure in words, then where the log is.
    const std::string noDriver = std::string(kDirectSoundFailedMessage) +
                                 "\nThe sound device could not be opened: no driver is installed "
                                 "for it." +
                                 details;
    const std::string noCaps = std::string(kDirectSoundFailedMessage) +
                               "\nThe sound device's abilities could not be read: the sound "
                               "system failed without saying why." +
                               details;
    struct Case {
        const char* what;
        bool (*run)(PositionalDevice&, ScriptedSoundDriver&);
        std::string message;
    };
    for (const Case& c : {
             // Neither the device asked for nor any other opens.
             Case{"restart",
                  [](PositionalDevice&d, ScriptedSoundDriver&s) {
                      // The fourth argument picks the device; device 1 and device 0 both fail, so
                      // the restart has no device left to fall back to.
                      s.FailAt("DirectSoundCreate8", DSERR_NODRIVER, 0, 1);
                      s.FailAt("DirectSoundCreate8", DSERR_NODRIVER, 0, 0);
                      return d.Restart(1);
                  },
                  noDriver},
             Case{"reopen",
                  [](PositionalDevice&d, ScriptedSoundDriver&s) {
                      // A failing GetCaps during the reopen gives the text for caps that could not
                      // be read.
                      s.FailAt("GetCaps", DSERR_GENERIC);
                      return d.Reopen();
                  },
                  noCaps},
             Case{"reload",
                  [](PositionalDevice&d, ScriptedSoundDriver&) {
                      // A wave path that cannot be opened makes the reload fail, which is fatal
                      // here because it is not a reload of an earlier emitter.
                      return d.ReloadEmitter(0, "/nonexistent/loop1.wav", false);
                  },
                  kEmitterLoadFailedMessage + details},
         }) {
        // Each case swaps in its own driver and user interface, so its end code and boxes are not
        // mixed with the fixture's.
        test::ScriptedSoundDriverChoice scoped;
        ScriptedSoundDriver& driver = scoped.Driver();
        driver.AddDevice("Card A", "a.sys");
        driver.AddDevice("Card B", "b.sys");
        test::RecordingUserInterface ui;
        test::ScopedUserInterface scopedUi(ui);
        PositionalDevice device;
        ASSERT_TRUE(device.Open(0, nullptr));
        ASSERT_TRUE(device.ReloadEmitter(0, WriteToneWave(), false));
        EXPECT_FALSE(c.run(device, driver)) << c.what;
        ASSERT_FALSE(ui.Messages().empty()) << c.what;
        EXPECT_EQ(ui.Messages().back().text, c.message);
        EXPECT_EQ(ui.Messages().back().title, "Error...");
        EXPECT_EQ(ui.Messages().back().icon, MessageIcon::Error);
        // The single end code shows the program was ended once per failure, not once per step that
        // failed.
        EXPECT_EQ(ui.EndCodes(), std::vector<int>{-1}) << c.what;
        EXPECT_FALSE(device.IsOpen()) << c.what;
        EXPECT_EQ(driver.LiveObjects(), 0) << c.what;
    }
    // The load error for the missing wave reaches the shared log, which still holds it after the
    // cases end.
    EXPECT_NE(Log().find("ERROR: LoadEmitterFromFile (/nonexistent/loop1.wav) "),
              std::string::npos);
}

// -- dispatch by mode --

TEST_F(PositionalDeviceTest, EaxCallsGoWhereTheModeSays) {
    // Each mode is checked against the same five EAX calls, with the property-set calls that each
    // call makes.
    AddEaxDevice().HardwareBuffers(8, 8);
    // The property sets are named by their identifier strings exactly as the scripted driver
    // records them.
    const std::string eax2Listener = "set={0306A6A8-B224-11D2-99E5-0000E8D8C722} ";
    const std::string eax2Buffer = "set={0306A6A7-B224-11D2-99E5-0000E8D8C722} ";
    const std::string eax3Listener = "set={A8FA6882-B476-11D3-BDB9-00C0F02DDF87} ";
    const std::string eax3Buffer = "set={A8FA6881-B476-11D3-BDB9-00C0F02DDF87} ";
    const std::string slot0 = "set={C4D79F1E-F1AC-436B-A81D-A738E7045469} ";
    const std::string slot2 = "set={1D433B88-F0F6-4637-919F-60E7E06B5EDD} ";
    const std::string source = "set={1B86B823-22DF-4EAE-8B3C-1278CE544227} ";
    using Calls = std::vector<std::string>;
    struct Case {
        RenderMode mode;
        Calls environments, pan, occlusion, obstruction, exclusion;
    };
    // The 3D modes make no property-set calls; EAX 2 sets nothing for pan or exclusion; EAX 4 sets
    // the environments on slots 0 and 2 and applies occlusion, obstruction and exclusion to the
    // source set.
    for (const Case& c : {
             Case{RenderMode::Software3D, {}, {}, {}, {}, {}},
             Case{RenderMode::Hardware3D, {}, {}, {}, {}, {}},
             Case{RenderMode::Eax2,
                  {eax2Listener + "id=11 bytes=4 value=3"},
                  {},
                  {eax2Buffer + "id=9 bytes=4 value=-1500"},
                  {eax2Buffer + "id=7 bytes=4 value=-9000"},
                  {}},
             Case{RenderMode::Eax3,
                  {eax3Listener + "id=1 bytes=112"},
                  {eax3Listener + "id=13 bytes=12", eax3Listener + "id=16 bytes=12"},
                  {eax3Buffer + "id=11 bytes=4 value=-1500"},
                  {eax3Buffer + "id=9 bytes=4 value=-9000"},
                  {eax3Buffer + "id=15 bytes=4 value=-7000"}},
             Case{RenderMode::Eax4,
                  {slot0 + "id=65539 bytes=4 value=0", slot2 + "id=65539 bytes=4 value=-10000",
                   slot0 + "id=1 bytes=112", slot2 + "id=1 bytes=112"},
                  {slot0 + "id=16 bytes=12", slot0 + "id=13 bytes=12", slot2 + "id=16 bytes=12",
                   slot2 + "id=13 bytes=12"},
                  {source + "id=25 bytes=64"},
                  {source + "id=2 bytes=8"},
                  {source + "id=26 bytes=48"}},
         }) {
        // OpenPlaying returns a device open in the given mode with its emitter playing, so
        // buffer-level EAX calls have a target.
        PositionalDevice& device = OpenPlaying(c.mode);
        // The calls are cleared before each action, so only the property-set calls made by that
        // one action are compared.
        const auto run = [&](auto&& call) {
            driver_.ClearCalls();
            call();
            return SetCalls();
        };
        // The mode's number is printed with a failing check to tell the cases apart.
        const int mode = static_cast<int>(c.mode);
        EXPECT_EQ(run([&] { device.ApplyEnvironments(3, 4, 0.0f); }), c.environments) << mode;
        EXPECT_EQ(run([&] { device.SetReverbPan(90.0f, 0.5f, 180.0f, false); }), c.pan) << mode;
        EXPECT_EQ(run([&] { device.SetOcclusion(0.5f); }), c.occlusion) << mode;
        EXPECT_EQ(run([&] { device.SetObstruction(1.0f); }), c.obstruction) << mode;
        EXPECT_EQ(run([&] { device.SetExclusion(1.0f); }), c.exclusion) << mode;
        // This comparison relies on the two 3D modes coming before Eax2 in RenderMode; in those
        // modes the five actions make no driver calls of any kind.
        if (c.mode < RenderMode::Eax2) {
            EXPECT_EQ(driver_.Calls(), std::vector<std::string>{});
        }
        // The device is dropped so the next case's OpenPlaying starts a fresh one in its own mode.
        device_.reset();
    }
    // None of the modes shows a box for these calls, not even where a mode has nothing to set.
    EXPECT_TRUE(ui_.Messages().empty());
}

}  // namespace
}  // namespace kalvona::positioning
