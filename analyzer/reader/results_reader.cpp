#include "analyzer/reader/results_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QIODevice>
#include <QXmlStreamReader>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/reader/errors.h"
#include "analyzer/reader/file_handle.h"
#include "analyzer/reader/number_format.h"
#include "analyzer/reader/xml_document.h"
#include "results_format/results_format.h"

namespace kalvona::analyzer {
namespace {

// Bytes asked of the system at a time.
constexpr qsizetype kPiece = 256 * 1024;

// The document as the streaming reader takes it: the beginning (its prologue, with the
// old stylesheet instruction rewritten) from memory, then the rest of the file from its
// descriptor as the reader asks for it. Counts what it hands out, and ends the document
// early, marking it, when that goes past kMaxDocumentBytes.
class TDocumentDevice : public QIODevice {
  public:
    TDocumentDevice(QByteArray head, int fd)
        : head_(std::move(head)), fd_(fd), ascii_(head_), targets_(head_) {
        given_ = head_.size();
        overLimit_ = given_ > kMaxDocumentBytes;
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // The reader takes a sequential device with nothing available as one that has ended.
    bool atEnd() const override {
        return QIODevice::atEnd() && at_ >= head_.size() && (fd_ < 0 || ended_ || overLimit_);
    }
    qint64 bytesAvailable() const override {
        return QIODevice::bytesAvailable() + (head_.size() - at_) +
               (fd_ < 0 || ended_ || overLimit_ ? 0 : kPiece);
    }
    bool OverLimit() const { return overLimit_; }
    int ReadError() const { return readError_; }
    // The first byte that breaks a declared US-ASCII, once handed out or counted.
    const std::string& AsciiError() const { return ascii_.Error(); }

    // Reads and drops the rest of the file, counting it: a refusal for size comes before
    // any other, whatever the reader had found wrong before the limit was reached.
    void CountRest() {
        std::string sink(kPiece, '\0');
        while (fd_ >= 0 && !overLimit_ && readError_ == 0 && !ended_) {
            if (ReadFile(sink.data(), kPiece) < 0) break;
        }
    }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (overLimit_) return -1;
        if (maxSize <= 0) return 0;
        if (at_ < head_.size()) {
            const qint64 n = std::min<qint64>(maxSize, head_.size() - at_);
            std::memcpy(data, head_.constData() + at_, static_cast<std::size_t>(n));
            ascii_.Feed(data, n);
            targets_.Rewrite(data, n);
            at_ += n;
            if (at_ == head_.size()) head_ = QByteArray(), at_ = 0;  // no longer needed
            return n;
        }
        if (fd_ < 0 || ended_) return -1;
        const qint64 n = ReadFile(data, maxSize);
        if (n > 0) targets_.Rewrite(data, n);
        return n == 0 ? -1 : n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    qint64 ReadFile(char* data, qint64 maxSize) {
        while (true) {
            const ssize_t n = ::read(fd_, data, static_cast<std::size_t>(maxSize));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                readError_ = errno;
                return -1;
            }
            if (n == 0) ended_ = true;
            ascii_.Feed(data, n);
            given_ += n;
            if (given_ > kMaxDocumentBytes) {
                overLimit_ = true;
                return -1;
            }
            return n;
        }
    }

