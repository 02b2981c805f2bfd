#include "model/XmlWriter.h"

#include <charconv>

#include "platform/foundation/Utf8.h"

namespace {

// The character at `i` and the bytes it takes. A byte that is no part of well-formed UTF-8 (a
// database made elsewhere may hold Latin-1) is read as U+FFFD, as the screens show it, so that
// what comes back from a backup is what was shown, not a shorter text.
struct Character {
    char32_t code;
    std::size_t length;
    bool asShown; // written as U+FFFD, not as its byte
};

Character characterAt(std::string_view text, std::size_t i) {
    const std::size_t length = foundation::utf8SequenceAt(text, i);
    if (length == 0) return {0xFFFD, 1, true};
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = byte(i) & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
    return {code, length, false};
}

// Characters XML 1.0 cannot carry (most control characters, U+FFFE, U+FFFF) are left out, since
// a single one would make the whole document unreadable.
bool xmlAllows(char32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           cp >= 0x10000;
}

void appendCharacter(std::string& out, std::string_view text, std::size_t i, const Character& c) {
    if (c.asShown) out += "\xEF\xBF\xBD";
    else out.append(text.substr(i, c.length));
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
        const Character c = characterAt(text, i);
        if (!xmlAllows(c.code)) {
            i += c.length;
            continue;
        }
        switch (c.code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: appendCharacter(out, text, i, c);
        }
        i += c.length;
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
        const Character c = characterAt(text, i);
        if (!xmlAllows(c.code)) {
            i += c.length;
            continue;
        }
        if (c.code == '\r') {
            out += "]]>&#13;<![CDATA[";
        } else if (c.code == '>' && out.ends_with("]]")) {
            // Judged on what was written, not on the text: a dropped character may stand between
            // "]]" and ">". The "]]" ends this section, the ">" starts the next. A section always
            // starts after "[", so the "]]" is the section's own.
            out += "]]><![CDATA[>";
        } else {
            appendCharacter(out, text, i, c);
        }
        i += c.length;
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
