#include "platform/foundation/DateFormatter.h"

#include <pthread.h>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/Utf16.h"

namespace foundation {
namespace {

// This thread's cache of T, made on its first use and dropped when the thread ends. Not a
// thread_local object: a thread's first such object registers its end with the dynamic loader,
// which a thread loading a large library (the web engine) holds for seconds.
template <class T>
T& threadCache() {
    static const pthread_key_t key = [] {
        pthread_key_t made;
        pthread_key_create(&made, [](void* cache) { delete static_cast<T*>(cache); });
        return made;
    }();
    thread_local T* cache = nullptr;
    if (!cache) {
        cache = new T;
        pthread_setspecific(key, cache);
    }
    return *cache;
}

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
    auto& zones = threadCache<std::unordered_map<std::string, std::unique_ptr<icu::TimeZone>>>();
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
    auto& cache = threadCache<std::unordered_map<std::string, Format>>();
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

// ---- Texts from the locale's data alone ----------------------------------------------------
//
// What the screens write most (a month's title, a day's date, the names of the week, the first
// weekday) is a few strings of the locale's data and the day's numbers. The library's
// formatters bring in and set up its whole date-formatting half for them, most of the first
// open of a screen that shows a date; these texts are written here from the data, with the
// library's own rules, and everything else is left to its formatters: other fields, digits
// other than 0-9, a locale with options, a zone of its own, days before 1900.

// Declared by the library for its own use; exported, and what its formatters read with.
extern "C" UResourceBundle* ures_getByKeyWithFallback(const UResourceBundle* bundle, const char* path,
                                                      UResourceBundle* fillIn, UErrorCode* status);

struct CloseBundle {
    void operator()(UResourceBundle* bundle) const { ures_close(bundle); }
};
using Bundle = std::unique_ptr<UResourceBundle, CloseBundle>;

// A string, or a list of them, under `path`; none where the data holds something else.
std::optional<std::vector<std::u16string>> stringsAt(const UResourceBundle* bundle, const char* path) {
    UErrorCode status = U_ZERO_ERROR;
    const Bundle found(ures_getByKeyWithFallback(bundle, path, nullptr, &status));
    if (U_FAILURE(status) || !found) return std::nullopt;
    std::vector<std::u16string> out;
    if (ures_getType(found.get()) == URES_STRING) {
        int32_t length = 0;
        const char16_t* text = ures_getString(found.get(), &length, &status);
        if (U_FAILURE(status)) return std::nullopt;
        out.emplace_back(text, static_cast<std::size_t>(length));
        return out;
    }
    if (ures_getType(found.get()) != URES_ARRAY) return std::nullopt;
    for (int32_t i = 0; i < ures_getSize(found.get()); ++i) {
        // An entry may be a list itself: a pattern with other digits for one of its fields.
        const Bundle entry(ures_getByIndex(found.get(), i, nullptr, &status));
        if (U_FAILURE(status) || ures_getType(entry.get()) != URES_STRING) return std::nullopt;
        int32_t length = 0;
        const char16_t* text = ures_getString(entry.get(), &length, &status);
        if (U_FAILURE(status)) return std::nullopt;
        out.emplace_back(text, static_cast<std::size_t>(length));
    }
    return out;
}

// The Gregorian data of one locale, read as it is first asked for.
class LocaleDates {
public:
    explicit LocaleDates(const std::string& identifier) {
        const icu::Locale locale = icuLocale(identifier);
        // Options such as "numbers=" change what the formatters write: theirs alone.
        if (locale.isBogus() || std::string(locale.getName()) != std::string(locale.getBaseName()) + "@calendar=gregorian")
            return;
        base_ = locale.getBaseName();
        UErrorCode status = U_ZERO_ERROR;
        bundle_.reset(ures_open(nullptr, base_.c_str(), &status));
        // A locale the data lacks takes the device's, as the formatters do: left to them.
        if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) bundle_.reset();
        if (!bundle_) return;
        const auto numbers = stringsAt(bundle_.get(), "NumberElements/default");
        if (numbers && (numbers->size() != 1 || numbers->front() != u"latn")) bundle_.reset();
    }

    bool usable() const { return bundle_ != nullptr; }
    const std::string& base() const { return base_; }

    // Names of months ("monthNames") or weekdays ("dayNames"), "format" or "stand-alone",
    // "wide", "abbreviated" or "narrow"; none unless there are as many as expected.
    const std::vector<std::u16string>* names(const std::string& kind, const std::string& context,
                                             const std::string& width) {
        const std::string path = "calendar/gregorian/" + kind + "/" + context + "/" + width;
        auto found = names_.find(path);
        if (found == names_.end()) {
            auto list = stringsAt(bundle_.get(), path.c_str());
            const std::size_t expected = kind == "monthNames" ? 12 : 7;
            if (list && list->size() != expected) list.reset();
            found = names_.emplace(path, std::move(list)).first;
        }
        return found->second ? &*found->second : nullptr;
    }

