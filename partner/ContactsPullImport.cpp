/*
 * Turns a JSON dictionary of dates and settings into stored events and settings, or rejects it
 * before anything is written. import() runs check(), which reads the values through readDates(),
 * readSetting() and number() into a ContactsPullValues, and then replace(), which swaps the events
 * and writes the settings inside one DBInfo unit. The first value that fails ends the check with a
 * reason text. pullAllowed() looks at the sync options and the open store; neither import() nor
 * replace() asks it, so a caller has to do so first.
 */
#include "partner/ContactsPullImport.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>

#include "model/DBInfo.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// These are the keys of the pulled dictionary, not those of the settings store: the value under
// kPeriodLengthKey, for one, is saved under PeriodDaysKey.
constexpr const char* kStartsKey = "PeriodStartValuesKey";
constexpr const char* kPregnanciesKey = "PregnancyValuesKey";
constexpr const char* kPeriodLengthKey = "PeriodLengthKey";
constexpr const char* kDefaultCycleKey = "DefaultCycleKey";
constexpr const char* kDefaultOvulationKey = "DefaultOvulationKey";
constexpr const char* kPregnancyEnabledKey = "PregnancyEnabledKey";
constexpr const char* kCompanionFileName = "menolia_companion.sqlite";

// The result is false in every case, so a reader can set the reason and fail in one return
// statement. A null reason is accepted.
bool refuse(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return false;
}

// The pointer leads into the pull itself and holds only while that lives unchanged. A missing key
// gives nullptr while a JSON null gives a pointer to a null value, so callers test for both.
const nlohmann::json* member(const nlohmann::json& pull, const char* key) {
    if (!pull.is_object()) return nullptr;
    auto it = pull.find(key);
    return it == pull.end() ? nullptr : &*it;
}

// A list of dates, or none for an absent or null list.
bool readDates(const nlohmann::json& pull, const char* key, std::optional<std::vector<foundation::Date>>& out,
               std::string* reason) {
    const nlohmann::json* list = member(pull, key);
    if (!list || list->is_null()) return true;
    if (!list->is_array()) return refuse(reason, std::string(key) + " is not a list");
    // 200 entries pass and 201 are refused, before any of them is parsed. Duplicates count here,
    // as they are dropped only in saveEvents().
    if (list->size() > ContactsPullImport::kMaxEvents) return refuse(reason, std::string(key) + " holds too many dates");
    std::vector<foundation::Date> dates;
    for (const auto& value : *list) {
        auto seconds = ContactsPullImport::number(value);
        // Each date is stored as the local day it falls on.
        if (!seconds || !DayKeyIsRecordable(DayKeyFromDate(foundation::Date(*seconds))))
            return refuse(reason, std::string(key) + " holds a value that is no date");
        dates.emplace_back(*seconds);
    }
    // The result is handed over only once the whole list has passed. An empty list still sets it,
    // to a list without dates, and replace() treats that as present, unlike an absent list.
    out = std::move(dates);
    return true;
}

