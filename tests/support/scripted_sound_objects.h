// The objects that ScriptedSoundDriver hands out: a device, and a buffer with its facets. Only
// the driver's own sources include this header.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sound/mix_deadline.h"
#include "tests/support/scripted_sound_driver.h"

namespace kalvona::test {

// The driver's sources speak the sound layer's names throughout.
using namespace platform;

namespace scripted {

// The format attribute lets the compiler check each call's arguments against its printf-style
// format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* FacetName(InterfaceId id);
bool Finite(float x, float y, float z);
bool IsZero(float x, float y, float z);

}  // namespace scripted

// ---------------------------------------------------------------------------------------------
// Objects

// A device or a buffer: one reference count for all of its facets.
class ScriptedSoundDriver::Object {
  public:
    // Holds a reference to the driver, so the driver must outlive every object it hands out.
    explicit Object(ScriptedSoundDriver& driver) : driver_(driver) {}
    virtual ~Object() = default;
    // Copying is deleted: facets keep references to their owning object, and the driver's map is
    // keyed by the object's address.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // "device=N" or "buffer=N": how the log names this object.
    virtual std::string Name() const = 0;

    // Logs under the driver's lock but ignores Record's result, so an AddRef always succeeds; the
    // value returned is the count after the increment.
    std::uint32_t AddRef(const char* facet) {
        std::lock_guard lock(driver_.mutex_);
        driver_.Record(std::string("AddRef:") + facet, device_, Name());
        return ++refs_;
    }
    // Release goes through the driver, which owns the object in its objects_ map.
    std::uint32_t Release(const char* facet) { return driver_.ReleaseObject(*this, facet); }

    ScriptedSoundDriver& driver_;
    // device_ indexes the driver's per-device tables (devices_, hwMixingInUse_, hw3DInUse_), and
    // the derived constructors set it.
    int device_ = 0;
    // refs_ starts at 1 for the reference handed to the creator. Every facet of the object counts
    // against this one value.
    std::uint32_t refs_ = 1;
};

class ScriptedSoundDriver::DeviceObject final : public Object, public IDirectSound8 {
  public:
    DeviceObject(ScriptedSoundDriver& driver, int device) : Object(driver) { device_ = device; }

    std::string Name() const override { return scripted::Printf("device=%d", device_); }

    std::uint32_t AddRef() override { return Object::AddRef("DirectSound8"); }
    std::uint32_t Release() override { return Object::Release("DirectSound8"); }
    // The device exposes no facets through this call. After logging and the pointer check it
    // returns E_NOINTERFACE for every id, DirectSound8 included.
    HRESULT QueryInterface(InterfaceId id, Unknown** facet) override {
        std::lock_guard lock(driver_.mutex_);
        if (HRESULT hr = driver_.Record(std::string("QueryInterface:") + scripted::FacetName(id),
                                        device_, Name());
            FAILED(hr)) {
            return hr;
        }
        if (facet == nullptr) return DSERR_INVALIDPARAM;
        *facet = nullptr;
        return E_NOINTERFACE;
    }

    // Not recorded in the call log: what the library reports, as the device's script says.
    HRESULT GetHeadphoneStatus(HeadphoneStatus* status) override {
        std::lock_guard lock(driver_.mutex_);
        if (status == nullptr) return DSERR_INVALIDPARAM;
        // The device's script entry is looked up by device_ in devices_.
        const ScriptedDevice& device = driver_.devices_[static_cast<std::size_t>(device_)];
        // Without hrtf, the status is still written as Unavailable while the call returns
        // DSERR_UNSUPPORTED. Otherwise it is Active when the script forces HRTF or the creation
        // options asked for headphones, and Off in any other case.
        if (!device.hrtf) {
            *status = HeadphoneStatus::Unavailable;
            return DSERR_UNSUPPORTED;
        }
        *status = device.hrtfForced || options.headphones ? HeadphoneStatus::Active
                                                          : HeadphoneStatus::Off;
        return DS_OK;
    }

