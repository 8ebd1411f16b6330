/*
 * Tests the binding that loads XML bytes into a TXMLDocument and exposes the TestResults tree
 * through IXMLTestResultsType, its ResultsSet list, and the Result items of each set. It also
 * tests the rewrite of processing-instruction targets, where ':' becomes '-'. Documents come from
 * a stored data file or from DocumentBytes, which must reproduce that file byte for byte. Other
 * tests cover integer conversion of element text, missing or unknown elements, which roots bind,
 * and loads that fail with EXMLDocError.
 */
#include "tests/support/analyzer_dom/results_binding.h"

#include <gtest/gtest.h>

#include "analyzer/reader/errors.h"
#include "tests/analyzer/results_fixture.h"
#include "tests/support/analyzer_dom/dom_document.h"
#include "tests/support/temp_dir.h"

namespace kalvona::analyzer {
namespace {

using test::DataFile;
using test::DocumentBytes;
using test::FixtureSet;
using test::MakeSet;

// The caller keeps the document alive for as long as it uses the returned root, as every test here
// does.
std::shared_ptr<IXMLTestResultsType> Bind(TXMLDocument& document, const std::string& bytes) {
    document.LoadFromXML(QByteArray::fromStdString(bytes));
    return BindTestResults(document);
}

// ':' becomes '-' in the target of every processing instruction, whether it follows a BOM, a
// DOCTYPE whose entity holds a '>', or sits inside or after the root. Instructions in comments or
// CDATA, attribute values and the instruction's data such as "c:d" are left as they are. An
// unterminated instruction is rewritten too.
TEST(StylesheetInstructionTest, InstructionTargetsAreRewritten) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"<?xml version=\"1.0\" ?>\r\n<?xml:stylesheet type=\"text/xsl\" "
         "href=\"dataresults.xsl\"?>\r\n<TestResults />",
         "<?xml version=\"1.0\" ?>\r\n<?xml-stylesheet type=\"text/xsl\" "
         "href=\"dataresults.xsl\"?>\r\n<TestResults />"},
        {"\xEF\xBB\xBF<?xml:stylesheet href=\"a.xsl\"?><a/>",
         "\xEF\xBB\xBF<?xml-stylesheet href=\"a.xsl\"?><a/>"},
        {"<!-- <?xml:stylesheet?> --><?xml:stylesheet?><a/>",
         "<!-- <?xml:stylesheet?> --><?xml-stylesheet?><a/>"},
        {"<!DOCTYPE a [<!ENTITY e \"x>y\">]>\n<?xml:stylesheet?><a/>",
         "<!DOCTYPE a [<!ENTITY e \"x>y\">]>\n<?xml-stylesheet?><a/>"},
        // Inside or after the root element and other targets: every ':' in a target.
        {"<a><?xml:stylesheet?></a><?xml:stylesheet?>",
         "<a><?xml-stylesheet?></a><?xml-stylesheet?>"},
        {"<?xml:stylesheets?><?xml:stylesheet-x?><a/>",
         "<?xml-stylesheets?><?xml-stylesheet-x?><a/>"},
        {"<a b=\"x:y\"><!-- <?a:b?> --><![CDATA[<?a:b?>]]><?a:b c:d?></a>",
         "<a b=\"x:y\"><!-- <?a:b?> --><![CDATA[<?a:b?>]]><?a-b c:d?></a>"},
        {"<?xml:stylesheet", "<?xml-stylesheet"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RewriteStylesheetInstructions(QByteArray(c.input)).toStdString(), c.expected)
            << c.input;
    }
}

