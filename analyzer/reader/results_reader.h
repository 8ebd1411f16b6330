// Reads a results document straight into the results model, in one pass of a streaming
// reader, without building a document tree: the analyzer's open flow, its command line and
// its comparison all read through here.
//
// What it reads is what the reader through Qt's DOM read (the document binding and
// LoadResults, which the tests keep in tests/support/analyzer_dom), value for value and error
// for error: the same sets, texts and samples,
// the same refusals (a file that cannot be read, XML that is not well-formed, a document
// over kMaxDocumentBytes or nested deeper than kMaxElementDepth, a root other than
// TestResults, a value that is not a number), and on a refused value the same sets kept
// before it. Only its memory differs: no document tree is built. The fast reader reads the
// file mapped (its pages are the system's file cache), Qt's reader in small pieces, so a
// 64 MB document needs little more than the file and the samples themselves.
//
// Text encodings: UTF-8 with or without a byte-order mark, and UTF-16 in either byte order
// with a byte-order mark (or without one, when the document starts with "<?").
#pragma once

#include <QByteArray>
#include <functional>
#include <string>

#include "analyzer/reader/results_model.h"

namespace kalvona::analyzer {

// Reads the document at `path` (the file's name as the system's bytes) into both
// collections, which must be empty. `parsed` runs once the whole document has been read
// and found well-formed, before its sets are taken into the collections (the window names
// the file in its caption there, as it did once the document was loaded). Throws:
//   EFileError     the file cannot be opened or read (its reason says why, in words);
//   EXMLDocLimit   the document is larger or nested deeper than the analyzer reads;
//   EXMLDocError   it is not well-formed XML ("<path>: line L, column C: <reason>");
//   EEmptyBinding  its root is not TestResults (nothing is taken);
//   EConvertError  a value is not a number of its kind: the sets before the one holding it
//                  are taken, that one and the rest are not.
// Returns whether the fast reader read it (true) or Qt's streaming reader (false): the
// benchmark program and the tests see with it which documents take the slow path.
bool ReadResultsFile(const std::string& path, TResultsCollection& before, TResultsCollection& after,
                     const std::function<void()>& parsed = {});

// The same from bytes already in memory (the fuzz target, the tests). Without `fastReader`
// every document goes through Qt's streaming reader, which the fast reader of UTF-8
// documents without attributes, CDATA or a document type leaves everything else and every
// fault to: the two must agree.
bool ReadResultsXML(const QByteArray& bytes, TResultsCollection& before, TResultsCollection& after,
                    const std::function<void()>& parsed = {}, bool fastReader = true);

}  // namespace kalvona::analyzer
