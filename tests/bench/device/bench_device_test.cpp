/*
 * Drives BenchDevice against the scripted sound driver through the EngineTest fixture. Tests
 * register devices on driver_, take a BenchDevice from MakeDevice, then compare the text logged
 * since MarkLog and the string each driver call leaves in driver_.Calls(). The calls must come in
 * order: OpenDevice, then CreateTestBuffers or CreateTestBuffer, then PlayAll, AudioPass and
 * StopAll, and finally ReleaseDevice or ShutdownDevice. Most tests end by checking that
 * driver_.LiveObjects() is back to zero, which proves that release gave back every object the open
 * and the buffers made. The Rand tests run draws on fresh threads because the generator's state
 * belongs to each thread.
 */
#include "bench/device/bench_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/device/detail/bench_rand.h"
#include "platform/sound/mix_deadline.h"
#include "platform/sound/result_codes.h"
#include "tests/bench/support/engine_fixture.h"

namespace kalvona::bench {
namespace {

using namespace platform;
using test::EngineTest;

// Card A: 64 hardware mixing and 32 hardware 3D buffers, 8000 to 48000 Hz, EAX 2. (A device
// must take 8000 Hz, the dummy buffer's rate, to be listed at all.)
class BenchDeviceTest : public EngineTest {
  protected:
    // Registers Card A and makes the device over the fixture's table. It sets the log mark last,
    // so a later LogSinceMark with no new mark starts at whatever the test does next, as the
    // shutdown test relies on.
    BenchDevice& CardA() {
        driver_.AddDevice("Card A", "a.sys")
            .HardwareBuffers(64, 32)
            .Rates(8000, 48000)
            .SupportEax({2});
        BenchDevice& device = MakeDevice();
        MarkLog();
        return device;
    }
};

// Log text an open of Card A at 44100 Hz writes in every mode. The free-buffer lines repeat the
// card's 32 3D and 64 mixing buffers, and each ends in a space before the CRLF.
constexpr const char* kCardAOpenLog =
    "Fixed rate: 44100 Hz\r\n"
    "DirectSoundCreate\r\n"
    "  dwFreeHw3DAllBuffers 32 \r\n"
    "  dwFreeHw3DStaticBuffers 32 \r\n"
    "  dwFreeHw3DStreamingBuffers 32 \r\n"
    "  dwFreeHwMixingAllBuffers 64 \r\n"
    "  dwFreeHwMixingStaticBuffers 64 \r\n"
    "  dwFreeHwMixingStreamingBuffers 64 \r\n"
    " CreatePrimaryBuffer attempt\r\n"
    " Primary SetFormat() Ok\r\n";

// Opens and releases the same device once per mode. The log must be the attempt header, then the
// mode word, then the shared open text, then that mode's tail. The header ends in a space and each
// word begins with one, so two spaces separate them.
TEST_F(BenchDeviceTest, OpenDeviceLogsEveryStepOfEachMode) {
    struct Case {
        BenchMode mode;
        const char* word;
        const char* tail;
        bool listener;
        bool eax;
    };
    // Each row holds the mode, the word the log names it by, the lines added after the shared open
    // text, and whether a listener and an EAX object must exist. Only the EAX mode makes a dummy
    // buffer and the EAX2 object.
    const Case cases[] = {
        {BenchMode::Mode2D, " use2D", "", false, false},
        {BenchMode::Mode3DSoftware, " use3DSW", " Create Listener3D()\r\n", true, false},
        {BenchMode::Mode3DHardware, " use3DHW", " Create Listener3D()\r\n", true, false},
        {BenchMode::Mode3DEax, " useEAX",
         " Create Listener3D()\r\nCreate dummy buffer\r\nCreate EAX2 object\r\n", true, true},
    };
    BenchDevice& device = CardA();
    for (const Case& c : cases) {
        // Marks the log and clears the calls on every pass, so each check sees only this open.
        MarkLog();
        driver_.ClearCalls();
        EXPECT_TRUE(device.OpenDevice(nullptr, 0, 44100, c.mode).ok()) << c.word;
        EXPECT_EQ(LogSinceMark(), std::string("\r\n\r\nAttempt Device:0 Card A (a.sys) (44100) ") +
                                      c.word + "\r\n" + kCardAOpenLog + c.tail);
        EXPECT_EQ(device.HasListener(), c.listener) << c.word;
        EXPECT_EQ(device.HasEaxObject(), c.eax) << c.word;
        EXPECT_EQ(device.LiveCaps().dwSize, 96u);
        const std::vector<std::string> calls = driver_.Calls();
        // Guards the indexing of calls[4] below; the first four calls are compared exactly.
        ASSERT_GE(calls.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
                  (std::vector<std::string>{"DirectSoundCreate8 device=0", "GetCaps",
                                            "SetCooperativeLevel level=3",
                                            c.listener ? "CreateSoundBuffer flags=0x11 bytes=0"
                                                       : "CreateSoundBuffer flags=0x1 bytes=0"}));
        // Only the start and the end of the SetFormat call are fixed; the text between them is not
        // checked.
        EXPECT_TRUE(calls[4].starts_with("SetFormat ") &&
                    calls[4].ends_with("channels=2 rate=44100 bits=16"))
            << calls[4];
        device.ReleaseDevice();
        EXPECT_FALSE(device.IsOpen());
        EXPECT_FALSE(device.HasListener());
        // Release must free everything, so the next mode opens from nothing.
        EXPECT_EQ(driver_.LiveObjects(), 0) << c.word;
    }
}

// The options set on the benchmark's device reach every device it opens, and the deadline
// counter it hands out is the open device's own, when that device has a mixing loop.
TEST_F(BenchDeviceTest, DevicesOpenWithItsOptionsAndShowTheirOwnDeadlineCounter) {
    // Card B is added before Card A, so Card B is index 0 and Card A is index 1. Only Card B has a
    // mixing loop of its own.
    driver_.AddDevice("Card B", "b.sys").pacedMixing = true;  // device 0; Card A is device 1
    BenchDevice& device = CardA();
    EXPECT_EQ(device.MixDeadline(), nullptr) << "nothing open";
    ASSERT_TRUE(device.OpenDevice(nullptr, 1, 44100, BenchMode::Mode2D).ok());
    // With options never set, the open passes default mix settings and zero requested sources.
    EXPECT_EQ(driver_.LastOptions().mix, MixSettings{});
    EXPECT_EQ(driver_.LastOptions().requestedSources, 0u);
    EXPECT_EQ(device.MixDeadline(), nullptr) << "Card A has no mixing loop of its own";
    device.ReleaseDevice();

    DeviceOptions options;
    options.mix.mixRate = 48000;
    options.mix.resampler = "cubic";
    options.requestedSources = 4160;
    // deviceOptions() is assigned through the reference it returns, and the next open passes these
    // values to the driver.
    device.deviceOptions() = options;
    ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode2D).ok());
    EXPECT_EQ(driver_.LastOptions().mix, options.mix);
    EXPECT_EQ(driver_.LastOptions().requestedSources, 4160u);
    MixDeadlineCounter* counter = device.MixDeadline();
    ASSERT_NE(counter, nullptr);
    // Records one pass that ends 12 ms after its start, with 10'000'000 as the third argument.
    // Reading the counter back through MixDeadline then shows one late period, proving that the
    // counter handed out is the open device's own.
    counter->Record({}, MixDeadlineCounter::TimePoint{} + std::chrono::milliseconds(12),
                    10'000'000);
    EXPECT_EQ(device.MixDeadline()->Read().latePeriods, 1u);
    device.ReleaseDevice();
    EXPECT_EQ(device.MixDeadline(), nullptr) << "released with its device";
    EXPECT_EQ(driver_.LiveObjects(), 0);
}

