// The results format, in one place: what the benchmark writes and the analyzer reads. The
// results document's element names, the test modes' names, the JSON twin's file name and the
// one summary of a set (mean and deviation) both sides compute. No toolkit and no other
// library: the writer (bench/results), the console summary (bench_app) and the reader
// (analyzer/reader) all build on it, and it on nothing of theirs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalvona::results_format {

// The results document:
//   <TestResults>
//     <Version/> <DateTime/> <CPU/> <Wave/>
//     <ResultsSet> <TestMode/> <DeviceName/> <nBuffers/> <SampleRate/>
//                  <Result><Data/></Result>...
//     </ResultsSet>...
//   </TestResults>
inline constexpr std::string_view kTestResults = "TestResults";
inline constexpr std::string_view kVersion = "Version";
inline constexpr std::string_view kDateTime = "DateTime";
inline constexpr std::string_view kCpu = "CPU";
inline constexpr std::string_view kWave = "Wave";
inline constexpr std::string_view kResultsSet = "ResultsSet";
inline constexpr std::string_view kTestMode = "TestMode";
inline constexpr std::string_view kDeviceName = "DeviceName";
inline constexpr std::string_view kNBuffers = "nBuffers";
inline constexpr std::string_view kSampleRate = "SampleRate";
inline constexpr std::string_view kResult = "Result";
inline constexpr std::string_view kData = "Data";

// The tests as TestMode (and the JSON's "testMode") names them.
inline constexpr std::string_view kEmptyTestMode = "Empty CPU test";
inline constexpr std::string_view kMode2D = "DirectSound 2D";
inline constexpr std::string_view kMode3DSoftware = "DirectSound 3D software";
inline constexpr std::string_view kMode3DHardware = "DirectSound 3D hardware";
inline constexpr std::string_view kMode3DEax = "DirectSound 3D + EAX";
// The tests of a run in plan order: the empty test, then each test mode (the benchmark's rows
// of test modes name theirs from here). The analyzer draws and orders the sets by it.
inline constexpr std::string_view kTestModes[] = {kEmptyTestMode, kMode2D, kMode3DHardware,
                                                  kMode3DEax};

// The keys of the JSON beside a document that the analyzer reads (the writer has more).
namespace json {
inline constexpr const char* kAttribution = "attribution";
inline constexpr const char* kAudio = "audio";
inline constexpr const char* kBuffers = "buffers";
inline constexpr const char* kCore = "core";
inline constexpr const char* kCostPerVoiceUs = "costPerVoiceUs";
inline constexpr const char* kDate = "date";
inline constexpr const char* kDeadline = "deadline";
inline constexpr const char* kFixedCostUs = "fixedCostUs";
inline constexpr const char* kHostName = "hostName";
inline constexpr const char* kHrtf = "hrtf";
inline constexpr const char* kInterval95Us = "interval95Us";
inline constexpr const char* kLatePeriods = "latePeriods";
inline constexpr const char* kMachine = "machine";
inline constexpr const char* kMean = "mean";
inline constexpr const char* kMeasuredCapacity = "measuredCapacity";
inline constexpr const char* kMix = "mix";
inline constexpr const char* kMixRate = "mixRate";
inline constexpr const char* kMixer = "mixer";
inline constexpr const char* kMixerCorePercent = "mixerCorePercent";
inline constexpr const char* kPeriodFrames = "periodFrames";
inline constexpr const char* kPeriods = "periods";
inline constexpr const char* kPoints = "points";
inline constexpr const char* kProcessorModel = "processorModel";
inline constexpr const char* kProjected = "projected";
inline constexpr const char* kReason = "reason";
inline constexpr const char* kResampler = "resampler";
inline constexpr const char* kResultsDocument = "resultsDocument";
inline constexpr const char* kSaturatedCounts = "saturatedCounts";
inline constexpr const char* kServer = "server";
inline constexpr const char* kSets = "sets";
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kSound = "sound";
inline constexpr const char* kSoundUs = "soundUs";
inline constexpr const char* kSourceRate = "sourceRate";
inline constexpr const char* kStopReason = "stopReason";
inline constexpr const char* kTestMode = "testMode";
inline constexpr const char* kVoiceCost = "voiceCost";
inline constexpr const char* kVoicesPerCore = "voicesPerCore";
}  // namespace json

// When a test's mixer no longer kept up: above this share of its processor (percent), or with
// more than this share of its periods mixed late (a virtual machine's scheduler makes the odd
// period late at any load, so one late period alone does not count). The benchmark leaves such
// steps out of its line and the analyzer marks them, by the same limits.
inline constexpr double kSaturatedCorePercent = 80.0;
inline constexpr double kSaturatedLateShare = 0.01;

// The JSON the benchmark writes beside a document: "<document without its extension>.json".
std::string TwinJsonName(std::string_view document);

// A set's samples summed up: their mean (none without samples) and sample standard deviation
// (none with fewer than two).
struct SetMoments {
    std::optional<double> mean;
    std::optional<double> deviation;
};
SetMoments Summarize(std::span<const double> samples);

// The two-sided 95 % quantile of Student's t with `degrees` degrees of freedom (a table for 1
// to 30, beyond that its neighbours of the normal quantile; infinity below 1): every 95 %
// interval the results carry (a line's slope, a mean over rounds or processes) is taken with
// it, so the benchmark and the analyzer draw the same intervals.
double StudentT95(int degrees);

}  // namespace kalvona::results_format
