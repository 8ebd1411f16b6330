// Tooltips of windows that draw their own buttons: the text for the place under the pointer.
#pragma once

#include <QHelpEvent>
#include <QWidget>
#include <string>

namespace kalvona {

// Answers `help`, a tooltip request of `widget`, with `tip` (UTF-8), or with none when `tip`
// is empty (the request is then ignored, so the parent may answer it).
void ShowToolTip(QWidget& widget, QHelpEvent& help, const std::string& tip);

}  // namespace kalvona
