/*
 * Checks how EnumerateDevices fills a DeviceTable from the scripted driver and what it logs. The
 * tests cover each record's fields, the order of calls made per device, and which failures skip a
 * device and which end the run. They also cover the caps on buffer and device counts, EAX probing
 * per level, the beep on an exception and the cutting of long names. The fixture sends the log to
 * a temp file that Enumerate reads back, records beeps in place of sounding them, and checks in
 * TearDown that no driver object is left alive.
 */
#include "bench/device/device_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/dummy_buffer.h"
#include "common/log.h"
#include "platform/system/linux_system_services.h"
#include "tests/support/scripted_sound_driver.h"
#include "tests/support/temp_dir.h"

namespace kalvona::bench {
namespace {

using namespace platform;
using test::ScriptedSoundDriver;

// Records each beep's frequency and duration instead of making a sound, so the exception test can
// compare them.
struct RecordingBeeps : LinuxSystemServices {
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override {
        beeps.push_back({frequencyHz, durationMs});
    }
    std::vector<std::pair<uint32_t, uint32_t>> beeps;
};

class DeviceTableTest : public ::testing::Test {
  protected:
    // Saves the log file name and points logging at the temp directory; TearDown restores the
    // saved name.
    void SetUp() override {
        previousLog_ = LogFileName();
        SetLogFileName(dir_.File("KalvonaBench.log"));
    }
    void TearDown() override {
        SetLogFileName(previousLog_);
        // Checks only the fixture's driver; tests that loop over cases check their own scoped
        // drivers.
        EXPECT_EQ(driver_.LiveObjects(), 0);
    }

    // Enumerates into a fresh table and returns the log.
    std::string Enumerate() {
        // Deletes the log so the text returned holds only this enumeration.
        DeleteLog();
        // A fresh table makes each call start from an empty table.
        table_ = std::make_unique<DeviceTable>();
        EnumerateDevices(*table_);
        return test::ReadFileBytes(LogFileName());
    }
    const DeviceInfo& Record(int index) const {
        return table_->devices[static_cast<std::size_t>(index)];
    }

