#include "analyzer/xml_document.h"

#include <QFile>
#include <string_view>

#include "analyzer/errors.h"

namespace kalvona::analyzer {
namespace {

bool IsXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWithAt(const QByteArray& bytes, qsizetype at, std::string_view prefix) {
    return bytes.size() - at >= static_cast<qsizetype>(prefix.size()) &&
           std::string_view(bytes.constData() + at, prefix.size()) == prefix;
}

// The position just past a document type declaration that starts at `at`, or -1 when it
// does not end. Quoted literals and the internal subset in brackets may hold '>'.
qsizetype EndOfDoctype(const QByteArray& bytes, qsizetype at) {
    char quote = 0;
    int depth = 0;
    for (qsizetype i = at; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth <= 0) {
            return i + 1;
        }
    }
    return -1;
}

}  // namespace

QByteArray RewriteStylesheetInstructions(QByteArray bytes) {
    constexpr std::string_view kOldTarget = "xml:stylesheet";
    qsizetype i = StartsWithAt(bytes, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size()) {
        if (IsXmlBlank(bytes[i])) {
            ++i;
        } else if (StartsWithAt(bytes, i, "<?")) {
            const qsizetype end = bytes.indexOf("?>", i + 2);
            if (end < 0) break;
            const qsizetype target = i + 2;
            qsizetype targetEnd = target;
            while (targetEnd < end && !IsXmlBlank(bytes[targetEnd])) ++targetEnd;
            if (targetEnd - target == static_cast<qsizetype>(kOldTarget.size()) &&
                StartsWithAt(bytes, target, kOldTarget))
                bytes[target + 3] = '-';
            i = end + 2;
        } else if (StartsWithAt(bytes, i, "<!--")) {
            const qsizetype end = bytes.indexOf("-->", i + 4);
            if (end < 0) break;
            i = end + 3;
        } else if (StartsWithAt(bytes, i, "<!DOCTYPE")) {
            i = EndOfDoctype(bytes, i + 9);
            if (i < 0) break;
        } else {
            break;  // the root element, or something the reader will refuse
        }
    }
    return bytes;
}

void TXMLDocument::LoadFromFile(const QString& path) {
    ++*edits_;
    document_.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EXMLDocError("cannot read " + path.toStdString() + ": " +
                           file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EXMLDocError("cannot read " + path.toStdString() + ": " +
                           file.errorString().toStdString());
    try {
        LoadFromXML(bytes);
    } catch (const EXMLDocError& error) {
        throw EXMLDocError(path.toStdString() + ": " + error.what());
    }
}

void TXMLDocument::LoadFromXML(const QByteArray& bytes) {
    ++*edits_;
    document_.clear();
    QString message;
    int line = 0;
    int column = 0;
    // Names are taken as written, prefixes included; the analyzer's documents use none.
    if (!document_.setContent(RewriteStylesheetInstructions(bytes), false, &message, &line,
                              &column)) {
        document_.clear();
        throw EXMLDocError("line " + std::to_string(line) + ", column " + std::to_string(column) +
                           ": " + message.toStdString());
    }
}

}  // namespace kalvona::analyzer
