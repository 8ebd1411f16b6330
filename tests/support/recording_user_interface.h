// A user interface for tests: it records every box, file dialog, launch and
// end-of-program call, answers boxes and dialogs from a script without ever blocking, and
// starts nothing.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/user_interface.h"

namespace kalvona::test {

struct RecordedMessage {
    std::string text;
    std::string title;
    platform::MessageIcon icon;
    platform::MessageButtons buttons;
};

struct RecordedLaunch {
    std::string program;
    std::vector<std::string> arguments;
};

// One selection the user makes in an open dialog that carries a panel: the file, and whether
// the panel's check box is ticked at that moment.
struct PanelSelection {
    std::string path;
    bool optionChecked = false;
};

// What an open-file panel shows.
struct PanelState {
    std::vector<std::string> lineTexts;
    bool linesEnabled = true;
    bool optionEnabled = true;
    bool optionChecked = false;
    bool openEnabled = true;
    friend bool operator==(const PanelState&, const PanelState&) = default;
};
void PrintTo(const PanelState& state, std::ostream* out);

// A panel's view as plain values, starting as a dialog shows the panel: every line with the
// panel's initial text, everything enabled, the check box unchecked.
class RecordingPanelView final : public platform::OpenFilePanelView {
  public:
    explicit RecordingPanelView(const platform::OpenFilePanel& panel);

    void SetLineText(std::size_t line, const std::string& text) override;
    void SetLinesEnabled(bool enabled) override { state.linesEnabled = enabled; }
    void SetOptionEnabled(bool enabled) override { state.optionEnabled = enabled; }
    bool OptionChecked() const override { return state.optionChecked; }
    void SetOpenEnabled(bool enabled) override { state.openEnabled = enabled; }

    PanelState state;
};

// The panel of one open dialog: its captions and what it showed after each selection.
struct RecordedPanel {
    std::string optionCaption;
    std::vector<std::string> lineLabels;
    std::vector<PanelState> afterSelections;
};

class RecordingUserInterface final : public platform::UserInterface {
  public:
    // Answers the next boxes in this order. Once the script is used up, each box gets its
    // affirmative answer: Ok, or Yes for a Yes/No box.
    void QueueAnswer(platform::MessageAnswer answer);

    // What Launch reports (true unless set); nothing is started either way.
    void SetLaunchResult(bool started);

    // Answers the next open-file dialogs in this order: a path, or nothing for a cancelled
    // dialog. Once the script is used up, every dialog is cancelled. A path the dialog's
    // panel refuses (OpenFilePanel::Accepts) leaves the dialog open, and the user cancels it.
    void QueueOpenFileName(std::optional<std::string> answer);
    // Answers the next dialog that allows several files with these, ahead of the answers
    // of QueueOpenFileName (which then answer as if one file had been chosen).
    void QueueOpenFileNames(std::vector<std::string> answer);

    // The selections the user makes, one after the other, in the panel of the next open
    // dialog before it answers; the panel is then told that the dialog closed. A dialog
    // without a panel drops them.
    void QueuePanelSelections(std::vector<PanelSelection> selections);

    // Answers the next save-file dialogs in this order: a path, or nothing for a cancelled
    // dialog; QueueSaveFileAnswer also scripts a refused initial name. Once the script is
    // used up, every dialog is cancelled.
    void QueueSaveFileName(std::optional<std::string> answer);
    void QueueSaveFileAnswer(platform::SaveFileAnswer answer);

    platform::MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                                        platform::MessageIcon icon,
                                        platform::MessageButtons buttons) override;
    bool Launch(const std::string& program, const std::vector<std::string>& arguments) override;
    // Records the code and returns, unlike the production implementations.
    void EndProgram(int exitCode) override;
    std::optional<std::string> GetOpenFileName(const platform::OpenFileRequest& request) override;
    std::vector<std::string> GetOpenFileNames(const platform::OpenFileRequest& request) override;
    platform::SaveFileAnswer GetSaveFileName(const platform::SaveFileRequest& request) override;

    std::vector<RecordedMessage> Messages() const;
    // The requests as given; a request's panel pointer is stale once its dialog has answered.
    std::vector<platform::OpenFileRequest> OpenFileRequests() const;
    // One entry per open dialog that carried a panel.
    std::vector<RecordedPanel> Panels() const;
    std::vector<platform::SaveFileRequest> SaveFileRequests() const;
    std::vector<RecordedLaunch> Launches() const;
    std::vector<int> EndCodes() const;

  private:
    mutable std::mutex mutex_;
    std::deque<platform::MessageAnswer> answers_;
    bool launchResult_ = true;
    std::vector<RecordedMessage> messages_;
    std::vector<RecordedLaunch> launches_;
    std::vector<int> endCodes_;
    std::deque<std::optional<std::string>> openFileAnswers_;
    std::deque<std::vector<std::string>> openFilesAnswers_;
    std::vector<platform::OpenFileRequest> openFileRequests_;
    std::vector<PanelSelection> panelSelections_;
    std::vector<RecordedPanel> panels_;
    std::deque<platform::SaveFileAnswer> saveFileAnswers_;
    std::vector<platform::SaveFileRequest> saveFileRequests_;
};

// Installs a user interface for the lifetime of the object and then puts back the previous one.
class ScopedUserInterface {
  public:
    explicit ScopedUserInterface(platform::UserInterface& ui)
        : previous_(platform::InstallUserInterface(&ui)) {}
    ~ScopedUserInterface() { platform::InstallUserInterface(previous_); }
    ScopedUserInterface(const ScopedUserInterface&) = delete;
    ScopedUserInterface& operator=(const ScopedUserInterface&) = delete;

  private:
    platform::UserInterface* previous_;
};

}  // namespace kalvona::test
