/*
 * Prepares XML documents for Qt's stream reader with same-length, in-place changes to instruction
 * targets and to a version 1.1 declaration, and reports declared-ASCII violations, unpaired
 * surrogates, oversized files and unreadable paths. TUnitView gives the prolog functions one view
 * of UTF-8 or UTF-16 bytes. RewriteStylesheetPrologue walks only the prolog and can be retried as
 * more bytes arrive. TInstructionTargets is a byte state machine whose state lasts between Rewrite
 * calls, so a document can be fed piece by piece. TDeclaredAscii likewise keeps its line and
 * column across Feed calls and stops at its first error.
 */
#include "analyzer/reader/xml_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QXmlStreamReader>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "analyzer/reader/errors.h"
#include "analyzer/reader/file_handle.h"

namespace kalvona::analyzer {
namespace {

// Only the four XML white-space characters count; any other unit, other Unicode spaces included,
// is not blank.
bool IsXmlBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The document's text as code units, whatever its encoding: bytes for UTF-8 (whose markup
// is ASCII, so a byte is a unit for this purpose) and 16-bit units for UTF-16 in either
// byte order, after any byte-order mark. Only ASCII is ever compared or written.
class TUnitView {
  public:
    explicit TUnitView(QByteArray& bytes) : bytes_(bytes) {
        const auto byte = [&](qsizetype i) {
            // 0x100 never equals a byte, so a buffer shorter than a mark fails each comparison
            // instead of reading past its end.
            return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100;
        };
        if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
            start_ = 3;
        } else if (byte(0) == 0xFF && byte(1) == 0xFE) {
            width_ = 2, start_ = 2, bigEndian_ = false;
        } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
            width_ = 2, start_ = 2, bigEndian_ = true;
        } else if (byte(0) == '<' && byte(1) == 0 && byte(2) == '?' && byte(3) == 0) {
            width_ = 2, bigEndian_ = false;  // UTF-16 without a mark, as XML allows it
        } else if (byte(0) == 0 && byte(1) == '<' && byte(2) == 0 && byte(3) == '?') {
            width_ = 2, bigEndian_ = true;
        }
    }
    // An odd trailing byte in UTF-16 is dropped by the division, e.g. 11 bytes after a 2-byte mark
    // give (11 - 2) / 2 = 4 units, so at() stays inside the buffer for every i below size().
    qsizetype size() const { return (bytes_.size() - start_) / width_; }
    char16_t at(qsizetype i) const {
        const qsizetype at = start_ + i * width_;
        if (width_ == 1) return static_cast<unsigned char>(bytes_[at]);
        // Little-endian stores the high byte second: '<' stored as 0x3C 0x00 gives high 0x00 and
        // low 0x3C, so the unit is 0x003C.
        const auto high = static_cast<unsigned char>(bytes_[bigEndian_ ? at : at + 1]);
        const auto low = static_cast<unsigned char>(bytes_[bigEndian_ ? at + 1 : at]);
        return static_cast<char16_t>(high << 8 | low);
    }
    void SetAscii(qsizetype i, char c) {
        const qsizetype at = start_ + i * width_;
        if (width_ == 1) {
            bytes_[at] = c;
        } else {
            // The zero high byte and the ASCII low byte together make the unit exactly c in either
            // byte order.
            bytes_[bigEndian_ ? at : at + 1] = 0;
            bytes_[bigEndian_ ? at + 1 : at] = c;
        }
    }
    bool StartsWithAt(qsizetype i, std::string_view ascii) const {
        // Checked before any at() call, so a match near the end never reads past it.
        if (size() - i < static_cast<qsizetype>(ascii.size())) return false;
        for (std::size_t k = 0; k < ascii.size(); ++k)
            if (at(i + static_cast<qsizetype>(k)) != static_cast<unsigned char>(ascii[k]))
                return false;
        return true;
    }
    qsizetype IndexOf(std::string_view ascii, qsizetype from) const {
        for (qsizetype i = from; i < size(); ++i)
            if (StartsWithAt(i, ascii)) return i;
        return -1;
    }

