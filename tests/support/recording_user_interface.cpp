/*
 * Scripted user interface for tests: tests queue answers for message boxes, file dialogs and
 * launches, and each interface call takes the front answer in FIFO order while recording its
 * request for later inspection. All recorded state is guarded by mutex_, and the accessors return
 * copies, so a test can read them while other threads keep calling. GetOpenFileName also drives an
 * attached OpenFilePanel through the queued selections using a RecordingPanelView, and records the
 * panel state after each selection. With an empty queue the calls differ: GetOpenFileNames defers
 * to UserInterface, GetSaveFileName gives Cancelled, and ShowMessage gives Yes or Ok.
 */
#include "tests/support/recording_user_interface.h"

#include <utility>

namespace kalvona::test {

using platform::MessageAnswer;
using platform::MessageButtons;

void RecordingUserInterface::QueueAnswer(MessageAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void RecordingUserInterface::SetLaunchResult(bool started) {
    std::lock_guard lock(mutex_);
    launchResult_ = started;
}

void RecordingUserInterface::QueueOpenFileName(std::optional<std::string> answer) {
    std::lock_guard lock(mutex_);
    openFileAnswers_.push_back(std::move(answer));
}

void RecordingUserInterface::QueuePanelSelections(std::vector<PanelSelection> selections) {
    std::lock_guard lock(mutex_);
    // Replaces rather than appends: only the latest list is used, and the next GetOpenFileName
    // takes all of it.
    panelSelections_ = std::move(selections);
}

void RecordingUserInterface::QueueOpenFileNames(std::vector<std::string> answer) {
    std::lock_guard lock(mutex_);
    openFilesAnswers_.push_back(std::move(answer));
}

std::vector<std::string> RecordingUserInterface::GetOpenFileNames(
    const platform::OpenFileRequest& request) {
    {
        std::lock_guard lock(mutex_);
        if (!openFilesAnswers_.empty()) {
            // The request is recorded only when a queued answer exists; otherwise it goes
            // unrecorded here and the base class handles it.
            openFileRequests_.push_back(request);
            std::vector<std::string> answer = std::move(openFilesAnswers_.front());
            openFilesAnswers_.pop_front();
            return answer;
        }
    }
    // Called after the lock is released, so the base implementation never runs while mutex_ is
    // held.
    return UserInterface::GetOpenFileNames(request);
}

std::optional<std::string> RecordingUserInterface::GetOpenFileName(
    const platform::OpenFileRequest& request) {
    std::optional<std::string> answer;
    std::vector<PanelSelection> selections;
    {
        std::lock_guard lock(mutex_);
        openFileRequests_.push_back(request);
        // The selections are taken even when there is no panel, so they never carry over to a
        // later dialog.
        selections = std::exchange(panelSelections_, {});
        if (!openFileAnswers_.empty()) {
            answer = std::move(openFileAnswers_.front());
            openFileAnswers_.pop_front();
        }
    }
    // Without a panel the queued answer is returned as chosen, or nothing when none was queued.
    if (request.panel == nullptr) return answer;

    // The panel runs without the lock: it may show boxes of its own through this interface.
    platform::OpenFilePanel& panel = *request.panel;
    // Caption and labels are captured before any selection, and afterSelections gains one state
    // per selection.
    RecordedPanel recorded{panel.OptionCaption(), panel.LineLabels(), {}};
    RecordingPanelView view(panel);
    for (const PanelSelection& selection : selections) {
        // The scripted checkbox state is set before each change, so SelectionChanged sees it as
        // the user would have left it.
        view.state.optionChecked = selection.optionChecked;
        panel.SelectionChanged(selection.path, view);
        recorded.afterSelections.push_back(view.state);
    }
    // A file the panel refuses does not close the dialog; the user then cancels it.
    if (answer && !panel.Accepts(*answer)) answer.reset();
    // DialogClosed is called whether the answer was kept, reset or never queued.
    panel.DialogClosed();
    // Locked again only to record the panel, after all panel calls are done.
    std::lock_guard lock(mutex_);
    panels_.push_back(std::move(recorded));
    return answer;
}

std::vector<RecordedPanel> RecordingUserInterface::Panels() const {
    std::lock_guard lock(mutex_);
    return panels_;
}

RecordingPanelView::RecordingPanelView(const platform::OpenFilePanel& panel) {
    // Each line starts with the panel's initial text, one per label.
    state.lineTexts.assign(panel.LineLabels().size(), panel.InitialLineText());
}

void RecordingPanelView::SetLineText(std::size_t line, const std::string& text) {
    // A line outside the labels is ignored rather than growing the list.
    if (line < state.lineTexts.size()) state.lineTexts[line] = text;
}

// gtest printer for PanelState, so a failed comparison shows, for example, {texts: "a" "b", lines
// enabled, option greyed, unchecked, open enabled}.
void PrintTo(const PanelState& state, std::ostream* out) {
    *out << "{texts:";
    for (const std::string& text : state.lineTexts) *out << " \"" << text << '"';
    *out << (state.linesEnabled ? ", lines enabled" : ", lines greyed")
         << (state.optionEnabled ? ", option enabled" : ", option greyed")
         << (state.optionChecked ? ", checked" : ", unchecked")
         << (state.openEnabled ? ", open enabled}" : ", open greyed}");
}

void RecordingUserInterface::QueueSaveFileName(std::optional<std::string> answer) {
    // A missing name is queued as a cancelled dialog, and a present one as a chosen file.
    QueueSaveFileAnswer(answer ? platform::SaveFileAnswer::Chosen(std::move(*answer))
                               : platform::SaveFileAnswer::Cancelled());
}

void RecordingUserInterface::QueueSaveFileAnswer(platform::SaveFileAnswer answer) {
    std::lock_guard lock(mutex_);
    saveFileAnswers_.push_back(std::move(answer));
}

platform::SaveFileAnswer RecordingUserInterface::GetSaveFileName(
    const platform::SaveFileRequest& request) {
    std::lock_guard lock(mutex_);
    saveFileRequests_.push_back(request);
    // The request is recorded before the empty check, so even a defaulted Cancelled answer leaves
    // a trace.
    if (saveFileAnswers_.empty()) return platform::SaveFileAnswer::Cancelled();
    platform::SaveFileAnswer answer = std::move(saveFileAnswers_.front());
    saveFileAnswers_.pop_front();
    return answer;
}

MessageAnswer RecordingUserInterface::ShowMessage(const std::string& text, const std::string& title,
                                                  platform::MessageIcon icon,
                                                  MessageButtons buttons) {
    std::lock_guard lock(mutex_);
    messages_.push_back({text, title, icon, buttons});
    if (answers_.empty()) {
        // The default when nothing is queued: Yes for a Yes/No box and Ok for any other buttons.
        return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
    const MessageAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

bool RecordingUserInterface::Launch(const std::string& program,
                                    const std::vector<std::string>& arguments) {
    std::lock_guard lock(mutex_);
    launches_.push_back({program, arguments});
    // Every launch returns the latest SetLaunchResult value, whatever the program or arguments.
    return launchResult_;
}

void RecordingUserInterface::EndProgram(int exitCode) {
    std::lock_guard lock(mutex_);
    // Nothing here ends the process; the exit code is only recorded for EndCodes.
    endCodes_.push_back(exitCode);
}

std::vector<RecordedMessage> RecordingUserInterface::Messages() const {
    std::lock_guard lock(mutex_);
    // A copy taken under the lock, so later messages do not change what the test holds.
    return messages_;
}

std::vector<platform::OpenFileRequest> RecordingUserInterface::OpenFileRequests() const {
    std::lock_guard lock(mutex_);
    return openFileRequests_;
}

std::vector<platform::SaveFileRequest> RecordingUserInterface::SaveFileRequests() const {
    std::lock_guard lock(mutex_);
    return saveFileRequests_;
}

std::vector<RecordedLaunch> RecordingUserInterface::Launches() const {
    std::lock_guard lock(mutex_);
    return launches_;
}

std::vector<int> RecordingUserInterface::EndCodes() const {
    std::lock_guard lock(mutex_);
    return endCodes_;
}

}  // namespace kalvona::test
