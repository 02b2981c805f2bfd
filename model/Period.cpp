/*
 * Stores cycle events, one row of `periods` each, and answers questions about them from four
 * cached lists sorted by day. The list accessors load a list on first use and drop it once the
 * database has counted another rollback; lookups then mostly use binary search on the integer day
 * key. Saving and removing run in a transaction that also covers what the delegate keeps with the
 * event, and they edit the loaded lists in place or drop them on failure. useDatabase() has to
 * come first: without a database the lists are empty and saving fails. Caches, database and
 * delegate are shared by all Period objects.
 */
#include "model/Period.h"
#include "model/Schema.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "model/DBInfo.h"
#include "model/ModelErrors.h"
#include "model/PeriodLists.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Date;
using foundation::OptionalDate;

namespace {

// Events of one day keep the order they were stored in, which a list updated in place keeps too.
constexpr const char* kSelectStarts = "SELECT * FROM periods WHERE type=0 ORDER BY yyyymmdd, pk";
constexpr const char* kSelectEnds = "SELECT * FROM periods WHERE type=1 ORDER BY yyyymmdd, pk";
// Both types are merged by day, so code can tell from neighbouring entries whether a pregnancy
// lies between two starts.
constexpr const char* kSelectStartsAndPregnancies = "SELECT * FROM periods WHERE type=0 OR type=3 ORDER BY yyyymmdd, pk";
constexpr const char* kSelectOvulations = "SELECT * FROM periods WHERE type=4 ORDER BY yyyymmdd, pk";

// An end belongs to a start when it lies at most this many days after it.
constexpr std::int64_t kLongestPeriodDays = 26;
// A start may be logged at most this far ahead of now.
constexpr double kFurthestFutureStartSeconds = 2592000.0;

// Lets the accessors return a reference even when a list could not be loaded. It is static, so the
// reference outlives the call.
const std::vector<Period>& emptyList() {
    static const std::vector<Period> empty;
    return empty;
}

// lower_bound passes the element first and upper_bound passes the key first, hence two comparisons
// with swapped arguments.
bool keyLess(const Period& p, DayKey key) { return p.yyyymmdd() < key; }
bool lessKey(DayKey key, const Period& p) { return key < p.yyyymmdd(); }

// Binary search, so the list must be sorted by day. With events on 20240105 and 20240202, the key
// 20240105 finds the first one here, while firstAfter finds the second.
std::vector<Period>::const_iterator firstAtOrAfter(const std::vector<Period>& list, DayKey key) {
    return std::lower_bound(list.begin(), list.end(), key, keyLess);
}
std::vector<Period>::const_iterator firstAfter(const std::vector<Period>& list, DayKey key) {
    return std::upper_bound(list.begin(), list.end(), key, lessKey);
}

bool holdsKey(const std::vector<Period>& list, DayKey key) {
    auto it = firstAtOrAfter(list, key);
    return it != list.end() && it->yyyymmdd() == key;
}

// The first event stored on that day.
std::optional<Period> firstOnKey(const std::vector<Period>& list, DayKey key) {
    auto it = firstAtOrAfter(list, key);
    if (it == list.end() || it->yyyymmdd() != key) return std::nullopt;
    return *it;
}

// Gives nothing when there is no database or the read fails, so the caller's cache stays unset and
// the next access tries again. An empty vector is a proper result and is cached.
std::optional<std::vector<Period>> load(const char* sql) {
    const DatabaseHandle& db = Period::database();
    if (!db) return std::nullopt;
    std::vector<Period> list;
    ResultSet rs = db->executeQuery(sql);
    while (rs.next()) {
        Period p;
        p.updateWithRS(rs);
        list.push_back(std::move(p));
    }
    if (rs.failed()) return std::nullopt;
    return list;
}

std::optional<Period> optionalAt(const std::vector<Period>& list, std::vector<Period>::const_iterator it) {
    if (it == list.end()) return std::nullopt;
    return *it;
}

long indexAt(const std::vector<Period>& list, std::vector<Period>::const_iterator it) {
    if (it == list.end()) return -1;
    return static_cast<long>(it - list.begin());
}

std::string utcText(const OptionalDate& date) {
    if (!date) return "(null)";
    // Rounding down puts a moment before 1970 into the second it belongs to: -0.5 becomes -1,
    // which is 23:59:59 of the day before, where truncation would give 0.
    time_t t = static_cast<time_t>(std::floor(date->timeIntervalSince1970()));
    struct tm fields {};
    gmtime_r(&t, &fields);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &fields);
    return text;
}

} // namespace

// ---- Whole days on keys ---------------------------------------------------------------------

