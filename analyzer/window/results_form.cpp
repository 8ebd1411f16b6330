/*
 * Reads a results document into two collections, the sets as read and a copy that the outlier
 * analysis works on, shows one grid column per set and draws the chosen set before and after on
 * the chart. The constructor builds the buttons, the outlier menu, the chart and the grid, then
 * Prepare may open the document named on the command line. Both open flows empty the chart and
 * collections in StartOpen, then OpenDocument reads, analyses, fills the grid and draws column 1;
 * anything they throw ends in ShowOpenError. Choosing a cell or an outlier rule redraws through
 * ShowColumn, a rule change after analysing a fresh copy of the sets as read.
 */
#include "analyzer/window/results_form.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <filesystem>
#include <vector>

#include "analyzer/reader/analysis.h"
#include "analyzer/reader/number_format.h"
#include "analyzer/reader/results_reader.h"
#include "analyzer/reader/results_view.h"
#include "analyzer/window/fonts.h"
#include "platform/ui/native_file_name.h"

namespace kalvona::analyzer {
namespace {

const QColor kFormColor(129, 145, 95);
const QColor kGridColor(157, 177, 116);
const QColor kFixedColor(129, 145, 95);
const QColor kHighlightCellColor(129, 145, 95);

constexpr int kClientWidth = 592;
constexpr int kClientHeight = 458;

// The button belongs to `parent` through Qt's parent ownership and is placed by absolute geometry,
// as every part of this fixed-size form is.
QToolButton* MakeFlatButton(QWidget* parent, const QString& caption, QRect geometry) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setAutoRaise(true);  // flat until the mouse is over it
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setGeometry(geometry);
    return button;
}

// The vector keeps the set's order, so values[j] becomes sample j + 1 once ShowValues plots it; a
// set without results gives an empty vector and so an empty series.
std::vector<double> Values(const TResultsSet& set) {
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(set.Count()));
    for (const TResult& result : set.Results) values.push_back(result.Value);
    return values;
}

}  // namespace

