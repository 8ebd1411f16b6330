// EAX 2 and EAX 3 for the positioning program: the listener's environment and reverb pan go
// through the dummy buffer's property set, the emitter's occlusion, obstruction and exclusion
// through the emitter's own property set. Failures are returned, never shown or logged.
#pragma once

#include <cstdint>

#include "platform/sound/direct_sound.h"
#include "platform/sound/status.h"

namespace kalvona::positioning {

class EaxListener {
  public:
    // `propertySet` is the device's (not owned, may be null): without it nothing is
    // supported and no call is made.
    explicit EaxListener(platform::IKsPropertySet* propertySet) : propertySet_(propertySet) {}

    // Whether the device serves EAX 2 (listener properties 0 to 15) or EAX 3 (24 listener
    // properties, the two pans not asked), stopping at the first that is not served. Each
    // property is asked twice and only the second answer counts.
    bool Eax2Supported() const;
    bool Eax3Supported() const;

    // Selects EAX 2 environment preset `environment`. The call's status; failed without a
    // call when there is no property set.
    platform::Status SetEax2Environment(std::uint32_t environment) const;
    // Sends the blend of presets `environment1` and `environment2` at `ratio` (0: the first
    // alone, 1: the second alone) as the EAX 3 listener. The call's status; an environment
    // outside 0 to 25 sends nothing and fails.
    platform::Status SetEax3Environments(std::uint32_t environment1, std::uint32_t environment2,
                                         float ratio) const;
    // Pans the EAX 3 reflections, then the reverb, along (m·sin a, m·cos a, 0) with `angle`
    // a in degrees and m the `magnitude` kept within 0.2 to 0.7 (below 0.1 it jumps to 0.2).
    // Ok when both calls succeeded; a failing first call ends it.
    platform::Status SetEax3Pan(float angle, float magnitude) const;

    // Obstacle amounts (0 to 1) on the emitter's property set `source`, in millibels: EAX 2
    // and 3 occlusion x × −3000, obstruction x × −9000, EAX 3 exclusion x × −7000. The status
    // of the call; ok without a call when `source` is null.
    platform::Status SetEax2Occlusion(platform::IKsPropertySet* source, float amount) const;
    platform::Status SetEax2Obstruction(platform::IKsPropertySet* source, float amount) const;
    platform::Status SetEax3Occlusion(platform::IKsPropertySet* source, float amount) const;
    platform::Status SetEax3Obstruction(platform::IKsPropertySet* source, float amount) const;
    platform::Status SetEax3Exclusion(platform::IKsPropertySet* source, float amount) const;

  private:
    platform::IKsPropertySet* propertySet_;
};

}  // namespace kalvona::positioning