    QByteArray head_;
    qsizetype at_ = 0;
    int fd_;
    qint64 given_ = 0;
    bool overLimit_ = false;
    bool ended_ = false;
    int readError_ = 0;
    TDeclaredAscii ascii_;
    TInstructionTargets targets_;
};

// What one ResultsSet has given so far. Its values are taken in the order the binding was
// read (DeviceName, TestMode, nBuffers, SampleRate, then every Data), so that the error it
// reports is the one the binding would have met first.
struct TSetReading {
    // A header element: the first child element of its name. Its text is all the text
    // within it; its value (for the integers) the text of its own children when all of
    // them are text and there is at least one.
    struct THeader {
        bool present = false;
        QString text;
        QString value;
        int valueParts = 0;
        bool onlyText = true;
    };
    THeader testMode, deviceName, nBuffers, sampleRate;
    TResultsSet samples;                     // Results only
    std::optional<EConvertError> dataError;  // the first Data that is no number
    // The Result being read: its first Data element's text, if it has one.
    bool dataSeen = false;
    QString data;
};

std::int32_t HeaderInteger(const TSetReading::THeader& header, const char* name) {
    if (!header.present || !header.onlyText || header.valueParts == 0)
        throw EConvertError(std::string("'' is not a valid integer value (") + name + ")");
    return ParseInteger(header.value);
}

// The elements the results model is read from; every other name is kOther.
enum class TName {
    kOther,
    kTestResults,
    kResultsSet,
    kTestMode,
    kDeviceName,
    kNBuffers,
    kSampleRate,
    kResult,
    kData
};

constexpr std::pair<std::string_view, TName> kNames[] = {
    {results_format::kTestResults, TName::kTestResults},
    {results_format::kResultsSet, TName::kResultsSet},
    {results_format::kTestMode, TName::kTestMode},
    {results_format::kDeviceName, TName::kDeviceName},
    {results_format::kNBuffers, TName::kNBuffers},
    {results_format::kSampleRate, TName::kSampleRate},
    {results_format::kResult, TName::kResult},
    {results_format::kData, TName::kData}};

TName NameOf(std::string_view name) {
    for (const auto& [text, kind] : kNames)
        if (name == text) return kind;
    return TName::kOther;
}

TName NameOf(QStringView name) {
    for (const auto& [text, kind] : kNames)
        if (name == QLatin1StringView(text.data(), static_cast<qsizetype>(text.size())))
            return kind;
    return TName::kOther;
}

// Builds the model from a document's elements, texts and other nodes as a reader reports
// them, in document order; the same whichever reader that is.
class TResultsBuilder {
  public:
    // Depths: 1 the root, 2 a set, 3 a set's header element or Result, 4 a Result's Data.
    void Start(TName name) {
        ++depth_;
        if (depth_ == 1) {
            rootIsTestResults_ = name == TName::kTestResults;
            return;
        }
        if (header_ != nullptr && depth_ == headerDepth_ + 1) header_->onlyText = false;
        if (!rootIsTestResults_ || valueError_) return;
        if (depth_ == 2) {
            if (name == TName::kResultsSet) set_.emplace();
            return;
        }
        if (!set_) return;
        if (depth_ == 3 && header_ == nullptr && !inResult_) {
            TSetReading::THeader* header = name == TName::kTestMode     ? &set_->testMode
                                           : name == TName::kDeviceName ? &set_->deviceName
                                           : name == TName::kNBuffers   ? &set_->nBuffers
                                           : name == TName::kSampleRate ? &set_->sampleRate
                                                                        : nullptr;
            if (header != nullptr && !header->present) {
                header->present = true;
                header_ = header;
                headerDepth_ = depth_;
            } else if (name == TName::kResult) {
                inResult_ = true;
                set_->dataSeen = false;
                // Emptied, not released: the next sample's text reuses its storage.
                set_->data.resize(0);
            }
        } else if (depth_ == 4 && inResult_ && !inData_ && !set_->dataSeen &&
                   name == TName::kData) {
            inData_ = true;
            set_->dataSeen = true;
        }
    }

    void End() {
        if (set_) {
            if (header_ != nullptr && depth_ == headerDepth_) {
                header_ = nullptr;
            } else if (inData_ && depth_ == 4) {
                inData_ = false;
            } else if (inResult_ && depth_ == 3) {
                inResult_ = false;
                // A Result without Data reads as an empty text, which is no number.
                if (!set_->dataError) {
                    try {
                        set_->samples.Results.push_back(TResult{ParseDecimal(set_->data)});
                    } catch (const EConvertError& error) {
                        set_->dataError = error;
                    }
                }
            } else if (depth_ == 2) {
                FinishSet();
            }
        }
        --depth_;
    }

    // A text node (the document tree keeps none that is only white space; the reader
    // leaves those out before).
    template <class Text>
    void Characters(Text text) {
        if (!set_) return;
        if (header_ != nullptr) {
            header_->text.append(text);
            if (depth_ == headerDepth_) {
                header_->value.append(text);
                ++header_->valueParts;
            }
        } else if (inData_) {
            set_->data.append(text);
        }
    }

