// Times KalvonaDataAnalyzer on the largest document the benchmark can write: four sets
// (the empty test and the three modes) of 1024 samples each, written by the benchmark's
// own document writer. Prints the time of each stage of the open flow and of a whole open
// in the window (offscreen). The first run's analysis is shown apart: it computes the
// distribution function's running sums, which later analyses in the process look up.
//
//   kalvona_analyzer_open_benchmark [--runs N] [--keep FILE] [--window-png OUT.png]
//   kalvona_analyzer_open_benchmark --chart [--runs N] [--samples A,B]
//   kalvona_analyzer_open_benchmark --write-document N FILE
//   kalvona_analyzer_open_benchmark --write-fixture DIR
//
// --keep saves the generated document; --window-png renders the window after opening it.
// --chart times the chart's export (as --export-png draws it) of one set of A and of B
// samples (default 2000,20000) and prints the ratio of the times.
// --write-document writes a document of one set of N samples (for timing the program).
// --write-fixture writes the small document the analyzer's tests compare their own
// fixtures against (tests/analyzer/data/small_results.xml).
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/command_line.h"
#include "analyzer/reader/analysis.h"
#include "analyzer/reader/results_view.h"
#include "analyzer/window/results_form.h"
#include "bench/results/results_document.h"
#include "bench/results/xml_printer.h"
#include "platform/ui/user_interface.h"
#include "tests/support/analyzer_dom/dom_document.h"
#include "tests/support/analyzer_dom/results_binding.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kalvona::ResultsSet;

constexpr const char* kDevice = "Sound Card (card.sys)";
constexpr const char* kCpu = "Test CPU 2400.00 Mhz";
constexpr const char* kDateTime = "Monday,14,December,2026, 16:05 09 PM";

// A load series as a busy machine gives it: a base load with noise and a few spikes.
std::vector<float> LoadSeries(std::mt19937& random, int count, double base, double noise,
                              int spikes) {
    std::normal_distribution<double> jitter(0, noise);
    std::vector<float> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(static_cast<float>(std::max(0.0, base + jitter(random))));
    std::uniform_int_distribution<int> where(0, count - 1);
    std::uniform_real_distribution<double> height(4, 14);
    for (int i = 0; i < spikes; ++i)
        samples[static_cast<std::size_t>(where(random))] += static_cast<float>(height(random));
    return samples;
}

ResultsSet MakeSet(const char* mode, int buffers, int rate, const std::vector<float>& samples,
                   const std::string& device = kDevice) {
    ResultsSet set;
    set.PutHeader(mode, device, buffers, rate);
    set.AppendResults(samples);
    return set;
}

