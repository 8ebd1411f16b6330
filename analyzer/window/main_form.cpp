/*
 * The analyzer's main window: the constructor builds the buttons, the outlier menu, the chart and
 * the grid, and then calls FormCreate, which may open the document named on the command line. Both
 * open flows run StartOpen, then OpenDocument, which reads into ResultsBefore and ResultsAfter,
 * analyses ResultsAfter in GoBtnClick, fills the grid in DrawButtonClick and draws column 1
 * through StringGrid1SelectCell. Grid column c + 1 always stands for set c of both collections, so
 * the two must hold the same number of sets in the same order. The outlier rule and the last drawn
 * column are kept so that SetOutlierRule can analyse again and redraw the same set.
 */
#include "analyzer/window/main_form.h"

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

// The client area's size; setFixedSize below keeps the user from resizing the window.
constexpr int kClientWidth = 592;
constexpr int kClientHeight = 458;

QToolButton* MakeSpeedButton(QWidget* parent, const QString& caption, QRect geometry) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setAutoRaise(true);  // flat until the mouse is over it
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setGeometry(geometry);
    return button;
}

// Copies each result's Value in order, so chart point j + 1 is the set's j-th sample.
std::vector<double> Values(const TResultsSet& set) {
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(set.Count()));
    for (const TResult& result : set.Results) values.push_back(result.Value);
    return values;
}

}  // namespace

// With CustomizeWindowHint only the listed hints are shown: title, system menu, minimize and
// close, with no maximize button.
TMainForm1::TMainForm1(const std::string& firstArgument, platform::UserInterface* ui,
                       QWidget* parent, TOutlierRule rule)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      firstArgument_(firstArgument),
      ui_(ui),
      outlierRule_(rule) {
    InstallFontStandIns();
    setWindowTitle(QString::fromUtf8(kDesignCaption));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    move(212, 125);
    setFixedSize(kClientWidth, kClientHeight);

    SpeedButton1 = MakeSpeedButton(this, QStringLiteral("Open XML-file"), QRect(8, 424, 97, 29));
    SpeedButton3 = MakeSpeedButton(this, QStringLiteral("Exit"), QRect(496, 424, 93, 29));
    SpeedButton1->setToolTip(QStringLiteral("Open a results document saved by KalvonaCpuBench"));
    SpeedButton3->setToolTip(QStringLiteral("Close the analyzer"));
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { GetDataBtnClick(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });

    // The outlier rule: the form's own normal test, or the robust view beside it. A menu on
    // a button in the free space of the button row, so the form keeps its layout.
    OutliersButton = MakeSpeedButton(this, QString(), QRect(112, 424, 200, 29));
    // InstantPopup opens the menu on press; the button has no click action of its own.
    OutliersButton->setPopupMode(QToolButton::InstantPopup);
    OutliersButton->setToolTip(QStringLiteral(
        "Normal test: the analysis as stored, which removes nothing from most series; "
        "robust: removes samples more than 3.5 robust deviations above the median"));
    auto* menu = new QMenu(OutliersButton);
    // An action group is exclusive by default, so checking one rule unchecks the other.
    auto* group = new QActionGroup(menu);
    const std::pair<TOutlierRule, const char*> choices[] = {
        {TOutlierRule::Normal, "Normal distribution test (default)"},
        {TOutlierRule::Robust, "Robust: median and MAD (3.5 deviations)"}};
    for (const auto& [choice, caption] : choices) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setCheckable(true);
        action->setChecked(choice == outlierRule_);
        // The rule is stored as an int so that SetOutlierRule can find and check the matching
        // action.
        action->setData(static_cast<int>(choice));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { SetOutlierRule(choice); });
    }
    OutliersButton->setMenu(menu);
    OutliersButton->setText(QString::fromUtf8(
        outlierRule_ == TOutlierRule::Robust ? kRobustRuleCaption : kNormalRuleCaption));

    Chart1 = new TResultsChart(this);
    Chart1->setGeometry(4, 4, 585, 265);
    Chart1->setToolTip(
        QStringLiteral("Hold left mouse button to zoom in/out, hold right mouse button to move"));
    Series1 = Chart1->BeforeSeries();
    Series2 = Chart1->AfterSeries();

    StringGrid1 = new TStringGrid(this);
    StringGrid1->setGeometry(4, 268, 585, 148);
    StringGrid1->SetDefaultColWidth(140);
    StringGrid1->SetDefaultRowHeight(20);
    StringGrid1->SetColCount(2);
    StringGrid1->SetRowCount(7);
    StringGrid1->setFrameStyle(QFrame::Box | QFrame::Plain);  // flat, one thin line
    StringGrid1->setLineWidth(1);
    // Disabled until StartOpen enables it, so no cell can be selected before an open.
    StringGrid1->setEnabled(false);
    StringGrid1->setToolTip(QStringLiteral("Choose a column to draw diagrams"));
    QFont titleFont = StringGrid1->font();
    titleFont.setBold(true);
    StringGrid1->SetRowFont(0, titleFont);
    StringGrid1->SetOnDrawCell([this](QPainter& canvas, int column, int row, const QRect& rect) {
        StringGrid1DrawCell(canvas, column, row, rect);
    });
    connect(StringGrid1, &TStringGrid::SelectCell, this, [this](int column, int row) {
        // No error may leave a handler; what one raises is shown as the application shows
        // its errors, and the program goes on.
        try {
            StringGrid1SelectCell(column, row);
        } catch (const std::exception& error) {
            ShowMessage(error.what());
        }
    });

    // Description and pattern alternate, separated by "|".
    OpenDialogXML.filter = kOpenDialogFilter;
    OpenDialogXML.defaultExtension = "XML";

    // Called last, because it uses the grid and chart and may open a document.
    FormCreate();
}