std::int64_t DayNumberFromKey(DayKey key) {
    // The decimal key is split by division: 20240301 gives year 2024, month 3 and day 1. The
    // result counts days from 1970-01-01, which is day 0. The key is not validated here.
    std::int64_t year = key / 10000;
    const std::int64_t month = key / 100 % 100;
    const std::int64_t day = key % 100;
    // Days from civil (proleptic Gregorian), counting March as the first month of the year.
    year -= month <= 2 ? 1 : 0;
    // C++ division truncates towards zero, so a negative year is shifted first to round down: year
    // -1 gives -400 / 400 = -1, and yearOfEra becomes 399 instead of a negative number.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Gives the days passed since March 1: that day itself gives 0, and January 1 gives (153 * 10
    // + 2) / 5 = 306. February comes last, so a leap day moves no other month.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years, or 146097 days, and 719468 is the count from March 1 of year 0 to
    // 1970-01-01. For 19700101 the era is 4 and dayOfEra is 135080, so 584388 + 135080 - 719468 =
    // 0.
    return era * 146097 + dayOfEra - 719468;
}

// Undoes DayNumberFromKey, again with years that begin in March.
DayKey DayKeyFromDayNumber(std::int64_t number) {
    number += 719468;
    const std::int64_t era = (number >= 0 ? number : number - 146096) / 146097;
    const std::int64_t dayOfEra = number - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 still gives year 399, while 146000 would give 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    // Shifted months 0 to 9 are March to December. 10 and 11 are January and February, which
    // belong to the next calendar year, so the line below adds one.
    const std::int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return year * 10000 + month * 100 + day;
}

bool IsValidDayKey(DayKey key) {
    if (key <= 0) return false;
    const std::int64_t month = key / 100 % 100;
    const std::int64_t day = key % 100;
    // The month is checked before DaysInMonth is asked, so that function only gets months from 1
    // to 12.
    if (month < 1 || month > 12 || day < 1) return false;
    return day <= DaysInMonth(static_cast<int>(month), static_cast<int>(key / 10000));
}

// ---- Cached lists -----------------------------------------------------------------------------

const std::vector<Period>& PeriodLists::starts() {
    // Checked before the cache is used, so a list read before a rollback is not handed out after
    // it. The returned reference leads into the cache, and saving, removing or clearing can
    // invalidate it; copy what has to last longer.
    Period::checkLists();
    if (!Period::starts_) Period::starts_ = load(kSelectStarts);
    return Period::starts_ ? *Period::starts_ : emptyList();
}

const std::vector<Period>& PeriodLists::ends() {
    Period::checkLists();
    if (!Period::ends_) Period::ends_ = load(kSelectEnds);
    return Period::ends_ ? *Period::ends_ : emptyList();
}

const std::vector<Period>& PeriodLists::startsAndPregnancies() {
    Period::checkLists();
    if (!Period::startsAndPregnancies_) Period::startsAndPregnancies_ = load(kSelectStartsAndPregnancies);
    return Period::startsAndPregnancies_ ? *Period::startsAndPregnancies_ : emptyList();
}

const std::vector<Period>& PeriodLists::ovulations() {
    Period::checkLists();
    if (!Period::ovulations_) Period::ovulations_ = load(kSelectOvulations);
    return Period::ovulations_ ? *Period::ovulations_ : emptyList();
}

const Period* PeriodLists::ovulationBefore(DayKey key) {
    const std::vector<Period>& list = ovulations();
    auto it = firstAtOrAfter(list, key);
    // Nothing lies before the first entry, and std::prev of begin() is undefined. An ovulation on
    // `key` itself does not count as before it.
    if (it == list.begin()) return nullptr;
    return &*std::prev(it);
}

const Period* PeriodLists::newestPregnancy() {
    const std::vector<Period>& list = startsAndPregnancies();
    // Searched from the newest end. Of two pregnancies on the same day, the one with the higher pk
    // is found first.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->type() == Period::Pregnancy) return &*it;
    return nullptr;
}

// Keeps the starts on or after the day of the newest pregnancy. With starts on 20240105 and
// 20240601 and a pregnancy on 20240301, only the June start is left. The span is a view of the
// cached starts and must not be kept across a change to them.
std::span<const Period> PeriodLists::currentStarts() {
    const std::vector<Period>& list = starts();
    const Period* pregnancy = newestPregnancy();
    if (!pregnancy) return list;
    auto first = firstAtOrAfter(list, pregnancy->yyyymmdd());
    return std::span<const Period>(list).subspan(static_cast<std::size_t>(first - list.begin()));
}

std::vector<Period> PeriodLists::query(const std::string& sql, const SqlArgs& args) {
    std::vector<Period> list;
    const DatabaseHandle& db = Period::database();
    if (!db) return list;
    ResultSet rs = db->executeQuery(sql, args);
    while (rs.next()) {
        Period p;
        p.updateWithRS(rs);
        list.push_back(std::move(p));
    }
    // Rows read before an error are thrown away, so a caller never works with part of a result. An
    // empty vector can therefore mean no rows, no database or a failed read.
    if (rs.failed()) list.clear();
    return list;
}

std::optional<Period> PeriodLists::queryFirst(const std::string& sql, const SqlArgs& args) {
    const DatabaseHandle& db = Period::database();
    if (!db) return std::nullopt;
    ResultSet rs = db->executeQuery(sql, args);
    if (!rs.next()) return std::nullopt;
    Period p;
    p.updateWithRS(rs);
    return p;
}

