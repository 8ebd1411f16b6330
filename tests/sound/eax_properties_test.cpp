// The EAX property sets through IKsPropertySet on the software renderer: what is served, what a
// Set keeps, what it refuses, and what a device without EFX answers.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <span>

#include "platform/sound/eax/eax_presets.h"
#include "platform/sound/eax/eax_property_handler.h"
#include "platform/sound/eax/eax_property_sets.h"
#include "platform/sound/eax/eax_records.h"
#include "tests/sound/eax_test_support.h"

namespace kalvona::platform {
namespace {

using test::Bytes;
using test::BytesOf;

// The exact support mask a served property must report. The checks compare for equality, so a
// handler that reports any extra bit fails just as one that reports only Get.
constexpr std::uint32_t kGetAndSet = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;

// Builds on test::EaxScene, which supplies the dummy buffer's property set, the primary buffer,
// MakeSource and the byte-level Set/Get helpers. Each test starts with one emitter source on top
// of that scene.
class EaxPropertiesTest : public test::EaxScene {
  protected:
    void SetUp() override {
        EaxScene::SetUp();
        emitter_ = MakeSource(test::Sine(441, 4410, 8000));
        // ASSERT_TRUE in SetUp ends the test before its body when the emitter has no property set,
        // so the bodies can dereference it freely.
        ASSERT_TRUE(emitter_.properties);
    }

    // Listener, context and effect-slot sets are addressed through the dummy buffer's interface;
    // per-buffer and per-source sets go through the emitter's, as the tests below show.
    IKsPropertySet& Dummy() { return *dummyProperties_.get(); }
    IKsPropertySet& Emitter() { return *emitter_.properties.get(); }

    // For each property, QuerySupport must return S_OK and report exactly Get and Set. The
    // messages name the set and id so that a failing entry can be found in a long list. support
    // starts at 0, so a query that never writes its output fails the mask check.
    void ExpectServed(IKsPropertySet& target, std::span<const EaxPropertyRef> properties) {
        for (const EaxPropertyRef& property : properties) {
            std::uint32_t support = 0;
            EXPECT_EQ(target.QuerySupport(property.set, property.id, &support), S_OK)
                << GuidToString(property.set) << " id " << property.id;
            EXPECT_EQ(support, kGetAndSet) << GuidToString(property.set) << " id " << property.id;
        }
    }

