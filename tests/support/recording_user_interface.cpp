#include "tests/support/recording_user_interface.h"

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

MessageAnswer RecordingUserInterface::ShowMessage(const std::string& text, const std::string& title,
                                                  platform::MessageIcon icon,
                                                  MessageButtons buttons) {
    std::lock_guard lock(mutex_);
    messages_.push_back({text, title, icon, buttons});
    if (answers_.empty()) {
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
    return launchResult_;
}

void RecordingUserInterface::EndProgram(int exitCode) {
    std::lock_guard lock(mutex_);
    endCodes_.push_back(exitCode);
}

std::vector<RecordedMessage> RecordingUserInterface::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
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