  private:
    QByteArray& bytes_;
    qsizetype start_ = 0;
    qsizetype width_ = 1;
    bool bigEndian_ = false;
};

// The position just past a document type declaration that starts at `at`, or -1 when it
// does not end. Quoted literals and the internal subset in brackets may hold '>'.
qsizetype EndOfDoctype(const TUnitView& text, qsizetype at) {
    char16_t quote = 0;
    int depth = 0;
    // quote holds the open quote character; depth counts '[' minus ']'; a '>' ends the declaration
    // only outside quotes and brackets, and a surplus ']' counts as closed.
    for (qsizetype i = at; i < text.size(); ++i) {
        const char16_t c = text.at(i);
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']') {
            --depth;
        } else if (c == u'>' && depth <= 0) {
            return i + 1;
        }
    }
    return -1;
}

// A declaration of version 1.1 (between `from` and `end`) made one of 1.0, which Qt's reader
// takes: the document is then read by the rules of XML 1.0, as far as they go (a 1.1
// document that uses what only 1.1 allows is refused for that, in the reader's words).
void ReadVersionAsXml10(TUnitView& text, qsizetype from, qsizetype end) {
    qsizetype i = text.IndexOf("version", from);
    // The search can run past `end`, so a "version" found beyond the declaration is ignored.
    if (i < 0 || i >= end) return;
    // 7 is the length of "version".
    i += 7;
    while (i < end && IsXmlBlank(text.at(i))) ++i;
    if (i >= end || text.at(i) != u'=') return;
    ++i;
    while (i < end && IsXmlBlank(text.at(i))) ++i;
    // The quote, three characters and the closing quote must all lie before end, so i + 4 < end is
    // needed.
    if (i + 4 >= end) return;
    const char16_t quote = text.at(i);
    if ((quote == u'"' || quote == u'\'') && text.StartsWithAt(i + 1, "1.1") &&
        text.at(i + 4) == quote)
        text.SetAscii(i + 3, '0');
}

}  // namespace

std::string UnpairedSurrogate(const QXmlStreamReader& reader) {
    // A high surrogate followed by a low one is a pair and both are skipped; a high one at the end
    // or a lone low one is unpaired.
    const auto unpaired = [](QStringView text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ++i;
            } else if (c.isSurrogate()) {
                return true;
            }
        }
        return false;
    };
    bool found = false;
    switch (reader.tokenType()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::Comment:
            found = unpaired(reader.text());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            found = unpaired(reader.processingInstructionData());
            break;
        case QXmlStreamReader::StartElement:
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                found = found || unpaired(attribute.value());
            break;
        default:
            break;
    }
    return found ? "a UTF-16 surrogate without its other half is not a character" : "";
}

TDeclaredAscii::TDeclaredAscii(const QByteArray& head) {
    // Only a declaration at the very first byte counts; a byte-order mark or UTF-16 text leaves
    // declared_ false.
    if (!head.startsWith("<?xml")) return;
    const qsizetype end = head.indexOf("?>");
    if (end < 0) return;
    // Only text before "?>" is searched, so "encoding" later in the document is not taken.
    const QByteArray declaration = head.left(end);
    qsizetype i = declaration.indexOf("encoding");
    if (i < 0) return;
    // 8 is the length of "encoding".
    i += 8;
    const auto blanks = [&] {
        while (i < declaration.size() && IsXmlBlank(static_cast<char16_t>(declaration[i]))) ++i;
    };
    blanks();
    if (i >= declaration.size() || declaration[i] != '=') return;
    ++i;
    blanks();
    if (i >= declaration.size()) return;
    const char quote = declaration[i];
    const qsizetype close = declaration.indexOf(quote, i + 1);
    if ((quote != '"' && quote != '\'') || close < 0) return;
    // Compared in upper case, so "us-ascii" and "Ascii" also count.
    const QByteArray name = declaration.mid(i + 1, close - i - 1).toUpper();
    declared_ = name == "US-ASCII" || name == "ASCII";
}

