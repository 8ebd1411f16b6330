#include "analyzer/window/chart_export.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <vector>

#include "analyzer/window/results_chart.h"
#include "tests/support/temp_dir.h"

namespace kalvona::analyzer {
namespace {

// The chart is made at the size asked for before it is filled, and written at that size.
TEST(ChartExportTest, WritesTheChartAtItsSizeFilledAfterSizing) {
    kalvona::test::TempDir dir;
    const std::string png = dir.File("chart.png");
    QSize sizeWhenFilled;
    const std::string why =
        ExportChartPng<TResultsChart>(QSize(585, 265), png, [&](TResultsChart& chart) {
            sizeWhenFilled = chart.size();
            chart.ShowValues(chart.BeforeSeries(), std::vector<double>{1.0, 2.0, 3.0});
        });
    EXPECT_EQ(why, "");
    EXPECT_EQ(sizeWhenFilled, QSize(585, 265));
    const QImage written(QString::fromStdString(png));
    EXPECT_EQ(written.size(), QSize(585, 265));
}

// A file that cannot be written gives the reason and leaves nothing behind.
TEST(ChartExportTest, AFileThatCannotBeWrittenGivesTheReason) {
    kalvona::test::TempDir dir;
    const std::string png = dir.File("missing/chart.png");
    const std::string why =
        ExportChartPng<TResultsChart>(QSize(100, 80), png, [](TResultsChart&) {});
    EXPECT_NE(why, "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

}  // namespace
}  // namespace kalvona::analyzer
