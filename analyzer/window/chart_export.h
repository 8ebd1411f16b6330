// The PNG export of the analyzer's charts, the one way both are written: --export-png of a
// document's set (the results chart) and of a comparison (the comparison chart).
#pragma once

#include <QImage>
#include <QSize>
#include <string>

namespace kalvona::analyzer {

// Saves a chart's image as PNG at `path` through SavePngAtomically (whole or not at all), at
// one image pixel per chart pixel. Returns an empty text when the file was written, else the
// reason.
std::string SaveChartImage(QImage image, const std::string& path);

// Makes a `Chart` of `size`, has `fill` give it its content, draws it off screen
// (Chart::RenderImage) and saves it through SaveChartImage. The size comes before the
// content, as the axes' label spacing follows the plot's size. Returns what SaveChartImage
// returns; what `fill` or the drawing throws leaves before anything is written. Needs a
// QApplication.
template <class Chart, class Fill>
std::string ExportChartPng(QSize size, const std::string& path, Fill&& fill) {
    Chart chart;
    chart.resize(size);
    fill(chart);
    return SaveChartImage(chart.RenderImage(), path);
}

}  // namespace kalvona::analyzer
