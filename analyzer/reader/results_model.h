// The analyzer's in-memory copy of a results document: every set with its texts and
// samples. The main window keeps two parallel copies, ResultsBefore (as read, for the
// chart's "before" series) and ResultsAfter (from which the analysis removes outliers, for
// the grid and the "after" series); LoadResults fills both from a bound document.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "analyzer/reader/errors.h"

namespace kalvona::analyzer {

class IXMLTestResultsType;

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

// Reads every ResultsSet of `root` into a new set appended to each collection: its
// DeviceName, TestMode, nBuffers and SampleRate (integers turned back into decimal text)
// and every Data text converted to a number, twice, once for each copy. Both collections
// must be empty. A failed read or conversion throws at once: the sets appended before it
// stay, the pair under construction is not appended. A null `root` (a document whose root
// is not TestResults) throws EEmptyBinding.
void LoadResults(const std::shared_ptr<IXMLTestResultsType>& root, TResultsCollection& before,
                 TResultsCollection& after);

}  // namespace kalvona::analyzer
