// The file outputs a command-line run was asked for (bench/run/file_outputs.h), made for its
// runs and told about, without naming any kind.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "bench/run/bench_driver.h"
#include "bench/run/file_outputs.h"

namespace kalvona::bench_app {

// The companions' extensions of the outputs called `names`, in the list's order: the names
// that must stay free beside each document.
std::vector<std::string> CompanionExtensions(const std::vector<std::string>& names);

class RunOutputs {
  public:
    // Makes each output called in `names` (known names, in the list's order) from `context`.
    RunOutputs(const std::vector<std::string>& names, const bench::RunContext& context);

    // Each output becomes one of the driver's reporters, after those it has.
    void AddTo(bench::BenchDriver& driver);
    // Tells every output that a series of runs starts.
    void StartSeries(const bench::RunSeries& series);

    // Per output: its files written (on `out`, "<title>: <absolute path>"), its notes and
    // what it could not write (on `err`).
    void Report(std::ostream& out, std::ostream& err) const;
    // What the outputs kept beside a document's recovery copy: " and their <kept> in <absolute
    // path>" per output that kept one.
    std::string KeptBeside(const std::string& recoveryFile) const;
    // Whether an output could not write a file.
    bool Failed() const;

  private:
    struct Made {
        const bench::FileOutput* kind;
        std::unique_ptr<bench::FileReporter> reporter;
    };
    std::vector<Made> outputs_;
};

}  // namespace kalvona::bench_app
