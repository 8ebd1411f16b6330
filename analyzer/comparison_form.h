// The comparison window: several results documents in one chart of load against buffers
// (comparison_chart.h), beside the main form. It reads its documents when asked and tells
// the user, in one message, which of them it left out and what the analysis warned about.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "analyzer/comparison_chart.h"
#include "analyzer/comparison_table.h"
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

  private:
    platform::UserInterface* ui_;
    TComparisonChart* chart_;
    TComparisonTable table_;
};

}  // namespace kalvona::analyzer
