// The fonts the analyzer's window names and the stand-ins used where they are absent:
// "MS Sans Serif" (the window) is drawn with Liberation Sans, "Verdana" (the chart's
// title) with DejaVu Sans, the nearest free design to it.
#pragma once

namespace kalvona::analyzer {

// Registers the stand-ins with Qt's font matching; safe to call more than once.
void InstallFontStandIns();

}  // namespace kalvona::analyzer
