/*
 * Builds and runs the comparison window: a view selector over the comparison chart, with two
 * tables below it that stay hidden until they have rows. OpenFiles reads the documents into
 * table_, redraws the chart in the selected view, fills the cost table from the voice costs and
 * the change table from the rows with a change, then warns once if reading produced a message.
 * Changing the view only redraws the chart from the stored table_. Each table that appears grows
 * the window by its own height so the chart keeps its room. Placement beside another window
 * borrows that window's frame margins until this one's frame is known, then fits once more after
 * the first expose.
 */
#include "analyzer/window/comparison_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "analyzer/window/results_form.h"
#include "analyzer/window/window_placement.h"

namespace kalvona::analyzer {
namespace {

// The starting client size; each table that appears adds its height on top of kHeight.
constexpr int kWidth = 760;
constexpr int kHeight = 458;  // the main form's height
constexpr int kGap = 8;       // between the main form and this window

// The cost table's columns.
const char* const kCostColumns[] = {"Mode",     "µs per voice", "95 % interval",  "Voices per core",
                                    "Fixed µs", "Counts",       "Mixer settings", "Device",
                                    "Machine"};

// The change table's columns.
const char* const kChangeColumns[] = {"Document", "Mode",          "Buffers",
                                      "Change %", "95 % interval", "Verdict"};

// A read-only table with `columns`, hidden until it has rows.
template <std::size_t N>
QTableWidget* MakeTable(const char* const (&columns)[N], QWidget* parent, const char* tip) {
    // Zero rows and N columns, with N taken from the array's length, so the header labels and the
    // column count always agree.
    auto* table = new QTableWidget(0, static_cast<int>(N), parent);
    QStringList headers;
    for (const char* column : columns) headers << QString::fromUtf8(column);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    // Row height is the font's height plus 6 pixels; the Fill methods size each table from this
    // height.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setToolTip(QString::fromUtf8(tip));
    // Hidden here; FillCostTable and FillChangeTable show a table only once it has rows.
    table->hide();
    return table;
}

// The available area of the screen that shows `window`; empty without a screen.
QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    // A widget that has not been shown may have no screen, so the primary screen stands in; with
    // neither, the area is empty and callers skip fitting.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The chart's view of the box's entry `index`, in the box's order.
TComparisonChart::View ViewAt(int index) {
    using View = TComparisonChart::View;
    // Must follow the order of the items added to view_ in the constructor; an index outside 0 to
    // 3, such as -1 from an empty box, gives AboveEmpty.
    constexpr View kViews[] = {View::AboveEmpty, View::Sound, View::Voices, View::Settings};
    return index >= 0 && index < 4 ? kViews[index] : View::AboveEmpty;
}

// The C locale gives a dot and no group separators whatever the user's locale, e.g. 1234.56 with
// one decimal gives "1234.6".
QString Fixed(double value, int decimals) {
    return QLocale::c().toString(value, 'f', decimals);
}

}  // namespace

TComparisonForm::TComparisonForm(platform::UserInterface* ui, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(ui) {
    // The title counts 0 files until OpenFiles sets the real count.
    setWindowTitle(QString::fromUtf8(kComparisonCaption).arg(0));
    resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(8, 6, 8, 0);
    auto* label = new QLabel(QStringLiteral("View:"), this);
    view_ = new QComboBox(this);
    view_->addItem(QStringLiteral("Load above the empty test"));
    view_->addItem(QStringLiteral("Sound % (from the benchmark's JSON)"));
    view_->addItem(QStringLiteral("Sound time against voices (from the JSON)"));
    view_->addItem(QStringLiteral("Cost per voice by mixer setting (from the JSON)"));
    view_->setToolTip(QStringLiteral(
        "Load above the empty test: each test's mean after the analysis minus its document's "
        "empty test, with the standard deviation as error bar.\nSound %: the share of the "
        "machine the mixer, audio thread, sound server and interrupts took during each test, "
        "read from the JSON the benchmark saved beside the document (--json).\nSound time "
        "against voices: processor µs per second of the mixer, audio thread and sound server "
        "for each voice count, the line fitted to the counts whose mixer kept up with its 95 % "
        "band, the counts it fell behind at crossed out, and the measured capacity.\nCost per "
        "voice by mixer setting: each setting's and mode's cost per voice with its 95 % "
        "interval and its change against the first setting."));
    label->setBuddy(view_);
    bar->addWidget(label);
    bar->addWidget(view_);
    bar->addStretch();
    layout->addLayout(bar);
    chart_ = new TComparisonChart(this);
    // Stretch 1 gives the chart all spare height, while the tables keep the fixed heights the Fill
    // methods set.
    layout->addWidget(chart_, 1);
    costs_ = MakeTable(kCostColumns, this,
                       "Cost per voice from the benchmark's JSON: processor µs per second of "
                       "sound for each voice (1,000,000 = one processor), fitted over the run's "
                       "buffer counts; * marks voices per core projected beyond the largest "
                       "count measured");
    layout->addWidget(costs_);
    changes_ = MakeTable(kChangeColumns, this,
                         "Each test's mean after the analysis against the first document's test "
                         "of the same mode and buffers: the change, its 95 % interval (allowing "
                         "for readings that follow each other and a 10 % spread between "
                         "separate runs) and whether it is significant");
    layout->addWidget(changes_);
    // Switching the view redraws from the stored table_ without reading the files again; before
    // OpenFiles it draws an empty table.
    connect(view_, &QComboBox::currentIndexChanged, this,
            [this](int index) { chart_->ShowTable(table_, ViewAt(index)); });
}

void TComparisonForm::FillCostTable() {
    // One row per voice cost; an invalid row shows its reason in the cost column and leaves the
    // interval and fixed cost empty.
    costs_->setRowCount(static_cast<int>(table_.voiceCosts.size()));
    for (int r = 0; r < costs_->rowCount(); ++r) {
        const TVoiceCostRow& cost = table_.voiceCosts[static_cast<std::size_t>(r)];
        QString perCore;
        // Voices per core appears only for a valid, finite value, rounded to a whole number and
        // marked " *" when projected, e.g. 412.6 projected gives "413 *".
        if (cost.valid && std::isfinite(cost.voicesPerCore))
            perCore =
                Fixed(cost.voicesPerCore, 0) + (cost.projected ? QStringLiteral(" *") : QString());
        const QString cells[] = {
            cost.mode,
            cost.valid ? Fixed(cost.costPerVoiceUs, 2) : cost.reason,
            cost.valid ? Fixed(cost.intervalLowUs, 1) + QStringLiteral(" to ") +
                             Fixed(cost.intervalHighUs, 1)
                       : QString(),
            perCore,
            cost.valid ? Fixed(cost.fixedCostUs, 1) : QString(),
            QString::number(cost.points),
            cost.setting.isEmpty() ? QStringLiteral("(as the device opens)") : cost.setting,
            cost.device,
            cost.machine,
        };
        for (int c = 0; c < costs_->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Columns 1 to 5 are numbers and are right-aligned, but only in valid rows, so an
            // invalid row's reason stays left-aligned.
            if (c >= 1 && c <= 5 && cost.valid)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            costs_->setItem(r, c, item);
        }
    }
    costs_->resizeColumnsToContents();
    costs_->setVisible(!table_.voiceCosts.empty());
    // isVisibleTo(this) rather than isVisible(), since the form itself may not be shown yet.
    if (costs_->isVisibleTo(this)) {
        // At most 5 rows are shown and the rest scroll; the height adds header, both frame edges,
        // the rows and room for a horizontal scroll bar, e.g. 3 rows of 20 pixels add 60 to those
        // fixed parts.
        const int rows = std::min(costs_->rowCount(), 5);
        costs_->setFixedHeight(costs_->horizontalHeader()->height() + 2 * costs_->frameWidth() +
                               rows * costs_->verticalHeader()->defaultSectionSize() +
                               costs_->horizontalScrollBar()->sizeHint().height());
        // The chart keeps the height it has without the table.
        GrowTo(kHeight + costs_->height());
    }
}

void TComparisonForm::FillChangeTable() {
    // Pointers into table_.rows, which does not change while the table is filled.
    std::vector<const TComparisonRow*> compared;
    for (const TComparisonRow& row : table_.rows)
        if (row.change) compared.push_back(&row);
    changes_->setRowCount(static_cast<int>(compared.size()));
    // Prefixes "+" to non-negative values, while negatives carry their own sign, e.g. 4.26 gives
    // "+4.3" and -4.26 gives "-4.3".
    const auto percent = [](double value) {
        return (value >= 0 ? QStringLiteral("+") : QString()) + Fixed(value, 1);
    };
    for (int r = 0; r < changes_->rowCount(); ++r) {
        const TComparisonRow& row = *compared[static_cast<std::size_t>(r)];
        const QString cells[] = {
            QString::fromStdString(row.file),
            row.mode,
            QString::number(row.buffers),
            percent(row.change->percent),
            percent(row.change->lowPercent) + QStringLiteral(" to ") +
                percent(row.change->highPercent),
            QString::fromUtf8(VerdictText(row.change->significant)),
        };
        for (int c = 0; c < changes_->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The buffers, change and interval columns are right-aligned.
            if (c >= 2 && c <= 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            changes_->setItem(r, c, item);
        }
    }
    changes_->resizeColumnsToContents();
    changes_->setVisible(!compared.empty());
    if (changes_->isVisibleTo(this)) {
        const int rows = std::min(changes_->rowCount(), 5);
        changes_->setFixedHeight(changes_->horizontalHeader()->height() +
                                 2 * changes_->frameWidth() +
                                 rows * changes_->verticalHeader()->defaultSectionSize() +
                                 changes_->horizontalScrollBar()->sizeHint().height());
        // The cost table's height counts too when it is shown, so the window holds both tables
        // over the chart's kHeight; GrowTo never shrinks it.
        const int wanted =
            kHeight + (costs_->isVisibleTo(this) ? costs_->height() : 0) + changes_->height();
        GrowTo(wanted);
    }
}

void TComparisonForm::PlaceNextTo(const QWidget& window) {
    // Without a screen area the window keeps its size and position.
    const QRect available = AvailableArea(window);
    if (available.isEmpty()) return;
    // This window has no frame before it is shown, so the other window's frame margins stand in
    // for its own.
    frameMargins_ = Margins(window, QMargins());
    // PlaceBeside works on frames: the other window's frame and this window's size grown by the
    // same margins, kGap apart, inside the available area.
    const QRect frame = PlaceBeside(window.geometry().marginsAdded(frameMargins_), available,
                                    size().grownBy(frameMargins_), kGap);
    // The client area: where the frame lands is then up to the window manager's margins.
    setGeometry(frame.marginsRemoved(frameMargins_));
    // Tells event() to watch for the first expose, when the real frame is known.
    framePending_ = true;
}

bool TComparisonForm::event(QEvent* event) {
    // Once shown, the window's native window tells when it is first on the screen.
    if (event->type() == QEvent::Show && framePending_ && windowHandle() != nullptr)
        windowHandle()->installEventFilter(this);
    return QWidget::event(event);
}

bool TComparisonForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && framePending_ &&
        windowHandle()->isExposed()) {
        // Framed by now: the frame the window manager gave may differ from the one foreseen
        // (another border, a grip below, or none known yet), so the window is fitted to the
        // screen once more.
        framePending_ = false;
        windowHandle()->removeEventFilter(this);
        // Deferred to the event loop so the expose is handled first; GrowTo with the current
        // height keeps the size but moves the frame back inside the screen with the margins now
        // known.
        QTimer::singleShot(0, this, [this] { GrowTo(height()); });
    }
    return QWidget::eventFilter(watched, event);
}

QMargins TComparisonForm::Margins(const QWidget& window, const QMargins& foreseen) {
    // The native window knows the frame before the widget hears of it.
    const QMargins margins =
        window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
    // Null margins count as not yet known, so the foreseen margins are used.
    return margins.isNull() ? foreseen : margins;
}

void TComparisonForm::GrowTo(int height) {
    const QRect available = AvailableArea(*this);
    // Without a screen area it can only grow, with nothing to fit inside.
    if (available.isEmpty()) {
        if (this->height() < height) resize(width(), height);
        return;
    }
    // Until the window manager has framed the window, the frame it will get.
    const QMargins margins = Margins(*this, frameMargins_);
    QRect client = geometry();
    // Never shrinks: the taller of the wanted and the current height.
    client.setHeight(std::max(height, client.height()));
    const QRect frame = KeepInside(client.marginsAdded(margins), available);
    // setGeometry takes the client area, so the margins come off again; the call is skipped when
    // the frame is already where it would go.
    if (frame != geometry().marginsAdded(margins)) setGeometry(frame.marginsRemoved(margins));
}

void TComparisonForm::OpenFiles(const std::vector<std::string>& files, TOutlierRule rule) {
    // Replaces the previous table wholly; no baseline is passed, so ReadComparison's default
    // applies.
    table_ = ReadComparison(files, rule);
    setWindowTitle(QString::fromUtf8(kComparisonCaption).arg(files.size()));
    // The chart is drawn in whichever view the box currently shows.
    chart_->ShowTable(table_, ViewAt(view_->currentIndex()));
    FillCostTable();
    FillChangeTable();
    const std::string message = ComparisonMessage(table_);
    // An empty message means every file was read without warnings, so nothing is shown.
    if (message.empty()) return;
    platform::UserInterface& ui = ui_ != nullptr ? *ui_ : platform::CurrentUserInterface();
    ui.ShowMessage(message, kApplicationTitle, platform::MessageIcon::Warning);
}

}  // namespace kalvona::analyzer