// A document of `sets`, in their order.
std::string Document(const std::vector<ResultsSet>& sets) {
    std::vector<const ResultsSet*> inOrder;
    for (const ResultsSet& set : sets) inOrder.push_back(&set);
    return kalvona::PrintXmlDocument(
        kalvona::BuildResultsDocument(inOrder, false, kDateTime, kCpu));
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

std::string LargestDocument() {
    std::mt19937 random(20261214);
    return Document({
        MakeSet("Empty CPU test", 0, 0, LoadSeries(random, 1024, 1.5, 0.3, 12)),
        MakeSet("DirectSound 2D", 32, 44100, LoadSeries(random, 1024, 6, 0.8, 12)),
        MakeSet("DirectSound 3D hardware", 32, 44100, LoadSeries(random, 1024, 9, 1.0, 12)),
        MakeSet("DirectSound 3D + EAX", 32, 44100, LoadSeries(random, 1024, 12, 1.2, 12)),
    });
}

// Three small sets whose analysis removes one sample, reports one set and leaves one
// alone; the device name needs escaping.
std::string SmallDocument() {
    std::vector<float> empty;
    for (int i = 0; i < 39; ++i) empty.push_back(i % 2 == 0 ? 1.0f : 2.0f);
    empty.push_back(9.0f);
    std::vector<float> twoD(8, 0.5f);
    twoD.push_back(4.0f);
    std::vector<float> eax;
    for (int i = 0; i < 10; ++i) eax.push_back(i % 2 == 0 ? 3.0f : 3.5f);
    const std::string device = "Sonic Caf\xC3\xA9 & Co (caf\xC3\xA9.sys)";
    return Document({MakeSet("Empty CPU test", 0, 0, empty, device),
                     MakeSet("DirectSound 2D", 16, 44100, twoD, device),
                     MakeSet("DirectSound 3D + EAX", 16, 44100, eax, device)});
}

// One set of `count` samples: a steady load with noise and spikes, samples past 1024 too
// (the benchmark writes at most 1024, but a document may hold any number).
std::string OneSetDocument(int count) {
    std::mt19937 random(20261216);
    return Document(
        {MakeSet("Empty CPU test", 0, 0, LoadSeries(random, count, 3, 0.5, count / 100))});
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("  %-34s median %8.2f ms   min %8.2f ms\n", what, times[times.size() / 2],
                times.front());
}

// --chart: the export of one set's chart for each sample count, and the ratio of the
// medians of the last two.
int ChartBenchmark(int runs, const std::vector<int>& counts) {
    namespace analyzer = kalvona::analyzer;
    std::vector<double> medians;
    for (const int count : counts) {
        const std::string path =
            (fs::temp_directory_path() / ("kalvona_chart_" + std::to_string(count) + ".xml"))
                .string();
        const std::string png = path + ".png";
        if (!WriteBytes(path, OneSetDocument(count))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            std::ostringstream err;
            const auto t0 = Clock::now();
            const int code = analyzer::RunExportPng(path, png, 1, err);
            times.push_back(Milliseconds(Clock::now() - t0));
            if (code != 0) {
                std::fprintf(stderr, "export failed: %s", err.str().c_str());
                return 1;
            }
        }
        char what[64];
        std::snprintf(what, sizeof what, "export chart of %d samples", count);
        Report(what, times);
        medians.push_back(Median(times));
        fs::remove(path);
        fs::remove(png);
    }
    if (medians.size() >= 2) {
        const std::size_t n = medians.size();
        std::printf("  %d samples take %.2f times as long as %d\n", counts[n - 1],
                    medians[n - 1] / medians[n - 2], counts[n - 2]);
    }
    return 0;
}

// Answers the analysis boxes without showing them.
class CountingUserInterface final : public kalvona::platform::UserInterface {
  public:
    int messages = 0;
    kalvona::platform::MessageAnswer ShowMessage(const std::string&, const std::string&,
                                                 kalvona::platform::MessageIcon,
                                                 kalvona::platform::MessageButtons) override {
        ++messages;
        return kalvona::platform::MessageAnswer::Ok;
    }
    bool Launch(const std::string&, const std::vector<std::string>&) override { return false; }
    void EndProgram(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string keep;
    std::string windowPng;
    bool chart = false;
    std::vector<int> counts = {2000, 20000};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--write-document" && i + 2 < argc) {
            const int count = std::max(1, std::atoi(argv[i + 1]));
            return WriteBytes(argv[i + 2], OneSetDocument(count)) ? 0 : 1;
        } else if (argument == "--chart") {
            chart = true;
        } else if (argument == "--samples" && i + 1 < argc) {
            counts.clear();
            std::istringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');)
                counts.push_back(std::max(1, std::atoi(item.c_str())));
        } else if (argument == "--write-fixture" && i + 1 < argc) {
            const std::string path = (fs::path(argv[++i]) / "small_results.xml").string();
            if (!WriteBytes(path, SmallDocument())) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s\n", path.c_str());
            return 0;
        } else if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (argument == "--window-png" && i + 1 < argc) {
            windowPng = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--keep FILE] [--window-png OUT.png]\n"
                         "       %s --chart [--runs N] [--samples A,B]\n"
                         "       %s --write-document N FILE\n"
                         "       %s --write-fixture DIR\n",
                         argv[0], argv[0], argv[0], argv[0]);
            return 2;
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    if (chart) return ChartBenchmark(runs, counts);

    const std::string bytes = LargestDocument();
    const std::string path =
        keep.empty() ? (fs::temp_directory_path() / "kalvona_largest_results.xml").string() : keep;
    if (!WriteBytes(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("document: %s, %zu bytes, 4 sets of 1024 samples\n", path.c_str(), bytes.size());

    using namespace kalvona::analyzer;
    std::vector<double> load, read, analyse, whole, window;
    int removed = 0;
    int messages = 0;
    for (int run = 0; run < runs; ++run) {
        TXMLDocument document;
        TResultsCollection before, after;
        const auto t0 = Clock::now();
        document.LoadFromFile(path);
        const auto t1 = Clock::now();
        LoadResults(BindTestResults(document), before, after);
        const auto t2 = Clock::now();
        messages = 0;
        AnalyseResults(after, [&messages](const std::string&) { ++messages; });
        const auto t3 = Clock::now();
        load.push_back(Milliseconds(t1 - t0));
        read.push_back(Milliseconds(t2 - t1));
        analyse.push_back(Milliseconds(t3 - t2));
        whole.push_back(Milliseconds(t3 - t0));
        removed = 0;
        for (int s = 0; s < std::ssize(before.Sets); ++s)
            removed += before.Sets[s].Count() - after.Sets[s].Count();

        CountingUserInterface ui;
        const auto w0 = Clock::now();
        TResultsForm form(path, &ui);
        window.push_back(Milliseconds(Clock::now() - w0));
    }
    std::printf("analysis: %d samples removed, %d messages\n", removed, messages);
    std::printf("%d runs:\n", runs);
    Report("load and parse (Qt DOM)", load);
    Report("bind and read both copies", read);
    std::printf("  %-34s          %8.2f ms\n", "analyse, first in the process", analyse.front());
    Report("analyse (outlier rejection)", analyse);
    Report("open flow without window", whole);
    Report("open in the window (grid, chart)", window);
    std::printf("  analysis / parsing: %.2f (median), %.2f (first run)\n",
                Median(analyse) / Median(load), analyse.front() / load.front());

    if (!windowPng.empty()) {
        CountingUserInterface ui;
        TResultsForm form(path, &ui);
        form.show();
        QApplication::processEvents();
        if (!form.grab().toImage().save(QString::fromStdString(windowPng), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", windowPng.c_str());
            return 1;
        }
        std::printf("window: %s\n", windowPng.c_str());
    }
    if (keep.empty()) fs::remove(path);
    return 0;
}
