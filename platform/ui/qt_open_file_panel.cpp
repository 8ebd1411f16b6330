#include "platform/ui/qt_open_file_panel.h"

#include <QAbstractProxyModel>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ui/native_file_list.h"
#include "platform/ui/native_file_name.h"

namespace kalvona::platform {
namespace {

// The panel's widgets, and the view the panel changes them through.
class PanelWidget final : public QWidget, public OpenFilePanelView {
  public:
    PanelWidget(const OpenFilePanel& panel, QFileDialog* dialog)
        : QWidget(dialog), dialog_(dialog) {
        setObjectName(kOpenFilePanelObjectName);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        option_ = new QCheckBox(QString::fromStdString(panel.OptionCaption()), this);
        grid->addWidget(option_, 0, 0, 1, 2);
        const QString initialText = QString::fromStdString(panel.InitialLineText());
        int row = 1;
        for (const std::string& label : panel.LineLabels()) {
            auto* caption = new QLabel(QString::fromStdString(label), this);
            auto* text = new QLabel(initialText, this);
            // Long texts (a long byte count, a long format name) may be copied from the panel.
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(caption, row, 0);
            grid->addWidget(text, row, 1);
            lines_.push_back({caption, text});
            ++row;
        }
        grid->setColumnStretch(1, 1);
    }

    void SetLineText(std::size_t line, const std::string& text) override {
        if (line < lines_.size()) lines_[line].text->setText(QString::fromStdString(text));
    }
    void SetLinesEnabled(bool enabled) override {
        for (const Line& line : lines_) {
            line.caption->setEnabled(enabled);
            line.text->setEnabled(enabled);
        }
    }
    void SetOptionEnabled(bool enabled) override { option_->setEnabled(enabled); }
    // As before any selection: every text at the panel's initial text, enabled.
    void Clear(const OpenFilePanel& panel) {
        const QString initialText = QString::fromStdString(panel.InitialLineText());
        for (const Line& line : lines_) line.text->setText(initialText);
        SetLinesEnabled(true);
    }
    bool OptionChecked() const override { return option_->isChecked(); }
    void SetOpenEnabled(bool enabled) override {
        const auto* buttons = dialog_->findChild<QDialogButtonBox*>();
        if (buttons == nullptr) return;
        if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) open->setEnabled(enabled);
    }

  private:
    struct Line {
        QLabel* caption;
        QLabel* text;
    };
    QFileDialog* dialog_;
    QCheckBox* option_ = nullptr;
    std::vector<Line> lines_;
};

// The file name field of Qt's own dialog.
QLineEdit* FileNameEdit(const QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return name != nullptr ? name : dialog.findChild<QLineEdit*>();
}

// `name` in `folder`, both as bytes or both as text.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}
QString InFolder(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The bytes `path` names, asked of the dialog that knows what its list showed.
std::string NativePathIn(const QFileDialog& dialog, const QString& path) {
    if (const auto* panelDialog = dynamic_cast<const PanelFileDialog*>(&dialog))
        return panelDialog->NativePath(path);
    return NativeFileName(path);
}

}  // namespace

std::string PanelFileDialog::NativePath(const QString& path) const {
    const QString clean = QDir::cleanPath(path);
    for (const Picked& picked : picked_) {
        if (QDir::cleanPath(picked.path) == clean) return picked.bytes;
    }
    return NativeFileName(path);
}

bool PanelFileDialog::Refused(const QString& path) const {
    // Folders are entered, not answered: only files are the panel's to refuse. The panel is
    // asked about the file's own bytes, which need not be UTF-8.
    if (panel_ == nullptr) return false;
    const std::string native = NativePath(path);
    std::error_code error;
    return std::filesystem::is_regular_file(native, error) && !panel_->Accepts(native);
}

void PanelFileDialog::SetPanel(OpenFilePanel* panel) {
    panel_ = panel;
    if (panel_ == nullptr) return;
    InstallNativeList();
    // Qt's dialog enables Open itself whenever the typed name or the selection changes; these
    // connections are made after its own, so they have the last word.
    if (QLineEdit* name = FileNameEdit(*this)) {
        connect(name, &QLineEdit::textChanged, this, [this] { UpdateOpenButton(); });
        // A typed name is highlighted in the list, and only it.
        connect(name, &QLineEdit::textEdited, this, [this] { FollowTypedNames(); });
    }
    connect(this, &QFileDialog::currentChanged, this, [this] { UpdateOpenButton(); });
}

void PanelFileDialog::UpdateOpenButton() {
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) return;
    // Qt greys Open for a name it cannot find by its UTF-8 spelling; a file that exists by
    // its own bytes may be opened all the same, unless the panel refuses it.
    bool byBytes =
        fileMode() == QFileDialog::ExistingFile || fileMode() == QFileDialog::ExistingFiles;
    for (const QString& path : chosen) {
        if (Refused(path)) {
            if (auto* buttons = findChild<QDialogButtonBox*>()) {
                if (QPushButton* open = buttons->button(QDialogButtonBox::Open))
                    open->setEnabled(false);
            }
            return;
        }
        std::error_code error;
        byBytes = byBytes && std::filesystem::is_regular_file(NativePath(path), error);
    }
    if (!byBytes) return;
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
        if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) open->setEnabled(true);
    }
}

