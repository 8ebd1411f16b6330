// The errors that stop the analyzer's open flow. Each handler of the main window catches
// them in one place and shows its fixed message; the texts here serve the command line's
// second line and the logs of a developer.
#pragma once

#include <stdexcept>
#include <string>

namespace kalvona::analyzer {

// The first line of every refusal of a document: the window's message box, the command
// line's standard error and the comparison's reason for leaving a file out.
inline constexpr const char* kIncorrectFormat = "Incorrect format of XML-file";

class EAnalyzerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or is not well-formed XML.
class EXMLDocError : public EAnalyzerError {
  public:
    using EAnalyzerError::EAnalyzerError;
};

// A file that cannot be opened or read (missing, a dangling symbolic link, a directory, no
// permission). The text says what happened, in words, for the second line of the refusal.
class EFileError : public EXMLDocError {
  public:
    using EXMLDocError::EXMLDocError;
};

// A document refused before it is parsed, because it is larger or nested deeper than the
// analyzer reads (kMaxDocumentBytes, kMaxElementDepth). The text is the reason, for the
// second line of the refusal.
class EXMLDocLimit : public EXMLDocError {
  public:
    using EXMLDocError::EXMLDocError;
};

// A text that is not a number of the expected kind, or an element without text where one
// is needed.
class EConvertError : public EAnalyzerError {
  public:
    using EAnalyzerError::EAnalyzerError;
};

// An index outside a list: "List index out of bounds (5)".
class EListError : public EAnalyzerError {
  public:
    explicit EListError(long long index);
};

// A calculation whose result is not a finite number: the mean of no sample, the deviation
// of one, or a value beyond the range of the type it is kept in.
class EMathError : public EAnalyzerError {
  public:
    using EAnalyzerError::EAnalyzerError;
};

// Use of a binding whose document had no TestResults root.
class EEmptyBinding : public EAnalyzerError {
  public:
    EEmptyBinding() : EAnalyzerError("the document's root element is not TestResults") {}
};

}  // namespace kalvona::analyzer
