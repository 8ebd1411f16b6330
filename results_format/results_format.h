// The results format, in one place: what the benchmark writes and the analyzer reads. The
// results document's element names, the test modes' names, the JSON twin's file name and the
// one summary of a set (mean and deviation) both sides compute. No toolkit and no other
// library: the writer (bench/results), the console summary (bench_app) and the reader
// (analyzer/reader) all build on it, and it on nothing of theirs.
#pragma once

#include <array>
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

// The JSON the benchmark writes beside a document: "<document without its extension>.json".
std::string TwinJsonName(std::string_view document);

// A set's samples summed up: their mean (none without samples) and sample standard deviation
// (none with fewer than two).
struct SetMoments {
    std::optional<double> mean;
    std::optional<double> deviation;
};
SetMoments Summarize(std::span<const double> samples);

}  // namespace kalvona::results_format
