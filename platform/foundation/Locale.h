#pragma once
#include <string>

namespace foundation {

// The current locale. Its identifier comes from the host ($LANG) and can be set by tests; the
// preferred languages live in user defaults under "AppleLanguages".
class Locale {
public:
    static std::string currentIdentifier(); // e.g. "en_US"
    static void setCurrentIdentifier(const std::string& identifier);
    // The name of `identifier` in the language of `displayLocale`, e.g. "English (United States)"
    // or, shown in German, "Englisch (Vereinigte Staaten)". Unknown parts stay as codes.
    static std::string displayName(const std::string& identifier, const std::string& displayLocale);
    static void reset(); // tests: back to $LANG
    // The separator numbers are written with: the C library's, as formats write it ("." or ",").
    static std::string decimalSeparator();
};

} // namespace foundation
