// The comparison chart, in four views:
// - above the empty test: processor load against the number of buffers, one line per device,
//   machine, run and test mode. A mode test's point is its mean after the outlier analysis
//   minus the mean of its own document's empty test, with the standard deviation after the
//   analysis as an error bar. The empty tests themselves are not drawn: their absolute level
//   is another quantity and would only squeeze the differences on the same axis.
// - sound %: the share of the machine the sound took during each mode test (mixer, audio
//   thread, sound server and interrupts), from the JSON beside the document; the documents
//   without one are named in a note over the plot.
// - voices and settings: the tables of comparison_views.h (sound time against voices with the
//   fitted lines; the cost per voice of each mixer setting), drawn by the view itself.
// A mode is told by its marker's shape and its line's style, a device, machine or run by
// colour (and by the marker's fill beyond the palette). The buffer axis starts at 0 with
// whole-number ticks, or is logarithmic where the counts span more than a factor of ten. A
// device's runs are named by their documents' date and time, its machines (when the
// documents come from more than one) by host name and processor. The legend below the plot
// names every line, as many entries to a row as fit, in at most a third of the chart's height;
// the lines it has no room for are counted in its last row.
#pragma once

#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>
#include <vector>

#include "analyzer/compare/comparison_table.h"
#include "analyzer/compare/comparison_views.h"
#include "analyzer/window/chart_legend.h"

namespace kalvona::analyzer {

class TComparisonChart : public QChartView {
    Q_OBJECT

  public:
    // One line of the chart: its points in order of buffers, and the error bar (half its
    // length, percent) of each point.
    struct TLine {
        // With the mixer settings in brackets when the run recorded them, and the machine
        // when more than one is compared.
        QString device;
        QString mode;
        QLineSeries* series = nullptr;  // owned by the chart
        std::vector<double> deviations;
        int run = 0;     // 0 for a device's first run, 1 for its second...
        QString date;    // the run's first document's date (or file name) when it has several
        int marker = 0;  // the marker: its shape (the mode) and fill (beyond the palette)
    };

    enum class View { AboveEmpty, Sound, Voices, Settings };

    explicit TComparisonChart(QWidget* parent = nullptr);

    // Replaces the lines with those of `table` as `view` shows them.
    void ShowTable(const TComparisonTable& table, View view = View::AboveEmpty);
    View CurrentView() const { return view_; }

    const std::vector<TLine>& Lines() const { return lines_; }
    QValueAxis* BuffersAxis() const { return buffersAxis_; }
    // The buffer axis in use when the counts span more than a factor of ten.
    QLogValueAxis* LogBuffersAxis() const { return logBuffersAxis_; }
    bool LogarithmicBuffers() const { return logBuffersAxis_->isVisible(); }
    QValueAxis* LoadAxis() const { return loadAxis_; }
    // What the voices and settings views draw, and the notes over the plot of any view.
    const TVoicesView& Voices() const { return voices_; }
    const TSettingsView& Settings() const { return settings_; }
    const QStringList& Notes() const { return notes_; }

    // The chart as it looks at its current size, also when it has never been shown.
    QImage RenderImage();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

  private:
    void ShowLines(const TComparisonTable& table, View view);
    void FitAxes();
    void LayoutLegend();
    QString LegendText(const TLine& line) const;
    void DrawErrorBars(QPainter& painter) const;
    void DrawNotes(QPainter& painter, const QRectF& box) const;
    QRectF OwnPlotRect() const;  // the plot of the views drawn here
    void DrawVoices(QPainter& painter) const;
    void DrawSettings(QPainter& painter) const;

    std::vector<TLine> lines_;
    View view_ = View::AboveEmpty;
    QValueAxis* buffersAxis_;
    QLogValueAxis* logBuffersAxis_;
    QValueAxis* loadAxis_;
    TVoicesView voices_;
    TSettingsView settings_;
    QStringList notes_;
    TChartLegend legend_;  // every line, or every setting and mode
};

}  // namespace kalvona::analyzer
