// The machine's one-minute load average, printed by the validation programs beside their
// figures so that a reader can tell a quiet machine from a busy one.
#pragma once

#include <fstream>

namespace kalvona::tools {

// /proc/loadavg's first field; 0 when it cannot be read.
inline double LoadAverage() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

}  // namespace kalvona::tools