    // The pattern of a date style; none for a style whose digits are the library's to choose.
    const std::u16string* stylePattern(DateFormatter::Style style) {
        if (!patternsRead_) patterns_ = stringsAt(bundle_.get(), "calendar/gregorian/DateTimePatterns");
        patternsRead_ = true;
        // Time styles first, then the date styles, each from full to short.
        const int offset = style == DateFormatter::Style::Full     ? 0
                           : style == DateFormatter::Style::Long   ? 1
                           : style == DateFormatter::Style::Medium ? 2
                                                                   : 3;
        if (!patterns_ || patterns_->size() < 8) return nullptr;
        return &(*patterns_)[static_cast<std::size_t>(4 + offset)];
    }

private:
    std::string base_;
    Bundle bundle_;
    std::unordered_map<std::string, std::optional<std::vector<std::u16string>>> names_;
    std::optional<std::vector<std::u16string>> patterns_;
    bool patternsRead_ = false;
};

LocaleDates& localeDates(const std::string& identifier) {
    auto& known = threadCache<std::unordered_map<std::string, std::unique_ptr<LocaleDates>>>();
    auto found = known.find(identifier);
    if (found == known.end()) {
        if (known.size() >= kMaxCachedFormatters) known.clear();
        found = known.emplace(identifier, std::make_unique<LocaleDates>(identifier)).first;
    }
    return *found->second;
}

const char* widthKey(DateFormatter::Width width) {
    return width == DateFormatter::Width::Wide ? "wide" : width == DateFormatter::Width::Abbreviated ? "abbreviated" : "narrow";
}

// A number in 0-9 digits, at least `digits` of them.
void appendNumber(std::u16string& out, int value, int digits) {
    const std::string text = std::to_string(value);
    for (int i = static_cast<int>(text.size()); i < digits; ++i) out += u'0';
    for (char c : text) out += static_cast<char16_t>(c);
}

// `pattern` for the local time `fields`, as the library's formatters write it; none for a
// field left to them.
std::optional<std::u16string> writePattern(LocaleDates& data, const std::u16string& pattern, const std::tm& fields) {
    std::u16string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        if (c == u'\'') { // quoted text; '' is a quote
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            for (++i; i < pattern.size(); ++i) {
                if (pattern[i] != u'\'') {
                    out += pattern[i];
                } else if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                    out += u'\'';
                    ++i;
                } else {
                    break;
                }
            }
            if (i == pattern.size()) return std::nullopt; // unclosed: the library's to judge
            ++i;
            continue;
        }
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            out += c;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < pattern.size() && pattern[end] == c) ++end;
        const int count = static_cast<int>(end - i);
        i = end;
        const std::vector<std::u16string>* names = nullptr;
        int index = 0;
        switch (c) {
        case u'y':
            appendNumber(out, count == 2 ? (fields.tm_year + 1900) % 100 : fields.tm_year + 1900, count);
            continue;
        case u'd':
            if (count > 2) return std::nullopt;
            appendNumber(out, fields.tm_mday, count);
            continue;
        case u'M':
        case u'L':
            if (count > 5) return std::nullopt;
            if (count <= 2) {
                appendNumber(out, fields.tm_mon + 1, count);
                continue;
            }
            names = data.names("monthNames", c == u'M' ? "format" : "stand-alone",
                               count == 3 ? "abbreviated" : count == 4 ? "wide" : "narrow");
            index = fields.tm_mon;
            break;
        case u'E':
        case u'c':
            if (count > 5 || (c == u'c' && count < 3)) return std::nullopt;
            names = data.names("dayNames", c == u'E' ? "format" : "stand-alone",
                               count <= 3 ? "abbreviated" : count == 4 ? "wide" : "narrow");
            index = fields.tm_wday;
            break;
        default:
            return std::nullopt;
        }
        if (!names) return std::nullopt;
        out += (*names)[static_cast<std::size_t>(index)];
    }
    return out;
}

// The text of a formatter that follows TZ, from the locale's data; none where the library's
// formatters are needed.
std::optional<std::string> fromLocaleData(const std::string& locale, const std::string& pattern, DateFormatter::Style dateStyle,
                                          DateFormatter::Style timeStyle, Date date) {
    const double at = std::floor(date.timeIntervalSince1970());
    // The library counts days before 1582 in the Julian calendar, and local mean times that are
    // not whole minutes read as zones of whole minutes there.
    if (at < -2208988800.0 || at > 253402300799.0 || timeStyle != DateFormatter::Style::None ||
        (pattern.empty() && dateStyle == DateFormatter::Style::None))
        return std::nullopt;
    const std::time_t t = static_cast<std::time_t>(at);
    std::tm fields{};
    if (!localtime_r(&t, &fields) || fields.tm_gmtoff % 60 != 0) return std::nullopt;
    LocaleDates& data = localeDates(locale);
    if (!data.usable()) return std::nullopt;
    std::u16string text;
    if (!pattern.empty()) {
        text = toUTF16(pattern);
    } else {
        const std::u16string* style = data.stylePattern(dateStyle);
        if (!style) return std::nullopt;
        text = plainSpaces(*style);
    }
    const auto written = writePattern(data, text, fields);
    if (!written) return std::nullopt;
    return plainSpaces(toUTF8(written->data(), lengthOf(*written)));
}

