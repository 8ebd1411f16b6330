// The EAX property sets as sound cards publish them through IKsPropertySet: the GUIDs of
// EAX 1.0 to 4.0 and the property identifiers that a program asks for to find out which
// EAX level a device serves. Data only; the EAX objects build on it.
#pragma once

#include <cstdint>

#include "platform/sound/direct_sound.h"

namespace kalvona::platform {

// EAX 1.0: the reverb of the whole device.
inline constexpr GUID DSPROPSETID_EAX_ReverbProperties{
    0x4A4E6FC1, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// EAX 2.0: listener (room) and buffer (source) properties.
inline constexpr GUID DSPROPSETID_EAX20_ListenerProperties{
    0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
inline constexpr GUID DSPROPSETID_EAX20_BufferProperties{
    0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};

// EAX 3.0: listener and buffer properties.
inline constexpr GUID DSPROPSETID_EAX30_ListenerProperties{
    0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
inline constexpr GUID DSPROPSETID_EAX30_BufferProperties{
    0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};

// EAX 4.0 (Advanced HD): the context, the four effect slots and the source.
inline constexpr GUID EAXPROPERTYID_EAX40_Context{
    0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}};
inline constexpr GUID EAXPROPERTYID_EAX40_FXSlot0{
    0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}};
inline constexpr GUID EAXPROPERTYID_EAX40_FXSlot1{
    0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}};
inline constexpr GUID EAXPROPERTYID_EAX40_FXSlot2{
    0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}};
inline constexpr GUID EAXPROPERTYID_EAX40_FXSlot3{
    0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}};
inline constexpr GUID EAXPROPERTYID_EAX40_Source{
    0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
// The value an effect slot's identifier takes to mean "the primary effect slot".
inline constexpr GUID EAX_PrimaryFXSlotID{
    0xF317866D, 0x924C, 0x450C, {0x86, 0x1B, 0xE6, 0xDA, 0xA2, 0x5E, 0x7C, 0x20}};

// Property identifiers used in probing and by the benchmark.
// EAX 2.0 listener: the environment preset index (4-byte value).
inline constexpr std::uint32_t DSPROPERTY_EAX20LISTENER_ENVIRONMENT = 11;
// EAX 4.0 context and source: all parameters at once.
inline constexpr std::uint32_t EAXCONTEXT_ALLPARAMETERS = 1;
inline constexpr std::uint32_t EAXSOURCE_ALLPARAMETERS = 1;
// EAX 4.0 effect slot: all parameters at once (0x10001).
inline constexpr std::uint32_t EAXFXSLOT_ALLPARAMETERS = 65537;

// One property of one set.
struct EaxPropertyRef {
    GUID set;
    std::uint32_t id = 0;
};

// What a device must serve (get and set) to count as offering an EAX level, in the order
// the probing asks: it stops at the first property that is not served.
inline constexpr EaxPropertyRef kEax1ProbeProperties[] = {
    {DSPROPSETID_EAX_ReverbProperties, 0},
};

// EAX 2.0: listener identifiers 0 to 15.
inline constexpr EaxPropertyRef kEax2ProbeProperties[] = {
    {DSPROPSETID_EAX20_ListenerProperties, 0},  {DSPROPSETID_EAX20_ListenerProperties, 1},
    {DSPROPSETID_EAX20_ListenerProperties, 2},  {DSPROPSETID_EAX20_ListenerProperties, 3},
    {DSPROPSETID_EAX20_ListenerProperties, 4},  {DSPROPSETID_EAX20_ListenerProperties, 5},
    {DSPROPSETID_EAX20_ListenerProperties, 6},  {DSPROPSETID_EAX20_ListenerProperties, 7},
    {DSPROPSETID_EAX20_ListenerProperties, 8},  {DSPROPSETID_EAX20_ListenerProperties, 9},
    {DSPROPSETID_EAX20_ListenerProperties, 10}, {DSPROPSETID_EAX20_ListenerProperties, 11},
    {DSPROPSETID_EAX20_ListenerProperties, 12}, {DSPROPSETID_EAX20_ListenerProperties, 13},
    {DSPROPSETID_EAX20_ListenerProperties, 14}, {DSPROPSETID_EAX20_ListenerProperties, 15},
};

// EAX 3.0: 24 listener identifiers in this order (13 and 16 are not asked).
inline constexpr EaxPropertyRef kEax3ProbeProperties[] = {
    {DSPROPSETID_EAX30_ListenerProperties, 0},  {DSPROPSETID_EAX30_ListenerProperties, 1},
    {DSPROPSETID_EAX30_ListenerProperties, 5},  {DSPROPSETID_EAX30_ListenerProperties, 6},
    {DSPROPSETID_EAX30_ListenerProperties, 7},  {DSPROPSETID_EAX30_ListenerProperties, 24},
    {DSPROPSETID_EAX30_ListenerProperties, 8},  {DSPROPSETID_EAX30_ListenerProperties, 9},
    {DSPROPSETID_EAX30_ListenerProperties, 10}, {DSPROPSETID_EAX30_ListenerProperties, 11},
    {DSPROPSETID_EAX30_ListenerProperties, 12}, {DSPROPSETID_EAX30_ListenerProperties, 14},
    {DSPROPSETID_EAX30_ListenerProperties, 15}, {DSPROPSETID_EAX30_ListenerProperties, 2},
    {DSPROPSETID_EAX30_ListenerProperties, 3},  {DSPROPSETID_EAX30_ListenerProperties, 4},
    {DSPROPSETID_EAX30_ListenerProperties, 21}, {DSPROPSETID_EAX30_ListenerProperties, 22},
    {DSPROPSETID_EAX30_ListenerProperties, 23}, {DSPROPSETID_EAX30_ListenerProperties, 17},
    {DSPROPSETID_EAX30_ListenerProperties, 18}, {DSPROPSETID_EAX30_ListenerProperties, 19},
    {DSPROPSETID_EAX30_ListenerProperties, 20}, {DSPROPSETID_EAX30_ListenerProperties, 25},
};

// EAX 4.0: the context, the four effect slots and the source, each as a whole.
inline constexpr EaxPropertyRef kEax4ProbeProperties[] = {
    {EAXPROPERTYID_EAX40_Context, EAXCONTEXT_ALLPARAMETERS},
    {EAXPROPERTYID_EAX40_FXSlot0, EAXFXSLOT_ALLPARAMETERS},
    {EAXPROPERTYID_EAX40_FXSlot1, EAXFXSLOT_ALLPARAMETERS},
    {EAXPROPERTYID_EAX40_FXSlot2, EAXFXSLOT_ALLPARAMETERS},
    {EAXPROPERTYID_EAX40_FXSlot3, EAXFXSLOT_ALLPARAMETERS},
    {EAXPROPERTYID_EAX40_Source, EAXSOURCE_ALLPARAMETERS},
};

}  // namespace kalvona::platform
