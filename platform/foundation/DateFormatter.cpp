#include "platform/foundation/DateFormatter.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"

namespace foundation {
namespace {

constexpr const char* kPreferredLanguagesKey = "AppleLanguages";
constexpr std::size_t kMaxCachedFormatters = 64;
constexpr std::size_t kMaxCachedZones = 16;

// The locale library is loaded on first use: the code keeps to its functions and its classes'
// own functions, never an address of their data (a class's type information, or its table of
// functions that an object made here holds), which the program would need before loading it.

// Text the locale library cannot take, or gives back malformed, reads as empty.
std::string toUTF8(const char16_t* text, int32_t length) {
    return utf8FromUtf16({text, static_cast<std::size_t>(length)}).value_or(std::string());
}

std::string toUTF8(const icu::UnicodeString& text) { return toUTF8(text.getBuffer(), text.length()); }

std::u16string toUTF16(const std::string& text) { return utf16FromUtf8(text).value_or(std::u16string()); }

int32_t lengthOf(const std::u16string& text) { return static_cast<int32_t>(text.size()); }

// What an ICU function writes into a buffer: asked again with the room it says it needs.
template <class Write>
std::u16string written(Write write) {
    std::u16string out(64, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = write(out.data(), lengthOf(out), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = write(out.data(), lengthOf(out), &status);
    }
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// U+202F and U+00A0 (what newer locale data puts before AM/PM) as plain spaces: the
// application's texts and its readers expect "9:05 AM".
std::string plainSpaces(std::string text) {
    static const std::string narrow = "\xE2\x80\xAF", noBreak = "\xC2\xA0";
    for (const std::string* space : {&narrow, &noBreak})
        for (auto at = text.find(*space); at != std::string::npos; at = text.find(*space, at + 1))
            text.replace(at, space->size(), " ");
    return text;
}

std::u16string plainSpaces(std::u16string text) {
    for (char16_t& c : text)
        if (c == u'\u202F' || c == u'\u00A0') c = u' ';
    return text;
}

icu::Locale icuLocale(const std::string& identifier) {
    std::string id = identifier;
    for (char& c : id)
        if (c == '-') c = '_';
    icu::Locale locale = icu::Locale::createCanonical(id.c_str());
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    return locale;
}

// ---- Time zones --------------------------------------------------------------------------

bool icuKnowsZone(const std::string& name) {
    const std::u16string id = toUTF16(name);
    UBool isSystem = false;
    const std::u16string canonical = written([&](char16_t* out, int32_t room, UErrorCode* status) {
        return ucal_getCanonicalTimeZoneID(id.data(), lengthOf(id), out, room, &isSystem, status);
    });
    return !canonical.empty() && isSystem;
}

std::string hostZoneName() {
    static const std::string name = [] {
        const std::u16string id =
            written([](char16_t* out, int32_t room, UErrorCode* status) { return ucal_getHostTimeZone(out, room, status); });
        return toUTF8(id.data(), lengthOf(id));
    }();
    return name;
}

long libcOffset(double at) {
    const std::time_t t = static_cast<std::time_t>(std::floor(at));
    std::tm fields{};
    localtime_r(&t, &fields);
    return fields.tm_gmtoff;
}

// The libc offset at `at` as an ICU custom zone ("GMT+03:30").
std::string fixedOffsetZone(double at) {
    const long offset = libcOffset(at);
    const long minutes = std::labs(offset) / 60;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "GMT%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return buffer;
}

// The offset ICU gives the zone at `at`; none for a zone ICU does not know.
std::optional<long> icuOffset(const std::string& name, double at) {
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::TimeZone>> zones;
    auto found = zones.find(name);
    if (found == zones.end()) {
        std::unique_ptr<icu::TimeZone> zone;
        if (icuKnowsZone(name)) zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
        if (zones.size() >= kMaxCachedZones) zones.clear();
        found = zones.emplace(name, std::move(zone)).first;
    }
    if (!found->second) return std::nullopt;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    found->second->getOffset(at * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return std::nullopt;
    return (raw + dst) / 1000;
}

// The ICU zone of the formatter at `at` (seconds since 1970). TZ is read at every call because
// ICU keeps its own default zone, which would miss a change of TZ. Local time is the C
// library's everywhere else, so its offset decides: the zone keeps its name (for "zzzz" and the
// full time style) where ICU agrees, and becomes a bare offset where ICU cannot name the zone (a
// POSIX rule such as "<+0330>-3:30") or its own zone data is older than the system's.
std::string zoneName(const std::string& fixed, double at) {
    if (!fixed.empty()) return fixed;
    const char* tz = std::getenv("TZ");
    std::string name;
    if (!tz) {
        name = hostZoneName();
    } else {
        name = tz;
        if (name.empty()) name = "UTC"; // what the C library makes of an empty TZ
        if (name.front() == ':') name.erase(0, 1);
    }
    return icuOffset(name, at) == libcOffset(at) ? name : fixedOffsetZone(at);
}

// ---- Formatters --------------------------------------------------------------------------

UDateFormatStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
    case DateFormatter::Style::None: return UDAT_NONE;
    case DateFormatter::Style::Short: return UDAT_SHORT;
    case DateFormatter::Style::Medium: return UDAT_MEDIUM;
    case DateFormatter::Style::Long: return UDAT_LONG;
    case DateFormatter::Style::Full: return UDAT_FULL;
    }
    return UDAT_NONE;
}

struct Request {
    std::string locale;
    std::string pattern;
    DateFormatter::Style dateStyle;
    DateFormatter::Style timeStyle;
    std::string zone;

    std::string key() const {
        std::string k = locale + '\n' + zone + '\n';
        if (pattern.empty())
            k += std::to_string(static_cast<int>(dateStyle)) + ',' + std::to_string(static_cast<int>(timeStyle));
        else
            k += 'p' + pattern;
        return k;
    }
};

struct CloseFormat {
    void operator()(UDateFormat* format) const { udat_close(format); }
};
using Format = std::unique_ptr<UDateFormat, CloseFormat>;
struct CloseCalendar {
    void operator()(UCalendar* calendar) const { ucal_close(calendar); }
};

Format makeFormatter(const Request& request) {
    const icu::Locale locale = icuLocale(request.locale);
    const std::u16string zone = toUTF16(request.zone);
    UErrorCode status = U_ZERO_ERROR;
    Format format;
    if (!request.pattern.empty()) {
        const std::u16string pattern = toUTF16(request.pattern);
        format.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.getName(), zone.data(), lengthOf(zone), pattern.data(),
                               lengthOf(pattern), &status));
    } else {
        format.reset(udat_open(icuStyle(request.timeStyle), icuStyle(request.dateStyle), locale.getName(), zone.data(),
                               lengthOf(zone), nullptr, 0, &status));
    }
    if (!format || U_FAILURE(status)) return nullptr;
    // The styles' own patterns may hold no-break spaces; plain ones make the written text plain
    // and let the reader accept what people type.
    const std::u16string pattern = plainSpaces(written([&](char16_t* out, int32_t room, UErrorCode* status) {
        return udat_toPattern(format.get(), false, out, room, status);
    }));
    udat_applyPattern(format.get(), false, pattern.data(), lengthOf(pattern));
    udat_setLenient(format.get(), false);
    udat_setBooleanAttribute(format.get(), UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, &status);
    udat_setBooleanAttribute(format.get(), UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, &status);
    return format;
}

// ICU formatters are costly to make and not safe to share between threads: one cache a thread.
UDateFormat* formatter(const Request& request) {
    thread_local std::unordered_map<std::string, Format> cache;
    const std::string key = request.key();
    if (auto found = cache.find(key); found != cache.end()) return found->second.get();
    if (cache.size() >= kMaxCachedFormatters) cache.clear();
    auto made = makeFormatter(request);
    return (cache[key] = std::move(made)).get();
}

double toSeconds(UDate millis) { return millis / 1000.0; }
UDate toMillis(Date date) { return date.timeIntervalSince1970() * 1000.0; }

// Reads `text` with `format` into a calendar that starts at 1 January 2000, 00:00; none unless
// the whole text matched. `lenient` lets a skipped local time move to the next valid one.
std::u16string formatted(const UDateFormat* format, UDate at) {
    return written([&](char16_t* out, int32_t room, UErrorCode* status) {
        return udat_format(format, at, out, room, nullptr, status);
    });
}

OptionalDate parse(const UDateFormat* format, const std::u16string& text, bool lenient) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCalendar, CloseCalendar> calendar(ucal_clone(udat_getCalendar(format), &status));
    if (U_FAILURE(status) || !calendar) return std::nullopt;
    ucal_setAttribute(calendar.get(), UCAL_LENIENT, lenient);
    ucal_setAttribute(calendar.get(), UCAL_SKIPPED_WALL_TIME, UCAL_WALLTIME_NEXT_VALID);
    ucal_clear(calendar.get());
    ucal_setDateTime(calendar.get(), 2000, UCAL_JANUARY, 1, 0, 0, 0, &status);
    int32_t position = 0;
    udat_parseCalendar(format, calendar.get(), text.data(), lengthOf(text), &position, &status);
    if (U_FAILURE(status) || position != lengthOf(text)) return std::nullopt;
    const UDate millis = ucal_getMillis(calendar.get(), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return Date(toSeconds(millis));
}

OptionalDate parseWhole(const UDateFormat* format, const std::string& text) {
    const std::u16string input = plainSpaces(toUTF16(text));
    if (input.empty()) return std::nullopt;
    if (auto date = parse(format, input, false)) return date;
    // A strict calendar refuses a day whose local midnight is skipped; a lenient one would also
    // take 30 February as 2 March. Lenient, then, but only when the result writes back as the
    // text did.
    auto date = parse(format, input, true);
    if (!date) return std::nullopt;
    if (plainSpaces(formatted(format, toMillis(*date))) != input) return std::nullopt;
    return date;
}

} // namespace

