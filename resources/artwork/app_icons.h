// The programs' icons, drawn at any size: the desktop entries use them large, the windows small.
#pragma once

#include <QImage>

namespace kalvona::artwork::icons {

// KalvonaCpuBench: a load meter on a green plate.
QImage CpuBenchIcon(int size);
// KalvonaDataAnalyzer: a line chart on a blue plate.
QImage AnalyzerIcon(int size);
// KalvonaPositioning: a source on a ring around the listener, on a teal plate.
QImage PositioningIcon(int size);

}  // namespace kalvona::artwork::icons
