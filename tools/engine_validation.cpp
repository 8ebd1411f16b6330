// Does the benchmark tell the truth? Runs the engine on the software renderer with 0, 32, 64
// and 128 buffers in each mode the renderer offers and prints, side by side, what the CPU load
// sampler reads above the empty baseline and what the renderer's mixing thread really used
// (its own processor time over wall time, from the kernel's per-thread accounting).
//
// The sampler reads the mean load over the processors it counts on, so the renderer's share of
// one processor is also shown divided by that count; the last column adds everything else this
// process does for the sound (the audio thread, the main thread's buffer calls) but leaves out
// the sampler's own counting threads, which the kernel counts as busy. What the sampler sees
// beyond that is the rest of the machine: other programs, the kernel, the virtual machine.
//
// Each test goes as in the benchmark (device opened for the mode, buffers created and playing,
// a 2 s wait, a reading about every 500 ms for the test time, device released), with one
// sampler calibrated once for the whole program; unlike the benchmark, the reading that opens
// a series (which would also cover the test's set-up and the wait) is left out, so that both
// sides cover exactly the same span. Every row gets a baseline of its own, measured the same
// way right before it with the audio thread paused and no device open (as each benchmark run
// has its own empty test), so that a machine whose other work changes over the minutes the
// program takes disturbs the difference less.
//
// Usage: kalvona_engine_validation [seconds-per-test (4)] [calibration-iterations (5,000,000)]
// The engine's log goes to engine_validation.log in the current directory.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/device/audio_thread.h"
#include "bench/device/bench_device.h"
#include "bench/measure/cpu_load_sampler.h"
#include "bench/plan/bench_settings.h"
#include "bench/run/bench_driver.h"
#include "common/log.h"
#include "common/wave_file.h"
#include "platform/sound/sound_drivers.h"
#include "platform/system/system_services.h"
#include "tools/load_average.h"

namespace {

namespace kb = kalvona::bench;
using Clock = std::chrono::steady_clock;
using kalvona::tools::LoadAverage;

constexpr const char* kRendererThread = "kalvona-soft";
constexpr const char* kCountingThreads = "kalvona-idle";
constexpr const char* kCalibrationThreads = "kalvona-cal";
constexpr int kSampleRate = 44100;
constexpr std::array<int, 4> kBufferCounts = {0, 32, 64, 128};

// Processor time of this process's threads, in nanoseconds, from the kernel's accounting:
// the renderer's thread alone, and every thread but the sampler's.
struct ThreadTimes {
    double rendererNs = 0;
    double soundNs = 0;
};

ThreadTimes ReadThreadTimes() {
    ThreadTimes times;
    std::vector<kalvona::platform::TaskTime> threads;
    kalvona::platform::CurrentSystemServices().ReadOwnThreadTimes(threads);
    for (const kalvona::platform::TaskTime& thread : threads) {
        if (thread.name.starts_with(kCountingThreads) ||
            thread.name.starts_with(kCalibrationThreads)) {
            continue;
        }
        times.soundNs += static_cast<double>(thread.runNs);
        if (thread.name == kRendererThread) times.rendererNs += static_cast<double>(thread.runNs);
    }
    return times;
}

// One measured span.
struct Measurement {
    double meanLoad = 0;     // sampler, percent
    double rendererOne = 0;  // renderer thread, percent of one processor
    double soundOne = 0;     // all but the counting threads, percent of one processor
    std::size_t samples = 0;
};

// After the 2 s wait: one reading that opens the span, then one about every 500 ms for
// `seconds`, with the threads' processor time over the same span.
Measurement Measure(kalvona::CpuLoadSampler& sampler, int seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kb::kSettleMs));
    float load = 0;
    sampler.Sample(load);
    const ThreadTimes before = ReadThreadTimes();
    const auto start = Clock::now();
    double sum = 0;
    Measurement m;
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kb::kSampleIntervalMs));
        if (!sampler.Sample(load)) break;
        sum += load;
        ++m.samples;
    }
    const double wallNs = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    const ThreadTimes after = ReadThreadTimes();
    m.meanLoad = m.samples > 0 ? sum / static_cast<double>(m.samples) : 0;
    m.rendererOne = 100.0 * (after.rendererNs - before.rendererNs) / wallNs;
    m.soundOne = 100.0 * (after.soundNs - before.soundNs) / wallNs;
    return m;
}