    test::TempDir dir_;
    std::string previousLog_;
    RecordingBeeps services_;
    // Members are built in declaration order, so services_ exists before this scope installs it,
    // and scopedDriver_ exists before driver_ binds to it.
    ScopedSystemServices scopedServices_{services_};
    test::ScriptedSoundDriverChoice scopedDriver_;
    ScriptedSoundDriver& driver_ = scopedDriver_.Driver();
    std::unique_ptr<DeviceTable> table_;
};

TEST_F(DeviceTableTest, TwoDevicesAreRecordedAndLogged) {
    // A primary driver entry listed first is skipped. Card A therefore becomes record 0 while it
    // is driver device 1, which is why its guid comes from Device(1).
    driver_.AddPrimaryDriverEntry();
    driver_.AddDevice("Card A", "a.sys")
        .HardwareBuffers(64, 32)
        .Rates(4000, 96000)
        .SupportEax({1, 2});
    driver_.AddDevice("Card B", "b.sys");

    // Each device line gives the capped mixing and 3D counts and the EAX 2 flag; the run ends with
    // the Ok line and an empty line.
    EXPECT_EQ(Enumerate(),
              "Enumerating:\r\n"
              "Device0: Card A (a.sys)  buffers: 64, buffers3d 32, haveEAX2: 1\r\n"
              "Device1: Card B (b.sys)  buffers: 0, buffers3d 0, haveEAX2: 0\r\n"
              "DirectSoundEnumerate: Ok\r\n\r\n");

    ASSERT_EQ(table_->deviceCount, 2);
    const DeviceInfo& a = Record(0);
    EXPECT_EQ(a.guid, *driver_.Device(1).guid);
    EXPECT_STREQ(a.displayName, "Card A (a.sys)");
    EXPECT_STREQ(a.description, "Card A");
    EXPECT_EQ(a.hwMixingBuffers, 64u);
    EXPECT_EQ(a.hw3DBuffers, 32u);
    EXPECT_EQ(a.minRate, 4000u);
    EXPECT_EQ(a.maxRate, 96000u);
    EXPECT_TRUE(a.eax1);
    EXPECT_TRUE(a.eax2);
    EXPECT_FALSE(a.eax3);
    EXPECT_FALSE(a.eax4);
    EXPECT_EQ(a.caps.dwSize, 96u);
    EXPECT_EQ(a.caps.dwMaxHw3DAllBuffers, 32u);
    EXPECT_STREQ(Record(1).displayName, "Card B (b.sys)");

    // Per device: open, ask, make the dummy buffer, probe EAX 2, 3, 1, 4, release in order.
    std::vector<std::string> steps;
    // Merges runs of QuerySupport calls for the same property set into one step. The 42 characters
    // kept are "set=" and a braced 38-character GUID.
    for (const std::string& line : driver_.Calls()) {
        if (line.starts_with("QuerySupport")) {
            const std::string set = line.substr(line.find("set="), 42);
            if (steps.back() != set) steps.push_back(set);
        } else {
            steps.push_back(line);
        }
    }
    // The first eleven steps cover Card A: open, caps, dummy buffer, property set, probes in the
    // order EAX 2, 3, 1, 4, and then the release of the property set and the buffer. The device
    // itself is released after them.
    const std::vector<std::string> firstDevice(steps.begin(), steps.begin() + 11);
    EXPECT_EQ(firstDevice, (std::vector<std::string>{
                               "DirectSoundEnumerate",
                               "DirectSoundCreate8 device=1",
                               "GetCaps",
                               "CreateSoundBuffer flags=0x12 bytes=40 rate=8000",
                               "QueryInterface:KsPropertySet buffer=0",
                               "set={0306A6A8-B224-11D2-99E5-0000E8D8C722}",  // EAX 2
                               "set={A8FA6882-B476-11D3-BDB9-00C0F02DDF87}",  // EAX 3: no
                               "set={4A4E6FC1-C341-11D1-B73A-444553540000}",  // EAX 1
                               "set={1D4870AD-0DEF-43C0-A40C-523632296342}",  // EAX 4: no
                               "Release:KsPropertySet buffer=0",
                               "Release:DirectSoundBuffer buffer=0",
                           }));
    EXPECT_EQ(steps[11], "Release:DirectSound8 device=1");
}

TEST_F(DeviceTableTest, DummyBufferHasTheFixedFormat) {
    driver_.AddDevice("Card", "card.sys");
    Ref<IDirectSound8> device;
    // Calls CreateDummyBuffer directly on a newly made device, so the dummy is driver buffer 0.
    ASSERT_EQ(DirectSoundCreate8(nullptr, device), DS_OK);
    Ref<IDirectSoundBuffer> buffer;
    Ref<IKsPropertySet> properties;
    ASSERT_TRUE(CreateDummyBuffer(*device.get(), buffer, properties).ok());
    ASSERT_TRUE(properties);
    const auto dummy = driver_.Buffer(0);
    ASSERT_TRUE(dummy);
    EXPECT_EQ(dummy->flags, 0x12u);
    // 40 bytes of 8-bit mono at 8000 Hz last 40 / 8000 = 5 ms.
    EXPECT_EQ(dummy->data.size(), 40u);
    const WAVEFORMATEX& f = dummy->format;
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 8000u);
    EXPECT_EQ(f.nAvgBytesPerSec, 8000u);
    EXPECT_EQ(f.nBlockAlign, 1);
    EXPECT_EQ(f.wBitsPerSample, 8);
}

TEST_F(DeviceTableTest, PrimaryDriverEntryAloneGivesAnEmptyTable) {
    driver_.AddPrimaryDriverEntry();
    // A lone primary entry gives only the header and the Ok line, with no device.
    EXPECT_EQ(Enumerate(), "Enumerating:\r\nDirectSoundEnumerate: Ok\r\n\r\n");
    EXPECT_EQ(table_->deviceCount, 0);
}

TEST_F(DeviceTableTest, PrimaryDriverEntryAfterADeviceEndsTheEnumeration) {
    driver_.AddDevice("Card A", "a.sys");
    driver_.AddPrimaryDriverEntry();
    driver_.AddDevice("Card B", "b.sys");
    // Card B, listed after the primary entry, is never recorded.
    Enumerate();
    EXPECT_EQ(table_->deviceCount, 1);
}

TEST_F(DeviceTableTest, HardwareCountsAreCutTo128) {
    // The record caps both counts at 128 while its caps struct keeps the driver's 300.
    driver_.AddDevice("Card", "card.sys").HardwareBuffers(300, 300);
    Enumerate();
    ASSERT_EQ(table_->deviceCount, 1);
    EXPECT_EQ(Record(0).hwMixingBuffers, 128u);
    EXPECT_EQ(Record(0).hw3DBuffers, 128u);
    EXPECT_EQ(Record(0).caps.dwFreeHw3DAllBuffers, 300u);
}

TEST_F(DeviceTableTest, DeviceThatCannotBeOpenedOrAskedIsSkipped) {
    struct Case {
        const char* operation;
        std::string line;
    };
    const Case cases[] = {
        {"DirectSoundCreate8",
         "DirectSound error: EnumerateDirectSoundCreate DSERR_NODRIVER: 88780078h"},
        {"GetCaps", "DirectSound error: EnumeratingCaps DSERR_NODRIVER: 88780078h"},
    };
    // The failure hits Card B, at driver index 1. It is logged under Device1 and skipped, so Card
    // C takes the same log number and record 1 while keeping its own guid from driver device 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        test::ScriptedSoundDriverChoice scoped;
        ScriptedSoundDriver& driver = scoped.Driver();
        driver.AddDevice("Card A", "a.sys");
        driver.AddDevice("Card B", "b.sys").HardwareBuffers(8, 8).SupportEax({2});
        driver.AddDevice("Card C", "c.sys");
        driver.FailAt(c.operation, DSERR_NODRIVER, 0, 1);

        EXPECT_EQ(Enumerate(),
                  "Enumerating:\r\n"
                  "Device0: Card A (a.sys)  buffers: 0, buffers3d 0, haveEAX2: 0\r\n"
                  "Device1: " +
                      c.line +
                      "\r\n"
                      "Device1: Card C (c.sys)  buffers: 0, buffers3d 0, haveEAX2: 0\r\n"
                      "DirectSoundEnumerate: Ok\r\n\r\n");
        EXPECT_EQ(table_->deviceCount, 2);
        EXPECT_STREQ(Record(1).description, "Card C");
        EXPECT_EQ(Record(1).guid, *driver.Device(2).guid);
        EXPECT_EQ(driver.LiveObjects(), 0);
    }
}

