// The records that EAX 1.0 to 4.0 property calls carry, laid out as sound cards expect them
// (little-endian, 4-byte fields, no padding), with their flag bits, the value ranges a device
// accepts, and the values a device starts with. Data only.
//
// Units: levels in millibels (hundredths of a decibel, "mB"), times in seconds, frequencies in
// Hz, vectors in DirectSound's left-handed coordinates (x right, y up, z ahead).
#pragma once

#include <cstdint>

#include "platform/sound/direct_sound.h"
#include "platform/sound/eax/eax_property_sets.h"

namespace kalvona::platform {

struct EAXVECTOR {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const EAXVECTOR&, const EAXVECTOR&) = default;
};
static_assert(sizeof(EAXVECTOR) == 12);

// EAX 1.0 reverb: the whole device's reverb as one preset index and three adjustments.
struct EAX_REVERBPROPERTIES {
    std::uint32_t environment = 0;  // preset index 0..25
    float fVolume = 0.0f;           // reverb level, linear 0..1
    float fDecayTime_sec = 0.0f;    // 0.1..20 s
    float fDamping = 0.0f;          // high-frequency damping 0..2
    friend bool operator==(const EAX_REVERBPROPERTIES&, const EAX_REVERBPROPERTIES&) = default;
};
static_assert(sizeof(EAX_REVERBPROPERTIES) == 16);

// EAX 2.0 listener (the room).
struct EAX20LISTENERPROPERTIES {
    std::int32_t lRoom = 0;
    std::int32_t lRoomHF = 0;
    float flRoomRolloffFactor = 0.0f;
    float flDecayTime = 0.0f;
    float flDecayHFRatio = 0.0f;
    std::int32_t lReflections = 0;
    float flReflectionsDelay = 0.0f;
    std::int32_t lReverb = 0;
    float flReverbDelay = 0.0f;
    std::uint32_t dwEnvironment = 0;
    float flEnvironmentSize = 0.0f;
    float flEnvironmentDiffusion = 0.0f;
    float flAirAbsorptionHF = 0.0f;
    std::uint32_t dwFlags = 0;
    friend bool operator==(const EAX20LISTENERPROPERTIES&,
                           const EAX20LISTENERPROPERTIES&) = default;
};
static_assert(sizeof(EAX20LISTENERPROPERTIES) == 56);

// EAX 2.0 buffer (one source).
struct EAX20BUFFERPROPERTIES {
    std::int32_t lDirect = 0;
    std::int32_t lDirectHF = 0;
    std::int32_t lRoom = 0;
    std::int32_t lRoomHF = 0;
    float flRoomRolloffFactor = 0.0f;
    std::int32_t lObstruction = 0;
    float flObstructionLFRatio = 0.0f;
    std::int32_t lOcclusion = 0;
    float flOcclusionLFRatio = 0.0f;
    float flOcclusionRoomRatio = 0.0f;
    std::int32_t lOutsideVolumeHF = 0;
    float flAirAbsorptionFactor = 0.0f;
    std::uint32_t dwFlags = 0;
    friend bool operator==(const EAX20BUFFERPROPERTIES&, const EAX20BUFFERPROPERTIES&) = default;
};
static_assert(sizeof(EAX20BUFFERPROPERTIES) == 52);

// EAX 3.0 listener, identical to the EAX 4.0 reverb effect: the 112-byte reverb record.
struct EAXLISTENERPROPERTIES {
    std::uint32_t ulEnvironment = 0;
    float flEnvironmentSize = 0.0f;
    float flEnvironmentDiffusion = 0.0f;
    std::int32_t lRoom = 0;
    std::int32_t lRoomHF = 0;
    std::int32_t lRoomLF = 0;
    float flDecayTime = 0.0f;
    float flDecayHFRatio = 0.0f;
    float flDecayLFRatio = 0.0f;
    std::int32_t lReflections = 0;
    float flReflectionsDelay = 0.0f;
    EAXVECTOR vReflectionsPan;
    std::int32_t lReverb = 0;
    float flReverbDelay = 0.0f;
    EAXVECTOR vReverbPan;
    float flEchoTime = 0.0f;
    float flEchoDepth = 0.0f;
    float flModulationTime = 0.0f;
    float flModulationDepth = 0.0f;
    float flAirAbsorptionHF = 0.0f;
    float flHFReference = 0.0f;
    float flLFReference = 0.0f;
    float flRoomRolloffFactor = 0.0f;
    std::uint32_t ulFlags = 0;
    friend bool operator==(const EAXLISTENERPROPERTIES&, const EAXLISTENERPROPERTIES&) = default;
};
static_assert(sizeof(EAXLISTENERPROPERTIES) == 112);
using EAXREVERBPROPERTIES = EAXLISTENERPROPERTIES;

