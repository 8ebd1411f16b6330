/*
 * Implements the scripted driver's bookkeeping: device entries built with chainable helpers, a
 * call log with failure injection, ownership of the objects it hands out, and hardware buffer
 * counts. Every public operation takes mutex_, and every logged call goes through Record, which
 * counts the call and may turn it into an injected failure or exception. Objects made by Create
 * live in objects_ until ReleaseObject drops their last reference. CurrentCaps derives the free
 * hardware counts from the entry's caps and the per-device in-use counters.
 */
#include "tests/support/scripted_sound_driver.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "platform/sound/buffer_validation.h"
#include "platform/sound/eax/eax_property_sets.h"
#include "tests/support/scripted_sound_objects.h"

namespace kalvona::test {

namespace {

// Fills in the format flags of a PCM mixer, the rate range kMinBufferRate to kMaxBufferRate and
// one primary buffer; HardwareBuffers sets the hardware counts later.
DSCAPS SoftwareDeviceCaps() {
    DSCAPS caps;
    caps.dwSize = sizeof(DSCAPS);
    caps.dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                   DSCAPS_PRIMARY16BIT | DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO |
                   DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    caps.dwMinSecondarySampleRate = kMinBufferRate;
    caps.dwMaxSecondarySampleRate = kMaxBufferRate;
    caps.dwPrimaryBuffers = 1;
    return caps;
}

// Subtraction that stops at zero instead of wrapping, e.g. Less(5, 2) is 3 and Less(2, 5) is 0,
// for when more buffers are in use than a test later declares free.
std::uint32_t Less(std::uint32_t count, std::uint32_t inUse) {
    return count > inUse ? count - inUse : 0;
}

}  // namespace

// Orders keys by data1, data2, data3 and id, then by the bytes of data4, giving the strict
// ordering that std::map needs.
bool operator<(const PropertyKey& a, const PropertyKey& b) {
    const auto tie = [](const PropertyKey& k) {
        return std::tie(k.set.data1, k.set.data2, k.set.data3, k.id);
    };
    if (tie(a) != tie(b)) return tie(a) < tie(b);
    return std::memcmp(a.set.data4, b.set.data4, sizeof a.set.data4) < 0;
}

// ---------------------------------------------------------------------------------------------
// Declaring devices

ScriptedDevice& ScriptedDevice::HardwareBuffers(std::uint32_t mixing, std::uint32_t threeD) {
    // Max and free counts start out equal; CurrentCaps subtracts the live hardware buffers from
    // the free counts when reporting.
    caps.dwMaxHwMixingAllBuffers = caps.dwMaxHwMixingStaticBuffers =
        caps.dwMaxHwMixingStreamingBuffers = mixing;
    caps.dwFreeHwMixingAllBuffers = caps.dwFreeHwMixingStaticBuffers =
        caps.dwFreeHwMixingStreamingBuffers = mixing;
    caps.dwMaxHw3DAllBuffers = caps.dwMaxHw3DStaticBuffers = caps.dwMaxHw3DStreamingBuffers =
        threeD;
    caps.dwFreeHw3DAllBuffers = caps.dwFreeHw3DStaticBuffers = caps.dwFreeHw3DStreamingBuffers =
        threeD;
    return *this;
}

ScriptedDevice& ScriptedDevice::Rates(std::uint32_t minRate, std::uint32_t maxRate) {
    caps.dwMinSecondarySampleRate = minRate;
    caps.dwMaxSecondarySampleRate = maxRate;
    return *this;
}

// Overwrites the support bits of a key already served.
ScriptedDevice& ScriptedDevice::Support(const GUID& set, std::uint32_t id, std::uint32_t bits) {
    properties[{set, id}] = bits;
    return *this;
}

// Erasing a key that is not served does nothing.
ScriptedDevice& ScriptedDevice::Withdraw(const GUID& set, std::uint32_t id) {
    properties.erase({set, id});
    return *this;
}

// Levels may repeat, since Support overwrites. An invalid level throws only after the earlier
// levels in the list have been added.
ScriptedDevice& ScriptedDevice::SupportEax(std::initializer_list<int> levels) {
    for (const int level : levels) {
        const auto add = [this](const auto& probe) {
            for (const EaxPropertyRef& property : probe) Support(property.set, property.id);
        };
        switch (level) {
            case 1:
                add(kEax1ProbeProperties);
                break;
            case 2:
                add(kEax2ProbeProperties);
                break;
            case 3:
                add(kEax3ProbeProperties);
                break;
            case 4:
                add(kEax4ProbeProperties);
                break;
            default:
                throw std::invalid_argument("EAX levels are 1 to 4");
        }
    }
    return *this;
}

// ---------------------------------------------------------------------------------------------
// The driver

ScriptedSoundDriver::ScriptedSoundDriver() = default;
ScriptedSoundDriver::~ScriptedSoundDriver() = default;

// The factory makes a new driver on each call, so each choice starts empty.
void RegisterScriptedSoundDriver() {
    platform::RegisterSoundDriver(kScriptedDriverName,
                                  [] { return std::make_unique<ScriptedSoundDriver>(); });
}

ScriptedSoundDriverChoice::ScriptedSoundDriverChoice() : choice_(kScriptedDriverName) {}

// The reference dynamic_cast throws std::bad_cast if the chosen driver is not a
// ScriptedSoundDriver.
ScriptedSoundDriver& ScriptedSoundDriverChoice::Driver() const {
    return dynamic_cast<ScriptedSoundDriver&>(choice_.Driver());
}

ScriptedDevice& ScriptedSoundDriver::AddDevice(std::string description, std::string module) {
    std::lock_guard lock(mutex_);
    // Counts every entry, including those without a GUID, so the GUID's last byte is the entry
    // index; the third entry gets byte 2.
    const auto index = static_cast<std::uint8_t>(devices_.size());
    ScriptedDevice& device =
        devices_.emplace_back(ScriptedDevice{std::move(description),
                                             std::move(module),
                                             GUID{0x5C21D000, 0, 0, {0, 0, 0, 0, 0, 0, 0, index}},
                                             SoftwareDeviceCaps(),
                                             {}});
    // The in-use counters grow alongside devices_, so one index serves both.
    hwMixingInUse_.push_back(0);
    hw3DInUse_.push_back(0);
    return device;
}

ScriptedDevice& ScriptedSoundDriver::AddPrimaryDriverEntry(std::string description,
                                                           std::string module) {
    std::lock_guard lock(mutex_);
    ScriptedDevice& device = devices_.emplace_back(ScriptedDevice{
        std::move(description), std::move(module), std::nullopt, SoftwareDeviceCaps(), {}});
    hwMixingInUse_.push_back(0);
    hw3DInUse_.push_back(0);
    return device;
}

// at throws std::out_of_range for a bad index. The reference stays valid because devices_ is a
// deque.
ScriptedDevice& ScriptedSoundDriver::Device(int index) {
    std::lock_guard lock(mutex_);
    return devices_.at(static_cast<std::size_t>(index));
}

// Injections are kept in the order added, and Record applies the first one that matches.
void ScriptedSoundDriver::FailAt(std::string operation, HRESULT result, int onCall, int device) {
    std::lock_guard lock(mutex_);
    injections_.push_back({std::move(operation), result, onCall, device, false});
}

void ScriptedSoundDriver::ThrowAt(std::string operation, int onCall, int device) {
    std::lock_guard lock(mutex_);
    injections_.push_back({std::move(operation), DSERR_GENERIC, onCall, device, true});
}

std::vector<std::string> ScriptedSoundDriver::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// The operation is the text before the first space, e.g. "Lock" for "Lock buffer=2 ...". A line
// without a space compares whole, since substr with npos takes it all.
int ScriptedSoundDriver::CallCount(std::string_view operation) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const auto& line) {
        return std::string_view(line).substr(0, line.find(' ')) == operation;
    }));
}

