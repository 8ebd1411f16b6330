/*
 * Runs the windowless comparison. It reads and analyses the given documents into one table, then
 * prints the combined message about left-out files and warnings to the error stream. Next it
 * writes the table as CSV to standard output or to a file, and optionally renders the chart to a
 * PNG. The CSV text is built once and shared by both CSV outputs. A failed output sets the exit
 * code to 1 without stopping the others, and only a table with no document read returns early.
 */
#include "analyzer/comparison_command.h"

#include <QImage>
#include <QSaveFile>
#include <ostream>

#include "analyzer/comparison_chart.h"
#include "analyzer/comparison_table.h"

namespace kalvona::analyzer {
namespace {

constexpr const char* kProgram = "KalvonaDataAnalyzer";

// Whole or not at all: a reader never sees half a table.
bool WriteWhole(const std::string& path, const std::string& bytes) {
    // QSaveFile replaces the target only on commit, so any early return here discards the partial
    // write and leaves an existing file as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size()))
        return false;
    return file.commit();
}

}  // namespace

int RunCompare(const std::vector<std::string>& files, const std::string& csv,
               const std::string& png, std::ostream& out, std::ostream& err) {
    const TComparisonTable table = ReadComparison(files);
    const std::string message = ComparisonMessage(table);
    if (!message.empty()) err << message << '\n';
    // The individual failures were already named on err above; a table where some files were read
    // and others failed still goes on to its outputs.
    if (table.documentsRead == 0) {
        err << kProgram << ": none of the files could be compared\n";
        return 1;
    }

    int code = 0;
    const std::string text = ComparisonCsv(table);
    // Standard output gets the CSV only when neither file output was asked for, so passing --csv
    // alone writes just the file.
    if (csv.empty() && png.empty()) {
        out << text;
        out.flush();
        // Flushing first makes an error on buffered output show up in the stream state tested
        // here.
        if (!out) code = 1;
    }
    if (!csv.empty() && !WriteWhole(csv, text)) {
        err << kProgram << ": cannot write " << csv << '\n';
        code = 1;
    }
    if (!png.empty()) {
        TComparisonChart chart;
        chart.resize(kComparisonImageWidth, kComparisonImageHeight);
        chart.ShowTable(table);
        QImage image = chart.RenderImage();
        image.setDevicePixelRatio(1);
        if (!image.save(QString::fromStdString(png), "PNG")) {
            err << kProgram << ": cannot write " << png << '\n';
            code = 1;
        }
    }
    return code;
}

}  // namespace kalvona::analyzer