// CustomizeWindowHint keeps only the listed title-bar hints, so the window gets a title, system
// menu, minimize and close but no maximize button, which suits the fixed size set below.
TResultsForm::TResultsForm(const std::string& firstArgument, platform::UserInterface* ui,
                           QWidget* parent, TOutlierRule rule)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      firstArgument_(firstArgument),
      ui_(ui),
      outlierRule_(rule) {
    InstallFontStandIns();
    setWindowTitle(QString::fromUtf8(kStartCaption));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    move(212, 125);
    // Every child below is placed in pixels inside this 592 by 458 client area; the button row at
    // y 424 with height 29 ends 5 pixels above the bottom edge.
    setFixedSize(kClientWidth, kClientHeight);

    openButton_ = MakeFlatButton(this, QStringLiteral("Open XML-file"), QRect(8, 424, 97, 29));
    exitButton_ = MakeFlatButton(this, QStringLiteral("Exit"), QRect(496, 424, 93, 29));
    openButton_->setToolTip(QStringLiteral("Open a results document saved by KalvonaCpuBench"));
    exitButton_->setToolTip(QStringLiteral("Close the analyzer"));
    connect(openButton_, &QToolButton::clicked, this, [this] { OnOpenClicked(); });
    connect(exitButton_, &QToolButton::clicked, this, [this] { OnExitClicked(); });

    // The outlier rule: the form's own normal test, or the robust view beside it. A menu on
    // a button in the free space of the button row, so the form keeps its layout.
    outliersButton_ = MakeFlatButton(this, QString(), QRect(112, 424, 200, 29));
    // InstantPopup opens the menu on any click, so the button itself triggers nothing; its caption
    // is set separately from the chosen rule.
    outliersButton_->setPopupMode(QToolButton::InstantPopup);
    outliersButton_->setToolTip(QStringLiteral(
        "Normal test: the analysis as stored, which removes nothing from most series; "
        "robust: removes samples more than 3.5 robust deviations above the median"));
    auto* menu = new QMenu(outliersButton_);
    // Qt action groups are exclusive by default, so checking one rule unchecks the other; group
    // and menu are children of the button and go with it.
    auto* group = new QActionGroup(menu);
    const std::pair<TOutlierRule, const char*> choices[] = {
        {TOutlierRule::Normal, "Normal distribution test (default)"},
        {TOutlierRule::Robust, "Robust: median and MAD (3.5 deviations)"}};
    for (const auto& [choice, caption] : choices) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setCheckable(true);
        action->setChecked(choice == outlierRule_);
        // The rule is stored as an int so SetOutlierRule can find the action to check by comparing
        // data, without keeping pointers to the actions.
        action->setData(static_cast<int>(choice));
        group->addAction(action);
        // Each lambda holds its own choice by value; SetOutlierRule then also sets the caption and
        // the checks.
        connect(action, &QAction::triggered, this, [this, choice] { SetOutlierRule(choice); });
    }
    outliersButton_->setMenu(menu);
    outliersButton_->setText(QString::fromUtf8(
        outlierRule_ == TOutlierRule::Robust ? kRobustRuleCaption : kNormalRuleCaption));

    chart_ = new TResultsChart(this);
    chart_->setGeometry(4, 4, 585, 265);
    chart_->setToolTip(
        QStringLiteral("Hold left mouse button to zoom in/out, hold right mouse button to move"));
    // The series are cached once; the form passes them back to ShowValues and ClearSeries to say
    // which line to change.
    beforeSeries_ = chart_->BeforeSeries();
    afterSeries_ = chart_->AfterSeries();

    samplesGrid_ = new TStringGrid(this);
    samplesGrid_->setGeometry(4, 268, 585, 148);
    // Columns are 140 pixels plus the grid's one-pixel line; the two columns and seven rows hold
    // the row titles and one empty set column until a document fills the grid.
    samplesGrid_->SetDefaultColWidth(140);
    samplesGrid_->SetDefaultRowHeight(20);
    samplesGrid_->SetColCount(2);
    samplesGrid_->SetRowCount(7);
    samplesGrid_->setFrameStyle(QFrame::Box | QFrame::Plain);  // flat, one thin line
    samplesGrid_->setLineWidth(1);
    // StartOpen enables the grid, so no cell can be chosen before an open has started.
    samplesGrid_->setEnabled(false);
    samplesGrid_->setToolTip(QStringLiteral("Choose a column to draw diagrams"));
    QFont titleFont = samplesGrid_->font();
    titleFont.setBold(true);
    // Row 0 is bold; DrawCell reads the same font back through RowFont, so the highlighted titles
    // stay bold.
    samplesGrid_->SetRowFont(0, titleFont);
    // The grid calls this after painting each cell, with the painter clipped to the cell, so
    // DrawCell paints over the grid's drawing.
    samplesGrid_->SetOnDrawCell([this](QPainter& painter, int column, int row, const QRect& rect) {
        DrawCell(painter, column, row, rect);
    });
    // The grid reports grid columns, the first set being column 1, which is what ShowColumn
    // expects; a column without a set draws nothing there.
    connect(samplesGrid_, &TStringGrid::SelectCell, this, [this](int column, int /*row*/) {
        // No error may leave a handler; what one raises is shown as the application shows
        // its errors, and the program goes on.
        try {
            ShowColumn(column);
        } catch (const std::exception& error) {
            ShowMessage(error.what());
        }
    });

    // openRequest_ lives as long as the form, so the filter set here and the folder stored after
    // each open carry over to the next dialog.
    openRequest_.filter = kOpenDialogFilter;
    openRequest_.defaultExtension = "XML";

    // Prepare comes last because it may open a document, which needs the chart, the grid and the
    // open request in place.
    Prepare();
}

TResultsForm::~TResultsForm() = default;

// The pointers stay valid as long as the form; comparisonForm is nullptr until ShowComparison has
// run once.
TResultsForm::TParts TResultsForm::PartsForTests() const {
    return {openButton_,  exitButton_,  outliersButton_, chart_,          beforeSeries_,
            afterSeries_, samplesGrid_, comparisonForm_, &resultsBefore_, &resultsAfter_};
}

// With ui_ null the current interface is looked up at each call, not once at construction.
platform::UserInterface& TResultsForm::Ui() const {
    return ui_ != nullptr ? *ui_ : platform::CurrentUserInterface();
}

void TResultsForm::ShowMessage(const std::string& text) const {
    Ui().ShowMessage(text, kApplicationTitle, platform::MessageIcon::None);
}

