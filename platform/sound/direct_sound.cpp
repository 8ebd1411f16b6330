/*
 * Converts GUIDs to and from their braced hexadecimal text, and hands enumeration and device
 * creation to the driver that CurrentSoundDriver returns.
 */
#include "platform/sound/direct_sound.h"

#include <cstdio>

#include "platform/sound/sound_drivers.h"

namespace kalvona::platform {
namespace {

// Gives the value of one hexadecimal digit in either case, or -1 so that the caller rejects the
// text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string GuidToString(const GUID& guid) {
    // Holds 38 characters of braced text plus the terminating null.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2],
                  guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

bool GuidFromString(const std::string& text, GUID& guid) {
    // Braces are stripped only as a pair; text that starts with '{' but does not end with '}' is
    // refused.
    std::string_view body = text;
    if (!body.empty() && body.front() == '{') {
        if (body.back() != '}') return false;
        body = body.substr(1, body.size() - 2);
    }
    // Digits per group: 8-4-4-4-12.
    if (body.size() != 36) return false;
    std::uint8_t bytes[16];
    int count = 0;
    for (std::size_t i = 0; i < body.size();) {
        // Hyphens sit at 8, 13, 18 and 23, and the pairs between them always start on digit
        // positions, so the loop reads exactly 32 digits into 16 bytes.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (body[i] != '-') return false;
            ++i;
            continue;
        }
        const int high = HexDigit(body[i]);
        const int low = HexDigit(body[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[count++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    GUID parsed;
    // The first four bytes, in written order, form data1 most significant first: "01234567-..."
    // gives 0x01234567.
    parsed.data1 = static_cast<std::uint32_t>(bytes[0]) << 24 |
                   static_cast<std::uint32_t>(bytes[1]) << 16 |
                   static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    parsed.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    parsed.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) parsed.data4[i] = bytes[8 + i];
    // `guid` is written only after every check has passed, so a failure leaves it as it was.
    guid = parsed;
    return true;
}

HRESULT DirectSoundEnumerate(const DSEnumCallback& callback) {
    return CurrentSoundDriver().Enumerate(callback);
}

HRESULT DirectSoundCreate8(const GUID* guid, Ref<IDirectSound8>& device) {
    // Put() drops any reference `device` already held before the driver writes the new one.
    return CurrentSoundDriver().Create(guid, device.Put());
}

HRESULT DirectSoundCreate8(const GUID* guid, const DeviceOptions& options,
                           Ref<IDirectSound8>& device) {
    return CurrentSoundDriver().CreateWithOptions(guid, options, device.Put());
}

}  // namespace kalvona::platform
