// The comparison window: several results documents in one chart of load against buffers
// (comparison_chart.h), beside the main form, with a choice of the chart's view (load above
// the empty test; from the benchmark's JSON the sound's share, the sound time against voices
// or the cost per voice by mixer setting) and, when any document's
// JSON tells it, a table of the cost per voice by device, mixer setting and mode. It reads its
// documents when asked and tells the user, in one message, which of them it left out and what
// the analysis warned about.
#pragma once

#include <QComboBox>
#include <QTableWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "analyzer/compare/comparison_table.h"
#include "analyzer/window/comparison_chart.h"
#include "platform/ui/user_interface.h"

namespace kalvona::analyzer {

inline constexpr const char* kComparisonCaption = "Kalvona: Data Analyzer - comparison of %1 files";

class TComparisonForm : public QWidget {
    Q_OBJECT

  public:
    // `ui`: where the message goes; nullptr means CurrentUserInterface() at each use.
    explicit TComparisonForm(platform::UserInterface* ui = nullptr, QWidget* parent = nullptr);

    // Reads, analyses and draws `files`; then, when any was left out or the analysis warned,
    // shows one message naming them.
    void OpenFiles(const std::vector<std::string>& files, TOutlierRule rule = TOutlierRule::Normal);

    const TComparisonTable& Table() const { return table_; }
    TComparisonChart* Chart() const { return chart_; }
    QComboBox* ViewBox() const { return view_; }
    QTableWidget* CostTable() const { return costs_; }
    // Each set against the baseline's (the first document): change and verdict.
    QTableWidget* ChangeTable() const { return changes_; }

  private:
    void FillCostTable();
    void FillChangeTable();

    platform::UserInterface* ui_;
    QComboBox* view_;
    TComparisonChart* chart_;
    QTableWidget* costs_;
    QTableWidget* changes_;
    TComparisonTable table_;
};

}  // namespace kalvona::analyzer