// Pairs a start with an end by position alone, as the rows hold no link between them. With starts
// on 20240101 and 20240120 and a single end on 20240122, the first start gets none: the end is
// only 21 days away but lies past the next start. The second start gets it, 2 days on.
const Period* PeriodLists::endForStartKey(DayKey start) {
    const std::vector<Period>& endList = ends();
    if (endList.empty()) return nullptr;
    // The next start counts only when `start` is itself a recorded start.
    std::optional<DayKey> next;
    const std::vector<Period>& startList = starts();
    if (holdsKey(startList, start)) {
        auto after = firstAfter(startList, start);
        if (after != startList.end()) next = after->yyyymmdd();
    }
    // The oldest end on or after the start; any later end lies further away.
    auto end = firstAtOrAfter(endList, start);
    if (end == endList.end()) return nullptr;
    if (DaysFromKeyToKey(start, end->yyyymmdd()) > kLongestPeriodDays) return nullptr;
    // An end on the very day of the next start is not given to this one either.
    if (next && end->yyyymmdd() >= *next) return nullptr;
    return &*end;
}

// ---- Class state ------------------------------------------------------------------------------

void Period::useDatabase(DatabaseHandle db) {
    MENOLIA_ASSERT_MAIN_THREAD();
    db_ = std::move(db);
    clearCache();
    // The count belongs to the database, so the baseline is taken anew; otherwise checkLists would
    // compare against the count of the previous one.
    listsRollbacks_ = db_ ? db_->rollbackCount() : 0;
}

void Period::clearCache() {
    MENOLIA_ASSERT_MAIN_THREAD();
    starts_.reset();
    ends_.reset();
    startsAndPregnancies_.reset();
    ovulations_.reset();
}

void Period::resetClassState() {
    MENOLIA_ASSERT_MAIN_THREAD();
    db_.reset();
    delegate_.reset();
    clearCache();
}

// A rollback can undo rows the lists have already taken in. The database's count is compared with
// the one noted when the lists were last known to match, and any difference drops all four lists.
void Period::checkLists() {
    if (!db_) return;
    const std::uint64_t rollbacks = db_->rollbackCount();
    if (rollbacks == listsRollbacks_) return;
    clearCache();
    listsRollbacks_ = rollbacks;
}

// All four lists are searched, because the type may have changed since the row was stored and a
// start sits in two of them. Lists that are not loaded stay unset.
void Period::forgetInLists(std::int64_t primaryKey) {
    auto forget = [primaryKey](std::optional<std::vector<Period>>& list) {
        if (list) std::erase_if(*list, [primaryKey](const Period& p) { return p.primaryKey() == primaryKey; });
    };
    forget(starts_);
    forget(ends_);
    forget(startsAndPregnancies_);
    forget(ovulations_);
}

void Period::rememberInLists(const Period& stored) {
    // The event as a fresh read of its row gives it.
    Period row;
    // Only these fields are carried over. A copy of `stored` would bring its old key and cached
    // date into the lists as well.
    row.primaryKey_ = stored.primaryKey_;
    row.type_ = stored.type_;
    row.storedType_ = stored.type_;
    row.setYyyymmdd(stored.yyyymmdd_);
    row.changeStatus_ = 1;
    auto remember = [&row](std::optional<std::vector<Period>>& list) {
        // A list that is not loaded needs no insert, as its first read takes the row from the
        // table.
        if (!list) return;
        // Sorts by day and then by pk, as the SELECT statements do, so the row lands where a fresh
        // read would put it. Between two events of one day with pk 3 and 8, a row with pk 5 goes
        // in the middle.
        auto at = std::lower_bound(list->begin(), list->end(), row, [](const Period& a, const Period& b) {
            return a.yyyymmdd() != b.yyyymmdd() ? a.yyyymmdd() < b.yyyymmdd() : a.primaryKey() < b.primaryKey();
        });
        list->insert(at, row);
    };
    switch (row.type_) {
    case PeriodStart:
        remember(starts_);
        remember(startsAndPregnancies_);
        break;
    case PeriodEnd: remember(ends_); break;
    case Pregnancy: remember(startsAndPregnancies_); break;
    case Ovulation: remember(ovulations_); break;
    default: break;
    }
}

bool Period::hasData() {
    if (!db_) return false;
    // Asks the table for a single row of any type, so no list has to be loaded for the answer.
    ResultSet rs = db_->executeQuery("SELECT * FROM periods LIMIT 1");
    return rs.next();
}

// Unsets the lists instead of emptying them, because an empty list would count as loaded and hide
// the stored rows. A start affects two lists.
void Period::markListsForType(int type) {
    switch (type) {
    case PeriodStart:
        starts_.reset();
        startsAndPregnancies_.reset();
        break;
    case PeriodEnd:
        ends_.reset();
        break;
    case Pregnancy:
        startsAndPregnancies_.reset();
        break;
    case Ovulation:
        ovulations_.reset();
        break;
    default:
        break;
    }
}

// ---- Record -----------------------------------------------------------------------------------