// Card A takes 8000 to 48000 Hz. For example, 4000 is raised to 8000, 96000 is lowered to 48000,
// and -1 also ends at 48000. The fixed rate must show both in the log and in the last SetFormat
// call.
TEST_F(BenchDeviceTest, RatesAreClampedToTheDeviceRange) {
    struct Case {
        int requested;
        int fixed;
    };
    BenchDevice& device = CardA();
    for (const Case& c : {Case{4000, 8000}, Case{8000, 8000}, Case{22050, 22050},
                          Case{48000, 48000}, Case{96000, 48000}, Case{-1, 48000}}) {
        MarkLog();
        ASSERT_TRUE(device.OpenDevice(nullptr, 0, c.requested, BenchMode::Mode2D).ok());
        // Uses find rather than equality, because only the fixed-rate line matters here.
        EXPECT_NE(LogSinceMark().find("Fixed rate: " + std::to_string(c.fixed) + " Hz\r\n"),
                  std::string::npos)
            << c.requested;
        const std::vector<std::string> formats = CallsStartingWith({"SetFormat"});
        EXPECT_TRUE(formats.back().ends_with("rate=" + std::to_string(c.fixed) + " bits=16"))
            << formats.back();
        device.ReleaseDevice();
    }
}

// A device whose record has no rate range gets rate 0. The driver rejects SetFormat at that rate
// with DSERR_INVALIDPARAM, so the open fails.
TEST_F(BenchDeviceTest, DeviceWithoutRateRangeClampsToZeroAndFailsAtTheFormat) {
    driver_.AddDevice("Mute", "mute.sys");
    BenchDevice& device = MakeDevice();
    // As recorded for a device that reports no secondary rates at all.
    table_.devices[0].minRate = 0;
    table_.devices[0].maxRate = 0;
    MarkLog();
    EXPECT_FALSE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode2D).ok());
    const std::string log = LogSinceMark();
    // The attempt line has no line break before the rate error. The start and the end of the log
    // are checked, and the middle is left free.
    EXPECT_TRUE(
        log.starts_with("\r\n\r\nAttempt Device:0 Mute (mute.sys) (44100)  use2D"
                        "ERROR: Device Rate is 0\r\n\r\nFixed rate: 0 Hz\r\n"))
        << log;
    EXPECT_TRUE(
        log.ends_with(" Primary SetFormat() Ok\r\n"
                      "DirectSound error: Primary SetFormat DSERR_INVALIDPARAM: 80070057h\r\n"))
        << log;
    device.ReleaseDevice();
}

