#include "common/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/format_text.h"
#include "common/utf8_cut.h"
#include "platform/sound/library_messages.h"

namespace kalvona {
namespace {

std::string& CurrentLogFileName() {
    static std::string name = kBenchLogFile;
    return name;
}

// The log's own name, as its problems name it (without the directory it is in).
std::string& ShownLogFileName() {
    static std::string name = kBenchLogFile;
    return name;
}

// A held log: what DeleteLog and WriteLog would have done, kept in memory.
struct HeldLogState {
    bool holding = false;
    bool deletePending = false;
    bool startPending = false;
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

// Opens an existing file for appending, or creates it. Every write lands at the file's end
// as it is at that moment (O_APPEND), so two programs logging into one file never write over
// each other's lines. A name that is a symbolic link is refused (O_NOFOLLOW): in a shared
// directory another user could otherwise point the log at one of our own files.
// Only a regular file is a log: a fifo of that name (another user's, in a shared directory)
// is opened without waiting for a reader (O_NONBLOCK) and then refused, as a device is.
int OpenForAppend(const char* fileName, int access = O_WRONLY) {
    const int flags = access | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(fileName, flags);
        if (fd < 0 && errno == ENOENT) {
            // Created exclusively: a name that appears meanwhile is opened again above.
            fd = ::open(fileName, flags | O_CREAT | O_EXCL, 0644);
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) return fd;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
        ::close(fd);
        return -1;
    }
    return -1;
}

// The log this program started (StartLog), held open with a shared lock until the program
// ends or starts its log again: a run that starts meanwhile sees the lock and appends its
// lines instead of emptying the file under this one. Open file description locks, so that
// the lock belongs to this descriptor alone and changes between shared and exclusive in one
// step.
int& ClaimedLog() {
    static int fd = -1;
    return fd;
}

bool LockLog(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;  // from the start, the whole file (l_len 0)
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// "----- Run started 2026-12-17 14:05:09 (process 4242) -----": where a run's lines begin in a
// log that other runs write as well.
std::string RunStartLine() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char when[32] = "unknown time";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    }
    return std::string("----- Run started ") + when + " (process " + std::to_string(::getpid()) +
           ") -----\r\n";
}

// `text` with every line feed that has no carriage return before it as CR LF: every line
// of the log ends in CR LF, also the empty ones a text begins or ends with.
std::string WithCrLf(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes += '\r';
        bytes += text[i];
    }
    return bytes;
}

// The shared writer of WriteLog and AppendToFile. Returns 1 when the file was opened and
// closed successfully, 0 otherwise. The text goes out in one write, so that an appending
// writer elsewhere cannot come between its bytes: for the log (`everyLine`) with every line
// feed as CR LF, for other files (the device report's own layout) only its last.
int AppendText(const char* fileName, const char* text, bool everyLine) {
    const int fd = OpenForAppend(fileName);
    if (fd < 0) return 0;
    std::string bytes = everyLine ? WithCrLf(text) : std::string(text);
    if (!everyLine && !bytes.empty() && bytes.back() == '\n')
        bytes.insert(bytes.size() - 1, 1, '\r');
    WriteAll(fd, bytes.data(), bytes.size());
    return ::close(fd) == 0 ? 1 : 0;
}

}  // namespace

void SetLogFileName(const std::string& fileName) {
    CurrentLogFileName() = fileName;
    ShownLogFileName() = fileName;
}

void SetLogFile(const std::string& directory, const std::string& fileName) {
    CurrentLogFileName() =
        directory.empty() ? fileName : (std::filesystem::path(directory) / fileName).string();
    ShownLogFileName() = fileName;
}

const std::string& LogFileName() {
    return CurrentLogFileName();
}

std::string LogFilePath() {
    std::error_code ignored;
    const std::filesystem::path path = std::filesystem::absolute(CurrentLogFileName(), ignored);
    return path.empty() ? CurrentLogFileName() : path.lexically_normal().string();
}

std::string LogDetailsSentence() {
    return "Details are in " + LogFilePath() + ".";
}

bool DeleteLog() {
    if (Held().holding) {
        Held().deletePending = true;
        Held().texts.clear();
        return true;
    }
    return ::unlink(CurrentLogFileName().c_str()) == 0 || errno == ENOENT;
}

bool StartLog() {
    if (Held().holding) {
        Held().startPending = true;
        Held().deletePending = false;
        Held().texts.clear();
        return true;
    }
    int& claimed = ClaimedLog();
    if (claimed >= 0) ::close(claimed);  // this program's earlier start
    claimed = -1;
    const char* name = CurrentLogFileName().c_str();
    int fd = OpenForAppend(name, O_RDWR);
    // A writable log that we may not read (another user's) cannot be locked: appended to.
    if (fd < 0 && errno == EACCES) fd = OpenForAppend(name);
    if (fd < 0) return false;
    struct stat info {};
    bool fresh = false;
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && LockLog(fd, F_WRLCK)) {
        // Ours, and no running program holds it: this run's log starts empty.
        fresh = ::ftruncate(fd, 0) == 0;
        LockLog(fd, F_RDLCK);
    } else {
        // Held by others: wait (briefly) for a run that is emptying it, so that this run's
        // lines come after that, then hold it too. A lock that stays refused (someone holding
        // it for good) does not stop the run; it appends all the same.
        for (int attempt = 0; attempt < 100 && !LockLog(fd, F_RDLCK); ++attempt) ::usleep(10000);
    }
    if (!fresh) {
        const std::string line = RunStartLine();
        WriteAll(fd, line.data(), line.size());
    }
    claimed = fd;
    return true;
}

std::string LogLinkProblem() {
    const std::string& name = CurrentLogFileName();
    char target[4096];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
    if (length < 0) return {};
    return ShownLogFileName() + " is a symbolic link (to " +
           std::string(target, static_cast<std::size_t>(length)) +
           "); the log is not written through it";
}

std::string LogFileProblem() {
    if (std::string link = LogLinkProblem(); !link.empty()) return link;
    const std::string& name = CurrentLogFileName();
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) return {};  // made by the first line
    if (!S_ISREG(info.st_mode)) {
        return ShownLogFileName() + " is " +
               (S_ISDIR(info.st_mode) ? "a directory" : "not a regular file") +
               "; the log cannot be written to it";
    }
    // Opened as every line opens it; O_NONBLOCK only so that a name turned into a fifo
    // meanwhile cannot block the check.
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return ShownLogFileName() + " cannot be written (" + std::strerror(errno) +
               "); the log would be lost";
    }
    ::close(fd);
    return {};
}

int WriteLog(const char* text) {
    if (text == nullptr) return 0;
    if (Held().holding) {
        Held().texts.emplace_back(text);
        return 1;
    }
    return AppendText(CurrentLogFileName().c_str(), text, true);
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
    if (held.startPending) StartLog();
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
    AppendText(fileName, text, false);
}

const char* LogLine::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return text_;
}

const char* LogLine::FormatV(const char* format, va_list args) {
    const std::string whole = FormatTextV(format, args);
    cut_ = false;
    if (whole.size() >= kSize) {
        Cut(whole.data(), whole.size());
    } else {
        std::memcpy(text_, whole.c_str(), whole.size() + 1);
    }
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
