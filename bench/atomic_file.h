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
#pragma once

#include <string>
#include <string_view>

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

// The temporary name WriteFileAtomically gives `fileName` in process `pid` on this host.
std::string AtomicTemporaryName(const std::string& fileName, long pid);

// Whether a file can be created, written and removed in `directory` as a save will do it:
// 0, or the errno of the step that failed (EACCES, EROFS, ENOSPC, ...). Used before a run,
// so that a directory that cannot take the results is told at once, not after the run.
int ProbeWritableDirectory(const std::string& directory);

// Removes, in `directory`, the temporaries of WriteFileAtomically that processes of this host
// left when they ended (killed while saving). Temporaries of running processes, of other
// hosts and every other file are left alone. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& directory);

}  // namespace kalvona