// A device with only EAX 1 fails an EAX open after logging the fixed rate, before any driver call,
// and stays closed.
TEST_F(BenchDeviceTest, EaxModeOnADeviceWithoutEax2CreatesNothing) {
    driver_.AddDevice("Plain", "plain.sys").SupportEax({1});
    BenchDevice& device = MakeDevice();
    MarkLog();
    driver_.ClearCalls();
    EXPECT_FALSE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode3DEax).ok());
    EXPECT_EQ(LogSinceMark(),
              "\r\n\r\nAttempt Device:0 Plain (plain.sys) (44100)  useEAX\r\n"
              "Fixed rate: 44100 Hz\r\n"
              "Device has no EAX2 support\r\n");
    EXPECT_TRUE(driver_.Calls().empty());
    EXPECT_FALSE(device.IsOpen());
}

// Each case fails one open step and expects its error as the last log line. onCall counts that
// operation's calls from 1, including those the enumeration already made. For example,
// CreateSoundBuffer at 2 is the primary buffer, made after the enumeration's dummy buffer.
TEST_F(BenchDeviceTest, EachFailingOpenStepIsLoggedAndLeavesTheRestToRelease) {
    struct Case {
        const char* operation;
        int onCall;  // the enumeration made one call of some operations already
        BenchMode mode;
        const char* lastLine;
    };
    const Case cases[] = {
        {"DirectSoundCreate8", 2, BenchMode::Mode2D,
         "DirectSound error: DirectSoundCreate DSERR_GENERIC: 80004005h\r\n"},
        {"GetCaps", 2, BenchMode::Mode2D, "DirectSound error: Caps DSERR_GENERIC: 80004005h\r\n"},
        {"SetCooperativeLevel", 1, BenchMode::Mode2D,
         "DirectSound error: Cooperative Level DSERR_GENERIC: 80004005h\r\n"},
        {"CreateSoundBuffer", 2, BenchMode::Mode2D,
         "DirectSound error: Create Primary buffer attempt DSERR_GENERIC: 80004005h\r\n"},
        {"SetFormat", 1, BenchMode::Mode2D,
         "DirectSound error: Primary SetFormat DSERR_GENERIC: 80004005h\r\n"},
        {"QueryInterface:DirectSound3DListener", 1, BenchMode::Mode3DHardware,
         "DirectSound error: QueryInterface Listener 3D DSERR_GENERIC: 80004005h\r\n"},
    };
    for (const Case& c : cases) {
        // Each case has its own scoped driver, table and device, so the call counts start fresh
        // and the fixture's driver is not touched.
        test::ScriptedSoundDriverChoice scoped;
        test::ScriptedSoundDriver& driver = scoped.Driver();
        driver.AddDevice("Card", "card.sys");
        driver.FailAt(c.operation, DSERR_GENERIC, c.onCall);
        DeviceTable table;
        BenchDevice device(table);
        MarkLog();
        EXPECT_FALSE(device.OpenDevice(nullptr, 0, 44100, c.mode).ok()) << c.operation;
        EXPECT_TRUE(LogSinceMark().ends_with(c.lastLine)) << c.operation << "\n" << LogSinceMark();
        // Release after a failed open must free whatever the open had made before the failing
        // step.
        device.ReleaseDevice();
        EXPECT_EQ(driver.LiveObjects(), 0) << c.operation;
    }
}