void Period::setYyyymmdd(DayKey key) {
    // Only the first change after the flag was cleared records the old key. With the flag clear
    // and the key at 20240105, setting 20240107 and then 20240110 still leaves 20240105 as the old
    // one. An event without a key takes the new key for both.
    if (!hasChangedYYYYMMDD_) {
        oldYYYYMMDD_ = yyyymmdd_ != 0 ? yyyymmdd_ : key;
        hasChangedYYYYMMDD_ = true;
    }
    yyyymmdd_ = key;
    cachedDate_.reset();
}

void Period::updateWithRS(const ResultSet& rs) {
    primaryKey_ = rs.longForColumn("pk");
    type_ = rs.intForColumn("type");
    // Notes which type the row has in the table, so that a later change of type can still find the
    // lists it came from.
    storedType_ = type_;
    setYyyymmdd(rs.longForColumn("yyyymmdd"));
    changeStatus_ = 1;
}

OptionalDate Period::date() const {
    if (!cachedDate_) cachedDate_ = DateFromDayKey(yyyymmdd_);
    return *cachedDate_;
}

void Period::setDate(Date date) {
    cachedDate_.reset();
    // Only the day is kept. date() later derives its moment from the key alone, so the time of day
    // given here does not come back.
    setYyyymmdd(DayKeyFromDate(date));
}

OptionalDate Period::oldDate() const {
    // A key of 0 means that no day has been recorded yet.
    if (oldYYYYMMDD_ == 0) return std::nullopt;
    return DateFromDayKey(oldYYYYMMDD_);
}

nlohmann::json Period::dataToTTCJS() const {
    return {{"id", primaryKey_}, {"period_type", type_}, {"yyyymmdd", yyyymmdd_}};
}

std::string Period::description() const {
    return "Period {pk: " + std::to_string(primaryKey_) + ", type: " + std::to_string(type_) +
           ", date: " + utcText(date()) + ", yyyymmdd: " + std::to_string(yyyymmdd_) + "}";
}

bool Period::migrateDatesToMMDDYYYY() {
    if (!db_) return false;
    return Schema::fillDayKeysFromDates(*db_, "periods");
}

// ---- Changes ----------------------------------------------------------------------------------

bool Period::saveAndLogForSync(bool) {
    // The order is fixed: willSave, the write, the update of the lists, keepWith inside the same
    // transaction, the commit, and then didSave. didSave is heard only after a successful commit,
    // while willSave may be followed by a failure.
    MENOLIA_ASSERT_MAIN_THREAD();
    // Taken once, so that all calls of this save go to the same delegate even if the shared one is
    // replaced meanwhile.
    auto delegate = delegate_;
    // The delegate compares the cycle before and after, so it hears first, from the old lists.
    if (delegate) delegate->willSave(*this);
    cachedDate_.reset();
    checkLists();
    // Whatever the write did, lists that cannot be kept in step are read afresh.
    auto dropLists = [this] {
        markListsForType(type_);
        // An event stored as a start and now saved as an ovulation touches the lists of both
        // types. A stored type of -1 stands for no row.
        if (storedType_ != -1 && storedType_ != type_) markListsForType(storedType_);
    };
    if (!db_) {
        dropLists();
        return false;
    }
    // The order matches the placeholders of both statements; the update appends the pk as its
    // fourth value.
    SqlArgs values{legacyDate_.timeIntervalSince1970(), type_, yyyymmdd_};
    // The row and what is kept with it commit together, or neither does (a rollback has the
    // lists read afresh).
    Database::Transaction unit(*db_);
    // The members below change before the commit, so their values are kept for a failure.
    // Otherwise a new event would go on holding a pk that the rollback has removed, and the next
    // save would try an update instead of an insert.
    const std::int64_t keyBefore = primaryKey_;
    const auto statusBefore = changeStatus_;
    if (primaryKey_ == -1) {
        if (!db_->executeUpdate("INSERT INTO periods (date, type, yyyymmdd) values (?, ?, ?)", values)) {
            dropLists();
            return false;
        }
        primaryKey_ = db_->lastInsertRowId();
        // The status is 1 after an insert or a read, 2 after an update and 3 after a removal.
        changeStatus_ = 1;
        // The lists take the event in before keepWith is called, so the delegate already finds it
        // there while the transaction is still open.
        rememberInLists(*this);
    } else {
        values.emplace_back(primaryKey_);
        if (!db_->executeUpdate("UPDATE periods SET date=?, type=?, yyyymmdd=? WHERE pk=?", values)) {
            dropLists();
            return false;
        }
        changeStatus_ = 2;
        // Taken out before it is put back, because a new day or type moves the event to another
        // place or another list.
        forgetInLists(primaryKey_);
        // A row removed meanwhile through another copy stays removed.
        if (db_->changes() == 1) rememberInLists(*this);
    }
    // A refusal by the delegate and a failed commit end the same way. After a refusal the commit
    // is not even tried.
    if ((delegate && !delegate->keepWith(*this, *db_)) || !unit.commit()) {
        unit.rollback();
        primaryKey_ = keyBefore;
        changeStatus_ = statusBefore;
        dropLists();
        return false;
    }
    // With the flag cleared, the next change of day records the key just saved as the old one.
    // oldYYYYMMDD_ itself is left alone, so didSave can still ask which day the event was moved
    // from.
    hasChangedYYYYMMDD_ = false;
    storedType_ = type_;
    if (delegate) delegate->didSave(*this);
    return true;
}

