/*
 * Works out which locale and which languages the person uses, and writes locale names for display.
 * The locale identifiers come from the environment and are then held in shared state, next to an
 * optional list of languages that tests put in; one mutex guards both. Preferred languages are
 * worked out anew on each call: the stored user default first, then the tests' list, then GLib's.
 * Display names come from fixed tables and touch none of that state.
 */
#include "platform/foundation/Locale.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/UserDefaults.h"

namespace foundation {
namespace {

using Names = std::map<std::string, std::string>;

// Language names as each display language writes them. Small on purpose: what the
// application asks is whether a locale reads as English.
const std::map<std::string, Names>& languageNames() {
    // The outer key is the display language, the inner one the language being named. A missing
    // entry at either level makes find() give back the bare code.
    static const std::map<std::string, Names> table = {
        {"en", {{"en", "English"}, {"de", "German"}, {"fr", "French"}, {"es", "Spanish"}, {"it", "Italian"},
                {"pt", "Portuguese"}, {"nl", "Dutch"}, {"ja", "Japanese"}, {"zh", "Chinese"}, {"ru", "Russian"},
                {"sv", "Swedish"}, {"da", "Danish"}, {"nb", "Norwegian Bokmål"}, {"fi", "Finnish"},
                {"pl", "Polish"}, {"ko", "Korean"}, {"tr", "Turkish"}, {"ar", "Arabic"}, {"he", "Hebrew"}}},
        {"de", {{"de", "Deutsch"}, {"en", "Englisch"}, {"fr", "Französisch"}, {"es", "Spanisch"}}},
        {"fr", {{"fr", "français"}, {"en", "anglais"}, {"de", "allemand"}, {"es", "espagnol"}}},
        {"es", {{"es", "español"}, {"en", "inglés"}, {"de", "alemán"}, {"fr", "francés"}}},
        {"it", {{"it", "italiano"}, {"en", "inglese"}}},
        {"pt", {{"pt", "português"}, {"en", "inglês"}}},
        {"nl", {{"nl", "Nederlands"}, {"en", "Engels"}}},
        {"ja", {{"ja", "日本語"}, {"en", "英語"}}},
        {"zh", {{"zh", "中文"}, {"en", "英文"}}},
        {"ru", {{"ru", "русский"}, {"en", "английский"}}},
    };
    return table;
}

const std::map<std::string, Names>& regionNames() {
    // Fewer display languages have regions than have language names, so a name can come out half
    // translated: "en_US" shown in "it" is "inglese (US)".
    static const std::map<std::string, Names> table = {
        {"en", {{"US", "United States"}, {"GB", "United Kingdom"}, {"AU", "Australia"}, {"CA", "Canada"},
                {"IE", "Ireland"}, {"NZ", "New Zealand"}, {"IN", "India"}, {"ZA", "South Africa"},
                {"DE", "Germany"}, {"AT", "Austria"}, {"CH", "Switzerland"}, {"FR", "France"},
                {"ES", "Spain"}, {"MX", "Mexico"}, {"IT", "Italy"}, {"PT", "Portugal"}, {"BR", "Brazil"},
                {"NL", "Netherlands"}, {"JP", "Japan"}, {"CN", "China"}, {"RU", "Russia"}}},
        {"de", {{"DE", "Deutschland"}, {"AT", "Österreich"}, {"CH", "Schweiz"}, {"US", "Vereinigte Staaten"}}},
        {"fr", {{"FR", "France"}, {"CA", "Canada"}, {"US", "États-Unis"}}},
        {"es", {{"ES", "España"}, {"MX", "México"}, {"US", "Estados Unidos"}}},
    };
    return table;
}

const char* variableOf(Locale::Category category) {
    switch (category) {
    case Locale::Category::Messages: return "LC_MESSAGES";
    case Locale::Category::Time: return "LC_TIME";
    }
    return "LC_MESSAGES";
}

std::string fromEnvironment(Locale::Category category) {
    const char* vars[] = {"LC_ALL", variableOf(category), "LANG"};
    for (const char* var : vars) {
        const char* v = std::getenv(var);
        // A variable set to nothing counts as unset, so the next one is asked.
        if (!v || !*v) continue;
        std::string s(v);
        s = s.substr(0, s.find_first_of(".@"));
        // C or POSIX ends the search instead of passing it on: with LC_ALL=C and LANG=de_DE the
        // answer is "en_US", not "de_DE".
        if (s == "C" || s == "POSIX") break;
        return s;
    }
    return "en_US";
}

foundation::Mutex& mutex() {
    static foundation::Mutex m;
    return m;
}

// The initialisers read the environment each time one is built without values, which is how
// reset() picks up changed variables.
struct Identifiers {
    std::string messages = fromEnvironment(Locale::Category::Messages);
    std::string time = fromEnvironment(Locale::Category::Time);