int FindSoftwareRenderer(const kb::DeviceTable& table) {
    const std::string module =
        std::string("(") + kalvona::platform::openal::kSoftwareRendererModule + ")";
    for (int i = 0; i < table.deviceCount; ++i) {
        if (std::string(table.devices[static_cast<std::size_t>(i)].displayName).ends_with(module)) {
            return i;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const std::int64_t calibration = argc > 2
                                         ? std::max(1LL, std::atoll(argv[2]))
                                         : kalvona::CpuLoadSampler::kDefaultCalibrationIterations;

    kalvona::SetLogFileName("engine_validation.log");
    kalvona::DeleteLog();
    auto table = std::make_unique<kb::DeviceTable>();
    // The tests play the built-in wave; the reader's note about the missing external one
    // stays in the log and out of the table.
    kb::BenchDevice device(*table, kb::kExternalWaveFileName, kalvona::WaveMessages::None());
    const int index = FindSoftwareRenderer(*table);
    if (index < 0) {
        std::fprintf(stderr,
                     "the software renderer was not enumerated (see engine_validation.log)\n");
        return 1;
    }
    const kb::DeviceInfo& renderer = device.Device(index);
    device.SetCurrentDevice(index);
    kb::AudioThread audioThread(device);
    audioThread.Start();
    audioThread.SetEnabled(true);

    std::printf("device %d: %s; %d s per test, %d Hz\n", index, renderer.displayName, seconds,
                kSampleRate);
    std::printf("load average (1 min) before: %.2f\n", LoadAverage());
    kalvona::CpuLoadSampler sampler(calibration);
    const auto calibrationStart = Clock::now();
    if (!sampler.Start()) {
        std::fprintf(stderr, "the sampler could not start\n");
        return 1;
    }
    const double processors = static_cast<double>(sampler.Processors().size());
    std::printf("calibration: at most %lld iterations per processor on %zu processors, %.3f s\n",
                static_cast<long long>(calibration), sampler.Processors().size(),
                std::chrono::duration<double>(Clock::now() - calibrationStart).count());

    std::printf("meter: %s\n", sampler.Method() == kalvona::LoadMethod::ThreadTime
                                   ? "idle threads' processor time"
                                   : "idle loop iterations (no thread clocks)");
    std::printf("\n%-24s %7s | %9s %9s %9s | %10s %10s | %10s | %9s\n", "", "", "sampler",
                "sampler", "sampler", "renderer", "renderer", "sound", "above -");
    std::printf("%-24s %7s | %9s %9s %9s | %10s %10s | %10s | %9s\n", "mode", "buffers", "empty %",
                "loaded %", "above %", "1 CPU %", "all %", "all %", "sound");
    std::vector<kalvona::BenchMode> modes = {kalvona::BenchMode::Mode2D};
    if (renderer.hw3DBuffers > 2) modes.push_back(kalvona::BenchMode::Mode3DHardware);
    if (renderer.eax2) modes.push_back(kalvona::BenchMode::Mode3DEax);
    for (const kalvona::BenchMode mode : modes) {
        for (const int requested : kBufferCounts) {
            const int count = static_cast<int>(
                kalvona::EffectiveBufferCount(requested, mode, renderer.hw3DBuffers));
            audioThread.Suspend();
            const Measurement baseline = Measure(sampler, seconds);
            audioThread.Resume();
            if (!device.OpenDevice(nullptr, index, kSampleRate, mode) ||
                !device.CreateTestBuffers(count, kSampleRate, mode, false)) {
                std::printf("%-24s %7d | failed (see engine_validation.log)\n",
                            kalvona::TestModeName(mode), count);
                device.ReleaseDevice();
                continue;
            }
            device.PlayAll();
            const Measurement m = Measure(sampler, seconds);
            device.StopAll();
            device.ReleaseDevice();
            const double above = m.meanLoad - baseline.meanLoad;
            std::printf("%-24s %7d | %9.3f %9.3f %9.3f | %10.3f %10.3f | %10.3f | %+9.3f\n",
                        kalvona::TestModeName(mode), count, baseline.meanLoad, m.meanLoad, above,
                        m.rendererOne, m.rendererOne / processors, m.soundOne / processors,
                        above - m.soundOne / processors);
            std::fflush(stdout);
        }
    }
    std::printf(
        "\nsampler: mean of the readings, percent of all processors; renderer: its mixing\n"
        "thread's processor time over wall time, of one processor and of all; sound: every\n"
        "thread of this process but the sampler's own, of all processors.\n");
    sampler.Stop();
    std::printf("\nload average (1 min) after: %.2f\n", LoadAverage());

    audioThread.Terminate();
    device.ShutdownDevice();
    return 0;
}
