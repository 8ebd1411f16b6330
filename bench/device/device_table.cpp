#include "bench/device/device_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bench/device/eax_support.h"
#include "common/ds_error.h"
#include "common/dummy_buffer.h"
#include "common/log.h"
#include "common/safe_text.h"
#include "common/utf8_cut.h"
#include "platform/system/system_services.h"

namespace kalvona::bench {
namespace {

using namespace platform;

// One enumeration entry; true to go on with the next.
bool RecordDevice(DeviceTable& table, const GUID* guid, const char* description,
                  const char* module) {
    // The primary sound driver entry repeats a device that comes again with its GUID.
    if (guid == nullptr) return table.deviceCount == 0;
    if (table.deviceCount >= DeviceTable::kMaxDevices) return false;

    const int n = table.deviceCount;
    DeviceInfo& record = table.devices[static_cast<std::size_t>(n)];
    record = DeviceInfo{};
    record.guid = *guid;
    WriteLogF("Device%d: ", n);
    // Drivers name their devices as they like: control characters and bytes that are not
    // UTF-8 become U+FFFD here, once, so the list, the log, the terminal, the documents and
    // their JSON all show the same name (and every document stays readable XML).
    const std::string descriptionText = SafeDisplayText(description != nullptr ? description : "");
    const std::string moduleText = SafeDisplayText(module != nullptr ? module : "");
    CopyText(descriptionText + " (" + moduleText + ")", record.displayName);
    CopyText(descriptionText, record.description);

    Ref<IDirectSound8> device;
    Status status = Status::Of(DirectSoundCreate8(guid, device));
    if (!status) {
        ReportDSError("EnumerateDirectSoundCreate", status);
        return true;
    }
    record.caps.dwSize = sizeof(DSCAPS);
    status = Status::Of(device->GetCaps(&record.caps));
    if (!status) {
        ReportDSError("EnumeratingCaps", status);
        return true;
    }
    record.hwMixingBuffers = std::min(record.caps.dwFreeHwMixingAllBuffers, kMaxHardwareBuffers);
    record.hw3DBuffers = std::min(record.caps.dwFreeHw3DAllBuffers, kMaxHardwareBuffers);
    record.minRate = record.caps.dwMinSecondarySampleRate;
    record.maxRate = record.caps.dwMaxSecondarySampleRate;

    Ref<IDirectSoundBuffer> dummy;
    Ref<IKsPropertySet> propertySet;
    if (!CreateDummyBuffer(*device.get(), dummy, propertySet)) return false;

    // Each level is asked through an object of its own.
    record.eax2 = EaxSupport(propertySet.get()).HasEax2();
    record.eax3 = EaxSupport(propertySet.get()).HasEax3();
    record.eax1 = EaxSupport(propertySet.get()).HasEax1();
    record.eax4 = EaxSupport(propertySet.get()).HasEax4();

    propertySet.Release();
    dummy.Release();
    device.Release();

    WriteLog(record.displayName);
    WriteLogF("  buffers: %d, buffers3d %d, haveEAX2: %d", static_cast<int>(record.hwMixingBuffers),
              static_cast<int>(record.hw3DBuffers), record.eax2 ? 1 : 0);
    WriteLog("\n");
    ++table.deviceCount;
    return true;
}

}  // namespace

void CopyText(std::string_view text, char (&field)[DeviceInfo::kTextSize]) {
    const std::size_t length = Utf8CutLength(text, DeviceInfo::kTextSize - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

void EnumerateDevices(DeviceTable& table) {
    table.deviceCount = 0;
    WriteLog("Enumerating:\n");
    try {
        const Status status = Status::Of(DirectSoundEnumerate(
            [&table](const GUID* guid, const char* description, const char* module) {
                return RecordDevice(table, guid, description, module);
            }));
        if (!status) ReportDSError("DirectSoundEnumerate", status);
    } catch (...) {
        WriteLog("Exception during Enumeration process");
        Beep(1000, 10);
        // Whatever the table held before the exception is not to be trusted.
        table.deviceCount = 0;
    }
    WriteLog("DirectSoundEnumerate: Ok\n\n");
}

bool OffersMode(const DeviceInfo& device, ModeNeeds needs) {
    switch (needs) {
        case ModeNeeds::Nothing:
            return true;
        case ModeNeeds::Hardware3DBuffers:
            return device.hw3DBuffers > 2;
        case ModeNeeds::Eax2:
            return device.eax2;
    }
    return false;
}

}  // namespace kalvona::bench