    std::string& of(Locale::Category category) { return category == Locale::Category::Time ? time : messages; }
};

// Built on the first call, so a variable changed later goes unseen until reset(). The reference
// may be used only while the mutex is held; identifier() therefore hands out a copy.
Identifiers& current() REQUIRES(mutex()) {
    static Identifiers ids;
    return ids;
}

std::string find(const std::map<std::string, Names>& table, const std::string& display, const std::string& code) {
    if (auto t = table.find(display); t != table.end())
        if (auto n = t->second.find(code); n != t->second.end()) return n->second;
    return code;
}

// A desktop language name ("de_DE.UTF-8", "sr_RS@latin") as a tag ("de-DE"); "" for C, POSIX
// and anything that is no language name.
std::string languageTag(std::string name) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    std::replace(name.begin(), name.end(), '_', '-');
    const auto letters = name.find('-');
    const std::string language = name.substr(0, letters);
    // The language part must be 2 to 8 letters, the length a language tag allows; this turns away
    // an empty name too.
    if (language.size() < 2 || language.size() > 8) return {};
    if (!std::all_of(language.begin(), language.end(), [](unsigned char c) { return std::isalpha(c); })) return {};
    if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; })) return {};
    return name;
}

// The tests' stand-in for the desktop's languages, while set.
std::optional<std::vector<std::string>>& standInLanguages() REQUIRES(mutex()) {
    // Optional, so that a list set to empty (a desktop naming no language) differs from no list
    // set, where GLib is asked.
    static std::optional<std::vector<std::string>> languages;
    return languages;
}

std::vector<std::string> desktopLanguages() {
    {
        // The lock covers only the copy of the tests' list and is released before GLib is called.
        foundation::MutexLock lock(mutex());
        if (standInLanguages()) return *standInLanguages();
    }
    std::vector<std::string> tags;
    for (const char* const* name = g_get_language_names(); name && *name; ++name) {
        const std::string tag = languageTag(*name);
        if (tag.empty()) continue;
        // GLib follows each name with its shorter forms ("de_DE", then "de"): one choice, not two.
        const bool known = std::any_of(tags.begin(), tags.end(), [&](const std::string& kept) {
            // The hyphen keeps the match to whole parts: "de" is dropped after "de-DE", but "fi"
            // is kept after "fil-PH". From "de_DE", "de", "en", "C" the result is "de-DE", "en".
            return kept == tag || kept.starts_with(tag + "-");
        });
        if (!known) tags.push_back(tag);
    }
    return tags;
}

} // namespace

std::vector<std::string> Locale::chosenLanguages() {
    const nlohmann::json stored = UserDefaults::standard().arrayForKey("AppleLanguages");
    std::vector<std::string> chosen;
    // The first element decides whether the list counts at all; later ones that are not strings
    // are merely skipped. ["de", 3, "fr"] gives "de" and "fr", while [3, "de"] gives nothing.
    if (stored.is_array() && !stored.empty() && stored[0].is_string())
        for (const auto& each : stored)
            if (each.is_string()) chosen.push_back(each.get<std::string>());
    return chosen;
}

std::vector<std::string> Locale::preferredLanguages() {
    // Set on purpose (a test, the runner): it wins over the desktop's.
    std::vector<std::string> chosen = chosenLanguages();
    return chosen.empty() ? desktopLanguages() : chosen;
}

std::string Locale::identifier(Category category) {
    foundation::MutexLock lock(mutex());
    return current().of(category);
}

std::string Locale::currentIdentifier() {
    return identifier(Category::Messages);
}

void Locale::setCurrentIdentifier(const std::string& identifier) {
    foundation::MutexLock lock(mutex());
    // The identifier is stored as given: an encoding such as ".UTF-8" is not cut off here as it is
    // for the environment's values.
    current() = {identifier, identifier};
}

// Leaves the user default "AppleLanguages" alone, so languages stored there still win in
// preferredLanguages() afterwards.
void Locale::reset() {
    foundation::MutexLock lock(mutex());
    current() = Identifiers{};
    standInLanguages().reset();
}

void Locale::setDesktopLanguages(std::vector<std::string> tags) {
    foundation::MutexLock lock(mutex());
    standInLanguages() = std::move(tags);
}

std::string Locale::displayName(const std::string& identifier, const std::string& displayLocale) {
    auto split = [](const std::string& id) {
        // Only the first separator splits, and all that follows is looked up as the region:
        // "zh-Hans-CN" shown in "en" becomes "Chinese (Hans-CN)".
        auto cut = id.find_first_of("_-");
        return std::pair{id.substr(0, cut), cut == std::string::npos ? std::string() : id.substr(cut + 1)};
    };
    auto [language, region] = split(identifier);
    auto displayLanguage = split(displayLocale).first;
    std::string name = find(languageNames(), displayLanguage, language);
    if (!region.empty()) name += " (" + find(regionNames(), displayLanguage, region) + ")";
    return name;
}

std::string Locale::decimalSeparator() {
    // Follows the C library's process-wide numeric locale, not the identifiers kept here, so
    // setCurrentIdentifier() has no effect on it.
    const std::lconv* numbers = std::localeconv();
    const std::string point = numbers && numbers->decimal_point ? numbers->decimal_point : ".";
    // Any separator other than a comma is answered as a point, so callers have just two cases to
    // handle.
    return point == "," ? "," : ".";
}

} // namespace foundation
