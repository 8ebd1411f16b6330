// The results document loaded into Qt's DOM, the way the analyzer read documents before its
// streaming reader (results_reader.h): the tests, the reader benchmark and the fuzz target hold
// the streaming reader against it. No program links it.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <string>

#include "analyzer/reader/xml_document.h"

namespace kalvona::analyzer {

// Reads the document through a streaming reader, without building anything, and throws
// EXMLDocLimit when it is larger than kMaxDocumentBytes or nests elements deeper than
// kMaxElementDepth. Anything else wrong with it is left to the DOM, which reports it, but
// for what the streaming reader refuses and the DOM lets pass (a second document type, an
// unpaired surrogate): returned as "line L, column C: reason", empty when there is none.
struct TStreamRefusal {
    std::string text;
    bool beforeDom = false;  // ours, to be reported before the DOM reads the document
};
TStreamRefusal CheckDocumentLimits(const QByteArray& bytes);

class TXMLDocument {
  public:
    // Replaces the document with the file's. `path` is the file's name as the system gives
    // it, byte for byte (a name need not be valid UTF-8). Throws EXMLDocError when the
    // file cannot be read or is not well-formed XML, EXMLDocLimit (before parsing, without
    // reading more than the limit) when it is too large or too deeply nested; the document
    // is then empty.
    void LoadFromFile(const std::string& path);
    // The same from bytes already in memory.
    void LoadFromXML(const QByteArray& bytes);

    // The root element; a null element when nothing is loaded.
    QDomElement DocumentElement() const { return document_.documentElement(); }

  private:
    QDomDocument document_;
};

}  // namespace kalvona::analyzer
