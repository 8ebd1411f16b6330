// KalvonaPositioning's pictures, one function each, at the sizes its window expects.
#pragma once

#include <QImage>

namespace kalvona::artwork::positioning {

QImage Background701();  // 820 × 575: scene square, rings, fader tracks, labels
QImage HeightKnob702();  // 52 × 10: a line ending in an arrow pointing at the height track
QImage PlayButton703();  // 35 × 34 each, the button faces
QImage StopButton704();
QImage OcclusionButton705();
QImage ObstructionButton706();
QImage ManualButton707();
QImage RotateXYButton708();
QImage RotateZButton709();
QImage RotateXYZButton710();
QImage RightKnob711();  // 9 × 10: a triangle pointing right
QImage ExclusionButton712();
QImage EnvironmentButton713();  // 12 × 15: a triangle pointing down
QImage LeftKnob714();           // 20 × 10: a triangle pointing left, at its left edge
QImage AboutLogo800();          // 226 × 163
QImage Icon124();               // 32 × 32, the window's icon

}  // namespace kalvona::artwork::positioning
