#pragma once
#include <string>
#include <vector>

namespace foundation {

// The current locale. The desktop keeps the language of its texts apart from its formats
// (English texts with German dates is a common choice): each is asked for by its category.
// Identifiers come from the host's variables and can be set by tests.
class Locale {
public:
    enum class Category {
        Messages, // the language of texts, and what a person gets by it
        Time,     // dates, times and the week
    };
    // The locale of `category` as the C library resolves it: LC_ALL, then the category's own
    // variable (LC_MESSAGES, LC_TIME), then LANG; "en_US" where the first one set is C or POSIX
    // or none is set. E.g. "de_DE".
    static std::string identifier(Category category);
    static std::string currentIdentifier(); // the language's: identifier(Category::Messages)
    // Every category alike, as LC_ALL sets them.
    static void setCurrentIdentifier(const std::string& identifier);
    // The name of `identifier` in the language of `displayLocale`, e.g. "English (United States)"
    // or, shown in German, "Englisch (Vereinigte Staaten)". Unknown parts stay as codes.
    static std::string displayName(const std::string& identifier, const std::string& displayLocale);
    static void reset(); // tests: back to the host's variables and the desktop's languages
    // The person's preferred languages, the most preferred first, as language tags ("de-DE",
    // "en"): those of the user default "AppleLanguages" when it holds any, else the desktop's
    // (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as GLib reads them). Empty when neither names a
    // language (unset, C or POSIX). Every question about the preferred languages asks here.
    static std::vector<std::string> preferredLanguages();
    // The languages of the user default "AppleLanguages" alone, chosen on purpose; empty when it
    // holds none.
    static std::vector<std::string> chosenLanguages();
    // Tests: the desktop's languages, in place of the environment's, until reset().
    static void setDesktopLanguages(std::vector<std::string> tags);
    // The separator numbers are written with: the C library's, as formats write it ("." or ",").
    static std::string decimalSeparator();
};

} // namespace foundation
