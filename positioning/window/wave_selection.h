// The Open Sound command: the open-file dialog for a wave, the directory it remembers from
// one run of the program to the next, and loading the chosen wave into the emitter.
#pragma once

#include <cstddef>
#include <string>

namespace kalvona::positioning {

class PositionalDevice;

// Where the directory is kept: QSettings of this organisation and application (the
// registry key "Software\Morvel Software\Kalvona" on Windows, a settings file here).
inline constexpr const char* kSettingsOrganization = "Morvel Software";
inline constexpr const char* kSettingsApplication = "Kalvona";
inline constexpr const char* kStoredDirectoryKey = "WavPath";
// Beside it: whether the output is rendered for headphones (HRTF); off when never stored.
inline constexpr const char* kStoredHeadphonesKey = "Headphones";
// Beside it: the text of the device the user chose last (as the Device menu lists it); the
// first device of the list when never stored or no longer listed.
inline constexpr const char* kStoredDeviceKey = "Device";
// The buffer the stored directory is read into, terminating zero included: a longer value
// is cut to kStoredDirectoryBuffer - 1 bytes.
inline constexpr std::size_t kStoredDirectoryBuffer = 256;

inline constexpr const char* kOpenWaveTitle = "Open wave file";
inline constexpr const char* kOpenWaveFilter = "Wave files [*.wav]|*.wav";
// Told when a chosen wave cannot be loaded after all, followed by where the log is; the wave
// played before plays on.
inline constexpr const char* kOpenSoundRefusedMessage =
    "The chosen wave could not be loaded and played.\nThe previous wave plays on.";

// The directory of the last wave opened through the dialog, or "" when none was stored or
// the settings cannot be read. Never longer than kStoredDirectoryBuffer - 1 bytes; a cut
// never splits a UTF-8 character.
std::string ReadStoredDirectory();
// Stores `directory` (failures are silent).
void StoreDirectory(const std::string& directory);

// The stored headphone choice; false when none was stored or it cannot be read.
bool ReadStoredHeadphones();
// Stores the headphone choice (failures are silent).
void StoreHeadphones(bool on);

// The stored device choice; "" when none was stored or it cannot be read.
std::string ReadStoredDevice();
// Stores the device choice (failures are silent).
void StoreDevice(const std::string& deviceText);

// Asks for a wave through the user interface's open dialog, starting in the stored
// directory; its panel lets only waves the emitter can play be chosen. Cancelled: false,
// nothing changes. Chosen: the file's directory is stored, the emitter is released, loaded
// from the file and started (true). A file that still does not load is told with
// kOpenSoundRefusedMessage and the previous wave is loaded and played again (false); only a
// failure of that reload ends the program.
bool OpenSound(PositionalDevice& device, const std::string& folder = {});

}  // namespace kalvona::positioning
