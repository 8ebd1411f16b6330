#include "analyzer/xml_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <cstring>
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

std::string TooLarge() {
    return "the document is larger than " + std::to_string(kMaxDocumentBytes / (1024 * 1024)) +
           " MB";
}

// A file descriptor closed when it goes out of scope.
class TFileHandle {
  public:
    explicit TFileHandle(int fd) : fd_(fd) {}
    ~TFileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

[[noreturn]] void ThrowCannotRead(const std::string& path, int error) {
    throw EXMLDocError("cannot read " + path + ": " + std::strerror(error));
}

// The file's bytes, read through the name's own bytes (no conversion of the name, which
// need not be valid in any encoding). A regular file larger than the limit is refused by
// its size, without reading it; anything else (a pipe, a device) is read up to one byte
// past the limit.
QByteArray ReadWholeFile(const std::string& path) {
    const TFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) ThrowCannotRead(path, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) ThrowCannotRead(path, errno);
    if (S_ISDIR(status.st_mode)) ThrowCannotRead(path, EISDIR);
    if (S_ISREG(status.st_mode) && status.st_size > kMaxDocumentBytes)
        throw EXMLDocLimit(TooLarge());
    QByteArray bytes;
    constexpr qsizetype kChunk = 64 * 1024;
    if (S_ISREG(status.st_mode)) bytes.reserve(static_cast<qsizetype>(status.st_size) + kChunk);
    while (true) {
        const qsizetype done = bytes.size();
        if (done > kMaxDocumentBytes) throw EXMLDocLimit(TooLarge());
        // Grown by doubling, so that a long pipe is not copied over and over.
        if (bytes.capacity() < done + kChunk) bytes.reserve(std::max(2 * done, done + kChunk));
        bytes.resize(done + kChunk);
        const ssize_t n = ::read(file.get(), bytes.data() + done, static_cast<std::size_t>(kChunk));
        if (n < 0 && errno == EINTR) {
            bytes.resize(done);
            continue;
        }
        if (n < 0) ThrowCannotRead(path, errno);
        bytes.resize(done + n);
        if (n == 0) return bytes;
    }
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

void CheckDocumentLimits(const QByteArray& bytes) {
    if (bytes.size() > kMaxDocumentBytes) throw EXMLDocLimit(TooLarge());
    QXmlStreamReader reader(bytes);
    // As the DOM reads it: names as written, prefixes included.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxElementDepth) {
            throw EXMLDocLimit("elements nested deeper than " + std::to_string(kMaxElementDepth) +
                               " levels (line " + std::to_string(reader.lineNumber()) +
                               ", column " + std::to_string(reader.columnNumber()) + ")");
        }
        if (token == QXmlStreamReader::EndElement) --depth;
    }
}

void TXMLDocument::LoadFromFile(const std::string& path) {
    ++*edits_;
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
    ++*edits_;
    document_.clear();
    // Refused before it is copied by the rewrite.
    if (bytes.size() > kMaxDocumentBytes) throw EXMLDocLimit(TooLarge());
    const QByteArray rewritten = RewriteStylesheetInstructions(bytes);
    CheckDocumentLimits(rewritten);
    QString message;
    int line = 0;
    int column = 0;
    // Names are taken as written, prefixes included; the analyzer's documents use none.
    if (!document_.setContent(rewritten, false, &message, &line, &column)) {
        document_.clear();
        throw EXMLDocError("line " + std::to_string(line) + ", column " + std::to_string(column) +
                           ": " + message.toStdString());
    }
}

}  // namespace kalvona::analyzer
