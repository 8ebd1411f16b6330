/*
 * Enumerates and opens OpenAL Soft devices under DirectSound-style GUIDs. A device's GUID is
 * computed by hashing its module and name, so Enumerate and CreateWithOptions agree without
 * storing anything: Create finds a GUID by hashing each present playback device name again and
 * comparing. The software renderer gets its GUID from its fixed constants. The caller's options
 * are copied into a DeviceTarget, which DeviceCore::Open turns into the shared core that the new
 * OpenAlDevice holds.
 */
#include "platform/sound/openal/openal_driver.h"

#include <AL/alc.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/library_messages.h"
#include "platform/sound/openal/device_core.h"
#include "platform/sound/openal/openal_device.h"

namespace kalvona::platform::openal {
namespace {

std::uint64_t Fnv1a(std::uint64_t hash, std::string_view text) {
    // Each byte is XORed into the hash, which is then multiplied by the 64-bit FNV prime, wrapping
    // modulo 2^64.
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    for (const char c : text) {
        // Each char goes through unsigned char, so bytes above 127 hash the same whether char is
        // signed or unsigned.
        hash ^= static_cast<unsigned char>(c);
        hash *= kPrime;
    }
    return hash;
}

// The names of the system playback devices, in OpenAL Soft's order.
std::vector<std::string> PlaybackDeviceNames() {
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    // The "all devices" list is used where the extension offers it, and the basic list otherwise.
    const ALCchar* list =
        alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    std::vector<std::string> names;
    // A list of zero-terminated names, ended by an empty one.
    for (const ALCchar* name = list; name != nullptr && *name != '\0';
         name += std::strlen(name) + 1) {
        names.emplace_back(name);
    }
    return names;
}

}  // namespace

GUID DeviceGuid(std::string_view module, std::string_view description) {
    // Two 64-bit FNV-1a hashes of "module\ndescription" from different starting values.
    std::uint64_t high = Fnv1a(0xcbf29ce484222325ull, module);
    high = Fnv1a(high, "\n");
    high = Fnv1a(high, description);
    std::uint64_t low = Fnv1a(0x84222325cbf29ce4ull, description);
    low = Fnv1a(low, "\n");
    low = Fnv1a(low, module);
    GUID guid;
    guid.data1 = static_cast<std::uint32_t>(high >> 32);
    guid.data2 = static_cast<std::uint16_t>(high >> 16);
    // Only the low 12 bits of this 16-bit field are kept, which frees the top nibble to hold the
    // version number 8.
    guid.data3 = static_cast<std::uint16_t>((high & 0x0FFFu) | 0x8000u);  // version 8
    for (int i = 0; i < 8; ++i) guid.data4[i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    // The top two bits of the first data4 byte are forced to binary 10, the RFC 4122 variant.
    guid.data4[0] = static_cast<std::uint8_t>((guid.data4[0] & 0x3Fu) | 0x80u);  // RFC 4122
    return guid;
}

HRESULT OpenAlDriver::Enumerate(const DSEnumCallback& callback) {
    if (!callback) return DSERR_INVALIDPARAM;
    QuietSoundLibraries();
    // A false return from the callback ends the listing at that entry, and the listing still
    // counts as a success.
    if (!callback(nullptr, kPrimaryDriverDescription, "")) return DS_OK;
    for (const std::string& name : PlaybackDeviceNames()) {
        const GUID guid = DeviceGuid(kOpenAlModule, name);
        if (!callback(&guid, name.c_str(), kOpenAlModule)) return DS_OK;
    }
    const GUID renderer = DeviceGuid(kSoftwareRendererModule, kSoftwareRendererDescription);
    // This is the last entry, so the callback's answer no longer matters.
    callback(&renderer, kSoftwareRendererDescription, kSoftwareRendererModule);
    return DS_OK;
}

HRESULT OpenAlDriver::Create(const GUID* guid, IDirectSound8** device) {
    return CreateWithOptions(guid, DeviceOptions{}, device);
}

HRESULT OpenAlDriver::CreateWithOptions(const GUID* guid, const DeviceOptions& options,
                                        IDirectSound8** device) {
    if (device == nullptr) return DSERR_INVALIDPARAM;
    *device = nullptr;
    QuietSoundLibraries();
    DeviceTarget target;
    target.headphones = options.headphones;
    target.headphonesBothWays = options.headphonesBothWays;
    target.mix = options.mix;
    target.requestedSources = options.requestedSources;
    // A null pointer or a null GUID leaves the target with no name and softwareRenderer false.
    if (guid != nullptr && !guid->IsNull()) {
        if (*guid == DeviceGuid(kSoftwareRendererModule, kSoftwareRendererDescription)) {
            target.softwareRenderer = true;
        } else {
            bool found = false;
            // The device list is read again on every call, so a device that has vanished since
            // Enumerate gives DSERR_NODRIVER.
            for (const std::string& name : PlaybackDeviceNames()) {
                if (*guid == DeviceGuid(kOpenAlModule, name)) {
                    target.name = name;
                    found = true;
                    break;
                }
            }
            if (!found) return DSERR_NODRIVER;
        }
    }
    std::shared_ptr<DeviceCore> core;
    // On failure the device pointer stays null, as set above.
    if (const HRESULT hr = DeviceCore::Open(target, core); FAILED(hr)) return hr;
    // The object owns itself from here: its last Release deletes it.
    *device = new OpenAlDevice(std::move(core));
    return DS_OK;
}

std::unique_ptr<SoundDriver> MakeOpenAlDriver() {
    return std::make_unique<OpenAlDriver>();
}

}  // namespace kalvona::platform::openal
