#include "common/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utf8_cut.h"
#include "platform/sound/openal/library_messages.h"

namespace kalvona {
namespace {

std::string& CurrentLogFileName() {
    static std::string name = kBenchLogFile;
    return name;
}

// A held log: what DeleteLog and WriteLog would have done, kept in memory.
struct HeldLogState {
    bool holding = false;
    bool deletePending = false;
    std::vector<std::string> texts;
};

HeldLogState& Held() {
    static HeldLogState state;
    return state;
}

// Writes all of `size` bytes, resuming after interruptions and short writes. A failure
// is not reported: the log never stops the program.
void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Opens an existing file for writing, or creates it; positions at its end.
int OpenForAppend(const char* fileName) {
    int fd = ::open(fileName, O_WRONLY | O_CLOEXEC);
    if (fd < 0) fd = ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    ::lseek(fd, 0, SEEK_END);
    return fd;
}

// The shared writer of WriteLog and AppendToFile. Returns 1 when the file was opened and
// closed successfully, 0 otherwise.
int AppendText(const char* fileName, const char* text) {
    const int fd = OpenForAppend(fileName);
    if (fd < 0) return 0;
    const std::size_t n = std::strlen(text);
    if (n >= 1 && text[n - 1] == '\n') {
        WriteAll(fd, text, n - 1);
        WriteAll(fd, "\r", 1);
        WriteAll(fd, "\n", 1);
    } else {
        WriteAll(fd, text, n);
    }
    return ::close(fd) == 0 ? 1 : 0;
}

}  // namespace

void SetLogFileName(const std::string& fileName) {
    CurrentLogFileName() = fileName;
}

const std::string& LogFileName() {
    return CurrentLogFileName();
}

bool DeleteLog() {
    if (Held().holding) {
        Held().deletePending = true;
        Held().texts.clear();
        return true;
    }
    return ::unlink(CurrentLogFileName().c_str()) == 0 || errno == ENOENT;
}

int WriteLog(const char* text) {
    if (text == nullptr) return 0;
    if (Held().holding) {
        Held().texts.emplace_back(text);
        return 1;
    }
    return AppendText(CurrentLogFileName().c_str(), text);
}

void LogSoundLibraryMessages() {
    platform::RouteSoundLibraryMessages(
        [](const std::string& line) { WriteLogF("%s\n", line.c_str()); });
}

void HoldLog() {
    Held() = HeldLogState{};
    Held().holding = true;
}

void KeepHeldLog() {
    if (!Held().holding) return;
    HeldLogState held = std::move(Held());
    Held() = HeldLogState{};
    if (held.deletePending) DeleteLog();
    for (const std::string& text : held.texts) WriteLog(text.c_str());
}

std::string DiscardHeldLog() {
    std::string text;
    for (const std::string& piece : Held().texts) text += piece;
    Held() = HeldLogState{};
    return text;
}

void AppendToFile(const char* fileName, const char* text) {
    if (text == nullptr || fileName == nullptr) return;
    AppendText(fileName, text);
}

const char* LogLine::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return text_;
}

const char* LogLine::FormatV(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(text_, kSize, format, args);
    cut_ = false;
    if (needed < 0) {
        text_[0] = '\0';
    } else if (static_cast<std::size_t>(needed) >= kSize) {
        // Over-long lines are rare; cut from a full formatting of the line.
        std::vector<char> whole(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(whole.data(), whole.size(), format, again);
        Cut(whole.data(), static_cast<std::size_t>(needed));
    }
    va_end(again);
    return text_;
}

void LogLine::Cut(const char* whole, std::size_t length) {
    cut_ = true;
    // A line that was meant to end with a line feed keeps it, so the next log line still
    // starts on a line of its own.
    const bool endsWithLineFeed = length > 0 && whole[length - 1] == '\n';
    // Never keep half a UTF-8 character.
    std::size_t keep =
        Utf8CutLength(std::string_view(whole, length), endsWithLineFeed ? kSize - 2 : kSize - 1);
    std::memcpy(text_, whole, keep);
    if (endsWithLineFeed) text_[keep++] = '\n';
    text_[keep] = '\0';
}

void WriteLogF(const char* format, ...) {
    LogLine line;
    va_list args;
    va_start(args, format);
    line.FormatV(format, args);
    va_end(args);
    WriteLog(line.Text());
}

}  // namespace kalvona
