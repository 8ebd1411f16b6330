// Writing a file so that readers see either the old content or the complete new one, and so
// that a save killed at any moment leaves nothing behind that nothing removes.
//
// The bytes go to an unnamed file in the target's directory (O_TMPFILE), are flushed to the
// disk, and only the complete file is given a name (linkat): a process killed while it writes
// leaves no name, and the kernel frees the unnamed file. Replacing an existing file needs a
// name for an instant (the complete file is linked to a temporary name and renamed over the
// target), and file systems without O_TMPFILE (FAT, most network file systems) get the
// classic temporary file beside the target for the whole write. Those temporary names carry
// this program's mark, the host name and the process id ("<target>.kalvona-<host>-<pid>.tmp"),
// and every save first removes, in its directory, the marked temporaries of this host whose
// process has ended, so a save killed in either window is cleaned up by the next one.
//
// Qt's QSaveFile (6.4) does the first part alike but not the rest: where O_TMPFILE is missing,
// and for the instant of a replace, its temporary is "<target>.XXXXXX" with random letters,
// which no later save can tell from a user's file, so a kill there leaves it for good; it
// cannot place a file only where no name exists (link(), for numbered names) and reports a
// QFileDevice error where the messages here name the errno. Hence this file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvona {

struct AtomicWriteResult {
    enum class Status {
        Written,      // the target holds the new bytes
        WriteFailed,  // the temporary file could not be created or written; target untouched
        PlaceFailed,  // the bytes were written but could not be moved into place
    };
    Status status = Status::Written;
    int error = 0;  // errno of the failed step

    bool Ok() const { return status == Status::Written; }
};

enum class Existing { Replace, Keep };

// Writes `bytes` to `fileName`. With Existing::Replace an existing file of that name is
// replaced in one step; with Existing::Keep an existing file (or anything else of that
// name) is left alone and the result is PlaceFailed with EEXIST.
AtomicWriteResult WriteFileAtomically(const std::string& fileName, std::string_view bytes,
                                      Existing existing = Existing::Replace);

// The result of WriteNewFileAtomically: as AtomicWriteResult, and the name the file got.
struct NewFileResult : AtomicWriteResult {
    std::string fileName;  // empty unless written
};

// Writes `bytes` as a new file, never over anything: under the first of the names
// nameFor(1), nameFor(2), ... (all in one directory) that nothing carries (no file,
// directory or link, not even a dangling one) and that `usable` (when given) accepts, trying
// at most `attempts` names. The name is taken by link(), which fails on an existing name
// however it came there, so two processes racing for one name each get one of their own.
// PlaceFailed with EEXIST when every name tried was taken. File systems without hard links
// get a check followed by a rename instead (not proof against a race at that instant).
// `usable` may also take something for the name (a companion's name beside it); `release`
// (when given) is then called for each name that `usable` accepted but the file did not get.
NewFileResult WriteNewFileAtomically(const std::function<std::string(int)>& nameFor,
                                     std::string_view bytes,
                                     const std::function<bool(const std::string&)>& usable = {},
                                     int attempts = 1000,
                                     const std::function<void(const std::string&)>& release = {});

// "Kalvona_x.xml" and 3 -> "Kalvona_x_3.xml": the numbered variant of a file name, the
// number before the extension (appended to a name without one); 1 gives the name itself.
std::string NumberedFileName(const std::string& fileName, int number);

// The temporary name WriteFileAtomically gives `fileName` in process `pid` on this host.
std::string AtomicTemporaryName(const std::string& fileName, long pid);

// Whether a file can be created, written and removed in `directory` as a save will do it:
// 0, or the errno of the step that failed (EACCES, EROFS, ENOSPC, ...). Used before a run,
// so that a directory that cannot take the results is told at once, not after the run.
int ProbeWritableDirectory(const std::string& directory);

// Opens `path` for reading only when it is a regular file of this user's: never through a
// symbolic link (O_NOFOLLOW), never waiting (O_NONBLOCK, so that a fifo cannot hold us), and
// judged on the opened descriptor itself. The descriptor (its fstat in `info` when given),
// or -1 with errno: ELOOP for a link, EINVAL for anything but a regular file (fifo, device,
// directory), EPERM for another user's file.
int OpenOwnRegularFile(const std::string& path, struct stat* info = nullptr);

// Reads, as OpenOwnRegularFile opens it, a file of at most `maxBytes` (bounded while it is
// read, not only by its size at the open). 0, or the errno (EFBIG: larger than maxBytes).
int ReadOwnRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

// Whether a temporary left by a killed save holds the complete content meant for `target`.
using CompletenessCheck = std::function<bool(const std::string& target, std::string_view bytes)>;

// Removes, in `directory`, the temporaries of WriteFileAtomically that processes of this host
// left when they ended (killed while saving). Temporaries of running processes, of other
// hosts and every other file are left alone, and so is every entry of a temporary's name
// that is not a regular file of this user's (a fifo, a link, a device, a directory, another
// user's file): those are neither opened, read, renamed nor removed. Returns how many were
// removed.
//
// A temporary that `isComplete` accepts holds a whole file whose save was killed after the
// write (between placing and renaming): it is not removed but renamed to "<target
// stem>.recovered<extension>" (numbered when that is taken, never over anything) and its new
// name appended to `recovered` (when given).
int RemoveStaleTemporaries(const std::string& directory, const CompletenessCheck& isComplete = {},
                           std::vector<std::string>* recovered = nullptr);

}  // namespace kalvona
