#pragma once
#include <string>
#include <vector>

namespace foundation {

// The current locale. Its identifier comes from the host ($LANG) and can be set by tests.
class Locale {
public:
    static std::string currentIdentifier(); // e.g. "en_US"
    static void setCurrentIdentifier(const std::string& identifier);
    // The name of `identifier` in the language of `displayLocale`, e.g. "English (United States)"
    // or, shown in German, "Englisch (Vereinigte Staaten)". Unknown parts stay as codes.
    static std::string displayName(const std::string& identifier, const std::string& displayLocale);
    static void reset(); // tests: back to $LANG and the desktop's languages
    // The person's preferred languages, the most preferred first, as language tags ("de-DE",
    // "en"): those of the user default "AppleLanguages" when it holds any, else the desktop's
    // (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as GLib reads them). Empty when neither names a
    // language (unset, C or POSIX). Every question about the preferred languages asks here.
    static std::vector<std::string> preferredLanguages();
    // Tests: the desktop's languages, in place of the environment's, until reset().
    static void setDesktopLanguages(std::vector<std::string> tags);
    // The separator numbers are written with: the C library's, as formats write it ("." or ",").
    static std::string decimalSeparator();
};

} // namespace foundation
