/*
 * Checks how TemporaryOwner reads a name made of target + mark + digits + ".tmp". It returns the
 * digits as a process id, or 0 when the name does not fit that shape. It writes the target only in
 * the cases where it returns a nonzero id.
 */
#include "results_format/temporary_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvona::results_format {
namespace {

TEST(TemporaryName, OwnerAndTargetOfMarkedNames) {
    struct Case {
        const char* name;
        long pid;
        const char* target;  // when a temporary
    };
    const std::string mark = ".kalvona-studio-";
    // Only the last mark counts. Nine digits pass and ten are refused. An empty target, an empty
    // or non-digit id, or a missing ".tmp" each give 0.
    const Case cases[] = {
        {"Kalvona_1.xml.kalvona-studio-4242.tmp", 4242, "Kalvona_1.xml"},
        {"a.kalvona-studio-x.kalvona-studio-7.tmp", 7, "a.kalvona-studio-x"},  // the last mark
        {"Kalvona_1.xml.kalvona-studio-999999999.tmp", 999999999, "Kalvona_1.xml"},
        {"Kalvona_1.xml.kalvona-studio-1234567890.tmp", 0, nullptr},  // ten digits
        {"Kalvona_1.xml.kalvona-studio-.tmp", 0, nullptr},
        {"Kalvona_1.xml.kalvona-studio-12a.tmp", 0, nullptr},
        {"Kalvona_1.xml.kalvona-studio-12", 0, nullptr},  // no suffix
        {".kalvona-studio-12.tmp", 0, nullptr},           // no target
        {"Kalvona_1.xml.kalvona-other-12.tmp", 0, nullptr},
        {".tmp", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = "untouched";
        EXPECT_EQ(TemporaryOwner(c.name, mark, &target), c.pid);
        EXPECT_EQ(target, c.target != nullptr ? c.target : "untouched");
        EXPECT_EQ(TemporaryOwner(c.name, mark), c.pid);
    }
}

}  // namespace
}  // namespace kalvona::results_format
