// A small panel an open-file dialog can carry under its file list: one check box (an option
// the panel reads when it needs it) and a few lines of a caption and a text, which the panel
// fills in whenever the dialog's selected file changes.
//
// Both sides are free of any toolkit: the Qt dialog shows the panel with widgets, the test
// user interface with plain values.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kalvona::platform {

// What a panel can change in the dialog while it is showing.
class OpenFilePanelView {
  public:
    // Shows `text` in the text of line `line` (counted from 0, top to bottom); a line the panel
    // does not have is ignored.
    virtual void SetLineText(std::size_t line, const std::string& text) = 0;
    // Enables or greys every line, caption and text alike.
    virtual void SetLinesEnabled(bool enabled) = 0;
    // Enables or greys the check box; greying keeps its checked state.
    virtual void SetOptionEnabled(bool enabled) = 0;
    // Whether the user has ticked the check box.
    virtual bool OptionChecked() const = 0;
    // Enables or greys the dialog's Open button (only a look: the dialog asks the panel's
    // Accepts before it answers with a file).
    virtual void SetOpenEnabled(bool enabled) = 0;

  protected:
    ~OpenFilePanelView() = default;
};

// What the dialog asks of a panel. The dialog calls it on the thread that shows the dialog.
class OpenFilePanel {
  public:
    virtual ~OpenFilePanel() = default;

    // The check box's caption. The box starts unchecked and enabled.
    virtual std::string OptionCaption() const = 0;
    // The captions of the lines, top to bottom.
    virtual std::vector<std::string> LineLabels() const = 0;
    // What every line's text shows until the panel sets it.
    virtual std::string InitialLineText() const = 0;

    // The dialog's selected file changed to `path` (empty when the dialog has no file to give).
    virtual void SelectionChanged(const std::string& path, OpenFilePanelView& view) = 0;
    // The dialog has closed, with a file chosen or cancelled; the view is gone.
    virtual void DialogClosed() = 0;
    // Whether the dialog may answer with the file at `path`; a refused file leaves the dialog
    // open, as if Open had not been pressed. Every file unless the panel says otherwise.
    virtual bool Accepts(const std::string& path) {
        static_cast<void>(path);
        return true;
    }
};

}  // namespace kalvona::platform
