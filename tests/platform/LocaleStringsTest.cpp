/*
 * Checks how the locale and the desktop's language settings shape text: locale names, looked-up
 * strings, error descriptions, upper case and the list of preferred languages. Most tests run a
 * table of cases through one call and compare the result. The current locale, the string table,
 * the resources folder and the "AppleLanguages" default are shared by the whole process, so a test
 * sets what it depends on before it asks. Where the locale is to come from the environment, the
 * variables are set first and the locale is reset after them.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Error.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

using namespace foundation;

class LocaleStringsTest : public testsupport::AppTest {};

TEST_F(LocaleStringsTest, DisplayNames) {
    struct Case {
        const char* id;
        const char* display;
        const char* expected;
    } cases[] = {
        {"en_US", "en_US", "English (United States)"},
        {"en_GB", "en_GB", "English (United Kingdom)"},
        {"de_DE", "de_DE", "Deutsch (Deutschland)"},
        {"en_US", "de_DE", "Englisch (Vereinigte Staaten)"},
        {"fr", "fr_FR", "français"},
        {"xx_YY", "en", "xx (YY)"},
    };
    // The first identifier is named in the language of the second: en_US shown in de_DE gives
    // "Englisch (Vereinigte Staaten)". Codes with no known name stand for themselves, so xx_YY
    // becomes "xx (YY)".
    for (const auto& c : cases) EXPECT_EQ(Locale::displayName(c.id, c.display), c.expected) << c.id << " in " << c.display;
}

TEST_F(LocaleStringsTest, TheCurrentLocaleIsSettable) {
    Locale::setCurrentIdentifier("de_DE");
    EXPECT_EQ(Locale::currentIdentifier(), "de_DE");
}

TEST_F(LocaleStringsTest, MissingStringGivesTheKey) {
    EXPECT_EQ(Localized("Alert"), "Alert");
    // From here the lookup finds "Alert", while "OK", absent from the table, still falls back to
    // its key.
    StringTable::set({{"Alert", "Hinweis"}});
    EXPECT_EQ(Localized("Alert"), "Hinweis");
    EXPECT_EQ(Localized("OK"), "OK");

    auto dir = Folders::data() / "res";
    // The later lookups read this file, so the test stops here if it can't be written. The number
    // under "n" is there on purpose, as a value that is no string.
    ASSERT_TRUE(writeFileAtomically(dir / "strings" / "de.json", R"({"OK": "Gut", "n": 3})"));
    Folders::setResources(dir);
    StringTable::loadLanguage("de");
    EXPECT_EQ(Localized("OK"), "Gut");
    // Loading a language replaces the table set by hand instead of adding to it: "Hinweis" is gone
    // and the key comes back.
    EXPECT_EQ(Localized("Alert"), "Alert");
    // A value that is no string counts as missing, and doesn't keep "OK" in the same file from
    // loading.
    EXPECT_EQ(Localized("n"), "n");
}

TEST_F(LocaleStringsTest, ErrorDescription) {
    EXPECT_EQ(Error::withDescription("MNErrorDomain", 1, "That date is already logged.").localizedDescription(),
              "That date is already logged.");
    Error plain("RestoreErrorDomain", 2);
    // Without a description of its own, the error must at least name its domain; the rest of the
    // wording is left open.
    EXPECT_NE(plain.localizedDescription().find("RestoreErrorDomain"), std::string::npos);
    EXPECT_EQ(plain, Error("RestoreErrorDomain", 2));
}

// Upper case by the device's language, letters that grow included, however many there are.
TEST_F(LocaleStringsTest, UppercasedFollowsTheLanguage) {
    // The text can grow: 40 a's and 20 ß's become 80 letters, since each ß turns into SS. Turkish
    // gives i a dotted capital, and Greek capitals lose their accent.
    struct Case {
        const char* locale;
        std::string text;
        std::string expected;
    } cases[] = {
        {"en_US", "", ""},
        {"en_US", "Cycle day 5", "CYCLE DAY 5"},
        {"en_US", "straße", "STRASSE"},
        {"de_DE", std::string(40, 'a') + "ßßßßßßßßßßßßßßßßßßßß", std::string(40, 'A') + std::string(40, 'S')},
        {"tr_TR", "istanbul", "İSTANBUL"},
        {"en_US", "istanbul", "ISTANBUL"},
        {"el_GR", "άλφα", "ΑΛΦΑ"},
        {"en_US", "day 5 😀", "DAY 5 😀"},
        {"en_US", "day \xFF 5", "day \xFF 5"}, // not UTF-8: left as it is
    };
    for (const auto& c : cases) {
        // Uppercased takes no locale, so the current one has to be in place before the call.
        Locale::setCurrentIdentifier(c.locale);
        EXPECT_EQ(Uppercased(c.text), c.expected) << c.text << " in " << c.locale;
    }
}

// Casing is the texts' language's, whatever formats the desktop writes dates in.
TEST_F(LocaleStringsTest, UppercasedFollowsTheLanguageNotTheFormats) {
    struct Case {
        testsupport::DesktopLanguages desktop;
        const char* expected;
    } cases[] = {
        {{.lcTime = "en_US.UTF-8", .lang = "tr_TR.UTF-8"}, "İSTANBUL"},
        {{.lcTime = "tr_TR.UTF-8", .lang = "en_US.UTF-8"}, "ISTANBUL"},
    };
    for (const auto& c : cases) {
        testsupport::ScopedDesktopLanguages desktop(c.desktop);
        // The reset has to follow the change of variables, so that the locale is worked out from
        // this case's desktop and not from the one before.
        Locale::reset();
        EXPECT_EQ(Uppercased("istanbul"), c.expected) << c.desktop.shellAssignments();
    }
    Locale::reset();
}

// The person's languages come from the desktop's variables, in the order GLib reads them, unless
// the "AppleLanguages" default names some; anything that is no language name counts for none.
TEST_F(LocaleStringsTest, PreferredLanguagesAreTheDesktopsUnlessChosen) {
    using testsupport::DesktopLanguages;
    struct Case {
        const char* what;
        DesktopLanguages desktop;
        nlohmann::json chosen; // the default; null: none
        std::vector<std::string> expected;
    };
    // "sr_RS@latin:de_DE:de" gives sr-RS and de-DE: the modifier is dropped, and the bare "de"
    // adds nothing after de-DE. LC_ALL=C hides a German LANG and leaves the list empty. The empty
    // choice is spelled array() because {} would make a null, which here means no default at all.
    const Case cases[] = {
        {"nothing set", {}, nullptr, {}},
        {"C", {.lang = "C"}, nullptr, {}},
        {"POSIX", {.lang = "POSIX"}, nullptr, {}},
        {"C.UTF-8", {.lang = "C.UTF-8"}, nullptr, {}},
        {"German", {.lang = "de_DE.UTF-8"}, nullptr, {"de-DE"}},
        {"American English", {.lang = "en_US"}, nullptr, {"en-US"}},
        {"a language alone", {.lang = "fr"}, nullptr, {"fr"}},
        {"a list", {.language = "de:en", .lang = "en_US.UTF-8"}, nullptr, {"de", "en"}},
        {"LC_ALL over LANG", {.lcAll = "C", .lang = "de_DE.UTF-8"}, nullptr, {}},
        {"LC_MESSAGES over LANG", {.lcMessages = "fr_FR.UTF-8", .lang = "en_US.UTF-8"}, nullptr, {"fr-FR"}},
        {"LC_ALL over LC_MESSAGES",
         {.lcAll = "de_AT.UTF-8", .lcMessages = "fr_FR", .lang = "en_US"},
         nullptr,
         {"de-AT"}},
        {"a modifier and the shorter forms", {.language = "sr_RS@latin:de_DE:de"}, nullptr, {"sr-RS", "de-DE"}},
        {"no language name", {.language = "de DE;x:../..:fr"}, nullptr, {"fr"}},
        {"chosen in the defaults", {.lang = "de_DE.UTF-8"}, {"pt-BR", "en"}, {"pt-BR", "en"}},
        {"an empty choice", {.lang = "de_DE.UTF-8"}, nlohmann::json::array(), {"de-DE"}},
    };
    auto& defaults = UserDefaults::standard();
    Locale::reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedDesktopLanguages desktop(c.desktop);
        // The default outlives a case, so one without a choice has to remove what an earlier case
        // stored.
        if (c.chosen.is_null()) defaults.removeObjectForKey("AppleLanguages");
        else defaults.setObject("AppleLanguages", c.chosen);
        EXPECT_EQ(Locale::preferredLanguages(), c.expected);
    }
    defaults.removeObjectForKey("AppleLanguages");
}
