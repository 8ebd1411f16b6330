// The help written two ways from one table: the text --help prints and the manual page.
#include "platform/help/help_page.h"

#include <gtest/gtest.h>

namespace kalvona::help {
namespace {

// A page that reaches each formatting rule. It has two usage lines, two description paragraphs,
// and an option indented one level. One option is too long for its column, and one starts with a
// dot and holds a backslash and a minus that roff must escape. It also has one section with
// entries and one with plain text.
Page SmallPage() {
    Page page;
    page.program = "prog";
    page.summary = "does a thing";
    page.usage = {"[OPTION]...", "--list FILE..."};
    page.description = "First paragraph.\n\nSecond one.";
    page.options = {
        {"--run", "run it"},
        {"--device N|TEXT", "the device: its index, or a part of its name", 1},
        {"--a-very-long-option-name VALUE", "text on the next line"},
        {".dot", "a back\\slash and a -minus"},
    };
    page.sections = {{"Exit status", "", {{"0", "success"}, {"2", "bad arguments"}}},
                     {"See also", "other(1).", {}}};
    return page;
}

// Runs of blanks and line ends collapse into single blanks. A word longer than the width stays
// whole on its own line, and empty text gives a bare newline with no indent.
TEST(HelpPage, WrapBreaksAtBlanksWithinTheWidth) {
    struct Case {
        const char* text;
        std::size_t indent;
        std::size_t width;
        const char* wrapped;
    } cases[] = {
        {"one two three", 0, 7, "one two\nthree\n"},
        {"one two three", 2, 9, "  one two\n  three\n"},
        {"averyveryverylongword x", 0, 8, "averyveryverylongword\nx\n"},
        {"many   blanks\nand a line end", 0, 79, "many blanks and a line end\n"},
        {"", 4, 79, "\n"},
        {"up to 80 % of it", 0, 9, "up to\n80 % of\nit\n"},
        {"fixed µs µs", 0, 8, "fixed µs\nµs\n"},
    };
    // The blank before "%" is not a break point, so "80 %" moves as one. "fixed µs" fits width 8
    // because the width counts characters, not the two bytes of "µ".
    for (const Case& c : cases) EXPECT_EQ(Wrap(c.text, c.indent, c.width), c.wrapped) << c.text;
}

// Later usage lines start with "  or:  ", and each description starts 23 characters in. A level-1
// option gets two more spaces before its name. A name too wide for the column puts its description
// on the next line at that column. Roff escapes do not appear here.
TEST(HelpPage, HelpTextHasUsageOptionsInTwoColumnsAndSections) {
    EXPECT_EQ(HelpText(SmallPage()),
              "Usage: prog [OPTION]...\n"
              "  or:  prog --list FILE...\n"
              "\n"
              "First paragraph.\n"
              "\n"
              "Second one.\n"
              "\n"
              "Options:\n"
              "  --run                run it\n"
              "    --device N|TEXT    the device: its index, or a part of its name\n"
              "  --a-very-long-option-name VALUE\n"
              "                       text on the next line\n"
              "  .dot                 a back\\slash and a -minus\n"
              "\n"
              "Exit status:\n"
              "  0  success\n"
              "  2  bad arguments\n"
              "\n"
              "See also:\n"
              "  other(1).\n");
}

// The title line uppercases the program name and carries the given version text. Each option
// becomes a .TP entry with a bold name and an italic value, and the level-1 option sits inside
// .RS/.RE. Minus signs become \-, a backslash becomes \e, a leading dot is guarded with \&, and
// section titles are uppercased.
TEST(HelpPage, ManualPageHasTheSectionsAndOneEntryPerOptionEscapedForRoff) {
    EXPECT_EQ(ManualPage(SmallPage(), "prog 1.0"),
              ".TH PROG 1 \"\" \"prog 1.0\" \"User Commands\"\n"
              ".nh\n"
              ".ad l\n"
              ".SH NAME\n"
              "prog \\- does a thing\n"
              ".SH SYNOPSIS\n"
              ".B prog\n"
              "[OPTION]...\n"
              ".br\n"
              ".B prog\n"
              "\\-\\-list FILE...\n"
              ".SH DESCRIPTION\n"
              "First paragraph.\n"
              ".PP\n"
              "Second one.\n"
              ".SH OPTIONS\n"
              ".TP\n"
              "\\fB\\-\\-run\\fR\n"
              "run it\n"
              ".RS\n"
              ".TP\n"
              "\\fB\\-\\-device\\fR \\fIN|TEXT\\fR\n"
              "the device: its index, or a part of its name\n"
              ".RE\n"
              ".TP\n"
              "\\fB\\-\\-a\\-very\\-long\\-option\\-name\\fR \\fIVALUE\\fR\n"
              "text on the next line\n"
              ".TP\n"
              "\\fB\\&.dot\\fR\n"
              "a back\\eslash and a \\-minus\n"
              ".SH EXIT STATUS\n"
              ".TP\n"
              "\\fB0\\fR\n"
              "success\n"
              ".TP\n"
              "\\fB2\\fR\n"
              "bad arguments\n"
              ".SH SEE ALSO\n"
              "other(1).\n");
}

}  // namespace
}  // namespace kalvona::help
