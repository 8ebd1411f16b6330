#include "platform/ui/output_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace kalvona::platform {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnvironment;

// A temporary home folder with no user-dirs configuration: its documents folder is
// <home>/Documents, which does not exist yet.
struct TemporaryHome {
    test::TempDir dir;
    ScopedEnvironment home{"HOME", dir.Path().string()};
    ScopedEnvironment config{"XDG_CONFIG_HOME", std::nullopt};
    fs::path Documents() const { return dir.Path() / "Documents" / kDocumentsSubfolder; }
};

TEST(WindowOutputFolder, FromTheHomeFolderFilesGoIntoTheDocumentsFolder) {
    TemporaryHome home;
    // Reached by another name (a link to it) it is still the home folder.
    test::TempDir elsewhere;
    fs::create_directory_symlink(home.dir.Path(), elsewhere.Path() / "home");
    for (const fs::path& start : {home.dir.Path(), elsewhere.Path() / "home"}) {
        test::ScopedCurrentDir cwd(start);
        const OutputFolder folder = ChooseWindowOutputFolder();
        EXPECT_TRUE(folder.moved) << start;
        EXPECT_EQ(folder.error, "");
        EXPECT_EQ(fs::path(folder.path), fs::canonical(home.Documents()));
        EXPECT_EQ(fs::current_path(), fs::canonical(start)) << "named by path, not entered";
        EXPECT_EQ(DisplayFolder(folder.path), "~/Documents/Kalvona");
    }
}

TEST(WindowOutputFolder, FromAFolderNoFileCanBeMadeInFilesGoIntoTheDocumentsFolder) {
    TemporaryHome home;
    // /proc takes no new file, not even from root (a folder with mode 0555 would, for root).
    ASSERT_FALSE(CanCreateFilesIn("/proc"));
    test::ScopedCurrentDir cwd("/proc");
    const OutputFolder folder = ChooseWindowOutputFolder();
    EXPECT_TRUE(folder.moved);
    EXPECT_EQ(fs::path(folder.path), fs::canonical(home.Documents()));
    EXPECT_EQ(fs::current_path(), fs::path("/proc"));
}

TEST(WindowOutputFolder, AnyOtherWritableFolderIsKeptAsTheCommandLinesKeepIt) {
    TemporaryHome home;
    test::TempDir work;
    test::ScopedCurrentDir cwd(work.Path());
    const OutputFolder folder = ChooseWindowOutputFolder();
    EXPECT_FALSE(folder.moved);
    EXPECT_EQ(fs::path(folder.path), fs::canonical(work.Path()));
    EXPECT_EQ(fs::current_path(), fs::canonical(work.Path()));
    EXPECT_FALSE(fs::exists(home.dir.Path() / "Documents")) << "made only when needed";
    // The probe leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(work.Path()));
}

TEST(WindowOutputFolder, WhenTheDocumentsFolderCannotBeMadeTheProgramStaysAndSaysWhy) {
    // A home folder that takes no files: started there, nothing can be made anywhere.
    ScopedEnvironment home("HOME", std::string("/proc"));
    ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    test::ScopedCurrentDir cwd("/proc");
    const OutputFolder folder = ChooseWindowOutputFolder();
    EXPECT_FALSE(folder.moved);
    EXPECT_EQ(folder.error, "cannot make /proc/Documents/Kalvona");
    EXPECT_EQ(fs::current_path(), fs::path("/proc"));
}

}  // namespace
}  // namespace kalvona::platform
