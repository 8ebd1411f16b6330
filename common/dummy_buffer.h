// The dummy buffer both sound programs ask for EAX through: the smallest 3D buffer a device
// hands a property set out for (40 bytes, static, 3D, PCM mono 8000 Hz 8 bits).
#pragma once

#include "platform/sound/direct_sound.h"
#include "platform/sound/status.h"

namespace kalvona {

// Creates the dummy buffer on `device` and asks it for its property set, through which EAX is
// reached. Logs the failing step ("CreateDummy", "QueryInteface:IID_IKsPropertySet") and
// returns its failure; `buffer` then holds whatever was created.
platform::Status CreateDummyBuffer(platform::IDirectSound8& device,
                                   platform::Ref<platform::IDirectSoundBuffer>& buffer,
                                   platform::Ref<platform::IKsPropertySet>& propertySet);

}  // namespace kalvona
