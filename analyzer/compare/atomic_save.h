// Writing the analyzer's outputs (CSV tables, PNG charts) whole or not at all.
#pragma once

#include <QImage>
#include <string>
#include <string_view>

namespace kalvona::analyzer {

// Writes `bytes` to `path` (the name as the system's bytes) through a temporary file in the
// same directory, flushed to the disk and then renamed over `path`: until the new file is
// complete the old one stays as it was, and a full disk or a kill leaves no half-written
// file under the name. A new file gets the permissions the user's umask gives; a replaced
// one keeps its own. `path` must not be a symbolic link (replacing the link by a file would
// surprise, writing through it could reach a file the user did not name) nor anything but
// a regular file. Returns an empty text on success, else the reason in words.
// The temporary is "<path>.kalvona-analyzer-<host>-<pid>.tmp"; each save first removes, in
// its directory, this host's analyzer temporaries whose process has ended (a save killed,
// for instance by a file-size limit, on the way).
std::string SaveFileAtomically(const std::string& path, std::string_view bytes);

// Removes this host's analyzer temporaries in `directory` whose process has ended; returns
// how many.
int RemoveStaleOutputTemporaries(const std::string& directory);

// The image as PNG through SaveFileAtomically.
std::string SavePngAtomically(const QImage& image, const std::string& path);

}  // namespace kalvona::analyzer
