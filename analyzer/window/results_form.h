// The analyzer's one window: a chart of the selected set before and after the outlier
// analysis, a grid with one column per set (texts, mean, deviation and the remaining
// samples), and the buttons "Open XML-file" and "Exit".
//
// Each user action is one handler that does its work in order inside one error handler
// showing one fixed message. The parts are the form's own; tests reach them through
// PartsForTests().
#pragma once

#include <QLineSeries>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <string>

#include "analyzer/reader/analysis.h"
#include "analyzer/reader/results_model.h"
#include "analyzer/window/comparison_form.h"
#include "analyzer/window/results_chart.h"
#include "analyzer/window/string_grid.h"
#include "platform/ui/user_interface.h"

namespace kalvona::analyzer {

inline constexpr const char* kApplicationTitle = "KalvonaDataAnalyzer";
inline constexpr const char* kStartCaption = "Kalvona: Data Analyzer 1.2";
inline constexpr const char* kOpenedCaptionPrefix = "Kalvona: Data Analyzer - ";
inline constexpr const char* kOpenDialogTitle = "Open Tavrin Results File";
inline constexpr const char* kOpenDialogFilter = "XML files|*.xml|all files|*.*";
inline constexpr const char* kOpenFirst = "Open XML-file at first";
inline constexpr const char* kNormalRuleCaption = "Outliers: normal test";
inline constexpr const char* kRobustRuleCaption = "Outliers: robust (median, MAD)";

class TResultsForm : public QWidget {
    Q_OBJECT

  public:
    // `firstArgument`: the first command-line argument, as the system's bytes; when not
    // empty the document it names is opened while the form is created. `ui`: where message boxes
    // and the open dialog go; nullptr means CurrentUserInterface() at each use. `rule`: the
    // outlier rule chosen at start (the "Outliers" menu changes it).
    explicit TResultsForm(const std::string& firstArgument = {},
                          platform::UserInterface* ui = nullptr, QWidget* parent = nullptr,
                          TOutlierRule rule = TOutlierRule::Normal);
    ~TResultsForm() override;

    // The "Outliers" menu: analyses the open document again from the samples as read, by
    // `rule`, and shows the result in the grid and the chart.
    void SetOutlierRule(TOutlierRule rule);
    TOutlierRule OutlierRule() const { return outlierRule_; }

    // Draws the set of grid column `column` (the first set is in column 1) before and after
    // the analysis, as choosing a cell of that column does. A column without a set (after a
    // cancelled or failed open) draws nothing.
    void ShowColumn(int column);

    // Opens the comparison window on `files`, beside the form (made at the first use).
    void ShowComparison(const std::vector<std::string>& files);

    // What tests read and press: the parts as the user sees them and the collections.
    struct TParts {
        QToolButton* openButton;
        QToolButton* exitButton;
        QToolButton* outliersButton;
        TResultsChart* chart;
        QLineSeries* beforeSeries;  // the set as read
        QLineSeries* afterSeries;   // the set after the analysis
        TStringGrid* samplesGrid;
        TComparisonForm* comparisonForm;  // nullptr until the first comparison
        const TResultsCollection* resultsBefore;
        const TResultsCollection* resultsAfter;
    };
    TParts PartsForTests() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    platform::UserInterface& Ui() const;
    void ShowMessage(const std::string& text) const;
    // The grid's row titles and the colours; then the document named on the command line.
    void Prepare();
    // "Open XML-file": the open flow with the dialog. When several files are chosen at once,
    // the first goes through the flow and all of them into the comparison window.
    void OnOpenClicked();
    // The open flow with the first command-line argument and without the dialog.
    void OpenFirstArgument();
    // Steps 1 of both open flows: the grid enabled, the chart and the collections emptied.
    void StartOpen();
    // Steps 4 to 9 of both open flows: load, bind, caption, read, analyse, fill, draw.
    void OpenDocument(const std::string& path);
    // The open flows' one error handler.
    void ShowOpenError();
    // Analyses every set of resultsAfter_ by the chosen rule, then fills the grid.
    void AnalyseAndFill();
    // Fills the grid from both collections.
    void FillGrid();
    void DrawCell(QPainter& canvas, int column, int row, const QRect& rect);
    void OnExitClicked();
    // The form closes: the collections are emptied.
    void ReleaseResults();

    QToolButton* openButton_;
    QToolButton* exitButton_;
    QToolButton* outliersButton_;
    TResultsChart* chart_;
    QLineSeries* beforeSeries_;  // the set as read
    QLineSeries* afterSeries_;   // the set after the analysis
    TStringGrid* samplesGrid_;
    platform::OpenFileRequest openRequest_;
    TComparisonForm* comparisonForm_ = nullptr;  // a window of its own, owned by the form

    // The document as read, and as analysed. They live as long as the form.
    TResultsCollection resultsBefore_;
    TResultsCollection resultsAfter_;

    std::string firstArgument_;
    platform::UserInterface* ui_;
    TOutlierRule outlierRule_;
    int drawnColumn_ = 1;  // the grid column whose set the chart shows
};

}  // namespace kalvona::analyzer
