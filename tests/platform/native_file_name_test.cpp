#include "platform/ui/native_file_name.h"

#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace kalvona::platform {
namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(NativeFileNameTest, ReadableTextOfAnyBytes) {
    const struct {
        std::string bytes;
        QString text;
    } cases[] = {
        {"results.xml", Text("results.xml")},
        {"caf\xC3\xA9.xml", Text("caf\xC3\xA9.xml")},                    // UTF-8
        {"caf\xE9.xml", Text("caf\xC3\xA9.xml")},                        // Latin-1
        {"\xC3\xA9\xE9", Text("\xC3\xA9\xC3\xA9")},                      // both in one name
        {"\xC0\xAF", Text("\xC3\x80\xC2\xAF")},                          // overlong '/'
        {"\xED\xA0\x80", Text("\xC3\xAD\xC2\xA0\xC2\x80")},              // a surrogate
        {"\xF4\x90\x80\x80", Text("\xC3\xB4\xC2\x90\xC2\x80\xC2\x80")},  // beyond U+10FFFF
        {"\xE2\x82", Text("\xC3\xA2\xC2\x82")},                          // cut short
        {"\xF0\x9F\x8E\xB5", Text("\xF0\x9F\x8E\xB5")},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadableFileName(c.bytes), c.text) << c.bytes;
}

// A dialog shows and hands back text; the name's own bytes are found again.
TEST(NativeFileNameTest, FindsTheBytesOfANameThatIsNotUtf8) {
    kalvona::test::TempDir dir;
    const std::string latin1Dir = dir.File("d\xE9j\xE0");
    std::filesystem::create_directory(latin1Dir);
    const std::string latin1 = latin1Dir + "/caf\xE9.xml";
    std::ofstream(latin1) << "<TestResults/>";
    const std::string utf8 = dir.File("na\xC3\xAFve.xml");
    std::ofstream(utf8) << "<TestResults/>";
    const std::string base = dir.Path().string() + "/";

    const struct {
        QString chosen;
        std::string bytes;
    } cases[] = {
        {QString::fromStdString(utf8), utf8},
        // As Qt decodes it (U+FFFD), and as the user reads and types it.
        {QFile::decodeName(QByteArray::fromStdString(latin1)), latin1},
        {QString::fromStdString(base) + Text("d\xC3\xA9j\xC3\xA0/caf\xC3\xA9.xml"), latin1},
        // No such file: left as written.
        {QString::fromStdString(base) + Text("d\xC3\xA9j\xC3\xA0/th\xC3\xA9.xml"),
         latin1Dir + "/th\xC3\xA9.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(NativeFileName(c.chosen), c.bytes) << c.bytes;
}

}  // namespace
}  // namespace kalvona::platform
