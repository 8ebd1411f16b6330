// Times KalvonaDataAnalyzer's document reader on the largest document it accepts, and
// compares it with the reader through Qt's DOM (the document binding and LoadResults),
// which the analyzer read with before.
//
//   kalvona_analyzer_reader_benchmark [--rounds N] [--keep FILE]
//
// Writes a document just under the 64 MB limit (four sets, the empty test and three modes,
// laid out as the benchmark writes them: CR LF, four blanks a level, "%3.8f" samples) and
// two copies of it, then reads them N times (default 3) with each reader, alternating, each
// read in a fresh process of this program so that its peak memory (getrusage's ru_maxrss)
// is its own. The rows:
//
//   stream      the document, by the analyzer's reader
//   stream-utf8 a copy whose first device name is written in UTF-8 outside ASCII
//               ("Périphérique", U+FFFD, "€"), as a copy saved by an editor has it
//   stream-qt   that copy with an attribute on its root element, outside what the fast
//               reader takes: the time of Qt's streaming reader, which reads every such
//               document and every faulty one
//   dom         the document, by the reader through Qt's DOM (the document binding and
//               LoadResults), which the analyzer read with before
//   dom-utf8    the UTF-8 copy, by that reader
//
// Prints per read which reader read it (fast, qt or dom), the wall time, the processor time
// (user and system: what the read costs when other programs share the processors), the
// peak resident memory and what the read added to it, the medians and ratio of times, and
// checks that all readers gave the same sets, texts and samples bit for bit: stream as dom,
// and stream-utf8, stream-qt and dom-utf8 alike.
//
// Internal: --read stream|dom FILE reads once and prints one line of figures; --write FILE
// writes the document and its copies (FILE.utf8.xml, FILE.qt.xml).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analyzer/reader/results_model.h"
#include "analyzer/reader/results_reader.h"
#include "tests/support/analyzer_dom/dom_document.h"
#include "tests/support/analyzer_dom/results_binding.h"

extern char** environ;

namespace {

using namespace kalvona::analyzer;
using Clock = std::chrono::steady_clock;

// Processor time of this process so far, user and system, in seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
}

