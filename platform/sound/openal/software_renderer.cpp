#include "platform/sound/openal/software_renderer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <utility>
#include <vector>

#include "platform/sound/openal_diagnostics.h"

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

std::atomic<bool> manualRendering{false};
std::mutex renderersMutex;

std::set<SoftwareRenderer*>& LiveRenderers() {
    static std::set<SoftwareRenderer*> renderers;
    return renderers;
}

// When the thread falls further behind than this (a stopped process, a debugger), it drops
// the lost time instead of mixing a burst to catch up.
constexpr auto kMaxLag = std::chrono::milliseconds(200);

}  // namespace

SoftwareRenderer::SoftwareRenderer(ALCdevice* device, std::uint32_t rate,
                                   std::uint32_t periodFrames)
    : device_(device), rate_(rate), periodFrames_(periodFrames) {
    {
        std::lock_guard lock(renderersMutex);
        LiveRenderers().insert(this);
    }
    thread_ = std::thread(&SoftwareRenderer::Run, this);
}

SoftwareRenderer::~SoftwareRenderer() {
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard lock(renderersMutex);
    LiveRenderers().erase(this);
}

bool SoftwareRenderer::Reset(const ALCint* attributes, std::uint32_t rate) {
    if (Alc().resetDevice == nullptr) return false;
    std::lock_guard lock(renderMutex_);
    if (Alc().resetDevice(device_, attributes) != ALC_TRUE) return false;
    rate_ = rate;
    return true;
}

std::uint32_t SoftwareRenderer::Mix(std::vector<float>& samples, std::size_t& frames) {
    std::lock_guard lock(renderMutex_);
    if (frames == 0 && periodFrames_ != 0) frames = periodFrames_;
    if (frames == 0) {
        // Frames per period carry a remainder so that rates that are not a multiple of
        // 100 Hz still render exactly `rate` frames a second.
        const std::uint32_t milliFrames = rate_ * kRendererPeriodMs + remainder_;
        frames = milliFrames / 1000;
        remainder_ = milliFrames % 1000;
    }
    samples.resize(frames * 2);
    Alc().renderSamples(device_, samples.data(), static_cast<ALCsizei>(frames));
    return rate_;
}

std::uint32_t SoftwareRenderer::PeriodFrames() {
    std::lock_guard lock(renderMutex_);
    return periodFrames_ != 0 ? periodFrames_ : rate_ * kRendererPeriodMs / 1000;
}

void SoftwareRenderer::RenderNow(std::size_t frames) {
    std::vector<float> samples;
    std::size_t count = frames;
    const std::uint32_t rate = Mix(samples, count);
    NotifyObserver(samples.data(), count, rate);
}

void SoftwareRenderer::Run() {
    pthread_setname_np(pthread_self(), "kalvona-soft");
    using Clock = std::chrono::steady_clock;
    std::vector<float> samples;
    auto due = Clock::now();
    while (true) {
        // The period lasts as long as the frames it mixes take to play: 10 ms by default,
        // or the period set in frames.
        std::chrono::nanoseconds period = std::chrono::milliseconds(kRendererPeriodMs);
        if (!manualRendering.load(std::memory_order_acquire)) {
            std::size_t frames = 0;
            const auto begin = Clock::now();
            const std::uint32_t rate = Mix(samples, frames);
            if (rate != 0 && periodFrames_ != 0) {
                period = std::chrono::nanoseconds(frames * 1000000000ull / rate);
            }
            // The deadline is the length of the frames just mixed at their rate.
            deadline_.Record(begin, Clock::now(), rate == 0 ? 0 : frames * 1000000000ull / rate);
            NotifyObserver(samples.data(), frames, rate);
        }

        due += period;
        const auto now = Clock::now();
        if (now - due > kMaxLag) due = now;
        std::unique_lock lock(stopMutex_);
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
    }
}

}  // namespace openal

void SetManualRendering(bool manual) {
    openal::manualRendering.store(manual, std::memory_order_release);
}

void RenderManually(std::size_t frames) {
    std::lock_guard lock(openal::renderersMutex);
    for (openal::SoftwareRenderer* renderer : openal::LiveRenderers()) {
        std::size_t left = frames;
        while (left > 0) {
            // 10 ms periods at 44.1 kHz, as the thread mixes them.
            const std::size_t chunk = std::min<std::size_t>(left, 441);
            renderer->RenderNow(chunk);
            left -= chunk;
        }
    }
}

}  // namespace kalvona::platform