    // Not recorded in the call log either: this device object's own counter, when its entry
    // mixes in a paced loop (ScriptedDevice::pacedMixing); tests record its periods.
    HRESULT GetMixDeadline(MixDeadlineCounter** counter) override {
        std::lock_guard lock(driver_.mutex_);
        if (counter == nullptr) return DSERR_INVALIDPARAM;
        *counter = nullptr;
        // The counter is handed out only when the script entry mixes in a paced loop. The pointer
        // refers to this device object's own member and is valid only while the object lives.
        if (!driver_.devices_[static_cast<std::size_t>(device_)].pacedMixing) {
            return DSERR_UNSUPPORTED;
        }
        *counter = &deadline_;
        return DS_OK;
    }

    // What CreateWithOptions asked for.
    DeviceOptions options;

    HRESULT GetCaps(DSCAPS* caps) override {
        std::lock_guard lock(driver_.mutex_);
        if (HRESULT hr = driver_.Record("GetCaps", device_, ""); FAILED(hr)) return hr;
        // dwSize must equal sizeof(DSCAPS) exactly, before the driver's current caps are copied
        // in.
        if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        *caps = driver_.CurrentCaps(device_);
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(WindowHandle, std::uint32_t level) override {
        std::lock_guard lock(driver_.mutex_);
        if (HRESULT hr =
                driver_.Record("SetCooperativeLevel", device_, scripted::Printf("level=%u", level));
            FAILED(hr)) {
            return hr;
        }
        // Both ends of the range are accepted. The value goes through the shared pointer, so
        // buffers already created see the new level at once.
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        *cooperativeLevel_ = level;
        return DS_OK;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description,
                              IDirectSoundBuffer** buffer) override;

    // Shared with the buffers made on this device object, which may outlive it.
    std::shared_ptr<std::uint32_t> cooperativeLevel_ = std::make_shared<std::uint32_t>(0);
    MixDeadlineCounter deadline_;
};

// One object per created buffer. Its fields below hold the whole buffer state, and the facets read
// and write them under the lock that Begin takes.
class ScriptedSoundDriver::BufferObject final : public Object {
  public:
    enum class Hardware { None, Mixing, ThreeD };

    BufferObject(ScriptedSoundDriver& driver, int device, int number) : Object(driver) {
        device_ = device;
        number_ = number;
    }

    std::string Name() const override { return scripted::Printf("buffer=%d", number_); }
    // Both tests read the flags fixed at creation, and QueryInterface, Lock, Play and SetFormat
    // branch on them.
    bool Primary() const { return (flags_ & DSBCAPS_PRIMARYBUFFER) != 0; }
    bool Has3D() const { return (flags_ & DSBCAPS_CTRL3D) != 0; }

    // Logs the call, under the driver's lock; the lock is held until the caller returns.
    struct Call {
        std::unique_lock<std::mutex> lock;
        HRESULT hr;
    };
    // Builds log text such as "buffer=3 volume=-100" and records it. The unique_lock is moved into
    // the returned Call, so the driver's mutex stays held until the caller's Call is destroyed on
    // return. Callers return hr when it failed, before looking at their arguments.
    Call Begin(std::string_view operation, const std::string& args = "") {
        std::unique_lock lock(driver_.mutex_);
        const std::string text = args.empty() ? Name() : Name() + " " + args;
        const HRESULT hr = driver_.Record(operation, device_, text);
        return {std::move(lock), hr};
    }

    // A single QueryInterface serves every facet, so the answer depends only on the buffer's
    // flags, not on which facet is asked.
    HRESULT QueryInterface(InterfaceId id, Unknown** facet);