// EAX 3.0 buffer, identical to the EAX 4.0 source record (72 bytes).
struct EAXBUFFERPROPERTIES {
    std::int32_t lDirect = 0;
    std::int32_t lDirectHF = 0;
    std::int32_t lRoom = 0;
    std::int32_t lRoomHF = 0;
    std::int32_t lObstruction = 0;
    float flObstructionLFRatio = 0.0f;
    std::int32_t lOcclusion = 0;
    float flOcclusionLFRatio = 0.0f;
    float flOcclusionRoomRatio = 0.0f;
    float flOcclusionDirectRatio = 0.0f;
    std::int32_t lExclusion = 0;
    float flExclusionLFRatio = 0.0f;
    std::int32_t lOutsideVolumeHF = 0;
    float flDopplerFactor = 0.0f;
    float flRolloffFactor = 0.0f;
    float flRoomRolloffFactor = 0.0f;
    float flAirAbsorptionFactor = 0.0f;
    std::uint32_t ulFlags = 0;
    friend bool operator==(const EAXBUFFERPROPERTIES&, const EAXBUFFERPROPERTIES&) = default;
};
static_assert(sizeof(EAXBUFFERPROPERTIES) == 72);
using EAXSOURCEPROPERTIES = EAXBUFFERPROPERTIES;

// Parts of a source record that programs set on their own (8, 16 and 8 bytes).
struct EAXOBSTRUCTIONPROPERTIES {
    std::int32_t lObstruction = 0;
    float flObstructionLFRatio = 0.0f;
    friend bool operator==(const EAXOBSTRUCTIONPROPERTIES&,
                           const EAXOBSTRUCTIONPROPERTIES&) = default;
};
static_assert(sizeof(EAXOBSTRUCTIONPROPERTIES) == 8);

struct EAXOCCLUSIONPROPERTIES {
    std::int32_t lOcclusion = 0;
    float flOcclusionLFRatio = 0.0f;
    float flOcclusionRoomRatio = 0.0f;
    float flOcclusionDirectRatio = 0.0f;
    friend bool operator==(const EAXOCCLUSIONPROPERTIES&, const EAXOCCLUSIONPROPERTIES&) = default;
};
static_assert(sizeof(EAXOCCLUSIONPROPERTIES) == 16);

struct EAXEXCLUSIONPROPERTIES {
    std::int32_t lExclusion = 0;
    float flExclusionLFRatio = 0.0f;
    friend bool operator==(const EAXEXCLUSIONPROPERTIES&, const EAXEXCLUSIONPROPERTIES&) = default;
};
static_assert(sizeof(EAXEXCLUSIONPROPERTIES) == 8);

// EAX 4.0 context.
struct EAXCONTEXTPROPERTIES {
    GUID guidPrimaryFXSlotID;
    float flDistanceFactor = 0.0f;   // metres per distance unit
    float flAirAbsorptionHF = 0.0f;  // mB per metre at the HF reference
    float flHFReference = 0.0f;      // Hz
    friend bool operator==(const EAXCONTEXTPROPERTIES&, const EAXCONTEXTPROPERTIES&) = default;
};
static_assert(sizeof(EAXCONTEXTPROPERTIES) == 28);

