#include "analyzer/results_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QIODevice>
#include <QXmlStreamReader>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "analyzer/errors.h"
#include "analyzer/number_format.h"
#include "analyzer/xml_document.h"

namespace kalvona::analyzer {
namespace {

// Bytes asked of the system at a time.
constexpr qsizetype kPiece = 256 * 1024;

std::string TooLarge() {
    return "the document is larger than " + std::to_string(kMaxDocumentBytes / (1024 * 1024)) +
           " MB";
}

// The document as the streaming reader takes it: the beginning (its prologue, with the
// old stylesheet instruction rewritten) from memory, then the rest of the file from its
// descriptor as the reader asks for it. Counts what it hands out, and ends the document
// early, marking it, when that goes past kMaxDocumentBytes.
class TDocumentDevice : public QIODevice {
  public:
    TDocumentDevice(QByteArray head, int fd) : head_(std::move(head)), fd_(fd) {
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
            at_ += n;
            if (at_ == head_.size()) head_ = QByteArray(), at_ = 0;  // no longer needed
            return n;
        }
        if (fd_ < 0 || ended_) return -1;
        const qint64 n = ReadFile(data, maxSize);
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

class TResultsStreamReader {
  public:
    explicit TResultsStreamReader(QIODevice* device) : reader_(device) {
        // Names as written, prefixes included, as the binding compares them.
        reader_.setNamespaceProcessing(false);
    }