    // An entity reference (comments and processing instructions are no part of an
    // element's value and are passed over).
    void OtherNode() {
        if (header_ != nullptr && depth_ == headerDepth_) header_->onlyText = false;
    }

    bool RootIsTestResults() const { return rootIsTestResults_; }
    TResultsCollection& Sets() { return sets_; }
    const std::exception_ptr& ValueError() const { return valueError_; }

  private:
    void FinishSet() {
        TSetReading reading = std::move(*set_);
        set_.reset();
        try {
            TResultsSet set;
            set.DeviceName = reading.deviceName.text;
            set.TestMode = reading.testMode.text;
            set.nBuffers = QString::number(
                HeaderInteger(reading.nBuffers, results_format::kNBuffers.data()));
            set.SampleRate = QString::number(
                HeaderInteger(reading.sampleRate, results_format::kSampleRate.data()));
            if (reading.dataError) throw *reading.dataError;
            set.Results = std::move(reading.samples.Results);
            sets_.Sets.push_back(std::move(set));
        } catch (const EConvertError&) {
            valueError_ = std::current_exception();
        }
    }

    int depth_ = 0;
    bool rootIsTestResults_ = false;
    std::optional<TSetReading> set_;
    TSetReading::THeader* header_ = nullptr;
    int headerDepth_ = 0;
    bool inResult_ = false;
    bool inData_ = false;
    TResultsCollection sets_;
    std::exception_ptr valueError_;
};

// Qt's streaming reader, for every document: it checks everything XML asks of a
// document and says where a document breaks it.
class TResultsStreamReader {
  public:
    TResultsStreamReader(QIODevice* device, TResultsBuilder& builder)
        : reader_(device), builder_(builder) {
        // Names as written, prefixes included, as the binding compares them.
        reader_.setNamespaceProcessing(false);
    }

    void Read() {
        int depth = 0;
        // The prolog ends at the first element or text. Qt's reader takes a document type
        // anywhere; the document tree refuses one after the prolog, and so does this reader.
        bool inProlog = true;
        int documentTypes = 0;
        while (!reader_.atEnd()) {
            const QXmlStreamReader::TokenType token = reader_.readNext();
            if (const std::string why = UnpairedSurrogate(reader_); !why.empty()) {
                reader_.raiseError(QString::fromStdString(why));
                return;
            }
            if (token == QXmlStreamReader::DTD && !inProlog) {
                reader_.raiseError(QStringLiteral("Unexpected token"));
                return;
            }
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::Characters ||
                token == QXmlStreamReader::EntityReference)
                inProlog = false;
            // Qt's reader refuses a second one itself only when it reads piece by piece.
            if (token == QXmlStreamReader::DTD && ++documentTypes > 1) {
                reader_.raiseError(QString::fromLatin1(kMultipleDocumentTypes));
                return;
            }
            switch (token) {
                case QXmlStreamReader::StartElement:
                    if (++depth > kMaxElementDepth) {
                        depthError_ = "elements nested deeper than " +
                                      std::to_string(kMaxElementDepth) + " levels (line " +
                                      std::to_string(reader_.lineNumber()) + ", column " +
                                      std::to_string(reader_.columnNumber()) + ")";
                        return;
                    }
                    builder_.Start(NameOf(reader_.qualifiedName()));
                    break;
                case QXmlStreamReader::EndElement:
                    builder_.End();
                    --depth;
                    break;
                case QXmlStreamReader::Characters:
                    // The document tree keeps no text that is white space only, also when
                    // references wrote the white space, and white space as QChar::isSpace
                    // has it (a lone no-break space is dropped too): the same test as its.
                    if (!reader_.isWhitespace() &&
                        (reader_.isCDATA() || !reader_.text().trimmed().isEmpty()))
                        builder_.Characters(reader_.text());
                    break;
                case QXmlStreamReader::EntityReference:
                    builder_.OtherNode();
                    break;
                default:
                    break;
            }
        }
    }