void TDeclaredAscii::Feed(const char* data, qint64 size) {
    // After the first error no byte is examined, so error_ keeps the first offending byte and its
    // position.
    if (!declared_ || !error_.empty()) return;
    for (qint64 k = 0; k < size; ++k) {
        const auto byte = static_cast<unsigned char>(data[k]);
        if (byte >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            error_ = "line " + std::to_string(line_) + ", column " + std::to_string(column_) +
                     ": the byte " + hex + " is not US-ASCII, the encoding the document declares";
            return;
        }
        if (byte == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
    }
}

std::string TooLargeDocument() {
    // 64 MiB divided by 1 MiB is 64, giving "larger than 64 MB".
    return "the document is larger than " + std::to_string(kMaxDocumentBytes / (1024 * 1024)) +
           " MB";
}

struct stat StatDocumentFile(int fd, const std::string& path) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) ThrowCannotRead(path, errno);
    if (S_ISDIR(status.st_mode)) ThrowCannotRead(path, EISDIR);
    // Only a regular file's size is known before reading; a pipe passes here and is judged by what
    // it gives.
    if (S_ISREG(status.st_mode) && status.st_size > kMaxDocumentBytes)
        throw EXMLDocLimit(TooLargeDocument());
    return status;
}

bool RewriteStylesheetPrologue(QByteArray& bytes) {
    // The old and standard targets have the same length, so only the ':' at offset 3 is changed.
    constexpr std::string_view kOldTarget = "xml:stylesheet";
    TUnitView text(bytes);
    qsizetype i = 0;
    while (i < text.size()) {
        if (IsXmlBlank(text.at(i))) {
            ++i;
        } else if (text.StartsWithAt(i, "<?")) {
            // An instruction not yet closed may close in bytes still to come, so false asks for
            // more.
            const qsizetype end = text.IndexOf("?>", i + 2);
            if (end < 0) return false;
            const qsizetype target = i + 2;
            qsizetype targetEnd = target;
            while (targetEnd < end && !IsXmlBlank(text.at(targetEnd))) ++targetEnd;
            if (targetEnd - target == static_cast<qsizetype>(kOldTarget.size()) &&
                text.StartsWithAt(target, kOldTarget))
                text.SetAscii(target + 3, '-');
            // Only an instruction at unit 0 whose target is exactly "xml" is the declaration.
            if (i == 0 && targetEnd - target == 3 && text.StartsWithAt(target, "xml"))
                ReadVersionAsXml10(text, targetEnd, end);
            // 2 skips the "?>".
            i = end + 2;
        } else if (text.StartsWithAt(i, "<!--")) {
            const qsizetype end = text.IndexOf("-->", i + 4);
            if (end < 0) return false;
            i = end + 3;
        } else if (text.StartsWithAt(i, "<!DOCTYPE")) {
            // 9 is the length of "<!DOCTYPE"; an unfinished declaration asks for more bytes.
            i = EndOfDoctype(text, i + 9);
            if (i < 0) return false;
        } else {
            // The root element, something the reader will refuse, or the start of either
            // that is not all here yet ("<" alone could still become "<?" or "<!--").
            return text.size() - i >= 9;
        }
    }
    // Only prolog constructs so far: the root has not arrived, so more of the document is needed.
    return false;
}

void ThrowCannotRead(const std::string& path, int error) {
    std::string why;
    if (error == ENOENT) {
        // A name that is there as a link whose target is not: say so, the user sees a file.
        struct stat link {};
        // readlink writes no terminating zero, so the length read sizes the string; a target
        // longer than 4096 bytes is cut there.
        std::string target(4096, '\0');
        // lstat looks at the name itself, so only a name that is a link gets its target read.
        const ssize_t length = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
                                   ? ::readlink(path.c_str(), target.data(), target.size())
                                   : -1;
        if (length >= 0) {
            target.resize(static_cast<std::size_t>(length));
            why = "it is a symbolic link to " + target + ", which does not exist";
        } else {
            why = "there is no such file";
        }
    } else if (error == EISDIR) {
        why = "it is a directory, not a file";
    } else if (error == EACCES) {
        why = "permission denied";
    } else if (error == ELOOP) {
        why = "too many levels of symbolic links";
    } else {
        why = std::strerror(error);
    }
    throw EFileError("cannot read " + path + ": " + why);
}

