// EAX 4 (Advanced HD) for the positioning program: two reverbs in effect slots 0 and 2,
// cross-faded by the environment mix and panned separately, and the emitter's occlusion,
// obstruction and exclusion sent to both slots. Failures are shown in an "Error" box each
// (ShowDSError) and the program goes on.
//
// When the device does not serve EAX 4, every operation succeeds at once without a call:
// the bool ones return true, LoadedEffect 0, the source ones ok.
#pragma once

#include <array>
#include <cstdint>

#include "platform/sound/direct_sound.h"
#include "platform/sound/eax/eax_records.h"
#include "platform/sound/status.h"

namespace kalvona::positioning {

class Eax4Context {
  public:
    // `propertySet` is the device's (not owned, may be null). With `probe` the device is
    // asked whether it serves EAX 4 (context, slots 0 to 3, source; once each); then the
    // reverb is loaded into slot 2 and verified, and a failure is shown as "ERROR: Load
    // Reverb Effect to Slot2".
    Eax4Context(platform::IKsPropertySet* propertySet, bool probe);

    bool Available() const { return available_; }
    // The status of the last slot call, or of the last source call that did not answer S_OK.
    const platform::Status& lastResult() const { return lastResult_; }
    // Slot volume in millibels for the linear level i / 255 (entry 0: −10000).
    const std::array<std::int32_t, 256>& gainTable() const { return gainTable_; }

    // Slot operations; `slot` 0 to 4 (see SlotGuid), anything above fails without a call.
    // Loads effect number `effect` (see EffectGuid) and, with `verify`, reads it back.
    bool LoadEffect(std::uint32_t slot, int effect, bool verify);
    // The number of the effect in `slot`; −1 when unknown or the read failed.
    int LoadedEffect(std::uint32_t slot);
    // Always true once the call was made; a failure is shown.
    bool SetSlotVolume(std::uint32_t slot, std::int32_t millibels);
    // Reverb pan, then reflections pan, both `vector`.
    bool SetSlotPan(std::uint32_t slot, const platform::EAXVECTOR& vector);
    // The reverb record of environment `environment` (0 to 25; others fail without a call).
    bool SetSlotReverb(std::uint32_t slot, std::uint32_t environment);

    // Slot 0 plays `environment1` at level 1 − mix, slot 2 `environment2` at level `mix`.
    void SetEnvironments(std::uint32_t environment1, std::uint32_t environment2, float mix);
    // Pans slot 0 towards `angle1` and slot 2 towards `angle2` (degrees). Slot 0 gets length
    // `magnitude`; slot 2 gets 1 − magnitude when both slots play the same environment (so
    // the mix fader moves the reverb between the two directions), else `magnitude` too.
    void SetPan(float angle1, float magnitude, float angle2, bool sameEnvironment);

    // Obstacle amounts (0 to 1) on the emitter's property set `source`, for slots 0 and 2:
    // occlusion x × −3000 mB (LF ratio x/4, room ratio 1.5x, direct ratio x), obstruction
    // x × −9000 mB, exclusion x × −1000 mB (LF ratio x). The call's status, ok without a call.
    platform::Status SetOcclusion(platform::IKsPropertySet* source, float amount);
    platform::Status SetObstruction(platform::IKsPropertySet* source, float amount);
    platform::Status SetExclusion(platform::IKsPropertySet* source, float amount);
    // Makes `source` feed slots 0 and 2 at full level. False only without a source.
    bool InitSends(platform::IKsPropertySet* source);

  private:
    bool Probe() const;
    // True when a slot call may go to the device: a property set and a slot up to 4.
    bool SlotUsable(std::uint32_t slot) const;
    platform::Status SetSlotProperty(std::uint32_t slot, std::uint32_t id, const void* data,
                                     std::uint32_t bytes);
    platform::Status SetSourceProperty(platform::IKsPropertySet& source, std::uint32_t id,
                                       const void* data, std::uint32_t bytes, const char* name);

    platform::IKsPropertySet* propertySet_;
    platform::Status lastResult_ = platform::Status::Of(platform::S_OK);
    bool available_ = false;
    std::array<std::int32_t, 256> gainTable_{};
};

}  // namespace kalvona::positioning
