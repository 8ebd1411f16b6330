#include "tests/analyzer/results_fixture.h"

#include <charconv>
#include <cstdio>
#include <fstream>

namespace kalvona::analyzer::test {
namespace {

const char* Entity(unsigned char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        default:
            return nullptr;
    }
}

// UTF-8 text as the benchmark stores it: markup characters as entities, everything
// outside ASCII as a hexadecimal character reference.
std::string Escape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (const char* entity = Entity(c)) {
            out += entity;
            continue;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        // The number of continuation bytes and the lead byte's share of the code point.
        const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        unsigned codePoint = more == 0 ? c : c & (0x3Fu >> more);
        for (int k = 0; k < more && i + 1 < text.size(); ++k)
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
        char reference[16];
        std::snprintf(reference, sizeof reference, "&#x%02X;", codePoint);
        out += reference;
    }
    return out;
}

void Line(std::string& out, int level, const std::string& text) {
    out += std::string(static_cast<std::size_t>(level) * 4, ' ') + text + "\r\n";
}

void TextElement(std::string& out, int level, const std::string& name,
                 const std::optional<std::string>& text) {
    if (!text) return;
    if (text->empty()) {
        Line(out, level, "<" + name + " />");
    } else {
        Line(out, level, "<" + name + ">" + Escape(*text) + "</" + name + ">");
    }
}

}  // namespace

std::string SampleText(double sample) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, sample, std::chars_format::fixed, 8);
    return std::string(buffer, result.ptr);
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
    std::string out;
    Line(out, 0, "<?xml version=\"1.0\" ?>");
    Line(out, 0, "<?xml:stylesheet type=\"text/xsl\" href=\"dataresults.xsl\"?>");
    Line(out, 0, "<TestResults>");
    TextElement(out, 1, "Version", "Kalvona: CPU Utilization test v 1.24");
    TextElement(out, 1, "DateTime", "Monday,14,December,2026, 16:05 09 PM");
    TextElement(out, 1, "CPU", "Test CPU 2400.00 Mhz");
    TextElement(out, 1, "Wave", "Using internal synth file pattern");
    for (const FixtureSet& set : sets) {
        Line(out, 1, "<ResultsSet>");
        TextElement(out, 2, "TestMode", set.testMode);
        TextElement(out, 2, "DeviceName", set.deviceName);
        TextElement(out, 2, "nBuffers", set.nBuffers);
        TextElement(out, 2, "SampleRate", set.sampleRate);
        for (const std::string& data : set.data) {
            Line(out, 2, "<Result>");
            TextElement(out, 3, "Data", data);
            Line(out, 2, "</Result>");
        }
        Line(out, 1, "</ResultsSet>");
    }
    Line(out, 0, "</TestResults>");
    return out;
}

std::string DataFile(const std::string& name) {
    return std::string(KALVONA_ANALYZER_TEST_DATA) + "/" + name;
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace kalvona::analyzer::test