// kRowTitles fills column 0 from row 0 down; FillGrid later writes sample numbers into the same
// column below.
void TResultsForm::Prepare() {
    for (int row = 0; row < static_cast<int>(kRowTitles.size()); ++row)
        samplesGrid_->SetCells(0, row,
                               QString::fromUtf8(kRowTitles[static_cast<std::size_t>(row)]));

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kFormColor);
    palette.setColor(QPalette::Button, kFormColor);
    setPalette(palette);
    // autoFillBackground makes the form paint its palette's Window colour itself; the flat buttons
    // take the Button colour.
    setAutoFillBackground(true);
    samplesGrid_->SetColor(kGridColor);
    samplesGrid_->SetFixedColor(kFixedColor);

    chart_->SetAnimatedZoom(true);

    // With no argument the form keeps the start caption and an empty chart, and the grid stays
    // disabled.
    if (!firstArgument_.empty()) OpenFirstArgument();
}

// Emptying comes before the dialog, so a cancelled dialog leaves no sets: ShowColumn then finds
// none and SetOutlierRule skips the analysis. Grid texts are not cleared; FillGrid overwrites
// them.
void TResultsForm::StartOpen() {
    samplesGrid_->setEnabled(true);
    chart_->ClearSeries(beforeSeries_);
    chart_->ClearSeries(afterSeries_);
    resultsBefore_.Sets.clear();
    resultsAfter_.Sets.clear();
}

void TResultsForm::OnOpenClicked() {
    std::vector<std::string> chosen;
    // chosen is declared outside the try so the comparison below still opens when opening the
    // first file throws; if the dialog itself throws, chosen stays empty and nothing is compared.
    try {
        StartOpen();
        openRequest_.title = kOpenDialogTitle;
        chosen = Ui().GetOpenFileNames(openRequest_);
        if (chosen.empty()) return;
        // The names are the system's bytes, kept as they are (they need not be UTF-8).
        const std::filesystem::path path(chosen.front());
        // The next dialog starts where this one ended.
        openRequest_.initialDirectory = std::filesystem::absolute(path).parent_path().string();
        // The error_code overload of exists does not throw; when the check fails or the file is
        // gone it returns false and nothing is opened, without a message.
        std::error_code error;
        if (std::filesystem::exists(path, error)) OpenDocument(chosen.front());
    } catch (...) {
        ShowOpenError();
    }
    // Only a choice of two or more files reaches the comparison window, after the first file has
    // been shown or its error reported.
    if (chosen.size() > 1) ShowComparison(chosen);
}

// Unlike the dialog flow there is no existence check: a missing file goes to ReadResultsFile, and
// anything it throws is reported by ShowOpenError.
void TResultsForm::OpenFirstArgument() {
    try {
        StartOpen();
        openRequest_.title = kOpenDialogTitle;
        OpenDocument(firstArgument_);
    } catch (...) {
        ShowOpenError();
    }
}

// Must be called only inside a catch handler: the bare throw rethrows the exception being handled,
// and with none it calls std::terminate. An exception not derived from std::exception gets the
// fixed message alone.
void TResultsForm::ShowOpenError() {
    // The one message, and on a second line what happened: a file that cannot be read, a
    // document refused (too large, nested too deeply, not well-formed) or a value that is
    // not a number.
    try {
        throw;
    } catch (const std::exception& error) {
        ShowMessage(std::string(kIncorrectFormat) + "\n" + error.what());
    } catch (...) {
        ShowMessage(kIncorrectFormat);
    }
}

// The reader calls the caption callback itself, so the caption changes only when the reader does
// so; it shows the file name without its folder. Column 1 is the first set.
void TResultsForm::OpenDocument(const std::string& path) {
    ReadResultsFile(path, resultsBefore_, resultsAfter_, [&] {
        setWindowTitle(QString::fromUtf8(kOpenedCaptionPrefix) +
                       platform::ReadableFileName(std::filesystem::path(path).filename().native()));
    });
    AnalyseAndFill();
    ShowColumn(1);
}

void TResultsForm::AnalyseAndFill() {
    // Messages from the analysis go through ShowMessage, into the application's message box titled
    // kApplicationTitle.
    AnalyseResults(
        resultsAfter_, [this](const std::string& text) { ShowMessage(text); }, outlierRule_);
    FillGrid();
}

// With no document open, the caption and checks still change and the early return below skips the
// analysis.
void TResultsForm::SetOutlierRule(TOutlierRule rule) {
    outlierRule_ = rule;
    outliersButton_->setText(
        QString::fromUtf8(rule == TOutlierRule::Robust ? kRobustRuleCaption : kNormalRuleCaption));
    for (QAction* action : outliersButton_->menu()->actions())
        action->setChecked(action->data().toInt() == static_cast<int>(rule));
    if (resultsBefore_.Sets.empty()) return;
    // Analysed afresh from the samples as read.
    resultsAfter_.Sets.clear();
    // resultsAfter_ is rebuilt from the sets as read, so the new rule never works on the old
    // rule's result.
    for (const TResultsSet& set : resultsBefore_.Sets) resultsAfter_.Sets.push_back(set);
    try {
        AnalyseAndFill();
        // drawnColumn_ keeps the set last chosen, so the chart shows the same set under the new
        // rule. Errors show their own text, not the open flows' fixed message.
        ShowColumn(drawnColumn_);
    } catch (const std::exception& error) {
        ShowMessage(error.what());
    }
}

