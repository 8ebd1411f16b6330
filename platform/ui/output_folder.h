// Where a window program writes its files (log, results, stylesheet). Started from a desktop
// menu, a program's current directory is the home folder, where a log and dated documents are
// clutter, or a folder it cannot write to; then the files go into the user's documents folder
// under Kalvona/ instead. Started from a shell in any other folder, that folder is kept, as
// the command lines always keep it.
#pragma once

#include <string>

namespace kalvona::platform {

inline constexpr const char* kDocumentsSubfolder = "Kalvona";

struct OutputFolder {
    // The absolute folder the program writes into from now on (named by path: the process's
    // current directory is never changed).
    std::string path;
    // True when it is the documents folder's Kalvona/ rather than where the program started.
    bool moved = false;
    // Why the move was wanted but could not be made (the documents folder could not be
    // made); empty otherwise. The program then stays where it started.
    std::string error;
};

// Whether a file can be created in `directory` (tried with a temporary file, so that a
// read-only file system or a folder of the kernel answers truly for root as well).
bool CanCreateFilesIn(const std::string& directory);

// Applies the rule above to the process's current directory: when it is the home folder
// ($HOME, compared after resolving links) or no file can be created in it, makes
// QStandardPaths' documents folder + "/Kalvona" when needed and gives it (with links
// resolved) as the folder to write into.
OutputFolder ChooseWindowOutputFolder();

// The folder for display: "~/Documents/Kalvona" under the home folder, else the path.
std::string DisplayFolder(const std::string& path);

}  // namespace kalvona::platform
