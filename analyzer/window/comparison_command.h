// KalvonaDataAnalyzer --compare FILE... [--csv OUT.csv] [--export-png OUT.png]
// [--view above-empty|sound|voices|settings]: several results documents compared without a window
// (comparison_table.h): the table as CSV and/or the comparison chart as a PNG, in the view
// asked for. Without --csv and --export-png the CSV goes to standard
// output. What was left out and the analysis's warnings go to standard error, and so do
// the documents a view drawn from the JSON (sound, voices, settings) has to leave out.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "analyzer/reader/analysis.h"

namespace kalvona::analyzer {

struct TComparisonTable;

// The PNG's size in pixels.
inline constexpr int kComparisonImageWidth = 900;
inline constexpr int kComparisonImageHeight = 560;

// Exit 0 when every document was compared and every output was written; 1 when any file
// was left out (each named on `err` with its reason; the others are still compared and
// written) or an output could not be written. The outputs are written whole or not at all
// (atomic_save.h). The PNG needs a QApplication. With the outputs in files, the verdicts
// against the baseline (VerdictLines) go to `out`.
int RunCompare(const std::vector<std::string>& files, const std::string& csv,
               const std::string& png, std::ostream& out, std::ostream& err,
               TOutlierRule rule = TOutlierRule::Normal, const std::string& view = "above-empty",
               const std::string& baseline = {});

// The verdicts against the baseline, one line per compared set, with line ends:
//   Against a.xml:
//     b.xml  DirectSound 3D + EAX, 16 buffers: +23.4 % (95 %: +5.1 to +44.9 %), significant
// empty when no set was compared.
std::string VerdictLines(const TComparisonTable& table);

}  // namespace kalvona::analyzer
