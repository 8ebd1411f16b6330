/*
 * Keeps a process-wide list of named driver makers under a mutex, and an atomic pointer to the
 * driver in force. Names are unique: registration refuses a duplicate, and lookup copies the maker
 * out of the list before calling it. A scoped choice owns a freshly made driver, swaps it into the
 * atomic pointer and puts the saved pointer back when destroyed. With no choice live, the default
 * driver, made once from the list, is used.
 */
#include "platform/sound/sound_drivers.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/sound/openal/openal_driver.h"

namespace kalvona::platform {
namespace {

struct ListedDriver {
    std::string name;
    SoundDriverMaker maker;
};

// The built-in driver is in the list from its first use, ahead of anything registered later.
struct DriverList {
    std::mutex mutex;
    std::vector<ListedDriver> drivers{
        {kOpenAlSoftDriverName, &openal::MakeOpenAlDriver},
    };
};

DriverList& Drivers() {
    static DriverList list;
    return list;
}

// The innermost live choice's driver; null while none is live. Read from any thread (the
// audio thread creates nothing, but diagnostics may ask), written by choices only.
std::atomic<SoundDriver*> chosenDriver{nullptr};

SoundDriver& DefaultDriver() {
    // Made on the first call by name from the list and kept until program end; it is never any
    // choice's driver.
    static const std::unique_ptr<SoundDriver> driver = MakeSoundDriver(kDefaultSoundDriverName);
    return *driver;
}

}  // namespace

bool RegisterSoundDriver(std::string name, SoundDriverMaker maker) {
    if (name.empty() || !maker) return false;
    DriverList& list = Drivers();
    std::lock_guard lock(list.mutex);
    for (const ListedDriver& listed : list.drivers) {
        if (listed.name == name) return false;
    }
    list.drivers.push_back({std::move(name), std::move(maker)});
    return true;
}

std::vector<std::string> SoundDriverNames() {
    DriverList& list = Drivers();
    std::lock_guard lock(list.mutex);
    std::vector<std::string> names;
    for (const ListedDriver& listed : list.drivers) names.push_back(listed.name);
    return names;
}

std::unique_ptr<SoundDriver> MakeSoundDriver(std::string_view name) {
    SoundDriverMaker maker;
    {
        DriverList& list = Drivers();
        std::lock_guard lock(list.mutex);
        for (const ListedDriver& listed : list.drivers) {
            // The loop does not stop at a match; since registration keeps names unique, at most
            // one entry matches.
            if (listed.name == name) maker = listed.maker;
        }
    }
    // Made outside the lock, so that a maker may itself look at the list.
    return maker ? maker() : nullptr;
}

SoundDriver& CurrentSoundDriver() {
    SoundDriver* chosen = chosenDriver.load();
    return chosen != nullptr ? *chosen : DefaultDriver();
}

ScopedSoundDriverChoice::ScopedSoundDriverChoice(std::string_view name)
    : driver_(MakeSoundDriver(name)) {
    if (!driver_) {
        throw std::invalid_argument("no sound driver named \"" + std::string(name) + "\"");
    }
    // A failed lookup throws before this exchange, so a refused choice leaves the driver in force
    // unchanged.
    previous_ = chosenDriver.exchange(driver_.get());
}

ScopedSoundDriverChoice::~ScopedSoundDriverChoice() {
    // Restores the pointer saved at construction rather than undoing only its own entry, which is
    // why choices have to end innermost first.
    chosenDriver.store(previous_);
}

}  // namespace kalvona::platform
