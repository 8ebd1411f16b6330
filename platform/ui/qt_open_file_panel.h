// An open-file panel (open_file_panel.h) shown with Qt widgets inside a QFileDialog.
#pragma once

#include <QFileDialog>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/open_file_panel.h"

namespace kalvona::platform {

// The name of the widget AttachOpenFilePanel adds, for finding it in a showing dialog.
inline constexpr const char* kOpenFilePanelObjectName = "openFilePanel";
// The names of the file list a PanelFileDialog with a panel shows in place of Qt's, in detail
// and in list view.
inline constexpr const char* kNativeDetailViewObjectName = "nativeDetailView";
inline constexpr const char* kNativeListViewObjectName = "nativeListView";

class NativeFileListModel;

// Adds `panel`'s check box and lines under the file list of `dialog`, which must be Qt's own
// (non-native) dialog for widgets to be added, and tells the panel of every change of the
// dialog's current file. The widget is the dialog's child; `panel` must outlive the dialog.
// Returns the added widget.
QWidget* AttachOpenFilePanel(QFileDialog& dialog, OpenFilePanel& panel);

// Qt's open dialog that answers only with files its panel accepts (OpenFilePanel::Accepts);
// Open on a refused file, by button, Enter or double click, keeps the dialog open. Without a
// panel it is the plain dialog.
//
// With a panel it also shows a file list of its own in place of Qt's (same columns, view
// modes, filters and navigation): Qt's model leaves out names whose bytes are not UTF-8, this
// list reads the folder as bytes, shows every name readably and remembers the bytes of the
// entries the user picks.
class PanelFileDialog final : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;
    // Also greys Open whenever the file the dialog would answer with (selected or typed) is
    // one the panel refuses, and enables it for a file that exists only by its bytes.
    void SetPanel(OpenFilePanel* panel);
    void accept() override;

    // The bytes of the file `path` (as selectedFiles or currentChanged give it) names: the
    // entry picked in the list when `path` is what it shows, else NativeFileName(path).
    std::string NativePath(const QString& path) const;

  protected:
    // Keys in the list of our own: Enter opens the current entry (once: the dialog's Open
    // button does not see the key too), Backspace goes to the parent folder, as in Qt's list.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Picked {
        QString path;       // as the dialog shows it: folder and readable name
        std::string bytes;  // the file's own
    };

    bool Refused(const QString& path) const;
    void UpdateOpenButton();
    void InstallNativeList();
    void ReadNativeList();
    QString SelectedFullNameFilter() const;
    // The entries picked in the list of our own go to the name field, unless they were picked
    // to follow a typed name.
    void NativeSelectionChanged();
    // The entries of the list of our own that the name field names are the ones picked; none
    // when it names none of them.
    void FollowTypedNames();
    // Qt's own list, hidden behind ours, selects exactly the files `names` in the shown folder
    // (those it lists). Qt answers with its list's selection before the name field's text and
    // adds each name written into the field to that selection, so it must follow ours.
    void SelectInQtList(const QStringList& names);
    void NativeActivated(const QModelIndex& index);
    void FollowViewMode();

    OpenFilePanel* panel_ = nullptr;
    NativeFileListModel* nativeModel_ = nullptr;
    QWidget* nativeDetailPage_ = nullptr;
    QWidget* nativeListPage_ = nullptr;
    std::string nativeDirectory_;  // the bytes of the folder the list shows
    bool readingNativeList_ = false;
    bool followingTypedNames_ = false;
    std::vector<Picked> picked_;
};

}  // namespace kalvona::platform