    test::EaxBuffer emitter_;
};

TEST_F(EaxPropertiesTest, EveryProbedAndUsedPropertyIsServedForGetAndSet) {
    // The probes as device enumeration asks them (EAX 2, 3, 1, then 4), on the dummy buffer.
    for (const std::span<const EaxPropertyRef> probe :
         {std::span<const EaxPropertyRef>(kEax2ProbeProperties),
          std::span<const EaxPropertyRef>(kEax3ProbeProperties),
          std::span<const EaxPropertyRef>(kEax1ProbeProperties),
          std::span<const EaxPropertyRef>(kEax4ProbeProperties)}) {
        // Each probe list has to be served on the dummy buffer alone, before any effect has been
        // loaded or any property set.
        ExpectServed(Dummy(), probe);
    }
    // What the positioning program sets: listener, context and slots through the dummy buffer
    // (after loading the reverb into slot 2), buffers and source through the emitter's.
    ASSERT_EQ(
        Set(Dummy(), EAXPROPERTYID_EAX40_FXSlot2, EAXFXSLOT_LOADEFFECT, BytesOf(EAX_REVERB_EFFECT)),
        DS_OK);
    // Slot 2's reverb fields are probed only after the load above, because a slot with no effect
    // answers E_NOTIMPL for EAXREVERB_ALLPARAMETERS (the next test checks this on slot 1). Slot 0
    // is probed for reverb without any load.
    const EaxPropertyRef listenerSide[] = {
        {DSPROPSETID_EAX20_ListenerProperties, DSPROPERTY_EAX20LISTENER_ENVIRONMENT},
        {DSPROPSETID_EAX30_ListenerProperties, DSPROPERTY_EAXLISTENER_ALLPARAMETERS},
        {DSPROPSETID_EAX30_ListenerProperties, DSPROPERTY_EAXLISTENER_REFLECTIONSPAN},
        {DSPROPSETID_EAX30_ListenerProperties, DSPROPERTY_EAXLISTENER_REVERBPAN},
        {EAXPROPERTYID_EAX40_FXSlot0, EAXFXSLOT_VOLUME},
        {EAXPROPERTYID_EAX40_FXSlot2, EAXFXSLOT_LOADEFFECT},
        {EAXPROPERTYID_EAX40_FXSlot2, EAXFXSLOT_VOLUME},
        {EAXPROPERTYID_EAX40_FXSlot0, EAXREVERB_ALLPARAMETERS},
        {EAXPROPERTYID_EAX40_FXSlot2, EAXREVERB_ALLPARAMETERS},
        {EAXPROPERTYID_EAX40_FXSlot2, EAXREVERB_REFLECTIONSPAN},
        {EAXPROPERTYID_EAX40_FXSlot2, EAXREVERB_REVERBPAN},
    };
    ExpectServed(Dummy(), listenerSide);
    const EaxPropertyRef sourceSide[] = {
        {DSPROPSETID_EAX20_BufferProperties, DSPROPERTY_EAX20BUFFER_OBSTRUCTION},
        {DSPROPSETID_EAX20_BufferProperties, DSPROPERTY_EAX20BUFFER_OCCLUSION},
        {DSPROPSETID_EAX30_BufferProperties, DSPROPERTY_EAXBUFFER_OBSTRUCTION},
        {DSPROPSETID_EAX30_BufferProperties, DSPROPERTY_EAXBUFFER_OCCLUSION},
        {DSPROPSETID_EAX30_BufferProperties, DSPROPERTY_EAXBUFFER_EXCLUSION},
        {EAXPROPERTYID_EAX40_Source, EAXSOURCE_OBSTRUCTIONPARAMETERS},
        {EAXPROPERTYID_EAX40_Source, EAXSOURCE_SENDPARAMETERS},
        {EAXPROPERTYID_EAX40_Source, EAXSOURCE_OCCLUSIONSENDPARAMETERS},
        {EAXPROPERTYID_EAX40_Source, EAXSOURCE_EXCLUSIONSENDPARAMETERS},
        {EAXPROPERTYID_EAX40_Source, EAXSOURCE_ACTIVEFXSLOTID},
    };
    // These per-buffer and per-source properties are asked of the emitter, not the dummy buffer.
    ExpectServed(Emitter(), sourceSide);
}

TEST_F(EaxPropertiesTest, EachSetIsServedWhereItBelongs) {
    Ref<IKsPropertySet> primary;
    // Obtains the primary buffer's property set, to check which sets it answers compared with a
    // secondary buffer.
    ASSERT_EQ(QueryInterface(primary_.get(), primary), DS_OK);
    // Holds a reference to the target interface, so that each case can name the dummy, the emitter
    // or the primary buffer directly.
    struct Case {
        const char* what;
        IKsPropertySet& target;
        GUID set;
        std::uint32_t id;
        HRESULT expected;
    };
    // A mix of answered and refused cases. The primary buffer serves listener properties but not
    // buffer ones. DSPROPERTY_EAX_DEFERRED ORed into an id is still served. Ids 16 and 28 lie past
    // the last property of their sets. Slot 1 has no effect loaded. DS3DALG_DEFAULT is a GUID
    // outside every EAX set.
    const Case cases[] = {
        {"listener through the primary buffer", *primary.get(),
         DSPROPSETID_EAX20_ListenerProperties, DSPROPERTY_EAX20LISTENER_ENVIRONMENT, S_OK},
        {"buffer through the primary buffer", *primary.get(), DSPROPSETID_EAX30_BufferProperties,
         DSPROPERTY_EAXBUFFER_OBSTRUCTION, E_NOTIMPL},
        {"deferred listener identifier", Dummy(), DSPROPSETID_EAX30_ListenerProperties,
         DSPROPERTY_EAXLISTENER_ROOM | DSPROPERTY_EAX_DEFERRED, S_OK},
        {"past the EAX 2.0 listener", Dummy(), DSPROPSETID_EAX20_ListenerProperties, 16, E_NOTIMPL},
        {"past the EAX 4.0 source", Emitter(), EAXPROPERTYID_EAX40_Source, 28, E_NOTIMPL},
        {"reverb field of an empty slot", Dummy(), EAXPROPERTYID_EAX40_FXSlot1,
         EAXREVERB_ALLPARAMETERS, E_NOTIMPL},
        {"not an EAX set", Dummy(), DS3DALG_DEFAULT, 0, E_NOTIMPL},
    };
    for (const Case& c : cases) {
        // 7 is a non-zero starting value, so a refused query passes only if it clears the output
        // to 0 rather than leaving it alone.
        std::uint32_t support = 7;
        EXPECT_EQ(c.target.QuerySupport(c.set, c.id, &support), c.expected) << c.what;
        // A successful query must report exactly Get and Set; a refused one must report nothing.
        EXPECT_EQ(support, c.expected == S_OK ? kGetAndSet : 0u) << c.what;
    }
}

// A record of two per-slot entries, for slots 0 and 2 (as the positioning program sends them).
template <class Record>
Bytes TwoSlots(Record slot0, Record slot2) {
    // The receiving slot GUIDs overwrite whatever the caller placed in those fields. This keeps
    // the order fixed at slot 0, then slot 2, and packs both records back to back into one byte
    // buffer.
    slot0.guidReceivingFXSlotID = EAXPROPERTYID_EAX40_FXSlot0;
    slot2.guidReceivingFXSlotID = EAXPROPERTYID_EAX40_FXSlot2;
    return BytesOf(std::array<Record, 2>{slot0, slot2});
}

// What a Get of per-slot records sends in: the slots named, every value zero.
template <class Record>
Bytes SlotNames() {
    // A Get of per-slot records reads the slot GUIDs from its input. Zeroed records with only the
    // slot names filled in are therefore the probe, and the values come back from the handler.
    return TwoSlots(Record{}, Record{});
}

// A reverb record that is no preset: two environments half way (as an EAX 3.0 blend).
EAXLISTENERPROPERTIES Blend() {
    EAXLISTENERPROPERTIES record = kEaxEnvironmentPresets[0];
    // Marking the environment as undefined, with a size and other fields changed from preset 0,
    // makes the record match no preset. A handler that snapped it back to a preset would fail the
    // byte comparison.
    record.ulEnvironment = EAX_ENVIRONMENT_UNDEFINED;
    record.flEnvironmentSize = 3.775f;
    record.lRoomHF = -277;
    record.vReverbPan = {0.3f, 0.4f, -0.5f};
    return record;
}

// One Set/Get case. When probe is empty, the Get starts from zeros the size of data; per-slot
// cases supply their slot names instead.
struct RoundTrip {
    const char* what;
    bool onEmitter;  // else the dummy buffer
    GUID set;
    std::uint32_t id;
    Bytes data;
    Bytes probe;  // what Get starts from; zeros of the record's size when empty
};

TEST_F(EaxPropertiesTest, SetThenGetReturnsTheRecord) {
    // Every field has a different value, so a field dropped, swapped or misplaced while the record
    // is copied changes the bytes that are compared.
    const EAXBUFFERPROPERTIES source{-100, -200, -300, -400, -500, 0.5f, -600, 0.3f, 2.0f,
                                     0.7f, -700, 0.8f, -800, 1.5f, 2.5f, 3.5f, 4.5f, 0x5};
    const RoundTrip cases[] = {
        {"EAX 1.0 reverb",
         false,
         DSPROPSETID_EAX_ReverbProperties,
         DSPROPERTY_EAX_ALL,
         BytesOf(EAX_REVERBPROPERTIES{11, 0.3f, 0.5f, 1.2f}),
         {}},
        {"EAX 2.0 environment",
         false,
         DSPROPSETID_EAX20_ListenerProperties,
         DSPROPERTY_EAX20LISTENER_ENVIRONMENT,
         BytesOf(std::uint32_t{11}),
         {}},
        {"EAX 2.0 listener",
         false,
         DSPROPSETID_EAX20_ListenerProperties,
         DSPROPERTY_EAX20LISTENER_ALLPARAMETERS,
         BytesOf(EAX20LISTENERPROPERTIES{-900, -800, 1.5f, 2.5f, 0.5f, -700, 0.05f, 600, 0.02f, 4,
                                         12.0f, 0.5f, -20.0f, 0x1F}),
         {}},
        {"EAX 3.0 listener",
         false,
         DSPROPSETID_EAX30_ListenerProperties,
         DSPROPERTY_EAXLISTENER_ALLPARAMETERS,
         BytesOf(Blend()),
         {}},
        {"EAX 3.0 reflections pan",
         false,
         DSPROPSETID_EAX30_ListenerProperties,
         DSPROPERTY_EAXLISTENER_REFLECTIONSPAN,
         BytesOf(EAXVECTOR{0.1f, 0.15f, 0.0f}),
         {}},
        {"EAX 3.0 reverb pan",
         false,
         DSPROPSETID_EAX30_ListenerProperties,
         DSPROPERTY_EAXLISTENER_REVERBPAN,
         BytesOf(EAXVECTOR{-0.7f, 0.0f, 0.0f}),
         {}},
        {"EAX 4.0 context",
         false,
         EAXPROPERTYID_EAX40_Context,
         EAXCONTEXT_ALLPARAMETERS,
         BytesOf(EAXCONTEXTPROPERTIES{EAXPROPERTYID_EAX40_FXSlot2, 2.0f, -10.0f, 6000.0f}),
         {}},
        {"EAX 4.0 load effect",
         false,
         EAXPROPERTYID_EAX40_FXSlot2,
         EAXFXSLOT_LOADEFFECT,
         BytesOf(EAX_REVERB_EFFECT),
         {}},
        {"EAX 4.0 slot volume",
         false,
         EAXPROPERTYID_EAX40_FXSlot2,
         EAXFXSLOT_VOLUME,
         BytesOf(std::int32_t{-598}),
         {}},
        {"EAX 4.0 slot",
         false,
         EAXPROPERTYID_EAX40_FXSlot0,
         EAXFXSLOT_ALLPARAMETERS,
         BytesOf(EAXFXSLOTPROPERTIES{EAX_REVERB_EFFECT, -3, EAXFXSLOT_LOCKED, 0}),
         {}},
        {"EAX 4.0 reverb",
         false,
         EAXPROPERTYID_EAX40_FXSlot2,
         EAXREVERB_ALLPARAMETERS,
         BytesOf(kEaxEnvironmentPresets[2]),
         {}},
        {"EAX 4.0 reverb pan",
         false,
         EAXPROPERTYID_EAX40_FXSlot2,
         EAXREVERB_REVERBPAN,
         BytesOf(EAXVECTOR{0.0f, 0.7f, 0.0f}),
         {}},
        {"EAX 2.0 obstruction",
         true,
         DSPROPSETID_EAX20_BufferProperties,
         DSPROPERTY_EAX20BUFFER_OBSTRUCTION,
         BytesOf(std::int32_t{-9000}),
         {}},
        {"EAX 2.0 occlusion",
         true,
         DSPROPSETID_EAX20_BufferProperties,
         DSPROPERTY_EAX20BUFFER_OCCLUSION,
         BytesOf(std::int32_t{-1500}),
         {}},
        {"EAX 3.0 exclusion",
         true,
         DSPROPSETID_EAX30_BufferProperties,
         DSPROPERTY_EAXBUFFER_EXCLUSION,
         BytesOf(std::int32_t{-7000}),
         {}},
        {"EAX 4.0 source",
         true,
         EAXPROPERTYID_EAX40_Source,
         EAXSOURCE_ALLPARAMETERS,
         BytesOf(source),
         {}},
        {"EAX 4.0 obstruction",
         true,
         EAXPROPERTYID_EAX40_Source,
         EAXSOURCE_OBSTRUCTIONPARAMETERS,
         BytesOf(EAXOBSTRUCTIONPROPERTIES{-9000, 0.0f}),
         {}},
        {"EAX 4.0 sends", true, EAXPROPERTYID_EAX40_Source, EAXSOURCE_SENDPARAMETERS,
         TwoSlots(EAXSOURCESENDPROPERTIES{{}, -100, -200}, EAXSOURCESENDPROPERTIES{{}, 0, -50}),
         SlotNames<EAXSOURCESENDPROPERTIES>()},
        {"EAX 4.0 occlusion sends", true, EAXPROPERTYID_EAX40_Source,
         EAXSOURCE_OCCLUSIONSENDPARAMETERS,
         TwoSlots(EAXOCCLUSIONSENDPROPERTIES{{}, -1500, 0.125f, 0.75f, 0.5f},
                  EAXOCCLUSIONSENDPROPERTIES{{}, -3000, 0.25f, 1.5f, 1.0f}),
         SlotNames<EAXOCCLUSIONSENDPROPERTIES>()},
        {"EAX 4.0 exclusion sends", true, EAXPROPERTYID_EAX40_Source,
         EAXSOURCE_EXCLUSIONSENDPARAMETERS,
         TwoSlots(EAXEXCLUSIONSENDPROPERTIES{{}, -1000, 1.0f},
                  EAXEXCLUSIONSENDPROPERTIES{{}, -500, 0.5f}),
         SlotNames<EAXEXCLUSIONSENDPROPERTIES>()},
        {"EAX 4.0 active slots",
         true,
         EAXPROPERTYID_EAX40_Source,
         EAXSOURCE_ACTIVEFXSLOTID,
         BytesOf(EAXACTIVEFXSLOTS{{EAXPROPERTYID_EAX40_FXSlot0, EAXPROPERTYID_EAX40_FXSlot2}}),
         {}},
    };
    // The cases run in order on shared buffers, so the order matters. "EAX 4.0 load effect" puts
    // reverb into slot 2 before the slot-2 reverb and reverb-pan cases, which an empty slot would
    // refuse.
    for (const RoundTrip& c : cases) {
        IKsPropertySet& target = c.onEmitter ? Emitter() : Dummy();
        ASSERT_EQ(Set(target, c.set, c.id, c.data), DS_OK) << c.what;
        // The probe supplies the Get's buffer size as well as its input. For example, the
        // one-int32 obstruction case reads through 4 zero bytes.
        const Bytes probe = c.probe.empty() ? Bytes(c.data.size()) : c.probe;
        // The comparison is byte for byte, so floats such as Blend's 3.775 must come back
        // bit-identical, not recomputed or clamped.
        EXPECT_EQ(Get(target, c.set, c.id, probe), c.data) << c.what;
    }
}

TEST_F(EaxPropertiesTest, OutOfRangeValuesFailAndChangeNothing) {
    EAXLISTENERPROPERTIES longDecay = kEaxEnvironmentPresets[0];
    // One field out of range in an otherwise valid preset. The whole record must be refused, not
    // just that field dropped.
    longDecay.flDecayTime = 25.0f;
    EAXLISTENERPROPERTIES notANumber = kEaxEnvironmentPresets[0];
    // A NaN in one field must likewise refuse the whole record.
    notANumber.flEnvironmentDiffusion = std::numeric_limits<float>::quiet_NaN();
    // Range cases: each Set must fail with DSERR_INVALIDPARAM. The EAX 3.0 listener record is 112
    // bytes (the size read at its other Gets), so the "too short" case sends 100 bytes and gives
    // an explicit 112-byte probe. Without that probe, the Get would be only 100 bytes long.
    const RoundTrip cases[] = {
        {"EAX 1.0 volume above 1",
         false,
         DSPROPSETID_EAX_ReverbProperties,
         DSPROPERTY_EAX_VOLUME,
         BytesOf(1.5f),
         {}},
        {"EAX 1.0 environment 26",
         false,
         DSPROPSETID_EAX_ReverbProperties,
         DSPROPERTY_EAX_ALL,
         BytesOf(EAX_REVERBPROPERTIES{26, 0.5f, 1.0f, 0.5f}),
         {}},
        {"EAX 2.0 environment 26",
         false,
         DSPROPSETID_EAX20_ListenerProperties,
         DSPROPERTY_EAX20LISTENER_ENVIRONMENT,
         BytesOf(std::uint32_t{26}),
         {}},
        {"EAX 2.0 decay time 25 s",
         false,
         DSPROPSETID_EAX20_ListenerProperties,
         DSPROPERTY_EAX20LISTENER_DECAYTIME,
         BytesOf(25.0f),
         {}},
        {"EAX 2.0 listener flag of EAX 3.0",
         false,
         DSPROPSETID_EAX20_ListenerProperties,
         DSPROPERTY_EAX20LISTENER_FLAGS,
         BytesOf(std::uint32_t{0x40}),
         {}},
        {"EAX 3.0 decay time 25 s",
         false,
         DSPROPSETID_EAX30_ListenerProperties,
         DSPROPERTY_EAXLISTENER_ALLPARAMETERS,
         BytesOf(longDecay),
         {}},
        {"EAX 3.0 diffusion not a number",
         false,
         DSPROPSETID_EAX30_ListenerProperties,
         DSPROPERTY_EAXLISTENER_ALLPARAMETERS,
         BytesOf(notANumber),
         {}},
        {"EAX 3.0 record too short", false, DSPROPSETID_EAX30_ListenerProperties,
         DSPROPERTY_EAXLISTENER_ALLPARAMETERS, Bytes(100), Bytes(112)},
        {"EAX 3.0 pan longer than 1",
         false,
         DSPROPSETID_EAX30_ListenerProperties,
         DSPROPERTY_EAXLISTENER_REVERBPAN,
         BytesOf(EAXVECTOR{1.5f, 0.0f, 0.0f}),
         {}},
        {"EAX 3.0 reserved flag",
         false,
         DSPROPSETID_EAX30_ListenerProperties,
         DSPROPERTY_EAXLISTENER_FLAGS,
         BytesOf(std::uint32_t{0x100}),
         {}},
        {"EAX 4.0 primary slot not a slot",
         false,
         EAXPROPERTYID_EAX40_Context,
         EAXCONTEXT_PRIMARYFXSLOTID,
         BytesOf(EAX_REVERB_EFFECT),
         {}},
        {"EAX 4.0 slot volume above 0",
         false,
         EAXPROPERTYID_EAX40_FXSlot0,
         EAXFXSLOT_VOLUME,
         BytesOf(std::int32_t{1}),
         {}},
        {"EAX 4.0 load an unknown effect",
         false,
         EAXPROPERTYID_EAX40_FXSlot3,
         EAXFXSLOT_LOADEFFECT,
         BytesOf(EAXPROPERTYID_EAX40_Source),
         {}},
        {"EAX 2.0 obstruction above 0",
         true,
         DSPROPSETID_EAX20_BufferProperties,
         DSPROPERTY_EAX20BUFFER_OBSTRUCTION,
         BytesOf(std::int32_t{1}),
         {}},
        {"EAX 3.0 exclusion below -10000",
         true,
         DSPROPSETID_EAX30_BufferProperties,
         DSPROPERTY_EAXBUFFER_EXCLUSION,
         BytesOf(std::int32_t{-10001}),
         {}},
        {"EAX 3.0 occlusion room ratio above 10",
         true,
         DSPROPSETID_EAX30_BufferProperties,
         DSPROPERTY_EAXBUFFER_OCCLUSIONROOMRATIO,
         BytesOf(10.5f),
         {}},
        {"EAX 4.0 send above 0", true, EAXPROPERTYID_EAX40_Source, EAXSOURCE_SENDPARAMETERS,
         TwoSlots(EAXSOURCESENDPROPERTIES{{}, 0, 0}, EAXSOURCESENDPROPERTIES{{}, 1, 0}),
         SlotNames<EAXSOURCESENDPROPERTIES>()},
        {"EAX 4.0 active slot not a slot",
         true,
         EAXPROPERTYID_EAX40_Source,
         EAXSOURCE_ACTIVEFXSLOTID,
         BytesOf(EAXACTIVEFXSLOTS{{EAXPROPERTYID_EAX40_Context, {}}}),
         {}},
    };
    for (const RoundTrip& c : cases) {
        IKsPropertySet& target = c.onEmitter ? Emitter() : Dummy();
        const Bytes probe = c.probe.empty() ? Bytes(c.data.size()) : c.probe;
        // The state is read through the same probe before the Set, to have something to compare
        // against afterwards.
        const Bytes before = Get(target, c.set, c.id, probe);
        EXPECT_EQ(Set(target, c.set, c.id, c.data), DSERR_INVALIDPARAM) << c.what;
        // Unchanged bytes after the refusal show that a rejected record is not partly applied.
        EXPECT_EQ(Get(target, c.set, c.id, probe), before) << c.what;
    }
}

TEST_F(EaxPropertiesTest, EffectSlotsLoadOnlyTheReverbAndKeepALockedEffect) {
    const GUID& slot3 = EAXPROPERTYID_EAX40_FXSlot3;
    // A chorus load is refused with E_NOTIMPL. An unrecognised GUID gets DSERR_INVALIDPARAM in the
    // range test instead, so the two refusals are told apart.
    EXPECT_EQ(Set(Dummy(), slot3, EAXFXSLOT_LOADEFFECT, BytesOf(EAX_CHORUS_EFFECT)), E_NOTIMPL);
    ASSERT_EQ(Set(Dummy(), slot3, EAXFXSLOT_LOADEFFECT, BytesOf(EAX_REVERB_EFFECT)), DS_OK);
    ASSERT_EQ(Set(Dummy(), slot3, EAXFXSLOT_LOCK, BytesOf(EAXFXSLOT_LOCKED)), DS_OK);
    // Once the slot is locked, even loading the null effect fails with DSERR_INVALIDCALL.
    EXPECT_EQ(Set(Dummy(), slot3, EAXFXSLOT_LOADEFFECT, BytesOf(EAX_NULL_GUID)), DSERR_INVALIDCALL);
    // 16 bytes is the size of one GUID. The locked slot still reports reverb.
    EXPECT_EQ(Get(Dummy(), slot3, EAXFXSLOT_LOADEFFECT, Bytes(16)), BytesOf(EAX_REVERB_EFFECT));
}

TEST_F(EaxPropertiesTest, EnvironmentsLoadPresetsAndTheSizeRescalesWhatItsFlagsName) {
    const GUID& eax2 = DSPROPSETID_EAX20_ListenerProperties;
    const GUID& eax3 = DSPROPSETID_EAX30_ListenerProperties;
    // An environment set through the EAX 2.0 set shows up as preset 11 when read through the EAX
    // 3.0 set, so both sets act on one listener state.
    ASSERT_EQ(Set(Dummy(), eax2, DSPROPERTY_EAX20LISTENER_ENVIRONMENT, BytesOf(std::uint32_t{11})),
              DS_OK);
    EXPECT_EQ(Get(Dummy(), eax3, DSPROPERTY_EAXLISTENER_ALLPARAMETERS, Bytes(112)),
              BytesOf(kEaxEnvironmentPresets[11]));

    // "Generic" scales decay time, reflections and reverb levels and delays (flags 0x3F), not
    // the echo time (0x40): twice the size is twice the times and 6 dB less level.
    ASSERT_EQ(Set(Dummy(), eax3, DSPROPERTY_EAXLISTENER_ENVIRONMENT, BytesOf(std::uint32_t{0})),
              DS_OK);
    ASSERT_EQ(
        Set(Dummy(), eax2 /* deferred: applied at once all the same */,
            DSPROPERTY_EAX20LISTENER_ENVIRONMENTSIZE | DSPROPERTY_EAX_DEFERRED, BytesOf(15.0f)),
        DS_OK);
    // The record is read through the EAX 3.0 set after the EAX 2.0 size change, and copied out of
    // the returned bytes so that its fields can be checked.
    EAXLISTENERPROPERTIES scaled;
    const Bytes got = Get(Dummy(), eax3, DSPROPERTY_EAXLISTENER_ALLPARAMETERS, Bytes(112));
    std::memcpy(&scaled, got.data(), sizeof scaled);
    const EAXLISTENERPROPERTIES& generic = kEaxEnvironmentPresets[0];
    EXPECT_EQ(scaled.flEnvironmentSize, 15.0f);
    EXPECT_FLOAT_EQ(scaled.flDecayTime, 2 * generic.flDecayTime);
    // Levels are in millibels. Doubling the size is 20·log10(2) ≈ 6.02 dB, that is 602 mB less,
    // for example from −1000 to −1602.
    EXPECT_EQ(scaled.lReflections, generic.lReflections - 602);
    EXPECT_FLOAT_EQ(scaled.flReflectionsDelay, 2 * generic.flReflectionsDelay);
    EXPECT_EQ(scaled.lReverb, generic.lReverb - 602);
    EXPECT_FLOAT_EQ(scaled.flReverbDelay, 2 * generic.flReverbDelay);
    // Echo time is outside the scaling flags, and the room level is not among the levels scaled,
    // so both keep preset 0's values exactly.
    EXPECT_EQ(scaled.flEchoTime, generic.flEchoTime);
    EXPECT_EQ(scaled.lRoom, generic.lRoom);
}

// In these cases EAX is served with the EFX extension, the entry points and 4 or 2 sends. It is
// refused with 1 send, or with either boolean false.
TEST(EaxWithoutEfx, OnlyDevicesWithEfxAndTwoSendsServeEax) {
    struct Case {
        eax::EfxCapabilities capabilities;
        bool serves;
    };
    for (const Case& c :
         {Case{{true, 4, true}, true}, Case{{true, 2, true}, true}, Case{{true, 1, true}, false},
          Case{{false, 4, true}, false}, Case{{true, 4, false}, false}}) {
        EXPECT_EQ(eax::ServesEax(c.capabilities), c.serves)
            << c.capabilities.efxExtension << " " << c.capabilities.auxiliarySends << " "
            << c.capabilities.entryPoints;
    }
}

// A device as the EAX factory sees it when its context was made without auxiliary sends (as
// the driver makes it without ALC_EXT_EFX).
class WithoutSends final : public PropertyDevice {
  public:
    explicit WithoutSends(PropertyDevice& device) : device_(device) {}
    ALCdevice* Device() const override { return device_.Device(); }
    ALCcontext* Context() const override { return device_.Context(); }
    int AuxiliarySends() const override { return 0; }

