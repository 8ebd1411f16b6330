// The analyzer's one window: a chart of the selected set before and after the outlier
// analysis, a grid with one column per set (texts, mean, deviation and the remaining
// samples), and the buttons "Open XML-file" and "Exit".
//
// The parts and handlers carry the names the form has always had, and the parts are public
// as a form's published fields are, so that tests can reach them. Each user action is one
// handler that does its work in order inside one error handler showing one fixed message.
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
inline constexpr const char* kDesignCaption = "Kalvona: Data Analyzer 1.2";
inline constexpr const char* kOpenedCaptionPrefix = "Kalvona: Data Analyzer - ";
inline constexpr const char* kOpenDialogTitle = "Open Tavrin Results File";
inline constexpr const char* kOpenDialogFilter = "XML files|*.xml|all files|*.*";
inline constexpr const char* kOpenFirst = "Open XML-file at first";
inline constexpr const char* kNormalRuleCaption = "Outliers: normal test";
inline constexpr const char* kRobustRuleCaption = "Outliers: robust (median, MAD)";

class TMainForm1 : public QWidget {
    Q_OBJECT

  public:
    // `firstArgument`: the first command-line argument, as the system's bytes; when not
    // empty the document it names is opened while the form is created. `ui`: where message boxes
    // and the open dialog go; nullptr means CurrentUserInterface() at each use. `rule`: the
    // outlier rule chosen at start (the "Outliers" menu changes it).
    explicit TMainForm1(const std::string& firstArgument = {},
                        platform::UserInterface* ui = nullptr, QWidget* parent = nullptr,
                        TOutlierRule rule = TOutlierRule::Normal);
    ~TMainForm1() override;

    // --- handlers ---
    void FormCreate();
    // "Open XML-file": the open flow with the dialog. When several files are chosen at once,
    // the first goes through the flow and all of them into the comparison window.
    void GetDataBtnClick();
    // The open flow with the first command-line argument and without the dialog.
    void OpenXMLFile();
    // Analyses every set of ResultsAfter by the chosen rule, then fills the grid.
    void GoBtnClick();
    // The "Outliers" menu: analyses the open document again from the samples as read, by
    // `rule`, and shows the result in the grid and the chart.
    void SetOutlierRule(TOutlierRule rule);
    TOutlierRule OutlierRule() const { return outlierRule_; }
    // Fills the grid from both collections.
    void DrawButtonClick();
    // Draws set aCol - 1 before and after the analysis. A column without a set (after a
    // cancelled or failed open) draws nothing.
    void StringGrid1SelectCell(int aCol, int aRow);
    void StringGrid1DrawCell(QPainter& canvas, int aCol, int aRow, const QRect& rect);
    void SpeedButton3Click();
    void FormClose();

    // Opens the comparison window on `files`, beside the form (made at the first use).
    void ShowComparison(const std::vector<std::string>& files);

    // --- parts ---
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton3;
    QToolButton* OutliersButton;
    TResultsChart* Chart1;
    QLineSeries* Series1;  // the set as read
    QLineSeries* Series2;  // the set after the analysis
    TStringGrid* StringGrid1;
    platform::OpenFileRequest OpenDialogXML;
    TComparisonForm* ComparisonForm1 = nullptr;  // a window of its own, owned by the form

    // The document as read, and as analysed. They live as long as the form.
    TResultsCollection ResultsBefore;
    TResultsCollection ResultsAfter;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    platform::UserInterface& Ui() const;
    void ShowMessage(const std::string& text) const;
    // Steps 1 of both open flows: the grid enabled, the chart and the collections emptied.
    void StartOpen();
    // Steps 4 to 9 of both open flows: load, bind, caption, read, analyse, fill, draw.
    void OpenDocument(const std::string& path);
    // The open flows' one error handler.
    void ShowOpenError();

    std::string firstArgument_;
    platform::UserInterface* ui_;
    TOutlierRule outlierRule_;
    int drawnColumn_ = 1;  // the grid column whose set the chart shows
};

}  // namespace kalvona::analyzer