// Indices 1, 31, 32 and -1 name no enumerated device. Each gives an empty name, a rate of 0 and
// DSERR_NODRIVER, the driver records no call, and currentDevice stays 0.
TEST_F(BenchDeviceTest, AnIndexBeyondTheEnumeratedDevicesOpensNothing) {
    BenchDevice& device = CardA();
    driver_.ClearCalls();
    for (const int index : {1, 31, 32, -1}) {
        MarkLog();
        EXPECT_FALSE(device.OpenDevice(nullptr, index, 44100, BenchMode::Mode2D).ok());
        EXPECT_EQ(LogSinceMark(), "\r\n\r\nAttempt Device:" + std::to_string(index) +
                                      "  (44100)  use2DERROR: Device Rate is 0\r\n\r\n"
                                      "Fixed rate: 0 Hz\r\n"
                                      "DirectSoundCreate\r\n"
                                      "DirectSound error: DirectSoundCreate DSERR_NODRIVER: "
                                      "88780078h\r\n");
    }
    EXPECT_TRUE(driver_.Calls().empty());
    EXPECT_EQ(device.currentDevice(), 0);
}

// Both the open and the buffers ask for 96000 Hz, and Card A clamps that to 48000. The 16-bit mono
// format then gives 48000 × 2 = 96000 bytes per second and a block align of 2. 3D modes add flag
// 0x10 to the buffer flags.
TEST_F(BenchDeviceTest, TestBuffersHaveTheFlagsFacetsAndContentOfTheirMode) {
    struct Case {
        BenchMode mode;
        std::uint32_t flags;
        bool threeD;
        bool propertySet;
        int environmentSets;
    };
    const Case cases[] = {
        {BenchMode::Mode2D, 0x48080, false, false, 0},
        {BenchMode::Mode3DHardware, 0x48090, true, false, 0},
        {BenchMode::Mode3DEax, 0x48090, true, true, 3},
    };
    BenchDevice& device = CardA();
    for (const Case& c : cases) {
        ASSERT_TRUE(device.OpenDevice(nullptr, 0, 96000, c.mode).ok());
        driver_.ClearCalls();
        MarkLog();
        // Successful buffer creation logs nothing.
        ASSERT_TRUE(device.CreateTestBuffers(3, 96000, c.mode, false).ok());
        EXPECT_EQ(LogSinceMark(), "");
        EXPECT_EQ(device.activeBufferCount(), 3);
        EXPECT_EQ(device.activeMode(), c.mode);

        const std::vector<std::string> creations = CallsStartingWith({"CreateSoundBuffer"});
        ASSERT_EQ(creations.size(), 3u);
        char expected[96];
        std::snprintf(expected, sizeof expected,
                      "CreateSoundBuffer flags=0x%X bytes=262144 rate=48000", c.flags);
        // 262144 bytes is the whole synth pattern, whose size is checked in the pattern test.
        EXPECT_EQ(creations[0], expected);
        for (int slot = 0; slot < 3; ++slot) {
            const TestBuffer& buffer = device.Slot(slot);
            EXPECT_TRUE(buffer.buffer && buffer.buffer8);
            EXPECT_EQ(static_cast<bool>(buffer.buffer3D), c.threeD);
            EXPECT_EQ(static_cast<bool>(buffer.propertySet), c.propertySet);
            EXPECT_EQ(buffer.format.nSamplesPerSec, 48000u);
            EXPECT_EQ(buffer.format.nAvgBytesPerSec, 96000u);
            EXPECT_EQ(buffer.format.nBlockAlign, 2);
            EXPECT_EQ(buffer.format.wBitsPerSample, 16);
        }
        // Buffers are numbered across the driver's life: the newest three are the slots.
        std::vector<test::BufferSnapshot> made;
        // Scans the driver's buffer numbers for non-primary buffers made with this mode's flags,
        // expecting exactly this pass's three.
        for (int number = 0; number < 64; ++number) {
            if (auto snapshot = driver_.Buffer(number);
                snapshot && !snapshot->primary && snapshot->flags == c.flags) {
                made.push_back(*snapshot);
            }
        }
        ASSERT_EQ(made.size(), 3u);
        for (std::size_t slot = 0; slot < 3; ++slot) {
            const test::BufferSnapshot& snapshot = made[slot];
            // Every buffer must hold the synth pattern. In 3D modes it must also hold a minimum
            // distance of 0.5 and its slot's start position.
            EXPECT_TRUE(std::equal(snapshot.data.begin(), snapshot.data.end(),
                                   device.SynthPattern().begin()));
            if (c.threeD) {
                const D3DVECTOR& start = device.Slot(static_cast<int>(slot)).position;
                EXPECT_FLOAT_EQ(snapshot.minDistance, 0.5f);
                EXPECT_FLOAT_EQ(snapshot.position.x, start.x);
                EXPECT_FLOAT_EQ(snapshot.position.y, start.y);
                EXPECT_FLOAT_EQ(snapshot.position.z, start.z);
            }
        }
        // Counts Set calls writing property id 11 with the 4-byte value 25. Only the EAX mode
        // makes them, one per buffer, so three in all.
        int environmentSets = 0;
        for (const std::string& call : CallsStartingWith({"Set "})) {
            if (call.find(" id=11 bytes=4 value=25") != std::string::npos) ++environmentSets;
        }
        EXPECT_EQ(environmentSets, c.environmentSets);
        device.ReleaseDevice();
        EXPECT_EQ(driver_.LiveObjects(), 0);
    }
}

