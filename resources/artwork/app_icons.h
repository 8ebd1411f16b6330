// The programs' icons, drawn at any size: the desktop entries use them large, the windows small.
#pragma once

#include <QImage>

class QPainter;

namespace kalvona::artwork::icons {

// Each icon drawn on `painter` over `size` × `size` units: into a picture (the functions
// below) or into a scalable drawing (the icon theme's scalable/ folder).
void PaintCpuBenchIcon(QPainter& painter, int size);
void PaintAnalyzerIcon(QPainter& painter, int size);
void PaintPositioningIcon(QPainter& painter, int size);

// KalvonaCpuBench: a load meter on a green plate.
QImage CpuBenchIcon(int size);
// KalvonaDataAnalyzer: a line chart on a blue plate.
QImage AnalyzerIcon(int size);
// KalvonaPositioning: a source on a ring around the listener, on a teal plate.
QImage PositioningIcon(int size);

}  // namespace kalvona::artwork::icons