void ScriptedSoundDriver::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

int ScriptedSoundDriver::LiveObjects() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(objects_.size());
}

// Linear search over the live objects; it returns a copy, so later changes to the buffer do not
// show in it.
std::optional<BufferSnapshot> ScriptedSoundDriver::Buffer(int number) const {
    std::lock_guard lock(mutex_);
    for (const auto& [key, object] : objects_) {
        const auto* buffer = dynamic_cast<const BufferObject*>(object.get());
        if (buffer == nullptr || buffer->number_ != number) continue;
        BufferSnapshot snapshot;
        snapshot.device = buffer->device_;
        snapshot.primary = buffer->Primary();
        snapshot.flags = buffer->flags_;
        snapshot.hardware = buffer->hardware_ != BufferObject::Hardware::None;
        snapshot.format = buffer->format_;
        snapshot.volume = buffer->volume_;
        snapshot.playing = buffer->playing_;
        snapshot.looping = buffer->looping_;
        snapshot.playPosition = buffer->playPosition_;
        snapshot.position = buffer->position_;
        snapshot.minDistance = buffer->minDistance_;
        snapshot.front = buffer->front_;
        snapshot.top = buffer->top_;
        snapshot.data = buffer->data_;
        return snapshot;
    }
    return std::nullopt;
}