    // The facets. Each forwards reference counting to the buffer.
    class BufferFacet final : public IDirectSoundBuffer8 {
      public:
        // name_ labels the facet in the AddRef and Release log entries; the members below pass it
        // as a string literal.
        BufferFacet(BufferObject& owner, const char* name) : owner_(owner), name_(name) {}
        std::uint32_t AddRef() override { return owner_.AddRef(name_); }
        std::uint32_t Release() override { return owner_.Release(name_); }
        HRESULT QueryInterface(InterfaceId id, Unknown** facet) override {
            return owner_.QueryInterface(id, facet);
        }
        HRESULT GetCaps(std::uint32_t* flags, std::uint32_t* bufferBytes) override;
        HRESULT SetFormat(const WAVEFORMATEX* format) override;
        HRESULT GetFormat(WAVEFORMATEX* format) override;
        HRESULT SetVolume(std::int32_t volume) override;
        HRESULT GetVolume(std::int32_t* volume) override;
        HRESULT GetStatus(std::uint32_t* status) override;
        HRESULT GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) override;
        HRESULT Lock(std::uint32_t offset, std::uint32_t bytes, void** region1,
                     std::uint32_t* bytes1, void** region2, std::uint32_t* bytes2,
                     std::uint32_t flags) override;
        HRESULT Unlock(void* region1, std::uint32_t bytes1, void* region2,
                       std::uint32_t bytes2) override;
        HRESULT Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) override;
        HRESULT Stop() override;
        HRESULT SetCurrentPosition(std::uint32_t position) override;

      private:
        BufferObject& owner_;
        const char* name_;
    };

    class Buffer3DFacet final : public IDirectSound3DBuffer8 {
      public:
        explicit Buffer3DFacet(BufferObject& owner) : owner_(owner) {}
        std::uint32_t AddRef() override { return owner_.AddRef("DirectSound3DBuffer"); }
        std::uint32_t Release() override { return owner_.Release("DirectSound3DBuffer"); }
        HRESULT QueryInterface(InterfaceId id, Unknown** facet) override {
            return owner_.QueryInterface(id, facet);
        }
        HRESULT SetPosition(float x, float y, float z, std::uint32_t apply) override {
            auto call = owner_.Begin("SetPosition",
                                     scripted::Printf("x=%g y=%g z=%g apply=%u", x, y, z, apply));
            if (FAILED(call.hr)) return call.hr;
            // apply is only range-checked; the position is stored at once whatever its value.
            if (!scripted::Finite(x, y, z) || apply > DS3D_DEFERRED) return DSERR_INVALIDPARAM;
            owner_.position_ = {x, y, z};
            return DS_OK;
        }
        HRESULT GetPosition(D3DVECTOR* position) override {
            auto call = owner_.Begin("GetPosition");
            if (FAILED(call.hr)) return call.hr;
            if (position == nullptr) return DSERR_INVALIDPARAM;
            *position = owner_.position_;
            return DS_OK;
        }
        HRESULT SetMinDistance(float distance, std::uint32_t apply) override {
            auto call = owner_.Begin("SetMinDistance",
                                     scripted::Printf("distance=%g apply=%u", distance, apply));
            if (FAILED(call.hr)) return call.hr;
            // The minimum distance must be finite and strictly positive, so 0 and negative values
            // are refused.
            if (!std::isfinite(distance) || distance <= 0.0f || apply > DS3D_DEFERRED) {
                return DSERR_INVALIDPARAM;
            }
            owner_.minDistance_ = distance;
            return DS_OK;
        }
        HRESULT GetMinDistance(float* distance) override {
            auto call = owner_.Begin("GetMinDistance");
            if (FAILED(call.hr)) return call.hr;
            if (distance == nullptr) return DSERR_INVALIDPARAM;
            *distance = owner_.minDistance_;
            return DS_OK;
        }

      private:
        BufferObject& owner_;
    };

