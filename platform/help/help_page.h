// A program's help, declared once and written two ways: as the text --help prints and as the
// manual page the package installs (roff, man(7) macros). No toolkit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvona::help {

// One option: how it is written with its value ("--device N|TEXT") and what it does, one
// paragraph that the writers wrap. `depth` 1 marks an option of the option above it (the
// options of --run, say), shown indented under it.
struct Option {
    std::string synopsis;
    std::string_view text;
    int depth = 0;
};

// A row of a section's table: a term and what it means.
struct Entry {
    std::string_view term;
    std::string_view text;
};

// A part of the help after the options: a title ("Exit status"), a paragraph, then a table.
// The manual page makes it a section of its own under the title in capitals (EXIT STATUS,
// FILES, SEE ALSO are the names man(7) pages use).
struct Section {
    std::string_view title;
    std::string_view text;
    std::vector<Entry> entries;
};

struct Page {
    std::string_view program;  // "KalvonaCpuBench"
    std::string_view summary;  // the manual page's NAME line: "sound device processor-load ..."
    // The ways to call the program, each after its name: "[OPTION]...", "--summary FILE".
    std::vector<std::string_view> usage;
    // Paragraphs, separated by a blank line ("\n\n"); a paragraph is wrapped as a whole.
    std::string description;
    std::vector<Option> options;
    std::vector<Section> sections;
};

// Columns of the help text: the lines are at most kWidth long; option texts start at
// kTextColumn (a longer synopsis puts its text on the next line).
inline constexpr std::size_t kWidth = 79;
inline constexpr std::size_t kTextColumn = 23;

// `text` broken into lines of at most `width` characters at blanks (a longer word stands on
// a line of its own; a '%' stays with the number before it), each after `indent` blanks, every
// line ending in '\n'. Characters are counted as the screen shows them (UTF-8).
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width = kWidth);

// The --help text: "Usage: PROGRAM USAGE" (further ways under it, "  or:  PROGRAM ..."), the
// description, the options, then each section as "Title:" and its indented table.
std::string HelpText(const Page& page);

// The same as a manual page of section 1, headed with `version` ("KalvonaCpuBench 1.24").
std::string ManualPage(const Page& page, std::string_view version);

}  // namespace kalvona::help