// ---- DateFormatter -----------------------------------------------------------------------

DateFormatter::DateFormatter(std::string pattern) : pattern_(std::move(pattern)) {}

DateFormatter::DateFormatter(Style dateStyle, Style timeStyle) : dateStyle_(dateStyle), timeStyle_(timeStyle) {}

void DateFormatter::setPattern(std::string pattern) {
    pattern_ = std::move(pattern);
    dateStyle_ = timeStyle_ = Style::None;
}

void DateFormatter::setDateStyle(Style style) {
    pattern_.clear();
    dateStyle_ = style;
}

void DateFormatter::setTimeStyle(Style style) {
    pattern_.clear();
    timeStyle_ = style;
}

std::string DateFormatter::localeIdentifier() const {
    return localeIdentifier_.empty() ? deviceLocaleIdentifier() : localeIdentifier_;
}

std::string DateFormatter::stringFromDate(Date date) const {
    if (pattern_.empty() && dateStyle_ == Style::None && timeStyle_ == Style::None) return {};
    const Request request{localeIdentifier(), pattern_, dateStyle_, timeStyle_,
                          zoneName(timeZoneName_, date.timeIntervalSince1970())};
    const UDateFormat* format = formatter(request);
    if (!format) return {};
    const std::u16string out = formatted(format, toMillis(date));
    return plainSpaces(toUTF8(out.data(), lengthOf(out)));
}