    bool HasXmlError() const { return reader_.hasError(); }
    std::string XmlError() const {
        return "line " + std::to_string(reader_.lineNumber()) + ", column " +
               std::to_string(reader_.columnNumber()) + ": " + reader_.errorString().toStdString();
    }
    const std::string& DepthError() const { return depthError_; }

  private:
    QXmlStreamReader reader_;
    TResultsBuilder& builder_;
    std::string depthError_;
};

// A reader of its own for the documents the benchmark writes, many times faster than Qt's:
// UTF-8 text (the benchmark writes plain ASCII, with character references for the rest;
// copies edited by hand or written elsewhere carry the characters themselves), elements
// without attributes, comments and processing instructions, the five predefined entities
// and character references. It checks what XML asks of such a document, and at anything
// outside that subset, or anything wrong (a byte sequence that is not UTF-8 among them), it
// gives up (false) and the document is read again by Qt's reader, which then finds the same
// results or names the fault in its own words. Qt's reader stays the reference: this one
// never reports an error.
class TFastReader {
  public:
    TFastReader(std::string_view text, TResultsBuilder& builder) : text_(text), builder_(builder) {}

    bool Read() {
        // Control characters other than tab, CR and LF are errors, and a byte sequence that
        // is not UTF-8 is one: left to Qt's reader, which names them.
        static const auto kClass = [] {
            std::array<unsigned char, 256> kinds{};
            for (int byte = 0; byte < 256; ++byte)
                kinds[static_cast<std::size_t>(byte)] =
                    byte >= 0x80                                                  ? kMultiByte
                    : byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' ? kRefused
                                                                                  : kAscii;
            return kinds;
        }();
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
        bool ascii = true;
        // Checked a block at a time: blocks of plain ASCII, by far the most of every
        // document, pass without a branch a byte.
        constexpr std::size_t kBlock = 64;
        for (std::size_t i = 0; i < text_.size();) {
            const std::size_t blockEnd = std::min(text_.size(), i + kBlock);
            unsigned char any = kAscii;
            for (std::size_t k = i; k < blockEnd; ++k) any |= kClass[bytes[k]];
            if (any == kAscii) {
                i = blockEnd;
                continue;
            }
            while (i < blockEnd) {  // a sequence may end past the block
                const unsigned char kind = kClass[bytes[i]];
                if (kind == kAscii) {
                    ++i;
                    continue;
                }
                if (kind == kRefused) return false;
                const std::size_t length = Utf8Length(text_.substr(i));
                if (length == 0) return false;
                ascii = false;
                i += length;
            }
        }
        if (StartsWith("<?xml") && at_ + 5 < text_.size() && IsBlank(text_[at_ + 5])) {
            // A document declared in an encoding other than UTF-8 is read in that encoding
            // by Qt's reader; ASCII reads the same in all of them.
            bool utf8 = true;
            if (!Declaration(utf8) || (!ascii && !utf8)) return false;
        }
        std::vector<std::string_view> open;
        bool rootDone = false;
        while (at_ < text_.size()) {
            if (text_[at_] != '<') {
                if (!Text(!open.empty())) return false;
                continue;
            }
            if (StartsWith("<?")) {
                if (!Instruction(open.empty() && !rootDone && open.empty())) return false;
            } else if (StartsWith("<!--")) {
                const std::size_t end = text_.find("--", at_ + 4);
                if (end == std::string_view::npos || end + 2 >= text_.size() ||
                    text_[end + 2] != '>')
                    return false;  // "--" inside a comment, or no end
                at_ = end + 3;
            } else if (StartsWith("</")) {
                at_ += 2;
                const std::string_view name = Name();
                SkipBlanks();
                if (name.empty() || open.empty() || open.back() != name || !Take('>')) return false;
                open.pop_back();
                builder_.End();
                if (open.empty()) rootDone = true;
            } else {
                ++at_;
                const std::string_view name = Name();
                SkipBlanks();
                if (name.empty() || rootDone || open.size() + 1 > std::size_t{kMaxElementDepth})
                    return false;
                const bool empty = StartsWith("/>");
                if (!empty && !Take('>')) return false;  // attributes: left to Qt's reader
                if (empty) at_ += 2;
                builder_.Start(NameOf(name));
                if (empty) {
                    builder_.End();
                    if (open.empty()) rootDone = true;
                } else {
                    open.push_back(name);
                }
            }
        }
        return rootDone && open.empty();
    }

