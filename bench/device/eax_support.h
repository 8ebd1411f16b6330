// Which EAX levels a device serves, found by asking a buffer's property set about the
// properties each level needs; and the one EAX call the benchmark makes.
#pragma once

#include <cstdint>

#include "platform/sound/direct_sound.h"
#include "platform/sound/status.h"

namespace kalvona::bench {

class EaxSupport {
  public:
    // `propertySet` is not owned: no reference is added or given back. It may be null.
    explicit EaxSupport(platform::IKsPropertySet* propertySet) : propertySet_(propertySet) {}

    // True when every property of the level is reported with both get and set support; the
    // questions stop at the first property that is not. False without a property set.
    bool HasEax1() const;
    bool HasEax2() const;
    bool HasEax3() const;
    bool HasEax4() const;

    // Selects EAX 2.0 listener environment preset `index` (25 is the last of the 26). The
    // call's status; ok without a call when there is no property set.
    platform::Status SetEnvironment(std::uint32_t index) const;

  private:
    platform::IKsPropertySet* propertySet_;
};

}  // namespace kalvona::bench
