#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analyzer/reader/errors.h"
#include "tests/analyzer/results_fixture.h"
#include "tests/support/analyzer_dom/dom_document.h"
#include "tests/support/temp_dir.h"

namespace kalvona::analyzer {
namespace {

// A TestResults root with `depth` elements nested in one another in all.
std::string Nested(int depth) {
    std::string text;
    text.reserve(static_cast<std::size_t>(depth) * 8 + 32);
    text += "<TestResults>";
    for (int i = 1; i < depth; ++i) text += "<a>";
    for (int i = 1; i < depth; ++i) text += "</a>";
    text += "</TestResults>";
    return text;
}

// Refused documents throw the refusal with its reason; all others load as before.
TEST(XmlDocumentTest, RefusesDocumentsNestedTooDeeply) {
    const struct {
        int depth;
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {4, nullptr},
        {kMaxElementDepth, nullptr},
        {kMaxElementDepth + 1, "elements nested deeper than 64 levels (line 1, column 205)"},
        {200'000, "elements nested deeper than 64 levels (line 1, column 205)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        TXMLDocument document;
        const QByteArray bytes = QByteArray::fromStdString(Nested(c.depth));
        if (c.reason == nullptr) {
            EXPECT_NO_THROW(document.LoadFromXML(bytes));
            EXPECT_EQ(document.DocumentElement().tagName(), "TestResults");
            continue;
        }
        try {
            document.LoadFromXML(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const EXMLDocLimit& refusal) {
            EXPECT_STREQ(refusal.what(), c.reason);
        }
        EXPECT_TRUE(document.DocumentElement().isNull());
    }
}

// A file over the limit is refused by its size, before it is read; a sparse one keeps the
// test small.
TEST(XmlDocumentTest, RefusesDocumentsLargerThanTheLimit) {
    kalvona::test::TempDir dir;
    const std::string path = test::WriteFile(dir.File("large.xml"), "<TestResults>");
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kMaxDocumentBytes + 1));
    TXMLDocument document;
    try {
        document.LoadFromFile(path);
        ADD_FAILURE() << "accepted";
    } catch (const EXMLDocLimit& refusal) {
        EXPECT_STREQ(refusal.what(), "the document is larger than 64 MB");
    }
    EXPECT_THROW(document.LoadFromXML(QByteArray(kMaxDocumentBytes + 1, ' ')), EXMLDocLimit);
    EXPECT_TRUE(document.DocumentElement().isNull());

    // A device without an end has no size to refuse it by: it is read up to the limit.
    try {
        document.LoadFromFile("/dev/zero");
        ADD_FAILURE() << "accepted";
    } catch (const EXMLDocLimit& refusal) {
        EXPECT_STREQ(refusal.what(), "the document is larger than 64 MB");
    }
}

}  // namespace
}  // namespace kalvona::analyzer
