// KalvonaCpuBench's pictures, one function each, at the sizes its window expects.
#pragma once

#include <QImage>

namespace kalvona::artwork::bench {

QImage Background701();       // 450 × 448: the window's background with the controls' fields
QImage LoadScreen702();       // 640 × 480: shown full-screen during a run
QImage StartButton703();      // 140 × 20
QImage CheckBoxChecked704();  // 13 × 13
QImage CheckBoxUnchecked705();
QImage ReportButton706();  // 45 × 15
QImage CheckBoxDisabled707();
QImage AboutButton708();  // 20 × 20
QImage AboutLogo800();    // 226 × 163
QImage Icon124();         // 32 × 32, the window's icon

}  // namespace kalvona::artwork::bench
