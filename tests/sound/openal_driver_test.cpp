// The driver as programs meet it: GUID texts, the driver list and the driver in force, the
// device list and opening devices. The test main selects OpenAL Soft's null output, so the
// system's device list is OpenAL Soft's "No Output" device.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sound/direct_sound.h"
#include "platform/sound/openal_diagnostics.h"
#include "platform/sound/sound_drivers.h"
#include "tests/sound/sound_test_support.h"

namespace kalvona::platform {
namespace {

// One enumeration callback's arguments. hasGuid tells the primary entry's null GUID pointer apart
// from a real GUID, which is copied into guid.
struct Entry {
    bool hasGuid = false;
    GUID guid;
    std::string description;
    std::string module;
};

// Gathers every entry, since the callback returns true to ask for the next. A failed enumeration
// fails the test but still returns what was gathered.
std::vector<Entry> Enumerate() {
    std::vector<Entry> entries;
    EXPECT_EQ(
        DirectSoundEnumerate([&](const GUID* guid, const char* description, const char* module) {
            entries.push_back(
                {guid != nullptr, guid != nullptr ? *guid : GUID{}, description, module});
            return true;
        }),
        DS_OK);
    return entries;
}

TEST(GuidText, RoundTripsAndRejectsMalformedText) {
    const GUID guid{0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
    // The text form is upper-case hex in 8-4-4-4-12 groups inside braces. The null GUID prints as
    // all zeros.
    EXPECT_EQ(GuidToString(guid), "{0306A6A8-B224-11D2-99E5-0000E8D8C722}");
    EXPECT_EQ(GuidToString(GUID{}), "{00000000-0000-0000-0000-000000000000}");

    struct Case {
        const char* text;
        bool valid;
    };
    // Lower case parses and the braces may be left out, but only as a pair. A missing brace, a
    // short last group, a wrong separator, a non-hex digit or empty text all fail.
    for (const Case& c : {Case{"{0306A6A8-B224-11D2-99E5-0000E8D8C722}", true},
                          Case{"0306a6a8-b224-11d2-99e5-0000e8d8c722", true},
                          Case{"{0306A6A8-B224-11D2-99E5-0000E8D8C722", false},
                          Case{"0306A6A8-B224-11D2-99E5-0000E8D8C722}", false},
                          Case{"{0306A6A8-B224-11D2-99E5-0000E8D8C72}", false},
                          Case{"{0306A6A8+B224-11D2-99E5-0000E8D8C722}", false},
                          Case{"{0306A6A8-B224-11D2-99E5-0000E8D8C7G2}", false}, Case{"", false}}) {
        // data1 starts as all ones so that a failed parse is shown to leave the GUID untouched.
        GUID parsed{0xFFFFFFFF};
        EXPECT_EQ(GuidFromString(c.text, parsed), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed, guid) << c.text;
        } else {
            EXPECT_EQ(parsed.data1, 0xFFFFFFFFu) << c.text << " changed the GUID";
        }
    }
}

// A driver that only counts what it is asked.
class CountingDriver : public SoundDriver {
  public:
    // Counts each call and fails it with DSERR_GENERIC, so a caller can tell that this driver
    // served the call.
    HRESULT Enumerate(const DSEnumCallback&) override {
        ++enumerations;
        return DSERR_GENERIC;
    }
    // Never makes a device: it nulls the out pointer and returns DSERR_NODRIVER.
    HRESULT Create(const GUID*, IDirectSound8** device) override {
        *device = nullptr;
        return DSERR_NODRIVER;
    }
    int enumerations = 0;
};

constexpr const char* kCountingDriverName = "counting";

// Lists the counting driver once per process (the list keeps what was registered).
void ListCountingDriver() {
    // The function-local static registers only once per process, so every test can call this
    // first, in any order.
    static const bool listed =
        RegisterSoundDriver(kCountingDriverName, [] { return std::make_unique<CountingDriver>(); });
    ASSERT_TRUE(listed);
}

TEST(SoundDriverList, BuiltInDriverFirstThenRegisteredOnes) {
    ListCountingDriver();
    const std::vector<std::string> names = SoundDriverNames();
    // At least three drivers: the built-in one, the scripted one and the counting one.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), kOpenAlSoftDriverName);
    EXPECT_EQ(std::string(kDefaultSoundDriverName), kOpenAlSoftDriverName);
    // The test main lists the scripted driver before any test runs.
    EXPECT_EQ(names[1], "scripted");
    EXPECT_EQ(names.back(), kCountingDriverName);
}

TEST(SoundDriverList, RefusesEmptyAndTakenNamesAndEmptyMakers) {
    ListCountingDriver();
    const auto maker = [] { return std::make_unique<CountingDriver>(); };
    EXPECT_FALSE(RegisterSoundDriver("", maker));
    EXPECT_FALSE(RegisterSoundDriver(kOpenAlSoftDriverName, maker));
    EXPECT_FALSE(RegisterSoundDriver(kCountingDriverName, maker));
    EXPECT_FALSE(RegisterSoundDriver("no maker", nullptr));
    const std::vector<std::string> names = SoundDriverNames();
    // Neither the refused re-registration nor the refused null maker adds an entry.
    EXPECT_EQ(std::count(names.begin(), names.end(), kCountingDriverName), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "no maker"), 0);
}

TEST(SoundDriverList, MakesAFreshDriverByNameAndNothingForUnknownNames) {
    // Each call builds a new driver, not the one in force. An unknown name gives null from
    // MakeSoundDriver but throws from a scoped choice.
    const std::unique_ptr<SoundDriver> made = MakeSoundDriver(kOpenAlSoftDriverName);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made.get(), &CurrentSoundDriver());
    EXPECT_EQ(MakeSoundDriver("no such driver"), nullptr);
    EXPECT_THROW(ScopedSoundDriverChoice("no such driver"), std::invalid_argument);
}