QByteArray RewriteStylesheetInstructions(QByteArray bytes) {
    // The whole document is here, so a false only means its prolog never ended.
    RewriteStylesheetPrologue(bytes);
    // Runs after the prolog pass, which also covers UTF-16, while this pass leaves UTF-16
    // untouched.
    TInstructionTargets(bytes).Rewrite(bytes.data(), bytes.size());
    return bytes;
}

TInstructionTargets::TInstructionTargets(const QByteArray& head) {
    const auto byte = [&](qsizetype i) {
        return i < head.size() ? static_cast<unsigned char>(head[i]) : 0x100;
    };
    // UTF-16 by its mark or by "<?" in 16-bit units, as TUnitView tells it.
    active_ = !((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF) ||
                (byte(0) == '<' && byte(1) == 0) || (byte(0) == 0 && byte(1) == '<'));
}

void TInstructionTargets::Rewrite(char* data, qint64 size) {
    if (!active_) return;
    using S = TState;
    // state_ persists between calls, so a comment, CDATA section or target split across pieces
    // continues in the next one.
    for (qint64 k = 0; k < size; ++k) {
        const char c = data[k];
        switch (state_) {
            case S::kText:
                if (c == '<') state_ = S::kLt;
                break;
            case S::kLt:
                state_ = c == '?' ? S::kTarget : c == '!' ? S::kLtBang : S::kText;
                break;
            case S::kLtBang:
                // Only the character after "<!" decides: '-' may start a comment, '[' CDATA, 'D' a
                // document type; any other declaration returns to text.
                state_ = c == '-'   ? S::kLtBangDash
                         : c == '[' ? S::kCData
                         : c == 'D' ? S::kDoctype
                                    : S::kText;
                // Each document type declaration starts with no open quote and no open brackets.
                doctypeDepth_ = 0, doctypeQuote_ = 0;
                break;
            case S::kLtBangDash:
                state_ = c == '-' ? S::kComment : S::kText;
                break;
            case S::kComment:
                if (c == '-') state_ = S::kCommentDash;
                break;
            case S::kCommentDash:
                state_ = c == '-' ? S::kCommentDashes : S::kComment;
                break;
            case S::kCommentDashes:
                // A comment ends at "-->"; extra dashes stay in this state, so "--->" ends it too.
                state_ = c == '>' ? S::kText : c == '-' ? S::kCommentDashes : S::kComment;
                break;
            case S::kCData:
                if (c == ']') state_ = S::kCDataBracket;
                break;
            case S::kCDataBracket:
                state_ = c == ']' ? S::kCDataBrackets : S::kCData;
                break;
            case S::kCDataBrackets:
                state_ = c == '>' ? S::kText : c == ']' ? S::kCDataBrackets : S::kCData;
                break;
            case S::kTarget:
                if (c == ':') {
                    // Changed in the caller's buffer, every ':' up to the first blank or '?',
                    // keeping the length.
                    data[k] = '-';
                } else if (c == '?') {
                    // "<?a?>" goes straight from the target to expecting '>'.
                    state_ = S::kBodyQuestion;
                } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                    state_ = S::kBody;
                }
                break;
            case S::kBody:
                if (c == '?') state_ = S::kBodyQuestion;
                break;
            case S::kBodyQuestion:
                state_ = c == '>' ? S::kText : c == '?' ? S::kBodyQuestion : S::kBody;
                break;
            case S::kDoctype:
                // Quoted literals and the internal subset in brackets may hold '>'.
                if (doctypeQuote_ != 0) {
                    if (c == doctypeQuote_) doctypeQuote_ = 0;
                } else if (c == '"' || c == '\'') {
                    doctypeQuote_ = c;
                } else if (c == '[') {
                    ++doctypeDepth_;
                } else if (c == ']') {
                    --doctypeDepth_;
                } else if (c == '>' && doctypeDepth_ <= 0) {
                    state_ = S::kText;
                }
                break;
        }
    }
}

}  // namespace kalvona::analyzer
