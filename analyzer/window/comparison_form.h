// The comparison window: several results documents in one chart of load against buffers
// (comparison_chart.h), beside the main form, with a choice of the chart's view (load above
// the empty test; from the benchmark's JSON the sound's share, the sound time against voices
// or the cost per voice by mixer setting) and, when any document's
// JSON tells it, a table of the cost per voice by device, mixer setting and mode. It reads its
// documents when asked and tells the user, in one message, which of them it left out and what
// the analysis warned about.
#pragma once

#include <QComboBox>
#include <QMargins>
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

    // Puts the window beside `window` (window_placement.h), wholly on the screen that shows
    // it and no larger than that screen's available area.
    void PlaceNextTo(const QWidget& window);

    const TComparisonTable& Table() const { return table_; }
    TComparisonChart* Chart() const { return chart_; }
    QComboBox* ViewBox() const { return view_; }
    QTableWidget* CostTable() const { return costs_; }
    // Each set against the baseline's (the first document): change and verdict.
    QTableWidget* ChangeTable() const { return changes_; }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FillCostTable();
    void FillChangeTable();
    // Makes the window at least `height` high, and its frame wholly inside its screen's
    // available area.
    void GrowTo(int height);
    // What the window manager's frame adds around `window`, or `foreseen` while unknown.
    static QMargins Margins(const QWidget& window, const QMargins& foreseen);

    platform::UserInterface* ui_;
    QComboBox* view_;
    TComparisonChart* chart_;
    QTableWidget* costs_;
    QTableWidget* changes_;
    TComparisonTable table_;
    // The frame's margins as the window it was placed beside has them, for while this one
    // has no frame yet.
    QMargins frameMargins_;
    // Placed with the frame foreseen, to be fitted again once the window manager framed it.
    bool framePending_ = false;
};

}  // namespace kalvona::analyzer
