// KalvonaCpuBench started without options: the window program.
#pragma once

#include <string>

#include "platform/ui/output_folder.h"

namespace kalvona::bench_app {

// The main window's title: the program's own, and, when its files go into the documents
// folder rather than where it was started, where: "... – files in ~/Documents/Kalvona".
std::string WindowTitle(const platform::OutputFolder& folder);

// Starts a fresh log, builds and shows the main window and runs the event loop until the window
// is closed. Returns the program's exit code: 0; 1 when there is no display to open the window
// on; 2 when KALVONA_CALIBRATION_ITERATIONS is set to something that is not a count.
int RunWindow(int argc, char** argv);

}  // namespace kalvona::bench_app
