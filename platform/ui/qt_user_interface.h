// The user-interface seam on Qt Widgets: the implementation the programs install at start-up.
// Boxes are shown from the GUI thread only, like every other widget.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/ui/user_interface.h"

namespace kalvona::platform {

// Whether Qt can be expected to find a display: a platform chosen explicitly
// (QT_QPA_PLATFORM), or an X11 or Wayland display in the environment. Without one, making the
// QApplication would abort the process, so the window programs check first.
bool DisplayAvailable();

// Qt's file-dialog filter ("XML files (*.xml);;all files (*.*)") for a '|'-separated one
// ("XML files|*.xml|all files|*.*").
QString ToQtFileFilter(const std::string& filter);

class QtUserInterface final : public UserInterface {
  public:
    // `owner` is the window the boxes are modal to; nullptr shows them application-modal.
    explicit QtUserInterface(QWidget* owner = nullptr) : owner_(owner) {}

    void SetOwner(QWidget* owner) { owner_ = owner; }

    MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                              MessageButtons buttons = MessageButtons::Ok) override;

    // Starts the program detached from us (QProcess::startDetached: no shell, the child
    // outlives us and is reaped by the system).
    bool Launch(const std::string& program, const std::vector<std::string>& arguments) override;

    // Flushes every output stream and ends the process with `exitCode` at once, without
    // waiting for the event loop: callers rely on the call not returning.
    void EndProgram(int exitCode) override;

    // A QFileDialog for an existing file; the request's '|' filter becomes Qt's
    // "XML files (*.xml);;all files (*.*)". A request's panel is shown under the file list of
    // Qt's own dialog (qt_open_file_panel.h) and told when the dialog has closed.
    std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) override;
    // The same dialog for one or more existing files.
    std::vector<std::string> GetOpenFileNames(const OpenFileRequest& request) override;

    // A QFileDialog for saving, offering the request's initial name in its initial directory
    // (the current directory when none is given). An initial name that is not acceptable
    // (IsAcceptableInitialFileName) is refused with InvalidFileName before anything is shown,
    // as the platform's own save dialog does. The current directory is never changed.
    SaveFileAnswer GetSaveFileName(const SaveFileRequest& request) override;

  private:
    std::vector<std::string> ShowOpenDialog(const OpenFileRequest& request,
                                            QFileDialog::FileMode mode);

    QPointer<QWidget> owner_;
};

// A window program's Qt for as long as it lives: the application (which takes Qt's own
// options, -platform, -style, ..., out of argc and argv) and a QtUserInterface installed as the
// program's user interface; the interface is taken out again before the application ends.
// Make it before the program's window and let it go after.
class QtProgram {
  public:
    QtProgram(int& argc, char** argv);
    ~QtProgram();
    QtProgram(const QtProgram&) = delete;
    QtProgram& operator=(const QtProgram&) = delete;

    QtUserInterface& Ui() { return ui_; }

  private:
    QApplication application_;
    QtUserInterface ui_;
};

}  // namespace kalvona::platform
