#include "bench/xml_printer.h"

#include <tinyxml.h>

#include <cstdint>

namespace kalvona {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kIndent = "    ";

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Length of the hexadecimal character reference that starts at `at` ("&#x41;"), or 0
// when what starts there is not one.
std::size_t HexReferenceLength(std::string_view text, std::size_t at) {
    if (text.substr(at, 3) != "&#x") return 0;
    std::size_t end = at + 3;
    while (end < text.size() && IsHexDigit(text[end])) ++end;
    if (end == at + 3 || end == text.size() || text[end] != ';') return 0;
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

// Decodes the UTF-8 sequence that starts at `at` (its first byte is above 127). Returns
// its length and stores its code point, or returns 0 when the sequence is not well formed.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;   // range of the second byte, narrowed to exclude overlong
    unsigned char high = 0xBF;  // forms, surrogates and code points beyond U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    return length;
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
                    AppendReference(out, byte);
                } else if (byte < 128) {
                    out += c;
                } else {
                    std::uint32_t codePoint = 0;
                    const std::size_t length = DecodeUtf8(text, i, codePoint);
                    if (length == 0) {
                        AppendReference(out, byte);  // not UTF-8: the Latin-1 character
                    } else {
                        AppendReference(out, codePoint);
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
