/*
 * Plans and runs the capacity ramp. CapacityCounts builds the doubling plan, and
 * CapacityVoiceLimit and CapacityStepCounts cut it to what one mode may play on the device.
 * BenchDriver::RunCapacity shows the load window and starts measuring. A CapacityScope then puts
 * the capacity source request into the device options, and ReadVoiceLimits reads the free buffers
 * under it. Each selected mode gets one empty test with the audio thread suspended, then one mode
 * test per step, and each step is saved as its own document until a step fails, saturates or the
 * counts run out.
 */
#include "bench/run/capacity_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bench/device/audio_thread.h"
#include "bench/device/bench_device.h"
#include "bench/run/bench_driver.h"
#include "common/ds_error.h"
#include "common/log.h"
#include "platform/sound/status.h"
#include "platform/system/system_services.h"

namespace kalvona::bench {

// Each count doubles the last while it is still below `limit`, and a positive `limit` closes the
// list. Limit 40 gives 8, 16, 32, 40; limit 32 gives 8, 16, 32; limit 5 gives only 5; zero or a
// negative limit gives an empty list.
std::vector<int> CapacityCounts(int limit) {
    std::vector<int> counts;
    for (int count = kCapacityFirstCount; count < limit; count *= 2) counts.push_back(count);
    if (limit > 0) counts.push_back(limit);
    return counts;
}

int CapacityVoiceLimit(BenchMode mode, const VoiceLimits& limits) {
    const std::optional<std::size_t> row = TestModeIndex(mode);
    std::uint32_t voices = limits.mixingBuffers;
    if (LimitedByHardware3D(mode)) voices = std::min(voices, limits.buffers3D);
    // One buffer is kept back for the EAX dummy buffer, and a limit already at zero stays zero.
    // Example: with 96 mixing and 64 3D buffers, a 3D-limited EAX mode gets min(96, 64) = 64, less
    // one, 63.
    if (row && kTestModeRows[*row].eax && voices > 0) --voices;
    return static_cast<int>(std::min(voices, static_cast<std::uint32_t>(kCapacityMaxVoices)));
}

std::vector<int> CapacityStepCounts(const std::vector<int>& planned, BenchMode mode,
                                    std::uint32_t hw3DBuffers, std::uint32_t voiceLimit) {
    std::vector<int> counts;
    for (const int count : planned) {
        auto effective = static_cast<std::uint32_t>(std::max(count, 0));
        if (LimitedByHardware3D(mode) && effective >= hw3DBuffers) effective = hw3DBuffers;
        if (effective >= voiceLimit) effective = voiceLimit;
        // Only a count above the last kept one is added, so counts that the cuts fold together
        // appear once: 8, 16, 32, 64 with a voice limit of 12 give 8, 12. The first count is
        // always kept, even when it is cut to 0.
        if (counts.empty() || static_cast<int>(effective) > counts.back()) {
            counts.push_back(static_cast<int>(effective));
        }
    }
    return counts;
}

namespace {

// The device's free hardware buffers as it reports them when opened now with `options`, the
// capacity run's request among them; false (logged) when it cannot be opened or asked.
bool ReadVoiceLimits(const DeviceInfo& device, const platform::DeviceOptions& options,
                     VoiceLimits& limits) {
    namespace pf = platform;
    pf::Ref<pf::IDirectSound8> directSound;
    pf::Status status = pf::Status::Of(pf::DirectSoundCreate8(&device.guid, options, directSound));
    if (!status) {
        ReportDSError("DirectSoundCreate8", status);
        return false;
    }
    pf::DSCAPS caps;
    caps.dwSize = sizeof(pf::DSCAPS);
    status = pf::Status::Of(directSound->GetCaps(&caps));
    if (!status) {
        ReportDSError("GetCaps", status);
        return false;
    }
    // The free counts are read, not the maximum counts.
    limits.mixingBuffers = caps.dwFreeHwMixingAllBuffers;
    limits.buffers3D = caps.dwFreeHw3DAllBuffers;
    return true;
}

// What a capacity run changes for its own tests, given back when it ends however it ends.
class CapacityScope {
  public:
    explicit CapacityScope(BenchDevice& device, bool& capacitySteps)
        : device_(device),
          capacitySteps_(capacitySteps),
          previousSources_(device.deviceOptions().requestedSources) {
        device_.deviceOptions().requestedSources = kCapacityRequestedSources;
        capacitySteps_ = true;
    }
    ~CapacityScope() {
        capacitySteps_ = false;
        device_.SetSlotCount(BenchDevice::kSlotCount);
        device_.deviceOptions().requestedSources = previousSources_;
    }
    CapacityScope(const CapacityScope&) = delete;
    CapacityScope& operator=(const CapacityScope&) = delete;

