// The files a run writes beside each results document (its JSON twin, say): every such output
// is a FileReporter, made for one command's runs from the run's context (RunContext) and told
// about each series of runs (RunSeries). At the end the program asks each what it wrote, what
// it had to say and what it could not write, without knowing which kind of file it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/device/device_table.h"
#include "bench/machine/machine_facts.h"
#include "bench/plan/bench_settings.h"
#include "bench/results/run_reporter.h"
#include "platform/sound/mix_settings.h"

namespace kalvona::bench {

// What every document of a command's runs shares, handed once to each output it makes.
struct RunContext {
    MachineFacts machine;
    std::string cpuDescription;  // the document's CPU text, as the results writer keeps it
    int deviceIndex = 0;
    DeviceInfo device;       // the tested device's record
    BenchSettings settings;  // the run's (a batch's steps take their own buffer counts)
    bool batch = false;
    bool externalWave = false;
    std::string logPath;  // the log's absolute path
    // The directory the documents are saved in; empty: the current directory. A document's
    // name (RunDocument::fileName) is relative to it.
    std::string outputDirectory;
};

// From now on the documents belong to a run with these mixer settings (as the library reported
// them) and, with `capacity`, to a capacity run.
struct RunSeries {
    std::optional<platform::MixReport> mix;
    bool capacity = false;
    std::uint32_t voicesRate = 0;  // Hz, the rate the test voices play at; 0: unknown
};

class FileReporter : public RunReporter {
  public:
    virtual void OnSeriesStarted(const RunSeries& /*series*/) {}
    // The files written, in order, as reached from the current directory (in the output
    // directory, or beside a recovery copy).
    virtual const std::vector<std::string>& Written() const = 0;
    // What the user should know about them (a numbered name), one line each.
    virtual const std::vector<std::string>& Notes() const = 0;
    // What could not be written: "<file>: <reason>". Any failure fails the command.
    virtual const std::vector<std::string>& Failures() const = 0;
    // The file kept beside a document's recovery copy (RunDocument::recoveryFile); empty when
    // there is none.
    virtual std::string KeptFor(const std::string& recoveryFile) const = 0;
};

}  // namespace kalvona::bench
