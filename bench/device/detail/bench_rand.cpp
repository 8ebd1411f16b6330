#include "bench/device/detail/bench_rand.h"

#include <cstdint>

namespace kalvona::bench {
namespace {

constexpr std::uint32_t kMultiplier = 214013;
constexpr std::uint32_t kIncrement = 2531011;
constexpr std::uint32_t kInitialState = 1;

thread_local std::uint32_t state = kInitialState;

}  // namespace

int Rand() {
    state = state * kMultiplier + kIncrement;  // wraps modulo 2^32 by design
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

float RandUnit() {
    return static_cast<float>(Rand()) / static_cast<float>(kRandMax);
}

}  // namespace kalvona::bench
