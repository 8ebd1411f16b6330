/*
 * Checks that the streaming results reader gives exactly what loading through the DOM and
 * LoadResults gives: the same sets, the same samples bit for bit, the sets kept before a failure,
 * and the same error kind and text. Each reader is run inside ReadWith, which catches the reader
 * error types and turns both collections and the error into one string with Outcome, so one string
 * comparison covers all of these. The main table test runs each case four ways: a file through the
 * DOM, a file through ReadResultsFile, bytes through Qt's streaming reader alone, and bytes
 * through ReadResultsXML with default arguments. Other tests check that documents as written take
 * the fast reader, that UTF-16 and byte-order-mark copies read like the original, and that
 * unreadable paths give worded errors.
 */
#include "analyzer/reader/results_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>
#include <string>
#include <vector>

#include "analyzer/reader/errors.h"
#include "tests/analyzer/results_fixture.h"
#include "tests/support/analyzer_dom/dom_document.h"
#include "tests/support/analyzer_dom/results_binding.h"
#include "tests/support/temp_dir.h"

namespace kalvona::analyzer {
namespace {

using test::Alternating;
using test::DataFile;
using test::DocumentBytes;
using test::MakeSet;

// What a reader made of a document: every set's texts and samples bit for bit, then the
// error's kind and text (empty when none).
std::string Outcome(const TResultsCollection& before, const TResultsCollection& after,
                    const std::string& error) {
    // Sets are separated by newlines and collections by "--\n", and the error text comes last. A
    // test can therefore find the error after the last separator.
    std::string text;
    for (const TResultsCollection* collection : {&before, &after}) {
        for (const TResultsSet& set : collection->Sets) {
            text += set.TestMode.toStdString() + "|" + set.DeviceName.toStdString() + "|" +
                    set.nBuffers.toStdString() + "|" + set.SampleRate.toStdString() + "|";
            for (const TResult& result : set.Results) {
                char bits[sizeof(double)];
                // Copies the raw bytes of each double instead of formatting it, so values such as
                // -0 and denormals that print alike but differ still compare unequal.
                std::memcpy(bits, &result.Value, sizeof bits);
                text += std::string(bits, sizeof bits);
            }
            text += "\n";
        }
        text += "--\n";
    }
    return text + error;
}

// The prefix records which handler caught the error, so two readers that fail with the same
// message but a different kind still differ. An exception that none of these handlers matches
// escapes and fails the test.
template <class Read>
std::string ReadWith(Read read) {
    TResultsCollection before;
    TResultsCollection after;
    std::string error;
    try {
        read(before, after);
    } catch (const EXMLDocLimit& e) {
        error = std::string("limit: ") + e.what();
    } catch (const EFileError& e) {
        error = std::string("file: ") + e.what();
    } catch (const EXMLDocError& e) {
        error = std::string("xml: ") + e.what();
    } catch (const EEmptyBinding& e) {
        error = std::string("root: ") + e.what();
    } catch (const EConvertError& e) {
        error = std::string("value: ") + e.what();
    }
    return Outcome(before, after, error);
}

// The reader through Qt's DOM, the binding and LoadResults, as the analyzer read before.
std::string ThroughTheDom(const std::string& path) {
    return ReadWith([&](TResultsCollection& before, TResultsCollection& after) {
        TXMLDocument document;
        document.LoadFromFile(path);
        LoadResults(BindTestResults(document), before, after);
    });
}

// Reads through ReadResultsFile, the path the table test compares against the DOM.
std::string Streamed(const std::string& path) {
    return ReadWith([&](TResultsCollection& before, TResultsCollection& after) {
        ReadResultsFile(path, before, after);
    });
}

// Qt's streaming reader alone (the fast reader reads files only).
std::string StreamedByQt(const std::string& bytes) {
    return ReadWith([&](TResultsCollection& before, TResultsCollection& after) {
        ReadResultsXML(QByteArray::fromStdString(bytes), before, after, {}, false);
    });
}

std::string DomFromBytes(const std::string& bytes) {
    return ReadWith([&](TResultsCollection& before, TResultsCollection& after) {
        TXMLDocument document;
        document.LoadFromXML(QByteArray::fromStdString(bytes));
        LoadResults(BindTestResults(document), before, after);
    });
}

// Replaces only the first match, and returns the text unchanged when there is none. A variant
// whose pattern is missing is therefore silently the plain document.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The streaming reader (its fast reader and Qt's behind it) gives what the DOM gave, set
// for set, sample for sample and error for error, on documents as the benchmark writes them
// and on every oddity of XML the binding gives a meaning.
TEST(ResultsReaderTest, ReadsWhatTheDomReadOnEveryDocument) {
    const std::vector<double> samples = Alternating(12, 1.0, 1.5);
    const std::string plain = DocumentBytes(
        {MakeSet("Empty CPU test", 0, 0, samples), MakeSet("DirectSound 2D", 16, 44100, samples)});
    const auto variant = [&](const std::string& from, const std::string& to) {
        return Replace(plain, from, to);
    };
    // Both patterns match first in the first set, and the first sample is 1.0 because Alternating
    // starts with it. Variants built from them change only that place.
    const std::string firstSet = "<TestMode>Empty CPU test</TestMode>";
    const std::string firstData = "<Data>1.00000000</Data>";
    // A document in UTF-16 (little-endian, with a mark) whose first test mode is the one
    // 16-bit unit `unit`, raw.
    const auto utf16WithUnit = [&](char16_t unit) {
        const QString text = QString::fromStdString(variant(firstSet, "<TestMode>#</TestMode>"));
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QByteArray bytes = encoder(text);
        const qsizetype at = bytes.indexOf(QByteArray("#\0", 2));
        bytes[at] = static_cast<char>(unit & 0xFF);
        bytes[at + 1] = static_cast<char>(unit >> 8);
        return bytes.toStdString();
    };
    // With `error` left null, a case only requires all readers to agree. An empty string requires
    // the DOM to accept the document, and any other text must end the DOM's error.
    const struct {
        const char* name;
        std::string bytes;
        // When given, the end of the error both readers give, after the file's name ("" when
        // they accept the document).
        const char* error = nullptr;
    } cases[] = {
        {"as the benchmark writes it", plain},
        {"small_results.xml", kalvona::test::ReadFileBytes(DataFile("small_results.xml"))},
        {"a text with CR LF and references",
         variant(firstSet, "<TestMode>Empty\r\nCPU &amp; &#x45;&#233; &lt;x&gt;</TestMode>")},
        {"a lone CR", variant(firstSet, "<TestMode>a\rb</TestMode>")},
        {"blanks around a sample", variant(firstData, "<Data> 1.5 </Data>")},
        {"a sample of blanks only", variant(firstData, "<Data>   </Data>")},
        {"an empty Data", variant(firstData, "<Data/>")},
        {"a Result without Data", variant(firstData, "")},
        {"two Data", variant(firstData, "<Data>2</Data><Data>3</Data>")},
        {"a Data inside an element", variant(firstData, "<Data>1<b>2</b>3</Data>")},
        {"a comment in a sample", variant(firstData, "<Data>1<!-- c -->5</Data>")},
        {"a comment in nBuffers",
         variant("<nBuffers>0</nBuffers>", "<nBuffers>1<!--x-->6</nBuffers>"), ""},
        {"an instruction in nBuffers",
         variant("<nBuffers>0</nBuffers>", "<nBuffers>1<?pi x?>6</nBuffers>"), ""},
        {"a comment in SampleRate",
         variant("<SampleRate>0</SampleRate>", "<SampleRate>441<!--x-->00</SampleRate>"), ""},
        {"only a comment in nBuffers",
         variant("<nBuffers>0</nBuffers>", "<nBuffers><!--x--></nBuffers>"),
         "value: '' is not a valid integer value (nBuffers)"},
        {"a huge finite sample", variant(firstData, "<Data>1e160</Data>"), ""},
        {"a sample that rounds to 0", variant(firstData, "<Data>1e-400</Data>"), ""},
        {"a sample that rounds to a denormal", variant(firstData, "<Data>-2.5e-310</Data>"), ""},
        {"version 1.1", variant("<?xml version=\"1.0\" ?>", "<?xml version=\"1.1\" ?>"), ""},
        {"an instruction with ':' after the root",
         plain + "<?xml:stylesheet type=\"text/xsl\" href=\"dataresults.xsl\"?>", ""},
        {"an instruction with ':' in a set", variant(firstSet, firstSet + "<?a:b c?>"), ""},
        {"US-ASCII declared, a byte 0xFF",
         variant("<?xml version=\"1.0\" ?>", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>") +
             "<!-- \xFF -->",
         "line 93, column 6: the byte 0xFF is not US-ASCII, the encoding the document declares"},
        {"US-ASCII declared, ASCII only",
         variant("<?xml version=\"1.0\" ?>", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>"), ""},
        {"a high surrogate by reference", variant(firstSet, "<TestMode>&#xD800;</TestMode>"),
         "line 9, column 26: Invalid character reference."},
        {"a low surrogate by reference", variant(firstSet, "<TestMode>a&#56320;</TestMode>"),
         "line 9, column 27: Invalid character reference."},
        {"a raw unpaired surrogate in UTF-16", utf16WithUnit(0xD800),
         "line 9, column 20: a UTF-16 surrogate without its other half is not a character"},
        {"a second document type",
         variant("<TestResults>",
                 "<!DOCTYPE TestResults>\r\n<!DOCTYPE TestResults>\r\n<TestResults>"),
         "line 4, column 22: Multiple DTD sections are not allowed"},
        {"an element in nBuffers",
         variant("<nBuffers>0</nBuffers>", "<nBuffers><a>1</a></nBuffers>")},
        {"nBuffers missing", variant("<nBuffers>0</nBuffers>", "")},
        {"nBuffers twice",
         variant("<nBuffers>0</nBuffers>", "<nBuffers>0</nBuffers><nBuffers>x</nBuffers>")},
        {"a comma sample in the second set",
         Replace(plain, "<Data>1.50000000</Data>\r\n        </Result>\r\n    </ResultsSet>",
                 "<Data>1,5</Data>\r\n        </Result>\r\n    </ResultsSet>")},
        {"a processing instruction in a header",
         variant(firstSet, "<TestMode>a<?pi x?>b</TestMode>")},
        {"CDATA", variant(firstData, "<Data><![CDATA[2.5]]></Data>")},
        {"blank CDATA", variant(firstSet, "<TestMode><![CDATA[ ]]>x</TestMode>")},
        {"blanks and a reference", variant(firstSet, "<TestMode>  &amp;x</TestMode>")},
        {"a reference to a blank", variant(firstSet, "<TestMode>&#32;</TestMode>")},
        {"an attribute", variant("<ResultsSet>", "<ResultsSet id=\"1\">")},
        {"UTF-8 text", variant(firstSet, "<TestMode>Caf\xC3\xA9</TestMode>")},
        {"a device name outside ASCII",
         variant("Sound Card",
                 "P\xC3\xA9riph\xC3\xA9rique \xEF\xBF\xBD \xE2\x82\xAC \xF0\x9F\x8E\xA7")},
        {"UTF-8 text with references and CR LF",
         variant(firstSet, "<TestMode>\xC3\xA9&amp;\r\n&#x20AC;\xE2\x82\xAC&#x1F3A7;</TestMode>")},
        {"a lone no-break space", variant(firstSet, "<TestMode>\xC2\xA0</TestMode>")},
        {"a no-break space by reference", variant(firstSet, "<TestMode>&#xA0; </TestMode>")},
        {"a next line character", variant(firstSet, "<TestMode>\xC2\x85</TestMode>")},
        {"a no-break space after a comment",
         variant(firstSet, "<TestMode>x<!--c-->\xC2\xA0 </TestMode>")},
        {"a zero-width no-break space", variant(firstSet, "<TestMode>\xEF\xBB\xBFx</TestMode>")},
        {"UTF-8 in a comment and an instruction",
         variant("<TestResults>", "<!-- \xC3\xA9 --><TestResults><?pi \xC3\xA9?>")},
        {"an element name outside ASCII",
         variant(firstSet, firstSet + "<P\xC3\xA9riph>x</P\xC3\xA9riph>")},
        {"UTF-8 declared",
         variant("<?xml version=\"1.0\" ?>",
                 "<?xml version = '1.0'\tencoding = 'utf-8' standalone='yes' ?>") +
             "<!-- \xC3\xA9 -->"},
        {"Latin-1 declared, a byte above 127",
         variant("<?xml version=\"1.0\" ?>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") +
             "<!-- \xE9 -->"},
        {"a byte that is not UTF-8", variant(firstSet, "<TestMode>Caf\xE9</TestMode>")},
        {"a stray continuation byte", variant(firstSet, "<TestMode>\x80</TestMode>")},
        {"an overlong form", variant(firstSet, "<TestMode>\xC0\xAF</TestMode>")},
        {"a surrogate", variant(firstSet, "<TestMode>\xED\xA0\x80</TestMode>")},
        {"beyond U+10FFFF", variant(firstSet, "<TestMode>\xF4\x90\x80\x80</TestMode>")},
        {"a cut sequence", variant(firstSet, "<TestMode>\xE2\x82</TestMode>")},
        {"U+FFFE", variant(firstSet, "<TestMode>\xEF\xBF\xBE</TestMode>")},
        {"U+FFFF", variant(firstSet, "<TestMode>\xEF\xBF\xBF</TestMode>")},
        {"a byte-order mark", "\xEF\xBB\xBF" + plain},
        {"a declared encoding",
         variant("<?xml version=\"1.0\" ?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>")},
        {"a document type with an entity",
         variant("<TestResults>",
                 "<!DOCTYPE TestResults [<!ENTITY m \"Empty CPU test\">]>\r\n<TestResults>")},
        {"another root", "<Results><ResultsSet/></Results>"},
        {"no set", DocumentBytes({})},
        {"not well-formed", variant("</TestMode>", "</Mode>")},
        {"text after the root", plain + "x"},
        {"a second root", plain + "<TestResults/>"},
        {"cut short", plain.substr(0, plain.size() / 2)},
        {"a control character", variant(firstSet, "<TestMode>a\x01</TestMode>")},
        {"a bad reference", variant(firstSet, "<TestMode>&#x1;</TestMode>")},
        {"an unknown entity", variant(firstSet, "<TestMode>&nbsp;</TestMode>")},
        {"\"--\" in a comment", variant("<TestResults>", "<TestResults><!-- a -- b -->")},
        {"a second declaration", variant("<TestResults>", "<?xml version=\"1.0\"?><TestResults>")},
        {"empty", ""},
        {"a document type inside an element",
         variant("<Data>", "<Data>1<!DOCTYPE\nt>\n esult>\n<Data>")},
    };
    // Every case rewrites the same file name in one temporary directory.
    kalvona::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::WriteFile(dir.File("d.xml"), c.bytes);
        const std::string dom = ThroughTheDom(path);
        EXPECT_EQ(Streamed(path), dom);
        if (c.error != nullptr) {
            // The error part of Outcome follows the last "--\n".
            const std::string error = dom.substr(dom.rfind("--\n") + 3);
            if (*c.error == '\0') {
                EXPECT_EQ(error, "");
            } else {
                EXPECT_TRUE(error.ends_with(c.error)) << error;
            }
        }
        // The byte-based readers are checked too, both Qt's reader alone and ReadResultsXML with
        // its defaults, each against the DOM loading the same bytes.
        EXPECT_EQ(StreamedByQt(c.bytes), DomFromBytes(c.bytes));
        EXPECT_EQ(ReadWith([&](TResultsCollection& before, TResultsCollection& after) {
                      ReadResultsXML(QByteArray::fromStdString(c.bytes), before, after);
                  }),
                  DomFromBytes(c.bytes));
    }
}

// Documents as the benchmark writes them (plain ASCII, references for every other
// character and U+FFFD for control characters in a device name) and the harmless ways a
// copy of one differs (the characters themselves in UTF-8, a byte-order mark, a declared
// encoding, LF line ends) are read by the fast reader, not left to Qt's much slower one,
// and read as the DOM reads them.
TEST(ResultsReaderTest, DocumentsAsWrittenTakeTheFastReader) {
    // One set with a plain ASCII device name, which the device helper swaps out for each case.
    const std::string plain = DocumentBytes(
        {MakeSet("DirectSound 2D", 16, 44100, Alternating(6, 8.0, 9.5), "Sound Card")});
    const auto device = [&](const std::string& name) {
        return Replace(plain, "<DeviceName>Sound Card</DeviceName>",
                       "<DeviceName>" + name + "</DeviceName>");
    };
    std::string lineFeeds = plain;
    // Erasing one character at each "\r\n" removes the CR. Searching again from the start turns
    // every CR LF into LF.
    for (std::size_t at; (at = lineFeeds.find("\r\n")) != std::string::npos;)
        lineFeeds.erase(at, 1);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"as written", plain},
        {"references outside ASCII, U+FFFD for a control character",
         device("P&#xE9;riph&#xE9;rique &#xFFFD; &#x20AC; &amp; &#x1F3A7;")},
        {"the characters themselves in UTF-8",
         device("P\xC3\xA9riph\xC3\xA9rique \xEF\xBF\xBD \xE2\x82\xAC &amp; \xF0\x9F\x8E\xA7")},
        {"a byte-order mark", "\xEF\xBB\xBF" + device("P\xC3\xA9riph\xC3\xA9rique")},
        {"UTF-8 declared",
         Replace(device("P\xC3\xA9riph\xC3\xA9rique"), "<?xml version=\"1.0\" ?>",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")},
        {"LF line ends", lineFeeds},
        {"blanks inside tags", Replace(plain, "<Data>8.00000000</Data>", "<Data >8.0</Data\t>")},
    };
    kalvona::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::WriteFile(dir.File("d.xml"), c.bytes);
        bool fast = false;
        const std::string streamed =
            ReadWith([&](TResultsCollection& before, TResultsCollection& after) {
                // ReadResultsFile reports whether the fast reader handled the file, and every case
                // here must take it.
                fast = ReadResultsFile(path, before, after);
            });
        EXPECT_TRUE(fast);
        EXPECT_EQ(streamed, ThroughTheDom(path));
        // Rules out agreement by failure: both readers rejecting a sample the same way would
        // otherwise pass the equality above.
        EXPECT_EQ(streamed.find("value:"), std::string::npos) << streamed;
    }
}

// Copies of a document in the encodings XML allows read as the original does.
TEST(ResultsReaderTest, ReadsUtf16AndByteOrderMarks) {
    const std::string original = kalvona::test::ReadFileBytes(
        DataFile("small_results.xml"));  // has "Café" in its device name
    // The file is read as UTF-8 and then encoded again with and without a mark, so only the
    // encoding differs from the original.
    const QString text = QString::fromUtf8(original);
    const auto utf16 = [&](QStringConverter::Encoding encoding, bool mark) {
        QStringEncoder encoder(
            encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QByteArray bytes = encoder(text);
        return bytes.toStdString();
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + original},
        {"UTF-16 LE with a mark", utf16(QStringConverter::Utf16LE, true)},
        {"UTF-16 BE with a mark", utf16(QStringConverter::Utf16BE, true)},
        {"UTF-16 LE without a mark", utf16(QStringConverter::Utf16LE, false)},
    };
    kalvona::test::TempDir dir;
    const std::string expected = Streamed(DataFile("small_results.xml"));
    // Makes sure the expected outcome contains non-ASCII text, so the encoded copies test more
    // than ASCII.
    ASSERT_NE(expected.find("Caf\xC3\xA9"), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::WriteFile(dir.File("copy.xml"), c.bytes);
        EXPECT_EQ(Streamed(path), expected);
        EXPECT_EQ(ThroughTheDom(path), expected);  // the old reader, given the same rewrite
    }
}

// A file that cannot be read says what happened, in words.
TEST(ResultsReaderTest, FilesThatCannotBeReadSayWhy) {
    kalvona::test::TempDir dir;
    // Creates a dangling link, since gone.xml is never written, so the error must name the missing
    // target.
    ASSERT_EQ(::symlink(dir.File("gone.xml").c_str(), dir.File("link.xml").c_str()), 0);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir.File("missing.xml"),
         "cannot read " + dir.File("missing.xml") + ": there is no such file"},
        {dir.File("link.xml"), "cannot read " + dir.File("link.xml") +
                                   ": it is a symbolic link to " + dir.File("gone.xml") +
                                   ", which does not exist"},
        {dir.Path().string(),
         "cannot read " + dir.Path().string() + ": it is a directory, not a file"},
    };
    for (const auto& c : cases) {
        TResultsCollection before;
        TResultsCollection after;
        try {
            ReadResultsFile(c.path, before, after);
            // Reached only when no error was thrown. An exception other than EFileError escapes
            // and fails the test.
            ADD_FAILURE() << c.path;
        } catch (const EFileError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

}  // namespace
}  // namespace kalvona::analyzer