  private:
    BenchDevice& device_;
    bool& capacitySteps_;
    std::uint32_t previousSources_;
};

}  // namespace

std::string CapacityStopReason(const CoreFigures& figures) {
    return SaturationReason(figures);
}

int BenchDriver::RunCapacity(BenchSettings settings, bool externalWave, const CapacityPlan& plan) {
    namespace pf = platform;
    savedDocuments_.clear();
    batchStep_ = 0;
    cancelled_ = false;
    lastRunFailure_.clear();
    int result = 0;
    std::unique_ptr<LoadWindow> loadWindow = ShowLoadWindow(settings, result);
    if (!loadWindow) return result;
    WriteLog("CAPACITY: START\n");
    StartMeasuring();

    // The scope must exist before ReadVoiceLimits, because it puts kCapacityRequestedSources into
    // the device options that the read opens the device with.
    CapacityScope scope(device_, capacitySteps_);
    const DeviceInfo& record = device_.Device(settings.deviceIndex);
    VoiceLimits limits;
    if (ReadVoiceLimits(record, device_.deviceOptions(), limits)) {
        WriteLogF("Capacity: the device grants %u buffers, %u of them 3D\n", limits.mixingBuffers,
                  limits.buffers3D);
    } else {
        // What the device table holds instead: the ordinary tests' limits.
        limits.mixingBuffers = kBufferSlots;
        limits.buffers3D = record.hw3DBuffers;
    }
    const TestTime emptyTime = PlanTestTime(plan.emptyTestSeconds);
    const TestTime stepTime = PlanTestTime(plan.testSeconds);
    result = 1;
    for (const TestModeRow& row : TestModes()) {
        if (!settings.modes.Has(row.mode)) continue;
        const int voiceLimit = CapacityVoiceLimit(row.mode, limits);
        const std::vector<int> counts = CapacityStepCounts(plan.counts, row.mode, limits.buffers3D,
                                                           static_cast<std::uint32_t>(voiceLimit));
        // The slots are widened to the mode's largest step before any of its tests; a mode with no
        // steps gets 0 slots and runs only its empty test.
        device_.SetSlotCount(counts.empty() ? 0 : counts.back());
        WriteLogF("\nCapacity: %s, up to %d voices\n", TestModeName(row.mode),
                  counts.empty() ? 0 : counts.back());
        testIndex_ = 0;
        testCount_ = 1 + static_cast<int>(counts.size());

        ResultsSet empty;
        WriteLog(kEmptyTestLogLine);
        const int suspended = audioThread_.Suspend();
        if (suspended < 0) {
            WriteLog("Suspend Failed\n");
        } else {
            WriteLogF("Suspend thread : %d\n", suspended);
        }
        // The empty test plays no buffers; its set is shared by every step document of this mode.
        RunEmptyTest(emptyTime.milliseconds, empty, settings.deviceIndex, settings.sampleRate, 0);
        const int resumed = audioThread_.Resume();
        if (resumed < 0) {
            WriteLog("Resume Failed\n");
        } else {
            WriteLogF("Resume thread : %d\n", resumed);
        }

        for (const int count : counts) {
            WriteLogF("\nCapacity: %d Buffers\n", count);
            WriteLogF("Test%d\n", row.testNumber);
            ResultsSet set;
            if (RunModeTest(stepTime.milliseconds, set, settings.deviceIndex, settings.sampleRate,
                            count, row.mode, externalWave) != 1) {
                // A failed or cancelled step ends the whole run: this break leaves the steps, and
                // the check after the loop leaves the modes.
                result = 0;
                break;
            }
            // The document of one step: the mode's empty test and this count's test.
            BenchSettings stepSettings = settings;
            stepSettings.modes = ModeSelection::Of({row.mode});
            stepSettings.bufferCount = count;
            RunDocument document(stepSettings, {&empty, &set}, true, externalWave);
            // Why the ramp ends here, told to the reporters before the step's document so
            // that its outputs carry it.
            const std::string reason = CapacityStopReason(lastTest_.core);
            // The label chooses by the count alone: a last step at or above kCapacityMaxVoices is
            // called the ramp's cap, any smaller one the device's grant.
            const char* const end = count >= kCapacityMaxVoices ? "the ramp's largest count"
                                                                : "the most the device grants";
            // A stop reason is reported after any step; the plain end is reported only after the
            // last step, and only when that step did not saturate.
            if (!reason.empty()) {
                Report([&](RunReporter& r) {
                    r.OnCapacityEnded(TestModeName(row.mode),
                                      "stopped at " + std::to_string(count) + " voices: " + reason);
                });
            } else if (count == counts.back()) {
                Report([&](RunReporter& r) {
                    r.OnCapacityEnded(TestModeName(row.mode),
                                      "ended at " + std::to_string(count) + " voices: " + end);
                });
            }
            ReportDocument(document);
            // The break comes only after the step's document was handed on, so the saturated
            // step's results are kept.
            if (!reason.empty()) {
                WriteLogF("Capacity: stopped at %d Buffers: %s\n", count, reason.c_str());
                break;
            }
            if (count == counts.back()) {
                WriteLogF("Capacity: ended at %d Buffers: %s\n", count, end);
            }
        }
        if (result == 0) break;
    }
    WriteLog("\n");
    // Reached on success and on a failed step alike; only a complete run ends with the beeps.
    loadSampler_->Stop();
    loadSampler_.reset();
    RestorePriority();
    WriteLog("Restore DirectDraw\n");
    loadWindow->CloseFullScreen();
    if (result == 1) {
        WriteLog("CAPACITY: END.\n");
        pf::Beep(1000, 1);
        pf::Beep(500, 5);
    }
    return result;
}

}  // namespace kalvona::bench
