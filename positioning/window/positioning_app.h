// KalvonaPositioning: the program around its window.
#pragma once

#include <string>

namespace kalvona::positioning {

// The --help and --version texts, each ending with a line end, and the help as a manual page
// (--manual-page).
std::string UsageText();
std::string VersionText();
std::string ManualPageText();

// Starts a fresh log, builds the window (which opens the first sound device and plays the
// default wave) and runs the event loop with one frame of the scene per display refresh until
// the window is closed. Returns the program's exit code: 0; 1 when there is no display to open
// the window on. Fatal failures end the process with −1 from inside. "--help", "--version" and
// "--manual-page" as the first argument print their text instead (exit code 0).
int RunPositioning(int argc, char** argv);

}  // namespace kalvona::positioning
