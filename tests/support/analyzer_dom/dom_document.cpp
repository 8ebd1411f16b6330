#include "tests/support/analyzer_dom/dom_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QXmlStreamReader>
#include <cerrno>

#include "analyzer/reader/errors.h"
#include "analyzer/reader/file_handle.h"

namespace kalvona::analyzer {
namespace {

// The file's bytes, read through the name's own bytes (no conversion of the name, which
// need not be valid in any encoding): the name is opened here, the reading is QFile's on the
// open descriptor. A regular file larger than the limit is refused by its size, without
// reading it; anything else (a pipe, a device) is read up to one byte past the limit.
QByteArray ReadWholeFile(const std::string& path) {
    const TFileHandle handle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (handle.get() < 0) ThrowCannotRead(path, errno);
    const struct stat status = StatDocumentFile(handle.get(), path);
    QFile file;
    if (!file.open(handle.get(), QIODevice::ReadOnly | QIODevice::Unbuffered,
                   QFileDevice::DontCloseHandle))
        ThrowCannotRead(path, errno);
    errno = 0;
    QByteArray bytes;
    if (S_ISREG(status.st_mode)) {
        // Sized by the file, read to its end (so a file still growing is read whole).
        bytes = file.readAll();
    } else {
        bytes = file.read(kMaxDocumentBytes + 1);
        bytes.squeeze();
    }
    if (file.error() != QFileDevice::NoError) ThrowCannotRead(path, errno != 0 ? errno : EIO);
    if (bytes.size() > kMaxDocumentBytes) throw EXMLDocLimit(TooLargeDocument());
    return bytes;
}

}  // namespace

TStreamRefusal CheckDocumentLimits(const QByteArray& bytes) {
    if (bytes.size() > kMaxDocumentBytes) throw EXMLDocLimit(TooLargeDocument());
    QXmlStreamReader reader(bytes);
    // As the DOM reads it: names as written, prefixes included.
    reader.setNamespaceProcessing(false);
    const auto where = [&] {
        return "line " + std::to_string(reader.lineNumber()) + ", column " +
               std::to_string(reader.columnNumber()) + ": ";
    };
    int depth = 0;
    bool inProlog = true;
    int documentTypes = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Characters ||
            token == QXmlStreamReader::EntityReference)
            inProlog = false;
        // Qt's reader reads a second one in the prolog, or not, by how the document reaches
        // it; XML allows one.
        if (token == QXmlStreamReader::DTD && inProlog && ++documentTypes > 1)
            return {where() + kMultipleDocumentTypes, true};
        if (const std::string why = UnpairedSurrogate(reader); !why.empty()) {
            // Deeper nesting before it is still refused first, as the streaming reader
            // does, which stops at the first of them.
            return {where() + why, true};
        }
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxElementDepth) {
            throw EXMLDocLimit("elements nested deeper than " + std::to_string(kMaxElementDepth) +
                               " levels (line " + std::to_string(reader.lineNumber()) +
                               ", column " + std::to_string(reader.columnNumber()) + ")");
        }
        if (token == QXmlStreamReader::EndElement) --depth;
    }
    if (reader.hasError()) return {where() + reader.errorString().toStdString(), false};
    return {};
}

void TXMLDocument::LoadFromFile(const std::string& path) {
    document_.clear();
    const QByteArray bytes = ReadWholeFile(path);
    try {
        LoadFromXML(bytes);
    } catch (const EXMLDocLimit&) {
        throw;
    } catch (const EXMLDocError& error) {
        throw EXMLDocError(path + ": " + error.what());
    }
}

void TXMLDocument::LoadFromXML(const QByteArray& bytes) {
    document_.clear();
    // Refused before it is copied by the rewrite.
    if (bytes.size() > kMaxDocumentBytes) throw EXMLDocLimit(TooLargeDocument());
    const QByteArray rewritten = RewriteStylesheetInstructions(bytes);
    const TStreamRefusal refusal = CheckDocumentLimits(rewritten);
    TDeclaredAscii ascii(rewritten);
    ascii.Feed(rewritten.constData(), rewritten.size());
    if (!ascii.Error().empty()) throw EXMLDocError(ascii.Error());
    if (refusal.beforeDom) throw EXMLDocError(refusal.text);
    QString message;
    int line = 0;
    int column = 0;
    // Names are taken as written, prefixes included; the analyzer's documents use none.
    if (!document_.setContent(rewritten, false, &message, &line, &column)) {
        document_.clear();
        throw EXMLDocError("line " + std::to_string(line) + ", column " + std::to_string(column) +
                           ": " + message.toStdString());
    }
    if (!refusal.text.empty()) {
        document_.clear();
        throw EXMLDocError(refusal.text);
    }
}

}  // namespace kalvona::analyzer
