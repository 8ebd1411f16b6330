// Results documents for the analyzer's tests, written by the benchmark's own writer
// (bench/results_document.h: its document frame and ResultsSet, printed by its printer), so
// that the reader is tested on the bytes the benchmark really writes. Sets the benchmark
// cannot write (a header element left out, a text that is no number as it prints numbers)
// are put together element by element and printed the same way.
// BuilderMatchesTheBenchmarksBytes checks the result against a document a real save wrote
// (data/small_results.xml, written by kalvona_analyzer_open_benchmark --write-fixture).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kalvona::analyzer::test {

// One ResultsSet; a header field without a value is left out of the document.
struct FixtureSet {
    std::optional<std::string> testMode;
    std::optional<std::string> deviceName;
    std::optional<std::string> nBuffers;
    std::optional<std::string> sampleRate;
    std::vector<std::string> data;  // the Data texts, in order
};

inline constexpr const char* kDevice = "Sound Card (card.sys)";

// A complete set with samples printed as the benchmark prints them.
FixtureSet MakeSet(const std::string& testMode, int nBuffers, int sampleRate,
                   const std::vector<double>& samples, const std::string& device = kDevice);

// n samples alternating between a and b, starting with a.
std::vector<double> Alternating(int n, double a, double b);

// A sample as the benchmark prints it (FormatSample: "%3.8f" with a point).
std::string SampleText(double sample);

// The whole document with the benchmark's header elements and these sets.
std::string DocumentBytes(const std::vector<FixtureSet>& sets);

// The file in the source tree's tests/analyzer/data.
std::string DataFile(const std::string& name);

// Writes `bytes` to `path` and returns the path.
std::string WriteFile(const std::string& path, const std::string& bytes);

}  // namespace kalvona::analyzer::test
