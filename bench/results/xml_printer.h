// Byte layout of the XML documents the benchmark writes. TinyXML holds the tree and its
// printer lays it out: four blanks of indentation per level, an element whose only child is
// a text on one line, CR LF after every line including the last, no byte-order mark. Texts
// and attribute values follow the escaping rules of EscapeXmlText; comments and processing
// instructions are copied as they are and never hold the byte 0x80.
#pragma once

#include <string>
#include <string_view>

class TiXmlDocument;

namespace kalvona {

// Escapes `text` for element content and attribute values.
//
//   &          "&amp;", except that an existing hexadecimal character reference
//              ("&#x", one or more hexadecimal digits, ";") to a character XML allows
//              is copied unchanged
//   < > " '    "&lt;" "&gt;" "&quot;" "&apos;"
//   0-31, 127  "&#x%02X;" for tab, line feed, carriage return and 127; "&#xFFFD;" (the
//              replacement character) for the others, which XML 1.0 forbids even as
//              references, so that every document written is one XML readers accept
//   above 127  the text is UTF-8: each character becomes "&#x" and its code point in
//              upper-case hexadecimal, at least two digits ("&#xE9;", "&#x20AC;");
//              U+FFFE and U+FFFF, which XML forbids, become "&#xFFFD;"
//
// A byte that does not belong to a well-formed UTF-8 sequence (stray continuation byte,
// truncated or overlong sequence, surrogate, beyond U+10FFFF) is taken as the Latin-1
// character of the same value, so single-byte device names still come out as the
// characters they meant. The output is therefore plain ASCII.
std::string EscapeXmlText(std::string_view text);

// The whole document: each top-level node on its own line.
std::string PrintXmlDocument(const TiXmlDocument& document);

}  // namespace kalvona