TEST_F(DeviceTableTest, DeviceWithoutDummyBufferOrPropertySetEndsTheEnumeration) {
    struct Case {
        const char* operation;
        std::string line;
    };
    const Case cases[] = {
        {"CreateSoundBuffer", "DirectSound error: CreateDummy DSERR_OUTOFMEMORY: 8007000Eh"},
        {"QueryInterface:KsPropertySet",
         "DirectSound error: QueryInteface:IID_IKsPropertySet DSERR_OUTOFMEMORY: 8007000Eh"},
    };
    // When the dummy buffer or its property set fails on Card B, the run ends there. Card C is
    // never opened, so DirectSoundCreate8 is called only twice, and the objects made for Card B
    // are still released.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        test::ScriptedSoundDriverChoice scoped;
        ScriptedSoundDriver& driver = scoped.Driver();
        driver.AddDevice("Card A", "a.sys");
        driver.AddDevice("Card B", "b.sys");
        driver.AddDevice("Card C", "c.sys");
        driver.FailAt(c.operation, DSERR_OUTOFMEMORY, 0, 1);

        EXPECT_EQ(Enumerate(),
                  "Enumerating:\r\n"
                  "Device0: Card A (a.sys)  buffers: 0, buffers3d 0, haveEAX2: 0\r\n"
                  "Device1: " +
                      c.line +
                      "\r\n"
                      "DirectSoundEnumerate: Ok\r\n\r\n");
        EXPECT_EQ(table_->deviceCount, 1);
        EXPECT_EQ(driver.CallCount("DirectSoundCreate8"), 2);
        EXPECT_EQ(driver.LiveObjects(), 0);
    }
}

