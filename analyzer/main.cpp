// KalvonaDataAnalyzer: opens a results document of KalvonaCpuBench, rejects high outlying
// samples and shows the series in a grid and a chart.
#include "analyzer/command_line.h"

int main(int argc, char** argv) {
    return kalvona::analyzer::AnalyzerMain(argc, argv);
}