    // The listener shares position_ with the 3D buffer facet. Only a primary buffer offers the
    // listener and only a secondary one offers the 3D buffer, so no object serves both.
    class ListenerFacet final : public IDirectSound3DListener {
      public:
        explicit ListenerFacet(BufferObject& owner) : owner_(owner) {}
        std::uint32_t AddRef() override { return owner_.AddRef("DirectSound3DListener"); }
        std::uint32_t Release() override { return owner_.Release("DirectSound3DListener"); }
        HRESULT QueryInterface(InterfaceId id, Unknown** facet) override {
            return owner_.QueryInterface(id, facet);
        }
        HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override {
            auto call = owner_.Begin("Listener:GetOrientation");
            if (FAILED(call.hr)) return call.hr;
            if (front == nullptr || top == nullptr) return DSERR_INVALIDPARAM;
            *front = owner_.front_;
            *top = owner_.top_;
            return DS_OK;
        }
        HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                               float topZ, std::uint32_t apply) override {
            auto call =
                owner_.Begin("Listener:SetOrientation",
                             scripted::Printf("front=%g,%g,%g top=%g,%g,%g apply=%u", frontX,
                                              frontY, frontZ, topX, topY, topZ, apply));
            if (FAILED(call.hr)) return call.hr;
            // Both vectors must be finite and non-zero. They are neither normalized nor checked
            // against each other before being stored.
            if (!scripted::Finite(frontX, frontY, frontZ) || !scripted::Finite(topX, topY, topZ) ||
                scripted::IsZero(frontX, frontY, frontZ) || scripted::IsZero(topX, topY, topZ) ||
                apply > DS3D_DEFERRED) {
                return DSERR_INVALIDPARAM;
            }
            owner_.front_ = {frontX, frontY, frontZ};
            owner_.top_ = {topX, topY, topZ};
            return DS_OK;
        }
        HRESULT SetPosition(float x, float y, float z, std::uint32_t apply) override {
            auto call = owner_.Begin("Listener:SetPosition",
                                     scripted::Printf("x=%g y=%g z=%g apply=%u", x, y, z, apply));
            if (FAILED(call.hr)) return call.hr;
            if (!scripted::Finite(x, y, z) || apply > DS3D_DEFERRED) return DSERR_INVALIDPARAM;
            owner_.position_ = {x, y, z};
            return DS_OK;
        }
        HRESULT GetPosition(D3DVECTOR* position) override {
            auto call = owner_.Begin("Listener:GetPosition");
            if (FAILED(call.hr)) return call.hr;
            if (position == nullptr) return DSERR_INVALIDPARAM;
            *position = owner_.position_;
            return DS_OK;
        }