bool Period::removeAndLogForSync(bool) {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Nothing is stored, so there is nothing to delete and nobody to tell.
    if (primaryKey_ == -1) return true;
    auto delegate = delegate_;
    // Called while both the table and the lists still hold the event, so the delegate can look at
    // the state before the removal.
    if (delegate) delegate->willRemove(*this);
    checkLists();
    auto dropLists = [this] {
        markListsForType(type_);
        if (storedType_ != -1 && storedType_ != type_) markListsForType(storedType_);
    };
    if (!db_) {
        dropLists();
        return false;
    }
    Database::Transaction unit(*db_);
    if (!db_->executeUpdate("DELETE from periods WHERE pk=?", {primaryKey_})) {
        dropLists();
        return false;
    }
    const std::int64_t keyBefore = primaryKey_;
    const auto statusBefore = changeStatus_;
    const int typeBefore = storedType_;
    forgetInLists(primaryKey_);
    // keepWith sees the event with these values, a pk of -1 and a status of 3, which sets a
    // removal apart from a save.
    primaryKey_ = -1;
    changeStatus_ = 3;
    storedType_ = -1;
    if ((delegate && !delegate->keepWith(*this, *db_)) || !unit.commit()) {
        unit.rollback();
        primaryKey_ = keyBefore;
        changeStatus_ = statusBefore;
        // Restored before dropLists runs, which reads it to find the lists of the stored type.
        storedType_ = typeBefore;
        dropLists();
        return false;
    }
    if (delegate) delegate->didRemove(*this);
    return true;
}

bool Period::removeAll() {
    MENOLIA_ASSERT_MAIN_THREAD();
    clearCache();
    auto delegate = delegate_;
    if (delegate) delegate->willRemoveAll();
    bool ok = db_ && db_->executeUpdate("DELETE from periods");
    if (delegate) delegate->didRemoveAll();
    return ok;
}

// ---- Validation -------------------------------------------------------------------------------

bool Period::isValid() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Errors from an earlier check are dropped first, and new ones are gathered without stopping
    // at the first, so a start may report several at once. Types other than start and end have no
    // rules here and pass.
    errors_.clear();
    // Another stored event of the same type on the same day; the event itself does not count.
    auto dayTaken = [this](const std::vector<Period>& list) {
        // Several events may share a day, so all entries with this key are walked. An event that
        // is saved again passes over its own row and still finds another one beside it.
        auto it = firstAtOrAfter(list, yyyymmdd_);
        for (; it != list.end() && it->yyyymmdd() == yyyymmdd_; ++it)
            if (!isPersisted() || it->primaryKey() != primaryKey_) return true;
        return false;
    };
    auto add = [this](long code, const char* text) {
        errors_.push_back(foundation::Error::withDescription(MNErrorDomain, code, foundation::Localized(text)));
    };
    if (type_ == PeriodStart) {
        const OptionalDate day = date();
        const Date now = foundation::Clock::now();
        // The limit runs from the present moment, not from midnight: 2592000 / 86400 is 30 days.
        // An event whose key gives no date skips both date tests but is still checked for a
        // duplicate.
        if (day && *day > now.addingTimeInterval(kFurthestFutureStartSeconds))
            add(MNErrorDateTooFarInFuture, "That date cannot be saved because it is too far in the future.");
        if (dayTaken(PeriodLists::starts())) add(MNErrorDateAlreadyLogged, "That date is already logged.");
        // Days before today pass, so earlier periods can still be logged while pregnancy mode is
        // on.
        if (day && foundation::UserDefaults::standard().boolForKey(PregnancyModeEnabledKey) &&
            *day >= DateStartOfDay(now))
            add(MNErrorPregnancyModeOn, "If your pregnancy is over, turn off pregnancy mode.");
    } else if (type_ == PeriodEnd) {
        if (dayTaken(PeriodLists::ends())) add(MNErrorDateAlreadyLogged, "That date is already logged.");
    }
    return errors_.empty();
}

// After a false result errors_ holds at least one entry: those found by isValid, or the save error
// added here.
bool Period::saveWithValidation() {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!isValid()) return false;
    if (!save()) {
        errors_.push_back(foundation::Error(MNErrorDomain, MNErrorSaveFailed));
        return false;
    }
    return true;
}

// ---- Lists ------------------------------------------------------------------------------------

std::vector<Period> Period::allPeriodStartDates() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // The return type makes this a copy, which the caller may keep while later saves change the
    // cached list.
    return PeriodLists::starts();
}
std::vector<Period> Period::allPeriodEndDates() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return PeriodLists::ends();
}
std::vector<Period> Period::allPeriodStartAndPregnancyEndDates() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return PeriodLists::startsAndPregnancies();
}

std::vector<Period> Period::allOvulationDates() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return PeriodLists::ovulations();
}

