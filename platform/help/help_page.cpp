/*
 * Builds a program's help in two forms from one Page: HelpText lays it out as plain text for
 * --help, and ManualPage writes roff source with man(7) macros. Both split the description and
 * section texts into paragraphs at blank lines. The text form wraps each paragraph with Wrap and
 * sets options and tables in two columns through TwoColumns. The manual form leaves wrapping to
 * the formatter and passes each piece of text through Roff, so that backslashes, option dashes and
 * leading dots come out as written.
 */
#include "platform/help/help_page.h"

#include <algorithm>
#include <cctype>

namespace kalvona::help {
namespace {

// Characters on the screen: UTF-8's continuation bytes take no column ("µs" is two).
std::size_t Columns(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // A byte of the form 10xxxxxx continues a character, so only lead bytes and ASCII are
        // counted.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::vector<std::string_view> Paragraphs(std::string_view text) {
    std::vector<std::string_view> paragraphs;
    // A trailing "\n\n" leaves nothing behind, so it makes no empty paragraph; empty text gives no
    // paragraphs at all.
    while (!text.empty()) {
        const std::size_t end = text.find("\n\n");
        paragraphs.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 2);
    }
    return paragraphs;
}

// A term and its text in two columns: the text at `column`, or on the next line when the term
// leaves less than two blanks before it.
std::string TwoColumns(std::string_view term, std::string_view text, std::size_t indent,
                       std::size_t column) {
    std::string line(indent, ' ');
    line += term;
    // Wrapping at indent `column` makes every body line start with `column` blanks. The first line
    // can then take over the term's place by dropping its first `used` blanks.
    const std::string body = Wrap(text, column);
    const std::size_t used = Columns(line);
    // With column 23 and indent 2, a term of up to 19 characters keeps its text on the same line;
    // a term of 20 or more puts it on the next line.
    if (used + 2 <= column) {
        return line + body.substr(used);
    }
    return line + '\n' + body;
}

// roff: a backslash is written \e, every '-' of a word that starts with one (an option, as
// "--list-devices") \- so that it stays a minus to copy, and a line must not start with a
// control character.
std::string Roff(std::string_view text) {
    std::string out;
    bool optionWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A word starts at the text's start or after a blank, newline, "(", "[", "|" or ",". So in
        // "[--run|-r]" both options are marked.
        const bool wordStart = i == 0 || std::string_view(" \n([|,").find(text[i - 1]) !=
                                             std::string_view::npos;
        if (wordStart) {
            optionWord = c == '-' && i + 1 < text.size() &&
                         (std::isalnum(static_cast<unsigned char>(text[i + 1])) != 0 ||
                          text[i + 1] == '-');
        }
        // A blank ends the option word, so later dashes in ordinary words stay plain hyphens.
        if (c == ' ' || c == '\n') optionWord = false;
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && optionWord) {
            out += "\\-";
        } else {
            out += c;
        }
        // A '.' or '\'' at the start of a line would be taken as a request; the zero-width \& in
        // front of it keeps it as text.
        if (c == '\n' && i + 1 < text.size() && (text[i + 1] == '.' || text[i + 1] == '\'')) {
            out += "\\&";
        }
    }
    // The text's own first character starts an output line too.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// An option's synopsis in bold, its value in italics: "\fB\-\-device\fR \fIN|TEXT\fR".
std::string RoffSynopsis(std::string_view synopsis) {
    const std::size_t blank = synopsis.find(' ');
    // "--device N|TEXT" gives "\fB\-\-device\fR \fIN|TEXT\fR"; a synopsis without a blank is all
    // bold.
    std::string out = "\\fB" + Roff(synopsis.substr(0, blank)) + "\\fR";
    if (blank != std::string_view::npos) {
        out += " \\fI" + Roff(synopsis.substr(blank + 1)) + "\\fR";
    }
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

}  // namespace

std::string Wrap(std::string_view text, std::size_t indent, std::size_t width) {
    std::string out;
    std::string line;
    auto flush = [&] {
        // An empty line gets no indent, so no line ends in blanks.
        if (!line.empty()) out += std::string(indent, ' ');
        out += line + '\n';
        line.clear();
    };
    std::size_t at = 0;
    auto blank = [&](std::size_t i) { return text[i] == ' ' || text[i] == '\n'; };
    while (at < text.size()) {
        while (at < text.size() && blank(at)) ++at;
        if (at >= text.size()) break;
        std::size_t end = at;
        while (end < text.size() && !blank(end)) ++end;
        // A unit stays with its number: "80 %" is never broken.
        while (end + 1 < text.size() && text[end] == ' ' && text[end + 1] == '%') {
            end += 2;
            while (end < text.size() && !blank(end)) ++end;
        }
        const std::string_view word = text.substr(at, end - at);
        at = end;
        // A word is added only while indent, line, one blank and word fit in `width`. With indent
        // 2 and a 70-column line, a word of 7 fits (80 > 79 is false only up to 6; 7 gives 80, so
        // it moves to a new line).
        if (!line.empty() && indent + Columns(line) + 1 + Columns(word) > width) flush();
        if (!line.empty()) line += ' ';
        line += word;
    }
    // Empty or all-blank text still gives one line: "\n".
    if (!line.empty() || out.empty()) flush();
    return out;
}

