// KalvonaDataAnalyzer --compare FILE... [--csv OUT.csv] [--export-png OUT.png]: several
// results documents compared without a window (comparison_table.h): the table as CSV and/or
// the comparison chart as a PNG. Without --csv and --export-png the CSV goes to standard
// output. What was left out and the analysis's warnings go to standard error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kalvona::analyzer {

// The PNG's size in pixels.
inline constexpr int kComparisonImageWidth = 900;
inline constexpr int kComparisonImageHeight = 560;

// Exit 0 when at least one document was compared and every output was written; 1 when
// none of the files could be read (each named on `err` with its reason) or an output could
// not be written. The PNG needs a QApplication.
int RunCompare(const std::vector<std::string>& files, const std::string& csv,
               const std::string& png, std::ostream& out, std::ostream& err);

}  // namespace kalvona::analyzer