// Two CreateSoundBuffer calls come before the test buffers, so the eleventh test buffer, slot 10,
// is call 2 + 11 = 13. The failure leaves slots 0 to 9 filled and the active count at 0.
TEST_F(BenchDeviceTest, AFailureAtBufferTenOfSixteenKeepsSlotsZeroToNineUntilRelease) {
    BenchDevice& device = CardA();
    ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode2D).ok());
    // Calls so far: the enumeration's dummy buffer and the primary buffer; slot 10 is the
    // eleventh test buffer.
    driver_.FailAt("CreateSoundBuffer", DSERR_OUTOFMEMORY, 2 + 11);
    MarkLog();
    EXPECT_FALSE(device.CreateTestBuffers(16, 44100, BenchMode::Mode2D, false).ok());
    // Two spaces follow CreateSoundBuffer in the error line.
    EXPECT_EQ(LogSinceMark(),
              "DirectSound error: CreateSoundBuffer  DSERR_OUTOFMEMORY: 8007000Eh\r\n");
    for (int slot = 0; slot < 16; ++slot) {
        EXPECT_EQ(static_cast<bool>(device.Slot(slot).buffer8), slot < 10) << slot;
    }
    EXPECT_EQ(device.activeBufferCount(), 0);
    // Each test buffer counts as one live object here, so the total is one device, one primary
    // buffer and ten buffers.
    EXPECT_EQ(driver_.LiveObjects(), 1 + 1 + 10);  // device, primary, ten buffers
    device.ReleaseDevice();
    EXPECT_EQ(driver_.LiveObjects(), 0);
    EXPECT_FALSE(device.Slot(0).buffer);
}

// Fails one step of a single CreateTestBuffer into slot 0 and expects exactly one log line. A
// failure in SetMinDistance or SetPosition is logged but still leaves the buffer created.
TEST_F(BenchDeviceTest, EachFailingBufferStepIsLogged) {
    struct Case {
        const char* operation;
        int onCall;  // counted from the device's first call of that operation
        BenchMode mode;
        const char* line;
        bool created;
    };
    const Case cases[] = {
        {"QueryInterface:DirectSoundBuffer8", 0, BenchMode::Mode2D,
         "DirectSound error: Query IID_IDirectSoundBuffer8 DSERR_GENERIC: 80004005h\r\n", false},
        {"QueryInterface:DirectSound3DBuffer", 0, BenchMode::Mode3DHardware,
         "DirectSound error: Query IID_IDirectSound3DBuffer8 DSERR_GENERIC: 80004005h\r\n", false},
        // The enumeration's and the open's dummy buffers asked first.
        {"QueryInterface:KsPropertySet", 3, BenchMode::Mode3DEax,
         "DirectSound error: QueryInteface:IID_IKsPropertySet DSERR_GENERIC: 80004005h\r\n", false},
        {"Lock", 0, BenchMode::Mode2D, "DirectSound error: Lock DSERR_GENERIC: 80004005h\r\n",
         false},
        {"Unlock", 0, BenchMode::Mode2D, "DirectSound error: UnLock DSERR_GENERIC: 80004005h\r\n",
         false},
        {"SetMinDistance", 0, BenchMode::Mode3DHardware,
         "DirectSound error: SetMinDistance DSERR_GENERIC: 80004005h\r\n", true},
        {"SetPosition", 0, BenchMode::Mode3DHardware,
         "DirectSound error: SetPosition DSERR_GENERIC: 80004005h\r\n", true},
    };
    for (const Case& c : cases) {
        test::ScriptedSoundDriverChoice scoped;
        test::ScriptedSoundDriver& driver = scoped.Driver();
        driver.AddDevice("Card", "card.sys").SupportEax({2});
        driver.FailAt(c.operation, DSERR_GENERIC, c.onCall);
        DeviceTable table;
        BenchDevice device(table);
        // The open must succeed first, so that each failure hits the buffer step alone.
        ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, c.mode).ok()) << c.operation;
        MarkLog();
        EXPECT_EQ(device
                      .CreateTestBuffer(0, kSynthPatternBytes, device.SynthPattern().data(), 44100,
                                        c.mode)
                      .ok(),
                  c.created)
            << c.operation;
        EXPECT_EQ(LogSinceMark(), c.line);
        device.ReleaseDevice();
        EXPECT_EQ(driver.LiveObjects(), 0) << c.operation;
    }
}

