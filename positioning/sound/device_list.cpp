#include "positioning/sound/device_list.h"

#include <cstring>
#include <string>

#include "common/ds_error.h"
#include "common/log.h"
#include "common/utf8_cut.h"
#include "platform/system/system_services.h"

namespace kalvona::positioning {

using namespace platform;

std::array<DeviceEntry, kMaxDevices> deviceList;
std::uint32_t deviceCount = 0;

namespace {

bool enumerationFailed = false;

// "description (module)" into `text`, cut to 255 bytes so that it never ends in half a
// UTF-8 character.
void FormatEntryText(const char* description, const char* module,
                     char (&text)[DeviceEntry::kTextSize]) {
    const std::string whole =
        std::string(description ? description : "") + " (" + (module ? module : "") + ")";
    const std::size_t keep = Utf8CutLength(whole, sizeof text - 1);
    std::memcpy(text, whole.data(), keep);
    text[keep] = '\0';
}

bool AddDevice(const GUID* guid, const char* description, const char* module) {
    if (guid == nullptr || guid->IsNull()) {
        // The primary sound driver: skipped while nothing is listed, the end otherwise.
        return deviceCount == 0;
    }
    if (deviceCount >= kMaxDevices) return false;
    DeviceEntry& entry = deviceList[deviceCount];
    entry.guid = *guid;
    WriteLogF("Device%d: ", static_cast<int>(deviceCount));
    FormatEntryText(description, module, entry.text);
    WriteLog(entry.text);
    WriteLog("\n");
    ++deviceCount;
    return deviceCount < kMaxDevices;
}

}  // namespace

bool EnumerationFailed() {
    return enumerationFailed;
}

void EnumerateDevices() {
    deviceList = {};
    deviceCount = 0;
    enumerationFailed = false;
    WriteLog("Enumerating:\n");
    try {
        const HRESULT hr = DirectSoundEnumerate(AddDevice);
        if (FAILED(hr)) ReportDSError("DirectSoundEnumerate", hr);
    } catch (...) {
        WriteLog("Exception during Enumeration process\n");
        Beep(1000, 10);
        enumerationFailed = true;
        deviceList = {};
        deviceCount = 0;
    }
    WriteLog("DirectSoundEnumerate: Ok\n\n");
}

}  // namespace kalvona::positioning
