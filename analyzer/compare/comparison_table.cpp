/*
 * Reads each document named for a comparison into one row per set, adds what the benchmark's JSON
 * beside it tells, and renders the collected table as CSV and as a message. ReadComparison drives
 * this: ReadDocument analyses a document, AddRunJson adds setting, machine, date, percentages and
 * voice costs, and the file name's date fills rows still without one. A document that throws adds
 * no rows and no warnings, only a failure. Voice costs are shared by all documents and kept once
 * per device, machine, setting and mode. The baseline comparison runs last, over every row read.
 */
#include "analyzer/compare/comparison_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <iterator>

#include <QDateTime>
#include <QRegularExpression>

#include "analyzer/reader/errors.h"
#include "analyzer/reader/results_model.h"
#include "analyzer/reader/results_view.h"
#include "analyzer/reader/run_json_reader.h"
#include "analyzer/reader/xml_document.h"
#include "results_format/results_format.h"

namespace kalvona::analyzer {
namespace {

// The shortest text that reads back as the same double; a point, never the locale's comma.
std::string Number(double value) {
    if (std::isnan(value)) return {};  // a statistic the set has too few samples for
    char buffer[64];
    // Without a format, to_chars writes the shortest text that reads back exactly; 64 characters
    // hold any double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Reads and analyses one document into rows; throws what the reading throws, or a
// std::runtime_error when the document has no empty test to compare against.
std::vector<TComparisonRow> ReadDocument(const std::string& file, TOutlierRule rule,
                                         std::vector<std::string>& warnings) {
    TResultsCollection before;
    TResultsCollection after;
    // Both collections hold the same document's sets in the same order, before and after the
    // analysis, so index c pairs them; each warning is prefixed with the file name.
    ReadAndAnalyse(
        file, before, after,
        [&](const std::string& text) { warnings.push_back(file + ": " + text); }, rule);

    std::vector<TComparisonRow> rows;
    const TResultsSet* emptyTest = nullptr;
    int runBuffers = 0;
    for (int c = 0; c < std::ssize(before.Sets); ++c) {
        const TResultsSet& setBefore = before.Sets[c];
        const TResultsSet& setAfter = after.Sets[c];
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
        std::vector<double> readings;
        for (const TResult& result : setAfter.Results) readings.push_back(result.Value);
        row.effectiveSamples = EffectiveSamples(readings);
        // Only the first empty-test set is the reference. runBuffers is the largest buffer count
        // among the other sets, and 0 when there are none.
        if (row.IsEmptyTest()) {
            if (emptyTest == nullptr) emptyTest = &setAfter;
        } else {
            runBuffers = std::max(runBuffers, row.buffers);
        }
        rows.push_back(std::move(row));
    }
    // ReadComparison catches this and records the document as a failure.
    if (emptyTest == nullptr)
        throw std::runtime_error(std::string("no \"") + kEmptyTestMode + "\" set to compare with");
    const double emptyMean = MeanOrNaN(*emptyTest);
    for (TComparisonRow& row : rows) {
        // For example, a mean of 12.5 against an empty-test mean of 10 gives 2.5; a NaN on either
        // side gives NaN, which becomes an empty CSV field.
        row.meanMinusEmpty = row.meanAfter - emptyMean;
        row.runBuffers = runBuffers;
    }
    return rows;
}

// Adds what the JSON beside `file` tells to its `rows` and `table`'s cost per voice; a JSON
// that cannot be read is named among the warnings.
void AddRunJson(const std::string& file, std::vector<TComparisonRow>& rows,
                TComparisonTable& table) {
    const TRunJsonRead read = ReadRunJsonBeside(file);
    // A document without a JSON is only listed in withoutJson, while an unreadable one is also
    // named among the warnings.
    if (!read.found) {
        table.withoutJson.push_back(file);
        return;
    }
    if (!read.error.empty()) {
        table.warnings.push_back(file + ": " + results_format::TwinJsonName(file) +
                                 " left out (not the benchmark's JSON: " + read.error + ")");
        table.withoutJson.push_back(file);
        return;
    }
    std::vector<TDocumentSetMean> means;
    for (const TComparisonRow& row : rows) means.push_back({row.mode, row.buffers, row.meanBefore});
    // A refusal from the reading comes first. Otherwise WhyNotTwinOf judges the JSON against this
    // document's before-analysis mean of each mode and buffer count.
    const std::string refusal =
        read.refusal.empty() ? WhyNotTwinOf(read.json, file, means) : read.refusal;
    if (!refusal.empty()) {
        table.warnings.push_back(file + ": " + results_format::TwinJsonName(file) + " left out (" + refusal +
                                 ")");
        table.withoutJson.push_back(file);
        return;
    }
    // Only a JSON that is accepted is counted here and changes the rows.
    ++table.documentsWithJson;
    const QString machine = MachineLabel(read.json.hostName, read.json.processorModel);
    const QDateTime saved = QDateTime::fromString(read.json.date, Qt::ISODate);
    for (TComparisonRow& row : rows) {
        row.setting = read.json.mixSetting;
        row.machine = machine;
        // The moment as the benchmark's clock showed it where it ran.
        if (saved.isValid()) row.date = saved.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const TRunJsonSet* set = read.json.FindSet(row.mode, row.buffers);
        // A row whose set the JSON lacks still gets the setting, machine and date, but no
        // percentages.
        if (set == nullptr) continue;
        if (set->soundPercent) row.soundPercent = *set->soundPercent;
        if (set->mixerCorePercent) row.mixerCorePercent = *set->mixerCorePercent;
        // The empty test's row never gets a sound time.
        if (set->soundUs && !row.IsEmptyTest()) row.soundUs = *set->soundUs;
        row.saturation = set->saturation;
    }
    // One document tells one device.
    const QString device = rows.empty() ? QString() : rows.front().device;
    for (const TRunJsonVoiceCost& cost : read.json.voiceCost) {
        TVoiceCostRow entry;
        entry.file = file;
        entry.device = device;
        entry.machine = machine;
        entry.setting = read.json.mixSetting;
        entry.mode = cost.mode;
        entry.points = cost.points;
        entry.valid = cost.valid;
        entry.reason = cost.reason;
        entry.costPerVoiceUs = cost.costPerVoiceUs;
        entry.intervalLowUs = cost.intervalLowUs;
        entry.intervalHighUs = cost.intervalHighUs;
        entry.fixedCostUs = cost.fixedCostUs;
        if (cost.voicesPerCore) entry.voicesPerCore = *cost.voicesPerCore;
        entry.projected = cost.projected;
        entry.saturatedCounts = cost.saturatedCounts;
        entry.measuredCapacity = cost.measuredCapacity;
        entry.stopReason = cost.stopReason;
        const auto same = std::find_if(
            table.voiceCosts.begin(), table.voiceCosts.end(), [&](const TVoiceCostRow& other) {
                return other.device == entry.device && other.machine == entry.machine &&
                       other.setting == entry.setting && other.mode == entry.mode;
            });
        // An entry replaces the stored one of the same key when it has more points, or is valid
        // where the stored one is not. For example, a valid entry with 5 points replaces an
        // invalid one with 8, but not the other way round.
        if (same == table.voiceCosts.end())
            table.voiceCosts.push_back(std::move(entry));
        else if (entry.points > same->points || (entry.valid && !same->valid))
            *same = std::move(entry);
    }
}

}  // namespace

QString MachineLabel(const QString& hostName, const QString& processorModel) {
    // Either part empty gives the other alone; both empty give an empty text.
    if (hostName.isEmpty()) return processorModel;
    if (processorModel.isEmpty()) return hostName;
    return hostName + QStringLiteral(" (") + processorModel + ')';
}

QString DateFromFileName(const std::string& file) {
    // Matches a name ending in day, English month name, year, hour, minute and second joined by
    // underscores, with an optional numeric suffix and then an extension.
    static const QRegularExpression moment(QStringLiteral(
        "_(\\d{1,2})_([A-Z][a-z]+)_(\\d{4})_(\\d{2})_(\\d{2})_(\\d{2})(?:_\\d+)?\\.[^./]*$"));
    const QRegularExpressionMatch match = moment.match(QString::fromStdString(file));
    if (!match.hasMatch()) return {};
    static const char* const kMonths[] = {"January", "February", "March",     "April",
                                          "May",     "June",     "July",      "August",
                                          "September", "October", "November", "December"};
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (match.captured(2) == QLatin1String(kMonths[m])) month = m + 1;
    const QDate date(match.captured(3).toInt(), month, match.captured(1).toInt());
    // A month name outside the list leaves month 0, and an impossible day also makes the date
    // invalid. Either gives an empty text. The time fields are copied as text.
    if (!date.isValid()) return {};
    return QStringLiteral("%1 %2:%3:%4")
        .arg(date.toString(Qt::ISODate), match.captured(4), match.captured(5), match.captured(6));
}

const TVoiceCostRow* FindVoiceCost(const TComparisonTable& table, const TComparisonRow& row) {
    // AddRunJson keeps one entry per key, so at most one can match.
    for (const TVoiceCostRow& cost : table.voiceCosts)
        if (cost.device == row.device && cost.machine == row.machine &&
            cost.setting == row.setting && cost.mode == row.mode)
            return &cost;
    return nullptr;
}

TComparisonTable ReadComparison(const std::vector<std::string>& files, TOutlierRule rule,
                                const std::string& baseline) {
    TComparisonTable table;
    for (const std::string& file : files) {
        // The warnings of a document that is left out are dropped with it.
        std::vector<std::string> warnings;
        try {
            std::vector<TComparisonRow> rows = ReadDocument(file, rule, warnings);
            AddRunJson(file, rows, table);
            // Only rows that are still without a date after AddRunJson take the file name's date.
            const QString named = DateFromFileName(file);
            for (TComparisonRow& row : rows)
                if (row.date.isEmpty()) row.date = named;
            table.rows.insert(table.rows.end(), std::make_move_iterator(rows.begin()),
                              std::make_move_iterator(rows.end()));
            table.warnings.insert(table.warnings.end(), warnings.begin(), warnings.end());
            ++table.documentsRead;
        } catch (const std::exception& error) {
            // The reason is kIncorrectFormat followed by the exception's text in brackets.
            table.failures.push_back(
                {file, std::string(kIncorrectFormat) + " (" + error.what() + ")"});
        } catch (...) {
            table.failures.push_back({file, kIncorrectFormat});
        }
    }
    if (!baseline.empty()) {
        CompareWithBaseline(table, baseline);
    } else if (!table.rows.empty()) {
        // With no baseline named, the first document read successfully is the baseline. When no
        // document is read, no comparison is made. A named baseline that matches no row's file
        // fills no change.
        CompareWithBaseline(table, table.rows.front().file);
    }
    return table;
}

std::string CsvField(const std::string& text) {
    // Quotes only when a comma, quote, CR or LF occurs, and doubles each inner quote: a"b,c
    // becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string ComparisonCsv(const TComparisonTable& table) {
    // Records end in CRLF; the header's column order must match the order of `fields` below.
    std::string csv =
        "file,device,mode,buffers,sample_rate,samples_before,samples_after,mean_before,"
        "mean_after,deviation_after,mean_minus_empty,sound_percent,mixer_core_percent,setting,"
        "cost_per_voice_us,cost_per_voice_low_us,cost_per_voice_high_us,voices_per_core,"
        "voices_per_core_projected,change_percent,change_low_percent,change_high_percent,"
        "significant,machine\r\n";
    for (const TComparisonRow& row : table.rows) {
        const TVoiceCostRow* cost = FindVoiceCost(table, row);
        // The cost columns are filled only for a valid matching voice cost; the projected flag
        // also needs a finite voices-per-core.
        const bool line = cost != nullptr && cost->valid;
        const std::string fields[] = {
            CsvField(row.file),
            CsvField(row.device.toStdString()),
            CsvField(row.mode.toStdString()),
            std::to_string(row.buffers),
            std::to_string(row.sampleRate),
            std::to_string(row.samplesBefore),
            std::to_string(row.samplesAfter),
            Number(row.meanBefore),
            Number(row.meanAfter),
            Number(row.deviationAfter),
            Number(row.meanMinusEmpty),
            Number(row.soundPercent),
            Number(row.mixerCorePercent),
            CsvField(row.setting.toStdString()),
            line ? Number(cost->costPerVoiceUs) : std::string(),
            line ? Number(cost->intervalLowUs) : std::string(),
            line ? Number(cost->intervalHighUs) : std::string(),
            line ? Number(cost->voicesPerCore) : std::string(),
            line && std::isfinite(cost->voicesPerCore) ? std::string(cost->projected ? "1" : "0")
                                                       : std::string(),
            row.change ? Number(row.change->percent) : std::string(),
            row.change ? Number(row.change->lowPercent) : std::string(),
            row.change ? Number(row.change->highPercent) : std::string(),
            row.change ? std::string(row.change->significant ? "yes" : "no") : std::string(),
            CsvField(row.machine.toStdString())};
        // Joins the 24 fields with commas and adds no separator after the last one.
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
    // Failures come first, then the warnings, separated by an empty line; with neither, the text
    // stays empty.
    if (!table.failures.empty()) {
        text = "Left out of the comparison:\n";
        for (const TComparisonFailure& failure : table.failures)
            text += failure.file + ": " + failure.reason + '\n';
    }
    if (!table.warnings.empty()) {
        if (!text.empty()) text += '\n';
        for (const std::string& warning : table.warnings) text += warning + '\n';
    }
    // Drops the final line end so the caller decides how the message ends.
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace kalvona::analyzer
