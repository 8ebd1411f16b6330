/*
 * Turns a command-line run's reporter calls into terminal output and end-of-run tables. Each ended
 * test adds a SetSummary row to pendingSets_, and the next saved or lost document takes those
 * rows. Once PrintSummaries has been called, that document's table is written straight away. Show
 * and Finish share shownLength_: with redraw, a line is rewritten after a carriage return and
 * stays open until Finish writes the newline; without redraw, Show writes whole lines and leaves
 * shownLength_ at 0. The free functions build every line through a local snprintf wrapper, so
 * columns line up with the header widths.
 */
#include "bench_app/console_progress.h"
#include "results_format/results_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <utility>

namespace kalvona::bench_app {
namespace {

// Characters in the progress bar. For 30 s of a 120 s test, 30000 * 20 / 120000 gives 5 '#' and 15
// '-'.
constexpr int kBarWidth = 20;
// The denominator shown in "Batch n/5".
constexpr int kBatchSteps = 5;

// Two-pass snprintf: the first call with a null buffer measures the length, and the second writes
// into a string of that size, passing size + 1 so the terminating NUL lands in std::string's
// reserved byte. A negative length gives an empty string.
template <class... Args>
std::string Printf(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

}  // namespace

// The readings are widened to double for results_format::Summarize. The mean stays 0.0 when
// Summarize reports none, and the deviation is passed through as Summarize gives it.
SetSummary SummarizeSet(const std::string& testMode, int buffers, std::span<const float> samples,
                        double stealPercent, const bench::SoundAttribution& attribution) {
    SetSummary summary;
    summary.testMode = testMode;
    summary.buffers = buffers;
    summary.stealPercent = stealPercent;
    summary.attribution = attribution;
    summary.samples = samples.size();
    const std::vector<double> values(samples.begin(), samples.end());
    const results_format::SetMoments moments = results_format::Summarize(values);
    summary.mean = moments.mean.value_or(summary.mean);
    summary.deviation = moments.deviation;
    return summary;
}

void WriteRunSummary(const std::vector<std::string>& machine,
                     const std::vector<DocumentSummary>& documents, std::ostream& out) {
    // Nothing at all when no document was saved: a failed run leaves stdout empty.
    if (documents.empty()) return;
    WriteMachineSummary(machine, out);
    for (const DocumentSummary& document : documents) WriteDocumentSummary(document, out);
}

// An empty fact list writes nothing, not even the heading.
void WriteMachineSummary(const std::vector<std::string>& machine, std::ostream& out) {
    if (machine.empty()) return;
    out << "Machine:\n";
    for (const std::string& line : machine) out << "  " << line << '\n';
}

void WriteDocumentSummary(const DocumentSummary& document, std::ostream& out) {
    if (document.saved) {
        out << "Results document: " << document.path << '\n';
    } else {
        // With no recovery path the heading is just "Results not saved".
        out << "Results not saved" << (document.path.empty() ? "" : ", kept in " + document.path)
            << '\n';
    }
    out << Printf("  %-25s %8s %8s %8s %10s %8s %8s %8s %8s %8s %9s %8s %8s %8s\n", "test",
                  "buffers", "samples", "mean %", "std dev %", "steal %", "mixer %", "audio %",
                  "rest %", "own %", "server %", "irq %", "sound %", "other %");
    for (const SetSummary& set : document.sets) {
        // A missing deviation prints "-" padded to the same 10 characters, so the following
        // columns stay aligned.
        const std::string deviation =
            set.deviation ? Printf("%10.4f", *set.deviation) : Printf("%10s", "-");
        out << Printf("  %-25s %8d %8zu %8.4f ", set.testMode.c_str(), set.buffers, set.samples,
                      set.mean)
            << deviation << Printf(" %8.2f", set.stealPercent);
        const bench::SoundAttribution& a = set.attribution;
        // An invalid attribution prints eight dashes in the same widths. The server column is 9
        // wide to fit its heading.
        if (a.valid) {
            out << Printf(" %8.2f %8.2f %8.2f %8.2f %9.2f %8.2f %8.2f %8.2f", a.mixer, a.audio,
                          a.rest, a.Own(), a.server, a.irq, a.Sound(), a.other);
        } else {
            out << Printf(" %8s %8s %8s %8s %9s %8s %8s %8s", "-", "-", "-", "-", "-", "-", "-",
                          "-");
        }
        out << '\n';
    }
    WriteCoreSummary(document, out);
}

void WriteCoreSummary(const DocumentSummary& document, std::ostream& out) {
    // The second table appears only when at least one set carries core figures. Sets without them
    // are skipped below, so it may have fewer rows than the first table.
    const bool any = std::any_of(document.sets.begin(), document.sets.end(),
                                 [](const SetSummary& set) { return set.core.has_value(); });
    if (!any) return;
    out << Printf("  %-25s %8s %13s %14s %13s %14s\n", "per core", "buffers", "mixer core %",
                  "busiest cpu %", "late periods", "longest mix %");
    const std::string notMeasured = "not measured";
    for (const SetSummary& set : document.sets) {
        if (!set.core) continue;
        const bench::CoreFigures& core = *set.core;
        const std::string mixer =
            core.valid ? Printf("%13.2f", core.mixerCorePercent) : Printf("%13s", "-");
        const std::string busiest = core.busiestProcessorPercent
                                        ? Printf("%14.2f", *core.busiestProcessorPercent)
                                        : Printf("%14s", notMeasured.c_str());
        const platform::MixDeadlineSpan& d = core.deadline;
        const std::string late =
            d.measured ? Printf("%llu of %llu", static_cast<unsigned long long>(d.latePeriods),
                                static_cast<unsigned long long>(d.periods))
                       : notMeasured;
        const std::string longest =
            d.measured ? Printf("%14.1f", 100.0 * d.longestMixShare) : Printf("%14s", "-");
        out << Printf("  %-25s %8d ", set.testMode.c_str(), set.buffers) << mixer << ' ' << busiest
            << Printf(" %13s ", late.c_str()) << longest << '\n';
    }
}

std::string OtherWarning(const bench::TestProgress& progress) {
    const bench::SoundAttribution& a = progress.attribution;
    // Only strictly above the threshold; an equal value or an invalid attribution gives an empty
    // string.
    if (!a.valid || a.other <= bench::kOtherWarningPercent) return {};
    return Printf(
        "Warning: other work took %.2f %% of the machine during Test%d %s; the load reading of "
        "that test includes it, the sound %% column does not",
        a.other, progress.testNumber, progress.testName);
}

std::string StealWarning(const bench::TestProgress& progress) {
    // Strictly above kStealWarningPercent; otherwise empty, and callers skip empty warnings.
    if (progress.stealPercent <= bench::kStealWarningPercent) return {};
    return Printf(
        "Warning: the host took %.2f %% of the processors' time during Test%d %s (steal); its "
        "readings are high by about that much",
        progress.stealPercent, progress.testNumber, progress.testName);
}

std::string ProgressLine(const bench::TestProgress& progress) {
    std::string line;
    // batchStep 0 means no batch, so there is no prefix.
    if (progress.batchStep > 0) line += Printf("Batch %d/%d  ", progress.batchStep, kBatchSteps);
    line += Printf("Test%d %s", progress.testNumber, progress.testName);
    // Test number 0 is the empty test, which has no buffer count.
    if (progress.testNumber != 0) line += Printf(", %d buffers", progress.bufferCount);

    // The total is truncated to whole seconds: 120500 ms shows as 120 s.
    if (progress.samples == 0) {
        // Buffers starting and the wait before the timed part: no bar yet, it would stand
        // at 0.0 for seconds.
        line += Printf("  starting: %.0f s to settle, then %llu s",
                       static_cast<double>(bench::kSettleMs) / 1000.0,
                       static_cast<unsigned long long>(progress.totalMs / 1000));
        return line;
    }
    // Elapsed time is clamped to the total so a late reading cannot push the bar past 20
    // characters. A zero total gives a full bar instead of dividing by zero.
    const std::uint64_t elapsed = std::min(progress.elapsedMs, progress.totalMs);
    const int filled =
        progress.totalMs == 0
            ? kBarWidth
            : static_cast<int>(elapsed * static_cast<std::uint64_t>(kBarWidth) / progress.totalMs);
    line += "  [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "]";
    // The time text uses the unclamped elapsed value, so it may read slightly past the total.
    line += Printf("  %.1f/%llu s", static_cast<double>(progress.elapsedMs) / 1000.0,
                   static_cast<unsigned long long>(progress.totalMs / 1000));
    if (progress.samples > 0) {
        line += Printf("  load %.2f %%", static_cast<double>(progress.latestLoad));
    }
    return line;
}

// Keeps a raw pointer to `summary`, which must outlive every later document callback.
void ConsoleProgress::PrintSummaries(std::ostream& summary, std::vector<std::string> machine) {
    summary_ = &summary;
    machine_ = std::move(machine);
}

void ConsoleProgress::OnCalibrating(int batchStep) {
    // Closes whatever line the previous test left open before showing the notice.
    Finish();
    std::string line;
    if (batchStep > 0) line = Printf("Batch %d/%d  ", batchStep, kBatchSteps);
    Show(line + "calibrating the load meter...");
    // The first test's line takes its place.
    transient_ = true;
}

void ConsoleProgress::OnTestStarted(const bench::TestProgress& progress) {
    // Every run starts with its empty test: what an earlier, failed run left is dropped.
    if (progress.testNumber == 0) pendingSets_.clear();
    // With redraw, an open calibration notice is overwritten in place by the first test's line;
    // anything else is closed first. Without redraw, Finish has nothing to close.
    if (!redraw_ || !transient_) Finish();
    transient_ = false;
    // Restarts the count of tenths reported for the new test.
    tenthsShown_ = 0;
    Show(ProgressLine(progress));
}

void ConsoleProgress::OnSample(const bench::TestProgress& progress) {
    if (!redraw_) {
        // A line per tenth of the test's time: a 120 s test gives nine here rather than 240.
        // The last tenth is the end's line.
        if (progress.totalMs == 0) return;
        // Example: 36000 of 120000 ms gives tenth 3, printed only if it is above the last tenth
        // shown. Tenths 1 to 9 can each appear once.
        const std::uint64_t tenth =
            std::min<std::uint64_t>(progress.elapsedMs * 10 / progress.totalMs, 10);
        if (tenth <= static_cast<std::uint64_t>(tenthsShown_) || tenth >= 10) return;
        tenthsShown_ = static_cast<int>(tenth);
    }
    Show(ProgressLine(progress));
}

void ConsoleProgress::OnTestEnded(const bench::TestProgress& progress,
                                  std::span<const float> samples) {
    // Every ended test adds a row, the empty test included. The rows wait here until a document
    // takes them.
    pendingSets_.push_back(SummarizeSet(progress.testName, progress.bufferCount, samples,
                                        progress.stealPercent, progress.attribution));
    // Core figures are copied only when valid; otherwise core stays empty and WriteCoreSummary
    // skips the row.
    if (progress.core.valid) pendingSets_.back().core = progress.core;
    // The empty test is not fed to the per-voice cost collector.
    if (progress.testNumber != 0) {
        voiceCosts_.Add(progress.testName, progress.bufferCount, progress.attribution,
                        progress.core.processors, &progress.core);
    }
    // A test that ended before any reading gets no end line.
    if (progress.samples > 0) {
        // The timer has run out: the bar ends full, whenever the last reading came.
        bench::TestProgress done = progress;
        done.elapsedMs = progress.totalMs;
        std::string line = ProgressLine(done);
        // The mean is appended only in line mode; with redraw the final full bar is left standing.
        if (!redraw_) line += Printf("  mean %.2f %%", pendingSets_.back().mean);
        Show(line);
    }
    Finish();
    // The warnings come after Finish so they start on a fresh line.
    for (const std::string& warning : {StealWarning(progress), OtherWarning(progress)}) {
        if (!warning.empty()) out_ << warning << '\n' << std::flush;
    }
}

void ConsoleProgress::OnDocument(bench::RunDocument& document) {
    if (document.saved) {
        OnResultsSaved(document.fileName);
    } else {
        OnResultsNotSaved(document.recoveryFile);
    }
}

void ConsoleProgress::OnResultsSaved(const std::string& fileName) {
    // The output directory is joined with the file name and made absolute against the current
    // directory; an empty directory leaves just the file name. The document copies the pending
    // rows.
    documents_.push_back(
        {std::filesystem::absolute(std::filesystem::path(outputDirectory_) / fileName).string(),
         pendingSets_});
    // A capacity run's next document shares this one's empty test (a new run's empty test
    // replaces it).
    std::erase_if(pendingSets_,
                  [](const SetSummary& set) { return set.testMode != kEmptyTestModeName; });
    // Without PrintSummaries, documents are only collected for Documents().
    if (summary_ == nullptr) return;
    // Each document's figures as soon as it is saved: a batch step's stand on stdout while
    // the next step runs.
    Finish();
    // The machine block is written once, before the first document of either kind, saved or
    // unsaved.
    if (documents_.size() == 1 && unsaved_.empty()) WriteMachineSummary(machine_, *summary_);
    WriteDocumentSummary(documents_.back(), *summary_);
    *summary_ << std::flush;
}

void ConsoleProgress::OnResultsNotSaved(const std::string& recoveryFile) {
    // The path is the recovery file, possibly empty, and saved is false.
    DocumentSummary document{recoveryFile, pendingSets_, false};
    // As after a save: a capacity run's next step still shares the empty test.
    std::erase_if(pendingSets_,
                  [](const SetSummary& set) { return set.testMode != kEmptyTestModeName; });
    unsaved_.push_back(document);
    if (summary_ == nullptr) return;
    // A run whose document is lost still shows what it measured.
    Finish();
    if (documents_.empty() && unsaved_.size() == 1) WriteMachineSummary(machine_, *summary_);
    WriteDocumentSummary(document, *summary_);
    *summary_ << std::flush;
}

void ConsoleProgress::Finish() {
    // With nothing open, no blank line is added.
    if (shownLength_ == 0) return;
    out_ << '\n' << std::flush;
    shownLength_ = 0;
}

void ConsoleProgress::Show(const std::string& line) {
    if (!redraw_) {
        out_ << line << '\n' << std::flush;
        return;
    }
    // The carriage return moves to the start of the line so the new text overwrites the old.
    out_ << '\r' << line;
    // Blanks over whatever the previous, longer text left on the line.
    if (line.size() < shownLength_) out_ << std::string(shownLength_ - line.size(), ' ');
    out_ << std::flush;
    // At least 1, so even an empty line counts as open and Finish ends it.
    shownLength_ = std::max<std::size_t>(line.size(), 1);
}

}  // namespace kalvona::bench_app
