/*
 * Builds the comparison table. Each file is read and analysed into before and after collections,
 * each set becomes a row, and every row is then related to its document's empty test.
 * ReadComparison turns any throw from one file into a named failure while the remaining files
 * continue. ComparisonCsv and ComparisonMessage render the finished table for the command line and
 * the window.
 */
#include "analyzer/comparison_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <iterator>

#include "analyzer/main_form.h"
#include "analyzer/results_model.h"
#include "analyzer/results_view.h"
#include "analyzer/xml_document.h"

namespace kalvona::analyzer {
namespace {

// The shortest text that reads back as the same double; a point, never the locale's comma.
std::string Number(double value) {
    if (std::isnan(value)) return {};  // a statistic the set has too few samples for
    char buffer[64];
    // With no format argument, to_chars gives the shortest form that reads back as the same
    // double, and it ignores the locale; 64 characters holds any double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Reads and analyses one document into rows; throws what the reading throws, or a
// std::runtime_error when the document has no empty test to compare against.
std::vector<TComparisonRow> ReadDocument(const std::string& file, TOutlierRule rule,
                                         std::vector<std::string>& warnings) {
    TResultsCollection before;
    TResultsCollection after;
    ReadAndAnalyse(
        file, before, after,
        [&](const std::string& text) { warnings.push_back(file + ": " + text); }, rule);

    std::vector<TComparisonRow> rows;
    // Only the first empty test's after-set becomes the baseline; a later empty test still gets
    // its own row.
    const TResultsSet* emptyTest = nullptr;
    // This stays 0 when the document holds nothing but empty tests, and then every row's
    // runBuffers is 0.
    int runBuffers = 0;
    for (int c = 0; c < before.Sets.Count(); ++c) {
        const TResultsSet& setBefore = before.Sets.Items(c);
        const TResultsSet& setAfter = after.Sets.Items(c);
        TComparisonRow row;
        row.file = file;
        row.device = setBefore.DeviceName;
        row.mode = setBefore.TestMode;
        // Both were integers in the document and are held as their decimal text.
        row.buffers = setBefore.nBuffers.toInt();
        row.sampleRate = setBefore.SampleRate.toInt();
        row.samplesBefore = setBefore.Count();
        row.samplesAfter = setAfter.Count();
        // NaN for a set with too few samples: an empty field in the CSV, no point drawn.
        row.meanBefore = MeanOrNaN(setBefore);
        row.meanAfter = MeanOrNaN(setAfter);
        row.deviationAfter = DeviationOrNaN(setAfter);
        if (row.IsEmptyTest()) {
            if (emptyTest == nullptr) emptyTest = &setAfter;
        } else {
            runBuffers = std::max(runBuffers, row.buffers);
        }
        rows.push_back(std::move(row));
    }
    if (emptyTest == nullptr)
        throw std::runtime_error(std::string("no \"") + kEmptyTestMode + "\" set to compare with");
    // This is NaN when the empty test kept no samples, which makes every row's meanMinusEmpty NaN
    // and so an empty CSV field.
    const double emptyMean = MeanOrNaN(*emptyTest);
    for (TComparisonRow& row : rows) {
        // For example, a test with meanAfter 12.5 in a document whose empty test averages 3.25
        // gets 9.25; the empty test itself gets 0.
        row.meanMinusEmpty = row.meanAfter - emptyMean;
        row.runBuffers = runBuffers;
    }
    return rows;
}

}  // namespace

TComparisonTable ReadComparison(const std::vector<std::string>& files, TOutlierRule rule) {
    TComparisonTable table;
    for (const std::string& file : files) {
        // The warnings of a document that is left out are dropped with it.
        std::vector<std::string> warnings;
        try {
            // Rows and warnings are appended only after the whole document has succeeded, so a
            // throw partway through leaves nothing from this file in the table.
            std::vector<TComparisonRow> rows = ReadDocument(file, rule, warnings);
            table.rows.insert(table.rows.end(), std::make_move_iterator(rows.begin()),
                              std::make_move_iterator(rows.end()));
            table.warnings.insert(table.warnings.end(), warnings.begin(), warnings.end());
            ++table.documentsRead;
        } catch (const std::exception& error) {
            table.failures.push_back(
                {file, std::string(kIncorrectFormat) + " (" + error.what() + ")"});
        } catch (...) {
            table.failures.push_back({file, kIncorrectFormat});
        }
    }
    return table;
}

std::string CsvField(const std::string& text) {
    // Text without a comma, quote, CR or LF is returned unchanged; otherwise it is wrapped and its
    // quotes doubled, so a,"b becomes "a,""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string ComparisonCsv(const TComparisonTable& table) {
    // The header's column order must match the order of the fields array below, and every record,
    // the header included, ends in CR LF.
    std::string csv =
        "file,device,mode,buffers,sample_rate,samples_before,samples_after,mean_before,"
        "mean_after,deviation_after,mean_minus_empty\r\n";
    for (const TComparisonRow& row : table.rows) {
        const std::string fields[] = {CsvField(row.file),
                                      CsvField(row.device.toStdString()),
                                      CsvField(row.mode.toStdString()),
                                      std::to_string(row.buffers),
                                      std::to_string(row.sampleRate),
                                      std::to_string(row.samplesBefore),
                                      std::to_string(row.samplesAfter),
                                      Number(row.meanBefore),
                                      Number(row.meanAfter),
                                      Number(row.deviationAfter),
                                      Number(row.meanMinusEmpty)};
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (i > 0) csv += ',';
            csv += fields[i];
        }
        csv += "\r\n";
    }
    return csv;
}

std::string ComparisonMessage(const TComparisonTable& table) {
    std::string text;
    if (!table.failures.empty()) {
        text = "Left out of the comparison:\n";
        for (const TComparisonFailure& failure : table.failures)
            text += failure.file + ": " + failure.reason + '\n';
    }
    if (!table.warnings.empty()) {
        // A blank line separates the failures block from the warnings only when both are present.
        if (!text.empty()) text += '\n';
        for (const std::string& warning : table.warnings) text += warning + '\n';
    }
    // Drops the last newline so the message ends without one; an empty message stays empty.
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace kalvona::analyzer