// Names from the locale's data, each as the formatters write it; none where the library decides.
std::optional<std::vector<std::string>> namesFromLocaleData(const std::string& identifier, const char* kind,
                                                            DateFormatter::Width width, DateFormatter::Context context) {
    LocaleDates& data = localeDates(identifier);
    if (!data.usable()) return std::nullopt;
    const auto* names =
        data.names(kind, context == DateFormatter::Context::Format ? "format" : "stand-alone", widthKey(width));
    if (!names) return std::nullopt;
    std::vector<std::string> out;
    for (const std::u16string& name : *names) out.push_back(plainSpaces(toUTF8(name.data(), lengthOf(name))));
    return out;
}

// The first weekday of the locale's region, from the week data; none where the library decides.
std::optional<int> firstWeekdayFromLocaleData(const std::string& identifier) {
    LocaleDates& data = localeDates(identifier);
    if (!data.usable()) return std::nullopt;
    char region[ULOC_COUNTRY_CAPACITY] = "";
    UErrorCode status = U_ZERO_ERROR;
    uloc_getCountry(data.base().c_str(), region, sizeof region, &status);
    if (U_FAILURE(status)) return std::nullopt;
    if (!*region) { // the region the language is most likely written in
        char likely[ULOC_FULLNAME_CAPACITY] = "";
        uloc_addLikelySubtags(data.base().c_str(), likely, sizeof likely, &status);
        if (U_SUCCESS(status)) uloc_getCountry(likely, region, sizeof region, &status);
        if (U_FAILURE(status)) return std::nullopt;
    }
    status = U_ZERO_ERROR;
    const Bundle weeks(ures_openDirect(nullptr, "supplementalData", &status));
    const Bundle all(ures_getByKey(weeks.get(), "weekData", nullptr, &status));
    if (U_FAILURE(status)) return std::nullopt;
    Bundle week(ures_getByKey(all.get(), *region ? region : "001", nullptr, &status));
    if (status == U_MISSING_RESOURCE_ERROR) {
        status = U_ZERO_ERROR;
        week.reset(ures_getByKey(all.get(), "001", nullptr, &status));
    }
    int32_t length = 0;
    const int32_t* values = U_SUCCESS(status) ? ures_getIntVector(week.get(), &length, &status) : nullptr;
    if (U_FAILURE(status) || !values || length < 1 || values[0] < 1 || values[0] > 7) return std::nullopt;
    return values[0];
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
    const std::string locale = localeIdentifier();
    if (timeZoneName_.empty())
        if (auto text = fromLocaleData(locale, pattern_, dateStyle_, timeStyle_, date)) return *std::move(text);
    const Request request{locale, pattern_, dateStyle_, timeStyle_,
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
    if (auto names = namesFromLocaleData(localeIdentifier(), "monthNames", width, context)) return *std::move(names);
    return symbolNames(localeIdentifier(), width, context, 0, 11, [](auto& symbols, auto& count, auto c, auto w) {
        return symbols.getMonths(count, c, w);
    });
}

std::vector<std::string> DateFormatter::weekdayNames(Width width, Context context) const {
    if (auto names = namesFromLocaleData(localeIdentifier(), "dayNames", width, context)) return *std::move(names);
    // ICU's list starts with an empty entry so that UCAL_SUNDAY (1) indexes Sunday.
    return symbolNames(localeIdentifier(), width, context, UCAL_SUNDAY, UCAL_SATURDAY,
                       [](auto& symbols, auto& count, auto c, auto w) { return symbols.getWeekdays(count, c, w); });
}

std::string DateFormatter::patternForSkeleton(const std::string& skeleton) const {
    // A generator loads much of the locale's data: kept per thread and locale.
    auto& generators = threadCache<std::unordered_map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>>>();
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
    static foundation::Mutex mutex;
    static std::unordered_map<std::string, int> known GUARDED_BY(mutex);
    const std::string locale = localeIdentifier();
    {
        foundation::MutexLock lock(mutex);
        if (auto found = known.find(locale); found != known.end()) return found->second;
    }
    std::optional<int> fromData = firstWeekdayFromLocaleData(locale);
    int first = fromData.value_or(UCAL_SUNDAY);
    if (!fromData) {
        UErrorCode status = U_ZERO_ERROR;
        // In a zone of its own: the week's data does not depend on it.
        std::unique_ptr<icu::Calendar> calendar(
            icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icuLocale(locale), status));
        if (U_SUCCESS(status) && calendar) {
            const UCalendarDaysOfWeek day = calendar->getFirstDayOfWeek(status);
            if (U_SUCCESS(status)) first = static_cast<int>(day);
        }
    }
    foundation::MutexLock lock(mutex);
    known.emplace(locale, first);
    return first;
}

std::string DateFormatter::deviceLocaleIdentifier() {
    const std::string current = Locale::identifier(Locale::Category::Time);
    const std::vector<std::string> languages = Locale::chosenLanguages();
    if (languages.empty()) return current;
    const std::string& preferred = languages.front();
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
