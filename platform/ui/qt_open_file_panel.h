// An open-file panel (open_file_panel.h) shown with Qt widgets inside a QFileDialog.
#pragma once

#include <QFileDialog>
#include <QWidget>

#include "platform/ui/open_file_panel.h"

namespace kalvona::platform {

// The name of the widget AttachOpenFilePanel adds, for finding it in a showing dialog.
inline constexpr const char* kOpenFilePanelObjectName = "openFilePanel";

// Adds `panel`'s check box and lines under the file list of `dialog`, which must be Qt's own
// (non-native) dialog for widgets to be added, and tells the panel of every change of the
// dialog's current file. The widget is the dialog's child; `panel` must outlive the dialog.
// Returns the added widget.
QWidget* AttachOpenFilePanel(QFileDialog& dialog, OpenFilePanel& panel);

// Qt's open dialog that answers only with files its panel accepts (OpenFilePanel::Accepts);
// Open on a refused file, by button, Enter or double click, keeps the dialog open. Without a
// panel it is the plain dialog.
class PanelFileDialog final : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;
    // Also greys Open whenever the file the dialog would answer with (selected or typed) is
    // one the panel refuses.
    void SetPanel(OpenFilePanel* panel);
    void accept() override;

  private:
    bool Refused(const QString& path) const;
    void UpdateOpenButton();

    OpenFilePanel* panel_ = nullptr;
};

}  // namespace kalvona::platform