TMainForm1::~TMainForm1() = default;

platform::UserInterface& TMainForm1::Ui() const {
    // A null ui_ is resolved again at every call rather than once in the constructor.
    return ui_ != nullptr ? *ui_ : platform::CurrentUserInterface();
}

void TMainForm1::ShowMessage(const std::string& text) const {
    Ui().ShowMessage(text, kApplicationTitle, platform::MessageIcon::None);
}

void TMainForm1::FormCreate() {
    for (int row = 0; row < static_cast<int>(kRowTitles.size()); ++row)
        StringGrid1->SetCells(0, row, QString::fromUtf8(kRowTitles[static_cast<std::size_t>(row)]));

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kFormColor);
    palette.setColor(QPalette::Button, kFormColor);
    setPalette(palette);
    setAutoFillBackground(true);
    StringGrid1->SetColor(kGridColor);
    StringGrid1->SetFixedColor(kFixedColor);

    // ResultsBefore and ResultsAfter are members and exist from here on.
    Chart1->SetAnimatedZoom(true);

    // Errors from this open are caught and shown inside OpenXMLFile, so construction does not
    // throw.
    if (!firstArgument_.empty()) OpenXMLFile();
}

// Because the collections are emptied first, a cancelled or failed open leaves no sets, and
// selecting a column then draws nothing.
void TMainForm1::StartOpen() {
    StringGrid1->setEnabled(true);
    Chart1->ClearSeries(Series1);
    Chart1->ClearSeries(Series2);
    ResultsBefore.Sets.clear();
    ResultsAfter.Sets.clear();
}

void TMainForm1::GetDataBtnClick() {
    // Declared outside the try block so that the comparison window still gets every chosen file
    // when opening the first one fails.
    std::vector<std::string> chosen;
    try {
        StartOpen();
        OpenDialogXML.title = kOpenDialogTitle;
        chosen = Ui().GetOpenFileNames(OpenDialogXML);
        // A cancelled dialog returns after StartOpen has already cleared the chart and the data.
        if (chosen.empty()) return;
        // The names are the system's bytes, kept as they are (they need not be UTF-8).
        const std::filesystem::path path(chosen.front());
        // The next dialog starts where this one ended.
        OpenDialogXML.initialDirectory = std::filesystem::absolute(path).parent_path().string();
        std::error_code error;
        // The error_code overload does not throw; a path that does not exist is skipped without a
        // message.
        if (std::filesystem::exists(path, error)) OpenDocument(chosen.front());
    } catch (...) {
        ShowOpenError();
    }
    if (chosen.size() > 1) ShowComparison(chosen);
}

void TMainForm1::OpenXMLFile() {
    try {
        StartOpen();
        OpenDialogXML.title = kOpenDialogTitle;
        OpenDocument(firstArgument_);
    } catch (...) {
        ShowOpenError();
    }
}