TEST_F(BenchDeviceTest, SynthPatternWords) {
    BenchDevice& device = CardA();
    const std::span<const std::uint8_t> pattern = device.SynthPattern();
    // 262144 bytes are 65536 words of four bytes.
    ASSERT_EQ(pattern.size(), 262144u);
    struct Case {
        std::size_t word;
        std::uint8_t v;
    };
    // Each word holds one value three times followed by a zero. The chosen words fix that value at
    // both ends of the 65536 words and at points between them.
    for (const Case& c :
         {Case{0, 0}, Case{257, 1}, Case{256, 0}, Case{65535, 255}, Case{0x0F3C, 0x0C}}) {
        const std::uint8_t* bytes = pattern.data() + c.word * 4;
        EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{c.v, c.v, c.v, 0}))
            << "word " << c.word;
    }
}

// The second Play call fails with DSERR_BUFFERLOST. The error is logged, but playing stays set and
// all three buffers still get their Play call, with flag 0x1 on the first. The volume of -1000 is
// in hundredths of a decibel, so -10 dB.
TEST_F(BenchDeviceTest, PlayAllStartsAtMinusTenDecibelsAndStopAllStops) {
    BenchDevice& device = CardA();
    ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode2D).ok());
    ASSERT_TRUE(device.CreateTestBuffers(3, 44100, BenchMode::Mode2D, false).ok());
    driver_.FailAt("Play", DSERR_BUFFERLOST, 2);
    MarkLog();
    device.PlayAll();
    EXPECT_EQ(LogSinceMark(), "DirectSound error: Play  DSERR_BUFFERLOST: 88780096h\r\n");
    EXPECT_TRUE(device.playing());
    EXPECT_EQ(CallsStartingWith({"SetVolume"}).size(), 3u);
    for (const std::string& call : CallsStartingWith({"SetVolume"})) {
        EXPECT_TRUE(call.ends_with("volume=-1000")) << call;
    }
    EXPECT_EQ(CallsStartingWith({"Play"}).size(), 3u);
    EXPECT_TRUE(CallsStartingWith({"Play"})[0].ends_with("flags=0x1"));

    services_.ClearEvents();
    driver_.ClearCalls();
    // StopAll sleeps 50 ms and stops only the two buffers that started. It also leaves the active
    // count at 0.
    device.StopAll();
    EXPECT_EQ(services_.Events(), std::vector<std::string>{"Sleep 50"});
    EXPECT_FALSE(device.playing());
    EXPECT_EQ(device.activeBufferCount(), 0);
    EXPECT_EQ(CallsStartingWith({"Stop"}).size(), 2u);  // the one that failed to start stays
    device.ReleaseDevice();
}

// With zero buffers, PlayAll sets playing and makes no driver call.
TEST_F(BenchDeviceTest, NoBuffersMeansPlayAllOnlySetsPlaying) {
    BenchDevice& device = CardA();
    ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode3DHardware).ok());
    driver_.ClearCalls();
    EXPECT_TRUE(device.CreateTestBuffers(0, 44100, BenchMode::Mode3DHardware, false).ok());
    device.PlayAll();
    EXPECT_TRUE(device.playing());
    EXPECT_TRUE(driver_.Calls().empty());
    device.StopAll();
    device.ReleaseDevice();
}