  private:
    static constexpr unsigned char kAscii = 0, kRefused = 1, kMultiByte = 2;

    // Length of the UTF-8 sequence `text` starts with, a byte of 0x80 or more: 2 to 4, or 0
    // when it is not a well-formed one (stray or missing continuation byte, overlong form,
    // surrogate, beyond U+10FFFF) or the character is U+FFFE or U+FFFF, which XML forbids.
    static std::size_t Utf8Length(std::string_view text) {
        const auto lead = static_cast<unsigned char>(text[0]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07u;
        } else {
            return 0;
        }
        if (text.size() < length) return 0;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[k]);
            if ((next & 0xC0u) != 0x80u) return 0;
            code = (code << 6) | (next & 0x3Fu);
        }
        constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            code == 0xFFFE || code == 0xFFFF)
            return 0;
        return length;
    }

    // Appends the character whose UTF-8 sequence starts at text[i] (checked before) and
    // moves i past it.
    static void AppendUtf8Character(QString& out, std::string_view text, std::size_t& i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t code = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        i += length;
        AppendCharacter(out, code);
    }

    static void AppendCharacter(QString& out, char32_t code) {
        if (QChar::requiresSurrogates(code)) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(static_cast<char16_t>(code));
        }
    }

    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsNameStart(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    static bool IsNameChar(char c) {
        return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
    }
    bool StartsWith(std::string_view prefix) const {
        return text_.substr(at_, prefix.size()) == prefix;
    }
    bool Take(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    void SkipBlanks() {
        while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    }
    std::string_view Name() {
        const std::size_t start = at_;
        if (at_ >= text_.size() || !IsNameStart(text_[at_])) return {};
        while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
        return text_.substr(start, at_ - start);
    }
    // name="value" or name='value' after blanks; the value without quotes, or nothing.
    std::optional<std::string_view> Pseudo(std::string_view name) {
        const std::size_t start = at_;
        SkipBlanks();
        if (at_ == start || !StartsWith(name)) {
            at_ = start;
            return std::nullopt;
        }
        at_ += name.size();
        SkipBlanks();
        if (!Take('=')) return std::string_view();
        SkipBlanks();
        if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return {};
        const char quote = text_[at_++];
        const std::size_t end = text_.find(quote, at_);
        if (end == std::string_view::npos) return std::string_view();
        const std::string_view value = text_.substr(at_, end - at_);
        at_ = end + 1;
        return value;
    }
    static bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    // <?xml version="1.0" [encoding="UTF-8"] [standalone="yes|no"] ?>, at the very start;
    // `utf8` false when it names US-ASCII or ISO-8859-1.
    bool Declaration(bool& utf8) {
        at_ += 5;
        const std::optional<std::string_view> version = Pseudo("version");
        if (!version || *version != "1.0") return false;
        if (const auto encoding = Pseudo("encoding")) {
            utf8 = EqualsIgnoringCase(*encoding, "UTF-8");
            if (!utf8 && !EqualsIgnoringCase(*encoding, "US-ASCII") &&
                !EqualsIgnoringCase(*encoding, "ISO-8859-1"))
                return false;
        }
        if (const auto standalone = Pseudo("standalone")) {
            if (*standalone != "yes" && *standalone != "no") return false;
        }
        SkipBlanks();
        if (!StartsWith("?>")) return false;
        at_ += 2;
        return true;
    }
    // A processing instruction other than the declaration; the old stylesheet target is
    // taken as the standard one before the root, as the rewrite for Qt's reader does.
    bool Instruction(bool beforeRoot) {
        at_ += 2;
        const std::string_view target = Name();
        if (target.empty()) return false;
        const bool oldStylesheet = beforeRoot && target == "xml:stylesheet";
        if (!oldStylesheet && target.size() >= 3 && EqualsIgnoringCase(target.substr(0, 3), "xml"))
            return false;
        if (target.find(':') != std::string_view::npos && !oldStylesheet) return false;
        const std::size_t end = text_.find("?>", at_);
        if (end == std::string_view::npos) return false;
        if (end != at_ && !IsBlank(text_[at_])) return false;
        at_ = end + 2;
        return true;
    }
    // Character data up to the next markup. Outside the root only blanks may stand.
    bool Text(bool inElement) {
        const std::size_t start = at_;
        const std::size_t end = std::min(text_.find('<', at_), text_.size());
        at_ = end;
        const std::string_view raw = text_.substr(start, end - start);
        bool blank = true;
        bool plain = true;  // ASCII, no reference, no CR
        for (const char c : raw) {
            if (!IsBlank(c)) blank = false;
            if (c == '&' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) plain = false;
        }
        if (!inElement) return blank;
        if (raw.find("]]>") != std::string_view::npos) return false;
        if (blank) return true;  // white space only: no node in the document tree
        if (plain) {
            builder_.Characters(QLatin1StringView(raw.data(), raw.size()));
            return true;
        }
        QString decoded;
        decoded.reserve(static_cast<qsizetype>(raw.size()));
        for (std::size_t i = 0; i < raw.size();) {
            const char c = raw[i];
            if (static_cast<unsigned char>(c) >= 0x80) {
                AppendUtf8Character(decoded, raw, i);  // checked in Read
                continue;
            }
            ++i;
            if (c == '\r') {
                // Line ends read as LF: CR LF and a lone CR alike.
                decoded += QLatin1Char('\n');
                if (i < raw.size() && raw[i] == '\n') ++i;
            } else if (c == '&') {
                const std::size_t semicolon = raw.find(';', i);
                if (semicolon == std::string_view::npos) return false;
                const std::string_view entity = raw.substr(i, semicolon - i);
                i = semicolon + 1;
                if (entity == "lt") {
                    decoded += QLatin1Char('<');
                } else if (entity == "gt") {
                    decoded += QLatin1Char('>');
                } else if (entity == "amp") {
                    decoded += QLatin1Char('&');
                } else if (entity == "quot") {
                    decoded += QLatin1Char('"');
                } else if (entity == "apos") {
                    decoded += QLatin1Char('\'');
                } else if (entity.size() > 1 && entity[0] == '#') {
                    const bool hex = entity[1] == 'x';
                    const std::string_view digits = entity.substr(hex ? 2 : 1);
                    std::uint32_t number = 0;
                    const auto result = std::from_chars(
                        digits.data(), digits.data() + digits.size(), number, hex ? 16 : 10);
                    if (digits.empty() || result.ec != std::errc() ||
                        result.ptr != digits.data() + digits.size())
                        return false;
                    const char32_t code = number;
                    const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                                         (code >= 0x20 && code <= 0xD7FF) ||
                                         (code >= 0xE000 && code <= 0xFFFD) ||
                                         (code >= 0x10000 && code <= 0x10FFFF);
                    if (!allowed) return false;
                    AppendCharacter(decoded, code);
                } else {
                    return false;  // an entity only a document type could declare
                }
            } else {
                decoded += QLatin1Char(c);
            }
        }
        // The document tree keeps no text that is white space only as QChar::isSpace has
        // it, whether references wrote it or the characters stand there (a no-break space).
        if (decoded.trimmed().isEmpty()) return true;
        builder_.Characters(QStringView(decoded));
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    TResultsBuilder& builder_;
};

// The end of every read of a well-formed document: `parsed`, then the sets into both
// collections (one copy stays as read, the analysis prunes the other), then the refusal of
// a value that was no number.
void TakeResults(TResultsBuilder& builder, TResultsCollection& before, TResultsCollection& after,
                 const std::function<void()>& parsed) {
    if (parsed) parsed();
    if (!builder.RootIsTestResults()) throw EEmptyBinding();
    for (TResultsSet& set : builder.Sets().Sets) {
        after.Sets.push_back(set);
        before.Sets.push_back(std::move(set));
    }
    if (builder.ValueError()) std::rethrow_exception(builder.ValueError());
}

// Reads the document from `device` into both collections (see ReadResultsFile); `where`
// goes before the position of a well-formedness error.
void ReadFromDevice(TDocumentDevice& device, const std::string& where, TResultsCollection& before,
                    TResultsCollection& after, const std::function<void()>& parsed) {
    TResultsBuilder builder;
    TResultsStreamReader reader(&device, builder);
    reader.Read();
    if (device.OverLimit()) throw EXMLDocLimit(TooLargeDocument());
    if (device.ReadError() != 0) ThrowCannotRead(where, device.ReadError());
    if (!reader.DepthError().empty()) throw EXMLDocLimit(reader.DepthError());
    const std::string prefix = where.empty() ? "" : where + ": ";
    if (reader.HasXmlError()) {
        device.CountRest();
        if (device.OverLimit()) throw EXMLDocLimit(TooLargeDocument());
        if (!device.AsciiError().empty()) throw EXMLDocError(prefix + device.AsciiError());
        throw EXMLDocError(prefix + reader.XmlError());
    }
    if (!device.AsciiError().empty()) throw EXMLDocError(prefix + device.AsciiError());
    TakeResults(builder, before, after, parsed);
}

}  // namespace

namespace {

// The fast reader over the document's text; false when it gave up (nothing is taken then,
// and the document is read again from its start by Qt's reader).
bool ReadFast(std::string_view text, const std::function<void()>& parsed,
              TResultsCollection& before, TResultsCollection& after) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    TResultsBuilder builder;
    if (!TFastReader(text, builder).Read()) return false;
    TakeResults(builder, before, after, parsed);
    return true;
}

// The same over the file mapped into memory.
bool ReadFast(int fd, const struct stat& status, const std::function<void()>& parsed,
              TResultsCollection& before, TResultsCollection& after) {
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) return false;
    ::madvise(mapped, size, MADV_SEQUENTIAL);
    struct TUnmap {
        void* at;
        std::size_t size;
        ~TUnmap() { ::munmap(at, size); }
    } unmap{mapped, size};
    return ReadFast(std::string_view(static_cast<const char*>(mapped), size), parsed, before,
                    after);
}

}  // namespace

