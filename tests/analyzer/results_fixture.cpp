#include "tests/analyzer/results_fixture.h"

#include <tinyxml.h>

#include <charconv>
#include <fstream>

// The benchmark's own writer: the document's frame, the sets and the printing.
#include "bench/results/results_document.h"
#include "bench/results/xml_printer.h"

namespace kalvona::analyzer::test {
namespace {

// The header texts of every fixture document (the benchmark takes them from the clock and
// the processor).
constexpr const char* kDateTime = "Monday,14,December,2026, 16:05 09 PM";
constexpr const char* kCpu = "Test CPU 2400.00 Mhz";

std::optional<int> Integer(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() ||
        std::to_string(value) != *text)
        return std::nullopt;
    return value;
}

// The Data texts as samples, when each is exactly what the benchmark prints for its value.
std::optional<std::vector<double>> Samples(const std::vector<std::string>& data) {
    std::vector<double> samples;
    for (const std::string& text : data) {
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || FormatSample(value) != text)
            return std::nullopt;
        samples.push_back(value);
    }
    return samples;
}

// A set the benchmark can write is built by its ResultsSet. The others (a header element
// left out, a header or sample text that is no number as the benchmark prints numbers) are
// what only a damaged or foreign document holds: their elements are put together here, in
// the same order, and printed with the rest by the benchmark's printer.
TiXmlElement SetElement(const FixtureSet& set) {
    const std::optional<int> buffers = Integer(set.nBuffers);
    const std::optional<int> rate = Integer(set.sampleRate);
    const std::optional<std::vector<double>> samples = Samples(set.data);
    if (set.testMode && set.deviceName && buffers && rate && samples) {
        ResultsSet written;
        written.PutHeader(*set.testMode, *set.deviceName, *buffers, *rate);
        for (const double sample : *samples) written.AppendResult(sample);
        return written.Element();
    }
    TiXmlElement element("ResultsSet");
    const auto text = [&element](const char* name, const std::optional<std::string>& value) {
        if (!value) return;
        TiXmlElement child(name);
        if (!value->empty()) child.InsertEndChild(TiXmlText(*value));
        element.InsertEndChild(child);
    };
    text("TestMode", set.testMode);
    text("DeviceName", set.deviceName);
    text("nBuffers", set.nBuffers);
    text("SampleRate", set.sampleRate);
    for (const std::string& data : set.data) {
        TiXmlElement result("Result");
        TiXmlElement value("Data");
        if (!data.empty()) value.InsertEndChild(TiXmlText(data));
        result.InsertEndChild(value);
        element.InsertEndChild(result);
    }
    return element;
}

}  // namespace

std::string SampleText(double sample) {
    return FormatSample(sample);
}

FixtureSet MakeSet(const std::string& testMode, int nBuffers, int sampleRate,
                   const std::vector<double>& samples, const std::string& device) {
    FixtureSet set{testMode, device, std::to_string(nBuffers), std::to_string(sampleRate), {}};
    for (const double sample : samples) set.data.push_back(SampleText(sample));
    return set;
}

std::vector<double> Alternating(int n, double a, double b) {
    std::vector<double> values;
    for (int i = 0; i < n; ++i) values.push_back(i % 2 == 0 ? a : b);
    return values;
}

std::string DocumentBytes(const std::vector<FixtureSet>& sets) {
    // The benchmark's frame with no mode test; its empty test's set gives way to `sets`.
    const ResultsSet none;
    const ResultsSet* const emptyOnly[] = {&none};
    TiXmlDocument document = BuildResultsDocument(emptyOnly, false, kDateTime, kCpu);
    TiXmlElement* root = document.RootElement();
    root->RemoveChild(root->FirstChildElement("ResultsSet"));
    for (const FixtureSet& set : sets) root->InsertEndChild(SetElement(set));
    return PrintXmlDocument(document);
}

std::string DataFile(const std::string& name) {
    return std::string(KALVONA_ANALYZER_TEST_DATA) + "/" + name;
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace kalvona::analyzer::test