// An injected failure returns before any callback runs. Entries added from inside a callback are
// not enumerated, because count is taken beforehand.
HRESULT ScriptedSoundDriver::Enumerate(const DSEnumCallback& callback) {
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        if (HRESULT hr = Record("DirectSoundEnumerate", kAnyDevice, ""); FAILED(hr)) return hr;
        count = devices_.size();
    }
    // Without the lock: the callback opens devices.
    for (std::size_t i = 0; i < count; ++i) {
        const ScriptedDevice& device = devices_[i];
        const GUID* guid = device.guid ? &*device.guid : nullptr;
        // A false return from the callback stops the enumeration, which still reports DS_OK.
        if (!callback(guid, device.description.c_str(), device.module.c_str())) break;
    }
    return DS_OK;
}

// A null GUID picks the first entry that has a GUID. For entries [primary, card], it logs
// "device=1". An unknown GUID logs "guid=..." and fails with DSERR_NODRIVER.
HRESULT ScriptedSoundDriver::Create(const GUID* guid, IDirectSound8** device) {
    std::lock_guard lock(mutex_);
    int index = kAnyDevice;
    for (std::size_t i = 0; i < devices_.size() && index == kAnyDevice; ++i) {
        const auto& entry = devices_[i].guid;
        if (entry && (guid == nullptr || *entry == *guid)) index = static_cast<int>(i);
    }
    const std::string args = index != kAnyDevice ? scripted::Printf("device=%d", index)
                             : guid != nullptr   ? "guid=" + GuidToString(*guid)
                                                 : "default";
    if (HRESULT hr = Record("DirectSoundCreate8", index, args); FAILED(hr)) return hr;
    // The null-pointer check comes after Record, so even this call is logged and counted.
    if (device == nullptr) return DSERR_INVALIDPARAM;
    *device = nullptr;
    if (index == kAnyDevice) return DSERR_NODRIVER;
    auto object = std::make_unique<DeviceObject>(*this, index);
    *device = object.get();
    // objects_ owns the object, keyed by its own address so that ReleaseObject can find it.
    objects_.emplace(object.get(), std::move(object));
    return DS_OK;
}

HRESULT ScriptedSoundDriver::CreateWithOptions(const GUID* guid, const DeviceOptions& options,
                                               IDirectSound8** device) {
    // Create takes and gives back the lock itself, so the lock is taken only afterwards.
    const HRESULT hr = Create(guid, device);
    std::lock_guard lock(mutex_);
    // lastOptions_ is updated even when Create fails.
    lastOptions_ = options;
    if (SUCCEEDED(hr)) static_cast<DeviceObject*>(*device)->options = options;
    return hr;
}

