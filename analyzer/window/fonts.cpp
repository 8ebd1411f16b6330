#include "analyzer/window/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace kalvona::analyzer {

void InstallFontStandIns() {
    // Only where the named font itself is not installed: a machine that has it uses it.
    const QStringList families = QFontDatabase::families();
    const auto standIn = [&families](const QString& family, const QString& replacement) {
        if (!families.contains(family, Qt::CaseInsensitive) && QFont::substitute(family) == family)
            QFont::insertSubstitution(family, replacement);
    };
    standIn(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    standIn(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
}

}  // namespace kalvona::analyzer
