#include <link.h>
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "tests/support/TestEnvironment.h"

namespace {

using foundation::Date;
using foundation::DateFormatter;
using foundation::Locale;
using Style = DateFormatter::Style;
using Width = DateFormatter::Width;
using Context = DateFormatter::Context;
using testsupport::LocalDate;
using testsupport::ScopedTimeZone;

// Sets an environment variable for its lifetime.
class ScopedVariable {
public:
    // Only the pointer to the name is kept, so the name must outlive this object, as a string
    // literal does.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // Copied before setenv, which may make the pointer returned by getenv invalid.
        if (const char* old = std::getenv(name)) previous_ = old;
        setenv(name, value, 1);
    }
    ~ScopedVariable() {
        // A variable that was not set before is removed again rather than left empty, since
        // programs can tell the two apart.
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// One row of the table. With a pattern given, both styles are ignored; with an empty one, the
// styles decide.
struct FormatCase {
    const char* locale;
    const char* pattern; // empty: the styles
    Style dateStyle;
    Style timeStyle;
    const char* expected;
};

// Labels a failing row, since the expected text alone would not tell which locale and pattern it
// came from.
std::string describe(const FormatCase& c) {
    return std::string(c.locale) + " " + (*c.pattern ? c.pattern : "styles " + std::to_string(int(c.dateStyle)) + "/" + std::to_string(int(c.timeStyle)));
}

// Makes the formatter by the same rule as describe: the first character of the pattern tells
// whether there is one.
DateFormatter formatterFor(const FormatCase& c) {
    return *c.pattern ? DateFormatter(c.pattern) : DateFormatter(c.dateStyle, c.timeStyle);
}

class DateFormatterTest : public testsupport::AppTest {
protected:
    // Sunday 3 March 2019, 09:05 in New York (the fixture's zone).
    const Date sunday = LocalDate(2019, 3, 3, 9, 5);

    // Each case in the device's locale, set as a person would set the phone's region.
    void checkTable() {
        // The date is a Sunday, the 3rd, in the third month, with a one-digit hour, so missing or
        // unwanted zero padding shows: "9:05" against "09:05". On 3 March New York is still on
        // winter time, hence "Eastern Standard Time" in the full style.
        const std::vector<FormatCase> cases = {
            {"en_US", "h:mm a", Style::None, Style::None, "9:05 AM"},
            {"en_US", "EEEE", Style::None, Style::None, "Sunday"},
            {"en_US", "EEE", Style::None, Style::None, "Sun"},
            {"en_US", "MMMM", Style::None, Style::None, "March"},
            {"en_US", "MMM d, yyyy", Style::None, Style::None, "Mar 3, 2019"},
            {"en_US", "d MMMM", Style::None, Style::None, "3 March"},
            {"en_US", "HH:mm", Style::None, Style::None, "09:05"},
            {"en_US", "EEEE, MMMM d 'at' h:mm a", Style::None, Style::None, "Sunday, March 3 at 9:05 AM"},
            {"de_DE", "EEEE", Style::None, Style::None, "Sonntag"},
            {"de_DE", "MMMM", Style::None, Style::None, "März"},
            {"de_DE", "d MMMM", Style::None, Style::None, "3 März"},
            // The style of a locale whose data puts a narrow no-break space before AM.
            {"en_US", "", Style::None, Style::Short, "9:05 AM"},
            {"en_US", "", Style::Short, Style::None, "3/3/19"},
            {"en_US", "", Style::Medium, Style::None, "Mar 3, 2019"},
            {"en_US", "", Style::Long, Style::None, "March 3, 2019"},
            {"en_US", "", Style::Full, Style::None, "Sunday, March 3, 2019"},
            {"en_US", "", Style::Short, Style::Short, "3/3/19, 9:05 AM"},
            {"en_US", "", Style::None, Style::Full, "9:05:00 AM Eastern Standard Time"},
            {"en_GB", "", Style::Medium, Style::None, "3 Mar 2019"},
            {"en_GB", "", Style::None, Style::Short, "09:05"},
            {"de_DE", "", Style::Medium, Style::None, "03.03.2019"},
            {"de_DE", "", Style::Long, Style::None, "3. März 2019"},
            {"de_DE", "", Style::None, Style::Short, "09:05"},
            // Locales whose own calendar is not the Gregorian one still count Gregorian years.
            {"th_TH", "yyyy-MM-dd", Style::None, Style::None, "2019-03-03"},
            {"ar_SA@numbers=latn", "yyyy-MM-dd", Style::None, Style::None, "2019-03-03"},
            {"ja_JP@calendar=japanese", "yyyy", Style::None, Style::None, "2019"},
        };
        for (const FormatCase& c : cases) {
            // Set before the formatter is made, and the formatter is given no locale of its own,
            // so the device's locale is what is tested.
            Locale::setCurrentIdentifier(c.locale);
            EXPECT_EQ(formatterFor(c).stringFromDate(sunday), c.expected) << describe(c);
        }
        // The last row leaves a Japanese locale behind, and code after the table expects the
        // American one.
        Locale::setCurrentIdentifier("en_US");
    }
};

TEST_F(DateFormatterTest, PatternsAndStylesInTheDevicesLocale) {
    checkTable();
}

TEST_F(DateFormatterTest, TextsDoNotFollowTheCLibrarysLocale) {
    // Set before the first use of ICU in this process, whose own default locale comes from them.
    ScopedVariable all("LC_ALL", "de_DE.UTF-8");
    // Both variables get their old values back at the end of the test, this one first, since
    // locals are destroyed in reverse order.
    ScopedVariable lang("LANG", "de_DE.UTF-8");
    // The empty name makes the C library take its locale from the variables just set. If that
    // locale is not installed, the call changes nothing.
    std::setlocale(LC_ALL, "");
    checkTable();
    EXPECT_EQ(DateFormatter("MMM d, yyyy").dateFromString("Mar 3, 2019"), LocalDate(2019, 3, 3));
    // "C" is the locale every C program starts in. The scoped variables restore only the
    // environment, not a locale already taken from it.
    std::setlocale(LC_ALL, "C");
}

TEST_F(DateFormatterTest, AFixedLocaleOrZoneStaysWhateverTheDevice) {
    // German would write "09:05" for this style, so "9:05 AM" below shows that the formatter's own
    // locale wins over the device's.
    Locale::setCurrentIdentifier("de_DE");
    DateFormatter posix(Style::None, Style::Short);
    posix.setLocaleIdentifier("en_US_POSIX");
    EXPECT_EQ(posix.stringFromDate(sunday), "9:05 AM");
    EXPECT_EQ(posix.localeIdentifier(), "en_US_POSIX");

    DateFormatter gmt("HH:mm zzz");
    gmt.setLocaleIdentifier("en_US_POSIX");
    gmt.setTimeZoneName("GMT");
    // New York is five hours behind GMT in early March, so 09:05 there is 14:05 GMT.
    EXPECT_EQ(gmt.stringFromDate(sunday), "14:05 GMT");
    // An offset works as a zone name too: one hour east of GMT gives 15:05.
    gmt.setTimeZoneName("GMT+01:00");
    gmt.setPattern("HH:mm");
    EXPECT_EQ(gmt.stringFromDate(sunday), "15:05");
    // A text without a date is placed on 1 January 2000. Read one hour east of GMT, 15:05 is 14:05
    // GMT, which is 09:05 in New York on that day.
    EXPECT_EQ(gmt.dateFromString("15:05"), Date(LocalDate(2000, 1, 1, 9, 5).timeIntervalSince1970()));
}

TEST_F(DateFormatterTest, TheZoneFollowsTZAtEveryCall) {
    // Both formatters are made once, before any zone change, so the results below are right only
    // if the zone is looked up at each call and not kept from construction.
    const DateFormatter time("HH:mm");
    const DateFormatter day("MMM d, yyyy");
    EXPECT_EQ(time.stringFromDate(sunday), "09:05");
    {
        ScopedTimeZone berlin("Europe/Berlin");
        // 09:05 in New York is 14:05 GMT, and Berlin is one hour ahead of GMT in winter.
        EXPECT_EQ(time.stringFromDate(sunday), "15:05");
        EXPECT_EQ(day.dateFromString("Mar 3, 2019"), LocalDate(2019, 3, 3));
        // Summer time on the far side of the change: the zone's rules, not one offset.
        EXPECT_EQ(time.stringFromDate(LocalDate(2019, 7, 1, 12, 0)), "12:00");
    }
    {
        // A rule ICU cannot name takes the C library's offset.
        ScopedTimeZone posixRule("<+0330>-3:30");
        EXPECT_EQ(time.stringFromDate(sunday), "17:35");
        EXPECT_EQ(day.dateFromString("Mar 3, 2019"), LocalDate(2019, 3, 3));
    }
    {
        // The C library accepts a colon before a zone name; ICU's names have none. Tokyo is nine
        // hours ahead, so 14:05 GMT reads 23:05.
        ScopedTimeZone colon(":Asia/Tokyo");
        EXPECT_EQ(time.stringFromDate(sunday), "23:05");
    }
    {
        // Mexico dropped summer time in 2022, later than the zone data of some ICU releases:
        // the text must show the local time the rest of the system computes.
        ScopedTimeZone mexico("America/Mexico_City");
        const Date july = testsupport::UTCDate(2023, 7, 1, 18, 0);
        // Six hours behind GMT, 18:00 is 12:00. With summer time still applied it would read
        // 13:00.
        EXPECT_EQ(time.stringFromDate(july), "12:00");
        // Reading has to use the same offset as writing, or a date would move by an hour on its
        // way through a text.
        EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm").dateFromString("2023-07-01 12:00"), july);
        // In July 2019 summer time was still in force, so the same hour does read 13:00: the
        // correction must follow the date and not the zone alone.
        EXPECT_EQ(time.stringFromDate(testsupport::UTCDate(2019, 7, 1, 18, 0)), "13:00");
    }
    // With the scoped zones gone, the same formatter is back on the fixture's zone.
    EXPECT_EQ(time.stringFromDate(sunday), "09:05");
}

TEST_F(DateFormatterTest, ReadingIsStrict) {
    struct ParseCase {
        const char* locale;
        const char* pattern; // empty: the styles
        Style dateStyle;
        Style timeStyle;
        const char* text;
        // Empty when the text has to be refused.
        std::optional<Date> expected;
    };
    // A text that holds only a day is read as midnight at its start, in the local zone.
    const Date march3 = LocalDate(2019, 3, 3);
    // A text that holds only a time is read as that time on 1 January 2000.
    const Date nineOFive = LocalDate(2000, 1, 1, 9, 5);
    // Reading accepts an ordinary space, U+00A0 and U+202F before AM alike, whether the formatter
    // has a pattern or a style. Otherwise the whole text must match: a missing comma, a trailing
    // space or a further letter refuses it. "Feb 30, 2019" is refused, not carried over to 2
    // March, and so are hour 13 on a twelve-hour clock and "24:30".
    const std::vector<ParseCase> cases = {
        {"en_US", "MMM d, yyyy", Style::None, Style::None, "Mar 3, 2019", march3},
        {"en_US", "", Style::Medium, Style::None, "Mar 3, 2019", march3},
        {"en_GB", "", Style::Medium, Style::None, "3 Mar 2019", march3},
        {"de_DE", "", Style::Long, Style::None, "3. März 2019", march3},
        {"de_DE", "d MMMM yyyy", Style::None, Style::None, "3 März 2019", march3},
        {"en_US", "h:mm a", Style::None, Style::None, "9:05 AM", nineOFive},
        {"en_US", "h:mm a", Style::None, Style::None, "9:05\u202FAM", nineOFive},
        {"en_US", "", Style::None, Style::Short, "9:05 AM", nineOFive},
        {"en_US", "", Style::None, Style::Short, "9:05\u00A0AM", nineOFive},
        {"en_US", "", Style::None, Style::Short, "9:05\u202FAM", nineOFive},
        {"en_US", "h:mm a", Style::None, Style::None, "9:05 PM", LocalDate(2000, 1, 1, 21, 5)},
        // Not the pattern, or not a day.
        {"en_US", "MMM d, yyyy", Style::None, Style::None, "", std::nullopt},
        {"en_US", "MMM d, yyyy", Style::None, Style::None, "Mar 3 2019", std::nullopt},
        {"en_US", "MMM d, yyyy", Style::None, Style::None, "Mar 3, 2019 ", std::nullopt},
        {"en_US", "MMM d, yyyy", Style::None, Style::None, "Mar 3, 2019x", std::nullopt},
        {"en_US", "MMM d, yyyy", Style::None, Style::None, "3 Mar 2019", std::nullopt},
        {"en_US", "MMM d, yyyy", Style::None, Style::None, "Feb 30, 2019", std::nullopt},
        {"en_US", "MMM d, yyyy", Style::None, Style::None, "Mrz 3, 2019", std::nullopt},
        {"en_US", "h:mm a", Style::None, Style::None, "13:05 AM", std::nullopt},
        {"en_US", "h:mm a", Style::None, Style::None, "9:05", std::nullopt},
        {"en_US", "HH:mm", Style::None, Style::None, "24:30", std::nullopt},
        {"de_DE", "MMMM", Style::None, Style::None, "March", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        Locale::setCurrentIdentifier(c.locale);
        const DateFormatter f = *c.pattern ? DateFormatter(c.pattern) : DateFormatter(c.dateStyle, c.timeStyle);
        EXPECT_EQ(f.dateFromString(c.text), c.expected) << c.locale << " '" << c.pattern << "' reading '" << c.text << "'";
    }
    // Without a pattern or a style there is nothing to match and nothing to write: reading gives
    // no date and writing gives an empty text.
    EXPECT_EQ(DateFormatter().dateFromString("Mar 3, 2019"), std::nullopt);
    EXPECT_EQ(DateFormatter().stringFromDate(sunday), "");
}

TEST_F(DateFormatterTest, ADayWhoseMidnightIsSkippedReadsAsItsFirstMoment) {
    // São Paulo moved its clocks from 00:00 to 01:00 on 4 November 2018.
    ScopedTimeZone saoPaulo("America/Sao_Paulo");
    const DateFormatter day("MMM d, yyyy");
    // Local midnight does not exist on this day, so 01:00 is its first moment. A strict comparison
    // with 00:00 would wrongly refuse the day.
    EXPECT_EQ(day.dateFromString("Nov 4, 2018"), LocalDate(2018, 11, 4, 1, 0));
    // The moment must still fall on the 4th; one hour earlier would print as Nov 3.
    EXPECT_EQ(day.stringFromDate(*day.dateFromString("Nov 4, 2018")), "Nov 4, 2018");
    // Allowing for a skipped midnight must not let in a day that is not in the calendar, as
    // November has only 30.
    EXPECT_EQ(day.dateFromString("Nov 31, 2018"), std::nullopt);
    // The day after has an ordinary midnight again.
    EXPECT_EQ(day.dateFromString("Nov 5, 2018"), LocalDate(2018, 11, 5));
}

TEST_F(DateFormatterTest, NamesOfMonthsAndWeekdays) {
    DateFormatter english;
    english.setLocaleIdentifier("en_US");
    // The list begins with Sunday whatever day the locale's week begins on; the German list below
    // starts with "Sonntag" too, although firstWeekday for Germany is Monday.
    EXPECT_EQ(english.weekdayNames(),
              (std::vector<std::string>{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}));
    EXPECT_EQ(english.weekdayNames(Width::Abbreviated),
              (std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    // Narrow names are not unique, with two S and two T, so they can label a column but cannot
    // identify a day.
    EXPECT_EQ(english.weekdayNames(Width::Narrow, Context::Standalone),
              (std::vector<std::string>{"S", "M", "T", "W", "T", "F", "S"}));
    const auto months = english.monthNames();
    // Guards the index and front() used on the next lines.
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front(), "January");
    EXPECT_EQ(months[2], "March");
    // Months count from zero, so index 8 is September.
    EXPECT_EQ(english.monthNames(Width::Abbreviated)[8], "Sep");
    EXPECT_EQ(english.amSymbol(), "AM");
    EXPECT_EQ(english.pmSymbol(), "PM");

    DateFormatter german;
    german.setLocaleIdentifier("de_DE");
    EXPECT_EQ(german.weekdayNames().front(), "Sonntag");
    EXPECT_EQ(german.weekdayNames()[1], "Montag");
    EXPECT_EQ(german.monthNames()[2], "März");

    // Where a language declines month names, the form inside a date and the one standing alone
    // differ.
    DateFormatter russian;
    russian.setLocaleIdentifier("ru_RU");
    // "марта" is the genitive used after a day number, "март" the nominative used in a title.
    EXPECT_EQ(russian.monthNames(Width::Wide, Context::Format)[2], "марта");
    EXPECT_EQ(russian.monthNames(Width::Wide, Context::Standalone)[2], "март");
    russian.setPattern("d MMMM");
    EXPECT_EQ(russian.stringFromDate(sunday), "3 марта");
    // The letter L asks for the standalone form and M for the form inside a date, so the pattern
    // and not the formatter makes the choice.
    russian.setPattern("LLLL");
    EXPECT_EQ(russian.stringFromDate(sunday), "март");
}

TEST_F(DateFormatterTest, TheDevicesLocaleJoinsThePreferredLanguageAndTheRegion) {
    auto& defaults = foundation::UserDefaults::standard();
    struct Case {
        // Set through the current locale; its language part counts only when no preferred
        // languages are stored.
        const char* region; // the current locale
        std::vector<std::string> languages;
        const char* identifier;
        // Counted from 1 for Sunday, so 2 is Monday.
        int firstWeekday;
        const char* sunday;
    };
    // The language comes from the first entry of the list and the region from the current locale:
    // "de-DE" with en_US gives de_US, with German names and an American week that begins on
    // Sunday. The script is kept, as in zh_Hans_GB. When the current locale has no region, as with
    // plain "de", the language's own is used, giving fr_CA.
    const std::vector<Case> cases = {
        {"en_US", {}, "en_US", 1, "Sunday"},
        {"de_DE", {}, "de_DE", 2, "Sonntag"},
        {"en_GB", {}, "en_GB", 2, "Sunday"},
        {"en_US", {"de-DE", "en-US"}, "de_US", 1, "Sonntag"},
        {"de_DE", {"en"}, "en_DE", 2, "Sunday"},
        {"en_GB", {"zh-Hans-CN"}, "zh_Hans_GB", 2, "星期日"},
        {"de", {"fr-CA"}, "fr_CA", 1, "dimanche"},
    };
    for (const Case& c : cases) {
        Locale::setCurrentIdentifier(c.region);
        // An empty list means no setting at all, so the key is removed rather than stored empty;
        // the previous row's list must not carry over either.
        if (c.languages.empty())
            defaults.removeObjectForKey("AppleLanguages");
        else
            defaults.setObject("AppleLanguages", c.languages);
        // Made after both settings are in place, with no locale of its own.
        const DateFormatter device("EEEE");
        EXPECT_EQ(DateFormatter::deviceLocaleIdentifier(), c.identifier) << c.region;
        EXPECT_EQ(device.firstWeekday(), c.firstWeekday) << c.identifier;
        EXPECT_EQ(device.stringFromDate(sunday), c.sunday) << c.identifier;
    }
}

// Nothing chosen in the defaults: dates, times and the week follow the desktop's time formats
// as the C library resolves them (LC_ALL, LC_TIME, LANG), whatever language its texts are in.
TEST_F(DateFormatterTest, TheDevicesLocaleIsTheDesktopsTimeFormats) {
    foundation::UserDefaults::standard().removeObjectForKey("AppleLanguages");
    struct Case {
        const char* what;
        // Fields not named in a row keep their defaults, so a row shows only the variables it is
        // about.
        testsupport::DesktopLanguages desktop;
        const char* identifier;
        // Expected separately because the language of the texts may differ from the one dates are
        // written in.
        const char* language; // Locale::currentIdentifier: the texts'
        const char* month;
        int firstWeekday;
        const char* date;
        const char* time;
    };
    // LC_ALL wins over LC_TIME, and LC_TIME over LANG. Messages set to German change the texts but
    // leave dates American, and a LANGUAGE list changes neither identifier. The "C" locale names
    // no region, so dates then fall back to en_US, as they do with nothing set.
    const Case cases[] = {
        {"English texts, German formats",
         {.lcTime = "de_DE.UTF-8", .lcNumeric = "de_DE.UTF-8", .lang = "en_US.UTF-8"},
         "de_DE", "en_US", "März 2024", 2, "01.03.2024", "19:05"},
        {"German texts, English formats",
         {.lcTime = "en_US.UTF-8", .lcNumeric = "en_US.UTF-8", .lang = "de_DE.UTF-8"},
         "en_US", "de_DE", "March 2024", 1, "Mar 1, 2024", "7:05 PM"},
        {"German messages alone", {.lcMessages = "de_DE.UTF-8", .lang = "en_US.UTF-8"},
         "en_US", "de_DE", "March 2024", 1, "Mar 1, 2024", "7:05 PM"},
        {"plain German", {.lang = "de_DE.UTF-8"}, "de_DE", "de_DE", "März 2024", 2, "01.03.2024", "19:05"},
        {"plain English", {.lang = "en_US.UTF-8"}, "en_US", "en_US", "March 2024", 1, "Mar 1, 2024", "7:05 PM"},
        {"British formats", {.lcTime = "en_GB.UTF-8", .lang = "de_DE.UTF-8"},
         "en_GB", "de_DE", "March 2024", 2, "1 Mar 2024", "19:05"},
        {"LC_ALL over LC_TIME", {.lcAll = "de_DE.UTF-8", .lcTime = "en_US.UTF-8", .lang = "en_US.UTF-8"},
         "de_DE", "de_DE", "März 2024", 2, "01.03.2024", "19:05"},
        {"the texts' language list", {.language = "fr", .lang = "en_US.UTF-8"},
         "en_US", "en_US", "March 2024", 1, "Mar 1, 2024", "7:05 PM"},
        {"C formats", {.lcTime = "C", .lang = "de_DE.UTF-8"}, "en_US", "de_DE", "March 2024", 1, "Mar 1, 2024", "7:05 PM"},
        {"nothing set", {}, "en_US", "en_US", "March 2024", 1, "Mar 1, 2024", "7:05 PM"},
    };
    // An evening hour separates "19:05" from "7:05 PM", and a day that differs from the month
    // shows which of them is written first.
    const foundation::Date evening = testsupport::LocalDate(2024, 3, 1, 19, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass of the loop, so each row begins from the surrounding environment and
        // not from the previous row's variables.
        testsupport::ScopedDesktopLanguages desktop(c.desktop);
        // Drops an identifier chosen earlier, which would otherwise hide the variables just set.
        Locale::reset();
        EXPECT_EQ(DateFormatter::deviceLocaleIdentifier(), c.identifier);
        EXPECT_EQ(Locale::currentIdentifier(), c.language);
        EXPECT_EQ(DateFormatter("MMMM yyyy").stringFromDate(evening), c.month);
        EXPECT_EQ(DateFormatter().firstWeekday(), c.firstWeekday);
        EXPECT_EQ(DateFormatter(Style::Medium, Style::None).stringFromDate(evening), c.date);
        EXPECT_EQ(DateFormatter(Style::None, Style::Short).stringFromDate(evening), c.time);
    }
    Locale::reset();
}

// Languages chosen in the defaults are the phone's own setting: they name the language of
// dates, the desktop's time formats the region.
TEST_F(DateFormatterTest, AChosenLanguageTakesTheRegionOfTheDesktopsTimeFormats) {
    // The American texts are there to be overruled: neither their language nor their region
    // appears in the expected de_GB.
    testsupport::ScopedDesktopLanguages desktop({.lcTime = "en_GB.UTF-8", .lang = "en_US.UTF-8"});
    Locale::reset();
    foundation::UserDefaults::standard().setObject("AppleLanguages", std::vector<std::string>{"de-DE"});
    // "de" comes from the stored language and "GB" from the time formats; the DE in "de-DE" is not
    // used.
    EXPECT_EQ(DateFormatter::deviceLocaleIdentifier(), "de_GB");
    // Taken out again, as the stored language would go on deciding how dates are written.
    foundation::UserDefaults::standard().removeObjectForKey("AppleLanguages");
    Locale::reset();
}

// ---- The locale library's own answers, as the reference ------------------------------------

std::u16string utf16(const std::string& text) { return foundation::utf16FromUtf8(text).value_or(std::u16string()); }

// The length counts UTF-16 units, as ICU returns it. Malformed text becomes a visible marker, so a
// comparison fails with a readable message.
std::string utf8(const char16_t* text, int32_t length) {
    return foundation::utf8FromUtf16({text, static_cast<std::size_t>(length)}).value_or("<malformed>");
}

// The two byte sequences are U+202F and U+00A0 in UTF-8. Each match shrinks to one byte, and the
// search goes on just behind it.
std::string withPlainSpaces(std::string text) {
    for (const std::string space : {"\xE2\x80\xAF", "\xC2\xA0"})
        for (auto at = text.find(space); at != std::string::npos; at = text.find(space, at + 1)) text.replace(at, space.size(), " ");
    return text;
}

// The same for UTF-16, where both characters take a single unit, so they can be replaced in place
// without changing the length.
std::u16string withPlainSpaces(std::u16string text) {
    for (char16_t& c : text)
        if (c == u'\u202F' || c == u'\u00A0') c = u' ';
    return text;
}

// A formatter of the locale library made as the application's are: Gregorian, the pattern's
// no-break spaces made plain.
struct Reference {
    // Owned by this object and closed in the destructor. Copying is deleted because two owners
    // would close the same handle twice.
    UDateFormat* format = nullptr;
    // With a pattern the formatter is opened on it directly. Otherwise it is opened on the date
    // style, and its pattern is read back, given plain spaces and applied again. A refusal by ICU
    // is reported as a test failure with the locale and pattern.
    Reference(const std::string& locale, const std::string& pattern, Style dateStyle) {
        // The keyword overrides the calendar a locale would use by default, such as the Buddhist
        // one for th_TH, whose year for 2019 is 2562.
        const std::string id = locale + "@calendar=gregorian";
        // Must match the fixture's zone, or dates near midnight would fall on another day. The -1
        // passed with it tells ICU that the text ends with a zero.
        const std::u16string zone = u"America/New_York";
        UErrorCode status = U_ZERO_ERROR;
        if (!pattern.empty()) {
            const std::u16string p = utf16(pattern);
            format = udat_open(UDAT_PATTERN, UDAT_PATTERN, id.c_str(), zone.data(), -1, p.data(), int32_t(p.size()), &status);
        } else {
            // None ends up as the full style here, but it is only passed together with a pattern,
            // which takes the other branch.
            const UDateFormatStyle style = dateStyle == Style::Short    ? UDAT_SHORT
                                           : dateStyle == Style::Medium ? UDAT_MEDIUM
                                           : dateStyle == Style::Long   ? UDAT_LONG
                                                                        : UDAT_FULL;
            // ICU takes the time style first and the date style second, so UDAT_NONE means no
            // time.
            format = udat_open(UDAT_NONE, style, id.c_str(), zone.data(), -1, nullptr, 0, &status);
            char16_t buffer[256];
            // ICU calls return without acting when the status already holds a failure, so one
            // check at the end covers the calls that share it.
            const int32_t length = udat_toPattern(format, false, buffer, 256, &status);
            const std::u16string plain = withPlainSpaces(std::u16string(buffer, std::size_t(length)));
            udat_applyPattern(format, false, plain.data(), int32_t(plain.size()));
        }
        if (U_FAILURE(status)) ADD_FAILURE() << "the locale library refused " << id << " " << pattern;
    }
    ~Reference() { udat_close(format); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    std::string text(Date date) const {
        char16_t buffer[256];
        UErrorCode status = U_ZERO_ERROR;
        // ICU counts milliseconds since 1970 and Date gives seconds, hence the factor of 1000.
        const int32_t length = udat_format(format, date.timeIntervalSince1970() * 1000.0, buffer, 256, nullptr, &status);
        // Spaces are made plain once more, because names and quoted text from the locale's data
        // may bring no-break spaces of their own.
        return U_SUCCESS(status) ? withPlainSpaces(utf8(buffer, length)) : "<failed>";
    }
    // Reads the names from index first to the end of ICU's list. Months start at 0. Weekdays start
    // at 1, because ICU numbers Sunday as 1 and leaves slot 0 unused.
    std::vector<std::string> symbols(UDateFormatSymbolType type, int32_t first) const {
        std::vector<std::string> out;
        for (int32_t i = first; i < udat_countSymbols(format, type); ++i) {
            char16_t buffer[128];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = udat_getSymbols(format, type, i, buffer, 128, &status);
            out.push_back(withPlainSpaces(utf8(buffer, length)));
        }
        return out;
    }
};

// Asks ICU's calendar directly, with 1 for Sunday as in firstWeekday. The zone has no bearing on
// which day a week begins with, so GMT will do.
int referenceFirstWeekday(const std::string& locale) {
    const std::string id = locale + "@calendar=gregorian";
    UErrorCode status = U_ZERO_ERROR;
    UCalendar* calendar = ucal_open(u"GMT", -1, id.c_str(), UCAL_GREGORIAN, &status);
    const int first = ucal_getAttribute(calendar, UCAL_FIRST_DAY_OF_WEEK);
    ucal_close(calendar);
    return first;
}

// Every locale the library knows, with the patterns and styles the screens use and the names of
// the week and the year: the application writes what the library writes, whichever way it
// takes to get there.
TEST_F(DateFormatterTest, EveryLocaleWritesAsTheLocaleLibraryDoes) {
    // Covers long, short and one-letter names, numbers with and without padding, and quoting: two
    // quotes in a row stand for one, inside quoted text and outside it. The pattern with an
    // unclosed quote must also come out as ICU writes it.
    const std::vector<std::string> patterns = {"MMMM yyyy", "MMM d, yyyy", "EEE MMM d", "EEEE", "d MMMM y", "LLLL", "yy",
                                               "M/d/yy",    "dd.MM.y",     "EEEEE",     "ccc",  "h:mm a",   "MMMMM d",
                                               // quoted text, a quote, and a quote left open
                                               "d 'de' MMMM", "'o''clock' d", "MMM ''yy", "d 'MMM"};
    const std::vector<Style> styles = {Style::Short, Style::Medium, Style::Long, Style::Full};
    // A day of each month length, a day in summer time, the last day of a year, a leap day.
    const std::vector<Date> dates = {LocalDate(2018, 4, 2, 9), LocalDate(2019, 7, 31, 23, 59), LocalDate(2020, 2, 29, 0, 0),
                                     LocalDate(2001, 12, 31, 12), LocalDate(1999, 9, 9, 3)};
    // ICU keeps the names used inside a date and the standalone ones as separate symbol types, so
    // each width is paired with its type twice.
    const std::vector<std::pair<Width, UDateFormatSymbolType>> monthTypes = {
        {Width::Wide, UDAT_MONTHS}, {Width::Abbreviated, UDAT_SHORT_MONTHS}, {Width::Narrow, UDAT_NARROW_MONTHS}};
    const std::vector<std::pair<Width, UDateFormatSymbolType>> standaloneMonthTypes = {
        {Width::Wide, UDAT_STANDALONE_MONTHS}, {Width::Abbreviated, UDAT_STANDALONE_SHORT_MONTHS},
        {Width::Narrow, UDAT_STANDALONE_NARROW_MONTHS}};
    const std::vector<std::pair<Width, UDateFormatSymbolType>> weekdayTypes = {
        {Width::Wide, UDAT_WEEKDAYS}, {Width::Abbreviated, UDAT_SHORT_WEEKDAYS}, {Width::Narrow, UDAT_NARROW_WEEKDAYS}};
    const std::vector<std::pair<Width, UDateFormatSymbolType>> standaloneWeekdayTypes = {
        {Width::Wide, UDAT_STANDALONE_WEEKDAYS}, {Width::Abbreviated, UDAT_STANDALONE_SHORT_WEEKDAYS},
        {Width::Narrow, UDAT_STANDALONE_NARROW_WEEKDAYS}};
    const int32_t count = uloc_countAvailable();
    // With ICU's data missing the list could be empty, and the loop would then pass without having
    // compared anything.
    ASSERT_GT(count, 100);
    for (int32_t i = 0; i < count; ++i) {
        const std::string locale = uloc_getAvailable(i);
        // One formatter goes through all patterns and styles of a locale, so anything kept from an
        // earlier setting would show up as a wrong text in a later one.
        DateFormatter formatter;
        formatter.setLocaleIdentifier(locale);
        for (const std::string& pattern : patterns) {
            const Reference reference(locale, pattern, Style::None);
            formatter.setPattern(pattern);
            // 17 patterns on 5 dates make 85 comparisons for each locale; the styles add 4 times
            // 5, so 20 more.
            for (const Date date : dates) EXPECT_EQ(formatter.stringFromDate(date), reference.text(date)) << locale << " " << pattern;
        }
        for (const Style style : styles) {
            const Reference reference(locale, "", style);
            // The last pattern is still set when the first style arrives, so setting a style has
            // to replace the pattern.
            formatter.setDateStyle(style);
            formatter.setTimeStyle(Style::None);
            for (const Date date : dates)
                EXPECT_EQ(formatter.stringFromDate(date), reference.text(date)) << locale << " style " << int(style);
        }
        // The pattern serves only to open the handle; the names read from it belong to the locale.
        const Reference names(locale, "d", Style::None);
        for (const auto& [width, type] : monthTypes) EXPECT_EQ(formatter.monthNames(width), names.symbols(type, 0)) << locale;
        for (const auto& [width, type] : standaloneMonthTypes)
            EXPECT_EQ(formatter.monthNames(width, Context::Standalone), names.symbols(type, 0)) << locale;
        // Starts at 1 so that Sunday comes first on both sides; starting at 0 would add the unused
        // entry.
        for (const auto& [width, type] : weekdayTypes) EXPECT_EQ(formatter.weekdayNames(width), names.symbols(type, 1)) << locale;
        for (const auto& [width, type] : standaloneWeekdayTypes)
            EXPECT_EQ(formatter.weekdayNames(width, Context::Standalone), names.symbols(type, 1)) << locale;
        EXPECT_EQ(formatter.firstWeekday(), referenceFirstWeekday(locale)) << locale;
    }
}

// Walks through the libraries loaded in this process. A non-zero answer from the callback ends the
// walk and becomes the result. The name is matched in part, so the folder and the version number
// at its end do not matter.
bool dateFormattingLibraryLoaded() {
    return dl_iterate_phdr([](dl_phdr_info* info, std::size_t, void*) { return std::strstr(info->dlpi_name, "libicui18n") ? 1 : 0; },
                           nullptr) != 0;
}

// The calendar's first open (a month's title, its weekday initials, the locale's first weekday,
// each day's medium date) and a note's title need the locale's data, not the library's whole
// date-formatting engine, whose loading and set-up was most of a first open. In a fresh process:
// the library is loaded on first use.
TEST(DateFormatterSetUpTest, AMonthsTextsLeaveTheDateFormattingLibraryUnloaded) {
    // The flag belongs to the whole process, so the old value is kept and put back at the end.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // This style starts the test program afresh for the child, while a plain fork would inherit
    // every library the earlier tests had loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process that has not used the library yet
    // The child reports through its exit code: 0 when the library stayed unloaded, 1 when the
    // texts loaded it, 2 when it was there from the start and nothing can be learned, 3 when a
    // text or list was wrong. Only 0 and 2 pass. There is no fixture here, so the child sets the
    // zone itself.
    EXPECT_EXIT(
        {
            if (dateFormattingLibraryLoaded()) _exit(2); // linked as usual: nothing to see
            const ScopedTimeZone zone("America/New_York");
            int wrong = 0;
            for (const char* locale : {"en_US", "de_DE", "fr_FR", "ru_RU", "ja_JP", "pt_BR", "en_GB"}) {
                DateFormatter formatter("MMMM yyyy");
                formatter.setLocaleIdentifier(locale);
                // Adds one when the text is empty. Without these checks, a formatter that wrote
                // nothing would pass by never needing the library.
                wrong += formatter.stringFromDate(LocalDate(2018, 4, 2, 9)).empty();
                wrong += formatter.weekdayNames(Width::Narrow, Context::Standalone).size() != 7;
                // Weekdays count from 1, so anything below that is not a day.
                wrong += formatter.firstWeekday() < 1;
                // Turns the same formatter from the month's title to the medium date, the other
                // kind of text the calendar needs.
                formatter.setDateStyle(Style::Medium);
                wrong += formatter.stringFromDate(LocalDate(2018, 4, 2, 9)).empty();
            }
            _exit(wrong ? 3 : dateFormattingLibraryLoaded() ? 1 : 0);
        },
        [](int status) { return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2); }, "");
    // Restored so that death tests running later in this process keep the style they were started
    // with.
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