OptionalDate DateFormatter::dateFromString(const std::string& text) const {
    if (pattern_.empty() && dateStyle_ == Style::None && timeStyle_ == Style::None) return std::nullopt;
    Request request{localeIdentifier(), pattern_, dateStyle_, timeStyle_,
                    zoneName(timeZoneName_, Clock::now().timeIntervalSince1970())};
    const UDateFormat* format = formatter(request);
    if (!format) return std::nullopt;
    OptionalDate date = parseWhole(format, text);
    // A zone taken from the C library's offset holds for one moment: read again with the
    // offset in force at the date found.
    if (date && timeZoneName_.empty()) {
        const std::string there = zoneName(timeZoneName_, date->timeIntervalSince1970());
        if (there != request.zone) {
            request.zone = there;
            if (const UDateFormat* other = formatter(request)) date = parseWhole(other, text);
        }
    }
    return date;
}

namespace {

// Entries first..last of one of the locale's name lists, in the ICU form of `width` and `context`.
template <class List>
std::vector<std::string> symbolNames(const std::string& locale, DateFormatter::Width width,
                                     DateFormatter::Context context, int32_t first, int32_t last, List list) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icuLocale(locale), status);
    if (U_FAILURE(status)) return {};
    const auto icuContext = context == DateFormatter::Context::Format ? icu::DateFormatSymbols::FORMAT
                                                                      : icu::DateFormatSymbols::STANDALONE;
    const auto icuWidth = width == DateFormatter::Width::Wide          ? icu::DateFormatSymbols::WIDE
                          : width == DateFormatter::Width::Abbreviated ? icu::DateFormatSymbols::ABBREVIATED
                                                                       : icu::DateFormatSymbols::NARROW;
    int32_t count = 0;
    const icu::UnicodeString* names = list(symbols, count, icuContext, icuWidth);
    std::vector<std::string> out;
    for (int32_t i = first; names && i < count && i <= last; ++i) out.push_back(plainSpaces(toUTF8(names[i])));
    return out;
}

} // namespace