  private:
    // A reference, not an owner: the view is only valid while the device passed to the factory is
    // alive.
    PropertyDevice& device_;
};

TEST(EaxWithoutEfx, ADeviceWithoutSendsAnswersUnsupportedToEveryProbe) {
    // Installs a factory that wraps each device in WithoutSends, and keeps the one it replaces so
    // it can be put back at the end.
    const PropertyHandlerFactory previous =
        InstallPropertyHandlerFactory([](PropertyDevice& device) {
            // The handler is built from the view, so it is given zero sends and should refuse
            // every EAX property.
            WithoutSends view(device);
            return eax::MakeEaxPropertyHandler(view);
        });
    {
        Ref<IDirectSound8> device;
        test::OpenSoftwareRenderer(device);
        Ref<IDirectSoundBuffer8> buffer = test::MakeMonoBuffer(*device.get(), 0x12, {0, 0});
        Ref<IKsPropertySet> properties;
        ASSERT_EQ(QueryInterface(buffer.get(), properties), DS_OK);
        for (const std::span<const EaxPropertyRef> probe :
             {std::span<const EaxPropertyRef>(kEax1ProbeProperties),
              std::span<const EaxPropertyRef>(kEax2ProbeProperties),
              std::span<const EaxPropertyRef>(kEax3ProbeProperties),
              std::span<const EaxPropertyRef>(kEax4ProbeProperties)}) {
            std::uint32_t support = 0;
            // Only the first property of each probe list is asked; that must already be refused
            // with E_NOTIMPL.
            EXPECT_EQ(properties->QuerySupport(probe.front().set, probe.front().id, &support),
                      E_NOTIMPL);
        }
        const std::uint32_t environment = 11;
        // A raw Set with no instance data and a 4-byte value, which is the size of one uint32
        // environment number, must also answer E_NOTIMPL.
        EXPECT_EQ(
            properties->Set(DSPROPSETID_EAX20_ListenerProperties,
                            DSPROPERTY_EAX20LISTENER_ENVIRONMENT, nullptr, 0, &environment, 4),
            E_NOTIMPL);
    }
    // Restores the factory that was installed before, so that later tests get the handler the
    // device would normally make.
    InstallPropertyHandlerFactory(previous);
}

}  // namespace
}  // namespace kalvona::platform
