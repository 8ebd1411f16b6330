/*
 * Checks that the window title names the output folder only when the folder's second field is
 * true, writing a path under HOME with a leading tilde; HOME is pinned to a known value for the
 * cases.
 */
#include "bench_app/window_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kalvona::bench_app {
namespace {

TEST(WindowTitle, NamesTheDocumentsFolderOnlyWhenTheFilesGoThere) {
    const char* old = std::getenv("HOME");
    // HOME may be unset, so the old value is kept as optional and put back by unsetting rather
    // than by setting an empty string.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("HOME", "/home/tester", 1);
    const struct {
        platform::OutputFolder folder;
        std::string title;
    } cases[] = {
        {{"/work/runs", false, ""}, "Kalvona: CPU Utilization test"},
        {{"/home/tester/Documents/Kalvona", true, ""},
         "Kalvona: CPU Utilization test \u2013 files in ~/Documents/Kalvona"},
        {{"/srv/documents/Kalvona", true, ""},
         "Kalvona: CPU Utilization test \u2013 files in /srv/documents/Kalvona"},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowTitle(c.folder), c.title) << c.folder.path;
    if (saved) {
        setenv("HOME", saved->c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

}  // namespace
}  // namespace kalvona::bench_app
