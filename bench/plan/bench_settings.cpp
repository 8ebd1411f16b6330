#include "bench/plan/bench_settings.h"

namespace kalvona {

const char* TestModeName(BenchMode mode) {
    switch (mode) {
        case BenchMode::Mode2D:
            return results_format::kMode2D.data();
        case BenchMode::Mode3DSoftware:
            return results_format::kMode3DSoftware.data();
        case BenchMode::Mode3DHardware:
            return results_format::kMode3DHardware.data();
        case BenchMode::Mode3DEax:
            return results_format::kMode3DEax.data();
        case BenchMode::Mode3DLocHardware:
            break;
    }
    return "";
}

const char* ModeLogWord(BenchMode mode) {
    switch (mode) {
        case BenchMode::Mode2D:
            return " use2D";
        case BenchMode::Mode3DSoftware:
            return " use3DSW";
        case BenchMode::Mode3DHardware:
            return " use3DHW";
        case BenchMode::Mode3DEax:
            return " useEAX";
        case BenchMode::Mode3DLocHardware:
            break;
    }
    return "";
}

bool AnyModeSelected(const BenchSettings& settings) {
    return settings.run2D != 0 || settings.run3DHardware != 0 || settings.runEax != 0;
}

const std::array<PlanStep, 4>& TestPlan() {
    static const std::array<PlanStep, 4> plan{{
        {"Test0 - Empty\n", false, BenchMode::Mode2D, nullptr, 0},
        {"Test1\n", true, BenchMode::Mode2D, &BenchSettings::run2D, 1},
        {"Test3\n", true, BenchMode::Mode3DHardware, &BenchSettings::run3DHardware, 2},
        {"Test4\n", true, BenchMode::Mode3DEax, &BenchSettings::runEax, 3},
    }};
    return plan;
}

bool StepRuns(const PlanStep& step, const BenchSettings& settings) {
    return step.flag == nullptr || settings.*step.flag != 0;
}

std::uint32_t EffectiveBufferCount(int bufferCount, BenchMode mode, std::uint32_t hw3DBuffers) {
    auto count = static_cast<std::uint32_t>(bufferCount);
    if (static_cast<std::uint32_t>(mode) > 1 && count >= hw3DBuffers) count = hw3DBuffers;
    if (count >= kBufferSlots) count = kBufferSlots;
    return count;
}

std::array<int, 5> BatchBufferCounts(std::uint32_t hw3DBuffers) {
    const auto last = static_cast<int>(hw3DBuffers < kBufferSlots ? hw3DBuffers : kBufferSlots);
    return {8, 16, 24, 32, last};
}

TestTime PlanTestTime(int testSeconds) {
    TestTime time{testSeconds, 0, false};
    if (time.seconds > kMaxTestSeconds) {
        time.seconds = kMaxTestSeconds;
        time.limited = true;
    } else if (time.seconds < 0) {
        time.seconds = 0;
        time.limited = true;
    }
    time.milliseconds = static_cast<std::uint32_t>(time.seconds) * 1000u;
    return time;
}

}  // namespace kalvona
