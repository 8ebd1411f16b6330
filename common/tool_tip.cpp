/*
 * Shows the tooltip text at the request's position; empty text hides it and leaves the request
 * unanswered.
 */
#include "common/tool_tip.h"

#include <QToolTip>

namespace kalvona {

void ShowToolTip(QWidget& widget, QHelpEvent& help, const std::string& tip) {
    if (tip.empty()) {
        QToolTip::hideText();
        help.ignore();
    } else {
        QToolTip::showText(help.globalPos(), QString::fromUtf8(tip), &widget);
    }
}

}  // namespace kalvona
