/*
 * Builds, for a command-line run, the file outputs it asked for by walking the
 * bench::FileOutputs() registry and keeping each kind whose name is listed, so outputs follow the
 * registry's order, and duplicate or unknown names add nothing. Each kept kind is paired with the
 * reporter it makes from the run context. The driver gets the reporters before running, each
 * series start is passed on to them, and afterwards their written files, notes, failures and
 * recovery companions are read back for the console and the exit code.
 */
#include "bench_app/run_outputs.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "bench_app/command_line.h"

namespace kalvona::bench_app {
namespace {

namespace fs = std::filesystem;

bool Chosen(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Filters the same way as the constructor, so the extensions line up with the outputs a run would
// make.
std::vector<std::string> CompanionExtensions(const std::vector<std::string>& names) {
    std::vector<std::string> extensions;
    for (const bench::FileOutput& kind : bench::FileOutputs())
        if (Chosen(names, kind.name)) extensions.emplace_back(kind.extension);
    return extensions;
}

RunOutputs::RunOutputs(const std::vector<std::string>& names, const bench::RunContext& context) {
    for (const bench::FileOutput& kind : bench::FileOutputs())
        if (Chosen(names, kind.name)) outputs_.push_back({&kind, kind.make(context)});
}

void RunOutputs::AddTo(bench::BenchDriver& driver) {
    for (const Made& output : outputs_) driver.AddReporter(*output.reporter);
}

void RunOutputs::StartSeries(const bench::RunSeries& series) {
    for (const Made& output : outputs_) output.reporter->OnSeriesStarted(series);
}

void RunOutputs::Report(std::ostream& out, std::ostream& err) const {
    for (const auto& [kind, reporter] : outputs_) {
        for (const std::string& file : reporter->Written())
            out << kind->title << ": " << fs::absolute(file).string() << '\n';
        for (const std::string& note : reporter->Notes())
            err << kProgramName << ": " << note << '\n';
        for (const std::string& failure : reporter->Failures())
            err << kProgramName << ": cannot write the " << kind->title << " " << failure << '\n';
    }
}

std::string RunOutputs::KeptBeside(const std::string& recoveryFile) const {
    std::string text;
    for (const auto& [kind, reporter] : outputs_) {
        const std::string kept = reporter->KeptFor(recoveryFile);
        // An empty answer means this output kept nothing for that recovery file and adds no text.
        if (!kept.empty())
            text += " and their " + std::string(kind->kept) + " in " + fs::absolute(kept).string();
    }
    return text;
}

bool RunOutputs::Failed() const {
    // True exactly when Report printed at least one "cannot write" line.
    return std::any_of(outputs_.begin(), outputs_.end(),
                       [](const Made& output) { return !output.reporter->Failures().empty(); });
}

}  // namespace kalvona::bench_app
