/*
 * Builds the device list from DirectSound enumeration. EnumerateDevices hands DirectSoundEnumerate
 * a callback, and for each call AddDevice fills one entry and returns whether the enumeration
 * should go on. An exception thrown during the enumeration leaves an empty list marked as failed.
 */
#include "positioning/sound/device_list.h"

#include <cstring>
#include <string>

#include "common/ds_error.h"
#include "common/log.h"
#include "common/utf8_cut.h"
#include "platform/system/system_services.h"

namespace kalvona::positioning {

using namespace platform;

namespace {

// "description (module)" into `text`, cut to 255 bytes so that it never ends in half a
// UTF-8 character.
void FormatEntryText(const char* description, const char* module,
                     char (&text)[DeviceEntry::kTextSize]) {
    const std::string whole =
        std::string(description ? description : "") + " (" + (module ? module : "") + ")";
    // At most sizeof text − 1 bytes are copied, which leaves room for the terminator written next.
    const std::size_t keep = Utf8CutLength(whole, sizeof text - 1);
    std::memcpy(text, whole.data(), keep);
    text[keep] = '\0';
}

bool AddDevice(DeviceList& list, const GUID* guid, const char* description, const char* module) {
    if (guid == nullptr || guid->IsNull()) {
        // The primary sound driver: skipped while nothing is listed, the end otherwise.
        return list.count == 0;
    }
    if (list.count >= kMaxDevices) return false;
    DeviceEntry& entry = list.entries[list.count];
    entry.guid = *guid;
    WriteLogF("Device%d: ", static_cast<int>(list.count));
    FormatEntryText(description, module, entry.text);
    WriteLog(entry.text);
    WriteLog("\n");
    ++list.count;
    // Returns false once the 32nd entry is filled, which asks the enumeration to stop; the check
    // above still keeps any further call from writing past the array.
    return list.count < kMaxDevices;
}

}  // namespace

DeviceList EnumerateDevices() {
    DeviceList list;
    WriteLog("Enumerating:\n");
    try {
        const Status status = Status::Of(DirectSoundEnumerate(
            [&list](const GUID* guid, const char* description, const char* module) {
                return AddDevice(list, guid, description, module);
            }));
        if (!status) ReportDSError("DirectSoundEnumerate", status);
    } catch (...) {
        WriteLog("Exception during Enumeration process\n");
        Beep(1000, 10);
        // Entries filled before the exception are dropped, so count is 0 and no partial list is
        // used.
        list = DeviceList{};
        list.enumerationFailed = true;
    }
    WriteLog("DirectSoundEnumerate: Ok\n\n");
    return list;
}

}  // namespace kalvona::positioning
