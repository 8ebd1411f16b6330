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

// The program's list; entries 0 to deviceCount − 1 are filled.
extern std::array<DeviceEntry, kMaxDevices> deviceList;
extern std::uint32_t deviceCount;

// Whether the last enumeration ended in an exception. Its list then holds no usable entry
// (deviceCount is 0), so every Open fails and the program ends with its DirectSound message.
bool EnumerationFailed();

// Empties the list and fills it from DirectSoundEnumerate, logging "Enumerating:", one
// "DeviceN: description (module)" line per device and "DirectSoundEnumerate: Ok". The entry
// without a GUID (the system's primary sound driver) is skipped when it comes first and ends
// the enumeration when it comes later. Enumeration ends once 32 devices are listed.
void EnumerateDevices();

}  // namespace kalvona::positioning
