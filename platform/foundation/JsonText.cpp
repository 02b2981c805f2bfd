#include "platform/foundation/JsonText.h"

#include <vector>

namespace foundation {
namespace {

using nlohmann::json;

// A byte that is not UTF-8 stands in the reader's text as the character U+10FF00 plus the byte,
// of the last private use plane, which no text of ours holds: four bytes F4 8F BE|BF xx.
constexpr unsigned char kStandInLead[] = {0xF4, 0x8F};

bool holdsStandIn(std::string_view text) {
    for (std::size_t at = text.find(static_cast<char>(kStandInLead[0])); at != std::string_view::npos;
         at = text.find(static_cast<char>(kStandInLead[0]), at + 1))
        if (at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == kStandInLead[1] &&
            (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE)
            return true;
    return false;
}

// Whether the text names such a character by an escape (U+10FF80 and above are \udbff\udf..).
bool escapesStandIn(std::string_view text) {
    for (std::size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 1)) {
        if (at + 6 > text.size()) break;
        std::string hex(text.substr(at + 2, 4));
        for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (hex == "dbff") return true;
    }
    return false;
}

std::string bytesOf(const std::string& text) {
    if (!holdsStandIn(text)) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        if (i + 3 < text.size() && byte(i) == kStandInLead[0] && byte(i + 1) == kStandInLead[1] &&
            (byte(i + 2) & 0xFE) == 0xBE && (byte(i + 3) & 0xC0) == 0x80) {
            out += static_cast<char>(((byte(i + 2) & 1) << 6 | (byte(i + 3) & 0x3F)) | 0x80);
            i += 3;
        } else
            out += text[i];
    }
    return out;
}

void restoreBytes(json& value) {
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        text = bytesOf(text);
    } else if (value.is_array()) {
        for (auto& item : value) restoreBytes(item);
    } else if (value.is_object()) {
        json restored = json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            restoreBytes(it.value());
            restored[bytesOf(it.key())] = std::move(it.value());
        }
        value = std::move(restored);
    }
}

// The text with each byte that is not UTF-8 put as a character: its stand-in, or U+FFFD.
std::string readable(std::string_view text, bool standIns) {
    if (!standIns) return utf8AsShown(text);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (std::size_t at = 0; at < text.size();) {
        if (std::size_t length = utf8SequenceAt(text, at)) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        const unsigned byte = static_cast<unsigned char>(text[at++]);
        out += static_cast<char>(kStandInLead[0]);
        out += static_cast<char>(kStandInLead[1]);
        out += static_cast<char>(0xBE | (byte >> 6 & 1));
        out += static_cast<char>(0x80 | (byte & 0x3F));
    }
    return out;
}

// A string in quotes as the library writes it, with bytes that are not UTF-8 kept as they are.
std::string quotedKeepingBytes(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += digits[byte >> 4];
                out += digits[byte & 15];
            } else
                out += c;
        }
    }
    return out + "\"";
}

// A copy whose strings and keys that are not UTF-8 are replaced by numbered stand-ins, the
// originals kept in order.
json withPlaceholders(const json& value, std::vector<std::string>& originals) {
    auto placeholder = [&](const std::string& text) {
        originals.push_back(text);
        return "\x01\x02menolia-bytes-" + std::to_string(originals.size() - 1) + "\x02\x01";
    };
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return isUtf8(text) ? value : json(placeholder(text));
    }
    if (value.is_array()) {
        json out = json::array();
        for (const auto& item : value) out.push_back(withPlaceholders(item, originals));
        return out;
    }
    if (value.is_object()) {
        json out = json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            json item = withPlaceholders(it.value(), originals);
            out[isUtf8(it.key()) ? it.key() : placeholder(it.key())] = std::move(item);
        }
        return out;
    }
    return value;
}

} // namespace

std::string jsonKeepingBytes(const json& value, int indent, char indentChar) {
    try {
        return value.dump(indent, indentChar);
    } catch (const json::type_error&) {
        // A string or key that is not UTF-8; written below.
    }
    std::vector<std::string> originals;
    std::string text = withPlaceholders(value, originals).dump(indent, indentChar);
    for (std::size_t i = 0; i < originals.size(); ++i) {
        const std::string written = json("\x01\x02menolia-bytes-" + std::to_string(i) + "\x02\x01").dump();
        const std::size_t at = text.find(written);
        // A text of the document that reads like a stand-in: the bytes cannot be told apart.
        if (at == std::string::npos || text.find(written, at + 1) != std::string::npos)
            return jsonForReaders(value, indent, indentChar);
        text.replace(at, written.size(), quotedKeepingBytes(originals[i]));
    }
    return text;
}

json parseKeepingBytes(std::string_view text, nlohmann::json_sax<json>* check) {
    std::string mended;
    const bool utf8 = isUtf8(text);
    // Where the text already holds such characters the stand-ins could not be told from them.
    const bool standIns = !utf8 && !holdsStandIn(text) && !escapesStandIn(text);
    if (!utf8) {
        mended = readable(text, standIns);
        text = mended;
    }
    if (check && !json::sax_parse(text, check, json::input_format_t::json, false)) return json(json::value_t::discarded);
    json parsed = json::parse(text, nullptr, false);
    if (standIns && !parsed.is_discarded()) restoreBytes(parsed);
    return parsed;
}

namespace {

// A copy whose strings and keys are repaired as the screens show them.
template <typename Json>
Json shownAsOnScreen(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.template get_ref<const std::string&>();
        return isUtf8(text) ? value : Json(utf8AsShown(text));
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(shownAsOnScreen(item));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[utf8AsShown(it.key())] = shownAsOnScreen(it.value());
        return out;
    }
    return value;
}

// The library's own replacement puts one U+FFFD for a cut-off sequence, not one a byte.
template <typename Json>
std::string dumpForReaders(const Json& value, int indent, char indentChar) {
    try {
        return value.dump(indent, indentChar);
    } catch (const typename Json::type_error&) {
        // A string or key that is not UTF-8.
    }
    return shownAsOnScreen(value).dump(indent, indentChar);
}

} // namespace

std::string jsonForReaders(const json& value, int indent, char indentChar) {
    return dumpForReaders(value, indent, indentChar);
}

std::string orderedJsonForReaders(const nlohmann::ordered_json& value, int indent, char indentChar) {
    return dumpForReaders(value, indent, indentChar);
}

} // namespace foundation