    // Reads the whole document. Afterwards: XmlError() or DepthError() tells what was wrong
    // with it; else RootIsTestResults(), the sets read before the first value that is no
    // number (Before(), After()) and that error (ValueError()).
    void Read() {
        while (!reader_.atEnd()) {
            const QXmlStreamReader::TokenType token = reader_.readNext();
            switch (token) {
                case QXmlStreamReader::StartElement:
                    if (++depth_ > kMaxElementDepth) {
                        depthError_ = "elements nested deeper than " +
                                      std::to_string(kMaxElementDepth) + " levels (line " +
                                      std::to_string(reader_.lineNumber()) + ", column " +
                                      std::to_string(reader_.columnNumber()) + ")";
                        return;
                    }
                    StartElement();
                    break;
                case QXmlStreamReader::EndElement:
                    EndElement();
                    --depth_;
                    break;
                case QXmlStreamReader::Characters:
                    // The document tree keeps no text that is only white space.
                    if (!reader_.isWhitespace()) Characters();
                    break;
                case QXmlStreamReader::Comment:
                case QXmlStreamReader::ProcessingInstruction:
                case QXmlStreamReader::EntityReference:
                    OtherNode();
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
    bool RootIsTestResults() const { return rootIsTestResults_; }
    TResultsCollection& Before() { return before_; }
    const std::exception_ptr& ValueError() const { return valueError_; }

  private:
    // Depths: 1 the root, 2 a set, 3 a set's header element or Result, 4 a Result's Data.
    void StartElement() {
        const QStringView name = reader_.qualifiedName();
        if (depth_ == 1) {
            rootIsTestResults_ = name == u"TestResults";
            return;
        }
        if (header_ != nullptr && depth_ == headerDepth_ + 1) header_->onlyText = false;
        if (!rootIsTestResults_ || valueError_) return;
        if (depth_ == 2) {
            if (name == u"ResultsSet") set_.emplace();
            return;
        }
        if (!set_) return;
        if (depth_ == 3 && header_ == nullptr && !inResult_) {
            TSetReading::THeader* header = name == u"TestMode"     ? &set_->testMode
                                           : name == u"DeviceName" ? &set_->deviceName
                                           : name == u"nBuffers"   ? &set_->nBuffers
                                           : name == u"SampleRate" ? &set_->sampleRate
                                                                   : nullptr;
            if (header != nullptr && !header->present) {
                header->present = true;
                header_ = header;
                headerDepth_ = depth_;
            } else if (name == u"Result") {
                inResult_ = true;
                set_->dataSeen = false;
                set_->data.clear();
            }
        } else if (depth_ == 4 && inResult_ && !inData_ && !set_->dataSeen && name == u"Data") {
            inData_ = true;
            set_->dataSeen = true;
        }
    }

    void EndElement() {
        if (!set_) return;
        if (header_ != nullptr && depth_ == headerDepth_) {
            header_ = nullptr;
        } else if (inData_ && depth_ == 4) {
            inData_ = false;
        } else if (inResult_ && depth_ == 3) {
            inResult_ = false;
            // A Result without Data reads as an empty text, which is no number.
            if (!set_->dataError) {
                try {
                    set_->samples.Results.Add(TResult{ParseDecimal(set_->data)});
                } catch (const EConvertError& error) {
                    set_->dataError = error;
                }
            }
        } else if (depth_ == 2) {
            FinishSet();
        }
    }

    void Characters() {
        if (!set_) return;
        const QStringView text = reader_.text();
        if (header_ != nullptr) {
            header_->text += text;
            if (depth_ == headerDepth_) {
                header_->value += text;
                ++header_->valueParts;
            }
        } else if (inData_) {
            set_->data += text;
        }
    }

    void OtherNode() {
        if (header_ != nullptr && depth_ == headerDepth_) header_->onlyText = false;
    }

    void FinishSet() {
        TSetReading reading = std::move(*set_);
        set_.reset();
        try {
            TResultsSet set;
            set.DeviceName = reading.deviceName.text;
            set.TestMode = reading.testMode.text;
            set.nBuffers = QString::number(HeaderInteger(reading.nBuffers, "nBuffers"));
            set.SampleRate = QString::number(HeaderInteger(reading.sampleRate, "SampleRate"));
            if (reading.dataError) throw *reading.dataError;
            set.Results = std::move(reading.samples.Results);
            before_.Sets.Add(std::move(set));
        } catch (const EConvertError&) {
            valueError_ = std::current_exception();
        }
    }

    QXmlStreamReader reader_;
    int depth_ = 0;
    bool rootIsTestResults_ = false;
    std::string depthError_;
    std::optional<TSetReading> set_;
    TSetReading::THeader* header_ = nullptr;
    int headerDepth_ = 0;
    bool inResult_ = false;
    bool inData_ = false;
    TResultsCollection before_;
    std::exception_ptr valueError_;
};

// Reads the document from `device` into both collections (see ReadResultsFile); `where`
// goes before the position of a well-formedness error.
void ReadFromDevice(TDocumentDevice& device, const std::string& where, TResultsCollection& before,
                    TResultsCollection& after, const std::function<void()>& parsed) {
    TResultsStreamReader reader(&device);
    reader.Read();
    if (device.OverLimit()) throw EXMLDocLimit(TooLarge());
    if (device.ReadError() != 0) ThrowCannotRead(where, device.ReadError());
    if (!reader.DepthError().empty()) throw EXMLDocLimit(reader.DepthError());
    if (reader.HasXmlError()) {
        device.CountRest();
        if (device.OverLimit()) throw EXMLDocLimit(TooLarge());
        throw EXMLDocError((where.empty() ? "" : where + ": ") + reader.XmlError());
    }
    if (parsed) parsed();
    if (!reader.RootIsTestResults()) throw EEmptyBinding();
    // Two copies of every set: one stays as read, the analysis prunes the other.
    TList<TResultsSet>& sets = reader.Before().Sets;
    for (int i = 0; i < sets.Count(); ++i) {
        after.Sets.Add(sets.Items(i));
        before.Sets.Add(std::move(sets.Items(i)));
    }
    if (reader.ValueError()) std::rethrow_exception(reader.ValueError());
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

}  // namespace

void ReadResultsFile(const std::string& path, TResultsCollection& before, TResultsCollection& after,
                     const std::function<void()>& parsed) {
    const TFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) ThrowCannotRead(path, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) ThrowCannotRead(path, errno);
    if (S_ISDIR(status.st_mode)) ThrowCannotRead(path, EISDIR);
    // A regular file is refused by its size, before it is read; anything else (a pipe) by
    // what it gives.
    if (S_ISREG(status.st_mode) && status.st_size > kMaxDocumentBytes)
        throw EXMLDocLimit(TooLarge());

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
        if (head.size() > kMaxDocumentBytes) throw EXMLDocLimit(TooLarge());
        if (n == 0 || RewriteStylesheetPrologue(head)) break;
    }
    TDocumentDevice device(std::move(head), file.get());
    ReadFromDevice(device, path, before, after, parsed);
}

void ReadResultsXML(const QByteArray& bytes, TResultsCollection& before, TResultsCollection& after,
                    const std::function<void()>& parsed) {
    if (bytes.size() > kMaxDocumentBytes) throw EXMLDocLimit(TooLarge());
    TDocumentDevice device(RewriteStylesheetInstructions(bytes), -1);
    ReadFromDevice(device, "", before, after, parsed);
}

}  // namespace kalvona::analyzer
