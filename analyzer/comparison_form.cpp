/*
 * A top-level window that holds only the comparison chart and is filled on demand. OpenFiles reads
 * and analyses the files into the stored table, puts the file count in the title, redraws the
 * chart, and raises one warning when anything was left out or warned.
 */
#include "analyzer/comparison_form.h"

#include <QVBoxLayout>

#include "analyzer/main_form.h"

namespace kalvona::analyzer {
namespace {

constexpr int kWidth = 760;
constexpr int kHeight = 458;  // the main form's height

}  // namespace

TComparisonForm::TComparisonForm(platform::UserInterface* ui, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(ui) {
    setWindowTitle(QString::fromUtf8(kComparisonCaption).arg(0));
    resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chart_ = new TComparisonChart(this);
    chart_->setToolTip(QStringLiteral(
        "Each test's mean after the analysis minus its document's empty test, with the "
        "standard deviation as error bar; the empty tests' own means as their own lines"));
    layout->addWidget(chart_);
}

void TComparisonForm::OpenFiles(const std::vector<std::string>& files, TOutlierRule rule) {
    table_ = ReadComparison(files, rule);
    setWindowTitle(QString::fromUtf8(kComparisonCaption).arg(files.size()));
    chart_->ShowTable(table_);
    const std::string message = ComparisonMessage(table_);
    if (message.empty()) return;
    // The fallback is looked up on every call, so a null ui_ follows whichever interface is
    // current at that moment.
    platform::UserInterface& ui = ui_ != nullptr ? *ui_ : platform::CurrentUserInterface();
    ui.ShowMessage(message, kApplicationTitle, platform::MessageIcon::Warning);
}

}  // namespace kalvona::analyzer