      private:
        BufferObject& owner_;
    };

    // Served decides from the device's script which (set, id) pairs exist and what support bits
    // they have. The values are stored per buffer in values_.
    class PropertySetFacet final : public IKsPropertySet {
      public:
        explicit PropertySetFacet(BufferObject& owner) : owner_(owner) {}
        std::uint32_t AddRef() override { return owner_.AddRef("KsPropertySet"); }
        std::uint32_t Release() override { return owner_.Release("KsPropertySet"); }
        HRESULT QueryInterface(InterfaceId id, Unknown** facet) override {
            return owner_.QueryInterface(id, facet);
        }
        HRESULT QuerySupport(const GUID& set, std::uint32_t id, std::uint32_t* support) override {
            auto call = owner_.Begin("QuerySupport", Args(set, id));
            if (FAILED(call.hr)) return call.hr;
            if (support == nullptr) return DSERR_INVALIDPARAM;
            const std::uint32_t* bits = Served(set, id);
            // A pair the script does not list is E_NOTIMPL rather than a parameter error.
            if (bits == nullptr) return E_NOTIMPL;
            *support = *bits;
            return DS_OK;
        }
        HRESULT Set(const GUID& set, std::uint32_t id, const void*, std::uint32_t, const void* data,
                    std::uint32_t dataLength) override {
            // The log text is built before Begin so the payload is logged even when the call
            // fails; a 4-byte payload is also shown as a signed integer.
            std::string args = Args(set, id) + scripted::Printf(" bytes=%u", dataLength);
            if (data != nullptr && dataLength == 4) {
                std::int32_t value = 0;
                std::memcpy(&value, data, sizeof value);
                args += scripted::Printf(" value=%d", value);
            }
            auto call = owner_.Begin("Set", args);
            if (FAILED(call.hr)) return call.hr;
            const std::uint32_t* bits = Served(set, id);
            // A scripted pair whose bits lack SUPPORT_SET is refused the same way as an unlisted
            // one.
            if (bits == nullptr || (*bits & KSPROPERTY_SUPPORT_SET) == 0) return E_NOTIMPL;
            if (data == nullptr && dataLength > 0) return DSERR_INVALIDPARAM;
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            // Stores a copy of the bytes and replaces any earlier value; a zero-length Set stores
            // an empty value.
            owner_.values_[{set, id}].assign(bytes, bytes + dataLength);
            return DS_OK;
        }
        HRESULT Get(const GUID& set, std::uint32_t id, const void*, std::uint32_t, void* data,
                    std::uint32_t dataLength, std::uint32_t* bytesReturned) override {
            auto call =
                owner_.Begin("Get", Args(set, id) + scripted::Printf(" bytes=%u", dataLength));
            if (FAILED(call.hr)) return call.hr;
            const std::uint32_t* bits = Served(set, id);
            if (bits == nullptr || (*bits & KSPROPERTY_SUPPORT_GET) == 0) return E_NOTIMPL;
            if (data == nullptr && dataLength > 0) return DSERR_INVALIDPARAM;
            // A property never set reads as zeros.
            std::vector<std::uint8_t> value(dataLength, 0);
            // A stored value replaces the zeros and may be shorter or longer than dataLength.
            if (auto it = owner_.values_.find({set, id}); it != owner_.values_.end()) {
                value = it->second;
            }
            // Copies at most dataLength bytes. If 4 bytes were stored and 8 are asked for, 4 are
            // copied and reported. If nothing was ever set, 8 zero bytes come back.
            const auto count =
                static_cast<std::uint32_t>(std::min<std::size_t>(value.size(), dataLength));
            if (count > 0) std::memcpy(data, value.data(), count);
            if (bytesReturned != nullptr) *bytesReturned = count;
            return DS_OK;
        }

      private:
        // The log shows the property set as GuidToString's text, followed by the numeric id.
        static std::string Args(const GUID& set, std::uint32_t id) {
            return "set=" + GuidToString(set) + scripted::Printf(" id=%u", id);
        }
        // Returns a pointer into the device's scripted properties map, or null when the pair is
        // absent; it is called only while Begin's lock is held.
        const std::uint32_t* Served(const GUID& set, std::uint32_t id) const {
            const auto& served =
                owner_.driver_.devices_[static_cast<std::size_t>(owner_.device_)].properties;
            const auto it = served.find({set, id});
            return it == served.end() ? nullptr : &it->second;
        }

        BufferObject& owner_;
    };

    // number_ only names the buffer in the log; hardware_ records the placement chosen at
    // creation.
    int number_ = 0;
    std::uint32_t flags_ = 0;
    Hardware hardware_ = Hardware::None;
    WAVEFORMATEX format_;
    // Shared with the device that made the buffer; SetFormat and Lock read it.
    std::shared_ptr<std::uint32_t> cooperativeLevel_;
    // Sized once at creation; Lock hands out pointers into it, and GetCaps reports its size.
    std::vector<std::uint8_t> data_;
    std::int32_t volume_ = DSBVOLUME_MAX;
    bool playing_ = false;
    bool looping_ = false;
    // Advanced only by SetCurrentPosition, since no time passes. It also serves as the write
    // cursor.
    std::uint32_t playPosition_ = 0;
    // locked_ and the four fields after it remember the last Lock so that Unlock can match it.
    bool locked_ = false;
    void* lockedRegion1_ = nullptr;
    std::uint32_t lockedBytes1_ = 0;
    void* lockedRegion2_ = nullptr;
    std::uint32_t lockedBytes2_ = 0;
    D3DVECTOR position_;
    // The 3D defaults: minimum distance 1, facing +z with +y up.
    float minDistance_ = 1.0f;
    D3DVECTOR front_{0.0f, 0.0f, 1.0f};
    D3DVECTOR top_{0.0f, 1.0f, 0.0f};
    // Property values set through the property set facet, keyed by set and id.
    std::map<PropertyKey, std::vector<std::uint8_t>> values_;

    // The first and the version-8 facet offer the same operations; two objects, so that each
    // reference is given back under its own name.
    BufferFacet bufferFacet_{*this, "DirectSoundBuffer"};
    BufferFacet buffer8Facet_{*this, "DirectSoundBuffer8"};
    Buffer3DFacet buffer3DFacet_{*this};
    ListenerFacet listenerFacet_{*this};
    PropertySetFacet propertySetFacet_{*this};
};

}  // namespace kalvona::test
