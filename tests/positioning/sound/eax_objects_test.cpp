// The EAX objects of the positioning program on the scriptable driver: environment data,
// the EAX 3 blend, EaxListener and Eax4Context, checked on what reaches the property sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/ds_error.h"
#include "common/log.h"
#include "platform/sound/eax/eax_property_sets.h"
#include "positioning/sound/eax3_interpolation.h"
#include "positioning/sound/eax4_context.h"
#include "positioning/sound/eax_environments.h"
#include "positioning/sound/eax_listener.h"
#include "tests/positioning/positioning_fixture.h"

namespace kalvona::positioning {
namespace {

using namespace platform;
using test::PositioningTest;

// The Euclidean length of a pan vector; the tests check pan magnitudes with it.
float Length(const EAXVECTOR& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A property set on the first scripted device, as the device's dummy buffer and the emitter
// have them.
class EaxObjectsTest : public PositioningTest {
  protected:
    // Injected failures count calls from the driver's start, so these tests never clear the
    // call log; they look at the calls after a mark instead.
    IKsPropertySet* OpenPropertySet(int device = 0) {
        // Opens a DirectSound device on the chosen scripted card and makes a tiny static 3D
        // buffer, 40 bytes of 8-bit mono at 8000 Hz. It then takes that buffer's property set. The
        // returned pointer stays owned by properties_.
        const GUID guid = driver_.Device(device).guid.value();
        EXPECT_EQ(DirectSoundCreate8(&guid, device_), DS_OK);
        EXPECT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
        DSBUFFERDESC description;
        description.dwSize = kBufferDescriptionSize;
        description.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_STATIC;
        description.dwBufferBytes = 40;
        description.lpwfxFormat = &format;
        EXPECT_EQ(CreateSoundBuffer(*device_.get(), description, buffer_), DS_OK);
        EXPECT_EQ(QueryInterface(buffer_.get(), properties_), DS_OK);
        // The mark is set after set-up, so CallsSinceMark holds only what the object under test
        // does.
        Mark();
        return properties_.get();
    }

    void Mark() { mark_ = driver_.Calls().size(); }
    std::vector<std::string> CallsSinceMark() const {
        const std::vector<std::string> calls = driver_.Calls();
        return {calls.begin() + static_cast<std::ptrdiff_t>(mark_), calls.end()};
    }

    // Reads a property back from the scripted driver. The returned byte count must equal
    // sizeof(T), so a record of the wrong size fails too.
    template <class T>
    T Stored(const GUID& set, std::uint32_t id) {
        T value{};
        std::uint32_t returned = 0;
        EXPECT_EQ(properties_->Get(set, id, nullptr, 0, &value, sizeof value, &returned), DS_OK);
        EXPECT_EQ(returned, sizeof value);
        return value;
    }

    Ref<IDirectSound8> device_;
    Ref<IDirectSoundBuffer> buffer_;
    Ref<IKsPropertySet> properties_;
    // The length of the call log at the last Mark.
    std::size_t mark_ = 0;
};

TEST(EaxEnvironmentsTest, NamesRecordsAndNumberedGuids) {
    EXPECT_STREQ(EnvironmentName(0), "Generic");
    EXPECT_STREQ(EnvironmentName(2), "Room");
    EXPECT_STREQ(EnvironmentName(25), "Psychotic");
    // Numbers past the 26 presets, 0 to 25, give an empty name and a null preset.
    EXPECT_STREQ(EnvironmentName(26), "");
    for (std::uint32_t i = 0; i < kEnvironmentCount; ++i) {
        ASSERT_EQ(EnvironmentPreset(i)->ulEnvironment, i);
        // Each preset carries its own index as its environment number and passes the EAX 3 range
        // check.
        EXPECT_TRUE(CheckEax3Listener(*EnvironmentPreset(i))) << environmentNames[i];
    }
    EXPECT_EQ(EnvironmentPreset(26), nullptr);
    const EAXLISTENERPROPERTIES& psychotic = *EnvironmentPreset(25);
    EXPECT_EQ(psychotic.lRoomHF, -151);
    EXPECT_FLOAT_EQ(psychotic.flDecayTime, 7.56f);
    EXPECT_EQ(psychotic.lReverb, 774);
    EXPECT_EQ(psychotic.ulFlags, 0x1Fu);

    struct SlotCase {
        std::uint32_t slot;
        GUID guid;
    };
    // Slots 0 to 3 map to the four FX slot sets, while 4 and 7 both give the primary slot id and
    // 255 the null GUID.
    for (const SlotCase& c :
         {SlotCase{0, EAXPROPERTYID_EAX40_FXSlot0}, SlotCase{1, EAXPROPERTYID_EAX40_FXSlot1},
          SlotCase{2, EAXPROPERTYID_EAX40_FXSlot2}, SlotCase{3, EAXPROPERTYID_EAX40_FXSlot3},
          SlotCase{4, EAX_PrimaryFXSlotID}, SlotCase{255, EAX_NULL_GUID},
          SlotCase{7, EAX_PrimaryFXSlotID}}) {
        EXPECT_EQ(SlotGuid(c.slot), c.guid) << c.slot;
    }
    EXPECT_EQ(EffectGuid(0), EAX_REVERB_EFFECT);
    EXPECT_EQ(EffectGuid(11), EAX_RINGMODULATOR_EFFECT);
    EXPECT_EQ(EffectGuid(12), EAX_NULL_GUID);
    for (int effect = 0; effect < kEffectCount; ++effect) {
        // EffectNumber inverts EffectGuid over the whole table; the null GUID gives −1.
        EXPECT_EQ(EffectNumber(EffectGuid(effect)), effect);
    }
    EXPECT_EQ(EffectNumber(EAX_NULL_GUID), -1);
}

TEST(Eax3InterpolationTest, GenericAndRoomHalfWay) {
    const EAXLISTENERPROPERTIES& generic = *EnvironmentPreset(0);
    const EAXLISTENERPROPERTIES& room = *EnvironmentPreset(2);
    EAXLISTENERPROPERTIES result;
    // Sizes and times blend geometrically (√(a × b) at 0.5), while the millibel levels blend
    // linearly with truncation.
    ASSERT_TRUE(InterpolateEax3Listener(generic, room, 0.5f, result, true));
    // The blend is labelled 26, a number that none of the presets 0 to 25 uses.
    EXPECT_EQ(result.ulEnvironment, 26u);
    EXPECT_NEAR(result.flEnvironmentSize, std::sqrt(7.5f * 1.9f), 1e-5);
    EXPECT_NEAR(result.flEnvironmentSize, 3.775f, 0.001f);
    EXPECT_EQ(result.lRoomHF, -277);
    EXPECT_EQ(result.ulFlags, 0x3Fu);
    EXPECT_EQ(result.lRoom, -1000);         // equal in both: copied
    EXPECT_EQ(result.lReflections, -2124);  // trunc((−2602 − 1646) / 2)
    EXPECT_NEAR(result.flDecayTime, std::sqrt(1.49f * 0.4f), 1e-5);
    // The delays keep their 0.0001 s offset: √(0.0071 × 0.0021) rather than √(0.007 × 0.002).
    EXPECT_NEAR(result.flReflectionsDelay, std::sqrt(0.0071f * 0.0021f), 1e-6);

    // The ends are the records themselves.
    ASSERT_TRUE(InterpolateEax3Listener(generic, room, 0.0f, result, true));
    // At 0 and 1 the result equals the matching record exactly, with no rounding from the blend.
    EXPECT_EQ(result, generic);
    ASSERT_TRUE(InterpolateEax3Listener(generic, room, 1.0f, result, true));
    EXPECT_EQ(result, room);
}

TEST(Eax3InterpolationTest, PansDelaysAndTheRangeCheck) {
    EAXLISTENERPROPERTIES start = *EnvironmentPreset(0);
    EAXLISTENERPROPERTIES finish = start;
    start.vReverbPan = {3.0f, 0.5f, 0.0f};  // shortened to unit length before blending
    finish.vReverbPan = {0.0f, 0.5f, 0.0f};
    finish.flReflectionsDelay = 0.3f;  // with its offset the blend would pass 0.3
    start.flReflectionsDelay = 0.3f - 1e-6f;
    EAXLISTENERPROPERTIES result;
    ASSERT_TRUE(InterpolateEax3Listener(start, finish, 0.25f, result, true));
    const float shortenedX = 3.0f / std::sqrt(9.25f);
    // x blends linearly between the shortened start, 3/√9.25, and 0: 0.75 × 3/√9.25 + 0.25 × 0.
    EXPECT_NEAR(result.vReverbPan.x, 0.75f * shortenedX, 1e-6);
    EXPECT_EQ(result.vReverbPan.y, 0.5f);  // equal raw values: start's raw value
    // With the offsets, the blend of two delays at about 0.3 would come out above 0.3, but the
    // result is held at 0.3.
    EXPECT_EQ(result.flReflectionsDelay, 0.3f);

    EAXVECTOR longVector{3.0f, 4.0f, 0.0f};
    // (3, 4, 0) has length 5 and is divided down to unit length; (0.3, 0.4, 0) is shorter than 1
    // and is left alone.
    ClampVector(longVector);
    EXPECT_EQ(longVector, (EAXVECTOR{0.6f, 0.8f, 0.0f}));
    EAXVECTOR shortVector{0.3f, 0.4f, 0.0f};
    ClampVector(shortVector);
    EXPECT_EQ(shortVector, (EAXVECTOR{0.3f, 0.4f, 0.0f}));

    // Each out-of-range field is refused; `result` stays as it was.
    struct Case {
        const char* field;
        void (*spoil)(EAXLISTENERPROPERTIES&);
    };
    for (const Case& c : {
             Case{"environment", [](EAXLISTENERPROPERTIES& r) { r.ulEnvironment = 27; }},
             Case{"size", [](EAXLISTENERPROPERTIES& r) { r.flEnvironmentSize = 0.9f; }},
             Case{"room", [](EAXLISTENERPROPERTIES& r) { r.lRoom = 1; }},
             Case{"reflections", [](EAXLISTENERPROPERTIES& r) { r.lReflections = 1001; }},
             Case{"reverb delay", [](EAXLISTENERPROPERTIES& r) { r.flReverbDelay = 0.11f; }},
             Case{"LF reference", [](EAXLISTENERPROPERTIES& r) { r.flLFReference = 1001.0f; }},
             Case{"flags", [](EAXLISTENERPROPERTIES& r) { r.ulFlags = 256; }},
         }) {
        EAXLISTENERPROPERTIES spoiled = *EnvironmentPreset(0);
        c.spoil(spoiled);
        EXPECT_FALSE(CheckEax3Listener(spoiled)) << c.field;
        EAXLISTENERPROPERTIES untouched = *EnvironmentPreset(5);
        EXPECT_FALSE(InterpolateEax3Listener(spoiled, finish, 0.5f, untouched, true)) << c.field;
        EXPECT_FALSE(InterpolateEax3Listener(finish, spoiled, 0.5f, untouched, true)) << c.field;
        EXPECT_EQ(untouched, *EnvironmentPreset(5)) << c.field;
        // Passing false skips the range check, so the same spoiled record blends without
        // complaint.
        EXPECT_TRUE(InterpolateEax3Listener(spoiled, finish, 0.5f, untouched, false)) << c.field;
    }
}

TEST_F(EaxObjectsTest, ProbingAsksTwiceAndTheSecondAnswerCounts) {
    driver_.AddDevice("EAX 2 card", "e2.sys").SupportEax({2});
    // This card serves EAX 2 only.
    const EaxListener listener(OpenPropertySet());
    EXPECT_TRUE(listener.Eax2Supported());
    // Each Eax2Supported call asks all 32 questions afresh, so asked + 32 + 4 below falls inside
    // the probe after the next one.
    EXPECT_EQ(driver_.CallCount("QuerySupport"), 32);  // 16 properties, twice each
    EXPECT_FALSE(listener.Eax3Supported());
    // Without a property set, neither level is supported.
    EXPECT_FALSE(EaxListener(nullptr).Eax2Supported());
    EXPECT_FALSE(EaxListener(nullptr).Eax3Supported());

    // A failing first answer is ignored; a failing second one decides.
    const int asked = driver_.CallCount("QuerySupport");
    driver_.FailAt("QuerySupport", E_FAIL, asked + 1);
    // The failure hits the first question of this probe, which is ignored because the second
    // answer counts.
    EXPECT_TRUE(listener.Eax2Supported());
    driver_.FailAt("QuerySupport", E_FAIL, asked + 32 + 4);  // property 1's second question
    EXPECT_FALSE(listener.Eax2Supported());
}

TEST_F(EaxObjectsTest, Eax3EnvironmentsSendTheBlendedRecord) {
    AddEaxDevice();
    const EaxListener listener(OpenPropertySet());
    struct Case {
        float mix;
        EAXLISTENERPROPERTIES expected;
    };
    EAXLISTENERPROPERTIES half;
    ASSERT_TRUE(
        InterpolateEax3Listener(*EnvironmentPreset(0), *EnvironmentPreset(2), 0.5f, half, true));
    for (const Case& c :
         {Case{0.0f, *EnvironmentPreset(0)}, Case{1.0f, *EnvironmentPreset(2)}, Case{0.5f, half}}) {
        // The listener blends environments 0 and 2 at `mix` and stores the record at id 1.
        EXPECT_TRUE(listener.SetEax3Environments(0, 2, c.mix).ok());
        EXPECT_EQ(Stored<EAXLISTENERPROPERTIES>(DSPROPSETID_EAX30_ListenerProperties, 1),
                  c.expected)
            << c.mix;
    }
    // −277 is the blended room HF from the half-way test, so the 0.5 case was the last one stored.
    EXPECT_EQ(Stored<EAXLISTENERPROPERTIES>(DSPROPSETID_EAX30_ListenerProperties, 1).lRoomHF, -277);
    Mark();
    EXPECT_FALSE(listener.SetEax3Environments(0, 26, 0.5f).ok());  // no such environment: no call
    EXPECT_EQ(CallsSinceMark(), std::vector<std::string>{});

    EXPECT_TRUE(listener.SetEax2Environment(25).ok());
    // EAX 2 takes only the environment number, at id 11 of its own set.
    EXPECT_EQ(Stored<std::uint32_t>(DSPROPSETID_EAX20_ListenerProperties, 11), 25u);
    driver_.FailAt("Set", DSERR_GENERIC);
    EXPECT_FALSE(listener.SetEax2Environment(3).ok());
}

TEST_F(EaxObjectsTest, Eax3PanKeepsItsLengthBetweenPointTwoAndPointSeven) {
    AddEaxDevice();
    const EaxListener listener(OpenPropertySet());
    struct Case {
        float magnitude;
        float length;
    };
    for (const Case& c : {Case{0.05f, 0.2f}, Case{0.15f, 0.15f}, Case{0.9f, 0.7f}}) {
        // At 90 degrees the vector lies on x. Its length is clamped to 0.2 to 0.7: 0.05 becomes
        // 0.2, 0.15 stays, and 0.9 becomes 0.7.
        ASSERT_TRUE(listener.SetEax3Pan(90.0f, c.magnitude).ok());
        const auto reflections = Stored<EAXVECTOR>(DSPROPSETID_EAX30_ListenerProperties, 13);
        const auto reverb = Stored<EAXVECTOR>(DSPROPSETID_EAX30_ListenerProperties, 16);
        EXPECT_NEAR(Length(reflections), c.length, 1e-6) << c.magnitude;
        // Both pans, ids 13 and 16, get the same vector.
        EXPECT_EQ(reflections, reverb);
        EXPECT_NEAR(reflections.x, c.length, 1e-6);  // 90 degrees: (m·sin, m·cos, 0)
        EXPECT_NEAR(reflections.y, 0.0f, 1e-6);
    }
    // A failing first call stops it.
    driver_.FailAt("Set", DSERR_GENERIC, driver_.CallCount("Set") + 1);
    Mark();
    EXPECT_FALSE(listener.SetEax3Pan(0.0f, 0.5f).ok());
    // Only the failed first Set appears; the second pan is not tried.
    EXPECT_EQ(CallsSinceMark().size(), 1u);
}

TEST_F(EaxObjectsTest, ObstacleAmountsInMillibels) {
    AddEaxDevice();
    IKsPropertySet* source = OpenPropertySet();
    // The listener's own property set is null, yet each source call still reaches the source it is
    // given.
    const EaxListener listener(nullptr);  // the source calls need no listener property set
    struct Case {
        const char* what;
        Status (EaxListener::*call)(IKsPropertySet*, float) const;
        float amount;
        GUID set;
        std::uint32_t id;
        std::int32_t millibels;
    };
    // Each amount scales the full range: 0.5 of −3000 gives −1500 and 1.0 gives −9000 or −7000.
    // EAX 2 and EAX 3 keep the same quantity at different ids, for example occlusion at 9 and 11.
    for (const Case& c : {
             Case{"EAX 2 occlusion", &EaxListener::SetEax2Occlusion, 0.5f,
                  DSPROPSETID_EAX20_BufferProperties, 9, -1500},
             Case{"EAX 3 occlusion", &EaxListener::SetEax3Occlusion, 0.5f,
                  DSPROPSETID_EAX30_BufferProperties, 11, -1500},
             Case{"EAX 2 obstruction", &EaxListener::SetEax2Obstruction, 1.0f,
                  DSPROPSETID_EAX20_BufferProperties, 7, -9000},
             Case{"EAX 3 obstruction", &EaxListener::SetEax3Obstruction, 1.0f,
                  DSPROPSETID_EAX30_BufferProperties, 9, -9000},
             Case{"EAX 3 exclusion", &EaxListener::SetEax3Exclusion, 1.0f,
                  DSPROPSETID_EAX30_BufferProperties, 15, -7000},
         }) {
        EXPECT_EQ((listener.*c.call)(source, c.amount).result(), DS_OK) << c.what;
        EXPECT_EQ(Stored<std::int32_t>(c.set, c.id), c.millibels) << c.what;
        Mark();
        // A null source gives S_OK and makes no driver call.
        EXPECT_EQ((listener.*c.call)(nullptr, c.amount).result(), S_OK) << c.what;
        EXPECT_EQ(CallsSinceMark(), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(EaxObjectsTest, Eax4GainTableAndStartUp) {
    AddEaxDevice();
    // true asks for probing; the EAX device added above answers it, so the context is available.
    Eax4Context context(OpenPropertySet(), true);
    EXPECT_TRUE(context.Available());
    const auto& gain = context.gainTable();
    // The 256 gains run from −10000 at index 0 up to 0 at 255.
    EXPECT_EQ(gain[0], -10000);
    EXPECT_EQ(gain[1], -4813);
    EXPECT_EQ(gain[128], -598);
    EXPECT_EQ(gain[254], -3);
    EXPECT_EQ(gain[255], 0);
    // Probed once per property, then the reverb loaded into slot 2 and read back.
    const std::vector<std::string> expected = {
        "QuerySupport buffer=0 set={1D4870AD-0DEF-43C0-A40C-523632296342} id=1",
        "QuerySupport buffer=0 set={C4D79F1E-F1AC-436B-A81D-A738E7045469} id=65537",
        "QuerySupport buffer=0 set={08C00E96-74BE-4491-93AA-E8AD35A49117} id=65537",
        "QuerySupport buffer=0 set={1D433B88-F0F6-4637-919F-60E7E06B5EDD} id=65537",
        "QuerySupport buffer=0 set={EFFF08EA-C7D8-44AB-93AD-6DBD5F910064} id=65537",
        "QuerySupport buffer=0 set={1B86B823-22DF-4EAE-8B3C-1278CE544227} id=1",
        "Set buffer=0 set={1D433B88-F0F6-4637-919F-60E7E06B5EDD} id=65538 bytes=16",
        "Get buffer=0 set={1D433B88-F0F6-4637-919F-60E7E06B5EDD} id=65538 bytes=16",
    };
    EXPECT_EQ(CallsSinceMark(), expected);
    // Slot 2 holds the reverb effect, which is effect number 0, as LoadedEffect reports.
    EXPECT_EQ(Stored<GUID>(EAXPROPERTYID_EAX40_FXSlot2, EAXFXSLOT_LOADEFFECT), EAX_REVERB_EFFECT);
    EXPECT_EQ(context.LoadedEffect(2), 0);
    EXPECT_EQ(context.LoadedEffect(0), -1);  // nothing loaded: the null GUID is no effect
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(EaxObjectsTest, Eax4EnvironmentsCrossFadeTheTwoSlots) {
    AddEaxDevice();
    Eax4Context context(OpenPropertySet(), true);
    struct Case {
        float mix;
        std::int32_t slot0;
        std::int32_t slot2;
    };
    // Mix 0 leaves slot 0 at full level and slot 2 at −10000, and mix 1 is the reverse. At 0.5
    // both slots sit at −605.
    for (const Case& c : {Case{0.0f, 0, -10000}, Case{1.0f, -10000, 0}, Case{0.5f, -605, -605}}) {
        context.SetEnvironments(3, 7, c.mix);
        EXPECT_EQ(Stored<std::int32_t>(EAXPROPERTYID_EAX40_FXSlot0, EAXFXSLOT_VOLUME), c.slot0)
            << c.mix;
        EXPECT_EQ(Stored<std::int32_t>(EAXPROPERTYID_EAX40_FXSlot2, EAXFXSLOT_VOLUME), c.slot2)
            << c.mix;
    }
    // Slot 0 carries the first environment's reverb record and slot 2 the second's.
    EXPECT_EQ(Stored<EAXREVERBPROPERTIES>(EAXPROPERTYID_EAX40_FXSlot0, EAXREVERB_ALLPARAMETERS),
              *EnvironmentPreset(3));
    EXPECT_EQ(Stored<EAXREVERBPROPERTIES>(EAXPROPERTYID_EAX40_FXSlot2, EAXREVERB_ALLPARAMETERS),
              *EnvironmentPreset(7));

    struct PanCase {
        bool same;
        float slot0;
        float slot2;
    };
    // With `same` true, slot 2's pan has length 0.7 while slot 0's has 0.3. With `same` false,
    // both have 0.3.
    for (const PanCase& c : {PanCase{true, 0.3f, 0.7f}, PanCase{false, 0.3f, 0.3f}}) {
        context.SetPan(180.0f, 0.3f, 270.0f, c.same);
        const auto pan0 = Stored<EAXVECTOR>(EAXPROPERTYID_EAX40_FXSlot0, EAXREVERB_REVERBPAN);
        const auto pan2 = Stored<EAXVECTOR>(EAXPROPERTYID_EAX40_FXSlot2, EAXREVERB_REVERBPAN);
        EXPECT_NEAR(Length(pan0), c.slot0, 1e-6) << c.same;
        EXPECT_NEAR(Length(pan2), c.slot2, 1e-6) << c.same;
        EXPECT_NEAR(pan0.y, -c.slot0, 1e-6);  // 180 degrees: (0, −m, 0)
        EXPECT_NEAR(pan2.x, -c.slot2, 1e-6);  // 270 degrees: (−m, 0, 0)
        // Slot 2's reflections pan is written with the same vector as its reverb pan.
        EXPECT_EQ(Stored<EAXVECTOR>(EAXPROPERTYID_EAX40_FXSlot2, EAXREVERB_REFLECTIONSPAN), pan2);
    }
}

TEST_F(EaxObjectsTest, Eax4SourceRecordsGoToBothSlots) {
    AddEaxDevice();
    Eax4Context context(OpenPropertySet(), true);
    IKsPropertySet* source = properties_.get();

    // Occlusion goes out as one send record per slot, 0 and 2, each with −1500 for the amount 0.5.
    EXPECT_EQ(context.SetOcclusion(source, 0.5f).result(), DS_OK);
    const auto occlusion = Stored<std::array<EAXOCCLUSIONSENDPROPERTIES, 2>>(
        EAXPROPERTYID_EAX40_Source, EAXSOURCE_OCCLUSIONSENDPARAMETERS);
    EXPECT_EQ(occlusion[0], (EAXOCCLUSIONSENDPROPERTIES{EAXPROPERTYID_EAX40_FXSlot0, -1500, 0.125f,
                                                        0.75f, 0.5f}));
    EXPECT_EQ(occlusion[1], (EAXOCCLUSIONSENDPROPERTIES{EAXPROPERTYID_EAX40_FXSlot2, -1500, 0.125f,
                                                        0.75f, 0.5f}));

    // Obstruction is a single record for the source, not one per slot.
    EXPECT_EQ(context.SetObstruction(source, 1.0f).result(), DS_OK);
    EXPECT_EQ(Stored<EAXOBSTRUCTIONPROPERTIES>(EAXPROPERTYID_EAX40_Source,
                                               EAXSOURCE_OBSTRUCTIONPARAMETERS),
              (EAXOBSTRUCTIONPROPERTIES{-9000, 0.0f}));

    // Here full exclusion is −1000 per slot, whereas EAX 3 exclusion gives −7000.
    EXPECT_EQ(context.SetExclusion(source, 1.0f).result(), DS_OK);
    const auto exclusion = Stored<std::array<EAXEXCLUSIONSENDPROPERTIES, 2>>(
        EAXPROPERTYID_EAX40_Source, EAXSOURCE_EXCLUSIONSENDPARAMETERS);
    EXPECT_EQ(exclusion[0], (EAXEXCLUSIONSENDPROPERTIES{EAXPROPERTYID_EAX40_FXSlot0, -1000, 1.0f}));
    EXPECT_EQ(exclusion[1], (EAXEXCLUSIONSENDPROPERTIES{EAXPROPERTYID_EAX40_FXSlot2, -1000, 1.0f}));

    // InitSends makes slots 0 and 2 the source's active slots and sets both sends to 0.
    EXPECT_TRUE(context.InitSends(source));
    EXPECT_EQ(Stored<EAXACTIVEFXSLOTS>(EAXPROPERTYID_EAX40_Source, EAXSOURCE_ACTIVEFXSLOTID),
              (EAXACTIVEFXSLOTS{{EAXPROPERTYID_EAX40_FXSlot0, EAXPROPERTYID_EAX40_FXSlot2}}));
    const auto sends = Stored<std::array<EAXSOURCESENDPROPERTIES, 2>>(EAXPROPERTYID_EAX40_Source,
                                                                      EAXSOURCE_SENDPARAMETERS);
    EXPECT_EQ(sends[0], (EAXSOURCESENDPROPERTIES{EAXPROPERTYID_EAX40_FXSlot0, 0, 0}));
    EXPECT_EQ(sends[1], (EAXSOURCESENDPROPERTIES{EAXPROPERTYID_EAX40_FXSlot2, 0, 0}));

    Mark();
    EXPECT_EQ(context.SetOcclusion(nullptr, 1.0f).result(), S_OK);
    EXPECT_FALSE(context.InitSends(nullptr));
    // Slot 5 is refused before any call is made.
    EXPECT_FALSE(context.SetSlotVolume(5, 0));  // slots are 0 to 4
    EXPECT_EQ(context.LoadedEffect(5), 0);
    EXPECT_EQ(CallsSinceMark(), std::vector<std::string>{});
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(EaxObjectsTest, Eax4DoesNothingAndSucceedsWhenUnavailable) {
    driver_.AddDevice("EAX 3 card", "e3.sys").SupportEax({2, 3});
    AddEaxDevice();  // serves EAX 4, but is opened without probing
    for (const bool probe : {true, false}) {
        // Device 0, the EAX 3 card, is probed and found lacking. Device 1 serves EAX 4 but is
        // opened without probing. Either way the context is unavailable.
        IKsPropertySet* propertySet = OpenPropertySet(probe ? 0 : 1);
        Eax4Context context(propertySet, probe);
        EXPECT_FALSE(context.Available());
        Mark();
        EXPECT_TRUE(context.LoadEffect(2, 0, true));
        EXPECT_EQ(context.LoadedEffect(2), 0);
        EXPECT_TRUE(context.SetSlotVolume(0, -100));
        EXPECT_TRUE(context.SetSlotPan(0, {0.1f, 0.2f, 0.0f}));
        EXPECT_TRUE(context.SetSlotReverb(0, 3));
        // Every setter reports success and sends nothing, as the empty call list below confirms.
        context.SetEnvironments(1, 2, 0.5f);
        context.SetPan(0.0f, 0.5f, 90.0f, true);
        EXPECT_EQ(context.SetOcclusion(propertySet, 1.0f).result(), S_OK);
        EXPECT_EQ(context.SetObstruction(propertySet, 1.0f).result(), S_OK);
        EXPECT_EQ(context.SetExclusion(propertySet, 1.0f).result(), S_OK);
        EXPECT_TRUE(context.InitSends(propertySet));
        EXPECT_EQ(CallsSinceMark(), std::vector<std::string>{}) << probe;
    }
    // A null property set is never available, even with probing.
    EXPECT_FALSE(Eax4Context(nullptr, true).Available());
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(EaxObjectsTest, Eax4FailuresAreShownAndTheContextGoesOn) {
    AddEaxDevice();
    IKsPropertySet* propertySet = OpenPropertySet();
    // Injected failures count from the driver's start, so 1 makes the first Set fail, which is the
    // reverb load into slot 2.
    driver_.FailAt("Set", DSERR_UNSUPPORTED, 1);
    MarkLog();
    // The constructor shows two boxes: one for the failed load and one for the read-back step
    // named in the log, which reports an unknown code.
    Eax4Context context(propertySet, true);
    EXPECT_TRUE(context.Available());
    // Each box says it in words and names the log, which has the call and its code.
    ASSERT_EQ(ui_.Messages().size(), 2u);
    const std::string details = "\n" + LogDetailsSentence();
    EXPECT_EQ(ui_.Messages()[0].text,
              "An EAX setting could not be applied: it does not support what was asked." + details);
    EXPECT_EQ(ui_.Messages()[1].text,
              "An EAX setting could not be applied: the sound system answered with error code "
              "DEADBEEFh." +
                  details);
    EXPECT_EQ(ui_.Messages()[1].title, "Error");
    EXPECT_EQ(LogSinceMark(),
              "DirectSound error: Set: EAXFXSLOT_LOADEFFECT DSERR_UNSUPPORTED: 80004001h\r\n"
              "DirectSound error: ERROR: Load Reverb Effect to Slot2\r\n Unknown error: "
              "DEADBEEFh\r\n");
    // The context stays available and keeps the first failure as its last result.
    EXPECT_EQ(context.lastResult().result(), DSERR_UNSUPPORTED);

    struct Case {
        const char* text;
        void (*call)(Eax4Context&, IKsPropertySet*);
        bool storesResult = true;
    };
    // Each case fails its first Set and must show one box and log one line. SetSlotVolume and
    // InitSends still return true on that failure, SetSlotPan and SetSlotReverb return false, and
    // SetOcclusion passes the code back.
    for (const Case& c : {
             Case{"DirectSound error: EAXFXSLOT_VOLUME DSERR_GENERIC: 80004005h\r\n",
                  [](Eax4Context&x, IKsPropertySet*) { EXPECT_TRUE(x.SetSlotVolume(0, 0)); }},
             Case{"DirectSound error: Set: EAXREVERB_REVERBPAN DSERR_GENERIC: 80004005h\r\n",
                  [](Eax4Context&x, IKsPropertySet*) { EXPECT_FALSE(x.SetSlotPan(0, {})); }},
             Case{"DirectSound error: Set: REVERB DSERR_GENERIC: 80004005h\r\n",
                  [](Eax4Context&x, IKsPropertySet*) { EXPECT_FALSE(x.SetSlotReverb(2, 0)); }},
             Case{"DirectSound error: EAXSOURCE_OCCLUSIONSENDPARAMETERS\r\n DSERR_GENERIC: "
                  "80004005h\r\n",
                  [](Eax4Context&x, IKsPropertySet*s) {
                      EXPECT_EQ(x.SetOcclusion(s, 1.0f).result(), DSERR_GENERIC);
                  }},
             Case{"DirectSound error: EAXSOURCE_ACTIVEFXSLOTID\r\n DSERR_GENERIC: 80004005h\r\n",
                  [](Eax4Context&x, IKsPropertySet*s) { EXPECT_TRUE(x.InitSends(s)); }, false},
         }) {
        const std::size_t before = ui_.Messages().size();
        if (c.storesResult) {
            // Start from a different last result, so that storing it shows.
            EXPECT_TRUE(context.SetSlotVolume(0, 0));
            EXPECT_EQ(context.lastResult().result(), DS_OK);
        }
        // The failure index is absolute, so CallCount + 1 targets the next Set this case makes.
        driver_.FailAt("Set", DSERR_GENERIC, driver_.CallCount("Set") + 1);
        MarkLog();
        c.call(context, propertySet);
        ASSERT_EQ(ui_.Messages().size(), before + 1) << c.text;
        EXPECT_EQ(ui_.Messages().back().text,
                  "An EAX setting could not be applied: the sound system failed without saying "
                  "why." +
                      details);
        EXPECT_EQ(LogSinceMark(), c.text);
        // The InitSends case does not check the last result.
        if (c.storesResult) {
            EXPECT_EQ(context.lastResult().result(), DSERR_GENERIC) << c.text;
        }
    }
}

}  // namespace
}  // namespace kalvona::positioning
