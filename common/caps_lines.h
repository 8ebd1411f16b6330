// A device's capability figures as the logs and the device report list them: one line per
// field, "  <field name> <value> \n" (the blank before the line end belongs to the format).
#pragma once

#include <string>
#include <vector>

#include "platform/sound/direct_sound.h"

namespace kalvona {

enum class CapsGroup {
    Rates,        // the secondary buffers' sample rate range
    FreeBuffers,  // free hardware 3D, then free hardware mixing buffers (all, static, streaming)
    MaxBuffers,   // most hardware mixing, then most hardware 3D buffers (all, static, streaming)
    Misc,         // hardware memory, transfer rate and software buffers' processor cost
};

std::vector<std::string> CapsLines(const platform::DSCAPS& caps, CapsGroup group);

}  // namespace kalvona
