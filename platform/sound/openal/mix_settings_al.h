// The resampler names of AL_SOFT_source_resampler, for the driver: called with a context
// current on the calling thread.
#pragma once

#include <string>
#include <vector>

namespace kalvona::platform::openal {

// In the library's order (the index is what AL_SOURCE_RESAMPLER_SOFT takes); empty without
// the extension.
std::vector<std::string> ResamplerNames();
// The index of `name` (compared without regard to ASCII case), or -1 when the library does not
// offer it.
int FindResampler(const std::string& name);

}  // namespace kalvona::platform::openal
