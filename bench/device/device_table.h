// The sound devices of the system as the benchmark sees them: one record per device with its
// names, hardware buffer counts, rate range, EAX levels and capability record, filled once by
// enumerating and probing every device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bench/plan/test_modes.h"
#include "platform/sound/direct_sound.h"

namespace kalvona::bench {

struct DeviceInfo {
    // Text fields hold at most 255 bytes and a terminator (see CopyText).
    static constexpr std::size_t kTextSize = 256;

    platform::GUID guid;  // passed to DirectSoundCreate8
    // Both names are valid UTF-8 without control characters (SafeDisplayText).
    char displayName[kTextSize] = {};   // "description (module)": lists, log, results
    char description[kTextSize] = {};   // the description alone: report file names
    std::uint32_t hwMixingBuffers = 0;  // free hardware mixing buffers, at most 128
    std::uint32_t hw3DBuffers = 0;      // free hardware 3D buffers, at most 128
    std::uint32_t minRate = 0;          // secondary buffer rates, Hz
    std::uint32_t maxRate = 0;
    bool eax1 = false;
    bool eax2 = false;
    bool eax3 = false;
    bool eax4 = false;      // EAX 4 (Advanced HD)
    platform::DSCAPS caps;  // the whole record at enumeration, dwSize 96
};

struct DeviceTable {
    static constexpr int kMaxDevices = 32;

    std::array<DeviceInfo, kMaxDevices> devices;
    int deviceCount = 0;  // records 0 to deviceCount - 1 are filled
};

// Hardware buffer counts are cut to the number of test-buffer slots.
inline constexpr std::uint32_t kMaxHardwareBuffers = 128;

// Fills `table` (from record 0) with the devices that DirectSoundEnumerate reports, probing
// each one, and logs every step. The primary sound driver entry is not recorded; a device
// that cannot be opened or asked for its capabilities is skipped (its record is reused); one
// that cannot make the dummy buffer or give its property set ends the enumeration. Whatever
// was opened for a device is released again, skipped devices included.
void EnumerateDevices(DeviceTable& table);

// Copies `text` into a text field, cut to its last whole UTF-8 character within 255 bytes.
void CopyText(std::string_view text, char (&field)[DeviceInfo::kTextSize]);

// Whether `device` offers what a test mode needs (the window enables the mode's box, the
// command line takes the mode): more than 2 free hardware 3D buffers, EAX 2.
bool OffersMode(const DeviceInfo& device, ModeNeeds needs);

}  // namespace kalvona::bench
