/*
 * Tests EaxSupport against a scripted sound driver. Each test scripts which EAX properties the
 * card answers before calling Open, which creates a device, a 3D buffer and the buffer's property
 * set. The tests then check the results of HasEax1 to HasEax4 and SetEnvironment, along with the
 * exact QuerySupport and Set lines the driver recorded. That call log is the only state the checks
 * share, and Open clears it so that only the calls made through EaxSupport remain.
 */
#include "bench/device/eax_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/eax/eax_property_sets.h"
#include "tests/support/scripted_sound_driver.h"

namespace kalvona::bench {
namespace {

using namespace platform;
using test::ScriptedSoundDriver;

// A property set of one dummy-like buffer on a scripted device.
class EaxSupportTest : public ::testing::Test {
  protected:
    // Creates the device and a 40-byte static 3D buffer of 8 kHz mono 8-bit PCM, then asks the
    // buffer for its property set. A failing step ends Open at that point.
    void Open() {
        ASSERT_EQ(DirectSoundCreate8(nullptr, device_), DS_OK);
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
        DSBUFFERDESC description;
        description.dwSize = kBufferDescriptionSize;
        description.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D;
        description.dwBufferBytes = 40;
        description.lpwfxFormat = &format;
        ASSERT_EQ(CreateSoundBuffer(*device_.get(), description, buffer_), DS_OK);
        ASSERT_EQ(QueryInterface(buffer_.get(), properties_), DS_OK);
        // Dropping the creation calls here means CallCount and AskedIds see only what EaxSupport
        // asks.
        driver_.ClearCalls();
    }

    // The ids asked of `set`, in order.
    std::vector<std::uint32_t> AskedIds(const GUID& set) const {
        std::vector<std::uint32_t> ids;
        // Only QuerySupport lines for buffer 0 and this set match, and the id is parsed from the
        // text after the prefix, so a line ending in "id=24" yields 24.
        const std::string prefix = "QuerySupport buffer=0 set=" + GuidToString(set) + " id=";
        for (const std::string& line : driver_.Calls()) {
            if (line.starts_with(prefix)) {
                ids.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(prefix.size()))));
            }
        }
        return ids;
    }

    test::ScriptedSoundDriverChoice scoped_;
    ScriptedSoundDriver& driver_ = scoped_.Driver();
    test::ScriptedDevice& card_ = driver_.AddDevice("Card", "card.sys");
    Ref<IDirectSound8> device_;
    Ref<IDirectSoundBuffer> buffer_;
    Ref<IKsPropertySet> properties_;
};