// SetColCount(column + 1) runs each pass, so the first pass can shrink the grid to two columns and
// the last leaves one column per set plus column 0: three sets end with four columns. With no sets
// the column count stays as it was.
void TResultsForm::FillGrid() {
    try {
        for (int set = 0; set < std::ssize(resultsBefore_.Sets); ++set) {
            const int column = set + 1;
            samplesGrid_->SetColCount(column + 1);
            const TResultsSet& before = resultsBefore_.Sets[set];
            const TResultsSet& after = resultsAfter_.Sets[set];
            const int n = after.Count();  // samples after the analysis
            const std::array<QString, 6> texts = GridColumnTexts(before, after);
            for (int row = 0; row < static_cast<int>(texts.size()); ++row)
                samplesGrid_->SetCells(column, row, texts[static_cast<std::size_t>(row)]);
            // Rows are added, never taken away: rows below this document's longest set
            // keep what an earlier document wrote there.
            if (samplesGrid_->RowCount() < n + kFirstSampleRow)
                samplesGrid_->SetRowCount(n + kFirstSampleRow);
            // Column 0 numbers the samples from 1; with n = 5 the values go into rows
            // kFirstSampleRow to kFirstSampleRow + 4.
            for (int sample = 0; sample < n; ++sample) {
                samplesGrid_->SetCells(0, kFirstSampleRow + sample, QString::number(sample + 1));
                samplesGrid_->SetCells(column, kFirstSampleRow + sample,
                                       FormatGridNumber(after.Results[sample].Value));
            }
        }
    } catch (...) {
        // Any exception while filling shows kOpenFirst instead of its own text.
        ShowMessage(kOpenFirst);
    }
}

void TResultsForm::ShowColumn(int column) {
    const int index = column - 1;
    // Stored before the range check, so a later rule change tries the same column again. The check
    // covers both collections because each is indexed on its own.
    drawnColumn_ = column;
    if (index < 0 || index >= std::ssize(resultsBefore_.Sets) ||
        index >= std::ssize(resultsAfter_.Sets))
        return;
    chart_->ShowValues(beforeSeries_, Values(resultsBefore_.Sets[index]));
    chart_->ShowValues(afterSeries_, Values(resultsAfter_.Sets[index]));
}

void TResultsForm::DrawCell(QPainter& painter, int column, int row, const QRect& rect) {
    if (column < 1) return;
    const bool title = row == 0;
    // Only the title row and rows 4 and 5 of set columns are overpainted in the highlight colour;
    // column 0 and the sample rows keep the grid's look.
    const bool statistic = row == 4 || row == 5;
    if (!title && !statistic) return;
    painter.fillRect(rect, kHighlightCellColor);
    painter.setFont(samplesGrid_->RowFont(row));  // the titles in bold
    painter.setPen(title ? QColor(Qt::black) : QColor(Qt::white));
    // The 2-pixel offset matches the grid's text offset and ShownText elides to the same width the
    // grid used, so the text lands where the grid drew it.
    painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     samplesGrid_->ShownText(column, row));
}

void TResultsForm::OnExitClicked() {
    close();
}

void TResultsForm::ReleaseResults() {
    resultsBefore_.Sets.clear();
    resultsAfter_.Sets.clear();
}

// The comparison window is made once, with this form as parent, and placed beside it only then;
// later calls reuse it in its current place and hand it the current outlier rule.
void TResultsForm::ShowComparison(const std::vector<std::string>& files) {
    if (comparisonForm_ == nullptr) {
        comparisonForm_ = new TComparisonForm(ui_, this);
        comparisonForm_->PlaceNextTo(*this);
    }
    comparisonForm_->show();
    comparisonForm_->OpenFiles(files, outlierRule_);
}

void TResultsForm::closeEvent(QCloseEvent* event) {
    // The collections are emptied before the base class handles the close.
    ReleaseResults();
    QWidget::closeEvent(event);
}

}  // namespace kalvona::analyzer
