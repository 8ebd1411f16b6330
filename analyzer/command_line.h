// KalvonaDataAnalyzer's command line:
//
//   KalvonaDataAnalyzer [FILE...]                   the window; FILE is opened at start,
//                                                   several also in the comparison window
//   KalvonaDataAnalyzer --summary FILE              what the grid would show, as text
//   KalvonaDataAnalyzer --export-png FILE OUT.png [--set N]
//                                                   the chart of set N (from 1) as a PNG
//   KalvonaDataAnalyzer --compare FILE... [--csv OUT.csv] [--export-png OUT.png]
//                       [--view above-empty|sound|voices|settings]
//                                                   several documents side by side
//   KalvonaDataAnalyzer --help
//   KalvonaDataAnalyzer --version                   "KalvonaDataAnalyzer 1.24"
//   KalvonaDataAnalyzer --manual-page               the help as a manual page
// and with each of the first three --outliers normal|robust (the outlier rule, normal by
// default). Every option that takes a value also takes it after "=" (--summary=FILE,
// --set=2, --csv=OUT.csv); -h is --help.
//
// An output is never written over an input: an output named *.xml (a shell pattern that
// filled the output's place with a document) and an output that is one of the inputs by
// device and inode (a link, another name) are refused with exit code 2 before anything
// is read or written. Outputs are written whole or not at all (atomic_save.h).
//
// Exit codes: 0 success, 1 a refused document, a document left out of a comparison or a
// failed export, 2 bad arguments. Errors and the analysis messages go to standard error.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "analyzer/reader/analysis.h"

namespace kalvona::analyzer {

struct TCommandLine {
    enum class Mode { Window, Summary, ExportPng, Compare, Help, Version, ManualPage, Invalid };
    Mode mode = Mode::Window;
    std::string file;                          // the document (empty: a window without one)
    std::vector<std::string> files;            // every document named (--compare, the window)
    std::string output;                        // the PNG of --export-png
    std::string csv;                           // --csv of --compare
    int set = 1;                               // --set, counting from 1
    TOutlierRule rule = TOutlierRule::Normal;  // --outliers
    // --view of --compare: above-empty, sound, voices or settings.
    std::string view = "above-empty";
    std::string baseline;                      // --baseline of --compare (also among `files`)
    std::string error;                         // why the arguments are invalid
};

// When an output of `line` would be written over one of its documents (the same file by
// device and inode) or over the other output, the reason; else an empty text.
std::string OutputOverInput(const TCommandLine& line);

// `arguments` without the program's name, each as the system's bytes (a file's name need
// not be valid in any encoding, so the parser is ours rather than Qt's, which holds
// arguments as text). Arguments that start with "--" are options;
// in window mode the first other argument is the document and all of them are `files`.
// After --compare, --csv and --export-png each take the next argument; every other
// argument is a document.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Whether every row of the option table does something: each has the function that takes its
// value or its command's arguments, a command starts a mode of its own, an option of a command
// belongs to one that exists, and a value stored as text names where.
bool OptionTableIsComplete();

std::string UsageText();
// The same as a manual page (roff), as --manual-page writes it.
std::string ManualPageText();
// The --version text: the program's name, its version and a line end.
std::string VersionText();

// --summary: one block per set, separated by an empty line:
//   Testing Mode: <text>            (the grid's rows 0 to 5, in its formats)
//   ...
//   Standard Deviation: <number>
//   Samples: <count as read> -> <count after the analysis>
// The analysis messages go to `err`, one per line. A document the window would refuse
// gives "Incorrect format of XML-file" and the reason on `err`, and exit code 1.
int RunSummary(const std::string& file, std::ostream& out, std::ostream& err,
               TOutlierRule rule = TOutlierRule::Normal);

// --export-png: renders the chart of set `set` (from 1) with both series, at the size it
// has in the window (585 x 265), into `png`. Needs a QApplication.
int RunExportPng(const std::string& file, const std::string& png, int set, std::ostream& err,
                 TOutlierRule rule = TOutlierRule::Normal);

// The program: parses the arguments and runs the window or the command.
int AnalyzerMain(int argc, char** argv);

}  // namespace kalvona::analyzer
