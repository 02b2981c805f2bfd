#include "platform/foundation/Strings.h"

#include <mutex>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Folders.h"

namespace foundation {
namespace {

std::mutex& mutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::string>& table() {
    static std::map<std::string, std::string> t;
    return t;
}

} // namespace

std::string Localized(const std::string& key) {
    std::lock_guard lock(mutex());
    auto it = table().find(key);
    return it == table().end() ? key : it->second;
}

void StringTable::loadLanguage(const std::string& language) {
    std::map<std::string, std::string> loaded;
    if (auto text = readFile(Folders::resources() / "strings" / (language + ".json"))) {
        auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_object())
            for (auto it = json.begin(); it != json.end(); ++it)
                if (it->is_string()) loaded[it.key()] = it->get<std::string>();
    }
    set(std::move(loaded));
}

void StringTable::set(std::map<std::string, std::string> t) {
    std::lock_guard lock(mutex());
    table() = std::move(t);
}

void StringTable::clear() { set({}); }

} // namespace foundation

namespace foundation {

std::string Uppercased(const std::string& text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    u.toUpper(icu::Locale(DateFormatter::deviceLocaleIdentifier().c_str()));
    std::string out;
    u.toUTF8String(out);
    return out;
}

} // namespace foundation
