// Writing a file so that readers see either the old content or the complete new one:
// the bytes go to a temporary file beside the target, are flushed to the disk, and the
// temporary file is then moved into place. On any failure the temporary file is removed.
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

}  // namespace kalvona
