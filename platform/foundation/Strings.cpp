/*
 * Looks up display text in a process-wide map from key to text, and transforms text for markup or
 * into capitals. Loading builds a fresh map from a JSON file, then swaps it in whole under the one
 * mutex that lookups also take. The escaping and casing functions share none of that state.
 */
#include "platform/foundation/Strings.h"

#include <optional>

#include <nlohmann/json.hpp>
#include <unicode/ustring.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/Utf16.h"

namespace foundation {
namespace {

foundation::Mutex& mutex() {
    static foundation::Mutex m;
    return m;
}

std::map<std::string, std::string>& table() REQUIRES(mutex()) {
    static std::map<std::string, std::string> t;
    return t;
}

} // namespace

std::string Localized(const std::string& key) {
    foundation::MutexLock lock(mutex());
    auto it = table().find(key);
    return it == table().end() ? key : it->second;
}

void StringTable::loadLanguage(const std::string& language) {
    std::map<std::string, std::string> loaded;
    if (auto text = readFile(Folders::resources() / "strings" / (language + ".json"))) {
        // Parsing without exceptions: malformed JSON gives a discarded value, which is no object,
        // so the table ends up empty just as for an absent file.
        auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_object())
            for (auto it = json.begin(); it != json.end(); ++it)
                if (it->is_string()) loaded[it.key()] = it->get<std::string>();
    }
    set(std::move(loaded));
}

void StringTable::set(std::map<std::string, std::string> t) {
    foundation::MutexLock lock(mutex());
    table() = std::move(t);
}

void StringTable::clear() { set({}); }

} // namespace foundation

namespace foundation {

std::string HTMLEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersand of an added reference is not escaped a second
    // time.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Through the locale library's C functions: its classes would put the addresses of their data
// into the program, which then could not start without the library loaded.
std::string Uppercased(const std::string& text) {
    const std::optional<std::u16string> wide = utf16FromUtf8(text);
    if (!wide) return text;
    // Casing is the language's, not the formats'.
    const std::vector<std::string> languages = Locale::preferredLanguages();
    const std::string locale = languages.empty() ? Locale::currentIdentifier() : languages.front();
    std::u16string upper(wide->size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    // Capitals can be longer than the text. On overflow ICU answers the full length needed, so the
    // resize below makes room for the second round: 20 "ß" start with 36 units, need 40 and then
    // fit. An exact fit without a terminator is only a warning, not a failure.
    for (int round = 0; round < 2; ++round) {
        status = U_ZERO_ERROR;
        const int32_t written = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), wide->data(),
                                             static_cast<int32_t>(wide->size()), locale.c_str(), &status);
        upper.resize(static_cast<std::size_t>(written));
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
    }
    if (U_FAILURE(status)) return text;
    return utf8FromUtf16(upper).value_or(text);
}

} // namespace foundation