// EAX 4.0 effect slot.
struct EAXFXSLOTPROPERTIES {
    GUID guidLoadEffect;
    std::int32_t lVolume = 0;  // mB, the slot's output level
    std::int32_t lLock = 0;    // EAXFXSLOT_LOCKED: the loaded effect cannot be changed
    std::uint32_t ulFlags = 0;
    friend bool operator==(const EAXFXSLOTPROPERTIES&, const EAXFXSLOTPROPERTIES&) = default;
};
static_assert(sizeof(EAXFXSLOTPROPERTIES) == 28);

// EAX 4.0 per-slot source records: the 24-byte send, the 32-byte occlusion send, the 24-byte
// exclusion send and the 48-byte record of all three.
struct EAXSOURCESENDPROPERTIES {
    GUID guidReceivingFXSlotID;
    std::int32_t lSend = 0;
    std::int32_t lSendHF = 0;
    friend bool operator==(const EAXSOURCESENDPROPERTIES&,
                           const EAXSOURCESENDPROPERTIES&) = default;
};
static_assert(sizeof(EAXSOURCESENDPROPERTIES) == 24);

struct EAXOCCLUSIONSENDPROPERTIES {
    GUID guidReceivingFXSlotID;
    std::int32_t lOcclusion = 0;
    float flOcclusionLFRatio = 0.0f;
    float flOcclusionRoomRatio = 0.0f;
    float flOcclusionDirectRatio = 0.0f;
    friend bool operator==(const EAXOCCLUSIONSENDPROPERTIES&,
                           const EAXOCCLUSIONSENDPROPERTIES&) = default;
};
static_assert(sizeof(EAXOCCLUSIONSENDPROPERTIES) == 32);

struct EAXEXCLUSIONSENDPROPERTIES {
    GUID guidReceivingFXSlotID;
    std::int32_t lExclusion = 0;
    float flExclusionLFRatio = 0.0f;
    friend bool operator==(const EAXEXCLUSIONSENDPROPERTIES&,
                           const EAXEXCLUSIONSENDPROPERTIES&) = default;
};
static_assert(sizeof(EAXEXCLUSIONSENDPROPERTIES) == 24);

struct EAXSOURCEALLSENDPROPERTIES {
    GUID guidReceivingFXSlotID;
    std::int32_t lSend = 0;
    std::int32_t lSendHF = 0;
    std::int32_t lOcclusion = 0;
    float flOcclusionLFRatio = 0.0f;
    float flOcclusionRoomRatio = 0.0f;
    float flOcclusionDirectRatio = 0.0f;
    std::int32_t lExclusion = 0;
    float flExclusionLFRatio = 0.0f;
    friend bool operator==(const EAXSOURCEALLSENDPROPERTIES&,
                           const EAXSOURCEALLSENDPROPERTIES&) = default;
};
static_assert(sizeof(EAXSOURCEALLSENDPROPERTIES) == 48);

// The effect slots a source feeds: EAX 4.0 allows two at a time.
inline constexpr int EAX_MAX_ACTIVE_FXSLOTS = 2;
struct EAXACTIVEFXSLOTS {
    GUID guidActiveFXSlots[EAX_MAX_ACTIVE_FXSLOTS];
    friend bool operator==(const EAXACTIVEFXSLOTS&, const EAXACTIVEFXSLOTS&) = default;
};
static_assert(sizeof(EAXACTIVEFXSLOTS) == 32);

inline constexpr int EAX_MAX_FXSLOTS = 4;

// Environment preset indices: 26 presets, then "none of them" (a blend of two, for instance).
inline constexpr std::uint32_t EAX_ENVIRONMENT_COUNT = 26;
inline constexpr std::uint32_t EAX_ENVIRONMENT_UNDEFINED = 26;