std::vector<Period> Period::allPregnancyEndDates() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Pregnancies have no list of their own, so they are picked out of the merged one and stay in
    // order of day.
    std::vector<Period> found;
    for (const Period& p : PeriodLists::startsAndPregnancies())
        if (p.type() == Pregnancy) found.push_back(p);
    return found;
}

namespace {
// The newest `count` of an ascending list (all of it when shorter).
std::vector<Period> newestOf(const std::vector<Period>& list, std::size_t count) {
    // The sizes are unsigned, so 10 - 24 would wrap to a huge number; a shorter list skips nothing
    // instead. With 30 entries and a count of 24, the oldest 6 are skipped.
    const std::size_t skip = list.size() > count ? list.size() - count : 0;
    return std::vector<Period>(list.begin() + static_cast<std::ptrdiff_t>(skip), list.end());
}
} // namespace

std::vector<Period> Period::last24PeriodStartDates() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return newestOf(PeriodLists::starts(), 24);
}

std::vector<Period> Period::newestPeriodStartAndPregnancyEndDates(std::size_t count) {
    MENOLIA_ASSERT_MAIN_THREAD();
    return newestOf(PeriodLists::startsAndPregnancies(), count);
}

std::vector<Period> Period::allPeriodStartDatesAfterLatestPregnancy() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::span<const Period> current = PeriodLists::currentStarts();
    return std::vector<Period>(current.begin(), current.end());
}

std::set<DayKey> Period::startPeriodsYYYYMMDDSet() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::set<DayKey> keys;
    // Reads the table and not the cached starts. The set folds several starts on one day into one
    // key.
    for (const Period& p : PeriodLists::query("SELECT * FROM periods WHERE type=0")) keys.insert(p.yyyymmdd());
    return keys;
}

nlohmann::json Period::allDataForTTCJS() {
    MENOLIA_ASSERT_MAIN_THREAD();
    nlohmann::json rows = nlohmann::json::array();
    for (const Period& p : PeriodLists::query("SELECT * FROM periods ORDER BY yyyymmdd")) rows.push_back(p.dataToTTCJS());
    return rows;
}

// ---- Lookups on a day -------------------------------------------------------------------------

std::optional<Period> Period::periodStartOnDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return std::nullopt;
    return firstOnKey(PeriodLists::starts(), DayKeyFromDate(date));
}

std::optional<Period> Period::periodEndOnDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return std::nullopt;
    return firstOnKey(PeriodLists::ends(), DayKeyFromDate(date));
}

std::optional<Period> Period::ovulationOnDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return std::nullopt;
    return firstOnKey(PeriodLists::ovulations(), DayKeyFromDate(date));
}

bool Period::containsPeriodStartDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return false;
    const DayKey key = DayKeyFromDate(date);
    return holdsKey(PeriodLists::starts(), key);
}

bool Period::containsPeriodEndDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return false;
    return holdsKey(PeriodLists::ends(), DayKeyFromDate(date));
}

bool Period::containsOvulationDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return false;
    return holdsKey(PeriodLists::ovulations(), DayKeyFromDate(date));
}

bool Period::containsPregnancyEndDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return false;
    const DayKey key = DayKeyFromDate(date);
    const std::vector<Period>& list = PeriodLists::startsAndPregnancies();
    // Starts share this list and may come first on the day, so every entry of the day is looked
    // at.
    for (auto it = firstAtOrAfter(list, key); it != list.end() && it->yyyymmdd() == key; ++it)
        if (it->type() == Pregnancy) return true;
    return false;
}

bool Period::containsOvulationForYear(std::int32_t year, std::int32_t month, std::int32_t day) {
    MENOLIA_ASSERT_MAIN_THREAD();
    char text[48];
    // The key is put together as padded text and parsed back: 2024, 3 and 5 become 20240305.
    const int length = std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return false;
    DayKey key = 0;
    auto [end, error] = std::from_chars(text, text + length, key);
    // The whole text has to be one number. A day of -5 gives 202403-5, where parsing stops at the
    // minus sign, and the answer is false.
    if (error != std::errc() || end != text + length) return false;
    return holdsKey(PeriodLists::ovulations(), key);
}

// ---- Newest and current events ----------------------------------------------------------------

std::optional<Period> Period::lastPeriod() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Pregnancies play no part here, so a start from before the newest one still counts.
    // currentPeriod leaves such a start out.
    const std::vector<Period>& list = PeriodLists::starts();
    if (list.empty()) return std::nullopt;
    return list.back();
}

std::optional<Period> Period::currentPeriod() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::span<const Period> current = PeriodLists::currentStarts();
    if (current.empty()) return std::nullopt;
    return current.back();
}

OptionalDate Period::currentCycleDate() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::span<const Period> current = PeriodLists::currentStarts();
    if (current.empty()) return std::nullopt;
    return current.back().date();
}

std::optional<Period> Period::mostRecentPregnancy() {
    MENOLIA_ASSERT_MAIN_THREAD();
    const Period* pregnancy = PeriodLists::newestPregnancy();
    if (!pregnancy) return std::nullopt;
    return *pregnancy;
}

