// The analyzer's in-memory copy of a results document: every set with its texts and
// samples. The results form keeps two parallel copies, one as read (for the chart's "before"
// series) and one from which the analysis removes outliers (for the grid and the "after"
// series); ReadResultsFile (results_reader.h) fills both.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "analyzer/reader/errors.h"

namespace kalvona::analyzer {

// One sample: the processor load of one sampling interval, in percent.
struct TResult {
    double Value = 0;
};

// One ResultsSet element: one test of one benchmark run.
class TResultsSet {
  public:
    QString DeviceName;
    QString nBuffers;    // decimal text of the integer read ("016" is held as "16")
    QString SampleRate;  // decimal text of the integer read
    QString TestMode;
    std::vector<TResult> Results;  // in document order

    int Count() const { return static_cast<int>(Results.size()); }

    // The sum of the samples in list order, divided by Count(). Throws EMathError for a set
    // without samples (0/0) and when the sum leaves the range of a double.
    double Mean() const;

    // The sample standard deviation: the square root of the sum of squared differences
    // from Mean(), in list order, divided by Count() - 1. Throws EMathError for fewer than
    // two samples (the mean of none, or 0/0 for one) and for results beyond a double.
    double StandardDeviation() const;
};

// One copy of the whole document.
class TResultsCollection {
  public:
    std::vector<TResultsSet> Sets;
};

}  // namespace kalvona::analyzer