TEST_F(BenchDeviceTest, ReleaseDeviceGivesEverythingBackInOrder) {
    BenchDevice& device = CardA();
    ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode3DEax).ok());
    ASSERT_TRUE(device.CreateTestBuffers(1, 44100, BenchMode::Mode3DEax, false).ok());
    device.PlayAll();
    device.StopAll();
    driver_.ClearCalls();
    // Buffer numbering comes from the enumeration's dummy, the primary and the open's dummy. The
    // test buffer has already been stopped, so release checks its status but calls no Stop. It
    // then frees each buffer's facets from the newest buffer down, and the device comes last.
    device.ReleaseDevice();
    // Buffers: 0 the enumeration's dummy, 1 the primary, 2 this dummy, 3 the test buffer.
    EXPECT_EQ(CallsStartingWith({"Release", "Stop", "GetStatus"}),
              (std::vector<std::string>{
                  "GetStatus buffer=3",
                  "Release:KsPropertySet buffer=3",
                  "Release:DirectSound3DBuffer buffer=3",
                  "Release:DirectSoundBuffer8 buffer=3",
                  "Release:DirectSoundBuffer buffer=3",
                  "Release:KsPropertySet buffer=2",
                  "Release:DirectSoundBuffer buffer=2",
                  "Release:DirectSound3DListener buffer=1",
                  "Release:DirectSoundBuffer buffer=1",
                  "Release:DirectSound8 device=0",
              }));
    EXPECT_EQ(driver_.LiveObjects(), 0);
    EXPECT_FALSE(device.HasEaxObject());
}

// Buffer 2 is the slot's buffer, after the enumeration's dummy and the primary. A playing buffer
// is stopped before its two facets are released, the newer one first.
TEST_F(BenchDeviceTest, ReleaseSlotStopsAPlaying2DBufferAndReleasesBothFacets) {
    BenchDevice& device = CardA();
    ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode2D).ok());
    ASSERT_TRUE(device.CreateTestBuffers(1, 44100, BenchMode::Mode2D, false).ok());
    device.PlayAll();
    driver_.ClearCalls();
    device.ReleaseSlot(0);
    EXPECT_EQ(driver_.Calls(), (std::vector<std::string>{
                                   "GetStatus buffer=2",
                                   "Stop buffer=2",
                                   "Release:DirectSoundBuffer8 buffer=2",
                                   "Release:DirectSoundBuffer buffer=2",
                               }));
    EXPECT_FALSE(device.Slot(0).buffer);
    device.StopAll();
    device.ReleaseDevice();
}

// A pass makes driver calls only when the mode is 3D and playing. Then it makes two listener calls
// and one SetPosition per buffer.
TEST_F(BenchDeviceTest, AudioPassMovesOnlyWhilePlayingIn3D) {
    struct Case {
        BenchMode mode;
        bool play;
        std::size_t listenerCalls;
        std::size_t bufferMoves;
    };
    BenchDevice& device = CardA();
    for (const Case& c :
         {Case{BenchMode::Mode2D, true, 0, 0}, Case{BenchMode::Mode3DHardware, false, 0, 0},
          Case{BenchMode::Mode3DHardware, true, 2, 2}, Case{BenchMode::Mode3DEax, true, 2, 2}}) {
        ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, c.mode).ok());
        ASSERT_TRUE(device.CreateTestBuffers(2, 44100, c.mode, false).ok());
        if (c.play) device.PlayAll();
        driver_.ClearCalls();
        device.AudioPass();
        const auto listener = CallsStartingWith({"Listener:"});
        const auto moves = CallsStartingWith({"SetPosition"});
        EXPECT_EQ(listener.size(), c.listenerCalls) << static_cast<int>(c.mode);
        EXPECT_EQ(moves.size(), c.bufferMoves) << static_cast<int>(c.mode);
        if (moves.size() == 2) {
            // Every buffer goes to the same point.
            EXPECT_EQ(moves[0].substr(moves[0].find(" x=")), moves[1].substr(moves[1].find(" x=")));
            EXPECT_TRUE(listener[0].starts_with("Listener:SetOrientation "));
            EXPECT_TRUE(listener[0].find(" top=-0,-1,0 apply=0") != std::string::npos)
                << listener[0];
        }
        device.StopAll();
        device.ReleaseDevice();
    }
}

// Each new thread begins at the same first five values, so the state is kept per thread and does
// not carry over from one thread to the next.
TEST(BenchRand, EveryThreadStartsTheClassicSequence) {
    const std::vector<int> classic = {41, 18467, 6334, 26500, 19169};
    std::vector<int> first;
    std::vector<int> second;
    std::thread([&first] {
        for (int i = 0; i < 5; ++i) first.push_back(Rand());
    }).join();
    std::thread([&second] {
        for (int i = 0; i < 5; ++i) second.push_back(Rand());
    }).join();
    EXPECT_EQ(first, classic);
    EXPECT_EQ(second, classic);
}

TEST(BenchRand, KeepsTheClassicSequenceFarIntoIt) {
    // Draws 99,996 to 100,000 of a thread: the state has wrapped 2^32 many times by then.
    std::vector<int> late;
    std::thread([&late] {
        for (int i = 0; i < 99995; ++i) Rand();
        for (int i = 0; i < 5; ++i) late.push_back(Rand());
    }).join();
    // These values fix draws 99,996 to 100,000 of a thread.
    EXPECT_EQ(late, (std::vector<int>{31777, 5801, 4280, 5253, 1629}));
}