bool readSetting(const nlohmann::json& pull, const char* key, std::int64_t highest, std::optional<std::int64_t>& out,
                 std::string* reason) {
    const nlohmann::json* value = member(pull, key);
    if (!value || value->is_null()) return true;
    auto n = ContactsPullImport::number(*value);
    // The range is tested on the double, before the cast, so the cast cannot overflow. With a
    // highest of 14, "14" and "14.0" pass as 14, while "3.5", "-1" and "15" are refused.
    if (!n || *n != std::floor(*n) || *n < 0 || *n > static_cast<double>(highest))
        return refuse(reason, std::string(key) + " is out of range");
    out = static_cast<std::int64_t>(*n);
    return true;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

// Text has to be a number from end to end: " 28 " gives 28, but "28 days" and "1,5" give none
// because parsing stops before the end.
std::optional<double> ContactsPullImport::number(const nlohmann::json& value) {
    double n = 0;
    if (value.is_number()) {
        n = value.get<double>();
    } else if (value.is_string()) {
        // from_chars reads the C locale's form whatever LC_NUMERIC says.
        const std::string text = trimmed(value.get<std::string>());
        if (text.empty()) return std::nullopt;
        const char* begin = text.data();
        // from_chars accepts a leading minus but no plus, so the plus is stepped over here. A lone
        // "+" then leaves nothing to parse and gives none.
        if (*begin == '+') ++begin;
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(begin, end, n);
        if (ec != std::errc() || ptr != end) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // from_chars also reads words such as "inf" and "nan", which are sorted out here, so callers
    // can compare and round the result without further tests.
    if (!std::isfinite(n)) return std::nullopt;
    return n;
}

// *reason is written only on a refusal, so it means nothing after a success. The readers are
// chained with ||, and the first failure stops the rest and supplies the reason.
std::optional<ContactsPullValues> ContactsPullImport::check(const nlohmann::json& pull, std::string* reason) {
    if (!pull.is_object()) {
        refuse(reason, "the pull is no dictionary");
        return std::nullopt;
    }
    ContactsPullValues values;
    // The stored forms of the value screens' ranges: 1-15 days, 1-90 days, the 30 table entries.
    if (!readDates(pull, kStartsKey, values.periodStarts, reason) ||
        !readDates(pull, kPregnanciesKey, values.pregnancies, reason) ||
        !readSetting(pull, kPeriodLengthKey, 14, values.periodLength, reason) ||
        !readSetting(pull, kDefaultCycleKey, 89, values.defaultCycle, reason) ||
        !readSetting(pull, kDefaultOvulationKey, 29, values.defaultOvulation, reason))
        return std::nullopt;
    if (const nlohmann::json* enabled = member(pull, kPregnancyEnabledKey); enabled && !enabled->is_null()) {
        if (enabled->is_boolean()) {
            values.pregnancyEnabled = enabled->get<bool>();
        } else {
            // A value that is not a boolean does not refuse the pull: "1" turns the mode on, while
            // "0" and any text that is no number turn it off.
            auto n = number(*enabled);
            values.pregnancyEnabled = n && *n != 0;
        }
    }
    return values;
}

bool ContactsPullImport::pullAllowed() {
    auto& d = foundation::UserDefaults::standard();
    if (!d.boolForKey(SyncOptionKey) || !d.boolForKey(CompanionPushPullKey)) return false;
    const std::string path = MNDataStore::defaultStore().currentDBPath();
    // Only the file name is compared, so the folder does not matter. The database handle has to be
    // open as well, since replaceEvents() gives up without one.
    return !path.empty() && std::filesystem::path(path).filename() == kCompanionFileName && Period::database();
}

namespace {

// Saves one event per local day of the list; false on the first failed write.
bool saveEvents(const std::vector<foundation::Date>& dates, int type) {
    // The set belongs to one call, so a period start and a pregnancy on the same day are both
    // kept. Of two entries for 08:00 and 20:00 on one day, the first in the list is saved and the
    // second skipped.
    std::set<DayKey> seen;
    for (const foundation::Date& date : dates) {
        Period event;
        event.setType(type);
        event.setDate(date);
        if (!seen.insert(event.yyyymmdd()).second) continue;
        if (!event.save()) return false;
    }
    return true;
}

// Clears both kinds of event and saves the new lists. Every return before commit() leaves the unit
// uncommitted, so a failed removal or save does not count as a replacement.
bool replaceEvents(const ContactsPullValues& values) {
    const DatabaseHandle& db = Period::database();
    if (!db) return false;
    Database::Transaction unit(*db);
    if (!unit.active()) return false;
    // The loop takes each list by value because the elements of a braced list are const, while
    // remove() is called on a modifiable Period.
    for (auto list : {Period::allPeriodStartDates(), Period::allPregnancyEndDates()})
        for (Period& event : list)
            if (!event.remove()) return false;
    if (values.periodStarts && !saveEvents(*values.periodStarts, Period::PeriodStart)) return false;
    if (values.pregnancies && !saveEvents(*values.pregnancies, Period::Pregnancy)) return false;
    return unit.commit();
}

} // namespace

ContactsPullImport::Result ContactsPullImport::replace(const ContactsPullValues& values) {
    const bool eventsOnly = !values.periodStarts && !values.pregnancies;
    // The events and the settings that came with them are one pull: all are stored or none.
    const bool written = DBInfo::writeInOneUnit(
        {PeriodDaysKey, DefaultCycleKey, DefaultOvulationKey, PregnancyModeEnabledKey}, [&] {
            if (!replaceEvents(values)) return false;
            // Without either list, settings in the pull are ignored too. A pull holding only a
            // period length of 4 clears the events and leaves the stored length as it was.
            if (eventsOnly) return true;
            return (!values.periodLength || DBInfo::setInteger(*values.periodLength, PeriodDaysKey)) &&
                   (!values.defaultCycle || DBInfo::setInteger(*values.defaultCycle, DefaultCycleKey)) &&
                   (!values.defaultOvulation || DBInfo::setInteger(*values.defaultOvulation, DefaultOvulationKey)) &&
                   (!values.pregnancyEnabled ||
                    DBInfo::setBool(*values.pregnancyEnabled ? 1 : 0, PregnancyModeEnabledKey));
        });
    if (!written) {
        // The lists read inside the unit may hold rows that are gone again.
        Period::clearCache();
        return Result::WriteFailed;
    }
    return eventsOnly ? Result::EventsOnly : Result::Replaced;
}

// A refusal returns before replace() is reached. On WriteFailed the reason stays untouched, so the
// result, not the text, tells the two failures apart.
ContactsPullImport::Result ContactsPullImport::import(const nlohmann::json& pull, std::string* reason) {
    auto values = check(pull, reason);
    if (!values) return Result::Refused;
    return replace(*values);
}