std::optional<Period> Period::lastFinishedPeriod() {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::startsAndPregnancies();
    // The newest entry is passed over whatever its type, so at least two are needed. Starts on
    // 20240105 and 20240202 give the January one; with a pregnancy on 20240301 after them, the
    // February one is given.
    if (list.size() < 2) return std::nullopt;
    for (auto it = list.rbegin() + 1; it != list.rend(); ++it)
        if (it->type() == PeriodStart) return *it;
    return std::nullopt;
}

bool Period::freshFromPregnancy() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Holds from a recorded pregnancy until a start on or after its day is stored.
    return PeriodLists::newestPregnancy() != nullptr && PeriodLists::currentStarts().empty();
}

// ---- Navigation by day key --------------------------------------------------------------------

std::optional<Period> Period::startPeriodBeforeYYYYMMDD(DayKey key) {
    MENOLIA_ASSERT_MAIN_THREAD();
    long index = startPeriodIndexBeforeYYYYMMDD(key);
    if (index < 0) return std::nullopt;
    return PeriodLists::starts()[static_cast<std::size_t>(index)];
}

long Period::startPeriodIndexBeforeYYYYMMDD(DayKey key) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::starts();
    // The offset is the number of starts before the key, so one less is the index of the last of
    // them, and -1 when there is none. With starts on 20240105 and 20240202, the key 20240202
    // gives 1 - 1 = 0.
    return static_cast<long>(firstAtOrAfter(list, key) - list.begin()) - 1;
}

std::optional<Period> Period::startPeriodBeforeOrOnYYYYMMDD(DayKey key) {
    MENOLIA_ASSERT_MAIN_THREAD();
    long index = startPeriodIndexBeforeOrOnYYYYMMDD(key);
    if (index < 0) return std::nullopt;
    return PeriodLists::starts()[static_cast<std::size_t>(index)];
}

long Period::startPeriodIndexBeforeOrOnYYYYMMDD(DayKey key) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::starts();
    // Starts on the day itself are counted too: in the same example the key 20240202 gives 2 - 1 =
    // 1.
    return static_cast<long>(firstAfter(list, key) - list.begin()) - 1;
}

std::optional<Period> Period::startPeriodAfterYYYYMMDD(DayKey key) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::starts();
    return optionalAt(list, firstAfter(list, key));
}

long Period::startPeriodIndexAfterYYYYMMDD(DayKey key) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::starts();
    return indexAt(list, firstAfter(list, key));
}

std::optional<Period> Period::pregnancyPeriodBeforeYYYYMMDD(DayKey key) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::startsAndPregnancies();
    auto it = firstAtOrAfter(list, key);
    while (it != list.begin()) {
        // Stepping back before reading leaves out the entry on or after the key, and keeps end()
        // from being dereferenced.
        --it;
        if (it->type() == Pregnancy) return *it;
    }
    return std::nullopt;
}

std::vector<Period> Period::startPeriodsFromYYYYMMDD(DayKey from, DayKey to) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::starts();
    // `from` is included and `to` is not. With reversed bounds the first iterator could lie behind
    // the second, which is not a valid range to build a vector from.
    if (to <= from) return {};
    return std::vector<Period>(firstAtOrAfter(list, from), firstAtOrAfter(list, to));
}

std::vector<Period> Period::pregnancyPeriodsFromYYYYMMDD(DayKey from, DayKey to) {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::vector<Period> found;
    const std::vector<Period>& list = PeriodLists::startsAndPregnancies();
    // Reversed bounds need no test of their own here, as the first entry already fails the
    // comparison with `to` and the loop ends.
    for (auto it = firstAtOrAfter(list, from); it != list.end() && it->yyyymmdd() < to; ++it)
        if (it->type() == Pregnancy) found.push_back(*it);
    return found;
}

std::vector<Period> Period::ovulationPeriodsFromYYYYMMDD(DayKey from, DayKey to) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::ovulations();
    if (to <= from) return {};
    return std::vector<Period>(firstAtOrAfter(list, from), firstAtOrAfter(list, to));
}

std::vector<Period> Period::ovulationPeriodsFromYYYYMMDD(DayKey from) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::ovulations();
    return std::vector<Period>(firstAtOrAfter(list, from), list.end());
}

std::vector<Period> Period::ovulationPeriodsBeforeYYYYMMDD(DayKey before) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::ovulations();
    return std::vector<Period>(list.begin(), firstAtOrAfter(list, before));
}

// ---- Navigation by date -----------------------------------------------------------------------

OptionalDate Period::periodStartDateBeforeDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return std::nullopt;
    auto start = startPeriodBeforeYYYYMMDD(DayKeyFromDate(date));
    return start ? start->date() : std::nullopt;
}

OptionalDate Period::periodStartDateOrPregnancyDueDateBeforeDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return std::nullopt;
    const std::vector<Period>& list = PeriodLists::startsAndPregnancies();
    auto it = firstAtOrAfter(list, DayKeyFromDate(date));
    // The nearest earlier entry is taken whichever of the two types it has; events on the day
    // itself do not count.
    if (it == list.begin()) return std::nullopt;
    return std::prev(it)->date();
}

