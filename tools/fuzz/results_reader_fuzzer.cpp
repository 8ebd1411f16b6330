// libFuzzer target for the analyzer's results reader: every input is a results document,
// good or hostile, taken through everything the analyzer does with one before it draws:
// the stylesheet rewrite and the size and depth checks, Qt's DOM, the binding, the two
// copies of the model, the outlier analysis and the grid's number format. Nothing may
// crash, hang, read outside memory or throw anything but the analyzer's own errors, and
// the analysis must keep its promises, checked below. Built with Clang's ASan and UBSan
// under the `fuzz` preset (KALVONA_FUZZ) and run by scripts/fuzz.
#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyzer/reader/analysis.h"
#include "analyzer/reader/errors.h"
#include "analyzer/reader/number_format.h"
#include "analyzer/reader/results_model.h"
#include "analyzer/reader/results_reader.h"
#include "tests/support/analyzer_dom/dom_document.h"
#include "tests/support/analyzer_dom/results_binding.h"

namespace {

using namespace kalvona::analyzer;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "results_reader_fuzzer: broken promise: %s\n", what);
        std::abort();
    }
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Whether `after` is `before` with some samples taken out and the rest in their order.
bool IsSubsequence(const TResultsSet& after, const TResultsSet& before) {
    auto from = before.Results.begin();
    for (const TResult& kept : after.Results) {
        while (from != before.Results.end() &&
               !(from->Value == kept.Value || (std::isnan(from->Value) && std::isnan(kept.Value))))
            ++from;
        if (from == before.Results.end()) return false;
        ++from;
    }
    return true;
}

bool SameTexts(const TResultsSet& a, const TResultsSet& b) {
    return a.DeviceName == b.DeviceName && a.TestMode == b.TestMode && a.nBuffers == b.nBuffers &&
           a.SampleRate == b.SampleRate;
}

// What a reader made of the bytes: the sets of both copies, then the kind and text of the
// error it threw.
std::string Outcome(const TResultsCollection& before, const TResultsCollection& after,
                    const std::string& error) {
    std::string text;
    for (const TResultsCollection* collection : {&before, &after}) {
        for (const TResultsSet& set : collection->Sets) {
            text += (set.TestMode + u'|' + set.DeviceName + u'|' + set.nBuffers + u'|' +
                     set.SampleRate + u'|')
                        .toStdString();
            for (const TResult& result : set.Results) {
                char bits[sizeof(double)];
                std::memcpy(bits, &result.Value, sizeof bits);
                text.append(bits, sizeof bits);
            }
            text += '\n';
        }
        text += "--\n";
    }
    return text + error;
}

template <class Read>
std::string Run(Read read) {
    TResultsCollection before;
    TResultsCollection after;
    std::string error;
    try {
        read(before, after);
    } catch (const EXMLDocLimit& e) {
        error = std::string("limit: ") + e.what();
    } catch (const EXMLDocError& e) {
        error = std::string("xml: ") + e.what();
    } catch (const EAnalyzerError& e) {
        error = std::string("model: ") + e.what();
    }
    return Outcome(before, after, error);
}

// The streaming reader, with and without its fast reader, reads what the DOM reads, set for
// set, sample for sample and error for error.
void CheckTheStreamingReader(const QByteArray& bytes) {
    const std::string dom = Run([&](TResultsCollection& before, TResultsCollection& after) {
        TXMLDocument document;
        document.LoadFromXML(bytes);
        LoadResults(BindTestResults(document), before, after);
    });
    for (const bool fast : {true, false}) {
        const std::string streamed =
            Run([&](TResultsCollection& before, TResultsCollection& after) {
                ReadResultsXML(bytes, before, after, {}, fast);
            });
        Check(streamed == dom, fast ? "the fast reader reads what the DOM reads"
                                    : "Qt's streaming reader reads what the DOM reads");
    }
}

// The input with every byte above 127 taken as the Latin-1 character and written in UTF-8:
// mutations seldom make well-formed UTF-8 sequences of their own, and the fast reader reads
// those itself instead of leaving them to Qt's reader.
QByteArray AsUtf8(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckTheStreamingReader(input);
    if (const QByteArray utf8 = AsUtf8(input); utf8 != input) CheckTheStreamingReader(utf8);
    TXMLDocument document;
    try {
        document.LoadFromXML(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const EXMLDocError&) {
        Check(document.DocumentElement().isNull(), "a refused document leaves nothing loaded");
        return 0;
    }

    TResultsCollection before;
    TResultsCollection after;
    bool read = false;
    try {
        LoadResults(BindTestResults(document), before, after);
        read = true;
    } catch (const EAnalyzerError&) {
        // A read that fails keeps the sets before the failing one.
    }
    Check(before.Sets.size() == after.Sets.size(), "both copies hold the same sets");
    for (int i = 0; i < std::ssize(before.Sets); ++i) {
        const TResultsSet& a = before.Sets[i];
        const TResultsSet& b = after.Sets[i];
        Check(SameTexts(a, b), "both copies carry the same texts");
        Check(a.Count() == b.Count(), "both copies hold the same samples");
        for (int j = 0; j < a.Count(); ++j)
            Check(a.Results[j].Value == b.Results[j].Value, "both copies hold equal samples");
    }
    if (!read) return 0;

    std::vector<std::string> messages;
    try {
        AnalyseResults(after, [&messages](const std::string& text) { messages.push_back(text); });
    } catch (const EAnalyzerError&) {
        // A set beyond single precision, or a document without sets, ends the analysis.
    }

    int failures = 0;
    for (const std::string& message : messages) {
        // The analysis asks for quantiles of 0.95 to 1 only, which the search always finds.
        Check(StartsWith(message, "Test Failed. Too many random data in : "),
              "the analysis reports only sets with too many outliers");
        ++failures;
    }
    Check(failures <= std::ssize(before.Sets), "at most one report per set");
    for (int i = 0; i < std::ssize(before.Sets); ++i) {
        const TResultsSet& a = before.Sets[i];
        const TResultsSet& b = after.Sets[i];
        Check(SameTexts(a, b), "the analysis leaves the texts alone");
        Check(IsSubsequence(b, a), "the analysis only removes samples");
        const int removed = a.Count() - b.Count();
        const int cap = static_cast<int>(std::floor((1 - kConfidenceLevel) * a.Count()));
        Check(removed == 0 || removed < cap, "fewer samples removed than the cap");
        try {
            // What the grid shows of the analysed set.
            Check(!FormatGridNumber(b.Mean()).isEmpty(), "the mean has a text");
            Check(!FormatGridNumber(b.StandardDeviation()).isEmpty(), "the deviation has a text");
        } catch (const EMathError&) {
            // Fewer than two samples, or sums beyond a double: the grid's error message.
        }
    }
    return 0;
}
