/*
 * Tests listing folders whose names are not all UTF-8. NameFilterPatterns pulls the glob patterns
 * out of a dialog filter string, and ReadNativeEntries lists a folder keeping each name's raw
 * bytes and applying patterns and QDir filters. NativeFileListModel turns those entries into rows
 * with folders first and readable names. The fixture builds one folder mixing Latin-1 and UTF-8
 * names, hidden and uppercase files, subfolders and a broken link. The model test feeds
 * ReadNativeEntries' result straight into SetEntries.
 */
#include "platform/ui/native_file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kalvona::platform {
namespace {

// Patterns come from inside the parentheses when there are any, so the bracketed text is ignored;
// otherwise the whole string is split on blanks. An empty filter gives no patterns.
TEST(NativeFileListTest, PatternsOfANameFilter) {
    const struct {
        const char* filter;
        QStringList patterns;
    } cases[] = {
        {"Wave files [*.wav] (*.wav)", {"*.wav"}},
        {"Wave files (*.wav *.wave)", {"*.wav", "*.wave"}},
        {"*.xml *.txt", {"*.xml", "*.txt"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(NameFilterPatterns(c.filter), c.patterns) << c.filter;
}

// A folder as another locale's program leaves it: names in Latin-1 beside UTF-8 ones.
class NativeFileListFolder : public ::testing::Test {
  protected:
    // Every file holds the four bytes "RIFF", which the size column is checked against.
    // "broken.wav" links to a file that is never created.
    NativeFileListFolder() {
        for (const char* name : {"caf\xE9.wav", "caf\xC3\xA9.wav", "plain.wav", "LOUD.WAV",
                                 "notes.txt", ".hidden.wav"}) {
            std::ofstream(dir_.File(name)) << "RIFF";
        }
        std::filesystem::create_directory(dir_.File("sub"));
        std::filesystem::create_directory(dir_.File("d\xE9j\xE0"));
        std::filesystem::create_symlink(dir_.File("gone.wav"), dir_.File("broken.wav"));
    }

    // Sorting by bytes makes the result independent of the order the folder is read in.
    std::vector<std::string> Names(const QStringList& patterns, QDir::Filters filters) const {
        std::vector<std::string> names;
        for (const NativeFileEntry& entry :
             ReadNativeEntries(dir_.Path().string(), patterns, filters)) {
            names.push_back(entry.bytes);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir_;
};

// Both folders pass every pattern because QDir::AllDirs lists directories without applying the
// name filters. The UTF-8 pattern also matches the Latin-1 twin, so matching uses the readable
// form of the name. Hidden files appear only with QDir::Hidden, and the broken link never appears.
TEST_F(NativeFileListFolder, EveryNameIsReadAsBytesAndFiltered) {
    const QDir::Filters dialogDefault = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs;
    const struct {
        const char* what;
        QStringList patterns;
        QDir::Filters filters;
        std::vector<std::string> names;  // sorted by bytes
    } cases[] = {
        {"*.wav: folders and waves, case ignored, no hidden, no broken link",
         {"*.wav"},
         dialogDefault,
         {"LOUD.WAV", "caf\xC3\xA9.wav", "caf\xE9.wav", "d\xE9j\xE0", "plain.wav", "sub"}},
        {"case kept when asked",
         {"*.wav"},
         dialogDefault | QDir::CaseSensitive,
         {"caf\xC3\xA9.wav", "caf\xE9.wav", "d\xE9j\xE0", "plain.wav", "sub"}},
        {"the pattern is matched against the readable name",
         {"caf\xC3\xA9.*"},
         dialogDefault,
         {"caf\xC3\xA9.wav", "caf\xE9.wav", "d\xE9j\xE0", "sub"}},
        {"every file, hidden ones too",
         {"*"},
         dialogDefault | QDir::Hidden,
         {".hidden.wav", "LOUD.WAV", "caf\xC3\xA9.wav", "caf\xE9.wav", "d\xE9j\xE0", "notes.txt",
          "plain.wav", "sub"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(c.patterns, c.filters), c.names) << c.what;
    // A folder that does not exist yields no entries.
    EXPECT_TRUE(ReadNativeEntries(dir_.File("missing"), {}, dialogDefault).empty());
}

// Folders come first, then files, and both file twins show the same UTF-8 text.
TEST_F(NativeFileListFolder, TheModelShowsFoldersFirstAndReadableNames) {
    NativeFileListModel model;
    model.SetEntries(ReadNativeEntries(dir_.Path().string(), {"*.wav"},
                                       QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs));
    QStringList shown;
    std::vector<bool> selectable;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown << model.index(row, 0).data().toString();
        selectable.push_back(model.flags(model.index(row, 0)).testFlag(Qt::ItemIsSelectable));
    }
    // The Latin-1 folder is shown but cannot be entered: Qt's navigation knows no such path.
    EXPECT_EQ(shown, (QStringList{QString::fromUtf8("d\xC3\xA9j\xC3\xA0"), "sub",
                                  QString::fromUtf8("caf\xC3\xA9.wav"),
                                  QString::fromUtf8("caf\xC3\xA9.wav"), "LOUD.WAV", "plain.wav"}));
    // Only the Latin-1 folder row is unselectable.
    EXPECT_EQ(selectable, (std::vector<bool>{false, true, true, true, true, true}));
    // RowOf looks names up by bytes. The twins sort by their bytes, so the UTF-8 one (0xC3) is row
    // 2 and the Latin-1 one (0xE9) is row 3.
    EXPECT_EQ(model.RowOf("caf\xE9.wav"), 3);  // twins in the order of their bytes
    // The size column uses the system locale's formatting of the file's four bytes.
    EXPECT_EQ(model.index(3, 1).data().toString(), QLocale::system().formattedDataSize(4));

    model.sort(0, Qt::DescendingOrder);
    // A descending sort still keeps folders first, so "plain.wav" moves up to the first file row.
    EXPECT_EQ(model.index(0, 0).data().toString(), "sub");  // folders stay first
    EXPECT_EQ(model.index(2, 0).data().toString(), "plain.wav");
}

}  // namespace
}  // namespace kalvona::platform
