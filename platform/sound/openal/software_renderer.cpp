#include "platform/sound/openal/software_renderer.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/sound/openal/openal_diagnostics.h"

namespace kalvona::platform {
namespace {

std::mutex observerMutex;
std::atomic<bool> observerSet{false};

RenderObserver& Observer() {
    static RenderObserver observer;
    return observer;
}

void NotifyObserver(const float* samples, std::size_t frames, std::uint32_t rate) {
    if (!observerSet.load(std::memory_order_acquire)) return;
    std::lock_guard lock(observerMutex);
    if (Observer()) Observer()(samples, frames, rate);
}

}  // namespace

void SetRenderObserver(RenderObserver observer) {
    std::lock_guard lock(observerMutex);
    observerSet.store(static_cast<bool>(observer), std::memory_order_release);
    Observer() = std::move(observer);
}

namespace openal {
namespace {

// When the thread falls further behind than this (a stopped process, a debugger), it drops
// the lost time instead of mixing a burst to catch up.
constexpr auto kMaxLag = std::chrono::milliseconds(200);

}  // namespace

SoftwareRenderer::SoftwareRenderer(ALCdevice* device, std::uint32_t rate)
    : device_(device), rate_(rate) {
    thread_ = std::thread(&SoftwareRenderer::Run, this);
}

SoftwareRenderer::~SoftwareRenderer() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool SoftwareRenderer::Reset(const ALCint* attributes, std::uint32_t rate) {
    if (Alc().resetDevice == nullptr) return false;
    std::lock_guard lock(renderMutex_);
    if (Alc().resetDevice(device_, attributes) != ALC_TRUE) return false;
    rate_ = rate;
    return true;
}

void SoftwareRenderer::Run() {
    pthread_setname_np(pthread_self(), "kalvona-soft");
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(kRendererPeriodMs);
    std::vector<float> samples;
    // Frames per period carry a remainder so that rates that are not a multiple of 100 Hz
    // still render exactly `rate` frames a second.
    std::uint32_t remainder = 0;
    auto due = Clock::now();
    while (true) {
        std::size_t frames = 0;
        std::uint32_t rate = 0;
        {
            std::lock_guard lock(renderMutex_);
            rate = rate_;
            const std::uint32_t milliFrames = rate * kRendererPeriodMs + remainder;
            frames = milliFrames / 1000;
            remainder = milliFrames % 1000;
            samples.resize(frames * 2);
            Alc().renderSamples(device_, samples.data(), static_cast<ALCsizei>(frames));
        }
        NotifyObserver(samples.data(), frames, rate);

        due += period;
        const auto now = Clock::now();
        if (now - due > kMaxLag) due = now;
        std::unique_lock lock(stopMutex_);
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
    }
}

}  // namespace openal
}  // namespace kalvona::platform
