// The samples of one test: a fixed store of 1024 CPU-load readings in percent. Adding to a
// full store is refused, so a test can never write past its end.
#pragma once

#include <array>
#include <cstddef>

#include "bench/plan/bench_settings.h"

namespace kalvona {

class SampleStore {
  public:
    // Stores `sample` at the next index; false (and nothing stored) when the store is full.
    bool Add(float sample) {
        if (count_ == samples_.size()) return false;
        samples_[count_++] = sample;
        return true;
    }

    bool Full() const { return count_ == samples_.size(); }
    std::size_t Count() const { return count_; }
    float operator[](std::size_t index) const { return samples_[index]; }
    const float* begin() const { return samples_.data(); }
    const float* end() const { return samples_.data() + count_; }

  private:
    std::array<float, kMaxSamplesPerTest> samples_{};
    std::size_t count_ = 0;
};

}  // namespace kalvona
