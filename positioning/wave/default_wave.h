// Which file the positioning program's emitter plays when it starts.
#pragma once

#include <string>

namespace kalvona::positioning {

inline constexpr const char* kDefaultWaveFileName = "loop1.wav";

// "loop1.wav" when a regular file of that name is in the current directory: the program has
// always played the wave found there, and the relative name keeps the log and the title as
// they always read. A program whose files go into another folder (`folder`, not empty: the
// documents folder it chose when started from the home folder) looks there instead and
// names the file by its path. Otherwise the copy shipped with the programs (platform's
// FindInstalledDataFile: beside the executable, else ../share/kalvona), as an absolute path.
// When there is neither, "loop1.wav" again, so that loading it fails and is reported the
// way a missing wave always was.
std::string DefaultWavePath(const std::string& folder = {});

}  // namespace kalvona::positioning