std::string HelpText(const Page& page) {
    std::string out;
    for (std::size_t i = 0; i < page.usage.size(); ++i) {
        out += (i == 0 ? "Usage: " : "  or:  ") + std::string(page.program) + ' ' +
               std::string(page.usage[i]) + '\n';
    }
    for (std::string_view paragraph : Paragraphs(page.description)) {
        out += '\n' + Wrap(paragraph, 0);
    }
    if (!page.options.empty()) {
        out += "\nOptions:\n";
        for (const Option& option : page.options) {
            out += TwoColumns(option.synopsis, option.text,
                              2 + 2 * static_cast<std::size_t>(option.depth), kTextColumn);
        }
    }
    for (const Section& section : page.sections) {
        out += '\n' + std::string(section.title) + ":\n";
        for (std::string_view paragraph : Paragraphs(section.text)) {
            out += Wrap(paragraph, 2);
        }
        std::size_t widest = 0;
        for (const Entry& entry : section.entries) widest = std::max(widest, entry.term.size());
        // Counted in bytes, not columns. Terms "0", "1", "2" give widest 1 and column 5; the
        // column is capped at 23.
        const std::size_t column = std::min<std::size_t>(2 + widest + 2, kTextColumn);
        for (const Entry& entry : section.entries) {
            out += TwoColumns(entry.term, entry.text, 2, column);
        }
    }
    return out;
}

std::string ManualPage(const Page& page, std::string_view version) {
    // The .TH fields are name, section 1, an empty date, the version as source, and the manual's
    // title.
    std::string out = ".TH " + Upper(page.program) + " 1 \"\" \"" + Roff(version) +
                      "\" \"User Commands\"\n";
    // Option names and values are not hyphenated, and lines are not stretched to fill.
    out += ".nh\n.ad l\n";
    out += ".SH NAME\n" + Roff(page.program) + " \\- " + Roff(page.summary) + '\n';
    out += ".SH SYNOPSIS\n";
    for (std::size_t i = 0; i < page.usage.size(); ++i) {
        if (i > 0) out += ".br\n";
        out += ".B " + Roff(page.program) + '\n' + Roff(page.usage[i]) + '\n';
    }
    out += ".SH DESCRIPTION\n";
    bool first = true;
    for (std::string_view paragraph : Paragraphs(page.description)) {
        if (!first) out += ".PP\n";
        first = false;
        out += Roff(paragraph) + '\n';
    }
    if (!page.options.empty()) {
        out += ".SH OPTIONS\n";
        int depth = 0;
        for (const Option& option : page.options) {
            // Each step of depth opens or closes one .RS indent, so nesting follows the options'
            // depths.
            for (; depth < option.depth; ++depth) out += ".RS\n";
            for (; depth > option.depth; --depth) out += ".RE\n";
            out += ".TP\n" + RoffSynopsis(option.synopsis) + '\n' + Roff(option.text) + '\n';
        }
        for (; depth > 0; --depth) out += ".RE\n";
    }
    for (const Section& section : page.sections) {
        out += ".SH " + Roff(Upper(section.title)) + '\n';
        first = true;
        for (std::string_view paragraph : Paragraphs(section.text)) {
            if (!first) out += ".PP\n";
            first = false;
            out += Roff(paragraph) + '\n';
        }
        // Terms up to 16 characters wide stand beside their text (man's default is 7).
        std::size_t widest = 0;
        for (const Entry& entry : section.entries) {
            // Longer terms do not widen the tag; they stand on a line of their own above their
            // text.
            if (Columns(entry.term) <= 16) widest = std::max(widest, Columns(entry.term));
        }
        // A widest term of 10 gives ".TP 12n". A widest of 5 or less (or no term up to 16) gives a
        // width of 7 or less, so plain ".TP" with man's default is used.
        const std::string tag = widest + 2 > 7 ? ".TP " + std::to_string(widest + 2) + "n\n"
                                               : std::string(".TP\n");
        for (const Entry& entry : section.entries) {
            out += tag + "\\fB" + Roff(entry.term) + "\\fR\n" + Roff(entry.text) + '\n';
        }
    }
    return out;
}

}  // namespace kalvona::help