TEST(SoundDriverList, ChosenDriverServesUntilTheChoiceEndsAndChoicesNest) {
    ListCountingDriver();
    SoundDriver& openAl = CurrentSoundDriver();
    // Programs choose nothing: the default is the OpenAL Soft driver.
    EXPECT_EQ(Enumerate().back().module, openal::kSoftwareRendererModule);
    {
        ScopedSoundDriverChoice outer(kCountingDriverName);
        // The choice makes its own driver, and that driver is current for the choice's lifetime.
        auto& counting = dynamic_cast<CountingDriver&>(outer.Driver());
        EXPECT_EQ(&CurrentSoundDriver(), &counting);
        EXPECT_EQ(DirectSoundEnumerate([](const GUID*, const char*, const char*) { return true; }),
                  DSERR_GENERIC);
        Ref<IDirectSound8> device;
        EXPECT_EQ(DirectSoundCreate8(nullptr, device), DSERR_NODRIVER);
        EXPECT_FALSE(device);
        {
            // Each choice makes a driver of its own.
            ScopedSoundDriverChoice inner(kCountingDriverName);
            EXPECT_NE(&inner.Driver(), &counting);
            EXPECT_EQ(&CurrentSoundDriver(), &inner.Driver());
            DirectSoundEnumerate([](const GUID*, const char*, const char*) { return true; });
            // Only the inner driver's count moves. The outer one keeps its single enumeration from
            // above.
            EXPECT_EQ(dynamic_cast<CountingDriver&>(inner.Driver()).enumerations, 1);
        }
        EXPECT_EQ(&CurrentSoundDriver(), &counting);
        EXPECT_EQ(counting.enumerations, 1);
    }
    // Ending each choice restores the driver in force before it, back to the OpenAL Soft one.
    EXPECT_EQ(&CurrentSoundDriver(), &openAl);
}

TEST(OpenAlEnumeration, PrimaryEntryFirstSystemDevicesThenSoftwareRendererLast) {
    const std::vector<Entry> entries = Enumerate();
    // Three entries with the null output selected: the primary entry without a GUID, OpenAL Soft's
    // No Output device, then the software renderer.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].hasGuid);
    EXPECT_EQ(entries[0].description, "Primary Sound Driver");
    EXPECT_EQ(entries[0].module, "");
    EXPECT_TRUE(entries[1].hasGuid);
    EXPECT_EQ(entries[1].description, "No Output");
    EXPECT_EQ(entries[1].module, "OpenAL Soft");
    EXPECT_TRUE(entries[2].hasGuid);
    EXPECT_EQ(entries[2].description, "No audio output (software renderer)");
    EXPECT_EQ(entries[2].module, "kalvona-soft");
}