std::vector<std::string> DateFormatter::monthNames(Width width, Context context) const {
    return symbolNames(localeIdentifier(), width, context, 0, 11, [](auto& symbols, auto& count, auto c, auto w) {
        return symbols.getMonths(count, c, w);
    });
}

std::vector<std::string> DateFormatter::weekdayNames(Width width, Context context) const {
    // ICU's list starts with an empty entry so that UCAL_SUNDAY (1) indexes Sunday.
    return symbolNames(localeIdentifier(), width, context, UCAL_SUNDAY, UCAL_SATURDAY,
                       [](auto& symbols, auto& count, auto c, auto w) { return symbols.getWeekdays(count, c, w); });
}

std::string DateFormatter::patternForSkeleton(const std::string& skeleton) const {
    // A generator loads much of the locale's data: kept per thread and locale.
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    const std::string locale = localeIdentifier();
    auto found = generators.find(locale);
    if (found == generators.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
        if (U_FAILURE(status)) generator.reset();
        if (generators.size() >= kMaxCachedFormatters) generators.clear();
        found = generators.emplace(locale, std::move(generator)).first;
    }
    if (!found->second) return skeleton;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = found->second->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    return U_SUCCESS(status) ? plainSpaces(toUTF8(pattern)) : skeleton;
}

std::string DateFormatter::amSymbol() const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icuLocale(localeIdentifier()), status);
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getAmPmStrings(count);
    return U_SUCCESS(status) && names && count > 0 ? plainSpaces(toUTF8(names[0])) : "AM";
}

std::string DateFormatter::pmSymbol() const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icuLocale(localeIdentifier()), status);
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getAmPmStrings(count);
    return U_SUCCESS(status) && names && count > 1 ? plainSpaces(toUTF8(names[1])) : "PM";
}

int DateFormatter::firstWeekday() const {
    // A region's first weekday is its locale's alone: read once a locale, not by every month a
    // calendar lays out.
    static std::mutex mutex;
    static std::unordered_map<std::string, int> known;
    const std::string locale = localeIdentifier();
    {
        std::lock_guard lock(mutex);
        if (auto found = known.find(locale); found != known.end()) return found->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    // In a zone of its own: the week's data does not depend on it, and the host's is not looked up.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icuLocale(locale), status));
    int first = UCAL_SUNDAY;
    if (U_SUCCESS(status) && calendar) {
        const UCalendarDaysOfWeek day = calendar->getFirstDayOfWeek(status);
        if (U_SUCCESS(status)) first = static_cast<int>(day);
    }
    std::lock_guard lock(mutex);
    known.emplace(locale, first);
    return first;
}

std::string DateFormatter::deviceLocaleIdentifier() {
    const std::string current = Locale::currentIdentifier();
    const nlohmann::json languages = UserDefaults::standard().arrayForKey(kPreferredLanguagesKey);
    if (!languages.is_array() || languages.empty() || !languages[0].is_string()) return current;
    const std::string preferred = languages[0].get<std::string>();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(preferred, status);
    if (U_FAILURE(status) || std::string(language.getLanguage()).empty()) return current;
    std::string region = icuLocale(current).getCountry();
    if (region.empty()) region = language.getCountry();
    std::string id = language.getLanguage();
    if (*language.getScript()) id += std::string("_") + language.getScript();
    if (!region.empty()) id += "_" + region;
    return id;
}

std::string DateFormatter::localizedString(Date date, Style dateStyle, Style timeStyle) {
    return DateFormatter(dateStyle, timeStyle).stringFromDate(date);
}

} // namespace foundation
