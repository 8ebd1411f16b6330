// An open-file panel (open_file_panel.h) shown with Qt widgets inside a QFileDialog.
#pragma once

#include <QWidget>

#include "platform/ui/open_file_panel.h"

class QFileDialog;

namespace kalvona::platform {

// The name of the widget AttachOpenFilePanel adds, for finding it in a showing dialog.
inline constexpr const char* kOpenFilePanelObjectName = "openFilePanel";

// Adds `panel`'s check box and lines under the file list of `dialog`, which must be Qt's own
// (non-native) dialog for widgets to be added, and tells the panel of every change of the
// dialog's current file. The widget is the dialog's child; `panel` must outlive the dialog.
// Returns the added widget.
QWidget* AttachOpenFilePanel(QFileDialog& dialog, OpenFilePanel& panel);

}  // namespace kalvona::platform
