// The check both the command line and the window make before a run: can the results be
// saved where they will go? A run takes minutes and its readings are lost when the document
// cannot be written at its end, so a directory that cannot take a file is told at once.
#pragma once

#include <optional>
#include <string>

namespace kalvona::bench_app {

struct OutputProblem {
    // "cannot save results in <absolute directory>: <system text>", or the log's link
    // (CheckOutputDirectory)
    std::string text;
    // The log file's absolute path when the log exists (the failure is written to it too);
    // empty when there is none to point to, as in a directory that takes no file at all.
    std::string logPath;
};

// Nothing when a file can be created, written and removed in `directory` and the log's name
// (relative to the current directory) is no symbolic link, which the log would refuse:
//   "cannot keep the log in <directory>: KalvonaBench.log is a symbolic link (to <target>);
//    the log is not written through it"
std::optional<OutputProblem> CheckOutputDirectory(const std::string& directory);

}  // namespace kalvona::bench_app