TEST_F(EaxSupportTest, AsksEachLevelsPropertiesInOrder) {
    card_.SupportEax({1, 2, 3, 4});
    Open();
    const EaxSupport eax(properties_.get());
    EXPECT_TRUE(eax.HasEax1());
    EXPECT_TRUE(eax.HasEax2());
    EXPECT_TRUE(eax.HasEax3());
    EXPECT_TRUE(eax.HasEax4());

    EXPECT_EQ(AskedIds(DSPROPSETID_EAX_ReverbProperties), std::vector<std::uint32_t>{0});
    EXPECT_EQ(AskedIds(DSPROPSETID_EAX20_ListenerProperties),
              (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // The EAX 3 ids must come in exactly this order, not sorted, because whole vectors are
    // compared.
    EXPECT_EQ(AskedIds(DSPROPSETID_EAX30_ListenerProperties),
              (std::vector<std::uint32_t>{0,  1, 5, 6, 7,  24, 8,  9,  10, 11, 12, 14,
                                          15, 2, 3, 4, 21, 22, 23, 17, 18, 19, 20, 25}));
    const std::vector<std::string> calls = driver_.Calls();
    // The last six recorded calls are the EAX 4 questions, one per set, compared as whole lines.
    const std::vector<std::string> eax4(calls.end() - 6, calls.end());
    EXPECT_EQ(eax4, (std::vector<std::string>{
                        "QuerySupport buffer=0 set={1D4870AD-0DEF-43C0-A40C-523632296342} id=1",
                        "QuerySupport buffer=0 set={C4D79F1E-F1AC-436B-A81D-A738E7045469} id=65537",
                        "QuerySupport buffer=0 set={08C00E96-74BE-4491-93AA-E8AD35A49117} id=65537",
                        "QuerySupport buffer=0 set={1D433B88-F0F6-4637-919F-60E7E06B5EDD} id=65537",
                        "QuerySupport buffer=0 set={EFFF08EA-C7D8-44AB-93AD-6DBD5F910064} id=65537",
                        "QuerySupport buffer=0 set={1B86B823-22DF-4EAE-8B3C-1278CE544227} id=1",
                    }));
}

TEST_F(EaxSupportTest, StopsAtTheFirstPropertyWithoutGetAndSet) {
    card_.SupportEax({2, 3, 4});
    // Id 24 of the EAX 3 set is withdrawn, and id 3 of the EAX 2 set is left with set support
    // only.
    card_.Withdraw(DSPROPSETID_EAX30_ListenerProperties, 24);
    card_.Support(DSPROPSETID_EAX20_ListenerProperties, 3, KSPROPERTY_SUPPORT_SET);
    Open();
    const EaxSupport eax(properties_.get());

    // A failed question counts as unsupported: the third EAX 4 question fails.
    driver_.FailAt("QuerySupport", DSERR_GENERIC, 3);
    EXPECT_FALSE(eax.HasEax4());
    // Three calls in all: constructing EaxSupport asked nothing, since Open had cleared the log,
    // and asking stopped at the failed third question.
    EXPECT_EQ(driver_.CallCount("QuerySupport"), 3);

    EXPECT_FALSE(eax.HasEax3());
    // Asking stops at the withdrawn id 24, the sixth in the EAX 3 order, so no later id is asked.
    EXPECT_EQ(AskedIds(DSPROPSETID_EAX30_ListenerProperties),
              (std::vector<std::uint32_t>{0, 1, 5, 6, 7, 24}));
    // Set support alone is not enough.
    EXPECT_FALSE(eax.HasEax2());
    // Asking stops at id 3, whose support lacks get.
    EXPECT_EQ(AskedIds(DSPROPSETID_EAX20_ListenerProperties),
              (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // EAX 1 was not scripted, and its single question about id 0 settles the answer.
    EXPECT_FALSE(eax.HasEax1());
    EXPECT_EQ(AskedIds(DSPROPSETID_EAX_ReverbProperties), std::vector<std::uint32_t>{0});
}

TEST_F(EaxSupportTest, SetEnvironmentReportsAFailedCall) {
    card_.SupportEax({2});
    Open();
    const EaxSupport eax(properties_.get());
    // The environment value goes out as a four-byte Set of id 11, as the next line checks.
    EXPECT_TRUE(eax.SetEnvironment(25).ok());
    EXPECT_EQ(driver_.Calls().back(),
              "Set buffer=0 set={0306A6A8-B224-11D2-99E5-0000E8D8C722} id=11 bytes=4 value=25");
    // Once Set fails in the driver, SetEnvironment's status is no longer ok.
    driver_.FailAt("Set", DSERR_INVALIDPARAM);
    EXPECT_FALSE(eax.SetEnvironment(25).ok());
}

TEST(EaxSupport, WithoutPropertySetNothingIsSupportedAndNothingFails) {
    // With a null property set, every level reads as absent and SetEnvironment still reports
    // success.
    const EaxSupport eax(nullptr);
    EXPECT_FALSE(eax.HasEax1());
    EXPECT_FALSE(eax.HasEax2());
    EXPECT_FALSE(eax.HasEax3());
    EXPECT_FALSE(eax.HasEax4());
    EXPECT_TRUE(eax.SetEnvironment(25).ok());
}

}  // namespace
}  // namespace kalvona::bench
