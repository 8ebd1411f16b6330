// The programs' plain-text trace: every device operation, test step and failure is
// appended to the program's log file as it happens.
//
// The log is the exact concatenation of the texts passed in, except that a text whose
// last character is a line feed is stored with that one line feed written as CR LF. The
// file is opened, appended to and closed on every call, so each line that WriteLog has
// returned from is on disk even if the program later dies. Callers run on the main
// thread; the operations take no lock.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace kalvona {

// Log file names, relative to the process's current directory.
inline constexpr const char* kBenchLogFile = "KalvonaBench.log";
inline constexpr const char* kPositioningLogFile = "Kalvona.log";

// Selects the file that DeleteLog and WriteLog work on. Each program calls this first
// thing in main(); the benchmark's name is in force until then.
void SetLogFileName(const std::string& fileName);
// The log `fileName` in `directory` (empty: the current directory); its problems
// (LogFileProblem) still name it by `fileName` alone. LogFileName() is then the path.
void SetLogFile(const std::string& directory, const std::string& fileName);
const std::string& LogFileName();

// The log file's full path: LogFileName() taken from the current directory, where the next
// line goes.
std::string LogFilePath();

// The sentence a message box ends with to point to the log: "Details are in <LogFilePath()>."
std::string LogDetailsSentence();

// Deletes the log file. Returns true when it was deleted or did not exist.
bool DeleteLog();

// Starts this run's log, without deleting anything: a log that is a regular file of this
// user's and that no running program holds is emptied (or made); any other log (held by a
// run going on beside this one, or another user's writable file) is kept and gets a line
// "----- Run started <YYYY-MM-DD HH:MM:SS> (process <pid>) -----" before this run's lines.
// The program then holds the log (a shared lock on an open descriptor) until it ends or
// starts again, so that no run started meanwhile empties it. A name that is no regular file
// (a fifo, a link, a directory) is left alone, and the log is not written. False when there
// is no log to write.
bool StartLog();

// The log is never written through a symbolic link: a name that is one drops every text,
// as an unwritable file does. This tells the user why: "<name> is a symbolic link (to
// <target>); the log is not written through it", or empty when the name is no link.
std::string LogLinkProblem();

// Why the log cannot be written, or empty when it can (or does not exist yet): a symbolic
// link (LogLinkProblem's text), "<name> is a directory; the log cannot be written to it",
// "<name> is not a regular file; ..." (a fifo, a device), or "<name> cannot be written
// (<reason>); the log would be lost" (another user's file, for one).
std::string LogFileProblem();

// Appends `text` to the log file. A null text touches nothing and returns 0; otherwise
// the result is 1 when the file was written and closed, 0 when it could not be opened
// or closed. A file that can be neither opened nor created drops the text silently.
int WriteLog(const char* text);

// Sends the sound libraries' own messages (libasound's errors) to the log instead of the
// terminal, from the calling (main) thread, and turns OpenAL Soft's off; before the first
// sound call.
void LogSoundLibraryMessages();

// Holding the log, for commands that may turn out to run nothing: from HoldLog on, DeleteLog,
// StartLog and WriteLog leave the file alone and their work is kept in memory (lost if the program
// dies meanwhile). KeepHeldLog then does it all on the file, in order, and ends the hold;
// DiscardHeldLog ends it without touching the file and returns the texts written meanwhile
// (as passed, with plain line feeds).
void HoldLog();
void KeepHeldLog();
std::string DiscardHeldLog();

// Appends `text` to `fileName` by the same rules as WriteLog (a symbolic link is refused).
void AppendToFile(const char* fileName, const char* text);

// A caller's line buffer: 127 characters and the terminator. A line that does not fit
// is cut to 127 characters (never in the middle of a UTF-8 character); when the line
// was meant to end with a line feed, the cut line ends with one too, so the next log
// line still starts on a line of its own.
class LogLine {
  public:
    static constexpr std::size_t kSize = 128;

    LogLine() { text_[0] = '\0'; }

    // Formats like printf and returns the (possibly cut) text.
    const char* Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    const char* Text() const { return text_; }
    bool WasCut() const { return cut_; }

  private:
    void Cut(const char* whole, std::size_t length);

    char text_[kSize];
    bool cut_ = false;
};

// Formats one line into a LogLine and writes it to the log.
void WriteLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kalvona
