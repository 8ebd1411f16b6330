/*
 * Implements the shared positioning fixture and its WAVE helpers. The constructor sends the log to
 * a fresh file in the temporary directory; the destructor destroys the device, checks that the
 * scripted driver holds no live objects and restores the previous log file name. OpenPlaying
 * chains MakeDevice, Open, both mode setters and loading the tone, then clears the driver's
 * recorded calls. SetCalls and CallsStartingWith therefore see only what the test does afterwards.
 */
#include "tests/positioning/positioning_fixture.h"

#include <cmath>
#include <fstream>
#include <numbers>

#include "platform/sound/eax/eax_property_sets.h"
#include "tests/support/wave_bytes.h"

namespace kalvona::test {

using namespace platform;

// Every request is recorded, even a refused one; the cursor moves only when `movable` is true.
bool RecordingPointer::MoveCursor(positioning::ScreenPoint position) {
    events.push_back("move " + std::to_string(position.x) + "," + std::to_string(position.y));
    if (!movable) return false;
    cursor = position;
    return true;
}

std::string WaveBytes(uint16_t channels, uint32_t rate, uint16_t bits,
                      const std::vector<uint8_t>& data, uint16_t formatTag, uint16_t blockAlign) {
    // With blockAlign 0 the block size is channels × bytes per sample rounded up: 2 channels at 16
    // bits give 4, and 1 channel at 12 bits gives (12+7)/8 = 1 × 2 = 2.
    const uint16_t align =
        blockAlign != 0 ? blockAlign : static_cast<uint16_t>(channels * ((bits + 7) / 8));
    // No pad byte after odd data: the files are taken as they come.
    return Riff(Chunk("fmt ", FormatBlock(formatTag, channels, rate, bits, align)) +
                    Chunk("data", std::string(data.begin(), data.end()), std::nullopt, false),
                std::nullopt, false);
}

// Little-endian bytes, low byte first: -2 becomes 0xFFFE, pushed as FE then FF.
std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (const int16_t sample : samples) {
        // Conversion to unsigned is modular, so negative samples keep their two's-complement bits.
        const auto value = static_cast<uint16_t>(sample);
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    return bytes;
}

// previousLog_ is read in the initialiser, before the log name is changed below.
PositioningTest::PositioningTest() : previousLog_(LogFileName()) {
    SetLogFileName(dir_.File(kPositioningLogFile));
    DeleteLog();
}

PositioningTest::~PositioningTest() {
    // The device goes first, so that the objects it opened on the driver are released before they
    // are counted.
    device_.reset();
    EXPECT_EQ(driver_.LiveObjects(), 0);
    SetLogFileName(previousLog_);
}

std::string PositioningTest::Log() const {
    return ReadFileBytes(LogFileName());
}

std::string PositioningTest::WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = dir_.File(name);
    // Binary mode writes the bytes unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string PositioningTest::WriteToneWave(const std::string& name, std::size_t frames) {
    std::vector<int16_t> tone(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // At 441 Hz and 44100 Hz one cycle is exactly 100 samples; the 12000 peak stays within
        // int16 range.
        tone[i] = static_cast<int16_t>(std::lround(
            12000.0 * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(i) / 44100.0)));
    }
    return WriteFile(name, WaveBytes(1, 44100, 16, Samples16(tone)));
}

ScriptedDevice& PositioningTest::AddEaxDevice(const std::string& description,
                                              const std::string& module) {
    // The device claims EAX levels 2 to 4.
    ScriptedDevice& device = driver_.AddDevice(description, module).SupportEax({2, 3, 4});
    // Each FX slot gets the same five slot and reverb properties.
    for (const GUID& slot : kEaxFxSlotIds) {
        for (const std::uint32_t id : {static_cast<std::uint32_t>(EAXFXSLOT_LOADEFFECT),
                                       static_cast<std::uint32_t>(EAXFXSLOT_VOLUME),
                                       static_cast<std::uint32_t>(EAXREVERB_ALLPARAMETERS),
                                       static_cast<std::uint32_t>(EAXREVERB_REFLECTIONSPAN),
                                       static_cast<std::uint32_t>(EAXREVERB_REVERBPAN)}) {
            device.Support(slot, id);
        }
    }
    for (const std::uint32_t id : {13u, 16u})
        device.Support(DSPROPSETID_EAX30_ListenerProperties, id);
    for (const std::uint32_t id : {7u, 9u}) device.Support(DSPROPSETID_EAX20_BufferProperties, id);
    for (const std::uint32_t id : {9u, 11u, 15u}) {
        device.Support(DSPROPSETID_EAX30_BufferProperties, id);
    }
    for (const std::uint32_t id : {2u, 23u, 25u, 26u, 27u}) {
        device.Support(EAXPROPERTYID_EAX40_Source, id);
    }
    return device;
}

positioning::PositionalDevice& PositioningTest::MakeDevice() {
    // Replaces, and so destroys, any device made earlier in the test.
    device_ = std::make_unique<positioning::PositionalDevice>();
    return *device_;
}

positioning::PositionalDevice& PositioningTest::OpenPlaying(positioning::RenderMode mode) {
    positioning::PositionalDevice& device = MakeDevice();
    // Index 0 is the first scripted device added.
    EXPECT_TRUE(device.Open(0, nullptr));
    device.SetMode(mode);
    device.SetEmitterMode(mode);
    EXPECT_TRUE(device.ReloadEmitter(0, WriteToneWave(), false));
    EXPECT_TRUE(device.IsEmitterPlaying(0));
    driver_.ClearCalls();
    return device;
}

std::vector<std::string> PositioningTest::SetCalls() const {
    std::vector<std::string> calls;
    for (const std::string& call : driver_.Calls()) {
        if (!call.starts_with("Set buffer=")) continue;
        // Keeps the text from "set=" on: "Set buffer=3 set={...} id=2" becomes "set={...} id=2".
        // Without " set=" the search gives npos, npos + 1 wraps to 0 and the whole call is kept.
        calls.push_back(call.substr(call.find(" set=") + 1));
    }
    return calls;
}

std::vector<std::string> PositioningTest::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> calls;
    for (const std::string& call : driver_.Calls()) {
        // Matches are kept in the order the driver recorded them.
        if (call.starts_with(prefix)) calls.push_back(call);
    }
    return calls;
}

}  // namespace kalvona::test
