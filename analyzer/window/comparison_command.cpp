/*
 * Runs the comparison without a window: reads and analyses the documents into one table, reports
 * the table's message and any left-out files on `err`, then writes the CSV to `out` or to a file
 * and the chart as a PNG in the chosen view. When outputs go to files, `out` carries the verdicts
 * instead. The exit code starts from whether every document was read and turns to 1 on any output
 * that fails. A table with no document read stops before any output.
 */
#include "analyzer/window/comparison_command.h"

#include <cstdio>
#include <ostream>

#include "analyzer/compare/atomic_save.h"
#include "analyzer/compare/comparison_table.h"
#include "analyzer/window/chart_export.h"
#include "analyzer/window/comparison_chart.h"

namespace kalvona::analyzer {
namespace {

constexpr const char* kProgram = "KalvonaDataAnalyzer";

std::string Signed(double percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", percent);
    return text;
}

}  // namespace

std::string VerdictLines(const TComparisonTable& table) {
    std::string lines;
    for (const TComparisonRow& row : table.rows) {
        if (!row.change) continue;
        lines += "  " + row.file + "  " + row.mode.toStdString() + ", " +
                 std::to_string(row.buffers) + " buffers: " + Signed(row.change->percent) +
                 " % (95 %: " + Signed(row.change->lowPercent) + " to " +
                 Signed(row.change->highPercent) + " %), " + VerdictText(row.change->significant) +
                 "\n";
    }
    return lines.empty() ? lines : "Against " + table.baseline + ":\n" + lines;
}

int RunCompare(const std::vector<std::string>& files, const std::string& csv,
               const std::string& png, std::ostream& out, std::ostream& err, TOutlierRule rule,
               const std::string& view, const std::string& baseline) {
    const TComparisonTable table = ReadComparison(files, rule, baseline);
    const std::string message = ComparisonMessage(table);
    if (!message.empty()) err << message << '\n';
    // With no document read there is nothing to write, so it returns 1 before any output, though
    // the message above has still been reported.
    if (table.documentsRead == 0) {
        err << kProgram << ": none of the files could be compared\n";
        return 1;
    }

    // Every document that was left out makes the comparison incomplete.
    int code = table.failures.empty() ? 0 : 1;
    if (code != 0)
        err << kProgram << ": " << table.failures.size() << " of " << files.size()
            << " files left out of the comparison\n";
    const std::string text = ComparisonCsv(table);
    // Standard output carries the CSV only when no file output was asked, and a stream found
    // failed after the flush makes the exit code 1.
    if (csv.empty() && png.empty()) {
        out << text;
        out.flush();
        if (!out) code = 1;
    }
    // With outputs in files, `out` is free for the verdicts against the baseline.
    if (!csv.empty() || !png.empty()) out << VerdictLines(table) << std::flush;
    if (!csv.empty()) {
        // An empty result means the file was saved; otherwise it is the reason it was not.
        if (const std::string why = SaveFileAtomically(csv, text); !why.empty()) {
            err << kProgram << ": cannot write " << csv << ": " << why << '\n';
            code = 1;
        }
    }
    if (!png.empty()) {
        using View = TComparisonChart::View;
        // Any other name, including the default "above-empty" or a misspelt one, falls back to the
        // above-empty view.
        const View shown = view == "sound"      ? View::Sound
                           : view == "voices"   ? View::Voices
                           : view == "settings" ? View::Settings
                                                : View::AboveEmpty;
        const std::string why = ExportChartPng<TComparisonChart>(
            QSize(kComparisonImageWidth, kComparisonImageHeight), png,
            [&](TComparisonChart& chart) {
                chart.ShowTable(table, shown);
                // What the view could not draw, named where a script sees it.
                if (shown != View::AboveEmpty)
                    for (const QString& note : chart.Notes())
                        if (note.startsWith(QStringLiteral("Not drawn")))
                            err << kProgram << ": " << note.toStdString() << '\n';
            });
        // A non-empty result is the reason the PNG could not be written, reported like a failed
        // CSV save.
        if (!why.empty()) {
            err << kProgram << ": cannot write " << png << ": " << why << '\n';
            code = 1;
        }
    }
    return code;
}

}  // namespace kalvona::analyzer