bool ReadResultsFile(const std::string& path, TResultsCollection& before, TResultsCollection& after,
                     const std::function<void()>& parsed) {
    const TFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) ThrowCannotRead(path, errno);
    const struct stat status = StatDocumentFile(file.get(), path);
    if (S_ISREG(status.st_mode) && status.st_size > 0 &&
        ReadFast(file.get(), status, parsed, before, after))
        return true;

    // The prologue, read until it ends (or the file does), so that the stylesheet
    // instruction in it can be given its standard target before the reader sees it.
    QByteArray head;
    while (true) {
        const qsizetype done = head.size();
        head.resize(done + kPiece);
        ssize_t n;
        do {
            n = ::read(file.get(), head.data() + done, static_cast<std::size_t>(kPiece));
        } while (n < 0 && errno == EINTR);
        if (n < 0) ThrowCannotRead(path, errno);
        head.resize(done + n);
        if (head.size() > kMaxDocumentBytes) throw EXMLDocLimit(TooLargeDocument());
        if (n == 0 || RewriteStylesheetPrologue(head)) break;
    }
    TDocumentDevice device(std::move(head), file.get());
    ReadFromDevice(device, path, before, after, parsed);
    return false;
}

bool ReadResultsXML(const QByteArray& bytes, TResultsCollection& before, TResultsCollection& after,
                    const std::function<void()>& parsed, bool fastReader) {
    if (bytes.size() > kMaxDocumentBytes) throw EXMLDocLimit(TooLargeDocument());
    if (fastReader && !bytes.isEmpty() &&
        ReadFast(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                 parsed, before, after))
        return true;
    TDocumentDevice device(RewriteStylesheetInstructions(bytes), -1);
    ReadFromDevice(device, "", before, after, parsed);
    return false;
}

}  // namespace kalvona::analyzer
