/*
 * Table-driven test of Status: each case builds a status one way and checks ok(), its bool
 * conversion, code(), result() and message(). The table expects that statuses built without an
 * HRESULT report no code, that result() then falls back to S_OK when ok and to E_FAIL when failed,
 * and that S_FALSE counts as success.
 */
#include "platform/sound/status.h"

#include <gtest/gtest.h>

namespace kalvona::platform {
namespace {

TEST(Status, KeepsTheCodeAndNamesAResultForEveryKind) {
    struct Case {
        const char* what;
        Status status;
        bool ok;
        std::optional<HRESULT> code;
        HRESULT result;
        const char* message;
    };
    const Case cases[] = {
        {"ok", Status::Ok(), true, std::nullopt, S_OK, ""},
        {"a succeeded call", Status::Of(S_OK), true, S_OK, S_OK, ""},
        {"a success code other than S_OK", Status::Of(S_FALSE), true, S_FALSE, S_FALSE, ""},
        {"a failed call", Status::Of(DSERR_NODRIVER), false, DSERR_NODRIVER, DSERR_NODRIVER, ""},
        {"a failure with code and words", Status::Failed(DSERR_UNINITIALIZED, "closed"), false,
         DSERR_UNINITIALIZED, DSERR_UNINITIALIZED, "closed"},
        {"a failure of the program's own", Status::Failed("no such slot"), false, std::nullopt,
         E_FAIL, "no such slot"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status.ok(), c.ok) << c.what;
        // The bool conversion must agree with ok() in every case.
        EXPECT_EQ(static_cast<bool>(c.status), c.ok) << c.what;
        EXPECT_EQ(c.status.code(), c.code) << c.what;
        EXPECT_EQ(c.status.result(), c.result) << c.what;
        EXPECT_EQ(c.status.message(), c.message) << c.what;
    }
}

}  // namespace
}  // namespace kalvona::platform