// FNV-1a over every text and every sample's bits: equal for equal results.
std::uint64_t Fingerprint(const TResultsCollection& collection) {
    std::uint64_t hash = 1469598103934665603ull;
    const auto add = [&](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    for (const TResultsSet& set : collection.Sets) {
        for (const QString* text : {&set.DeviceName, &set.TestMode, &set.nBuffers, &set.SampleRate})
            add(text->constData(), static_cast<std::size_t>(text->size()) * sizeof(QChar));
        for (const TResult& result : set.Results) add(&result.Value, sizeof result.Value);
        const int count = set.Count();
        add(&count, sizeof count);
    }
    return hash;
}

int ReadOnce(const std::string& how, const std::string& file) {
    const long baseline = PeakKiB();
    TResultsCollection before;
    TResultsCollection after;
    const double cpuStart = CpuSeconds();
    const Clock::time_point start = Clock::now();
    const char* reader = "dom";
    if (how == "stream") {
        reader = ReadResultsFile(file, before, after) ? "fast" : "qt";
    } else {
        TXMLDocument document;
        document.LoadFromFile(file);
        LoadResults(BindTestResults(document), before, after);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    const long peak = PeakKiB();
    long samples = 0;
    for (const TResultsSet& set : before.Sets) samples += set.Count();
    std::printf("%s %.4f %.4f %ld %ld %ld %016" PRIx64 " %016" PRIx64 "\n", reader, seconds, cpu,
                peak, peak - baseline, samples, Fingerprint(before), Fingerprint(after));
    return 0;
}

// One set of `count` samples around `base` percent, as the benchmark prints it.
void WriteSet(std::string& out, const char* mode, int buffers, int rate, int count, double base,
              std::mt19937& random) {
    std::normal_distribution<double> jitter(0, base / 8);
    out += "    <ResultsSet>\r\n        <TestMode>";
    out += mode;
    out += "</TestMode>\r\n        <DeviceName>Sound Card (card.sys)</DeviceName>\r\n";
    out += "        <nBuffers>" + std::to_string(buffers) + "</nBuffers>\r\n";
    out += "        <SampleRate>" + std::to_string(rate) + "</SampleRate>\r\n";
    char sample[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(
            sample, sizeof sample, "%3.8f",
            static_cast<double>(static_cast<float>(std::max(0.01, base + jitter(random)))));
        out += "        <Result>\r\n            <Data>";
        out += sample;
        out += "</Data>\r\n        </Result>\r\n";
    }
    out += "    </ResultsSet>\r\n";
}

std::string LargestDocument() {
    std::mt19937 random(22);
    for (int perSet = 224'000;; perSet -= 1'000) {
        std::string out =
            "<?xml version=\"1.0\" ?>\r\n"
            "<?xml:stylesheet type=\"text/xsl\" href=\"dataresults.xsl\"?>\r\n"
            "<TestResults>\r\n"
            "    <Version>Kalvona: CPU Utilization test v 1.24</Version>\r\n"
            "    <DateTime>Monday,14,December,2026, 16:05 09 PM</DateTime>\r\n"
            "    <CPU>Test CPU 2400.00 Mhz</CPU>\r\n"
            "    <Wave>Using internal synth file pattern</Wave>\r\n";
        out.reserve(static_cast<std::size_t>(kMaxDocumentBytes));
        WriteSet(out, "Empty CPU test", 0, 0, perSet, 1.5, random);
        WriteSet(out, "DirectSound 2D", 16, 44100, perSet, 8, random);
        WriteSet(out, "DirectSound 3D hardware", 16, 44100, perSet, 12, random);
        WriteSet(out, "DirectSound 3D + EAX", 16, 44100, perSet, 18, random);
        out += "</TestResults>\r\n";
        if (static_cast<qint64>(out.size()) <= kMaxDocumentBytes) return out;
    }
}

struct TFigures {
    double seconds = 0;
    double cpu = 0;
    long peakKiB = 0;
    long addedKiB = 0;
    long samples = 0;
    std::string reader, before, after;
};

TFigures RunChild(const std::string& self, const std::string& how, const std::string& file) {
    int pipe[2];
    if (::pipe(pipe) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    std::vector<std::string> arguments = {self, "--read", how, file};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    ::close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    TFigures figures;
    char reader[8] = {}, before[32] = {}, after[32] = {};
    if (std::sscanf(text.c_str(), "%7s %lf %lf %ld %ld %ld %31s %31s", reader, &figures.seconds,
                    &figures.cpu, &figures.peakKiB, &figures.addedKiB, &figures.samples, before,
                    after) != 8) {
        std::fprintf(stderr, "the %s reader failed: %s\n", how.c_str(), text.c_str());
        std::exit(1);
    }
    figures.reader = reader;
    figures.before = before;
    figures.after = after;
    return figures;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 3 && arguments[0] == "--read")
        return ReadOnce(arguments[1], arguments[2]);
    if (arguments.size() == 2 && arguments[0] == "--write") {
        std::string document = LargestDocument();
        std::ofstream(arguments[1], std::ios::binary)
            .write(document.data(), static_cast<std::streamsize>(document.size()));
        // The same with the first device name in UTF-8 outside ASCII, as a copy saved by an
        // editor has it (the benchmark itself writes references for such characters).
        const std::string plainName = "<DeviceName>Sound Card (card.sys)</DeviceName>";
        document.replace(document.find(plainName), plainName.size(),
                         "<DeviceName>P\xC3\xA9riph\xC3\xA9rique \xEF\xBF\xBD \xE2\x82\xAC "
                         "(card.sys)</DeviceName>");
        std::ofstream(arguments[1] + ".utf8.xml", std::ios::binary)
            .write(document.data(), static_cast<std::streamsize>(document.size()));
        // And with an attribute on the root, which the fast reader leaves to Qt's reader; it
        // changes no result.
        document.replace(document.find("<TestResults>"), 13, "<TestResults id=\"1\">");
        std::ofstream(arguments[1] + ".qt.xml", std::ios::binary)
            .write(document.data(), static_cast<std::streamsize>(document.size()));
        return 0;
    }

    int rounds = 3;
    std::string keep;
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--rounds") rounds = std::max(1, std::atoi(arguments[i + 1].c_str()));
        if (arguments[i] == "--keep") keep = arguments[i + 1];
    }
    const std::string file =
        keep.empty() ? (std::filesystem::temp_directory_path() /
                        ("kalvona_reader_benchmark_" + std::to_string(::getpid()) + ".xml"))
                           .string()
                     : keep;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    // Written by a process of its own: a reader's process inherits the peak memory of the
    // process that starts it, which must therefore stay small.
    {
        pid_t child = 0;
        std::vector<std::string> args = {self, "--write", file};
        std::vector<char*> argv2;
        for (std::string& a : args) argv2.push_back(a.data());
        argv2.push_back(nullptr);
        int status = 0;
        if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv2.data(), environ) != 0 ||
            waitpid(child, &status, 0) < 0 || status != 0)
            return 1;
    }
    const double size = static_cast<double>(std::filesystem::file_size(file));
    std::printf("document: %s, %.1f MB (%ju bytes; limit %lld)\n", file.c_str(), size / 1e6,
                static_cast<std::uintmax_t>(size), static_cast<long long>(kMaxDocumentBytes));
    std::printf("%-11s %5s %-6s %9s %9s %12s %12s %10s\n", "read", "round", "reader", "time s",
                "cpu s", "peak MB", "added MB", "x file");
    struct TRow {
        const char* name;
        const char* how;
        std::string file;
        std::vector<double> times, cpus, peaks;
        std::string fingerprint;
    };
    TRow rows[] = {{"stream", "stream", file, {}, {}, {}, {}},
                   {"stream-utf8", "stream", file + ".utf8.xml", {}, {}, {}, {}},
                   {"stream-qt", "stream", file + ".qt.xml", {}, {}, {}, {}},
                   {"dom", "dom", file, {}, {}, {}, {}},
                   {"dom-utf8", "dom", file + ".utf8.xml", {}, {}, {}, {}}};
    bool identical = true;
    for (int round = 1; round <= rounds; ++round) {
        for (TRow& row : rows) {
            const TFigures f = RunChild(self, row.how, row.file);
            std::printf("%-11s %5d %-6s %9.3f %9.3f %12.1f %12.1f %10.2f\n", row.name, round,
                        f.reader.c_str(), f.seconds, f.cpu, static_cast<double>(f.peakKiB) / 1024,
                        static_cast<double>(f.addedKiB) / 1024,
                        static_cast<double>(f.peakKiB) * 1024 / size);
            std::fflush(stdout);
            row.times.push_back(f.seconds);
            row.cpus.push_back(f.cpu);
            row.peaks.push_back(static_cast<double>(f.peakKiB) / 1024);
            const std::string both = f.before + "/" + f.after + "/" + std::to_string(f.samples);
            if (row.fingerprint.empty()) row.fingerprint = both;
            identical = identical && both == row.fingerprint;
        }
    }
    std::printf("medians:\n");
    for (const TRow& row : rows)
        std::printf("  %-11s time %.3f s, cpu %.3f s, peak %.1f MB (%.2f x file)\n", row.name,
                    Median(row.times), Median(row.cpus), Median(row.peaks),
                    Median(row.peaks) * 1024 * 1024 / size);
    std::printf(
        "DOM / streaming: time %.1f, cpu %.1f; DOM / streaming on the UTF-8 copy: time "
        "%.1f, cpu %.1f\n",
        Median(rows[3].times) / Median(rows[0].times), Median(rows[3].cpus) / Median(rows[0].cpus),
        Median(rows[4].times) / Median(rows[1].times), Median(rows[4].cpus) / Median(rows[1].cpus));
    identical = identical && rows[0].fingerprint == rows[3].fingerprint &&
                rows[1].fingerprint == rows[2].fingerprint &&
                rows[1].fingerprint == rows[4].fingerprint;
    std::printf("results: %s (fingerprints %s, UTF-8 copy %s)\n",
                identical ? "identical" : "DIFFERENT", rows[0].fingerprint.c_str(),
                rows[1].fingerprint.c_str());
    if (keep.empty()) std::filesystem::remove(file);
    std::filesystem::remove(file + ".utf8.xml");
    std::filesystem::remove(file + ".qt.xml");
    return identical ? 0 : 1;
}
