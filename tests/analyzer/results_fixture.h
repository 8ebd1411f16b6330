// Results documents for the analyzer's tests, laid out byte for byte as the benchmark
// writes them: CR LF line ends, the declaration with a blank before "?>", the stylesheet
// instruction with its old "xml:stylesheet" target, four blanks of indentation per level,
// texts escaped and samples printed with "%3.8f". BuilderMatchesTheBenchmarksBytes checks
// the builder against a document the benchmark's own writer produced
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

// A sample as the benchmark prints it: "%3.8f" with a point.
std::string SampleText(double sample);

// The whole document with the benchmark's header elements and these sets.
std::string DocumentBytes(const std::vector<FixtureSet>& sets);

// The file in the source tree's tests/analyzer/data.
std::string DataFile(const std::string& name);

// Writes `bytes` to `path` and returns the path.
std::string WriteFile(const std::string& path, const std::string& bytes);

}  // namespace kalvona::analyzer::test
