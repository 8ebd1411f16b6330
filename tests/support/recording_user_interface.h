// A user interface for tests: it records every box, file dialog, launch and
// end-of-program call, answers boxes and dialogs from a script without ever blocking, and
// starts nothing.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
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

class RecordingUserInterface final : public platform::UserInterface {
  public:
    // Answers the next boxes in this order. Once the script is used up, each box gets its
    // affirmative answer: Ok, or Yes for a Yes/No box.
    void QueueAnswer(platform::MessageAnswer answer);

    // What Launch reports (true unless set); nothing is started either way.
    void SetLaunchResult(bool started);

    // Answers the next open-file dialogs in this order: a path, or nothing for a cancelled
    // dialog. Once the script is used up, every dialog is cancelled.
    void QueueOpenFileName(std::optional<std::string> answer);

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
    platform::SaveFileAnswer GetSaveFileName(const platform::SaveFileRequest& request) override;

    std::vector<RecordedMessage> Messages() const;
    std::vector<platform::OpenFileRequest> OpenFileRequests() const;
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
    std::vector<platform::OpenFileRequest> openFileRequests_;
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
