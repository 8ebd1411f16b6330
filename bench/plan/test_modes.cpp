/*
 * Looks modes up in kTestModeRows. The two modes without a row, software 3D and hardware buffer
 * kind, get fixed fallbacks here.
 */
#include "bench/plan/test_modes.h"

namespace kalvona {

const char* TestModeName(BenchMode mode) {
    if (const std::optional<std::size_t> index = TestModeIndex(mode)) {
        return kTestModeRows[*index].name.data();
    }
    // Software 3D has no row but still has a results-format name for the device report.
    return mode == BenchMode::Mode3DSoftware ? results_format::kMode3DSoftware.data() : "";
}

const char* ModeLogWord(BenchMode mode) {
    if (const std::optional<std::size_t> index = TestModeIndex(mode)) {
        return kTestModeRows[*index].logWord;
    }
    return mode == BenchMode::Mode3DSoftware ? " use3DSW" : "";
}

bool LimitedByHardware3D(BenchMode mode) {
    if (const std::optional<std::size_t> index = TestModeIndex(mode)) {
        return kTestModeRows[*index].hardware3D;
    }
    return mode == BenchMode::Mode3DLocHardware;
}

}  // namespace kalvona
