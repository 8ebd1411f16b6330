// The sound devices the positioning program offers: one entry per device that enumeration
// reports, in enumeration order. An index into this list names a device everywhere in the
// program (the Device menu, PositionalDevice::Open and Restart).
#pragma once

#include <array>
#include <cstdint>

#include "platform/sound/direct_sound.h"

namespace kalvona::positioning {

struct DeviceEntry {
    static constexpr std::size_t kTextSize = 256;

    platform::GUID guid;        // handed to DirectSoundCreate8
    char text[kTextSize] = {};  // "description (module)", cut to 255 bytes
};

inline constexpr std::uint32_t kMaxDevices = 32;

// The devices of one enumeration; entries 0 to count − 1 are filled.
struct DeviceList {
    std::array<DeviceEntry, kMaxDevices> entries{};
    std::uint32_t count = 0;
    // Whether the enumeration ended in an exception. The list then holds no usable entry
    // (count is 0), so every Open fails and the program ends with its DirectSound message.
    bool enumerationFailed = false;

    bool Lists(std::uint32_t index) const { return index < count; }
    // Entry `index`, which must be listed.
    const DeviceEntry& operator[](std::uint32_t index) const { return entries[index]; }
    // The text of entry `index`; "" for an index that names no listed device.
    const char* Text(std::uint32_t index) const { return Lists(index) ? entries[index].text : ""; }
};

// The list DirectSoundEnumerate gives, logging "Enumerating:", one "DeviceN: description
// (module)" line per device and "DirectSoundEnumerate: Ok". The entry without a GUID (the
// system's primary sound driver) is skipped when it comes first and ends the enumeration when
// it comes later. Enumeration ends once 32 devices are listed.
DeviceList EnumerateDevices();

}  // namespace kalvona::positioning