OptionalDate Period::periodStartDateAfterDate(const OptionalDate& date) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!date) return std::nullopt;
    const DayKey key = DayKeyFromDate(date);
    const std::vector<Period>& list = PeriodLists::starts();
    // Answers only for a day that has a recorded start. Any other day gives nothing, even when a
    // later start exists.
    if (!holdsKey(list, key))
        return std::nullopt;
    auto next = firstAfter(list, key);
    if (next == list.end()) return std::nullopt;
    return next->date();
}

// ---- Ends -------------------------------------------------------------------------------------

OptionalDate Period::endDateForPeriodStartDate(const OptionalDate& startDate) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!startDate) return std::nullopt;
    const Period* end = PeriodLists::endForStartKey(DayKeyFromDate(startDate));
    return end ? end->date() : std::nullopt;
}

std::optional<Period> Period::endPeriodForStartPeriod(const Period& start) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const Period* end = PeriodLists::endForStartKey(start.yyyymmdd());
    if (!end) return std::nullopt;
    return *end;
}

Period Period::existingOrDefaultEndPeriodForStartPeriod(const Period& start) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (auto end = endPeriodForStartPeriod(start)) return *end;
    // This end is a new object and is not written to the table here; it is stored only if the
    // caller saves it.
    Period end;
    end.setType(PeriodEnd);
    // The key holds the period length minus one: the last day of a default-length period.
    const long lastDay = foundation::UserDefaults::standard().integerForKey(PeriodDaysKey);
    // With a setting of 4, a start on 20240130 ends on 20240203, which is five days counting both.
    end.setYyyymmdd(DayKeyAddingDays(start.yyyymmdd(), lastDay));
    return end;
}

// ---- This event and its neighbours ------------------------------------------------------------

bool Period::isCurrentCycle() const {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::span<const Period> current = PeriodLists::currentStarts();
    // Days are compared and not pks, so an unsaved event on the day of the newest current start
    // also counts.
    return !current.empty() && current.back().yyyymmdd() == yyyymmdd_;
}

std::optional<Period> Period::nextStartPeriod() const {
    MENOLIA_ASSERT_MAIN_THREAD();
    const std::vector<Period>& list = PeriodLists::starts();
    auto it = firstAtOrAfter(list, yyyymmdd_);
    // Past this check `it` points at a real entry, so std::next reaches end() at the furthest,
    // which optionalAt turns into nothing.
    if (it == list.end() || it->yyyymmdd() != yyyymmdd_) return std::nullopt;
    return optionalAt(list, std::next(it));
}

Period::EndDateRange Period::endDateRange(Date now) const {
    MENOLIA_ASSERT_MAIN_THREAD();
    const OptionalDate start = date();
    const std::optional<Period> next = nextStartPeriod();
    // The range closes one day before the next start: with that start on 20240202, the last day is
    // February 1.
    if (const OptionalDate nextDay = next ? next->date() : std::nullopt)
        return {start, DateByAddingDaysKeepingLocalTime(*nextDay, -1)};
    // A start moved past today still needs a day to end on: never before the start.
    return {start, start ? std::max(now, *start) : now};
}

std::optional<Period> Period::previousStartPeriod() const {
    MENOLIA_ASSERT_MAIN_THREAD();
    return startPeriodBeforeYYYYMMDD(yyyymmdd_);
}

bool Period::isCurrentPregnancy() const {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (type_ != Pregnancy) return false;
    // A stored pregnancy is not enough; the mode has to be switched on as well.
    if (!foundation::UserDefaults::standard().boolForKey(PregnancyModeEnabledKey)) return false;
    const Period* newest = PeriodLists::newestPregnancy();
    return newest && newest->yyyymmdd() == yyyymmdd_;
}

int Period::cycleLength() const {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (type_ != PeriodStart) return -1;
    // The merged list lets a pregnancy break a cycle. Starts on 20240105 and 20240202 give 28, but
    // with a pregnancy on 20240120 between them the result is -1. The newest start gives -1 too,
    // since nothing has ended its cycle yet.
    const std::vector<Period>& list = PeriodLists::startsAndPregnancies();
    auto it = firstAtOrAfter(list, yyyymmdd_);
    while (it != list.end() && it->yyyymmdd() == yyyymmdd_ && it->type() != PeriodStart) ++it;
    if (it == list.end() || it->yyyymmdd() != yyyymmdd_) return -1;
    auto next = std::next(it);
    if (next == list.end() || next->type() != PeriodStart) return -1;
    return static_cast<int>(DaysFromKeyToKey(yyyymmdd_, next->yyyymmdd()));
}

bool Period::isIgnoredDueToCycleLengthOutOfRange() const {
    MENOLIA_ASSERT_MAIN_THREAD();
    const int length = cycleLength();
    // An unknown length of -1 is not treated as out of range, so an unfinished cycle is not
    // reported as ignored.
    return length != -1 && !DBInfo::isCycleLengthWithinValidRange(length);
}
