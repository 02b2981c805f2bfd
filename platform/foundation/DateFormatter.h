#pragma once
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace foundation {

// Dates written and read for people, over ICU: a fixed pattern ("h:mm a", "EEEE", "MMM d, yyyy")
// or a date style and a time style, in a locale and a time zone. The calendar is always
// Gregorian, whatever the locale prefers.
//
// Unless fixed, the locale is the device's (see deviceLocaleIdentifier) and the zone follows TZ,
// both read again at every call, so a test may change either between two calls. Texts never
// depend on the C library's current locale (setlocale). No-break spaces that some locales put
// before AM/PM are written as plain spaces, and both are read.
//
// A formatter is a small value; the ICU objects behind it are cached per thread by locale,
// pattern or styles, and zone, so a screen may format every row of a table with a fresh one.
class DateFormatter {
public:
    enum class Style { None, Short, Medium, Long, Full };
    // Names: "Sunday", "Sun", "S".
    enum class Width { Wide, Abbreviated, Narrow };
    // The form inside a date ("3. März") or standing alone, as a column header or a picker row
    // ("März"); most locales write both alike.
    enum class Context { Format, Standalone };

    DateFormatter() = default; // neither pattern nor styles: writes "" and reads nothing
    explicit DateFormatter(std::string pattern);
    DateFormatter(Style dateStyle, Style timeStyle);

    // ---- What is written -------------------------------------------------------------------
    // A pattern replaces the styles and a style replaces the pattern.
    void setPattern(std::string pattern);
    const std::string& pattern() const { return pattern_; }
    void setDateStyle(Style style);
    void setTimeStyle(Style style);
    Style dateStyle() const { return dateStyle_; }
    Style timeStyle() const { return timeStyle_; }

    // "" (the default) is the device's locale; a fixed one such as "en_US_POSIX" stays.
    void setLocaleIdentifier(std::string identifier) { localeIdentifier_ = std::move(identifier); }
    // The locale in use now.
    std::string localeIdentifier() const;
    // "" (the default) follows TZ; otherwise a zone name ("Europe/Berlin", "GMT", "GMT+01:00").
    // An unknown name reads as GMT.
    void setTimeZoneName(std::string name) { timeZoneName_ = std::move(name); }
    const std::string& timeZoneName() const { return timeZoneName_; }

    // ---- Writing and reading ---------------------------------------------------------------
    std::string stringFromDate(Date date) const;
    // Strict: the whole text must match the pattern and name an existing moment; otherwise none.
    // Fields the pattern lacks come from 1 January 2000, 00:00 local. A day whose local
    // midnight is skipped gives its first moment.
    OptionalDate dateFromString(const std::string& text) const;

    // ---- Names and the week of the locale --------------------------------------------------
    std::vector<std::string> monthNames(Width width = Width::Wide, Context context = Context::Format) const;
    // Seven names, Sunday first (index = weekday - 1), whatever the first weekday is.
    std::vector<std::string> weekdayNames(Width width = Width::Wide, Context context = Context::Format) const;
    // The locale's own pattern for the fields of a skeleton, in its order and with its
    // punctuation: "yMMMMd" is "MMMM d, y" in English and "d. MMMM y" in German; "jmm" (the
    // locale's preferred hour) is "h:mm a" or "HH:mm".
    std::string patternForSkeleton(const std::string& skeleton) const;
    std::string amSymbol() const;
    std::string pmSymbol() const;
    // The first column of a month grid in the locale's region: 1 Sunday ... 7 Saturday.
    int firstWeekday() const;

    // The device's locale: the desktop's time formats (Locale::identifier(Category::Time)), as
    // the C library writes dates. Languages chosen in the defaults (Locale::chosenLanguages) are
    // the phone's own setting: the first of them with the region of those formats, as a phone
    // combines its language and region settings ("de" in the United States reads "de_US").
    static std::string deviceLocaleIdentifier();
    // One-off texts in the device's locale and zone.
    static std::string localizedString(Date date, Style dateStyle, Style timeStyle);

private:
    std::string pattern_;
    Style dateStyle_ = Style::None;
    Style timeStyle_ = Style::None;
    std::string localeIdentifier_;
    std::string timeZoneName_;
};

} // namespace foundation
