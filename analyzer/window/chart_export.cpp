/*
 * Sets the image's device pixel ratio to 1, then passes back SavePngAtomically's text unchanged.
 */
#include "analyzer/window/chart_export.h"

#include "analyzer/compare/atomic_save.h"

namespace kalvona::analyzer {

std::string SaveChartImage(QImage image, const std::string& path) {
    image.setDevicePixelRatio(1);
    return SavePngAtomically(image, path);
}

}  // namespace kalvona::analyzer