// Listener and reverb flags: which fields follow a change of environment size, and whether
// high-frequency decay is limited by air absorption.
inline constexpr std::uint32_t EAXLISTENERFLAGS_DECAYTIMESCALE = 0x01;
inline constexpr std::uint32_t EAXLISTENERFLAGS_REFLECTIONSSCALE = 0x02;
inline constexpr std::uint32_t EAXLISTENERFLAGS_REFLECTIONSDELAYSCALE = 0x04;
inline constexpr std::uint32_t EAXLISTENERFLAGS_REVERBSCALE = 0x08;
inline constexpr std::uint32_t EAXLISTENERFLAGS_REVERBDELAYSCALE = 0x10;
inline constexpr std::uint32_t EAXLISTENERFLAGS_DECAYHFLIMIT = 0x20;
inline constexpr std::uint32_t EAXLISTENERFLAGS_ECHOTIMESCALE = 0x40;
inline constexpr std::uint32_t EAXLISTENERFLAGS_MODULATIONTIMESCALE = 0x80;
// EAX 2.0 knows the first six; EAX 3.0 and 4.0 all eight.
inline constexpr std::uint32_t kEax2ListenerFlagsMask = 0x3F;
inline constexpr std::uint32_t kEax3ListenerFlagsMask = 0xFF;

// Buffer and source flags: whether the direct high frequencies, the room level and the room
// high frequencies follow distance and direction automatically.
inline constexpr std::uint32_t EAXBUFFERFLAGS_DIRECTHFAUTO = 0x01;
inline constexpr std::uint32_t EAXBUFFERFLAGS_ROOMAUTO = 0x02;
inline constexpr std::uint32_t EAXBUFFERFLAGS_ROOMHFAUTO = 0x04;
inline constexpr std::uint32_t kEaxBufferFlagsMask = 0x07;

// Effect slot lock and flags: an environment slot's sends follow the sources' distance.
inline constexpr std::int32_t EAXFXSLOT_UNLOCKED = 0;
inline constexpr std::int32_t EAXFXSLOT_LOCKED = 1;
inline constexpr std::uint32_t EAXFXSLOTFLAGS_ENVIRONMENT = 0x01;
inline constexpr std::uint32_t kEaxFxSlotFlagsMask = 0x01;

// What a device starts with. The listener and every reverb start as the first environment
// preset ("Generic", in the preset table).
inline constexpr EAXBUFFERPROPERTIES kEaxDefaultSource{
    .lDirect = 0,
    .lDirectHF = 0,
    .lRoom = 0,
    .lRoomHF = 0,
    .lObstruction = 0,
    .flObstructionLFRatio = 0.0f,
    .lOcclusion = 0,
    .flOcclusionLFRatio = 0.25f,
    .flOcclusionRoomRatio = 1.5f,
    .flOcclusionDirectRatio = 1.0f,
    .lExclusion = 0,
    .flExclusionLFRatio = 1.0f,
    .lOutsideVolumeHF = 0,
    .flDopplerFactor = 1.0f,
    .flRolloffFactor = 0.0f,
    .flRoomRolloffFactor = 0.0f,
    .flAirAbsorptionFactor = 1.0f,
    .ulFlags = EAXBUFFERFLAGS_DIRECTHFAUTO | EAXBUFFERFLAGS_ROOMAUTO | EAXBUFFERFLAGS_ROOMHFAUTO,
};

// A source's share of each effect slot before any send record is set (slot GUID unused).
inline constexpr EAXSOURCEALLSENDPROPERTIES kEaxDefaultSend{
    .guidReceivingFXSlotID = EAX_NULL_GUID,
    .lSend = 0,
    .lSendHF = 0,
    .lOcclusion = 0,
    .flOcclusionLFRatio = 0.25f,
    .flOcclusionRoomRatio = 1.5f,
    .flOcclusionDirectRatio = 1.0f,
    .lExclusion = 0,
    .flExclusionLFRatio = 1.0f,
};

// A new source feeds the context's primary slot only.
inline constexpr EAXACTIVEFXSLOTS kEaxDefaultActiveSlots{{EAX_PrimaryFXSlotID, EAX_NULL_GUID}};

inline constexpr EAXCONTEXTPROPERTIES kEaxDefaultContext{
    .guidPrimaryFXSlotID = EAXPROPERTYID_EAX40_FXSlot0,
    .flDistanceFactor = 1.0f,
    .flAirAbsorptionHF = -5.0f,
    .flHFReference = 5000.0f,
};

}  // namespace kalvona::platform
