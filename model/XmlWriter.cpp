#include "model/XmlWriter.h"

#include <charconv>

namespace {

// Length of the well-formed UTF-8 sequence at `i` holding a character XML 1.0 allows, with the
// character in *code; 0 when the bytes there are not one (the first byte is then dropped).
std::size_t allowedCharacterAt(std::string_view text, std::size_t i, char32_t* code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    char32_t cp;
    std::size_t length;
    if (c < 0x80) {
        cp = c;
        length = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        cp = c & 0x1F;
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        cp = c & 0x0F;
        length = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
        cp = c & 0x07;
        length = 4;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char t = byte(i + k);
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no characters.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                   (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
    if (!allowed) return 0;
    *code = cp;
    return length;
}

// Whether the text can go out byte for byte: printable ASCII without markup characters, plus
// tabs and line feeds. Nearly every text is, so the careful path is rarely taken.
bool isPlain(std::string_view text, bool insideCData) {
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n')) return false;
        if (!insideCData && (c == '&' || c == '<' || c == '>')) return false;
    }
    return !insideCData || text.find("]]>") == std::string_view::npos;
}

} // namespace

namespace {

// Characters XML does not allow are left out; in an attribute value quotes, tabs and line breaks
// are written as references too, since a reader would turn them into spaces.
void appendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t length = allowedCharacterAt(text, i, &cp);
        if (length == 0) {
            ++i;
            continue;
        }
        switch (cp) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: out.append(text.substr(i, length));
        }
        i += length;
    }
}

} // namespace

void XmlAppendText(std::string& out, std::string_view text) {
    if (isPlain(text, false)) {
        out.append(text);
        return;
    }
    appendEscaped(out, text, false);
}

// See the header: the reader's limit on one text, with room to spare.
constexpr std::size_t kCDataSectionBytes = 1u << 20;

void XmlAppendCData(std::string& out, std::string_view text) {
    out += "<![CDATA[";
    if (text.size() <= kCDataSectionBytes && isPlain(text, true)) {
        out.append(text);
        out += "]]>";
        return;
    }
    std::size_t sectionStart = out.size();
    for (std::size_t i = 0; i < text.size();) {
        if (out.size() - sectionStart >= kCDataSectionBytes) {
            out += "]]><!----><![CDATA[";
            sectionStart = out.size();
        }
        char32_t cp = 0;
        std::size_t length = allowedCharacterAt(text, i, &cp);
        if (length == 0) {
            ++i;
            continue;
        }
        if (cp == '\r') {
            out += "]]>&#13;<![CDATA[";
        } else if (cp == '>' && out.ends_with("]]")) {
            // Judged on what was written, not on the text: a dropped character may stand between
            // "]]" and ">". The "]]" ends this section, the ">" starts the next. A section always
            // starts after "[", so the "]]" is the section's own.
            out += "]]><![CDATA[>";
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    out += "]]>";
}

void XmlAppendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void XmlAppendDecimal(std::string& out, double value) {
    // Large enough for the longest fixed-notation double (about 310 digits before the point).
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc()) {
        out.append(buffer, result.ptr);
    } else {
        out += "0.000000";
    }
}

std::string XmlIntegerText(std::int64_t value) {
    std::string text;
    XmlAppendInteger(text, value);
    return text;
}

std::string XmlDecimalText(double value) {
    std::string text;
    XmlAppendDecimal(text, value);
    return text;
}

std::string XmlEscapedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    XmlAppendText(out, text);
    return out;
}

std::string XmlEscapedAttribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text, true);
    return out;
}

std::string XmlCDataText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 12);
    XmlAppendCData(out, text);
    return out;
}