DeviceOptions ScriptedSoundDriver::LastOptions() const {
    std::lock_guard lock(mutex_);
    return lastOptions_;
}

// Counts go up even on calls that fail. Take FailAt("Lock", r, 3) on any device: the third Lock
// call overall has total 3 and returns r. With device 1 given, only Lock calls on device 1 are
// counted against onCall.
HRESULT ScriptedSoundDriver::Record(std::string_view operation, int device,
                                    const std::string& args) {
    calls_.push_back(args.empty() ? std::string(operation) : std::string(operation) + " " + args);
    const int total = ++callCounts_[std::string(operation)];
    const int onDevice = ++deviceCallCounts_[{std::string(operation), device}];
    for (const Injection& injection : injections_) {
        if (injection.operation != operation) continue;
        if (injection.device != kAnyDevice && injection.device != device) continue;
        const int count = injection.device == kAnyDevice ? total : onDevice;
        if (injection.onCall != 0 && injection.onCall != count) continue;
        if (injection.throws) {
            throw std::runtime_error("scripted exception in " + std::string(operation));
        }
        return injection.result;
    }
    return DS_OK;
}

// Locals are destroyed in reverse order, so the lock is given back before the released object's
// destructor runs.
std::uint32_t ScriptedSoundDriver::ReleaseObject(Object& object, const char* facet) {
    std::unique_ptr<Object> doomed;  // destroyed after the lock is given back
    std::lock_guard lock(mutex_);
    // The HRESULT is ignored, so FailAt has no effect on a Release; ThrowAt throws before the
    // count goes down.
    Record(std::string("Release:") + facet, object.device_, object.Name());
    const std::uint32_t refs = --object.refs_;
    if (refs == 0) {
        // A hardware buffer gives its slot back, raising the free count that CurrentCaps reports.
        if (auto* buffer = dynamic_cast<BufferObject*>(&object)) {
            const auto index = static_cast<std::size_t>(buffer->device_);
            if (buffer->hardware_ == BufferObject::Hardware::Mixing) --hwMixingInUse_[index];
            if (buffer->hardware_ == BufferObject::Hardware::ThreeD) --hw3DInUse_[index];
        }
        auto it = objects_.find(&object);
        doomed = std::move(it->second);
        objects_.erase(it);
    }
    return refs;
}

// Example: an entry declared with 32 free mixing buffers and 3 live hardware mixing buffers
// reports 29 free. dwSize is rewritten in case a test changed the entry's caps.
DSCAPS ScriptedSoundDriver::CurrentCaps(int device) const {
    const auto index = static_cast<std::size_t>(device);
    DSCAPS caps = devices_[index].caps;
    caps.dwSize = sizeof(DSCAPS);
    const std::uint32_t mixing = hwMixingInUse_[index];
    const std::uint32_t threeD = hw3DInUse_[index];
    caps.dwFreeHwMixingAllBuffers = Less(caps.dwFreeHwMixingAllBuffers, mixing);
    caps.dwFreeHwMixingStaticBuffers = Less(caps.dwFreeHwMixingStaticBuffers, mixing);
    caps.dwFreeHwMixingStreamingBuffers = Less(caps.dwFreeHwMixingStreamingBuffers, mixing);
    caps.dwFreeHw3DAllBuffers = Less(caps.dwFreeHw3DAllBuffers, threeD);
    caps.dwFreeHw3DStaticBuffers = Less(caps.dwFreeHw3DStaticBuffers, threeD);
    caps.dwFreeHw3DStreamingBuffers = Less(caps.dwFreeHw3DStreamingBuffers, threeD);
    return caps;
}

}  // namespace kalvona::test
