// The user-interface seam of the programs: message boxes, the open- and save-file dialogs,
// the beep-free "program ends" call and the launcher that starts another program.
//
// Production code installs the Qt implementation (qt_user_interface.h); tests install a
// recording implementation that answers every box at once and never blocks. Code below
// the windows reaches the user only through CurrentUserInterface().
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/open_file_panel.h"

namespace kalvona::platform {

// Icons of a message box, after the Win32 MB_ICON* values the programs name.
enum class MessageIcon { None, Information, Warning, Error };

// Buttons of a message box and the answers they give.
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// What an open-file dialog shows.
struct OpenFileRequest {
    std::string title;
    // Pairs of description and pattern, separated by '|' as the programs have always written
    // them: "XML files|*.xml|all files|*.*". Several patterns of one entry are separated by
    // ';' ("*.wav;*.wave"). Empty: every file.
    std::string filter;
    // Where the dialog starts; empty for the process's current directory.
    std::string initialDirectory;
    // Added, after a dot, to a typed name that has no extension ("XML"); empty for none.
    std::string defaultExtension;
    // A panel shown under the file list and told of every change of the selected file and of
    // the dialog's end (not owned; it must outlive the call). nullptr: the plain dialog.
    OpenFilePanel* panel = nullptr;
};

// What a save-file dialog shows.
struct SaveFileRequest {
    std::string title;
    // As OpenFileRequest::filter: "Plain text files [*.txt]|*.txt".
    std::string filter;
    // The name the dialog offers at first (a plain file name, no directory).
    std::string initialFileName;
    // Where the dialog starts; empty for the process's current directory.
    std::string initialDirectory;
    // Added, after a dot, to a typed name that has no extension; empty for none.
    std::string defaultExtension;
    // Whether choosing an existing file asks before replacing it.
    bool confirmOverwrite = false;
};

// How a save-file dialog ended. Besides a chosen file or a cancel, a dialog can refuse the
// request's initial file name outright (one that cannot name a file on this system) without
// showing anything; callers may then ask again with another initial name.
struct SaveFileAnswer {
    enum class Outcome { Chosen, Cancelled, InvalidFileName };
    Outcome outcome = Outcome::Cancelled;
    std::string path;  // the chosen file; empty unless Chosen

    static SaveFileAnswer Chosen(std::string path) { return {Outcome::Chosen, std::move(path)}; }
    static SaveFileAnswer Cancelled() { return {}; }
    static SaveFileAnswer InvalidFileName() { return {Outcome::InvalidFileName, {}}; }
    bool chosen() const { return outcome == Outcome::Chosen; }
};

// Whether `name` can be offered as the initial name of a save dialog: a single path
// component (no '/', no NUL, not "." or "..") of at most 255 bytes, the longest file name Linux
// file systems take. An empty name is acceptable (the dialog then offers none).
bool IsAcceptableInitialFileName(const std::string& name);

class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // Shows a modal message box and returns the button the user chose.
    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                                      MessageIcon icon,
                                      MessageButtons buttons = MessageButtons::Ok) = 0;

    // Starts `program` as a separate process with `arguments` (an argument array, never a
    // shell line). Returns false when the program could not be started.
    virtual bool Launch(const std::string& program, const std::vector<std::string>& arguments) = 0;

    // Ends the program with `exitCode` after its boxes have been shown. Production code
    // does not return from this call.
    virtual void EndProgram(int exitCode) = 0;

    // Shows a modal open-file dialog and returns the chosen path, or nothing when the user
    // cancelled. Implementations without dialogs keep this default, which answers as if
    // the user had cancelled.
    virtual std::optional<std::string> GetOpenFileName(const OpenFileRequest& request);

    // The same dialog, in which several files may be chosen at once; returns them in the
    // order the dialog gives, or none when the user cancelled. The default asks
    // GetOpenFileName for one file.
    virtual std::vector<std::string> GetOpenFileNames(const OpenFileRequest& request);

    // Shows a modal save-file dialog. Implementations without dialogs keep this default,
    // which answers as if the user had cancelled.
    virtual SaveFileAnswer GetSaveFileName(const SaveFileRequest& request);
};

// The implementation in force. Until one is installed a console implementation is used:
// it prints boxes to stderr ("title: text"), answers Ok/Yes, chooses no file in an open or
// save dialog (there is none on a console), launches with posix_spawn
// (detached from our terminal; a background thread reaps the child so it never becomes a
// zombie) and flushes all streams and calls std::exit.
UserInterface& CurrentUserInterface();

// Installs `ui` (not owned; it must outlive its use) and returns the previous one.
// Passing nullptr restores the console implementation.
UserInterface* InstallUserInterface(UserInterface* ui);

// Path of the running program's own executable ("/proc/self/exe"), empty if unknown.
std::string OwnExecutablePath();

// Finds a data file the suite ships with its programs (a stylesheet, a default wave):
// beside the running executable, as in the build's bin/ folder, else in ../share/kalvona
// relative to it, where `cmake --install` puts data files (<prefix>/bin beside
// <prefix>/share/kalvona). Returns the lexically normal path of a regular file (links
// followed), or an empty string when neither place has one.
std::string FindInstalledDataFile(const std::string& name);

// The same search for the executable at `executablePath` instead of the running one.
std::string FindDataFileNearExecutable(const std::string& executablePath, const std::string& name);

// Finds `name` first beside the running executable, then on PATH (absolute entries only).
// Returns the full path of an executable regular file, or an empty string when none is
// found. A name containing a slash is a path and is only checked.
std::string FindProgram(const std::string& name);

}  // namespace kalvona::platform
