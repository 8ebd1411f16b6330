/*
 * Carries out the user-interface seam with Qt Widgets: message boxes, detached launches, open and
 * save dialogs, and installing the interface program-wide. Each box and dialog is a local object
 * that is made, run with exec and read within one call, with the owner window as parent while that
 * window still exists. Open requests go through ShowOpenDialog, which attaches a request's panel
 * before exec and tells the panel when the dialog closes. It then turns each selected file back
 * into its name bytes with NativePath. QtProgram makes the QApplication before installing its
 * interface and uninstalls it first when it ends.
 */
#include "platform/ui/qt_user_interface.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/native_file_name.h"
#include "platform/ui/qt_open_file_panel.h"

namespace kalvona::platform {
namespace {

// MessageIcon::None, and any value the switch does not name, falls through to NoIcon.
QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// MessageButtons::Ok breaks out of the switch to the single-button default.
QMessageBox::StandardButtons ToQtButtons(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::Ok:
            break;
    }
    return QMessageBox::Ok;
}

}  // namespace

// This only checks that one of the variables is set and non-empty; it never tries to connect, so a
// set but unreachable display still returns true.
bool DisplayAvailable() {
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Walks the '|' parts two at a time, so a trailing description without a pattern is dropped. For
// example, "Wave|*.wav;*.wave" gives "Wave (*.wav *.wave)". An empty filter splits into one empty
// part, the loop never runs, and the result is an empty string.
QString ToQtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        entries << parts[i] + QStringLiteral(" (") + patterns.trimmed() + u')';
    }
    return entries.join(QStringLiteral(";;"));
}

MessageAnswer QtUserInterface::ShowMessage(const std::string& text, const std::string& title,
                                           MessageIcon icon, MessageButtons buttons) {
    QMessageBox box(ToQtIcon(icon), QString::fromStdString(title), QString::fromStdString(text),
                    ToQtButtons(buttons), owner_.data());
    switch (box.exec()) {
        case QMessageBox::Ok:
            return MessageAnswer::Ok;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        default:
            break;
    }
    // Closed without any button (the application is quitting): the box's safe answer.
    if (buttons == MessageButtons::YesNo) return MessageAnswer::No;
    return buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
}

bool QtUserInterface::Launch(const std::string& program,
                             const std::vector<std::string>& arguments) {
    QStringList qtArguments;
    qtArguments.reserve(static_cast<qsizetype>(arguments.size()));
    for (const std::string& argument : arguments) qtArguments << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(program), qtArguments);
}

std::optional<std::string> QtUserInterface::GetOpenFileName(const OpenFileRequest& request) {
    // In ExistingFile mode the dialog answers with at most one file, so front is the only one.
    const std::vector<std::string> chosen = ShowOpenDialog(request, QFileDialog::ExistingFile);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::vector<std::string> QtUserInterface::GetOpenFileNames(const OpenFileRequest& request) {
    return ShowOpenDialog(request, QFileDialog::ExistingFiles);
}

std::vector<std::string> QtUserInterface::ShowOpenDialog(const OpenFileRequest& request,
                                                         QFileDialog::FileMode mode) {
    PanelFileDialog dialog(owner_.data(), QString::fromStdString(request.title),
                           QString::fromStdString(request.initialDirectory),
                           ToQtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    // The filter's own description names its patterns ("Wave files [*.wav]").
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (request.panel != nullptr) {
        // A desktop's own dialog takes no widgets of ours: the panel needs Qt's.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        AttachOpenFilePanel(dialog, *request.panel);
        dialog.SetPanel(request.panel);
    }
    const int result = dialog.exec();
    // The panel is told on every close, whether the dialog was accepted or cancelled, before the
    // result is checked.
    if (request.panel != nullptr) request.panel->DialogClosed();
    if (result != QDialog::Accepted) return {};
    std::vector<std::string> chosen;
    // The dialog hands out text; the callers need the bytes that name the files.
    for (const QString& file : dialog.selectedFiles()) chosen.push_back(dialog.NativePath(file));
    return chosen;
}

SaveFileAnswer QtUserInterface::GetSaveFileName(const SaveFileRequest& request) {
    if (!IsAcceptableInitialFileName(request.initialFileName)) {
        return SaveFileAnswer::InvalidFileName();
    }
    // The current directory is passed explicitly, so an empty request still starts there without
    // anything calling setCurrent.
    const QString directory = request.initialDirectory.empty()
                                  ? QDir::currentPath()
                                  : QString::fromStdString(request.initialDirectory);
    PanelFileDialog dialog(owner_.data(), QString::fromStdString(request.title), directory,
                           ToQtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.initialFileName.empty()) {
        dialog.selectFile(QString::fromStdString(request.initialFileName));
    }
    if (dialog.exec() != QDialog::Accepted) return SaveFileAnswer::Cancelled();
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with no selection is answered as a cancel.
    if (chosen.isEmpty()) return SaveFileAnswer::Cancelled();
    // No panel is set on this dialog, so the path is the dialog's text encoded as UTF-8 by
    // toStdString, not bytes from NativePath.
    return SaveFileAnswer::Chosen(chosen.front().toStdString());
}

void QtUserInterface::EndProgram(int exitCode) {
    std::fflush(nullptr);
    std::exit(exitCode);
}

// application_ is declared before ui_, so the QApplication exists before the interface is
// installed and is destroyed after ui_.
QtProgram::QtProgram(int& argc, char** argv) : application_(argc, argv) {
    InstallUserInterface(&ui_);
}

// Uninstalling before the members are destroyed makes CurrentUserInterface fall back to the
// console implementation rather than pointing at a destroyed ui_.
QtProgram::~QtProgram() {
    InstallUserInterface(nullptr);
}

}  // namespace kalvona::platform
