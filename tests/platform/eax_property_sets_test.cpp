/*
 * Checks that each EAX property set GUID constant prints through GuidToString as the expected
 * braced text. Each constant is compared with a fixed string.
 */
#include "platform/sound/eax/eax_property_sets.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvona::platform {
namespace {

// The expected texts use braces, uppercase hex and dashes that group the digits 8-4-4-4-12.
TEST(EaxPropertySets, GuidsAreThePublishedOnes) {
    struct Case {
        const GUID& guid;
        const char* text;
    };
    const Case cases[] = {
        {DSPROPSETID_EAX_ReverbProperties, "{4A4E6FC1-C341-11D1-B73A-444553540000}"},
        {DSPROPSETID_EAX20_ListenerProperties, "{0306A6A8-B224-11D2-99E5-0000E8D8C722}"},
        {DSPROPSETID_EAX20_BufferProperties, "{0306A6A7-B224-11D2-99E5-0000E8D8C722}"},
        {DSPROPSETID_EAX30_ListenerProperties, "{A8FA6882-B476-11D3-BDB9-00C0F02DDF87}"},
        {DSPROPSETID_EAX30_BufferProperties, "{A8FA6881-B476-11D3-BDB9-00C0F02DDF87}"},
        {EAXPROPERTYID_EAX40_Context, "{1D4870AD-0DEF-43C0-A40C-523632296342}"},
        {EAXPROPERTYID_EAX40_FXSlot0, "{C4D79F1E-F1AC-436B-A81D-A738E7045469}"},
        {EAXPROPERTYID_EAX40_FXSlot1, "{08C00E96-74BE-4491-93AA-E8AD35A49117}"},
        {EAXPROPERTYID_EAX40_FXSlot2, "{1D433B88-F0F6-4637-919F-60E7E06B5EDD}"},
        {EAXPROPERTYID_EAX40_FXSlot3, "{EFFF08EA-C7D8-44AB-93AD-6DBD5F910064}"},
        {EAXPROPERTYID_EAX40_Source, "{1B86B823-22DF-4EAE-8B3C-1278CE544227}"},
        {EAX_PrimaryFXSlotID, "{F317866D-924C-450C-861B-E6DAA25E7C20}"},
    };
    // Each constant is compared on its own, so a failure names the GUID that differs.
    for (const Case& c : cases) EXPECT_EQ(GuidToString(c.guid), c.text);
}

}  // namespace
}  // namespace kalvona::platform