TEST(ResultsBindingTest, ReadsTheBenchmarksDocument) {
    TXMLDocument document;
    document.LoadFromFile(DataFile("small_results.xml"));
    const std::shared_ptr<IXMLTestResultsType> root = BindTestResults(document);
    ASSERT_NE(root, nullptr);
    // The expected texts are those stored in the data file, compared exactly.
    EXPECT_EQ(root->Version(), "Kalvona: CPU Utilization test v 1.24");
    EXPECT_EQ(root->DateTime(), "Monday,14,December,2026, 16:05 09 PM");
    EXPECT_EQ(root->CPU(), "Test CPU 2400.00 Mhz");

    const auto sets = root->ResultsSet();
    ASSERT_EQ(sets->Count(), 3);
    const struct {
        const char* mode;
        int buffers;
        int rate;
        int results;
        const char* firstData;
    } expected[] = {
        {"Empty CPU test", 0, 0, 40, "1.00000000"},
        {"DirectSound 2D", 16, 44100, 9, "0.50000000"},
        {"DirectSound 3D + EAX", 16, 44100, 10, "3.00000000"},
    };
    for (int i = 0; i < 3; ++i) {
        const auto set = sets->Item(i);
        EXPECT_EQ(set->TestMode(), expected[i].mode);
        // Written as references to U+00E9 and "&amp;": read back as the characters.
        EXPECT_EQ(set->DeviceName(), QString::fromUtf8("Sonic Caf\xC3\xA9 & Co (caf\xC3\xA9.sys)"));
        EXPECT_EQ(set->nBuffers(), expected[i].buffers);
        EXPECT_EQ(set->SampleRate(), expected[i].rate);
        ASSERT_EQ(set->Result()->Count(), expected[i].results);
        EXPECT_EQ(set->Result()->Item(0)->Data(), expected[i].firstData);
    }
    // Indices past the end and negative ones both throw EListError, and the message carries the
    // requested index.
    for (const int index : {3, -1, 5}) {
        try {
            sets->Item(index);
            ADD_FAILURE() << "item " << index << " was given";
        } catch (const EListError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
}

// The tests' documents are built by DocumentBytes; it must give exactly the benchmark's bytes.
TEST(ResultsBindingTest, FixtureBuilderMatchesTheBenchmarksBytes) {
    const std::string device = "Sonic Caf\xC3\xA9 & Co (caf\xC3\xA9.sys)";
    std::vector<double> empty = test::Alternating(39, 1.0, 2.0);
    empty.push_back(9.0);
    std::vector<double> twoD(8, 0.5);
    twoD.push_back(4.0);
    const std::string bytes = DocumentBytes({
        MakeSet("Empty CPU test", 0, 0, empty, device),
        MakeSet("DirectSound 2D", 16, 44100, twoD, device),
        MakeSet("DirectSound 3D + EAX", 16, 44100, test::Alternating(10, 3.0, 3.5), device),
    });
    EXPECT_EQ(bytes, kalvona::test::ReadFileBytes(DataFile("small_results.xml")));
}

// Leading zeros, surrounding whitespace and a sign are accepted across the full 32-bit range.
// Empty or missing text, fractions, trailing words, 2147483648, hex and thousands separators throw
// EConvertError. Only nBuffers varies, so SampleRate must still read 44100 each time.
TEST(ResultsBindingTest, IntegerPropertiesConvertTheElementsText) {
    const struct {
        std::optional<std::string> text;  // nothing: the element is missing
        std::optional<int> value;         // nothing: the read fails
    } cases[] = {
        {"16", 16},
        {"016", 16},
        {" 44100\t", 44100},
        {"-5", -5},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"", {}},
        {std::nullopt, {}},
        {"abc", {}},
        {"1.5", {}},
        {"16 buffers", {}},
        {"2147483648", {}},
        {"0x10", {}},
        {"1,000", {}},
    };
    for (const auto& c : cases) {
        FixtureSet set = MakeSet("DirectSound 2D", 16, 44100, {1.0});
        set.nBuffers = c.text;
        TXMLDocument document;
        const auto root = Bind(document, DocumentBytes({set}));
        const auto bound = root->ResultsSet()->Item(0);
        const std::string what = c.text.value_or("(missing)");
        if (c.value) {
            EXPECT_EQ(bound->nBuffers(), *c.value) << what;
        } else {
            EXPECT_THROW(bound->nBuffers(), EConvertError) << what;
        }
        EXPECT_EQ(bound->SampleRate(), 44100);
    }

    // An element that holds elements has no value.
    TXMLDocument document;
    const auto root = Bind(document,
                           "<TestResults><ResultsSet><SampleRate><x>1</x></SampleRate>"
                           "</ResultsSet></TestResults>");
    EXPECT_THROW(root->ResultsSet()->Item(0)->SampleRate(), EConvertError);
}

// Missing text elements such as TestMode read as empty strings, and unknown elements are skipped.
// Only ResultsSet elements that are direct children of the root count, and a Result without Data
// reads as "".
TEST(ResultsBindingTest, MissingTextElementsReadEmptyAndOtherElementsAreSkipped) {
    TXMLDocument document;
    const auto root = Bind(document,
                           "<TestResults>"
                           "<ResultsSet><nBuffers>1</nBuffers><SampleRate>2</SampleRate>"
                           "<Result><Data>1.5</Data></Result><Note/><Result/></ResultsSet>"
                           "<Version>v</Version><Wave>w</Wave>"
                           "<ResultsSet><TestMode>second</TestMode></ResultsSet>"
                           "<CPU>c</CPU><Other><ResultsSet/></Other>"
                           "<ResultsSet><TestMode>third</TestMode></ResultsSet>"
                           "</TestResults>");
    ASSERT_NE(root, nullptr);
    const auto sets = root->ResultsSet();
    ASSERT_EQ(sets->Count(), 3);  // nested deeper does not count
    const auto first = sets->Item(0);
    EXPECT_EQ(first->TestMode(), "");
    EXPECT_EQ(first->DeviceName(), "");
    ASSERT_EQ(first->Result()->Count(), 2);
    EXPECT_EQ(first->Result()->Item(0)->Data(), "1.5");
    EXPECT_EQ(first->Result()->Item(1)->Data(), "");
    EXPECT_EQ(sets->Item(1)->TestMode(), "second");
    EXPECT_EQ(sets->Item(2)->TestMode(), "third");
    EXPECT_EQ(sets->Item(1)->Result()->Count(), 0);

    // The same document is loaded twice, and each load replaces the earlier content.
    TXMLDocument bare;
    EXPECT_EQ(Bind(bare, "<TestResults/>")->ResultsSet()->Count(), 0);
    EXPECT_EQ(Bind(bare, "<TestResults/>")->Version(), "");
}

// The root must be named exactly TestResults, so a different name, different case or a namespace
// prefix gives nullptr. A document never loaded also binds to nullptr.
TEST(ResultsBindingTest, OnlyATestResultsRootBinds) {
    TXMLDocument document;
    EXPECT_EQ(Bind(document, "<Results><ResultsSet/></Results>"), nullptr);
    EXPECT_EQ(Bind(document, "<testresults/>"), nullptr);
    EXPECT_EQ(Bind(document, "<x:TestResults xmlns:x=\"urn:k\"/>"), nullptr);
    EXPECT_NE(Bind(document, "<TestResults/>"), nullptr);
    TXMLDocument nothingLoaded;
    EXPECT_EQ(BindTestResults(nothingLoaded), nullptr);
}

// Empty files, unclosed elements, a prolog without a root, two roots and plain text all throw
// EXMLDocError on load. Afterwards the document binds to nullptr.
TEST(ResultsBindingTest, UnreadableOrMalformedFilesFailToLoad) {
    kalvona::test::TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"unclosed", "<TestResults><ResultsSet></TestResults>"},
        {"prolog only", "<?xml version=\"1.0\" ?>\r\n<?xml:stylesheet type=\"text/xsl\"?>\r\n"},
        {"two roots", "<TestResults/><TestResults/>"},
        {"text", "Kalvona"},
    };
    for (const auto& c : cases) {
        TXMLDocument document;
        EXPECT_THROW(document.LoadFromFile(test::WriteFile(dir.File("f.xml"), c.bytes)),
                     EXMLDocError)
            << c.name;
        EXPECT_EQ(BindTestResults(document), nullptr) << c.name;
    }
    TXMLDocument document;
    // A missing file and a directory path fail to load in the same way.
    EXPECT_THROW(document.LoadFromFile(dir.File("missing.xml")), EXMLDocError);
    EXPECT_THROW(document.LoadFromFile(dir.Path().string()), EXMLDocError);
}

}  // namespace
}  // namespace kalvona::analyzer
