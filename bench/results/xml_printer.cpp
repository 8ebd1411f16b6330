#include "bench/results/xml_printer.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>

#include "common/safe_text.h"

namespace kalvona {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kIndent = "    ";

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether XML 1.0 lets a document hold the character `codePoint` (its production Char):
// tab, line feed, carriage return and everything from U+0020 except the surrogates, U+FFFE
// and U+FFFF. A reference to any other character makes the document unreadable.
bool IsXmlCharacter(std::uint32_t codePoint) {
    return codePoint == 0x9 || codePoint == 0xA || codePoint == 0xD ||
           (codePoint >= 0x20 && codePoint <= 0xD7FF) ||
           (codePoint >= 0xE000 && codePoint <= 0xFFFD) ||
           (codePoint >= 0x10000 && codePoint <= 0x10FFFF);
}

// Length of the hexadecimal character reference that starts at `at` ("&#x41;"), or 0
// when what starts there is not one or refers to a character XML does not allow.
std::size_t HexReferenceLength(std::string_view text, std::size_t at) {
    if (text.substr(at, 3) != "&#x") return 0;
    std::size_t end = at + 3;
    std::uint32_t codePoint = 0;
    while (end < text.size() && IsHexDigit(text[end])) {
        const char c = text[end];
        const std::uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (codePoint <= 0x10FFFF) codePoint = codePoint * 16 + digit;
        ++end;
    }
    if (end == at + 3 || end == text.size() || text[end] != ';') return 0;
    if (!IsXmlCharacter(codePoint)) return 0;
    return end + 1 - at;
}

void AppendReference(std::string& out, std::uint32_t codePoint) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kDigits[codePoint & 0xFu];
        codePoint >>= 4;
    } while (codePoint != 0 || count < 2);
    out += "&#x";
    while (count > 0) out += digits[--count];
    out += ';';
}

// TinyXML's printer lays the document out, but its escaping is not this document's: it lets
// UTF-8 and forbidden control characters through, and quotes an attribute that holds '"' with
// apostrophes. So every text and attribute value is escaped by EscapeXmlText beforehand; the
// result holds no markup character but the '&' of its references, which TinyXML would escape
// a second time, so each '&' crosses the printer as the byte 0x80 and is put back afterwards.
// EscapeXmlText's output is ASCII, so that byte stands for nothing else.
constexpr char kAmpersandStandIn = '\x80';

std::string EscapedForPrinter(std::string_view text) {
    std::string escaped = EscapeXmlText(text);
    std::replace(escaped.begin(), escaped.end(), '&', kAmpersandStandIn);
    return escaped;
}

void EscapeForPrinter(TiXmlNode& node) {
    if (TiXmlText* text = node.ToText()) text->SetValue(EscapedForPrinter(text->ValueStr()));
    if (TiXmlElement* element = node.ToElement()) {
        for (TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            attribute->SetValue(EscapedForPrinter(attribute->ValueStr()));
        }
    }
    for (TiXmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
        EscapeForPrinter(*child);
    }
}

}  // namespace

std::string EscapeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                if (const std::size_t length = HexReferenceLength(text, i)) {
                    out += text.substr(i, length);
                    i += length;
                    continue;
                }
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                if (byte < 32 || byte == 127) {
                    // Control characters other than tab and line ends cannot stand in an
                    // XML document, not even as references: the replacement character
                    // takes their place.
                    AppendReference(out, IsXmlCharacter(byte) ? byte : 0xFFFDu);
                } else if (byte < 128) {
                    out += c;
                } else {
                    std::uint32_t codePoint = 0;
                    const std::size_t length = DecodeUtf8Sequence(text, i, codePoint);
                    if (length == 0) {
                        AppendReference(out, byte);  // not UTF-8: the Latin-1 character
                    } else {
                        AppendReference(out, IsXmlCharacter(codePoint) ? codePoint : 0xFFFDu);
                        i += length;
                        continue;
                    }
                }
                break;
        }
        ++i;
    }
    return out;
}

std::string PrintXmlDocument(const TiXmlDocument& document) {
    TiXmlDocument escaped(document);
    EscapeForPrinter(escaped);
    TiXmlPrinter printer;
    printer.SetIndent(kIndent);
    printer.SetLineBreak(kLineEnd);
    escaped.Accept(&printer);
    std::string out = printer.Str();
    std::replace(out.begin(), out.end(), kAmpersandStandIn, '&');
    return out;
}

}  // namespace kalvona
