// What the analyzer's document reader needs around Qt's XML reader: the stylesheet
// instruction's old spelling and instruction targets with ':' made readable, a file that
// cannot be read named in words, and the limits of size, depth and declared encoding.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <cstdint>
#include <memory>
#include <string>

namespace kalvona::analyzer {

// The benchmark's documents refer to their stylesheet with the old spelling
// <?xml:stylesheet type="text/xsl" href="dataresults.xsl"?>, a processing instruction whose
// target starts with "xml:", which Qt's reader refuses. This gives every such instruction
// that stands before the root element the standard target "xml-stylesheet" (same length,
// so the reader's line and column numbers still point into the file); nothing in a
// document whose prolog does not read as XML (the reader then reports it). The text may be
// UTF-8 (with or without a byte-order mark) or UTF-16 in either byte order. Then, in a UTF-8
// document, every other instruction target's ':' as TInstructionTargets has it.
QByteArray RewriteStylesheetInstructions(QByteArray bytes);

// Qt's reader refuses a processing instruction whose target holds ':', which XML 1.0 allows
// anywhere an instruction may stand; the analyzer reads no instruction, so every ':' in a
// target becomes '-' (same length: line and column numbers still point into the file).
// Fed a UTF-8 document's bytes in order, piece by piece; comments, CDATA sections and the
// document type declaration are passed over. A UTF-16 document is left as it is.
class TInstructionTargets {
  public:
    explicit TInstructionTargets(const QByteArray& head);
    void Rewrite(char* data, qint64 size);

  private:
    enum class TState {
        kText,
        kLt,
        kLtBang,
        kLtBangDash,
        kComment,
        kCommentDash,
        kCommentDashes,
        kCData,
        kCDataBracket,
        kCDataBrackets,
        kTarget,
        kBody,
        kBodyQuestion,
        kDoctype
    };
    bool active_ = true;
    TState state_ = TState::kText;
    int doctypeDepth_ = 0;
    char doctypeQuote_ = 0;
};

// The same in place, on the beginning of a document read piece by piece. True when the
// prologue ended within `bytes` (nothing later can need rewriting); false when more of the
// document is needed to tell.
bool RewriteStylesheetPrologue(QByteArray& bytes);

// Throws EFileError for the file at `path` that could not be opened or read with the
// system's error `error`, with the reason in words ("there is no such file", "it is a
// symbolic link to X, which does not exist", ...).
[[noreturn]] void ThrowCannotRead(const std::string& path, int error);

// The largest document the analyzer reads: 64 MiB. The benchmark's largest document (four
// sets of 1024 samples) is about 300 kB, so this leaves ample room, while it keeps a
// hostile or mistaken file (a disk image, a log of gigabytes) from filling the memory
// through Qt's DOM, which takes many times a document's size.
inline constexpr qint64 kMaxDocumentBytes = qint64{64} * 1024 * 1024;

// The reason a document over kMaxDocumentBytes is refused ("the document is larger than 64 MB").
std::string TooLargeDocument();

// What the system says of the open document file `fd` named `path`, checked before a byte
// is read: throws EFileError when it cannot be asked or is a directory, EXMLDocLimit when a
// regular file is larger than kMaxDocumentBytes (anything else, a pipe, is judged by what
// it gives).
struct stat StatDocumentFile(int fd, const std::string& path);

// The deepest nesting of elements the analyzer reads. Results documents are 4 deep
// (TestResults, ResultsSet, Result, Data); Qt's DOM takes time that grows with the square
// of the depth (minutes for 100,000 levels), so deeper documents are refused first.
inline constexpr int kMaxElementDepth = 64;

// The refusal of a second document type declaration, in the words of Qt's reader.
inline constexpr const char* kMultipleDocumentTypes = "Multiple DTD sections are not allowed";

// Why XML refuses the reader's current token though Qt's reader lets it pass: a text,
// comment, instruction or attribute value holding a UTF-16 surrogate without its other
// half (raw in a UTF-16 document). Empty when there is nothing of the kind.
std::string UnpairedSurrogate(const QXmlStreamReader& reader);

// A document that declares US-ASCII as its encoding holds ASCII bytes only (Qt's reader
// takes any byte). Given the document's beginning, then every byte of it in order; Error()
// names the first byte that is not ASCII and where it stands, empty while there is none.
class TDeclaredAscii {
  public:
    explicit TDeclaredAscii(const QByteArray& head);
    void Feed(const char* data, qint64 size);
    const std::string& Error() const { return error_; }

  private:
    bool declared_ = false;
    qint64 line_ = 1;
    qint64 column_ = 1;
    std::string error_;
};

}  // namespace kalvona::analyzer