void PanelFileDialog::InstallNativeList() {
    // Qt's dialog keeps its list and its detail view on pages of one stack; the list of our
    // own takes two more pages and is shown whenever Qt would show one of its own.
    auto* stack = findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* qtModel = findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
    if (stack == nullptr || qtModel == nullptr || nativeModel_ != nullptr) return;
    nativeModel_ = new NativeFileListModel(this);
    nativeModel_->SetIconProvider(iconProvider());
    auto* selection = new QItemSelectionModel(nativeModel_, this);
    const auto selectionMode = fileMode() == QFileDialog::ExistingFiles
                                   ? QAbstractItemView::ExtendedSelection
                                   : QAbstractItemView::SingleSelection;
    const auto page = [stack](QAbstractItemView* view) {
        auto* widget = new QWidget(stack);
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        stack->addWidget(widget);
        return widget;
    };

    auto* detail = new QTreeView;
    detail->setObjectName(kNativeDetailViewObjectName);
    detail->setModel(nativeModel_);
    detail->setSelectionModel(selection);
    detail->setRootIsDecorated(false);
    detail->setItemsExpandable(false);
    detail->setUniformRowHeights(true);
    detail->setSortingEnabled(true);
    detail->sortByColumn(0, Qt::AscendingOrder);
    detail->setTextElideMode(Qt::ElideMiddle);
    detail->setSelectionBehavior(QAbstractItemView::SelectRows);
    detail->setSelectionMode(selectionMode);
    detail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (const auto* qtDetail = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        for (int column = 0; column < nativeModel_->columnCount(); ++column)
            detail->header()->resizeSection(column, qtDetail->header()->sectionSize(column));
    }
    nativeDetailPage_ = page(detail);

    auto* list = new QListView;
    list->setObjectName(kNativeListViewObjectName);
    list->setModel(nativeModel_);
    list->setSelectionModel(selection);
    list->setViewMode(QListView::ListMode);
    list->setResizeMode(QListView::Adjust);
    list->setWrapping(true);
    list->setTextElideMode(Qt::ElideMiddle);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(selectionMode);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    nativeListPage_ = page(list);

    detail->installEventFilter(this);
    list->installEventFilter(this);

    connect(stack, &QStackedWidget::currentChanged, this, [this] { FollowViewMode(); });
    FollowViewMode();

    connect(selection, &QItemSelectionModel::selectionChanged, this,
            [this] { NativeSelectionChanged(); });
    // The current entry, file or folder, is told as Qt's own list tells it; the panel asks
    // NativePath for its bytes.
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const NativeFileEntry* entry = nativeModel_->Entry(current);
                if (entry == nullptr || readingNativeList_) return;
                emit currentChanged(InFolder(directory().absolutePath(), entry->text));
            });
    connect(detail, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { NativeActivated(index); });
    connect(list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { NativeActivated(index); });

    // Read again whenever the folder, the filter or the folder's entries change.
    auto* watcher = new QFileSystemWatcher(this);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { ReadNativeList(); });
    connect(qtModel, &QFileSystemModel::rootPathChanged, this, [this, watcher] {
        if (!watcher->directories().isEmpty()) watcher->removePaths(watcher->directories());
        watcher->addPath(directory().absolutePath());
        ReadNativeList();
    });
    connect(this, &QFileDialog::filterSelected, this, [this] { ReadNativeList(); });
    watcher->addPath(directory().absolutePath());
    ReadNativeList();
}