TEST_F(BenchDeviceTest, StartPositionsAreTheSameInEveryRunAndInsideTheCube) {
    driver_.AddDevice("Card", "card.sys");
    // Each run of the program draws them on a fresh main thread.
    auto startPositions = [] {
        std::vector<float> positions;
        std::thread([&positions] {
            DeviceTable table;
            BenchDevice device(table);
            for (int slot = 0; slot < BenchDevice::kSlotCount; ++slot) {
                const D3DVECTOR& p = device.Slot(slot).position;
                positions.insert(positions.end(), {p.x, p.y, p.z});
            }
        }).join();
        return positions;
    };
    const std::vector<float> first = startPositions();
    EXPECT_EQ(first, startPositions());
    // 128 slots with three coordinates each.
    ASSERT_EQ(first.size(), 3u * 128u);
    // The first draw, 41, maps from 0..32767 onto -1..1: 41 / 32767 × 2 - 1 ≈ -0.9975.
    EXPECT_FLOAT_EQ(first[0], 41.0f / 32767.0f * 2.0f - 1.0f);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](float v) { return v >= -1 && v <= 1; }));
}

// A capacity run's extra slots leave the generator alone: with 256 slots the first 128 get
// the same start positions as ever and the next draw is the same, so every ordinary test
// after it moves its buffers as before. The extra slots lie inside the cube, apart.
TEST_F(BenchDeviceTest, ExtraSlotsKeepTheStartPositionsOfTheOrdinaryOnes) {
    driver_.AddDevice("Card", "card.sys");
    struct Drawn {
        std::vector<float> positions;
        int nextDraw = 0;
    };
    // Runs on a new thread so that each call starts the generator afresh. After SetSlotCount and
    // ResetSlots it records the positions and the next draw.
    auto draw = [](int slots) {
        Drawn drawn;
        std::thread([&drawn, slots] {
            DeviceTable table;
            BenchDevice device(table);
            device.SetSlotCount(slots);
            device.ResetSlots();
            for (int slot = 0; slot < device.SlotCount(); ++slot) {
                const D3DVECTOR& p = device.Slot(slot).position;
                drawn.positions.insert(drawn.positions.end(), {p.x, p.y, p.z});
            }
            // An equal next draw for both slot counts shows that the extra slots took no values
            // from the generator.
            drawn.nextDraw = Rand();
        }).join();
        return drawn;
    };
    const Drawn ordinary = draw(BenchDevice::kSlotCount);
    const Drawn widened = draw(256);
    ASSERT_EQ(ordinary.positions.size(), 3u * 128u);
    ASSERT_EQ(widened.positions.size(), 3u * 256u);
    EXPECT_TRUE(std::equal(ordinary.positions.begin(), ordinary.positions.end(),
                           widened.positions.begin()));
    EXPECT_EQ(ordinary.nextDraw, widened.nextDraw);
    EXPECT_TRUE(std::all_of(widened.positions.begin(), widened.positions.end(),
                            [](float v) { return v >= -1 && v <= 1; }));
    // Slots 128 and 129, the first two extra ones, must not share a point.
    EXPECT_NE(std::vector<float>(widened.positions.begin() + 3 * 128,
                                 widened.positions.begin() + 3 * 129),
              std::vector<float>(widened.positions.begin() + 3 * 129,
                                 widened.positions.begin() + 3 * 130));
    // Fewer than the ordinary slots are never given.
    BenchDevice& device = MakeDevice();
    // A count below kSlotCount is raised to kSlotCount.
    device.SetSlotCount(16);
    EXPECT_EQ(device.SlotCount(), BenchDevice::kSlotCount);
}

TEST_F(BenchDeviceTest, ShutdownLogsDoneAndFreesTheSignals) {
    BenchDevice& device = CardA();
    ASSERT_TRUE(device.OpenDevice(nullptr, 0, 44100, BenchMode::Mode2D).ok());
    // No new mark is set, so the log starts at CardA's mark. It must hold the whole open followed
    // by "Done()". Shutdown also empties the pattern, closes the device and frees every driver
    // object.
    device.ShutdownDevice();
    EXPECT_EQ(LogSinceMark(),
              std::string("\r\n\r\nAttempt Device:0 Card A (a.sys) (44100)  use2D\r\n") +
                  kCardAOpenLog + "Done()\r\n");
    EXPECT_TRUE(device.SynthPattern().empty());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(driver_.LiveObjects(), 0);
}

}  // namespace
}  // namespace kalvona::bench
