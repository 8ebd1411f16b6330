// The JSON twin of a results document, for scripts: written beside the XML document under the
// same base name (Kalvona_..._16_05_09.json) when a command-line run is given --json. The XML
// document is written exactly as without it. One object:
//
//   version      the document's Version text ("Kalvona: CPU Utilization test v 1.24")
//   date         the moment of saving, ISO 8601 with the UTC offset (the XML's own moment)
//   resultsDocument  the XML document's file name
//   processor    the document's CPU text ("<name> 2400.00 Mhz")
//   machine      processorModel, clockSource, governor ("none" without frequency scaling),
//                hypervisor (its name, null on bare metal), irqTimeAccounting (null: unknown),
//                hostName (null: unknown)
//   device       index, name, description, hwMixingBuffers, hw3DBuffers, minRate, maxRate
//                (Hz), eax (the levels, e.g. [1, 2]) and caps (the capability record)
//   settings     sampleRate (Hz), bufferCount, testSeconds, modes ("2D", "3D hardware",
//                "EAX"), batch, externalWave; capacity (a capacity run's step) and, when the
//                run set mixer settings, mix: what the library reported back (hrtf, resampler,
//                mixRate in Hz, periodFrames) and the test voices' rate (sourceRate in Hz,
//                null when unknown; it differs from mixRate where the voices are resampled)
//   sets         per test in document order: testMode, buffers, sampleRate, samples (percent,
//                the document's values), count, mean and deviation (percent; the sample
//                standard deviation, null below two samples; both of the samples as
//                measured, before any outlier analysis), stealPercent (null when unknown),
//                attribution (null when unknown): mixer, audio, rest, own, server, irq, sound,
//                other, percent of the machine as the command line's summary shows them;
//                core (null when unknown): mixerCorePercent (the mixing threads' time as a
//                share of one processor), busiestProcessorPercent (null when unknown),
//                deadline (null: "not measured", the device exposes no mixing period; else
//                periods, latePeriods, longestMixShareOfPeriod in percent); soundUs: the
//                sound time the cost per voice is fitted to (mixer + audio thread + sound
//                server, processor µs per second; null when unknown and for the empty test)
//   voiceCost    the cost-per-voice line of every mode over the run's tests so far
//                (voice_cost_fit.h), an object per TestMode text: points, counts,
//                largestCount, and either reason (no line) or costPerVoiceUs, interval95Us
//                [low, high], fixedCostUs, rSquared, voicesPerCore, voicesPerHalfCore (null
//                when the cost does not rise), projected, halfProjected. A batch's or a
//                capacity run's last JSON holds the whole run's lines.
#pragma once

#include <QJsonDocument>
#include <optional>
#include <string>
#include <vector>

#include "bench/device/device_table.h"
#include "bench/machine/machine_facts.h"
#include "bench/measure/core_figures.h"
#include "bench/measure/sound_attribution.h"
#include "bench/measure/voice_cost_fit.h"
#include "bench/plan/bench_settings.h"
#include "bench/results/results_time.h"
#include "platform/sound/mix_settings.h"

namespace kalvona::bench {

// One test of a run as the JSON holds it.
struct RunJsonSet {
    std::string testMode;  // the TestMode text
    int buffers = 0;       // the effective count; 0 for the empty test
    int sampleRate = 0;    // the requested rate; 0 for the empty test
    std::vector<float> samples;
    // Share of the processors' time the hypervisor took away during the test's readings,
    // percent.
    std::optional<double> stealPercent;
    // Where the test's processor time went; none when the kernel could not tell.
    std::optional<SoundAttribution> attribution;
    // The mixer's share of one processor and its deadline; none when unknown.
    std::optional<CoreFigures> core = std::nullopt;
    // The sound time the cost per voice is fitted to (SoundMicroseconds), processor µs per
    // second; none for the empty test and where the attribution or processors are unknown.
    std::optional<double> soundUs = std::nullopt;
};

struct RunJsonInput {
    LocalTime savedAt;
    std::string resultsDocument;  // file name of the XML document
    std::string cpuDescription;   // the document's CPU text
    MachineFacts machine;
    int deviceIndex = 0;
    DeviceInfo device;
    BenchSettings settings;  // bufferCount as this run requested it (a batch step's count)
    bool batch = false;
    bool externalWave = false;
    std::vector<RunJsonSet> sets;
    std::vector<std::pair<std::string, VoiceCostFit>> voiceCost;
    bool capacity = false;
    std::optional<platform::MixReport> mix;  // as the library reported it
    std::uint32_t voicesRate = 0;            // Hz, the test voices' rate; 0: unknown
};

// The JSON's name beside its document is results_format::TwinJsonName's.

QJsonDocument BuildRunJson(const RunJsonInput& input);

// Writes the JSON of `input` (indented, UTF-8, LF line ends) to `fileName`, whole or not at
// all, and never over anything: a taken name gets a number ("Kalvona_x_2.json"), and the
// name used goes to `writtenName` (when given). False, with the system's reason in `error`,
// when it cannot be written. With `reserved`, `fileName` was taken together with the document
// (an empty file of ours): that file is replaced whole, and removed when that fails.
bool WriteRunJson(const std::string& fileName, const RunJsonInput& input, std::string& error,
                  std::string* writtenName = nullptr, bool reserved = false);

}  // namespace kalvona::bench
