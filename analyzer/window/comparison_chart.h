// The comparison chart: processor load against the number of buffers, one line per device,
// run and test mode (a mode by its line's style, a device or run by colour and marker). Two
// views:
// - above the empty test: a mode test's point is its mean after the outlier analysis minus
//   the mean of its own document's empty test, with the standard deviation after the analysis
//   as an error bar. The empty tests themselves are not drawn: their absolute level is another
//   quantity and would only squeeze the differences on the same axis.
// - sound %: the share of the machine the sound took during each mode test (mixer, audio
//   thread, sound server and interrupts), from the JSON beside the document; the tests whose
//   document has none are left out.
// Both axes fit the data. The legend below the plot names device and mode of every line, as many
// entries to a row as fit, in at most a third of the chart's height; the lines it has no room for
// are counted in its last row.
#pragma once

#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QValueAxis>
#include <vector>

#include "analyzer/compare/comparison_table.h"

namespace kalvona::analyzer {

class TComparisonChart : public QChartView {
    Q_OBJECT

  public:
    // One line of the chart: its points in order of buffers, and the error bar (half its
    // length, percent) of each point.
    struct TLine {
        QString device;  // with the mixer settings in brackets when the run recorded them
        QString mode;
        QLineSeries* series = nullptr;  // owned by the chart
        std::vector<double> deviations;
        int run = 0;     // 0 for a device's first run, 1 for its second...
        int marker = 0;  // the marker's shape
    };

    enum class View { AboveEmpty, Sound };

    explicit TComparisonChart(QWidget* parent = nullptr);

    // Replaces the lines with those of `table` as `view` shows them.
    void ShowTable(const TComparisonTable& table, View view = View::AboveEmpty);
    View CurrentView() const { return view_; }

    const std::vector<TLine>& Lines() const { return lines_; }
    QValueAxis* BuffersAxis() const { return buffersAxis_; }
    QValueAxis* LoadAxis() const { return loadAxis_; }

    // The chart as it looks at its current size, also when it has never been shown.
    QImage RenderImage();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

  private:
    struct TLegendEntry {
        QRectF rect;  // in the chart's coordinates
        const TLine* line;
    };
    void FitAxes();
    void LayoutLegend();
    QString LegendText(const TLine& line) const;
    void DrawErrorBars(QPainter& painter) const;
    void DrawLegend(QPainter& painter) const;

    std::vector<TLine> lines_;
    View view_ = View::AboveEmpty;
    QValueAxis* buffersAxis_;
    QValueAxis* loadAxis_;
    std::vector<TLegendEntry> legend_;
    QRectF legendBox_;
    std::size_t unlisted_ = 0;  // lines the legend has no room for
};

}  // namespace kalvona::analyzer