TEST(OpenAlEnumeration, GuidsAreDistinctAndTheSameInEveryRun) {
    const std::vector<Entry> first = Enumerate();
    const std::vector<Entry> second = Enumerate();
    ASSERT_EQ(first.size(), second.size());
    std::set<std::string> distinct;
    // Starts at 1 to skip the primary entry, which has no GUID.
    for (std::size_t i = 1; i < first.size(); ++i) {
        EXPECT_EQ(first[i].guid, second[i].guid);
        EXPECT_FALSE(first[i].guid.IsNull());
        distinct.insert(GuidToString(first[i].guid));
    }
    EXPECT_EQ(distinct.size(), first.size() - 1);
    // Derived from the names alone, so these never change between runs or machines.
    EXPECT_EQ(GuidToString(first[1].guid), "{57108F47-B312-8A76-ADEF-01F73C921F11}");
    EXPECT_EQ(GuidToString(first[2].guid), "{554498ED-0C32-833B-A4A0-3AFFFE0C1414}");
}

TEST(OpenAlEnumeration, CallbackEndsTheEnumeration) {
    int calls = 0;
    // Returning false after the first entry stops the enumeration, which still reports DS_OK.
    EXPECT_EQ(DirectSoundEnumerate([&](const GUID*, const char*, const char*) {
                  ++calls;
                  return false;
              }),
              DS_OK);
    EXPECT_EQ(calls, 1);
}

TEST(OpenAlCreate, OpensEveryListedDeviceAndTheDefaultAndRefusesUnknownGuids) {
    for (const Entry& entry : Enumerate()) {
        Ref<IDirectSound8> device;
        // The primary entry is opened through a null GUID pointer, and every other entry through
        // its own GUID.
        EXPECT_EQ(DirectSoundCreate8(entry.hasGuid ? &entry.guid : nullptr, device), DS_OK)
            << entry.description;
        EXPECT_TRUE(device);
    }
    GUID unknown{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    Ref<IDirectSound8> device;
    EXPECT_EQ(DirectSoundCreate8(&unknown, device), DSERR_NODRIVER);
    EXPECT_FALSE(device);
    // Each device opened in the loop is released at the end of its iteration, and an unknown GUID
    // creates nothing, so no OpenAL object remains.
    EXPECT_EQ(LiveOpenAlObjects(), OpenAlObjectCounts{});
}

TEST(OpenAlCreate, DevicesOpenSideBySide) {
    Ref<IDirectSound8> system;
    Ref<IDirectSound8> renderer;
    ASSERT_EQ(DirectSoundCreate8(nullptr, system), DS_OK);
    test::OpenSoftwareRenderer(renderer);
    // Both devices' objects are live side by side before any buffer exists.
    EXPECT_EQ(LiveOpenAlObjects(), (OpenAlObjectCounts{2, 2, 0, 0}));
    // A buffer on each, used alternately: each call makes its own device's context current.
    ASSERT_EQ(system->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    Ref<IDirectSoundBuffer8> a =
        test::MakeMonoBuffer(*system.get(), DSBCAPS_CTRLVOLUME, {1, 2, 3, 4});
    Ref<IDirectSoundBuffer8> b = test::MakeMonoBuffer(*renderer.get(), DSBCAPS_CTRLVOLUME, {1, 2});
    ASSERT_TRUE(a && b);
    // a, then b, then a again, so switching back to the first device's context is checked as well.
    for (IDirectSoundBuffer8* buffer : {a.get(), b.get(), a.get()}) {
        EXPECT_EQ(buffer->SetVolume(-600), DS_OK);
        EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        std::uint32_t status = 0;
        EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
        EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    }
    EXPECT_EQ(LiveOpenAlObjects(), (OpenAlObjectCounts{2, 2, 2, 2}));
}

}  // namespace
}  // namespace kalvona::platform
