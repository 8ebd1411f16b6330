/*
 * Tests the DirectSound error reporting: the two code-to-name tables, the log line ReportDSError
 * writes, the plain sentence DescribeDSFailure builds, and the box ShowDSError shows. The fixture
 * points the log at a file in a temporary directory, puts the previous name back afterwards, and
 * routes message boxes to a recorder that can also queue answers. Each report is checked by
 * reading the log's bytes, whose lines end in CR LF.
 */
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
    // The tables differ, so a code can log as Unknown error yet be named in the box, or the other
    // way round; codes are compared whole.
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
    // Declared after ui_, so it is built after the recorder it installs and destroyed before it.
    test::ScopedUserInterface scoped_{ui_};
};

TEST_F(ReportDSErrorTest, LogLines) {
    struct Case {
        const char* context;
        std::uint32_t code;
        std::string line;
    };
    // Only the log's table is used here: 0x80040154, named in the box's table, still logs as
    // Unknown error; the code is upper-case hex with no leading zeros and a trailing h, so 0 gives
    // 0h.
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
        // Deleting first leaves only this case's line in the file.
        ASSERT_TRUE(DeleteLog());
        ReportDSError(c.context, MakeResult(c.code));
        EXPECT_EQ(Log(), c.line);
    }
    // Reporting alone shows no box.
    EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(ReportDSErrorTest, OverlongContextIsCutInsideTheLineBuffer) {
    const std::string context(300, 'c');
    ReportDSError(context.c_str(), platform::DSERR_ALREADYINITIALIZED);
    // The log line keeps 126 characters before its line feed; "DirectSound error: " takes 19 of
    // them, so 107 of the context fit and the name and code are cut off entirely.
    const std::string expected = "DirectSound error: " + std::string(126 - 19, 'c') + "\r\n";
    EXPECT_EQ(Log(), expected);
}

TEST(DescribeDSFailure, SaysWhatFailedAndWhyInPlainWords) {
    const struct {
        const char* context;
        std::uint32_t code;
        const char* words;
    } cases[] = {
        {"DirectSoundCreate", 0x88780078u,
         "The sound device could not be opened: no driver is installed for it."},
        {"Cooperative Level", 0x8878000Au,
         "The sound device could not be taken for the program: another program is using it."},
        {"CreateSoundBuffer ", 0x8007000Eu,
         "A test sound could not be made: there is not enough memory."},
        {"Primary SetFormat", 0x88780064u,
         "The sound device's output format could not be set: it does not play this sample "
         "format."},
        {"EAXSOURCE_OBSTRUCTIONPARAMETERS\n", 0x80070057u,
         "An EAX setting could not be applied: a value asked for is outside what it takes."},
        {"ERROR: Load Reverb Effect to Slot2\n", 0xDEADBEEFu,
         "An EAX setting could not be applied: the sound system answered with error code "
         "DEADBEEFh."},
        {"Set", 0x88781161u, "The sound device refused an operation (Set): it is no longer there."},
    };
    for (const auto& c : cases) {
        // Contexts arrive as callers pass them, with a trailing space, a line feed or a prefix; a
        // code with no plain reason is given in hex with an h, and a context with no phrase of its
        // own is quoted in parentheses.
        EXPECT_EQ(DescribeDSFailure(c.context, MakeResult(c.code)), c.words) << c.context;
    }
}

TEST_F(ReportDSErrorTest, TheBoxSaysItInWordsNamesTheLogAndTheLogKeepsItsLine) {
    // The recorder hands this answer back to the next box shown.
    ui_.QueueAnswer(platform::MessageAnswer::Cancel);
    // The box's answer is handed back as given.
    EXPECT_EQ(ShowDSError("Set: EAXFXSLOT_LOADEFFECT", platform::DSERR_UNSUPPORTED),
              platform::MessageAnswer::Cancel);
    const auto boxes = ui_.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    // The box adds where the log is, so its text follows LogFileName.
    EXPECT_EQ(boxes[0].text,
              "An EAX setting could not be applied: it does not support what was asked.\n"
              "Details are in " +
                  LogFileName() + ".");
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].icon, platform::MessageIcon::None);
    EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::Ok);
    // Showing the box also logs, with the same line a report writes.
    EXPECT_EQ(Log(),
              "DirectSound error: Set: EAXFXSLOT_LOADEFFECT DSERR_UNSUPPORTED: 80004001h\r\n");
    // A report hands the failure back in the box's words, with its code.
    const platform::Status reported =
        ReportDSError("Set: EAXFXSLOT_LOADEFFECT", platform::DSERR_UNSUPPORTED);
    // The status keeps the code and the sentence, without the pointer to the log.
    EXPECT_FALSE(reported.ok());
    EXPECT_EQ(reported.result(), platform::DSERR_UNSUPPORTED);
    EXPECT_EQ(reported.message(),
              "An EAX setting could not be applied: it does not support what was asked.");
}

}  // namespace
}  // namespace kalvona