TEST_F(DeviceTableTest, EachEaxLevelIsProbedOnItsOwn) {
    // A device with a single level finds exactly that level, so no probe depends on another. The
    // full device, lacking its first property, must report three levels.
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE(level);
        test::ScriptedSoundDriverChoice scoped;
        ScriptedSoundDriver& driver = scoped.Driver();
        driver.AddDevice("Card", "card.sys").SupportEax({level});
        driver.AddDevice("Card without", "card.sys").SupportEax({1, 2, 3, 4});
        auto& all = driver.Device(1);
        all.properties.erase(all.properties.begin());  // one property less breaks one level
        Enumerate();
        ASSERT_EQ(table_->deviceCount, 2);
        const DeviceInfo& d = Record(0);
        EXPECT_EQ((std::vector<bool>{d.eax1, d.eax2, d.eax3, d.eax4}),
                  (std::vector<bool>{level == 1, level == 2, level == 3, level == 4}));
        const DeviceInfo& e = Record(1);
        EXPECT_EQ(e.eax1 + e.eax2 + e.eax3 + e.eax4, 3);
    }
}

TEST_F(DeviceTableTest, TableStopsAt32Devices) {
    for (int i = 0; i < 40; ++i) {
        driver_.AddDevice("Card " + std::to_string(i), "card.sys");
    }
    // Only 32 of the 40 devices are opened, so enumeration stops opening devices once the table is
    // full.
    Enumerate();
    EXPECT_EQ(table_->deviceCount, 32);
    EXPECT_STREQ(Record(31).description, "Card 31");
    EXPECT_EQ(driver_.CallCount("DirectSoundCreate8"), 32);
}

TEST_F(DeviceTableTest, EnumerationFailureAndExceptionAreLogged) {
    driver_.AddDevice("Card A", "a.sys");
    driver_.AddDevice("Card B", "b.sys");
    // A failed DirectSoundEnumerate is logged and followed by the Ok line anyway, without a beep.
    driver_.FailAt("DirectSoundEnumerate", DSERR_GENERIC, 1);
    EXPECT_EQ(Enumerate(),
              "Enumerating:\r\n"
              "DirectSound error: DirectSoundEnumerate DSERR_GENERIC: 80004005h\r\n"
              "DirectSoundEnumerate: Ok\r\n\r\n");
    EXPECT_TRUE(services_.beeps.empty());

    // The second GetCaps call, Card B's, throws. The exception message joins the Ok line with no
    // break, the table ends with no devices, and a single 1000 Hz, 10 ms beep is made.
    driver_.ThrowAt("GetCaps", 2);
    EXPECT_EQ(Enumerate(),
              "Enumerating:\r\n"
              "Device0: Card A (a.sys)  buffers: 0, buffers3d 0, haveEAX2: 0\r\n"
              "Device1: Exception during Enumeration processDirectSoundEnumerate: Ok\r\n\r\n");
    EXPECT_EQ(table_->deviceCount, 0);
    EXPECT_EQ(services_.beeps, (std::vector<std::pair<uint32_t, uint32_t>>{{1000, 10}}));
}

TEST_F(DeviceTableTest, LongNamesAreCutBetweenCharacters) {
    // 127 two-byte characters fill 254 bytes; the next one would end past byte 255.
    std::string accents;
    for (int i = 0; i < 130; ++i) accents += "\xC3\xA9";  // é
    driver_.AddDevice(accents, "card.sys");
    // The display name of record 1 is "Card (" followed by 300 characters, and it is cut to 255
    // bytes: 6 for "Card (" and 249 for the name. The two-byte names stop at 254 bytes instead.
    driver_.AddDevice("Card", std::string(300, 'm'));
    Enumerate();
    ASSERT_EQ(table_->deviceCount, 2);
    EXPECT_EQ(std::strlen(Record(0).description), 254u);
    EXPECT_EQ(std::string(Record(0).description), accents.substr(0, 254));
    EXPECT_EQ(std::strlen(Record(0).displayName), 254u);
    const std::string cut = Record(1).displayName;
    EXPECT_EQ(cut, "Card (" + std::string(249, 'm'));
}

}  // namespace
}  // namespace kalvona::bench
