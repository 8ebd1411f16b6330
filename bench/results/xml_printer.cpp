#include "bench/results/xml_printer.h"

#include <tinyxml.h>

#include <cstdint>

#include "common/safe_text.h"

namespace kalvona {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kIndent = "    ";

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

void AppendIndent(std::string& out, int depth) {
    for (int i = 0; i < depth; ++i) out += kIndent;
}

void PrintNode(const TiXmlNode& node, int depth, std::string& out);

void PrintElement(const TiXmlElement& element, int depth, std::string& out) {
    AppendIndent(out, depth);
    out += '<';
    out += element.ValueStr();
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        out += ' ';
        out += attribute->NameTStr();
        out += "=\"";
        out += EscapeXmlText(attribute->ValueStr());
        out += '"';
    }

    const TiXmlNode* first = element.FirstChild();
    if (first == nullptr) {
        out += " />";
        return;
    }
    if (first == element.LastChild() && first->ToText() != nullptr) {
        out += '>';
        out += EscapeXmlText(first->ValueStr());
    } else {
        out += '>';
        out += kLineEnd;
        for (const TiXmlNode* child = first; child != nullptr; child = child->NextSibling()) {
            PrintNode(*child, depth + 1, out);
            out += kLineEnd;
        }
        AppendIndent(out, depth);
    }
    out += "</";
    out += element.ValueStr();
    out += '>';
}

void PrintDeclaration(const TiXmlDeclaration& declaration, std::string& out) {
    out += "<?xml ";
    const auto pseudoAttribute = [&out](const char* name, const std::string& value) {
        if (value.empty()) return;
        out += name;
        out += "=\"";
        out += value;
        out += "\" ";
    };
    pseudoAttribute("version", declaration.Version());
    pseudoAttribute("encoding", declaration.Encoding());
    pseudoAttribute("standalone", declaration.Standalone());
    out += "?>";
}

void PrintNode(const TiXmlNode& node, int depth, std::string& out) {
    if (const TiXmlElement* element = node.ToElement()) {
        PrintElement(*element, depth, out);
        return;
    }
    AppendIndent(out, depth);
    if (const TiXmlDeclaration* declaration = node.ToDeclaration()) {
        PrintDeclaration(*declaration, out);
    } else if (const TiXmlText* text = node.ToText()) {
        out += EscapeXmlText(text->ValueStr());
    } else if (node.ToComment() != nullptr) {
        out += "<!--";
        out += node.ValueStr();
        out += "-->";
    } else {
        // Unknown nodes (processing instructions among them) hold their markup verbatim.
        out += '<';
        out += node.ValueStr();
        out += '>';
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
    std::string out;
    for (const TiXmlNode* node = document.FirstChild(); node != nullptr;
         node = node->NextSibling()) {
        PrintNode(*node, 0, out);
        out += kLineEnd;
    }
    return out;
}

}  // namespace kalvona
