// The sound drivers this process knows, by name, and the one in force.
//
// A driver is made from the list by its name. The list starts with the drivers built into the
// sound layer: the OpenAL Soft driver ("openal-soft"; its software renderer is always part of
// it, so every machine has a device). Test support adds its own (the scripted driver) with
// RegisterSoundDriver.
//
// The operations the programs call (DirectSoundEnumerate, DirectSoundCreate8, ...) work on the
// driver in force. Programs choose nothing and get the default, the OpenAL Soft driver, made
// once on first use. A ScopedSoundDriverChoice makes a fresh driver from the list by name and
// keeps it in force for its own lifetime; choices nest. Choose on the test's own thread before
// the code under test starts threads of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/direct_sound.h"

namespace kalvona::platform {

// The built-in driver's name, and the default.
inline constexpr const char* kOpenAlSoftDriverName = "openal-soft";
inline constexpr const char* kDefaultSoundDriverName = kOpenAlSoftDriverName;

// What the OpenAL Soft driver enumerates: its names and modules, as programs show them.
namespace openal {
inline constexpr const char* kPrimaryDriverDescription = "Primary Sound Driver";
inline constexpr const char* kOpenAlModule = "OpenAL Soft";
inline constexpr const char* kSoftwareRendererDescription = "No audio output (software renderer)";
inline constexpr const char* kSoftwareRendererModule = "kalvona-soft";
}  // namespace openal

// Makes a new driver; the caller owns it.
using SoundDriverMaker = std::function<std::unique_ptr<SoundDriver>()>;

// Adds `maker` under `name`, after the drivers already listed. False (and nothing added) when
// the name is empty, already listed, or the maker is empty.
bool RegisterSoundDriver(std::string name, SoundDriverMaker maker);

// Every listed name: the built-in drivers first, then the registered ones in their order.
std::vector<std::string> SoundDriverNames();

// A new driver made by the maker listed under `name`; null when no driver has that name.
std::unique_ptr<SoundDriver> MakeSoundDriver(std::string_view name);

// The driver in force: the innermost live choice, else the default driver.
SoundDriver& CurrentSoundDriver();

// Makes the driver named `name` from the list and keeps it in force until destroyed; then the
// driver in force before comes back. Throws std::invalid_argument for a name not on the list.
// The objects the driver hands out must be released before the choice ends (the driver goes
// with it). Choices end in the reverse order of their making.
class ScopedSoundDriverChoice {
  public:
    explicit ScopedSoundDriverChoice(std::string_view name);
    ~ScopedSoundDriverChoice();
    ScopedSoundDriverChoice(const ScopedSoundDriverChoice&) = delete;
    ScopedSoundDriverChoice& operator=(const ScopedSoundDriverChoice&) = delete;

    // The driver this choice made, the one in force while the choice is the innermost.
    SoundDriver& Driver() const { return *driver_; }

  private:
    std::unique_ptr<SoundDriver> driver_;
    SoundDriver* previous_ = nullptr;
};

}  // namespace kalvona::platform
