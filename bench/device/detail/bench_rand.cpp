#include "bench/device/detail/bench_rand.h"

#include <cstdint>
#include <random>

namespace kalvona::bench {
namespace {

// Modulus 0: 2^32, the wrap of a 32-bit state.
using ClassicEngine = std::linear_congruential_engine<std::uint32_t, 214013, 2531011, 0>;

thread_local ClassicEngine engine{1};

}  // namespace

int Rand() {
    return static_cast<int>((engine() >> 16) & 0x7FFFu);
}

float RandUnit() {
    return static_cast<float>(Rand()) / static_cast<float>(kRandMax);
}

}  // namespace kalvona::bench
