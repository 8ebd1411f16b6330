// Scripted clocks and processor list on top of the real system services: tests set the
// tick count, the performance counter, its frequency and the time-stamp counter by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/linux_system_services.h"

namespace kalvona::test {

class FakeCounters : public platform::LinuxSystemServices {
  public:
    uint32_t tick = 0;
    uint64_t counter = 0;
    uint64_t frequency = 1000;  // counts per second: one count per millisecond
    uint64_t timeStamp = 0;
    std::vector<int> processors{0};
    int timeStampReads = 0;

    uint32_t GetTickCount() override { return tick; }
    uint64_t QueryPerformanceCounter() override { return counter; }
    uint64_t QueryPerformanceFrequency() override { return frequency; }
    uint64_t ReadTimeStampCounter() override {
        ++timeStampReads;
        return timeStamp;
    }
    std::vector<int> AvailableProcessors() override { return processors; }
};

}  // namespace kalvona::test
