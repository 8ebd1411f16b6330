#include "common/ds_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/log.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/temp_dir.h"

namespace kalvona {
namespace {

using platform::MakeResult;

TEST(DSErrorName, BothTables) {
    struct Case {
        std::uint32_t code;
        const char* logName;
        const char* boxName;
    };
    const std::vector<Case> cases = {
        {0x80004001u, "DSERR_UNSUPPORTED", "DSERR_UNSUPPORTED"},
        {0x80004002u, "DSERR_NOINTERFACE", "DSERR_NOINTERFACE"},
        {0x80004005u, "DSERR_GENERIC", "DSERR_GENERIC"},
        {0x80040110u, "DSERR_NOAGGREGATION", "DSERR_NOAGGREGATION"},
        {0x800401F0u, "CO_E_NOTINITIALIZED", "Unknown error"},
        {0x8007000Eu, "DSERR_OUTOFMEMORY", "DSERR_OUTOFMEMORY"},
        {0x80070057u, "DSERR_INVALIDPARAM", "DSERR_INVALIDPARAM"},
        {0x8878000Au, "DSERR_ALLOCATED", "DSERR_ALLOCATED"},
        {0x8878001Eu, "DSERR_CONTROLUNAVAIL", "DSERR_CONTROLUNAVAIL"},
        {0x88780032u, "DSERR_INVALIDCALL", "DSERR_INVALIDCALL"},
        {0x88780046u, "DSERR_PRIOLEVELNEEDED", "DSERR_PRIOLEVELNEEDED"},
        {0x88780064u, "DSERR_BADFORMAT", "DSERR_BADFORMAT"},
        {0x88780078u, "DSERR_NODRIVER", "DSERR_NODRIVER"},
        {0x88780082u, "DSERR_ALREADYINITIALIZED", "DSERR_ALREADYINITIALIZED"},
        {0x88780096u, "DSERR_BUFFERLOST", "DSERR_BUFFERLOST"},
        {0x887800A0u, "DSERR_OTHERAPPHASPRIO", "DSERR_OTHERAPPHASPRIO"},
        {0x887800AAu, "DSERR_UNINITIALIZED", "DSERR_UNINITIALIZED"},
        {0x88781161u, "DSERR_OBJECTNOTFOUND", "Unknown error"},
        {0x80040154u, "Unknown error", "REGDB_E_CLASSNOTREG"},
        // No masking of severity or facility: near misses and success codes are unknown.
        {0x00000000u, "Unknown error", "Unknown error"},
        {0x00000001u, "Unknown error", "Unknown error"},
        {0x08780078u, "Unknown error", "Unknown error"},
        {0x8878008Cu, "Unknown error", "Unknown error"},  // a published code left unnamed
        {0xDEADBEEFu, "Unknown error", "Unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_STREQ(DSErrorName(MakeResult(c.code)), c.logName);
        EXPECT_STREQ(DSErrorBoxName(MakeResult(c.code)), c.boxName);
    }
}

class ReportDSErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = LogFileName();
        SetLogFileName(dir_.File("Kalvona.log"));
    }
    void TearDown() override { SetLogFileName(previous_); }

    std::string Log() const { return test::ReadFileBytes(LogFileName()); }

    test::TempDir dir_;
    std::string previous_;
    test::RecordingUserInterface ui_;
    test::ScopedUserInterface scoped_{ui_};
};

TEST_F(ReportDSErrorTest, LogLines) {
    struct Case {
        const char* context;
        std::uint32_t code;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"DirectSoundCreate", 0x88780078u,
         "DirectSound error: DirectSoundCreate DSERR_NODRIVER: 88780078h\r\n"},
        {"Lock", 0xDEADBEEFu, "DirectSound error: Lock Unknown error: DEADBEEFh\r\n"},
        {"SetMinDistance", 0x80040154u,
         "DirectSound error: SetMinDistance Unknown error: 80040154h\r\n"},
        {"QueryInteface:IID_IKsPropertySet", 0x88781161u,
         "DirectSound error: QueryInteface:IID_IKsPropertySet DSERR_OBJECTNOTFOUND: "
         "88781161h\r\n"},
        {"UnLock", 0, "DirectSound error: UnLock Unknown error: 0h\r\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(DeleteLog());
        ReportDSError(c.context, MakeResult(c.code));
        EXPECT_EQ(Log(), c.line);
    }
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(ReportDSErrorTest, OverlongContextIsCutInsideTheLineBuffer) {
    const std::string context(300, 'c');
    ReportDSError(context.c_str(), platform::DSERR_ALREADYINITIALIZED);
    const std::string expected = "DirectSound error: " + std::string(126 - 19, 'c') + "\r\n";
    EXPECT_EQ(Log(), expected);

    ShowDSError(context.c_str(), platform::DSERR_GENERIC);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "DirectSound ERROR: " + std::string(126 - 19, 'c') + "\n");
}

TEST_F(ReportDSErrorTest, BoxShowsTheLineAndLogsNothing) {
    struct Case {
        const char* context;
        std::uint32_t code;
        std::string text;
    };
    const std::vector<Case> cases = {
        // A context ending in a line feed puts name and code on a second line.
        {"EAXSOURCE_OBSTRUCTIONPARAMETERS\n", 0x80070057u,
         "DirectSound ERROR: EAXSOURCE_OBSTRUCTIONPARAMETERS\n DSERR_INVALIDPARAM: 80070057h\n"},
        {"CreateDummy", 0x80040154u,
         "DirectSound ERROR: CreateDummy REGDB_E_CLASSNOTREG: 80040154h\n"},
        {"Set", 0x88781161u, "DirectSound ERROR: Set Unknown error: 88781161h\n"},
    };
    ui_.QueueAnswer(platform::MessageAnswer::Cancel);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const platform::MessageAnswer answer =
            ShowDSError(cases[i].context, MakeResult(cases[i].code));
        // The box's answer is handed back as given.
        EXPECT_EQ(answer, i == 0 ? platform::MessageAnswer::Cancel : platform::MessageAnswer::Ok);
    }
    const auto boxes = ui_.Messages();
    ASSERT_EQ(boxes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(boxes[i].text, cases[i].text);
        EXPECT_EQ(boxes[i].title, "Error");
        EXPECT_EQ(boxes[i].icon, platform::MessageIcon::None);
        EXPECT_EQ(boxes[i].buttons, platform::MessageButtons::Ok);
    }
    EXPECT_FALSE(std::filesystem::exists(LogFileName()));
}

}  // namespace
}  // namespace kalvona