// Rethrows the exception currently being handled, so it must only be called from inside a catch
// block; called elsewhere, the bare throw ends the program.
void TMainForm1::ShowOpenError() {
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

void TMainForm1::OpenDocument(const std::string& path) {
    // The lambda passed to ReadResultsFile sets the caption to the prefix plus the file's readable
    // name.
    ReadResultsFile(path, ResultsBefore, ResultsAfter, [&] {
        setWindowTitle(QString::fromUtf8(kOpenedCaptionPrefix) +
                       platform::ReadableFileName(std::filesystem::path(path).filename().native()));
    });
    GoBtnClick();
    // Column 1 is set 0, so the chart shows the first set after every open.
    StringGrid1SelectCell(1, 1);
}

void TMainForm1::GoBtnClick() {
    // Analyses ResultsAfter in place; any text the analysis reports is shown as a message box.
    AnalyseResults(
        ResultsAfter, [this](const std::string& text) { ShowMessage(text); }, outlierRule_);
    DrawButtonClick();
}

void TMainForm1::SetOutlierRule(TOutlierRule rule) {
    outlierRule_ = rule;
    OutliersButton->setText(
        QString::fromUtf8(rule == TOutlierRule::Robust ? kRobustRuleCaption : kNormalRuleCaption));
    for (QAction* action : OutliersButton->menu()->actions())
        action->setChecked(action->data().toInt() == static_cast<int>(rule));
    // With no document open, only the caption and the checks change.
    if (ResultsBefore.Sets.empty()) return;
    // Analysed afresh from the samples as read.
    ResultsAfter.Sets.clear();
    // Restores the samples as read, so the new rule starts from the original data instead of what
    // the previous rule left.
    for (const TResultsSet& set : ResultsBefore.Sets) ResultsAfter.Sets.push_back(set);
    try {
        GoBtnClick();
        // Redraws the column that was showing before the rule changed.
        StringGrid1SelectCell(drawnColumn_, 1);
    } catch (const std::exception& error) {
        ShowMessage(error.what());
    }
}

void TMainForm1::DrawButtonClick() {
    try {
        for (int c = 0; c < std::ssize(ResultsBefore.Sets); ++c) {
            // The column count follows the set index, so it ends at the number of sets plus one
            // for the titles column; with no sets it stays as it was.
            StringGrid1->SetColCount(c + 2);
            const TResultsSet& before = ResultsBefore.Sets[c];
            const TResultsSet& after = ResultsAfter.Sets[c];
            const int n = after.Count();
            // Six texts fill rows 0 to 5 of the set's column.
            const std::array<QString, 6> texts = GridColumnTexts(before, after);
            for (int row = 0; row < static_cast<int>(texts.size()); ++row)
                StringGrid1->SetCells(c + 1, row, texts[static_cast<std::size_t>(row)]);
            // Rows are added, never taken away: rows below this document's longest set
            // keep what an earlier document wrote there.
            if (StringGrid1->RowCount() < n + kFirstSampleRow)
                StringGrid1->SetRowCount(n + kFirstSampleRow);
            // Sample rows are numbered from 1 in column 0; for example, three samples left after
            // the analysis write "1", "2" and "3" starting at kFirstSampleRow.
            for (int j = 0; j < n; ++j) {
                StringGrid1->SetCells(0, kFirstSampleRow + j, QString::number(j + 1));
                StringGrid1->SetCells(c + 1, kFirstSampleRow + j,
                                      FormatGridNumber(after.Results[j].Value));
            }
        }
    } catch (...) {
        // Whatever fails while filling the grid is reported only as the fixed "open first"
        // message.
        ShowMessage(kOpenFirst);
    }
}

void TMainForm1::StringGrid1SelectCell(int aCol, int /*aRow*/) {
    // Grid column 1 maps to set 0; column 0, the titles, gives -1 and draws nothing.
    const int index = aCol - 1;
    // Recorded even when the column has no set, so SetOutlierRule redraws whatever column was last
    // chosen.
    drawnColumn_ = aCol;
    if (index < 0 || index >= std::ssize(ResultsBefore.Sets) ||
        index >= std::ssize(ResultsAfter.Sets))
        return;
    Chart1->ShowValues(Series1, Values(ResultsBefore.Sets[index]));
    Chart1->ShowValues(Series2, Values(ResultsAfter.Sets[index]));
}

void TMainForm1::StringGrid1DrawCell(QPainter& canvas, int aCol, int aRow, const QRect& rect) {
    // Only the title row and rows 4 and 5 outside column 0 are painted here; every other cell is
    // left untouched by this handler.
    if (aCol < 1) return;
    const bool title = aRow == 0;
    const bool statistic = aRow == 4 || aRow == 5;
    if (!title && !statistic) return;
    canvas.fillRect(rect, kHighlightCellColor);
    canvas.setFont(StringGrid1->RowFont(aRow));  // the titles in bold
    // Black text on the title row, white on rows 4 and 5, both over the highlight colour.
    canvas.setPen(title ? QColor(Qt::black) : QColor(Qt::white));
    // A 2-pixel inset from the cell's top-left corner.
    canvas.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    StringGrid1->ShownText(aCol, aRow));
}

void TMainForm1::SpeedButton3Click() {
    // close() delivers a closeEvent, which runs FormClose.
    close();
}

void TMainForm1::FormClose() {
    ResultsBefore.Sets.clear();
    ResultsAfter.Sets.clear();
}

void TMainForm1::ShowComparison(const std::vector<std::string>& files) {
    // Created once as a child of this form, then shown again and reused for later multi-file
    // opens.
    if (ComparisonForm1 == nullptr) {
        ComparisonForm1 = new TComparisonForm(ui_, this);
        ComparisonForm1->PlaceNextTo(*this);
    }
    ComparisonForm1->show();
    // The window is shown before the files are opened in it.
    ComparisonForm1->OpenFiles(files, outlierRule_);
}

void TMainForm1::closeEvent(QCloseEvent* event) {
    // The collections are emptied before the base handler runs.
    FormClose();
    QWidget::closeEvent(event);
}

}  // namespace kalvona::analyzer
