// The XML document the analyzer reads a results document into: a file loaded into Qt's
// DOM, replaced by the next load.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <cstdint>
#include <memory>

namespace kalvona::analyzer {

// The benchmark's documents refer to their stylesheet with the old spelling
// <?xml:stylesheet type="text/xsl" href="dataresults.xsl"?>, a processing instruction whose
// target starts with "xml:", which Qt's reader refuses. This gives every such instruction
// that stands before the root element the standard target "xml-stylesheet" (same length,
// so the reader's line and column numbers still point into the file). Nothing after the
// start of the root element is touched; nor is anything in a document whose prolog does
// not read as XML (the reader then reports it).
QByteArray RewriteStylesheetInstructions(QByteArray bytes);

// How often a document has been changed through its binding or reloaded; shared by the
// document and every node and collection bound to it.
using TEditCount = std::shared_ptr<std::uint64_t>;

class TXMLDocument {
  public:
    // Replaces the document with the file's. Throws EXMLDocError when the file cannot be
    // read or is not well-formed XML; the document is then empty.
    void LoadFromFile(const QString& path);
    // The same from bytes already in memory.
    void LoadFromXML(const QByteArray& bytes);

    // The root element; a null element when nothing is loaded.
    QDomElement DocumentElement() const { return document_.documentElement(); }
    QDomDocument& DOMDocument() { return document_; }
    const TEditCount& Edits() const { return edits_; }

  private:
    QDomDocument document_;
    TEditCount edits_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace kalvona::analyzer
