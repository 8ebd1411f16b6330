// The benchmark's pseudo-random numbers: the classic C runtime generator, one state per
// thread, starting from the same state in every thread of every program run.
//
// Why not std::rand: the start positions of the test buffers and the listener's moves must be
// the same in every run of the program, and each thread must have a state of its own (the
// audio thread draws while the main thread builds buffers). glibc's rand() shares one state
// among all threads and yields other values. A thread_local
// std::linear_congruential_engine with the classic constants gives exactly the behaviour the
// benchmark was designed around.
//
// The generator: state = state × 214013 + 2531011 (mod 2^32), result = bits 16 to 30 of
// the new state, i.e. 0 to 32767. Every thread's state starts at 1, so the first results
// of any thread are 41, 18467, 6334, 26500, ... The program never chooses a starting
// state; there is deliberately no call that sets one.
#pragma once

namespace kalvona::bench {

inline constexpr int kRandMax = 32767;

// The next value, 0 to kRandMax, from the calling thread's own generator.
int Rand();

// Rand() / 32767 as a float, 0 to 1.
float RandUnit();

}  // namespace kalvona::bench