bool PanelFileDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (event->type() != QEvent::KeyPress || view == nullptr || view->model() != nativeModel_ ||
        nativeModel_ == nullptr) {
        return QFileDialog::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && view->currentIndex().isValid()) {
        NativeActivated(view->currentIndex());
        return true;
    }
    if (key == Qt::Key_Backspace) {
        if (auto* up = findChild<QToolButton*>(QStringLiteral("toParentButton"))) up->click();
        return true;
    }
    return QFileDialog::eventFilter(watched, event);
}

void PanelFileDialog::FollowViewMode() {
    auto* stack = findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    if (stack == nullptr || stack->currentWidget() == nullptr) return;
    // Qt's pages: "page" holds its list view, "page_2" its detail view.
    const QString shown = stack->currentWidget()->objectName();
    if (shown == u"page") stack->setCurrentWidget(nativeListPage_);
    if (shown == u"page_2") stack->setCurrentWidget(nativeDetailPage_);
}

void PanelFileDialog::ReadNativeList() {
    if (nativeModel_ == nullptr) return;
    const std::string folder = NativeFileName(directory().absolutePath());
    auto* selection = findChild<QTreeView*>(kNativeDetailViewObjectName)->selectionModel();
    // The same folder read again keeps the user's pick; another folder starts afresh.
    std::vector<std::string> kept;
    if (folder == nativeDirectory_) {
        for (const QModelIndex& index : selection->selectedRows())
            if (const NativeFileEntry* entry = nativeModel_->Entry(index))
                kept.push_back(entry->bytes);
    }
    nativeDirectory_ = folder;
    readingNativeList_ = true;
    nativeModel_->SetEntries(
        ReadNativeEntries(folder, NameFilterPatterns(SelectedFullNameFilter()), filter()));
    for (const std::string& bytes : kept) {
        const int row = nativeModel_->RowOf(bytes);
        if (row >= 0) {
            selection->select(nativeModel_->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    readingNativeList_ = false;
}

QString PanelFileDialog::SelectedFullNameFilter() const {
    // With HideNameFilterDetails the selected filter comes without its patterns ("Wave files
    // [*.wav]"); the filter as set still has them ("Wave files [*.wav] (*.wav)").
    const QString selected = selectedNameFilter();
    for (const QString& full : nameFilters()) {
        if (full == selected || full.startsWith(selected + QStringLiteral(" ("))) return full;
    }
    return selected;
}

void PanelFileDialog::NativeSelectionChanged() {
    if (readingNativeList_) return;
    auto* selection = findChild<QTreeView*>(kNativeDetailViewObjectName)->selectionModel();
    const QString folder = directory().absolutePath();
    picked_.clear();
    QStringList names;
    for (const QModelIndex& index : selection->selectedRows()) {
        const NativeFileEntry* entry = nativeModel_->Entry(index);
        // Folders are entered, not answered: as in Qt's list they do not go to the name field.
        if (entry == nullptr || entry->directory) continue;
        picked_.push_back(
            {InFolder(folder, entry->text), InFolder(nativeDirectory_, entry->bytes)});
        names << entry->text;
    }
    if (names.isEmpty() || followingTypedNames_) return;
    if (QLineEdit* name = FileNameEdit(*this)) {
        name->setText(names.size() == 1 ? names.front()
                                        : u'"' + names.join(QStringLiteral("\" \"")) + u'"');
    }
    SelectInQtList(names);
    UpdateOpenButton();
}

void PanelFileDialog::FollowTypedNames() {
    const QLineEdit* field = FileNameEdit(*this);
    if (field == nullptr || nativeModel_ == nullptr) return;
    // One name as it stands, or several, each in quotes.
    const QString text = field->text();
    QStringList names;
    if (text.contains(u'"')) {
        const QStringList parts = text.split(u'"');
        for (qsizetype i = 1; i < parts.size(); i += 2) names << parts[i];
    } else if (!text.isEmpty()) {
        names << text;
    }
    // A list that picks one file highlights one: the first entry that reads as the name.
    const bool several = fileMode() == QFileDialog::ExistingFiles;
    auto* selection = findChild<QTreeView*>(kNativeDetailViewObjectName)->selectionModel();
    QItemSelection rows;
    for (const QString& name : names) {
        for (int row = 0; row < nativeModel_->rowCount() && (several || rows.isEmpty()); ++row) {
            const QModelIndex index = nativeModel_->index(row, 0);
            const NativeFileEntry* entry = nativeModel_->Entry(index);
            if (entry != nullptr && !entry->directory && entry->text == name)
                rows.select(index, index);
        }
    }
    followingTypedNames_ = true;
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    followingTypedNames_ = false;
    SelectInQtList(names);
    UpdateOpenButton();
}

void PanelFileDialog::SelectInQtList(const QStringList& names) {
    auto* qtList = findChild<QListView*>(QStringLiteral("listView"));
    auto* qtModel = findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
    if (qtList == nullptr || qtModel == nullptr || qtList->selectionModel() == nullptr) return;
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(qtList->model());
    const QString folder = directory().absolutePath();
    QItemSelection rows;
    for (const QString& name : names) {
        QModelIndex index = qtModel->index(InFolder(folder, name));
        if (proxy != nullptr) index = proxy->mapFromSource(index);
        if (index.isValid()) rows.select(index, index);
    }
    qtList->selectionModel()->select(
        rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void PanelFileDialog::NativeActivated(const QModelIndex& index) {
    const NativeFileEntry* entry = nativeModel_->Entry(index);
    if (entry == nullptr) return;
    if (entry->directory) {
        if (entry->enterable) setDirectory(InFolder(directory().absolutePath(), entry->text));
        return;
    }
    accept();
}

void PanelFileDialog::accept() {
    const QStringList chosen = selectedFiles();
    for (const QString& path : chosen) {
        if (Refused(path)) return;
    }
    // Qt's own check looks for a file by the UTF-8 spelling of its text and would answer
    // "File not found" for a name whose bytes are not UTF-8 (shown readably, "café.wav" for
    // "caf\xE9.wav"). Files that exist by their own bytes are answered here.
    const bool existing =
        fileMode() == QFileDialog::ExistingFile || fileMode() == QFileDialog::ExistingFiles;
    bool byBytesOnly = existing && !chosen.isEmpty();
    for (const QString& path : chosen) {
        std::error_code error;
        byBytesOnly = byBytesOnly && !QFileInfo::exists(path) &&
                      std::filesystem::is_regular_file(NativePath(path), error);
    }
    if (byBytesOnly) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

QWidget* AttachOpenFilePanel(QFileDialog& dialog, OpenFilePanel& panel) {
    auto* widget = new PanelWidget(panel, &dialog);
    // Qt's own dialog lays itself out on a grid: the panel takes a new row across all of it,
    // under the file list and the name and type rows.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        grid->addWidget(widget, grid->rowCount(), 0, 1, grid->columnCount());
    } else if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout())) {
        box->addWidget(widget);
    }
    QObject::connect(&dialog, &QFileDialog::currentChanged, widget,
                     [widget, &panel, &dialog](const QString& path) {
                         panel.SelectionChanged(NativePathIn(dialog, path), *widget);
                     });
    // A typed name is described as a selection is: the panel always tells of the file Open
    // would answer with. A name that names no file (yet) clears the texts.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) name = dialog.findChild<QLineEdit*>();
    if (name != nullptr) {
        QObject::connect(name, &QLineEdit::textEdited, widget, [widget, &panel, &dialog] {
            const QStringList chosen = dialog.selectedFiles();
            const std::string native =
                chosen.isEmpty() ? std::string() : NativePathIn(dialog, chosen.front());
            std::error_code error;
            if (!native.empty() && std::filesystem::is_regular_file(native, error)) {
                panel.SelectionChanged(native, *widget);
                return;
            }
            widget->Clear(panel);
        });
    }
    return widget;
}

}  // namespace kalvona::platform
