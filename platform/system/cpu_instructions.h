// The processor instructions themselves, inline, for the places where the instruction and its
// cost are the point: the idle loop of the CPU load sampler and the real system services.
#pragma once

#include <cstdint>

#include "platform/system/system_services.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <ctime>
#endif

namespace kalvona::platform {

// Executes the identification instruction for `leaf` (sub-leaf 0). The asm statement is
// volatile, so the compiler keeps every execution even when the result is discarded.
inline CpuidRegisters ExecuteCpuid(uint32_t leaf) {
    CpuidRegisters r;
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("cpuid"
                 : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx)
                 : "a"(leaf), "c"(0u)
                 : "memory");
#else
    (void)leaf;
    // No identification instruction on this architecture: a full barrier stands in for the
    // serialisation so that loops built on it keep a fixed, non-removable cost.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
#endif
    return r;
}

// Leaf 0 of the identification instruction, result discarded: a serialising instruction of
// fixed cost, which is what the load sampler's loop counts.
inline void SerializeInstructionStream() {
    (void)ExecuteCpuid(0);
}

// Reads the time-stamp counter. Where none exists, monotonic nanoseconds stand in.
inline uint64_t ExecuteRdtsc() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
#endif
}

}  // namespace kalvona::platform
