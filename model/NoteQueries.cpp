// Queries over many daily notes, the last-known values and the clean-up of notes when a
// catalogue entry goes away or is merged into another.

#include <cstdint>

#include "model/MNNote2.h"
#include "model/TextValues.h"

std::optional<std::vector<MNNote2>> MNNote2::notesFromQuery(const std::string& sql, const SqlArgs& args) {
    if (!db_) return std::nullopt;
    std::vector<MNNote2> notes;
    ResultSet rs = db_->executeQuery(sql, args);
    while (rs.next()) notes.push_back(_noteFromResultSet(rs));
    if (notes.empty()) return std::nullopt;
    return notes;
}

std::optional<std::vector<MNNote2>> MNNote2::allNotes() {
    return notesFromQuery("SELECT * FROM ptnotes2 ORDER BY yyyymmdd", {});
}

std::optional<std::vector<MNNote2>> MNNote2::noteOnMonth(int month, int year) {
    DayKey first = TextLongValue(DateFromMonthDayYearPadded(month, 1, year));
    DayKey last = TextLongValue(DateFromMonthDayYearPadded(month, DaysInMonth(month, year), year));
    return notesFromQuery("SELECT * FROM ptnotes2 WHERE yyyymmdd>=? AND yyyymmdd<=? ORDER BY yyyymmdd", {first, last});
}

std::optional<std::vector<MNNote2>> MNNote2::notesBeforeDate(foundation::Date date) {
    return notesFromQuery("SELECT * FROM ptnotes2 WHERE yyyymmdd<? ORDER BY yyyymmdd", {DayKeyFromDate(date)});
}

std::optional<std::vector<MNNote2>> MNNote2::notesFromDate(foundation::Date date) {
    return notesFromQuery("SELECT * FROM ptnotes2 WHERE yyyymmdd>=? ORDER BY yyyymmdd DESC", {DayKeyFromDate(date)});
}

std::optional<std::vector<MNNote2>> MNNote2::notesFromDate(foundation::Date start, foundation::Date end) {
    return notesFromQuery("SELECT * FROM ptnotes2 WHERE yyyymmdd>=? AND yyyymmdd<? ORDER BY yyyymmdd",
                          {DayKeyFromDate(start), DayKeyFromDate(end)});
}

std::vector<MNNote2> MNNote2::notesBetweenYYYYMMDD(DayKey from, DayKey to) {
    std::optional<std::vector<MNNote2>> notes =
        to == 0 ? notesFromQuery("SELECT * FROM ptnotes2 where yyyymmdd >= ? ORDER BY yyyymmdd", {from})
                : notesFromQuery("SELECT * FROM ptnotes2 where yyyymmdd >= ? AND yyyymmdd < ? ORDER BY yyyymmdd",
                                 {from, to});
    return notes ? std::move(*notes) : std::vector<MNNote2>();
}

std::vector<MNNote2> MNNote2::newestNotesBeforeYYYYMMDD(DayKey before, std::size_t most) {
    // A negative limit is none.
    const std::int64_t limit =
        most == 0 || most > static_cast<std::size_t>(INT64_MAX) ? -1 : static_cast<std::int64_t>(most);
    std::optional<std::vector<MNNote2>> notes =
        before == 0 ? notesFromQuery("SELECT * FROM ptnotes2 ORDER BY yyyymmdd DESC, pk DESC LIMIT ?", {limit})
                    : notesFromQuery("SELECT * FROM ptnotes2 WHERE yyyymmdd < ? ORDER BY yyyymmdd DESC, pk DESC LIMIT ?",
                                     {before, limit});
    return notes ? std::move(*notes) : std::vector<MNNote2>();
}

std::optional<std::vector<MNNote2>> MNNote2::allTemperatureNotes() {
    std::optional<std::vector<MNNote2>> all = allNotes();
    if (!all) return std::nullopt;
    std::vector<MNNote2> notes;
    for (MNNote2& note : *all) {
        if (!note.temperatures_.empty() && note.temperature() != 0) notes.push_back(std::move(note));
    }
    if (notes.empty()) return std::nullopt;
    return notes;
}

std::vector<MNNote2::DayTemperature> MNNote2::allFirstTemperatures() {
    std::vector<DayTemperature> temps;
    if (!db_) return temps;
    ResultSet rs = db_->executeQuery("SELECT pk, yyyymmdd, temp FROM ptnotes2 WHERE temp != 0 ORDER BY yyyymmdd, pk", {});
    while (rs.next()) temps.push_back({rs.longForColumn("pk"), rs.longForColumn("yyyymmdd"), rs.doubleForColumn("temp")});
    return temps;
}

std::vector<double> MNNote2::firstTemperaturesBelowOrWithin(double below, double low, double high) {
    std::vector<double> temps;
    if (!db_) return temps;
    // Two ranges of the temperature index (one query with OR reads the whole index).
    ResultSet rs = db_->executeQuery("SELECT temp FROM ptnotes2 WHERE temp != 0 AND temp < ? "
                                     "UNION ALL SELECT temp FROM ptnotes2 WHERE temp != 0 AND temp >= ? AND temp <= ?",
                                     {below, low, high});
    while (rs.next()) temps.push_back(rs.doubleForColumnIndex(0));
    return temps;
}

std::optional<MNNote2> MNNote2::noteWithPrimaryKey(std::int64_t pk) {
    std::optional<std::vector<MNNote2>> notes = notesFromQuery("SELECT * FROM ptnotes2 WHERE pk=?", {pk});
    if (!notes) return std::nullopt;
    return std::move(notes->front());
}

namespace {

template <typename Count>
std::optional<std::vector<MNNote2>> notesWith(std::optional<std::vector<MNNote2>> all, Count count) {
    if (!all) return std::nullopt;
    std::vector<MNNote2> notes;
    for (const MNNote2& note : *all) {
        for (std::size_t n = count(note); n > 0; --n) notes.push_back(note);
    }
    if (notes.empty()) return std::nullopt;
    return notes;
}

} // namespace

std::optional<std::vector<MNNote2>> MNNote2::allNotesWithSymptomID(std::int64_t pk) {
    return notesWith(allNotes(), [pk](const MNNote2& note) {
        std::size_t n = 0;
        for (const NoteSymptomEntry& entry : note.symptoms()) n += entry.objectKey.primaryKey() == pk;
        return n;
    });
}

std::optional<std::vector<MNNote2>> MNNote2::allNotesWithMoodID(std::int64_t pk) {
    return notesWith(allNotes(), [pk](const MNNote2& note) {
        std::size_t n = 0;
        for (const Mood& mood : note.moods()) n += mood.primaryKey() == pk;
        return n;
    });
}

std::optional<std::vector<MNNote2>> MNNote2::allNotesWithPillID(std::int64_t pk) {
    return notesWith(allNotes(), [pk](const MNNote2& note) {
        std::size_t n = 0;
        for (const MNPill& pill : note.pills()) n += pill.primaryKey() == pk;
        return n;
    });
}

// ---- Single values ------------------------------------------------------------------------

int MNNote2::pregnancyTestNoteFromYYYYMMDD(DayKey key) {
    if (!db_) return 0;
    ResultSet rs = db_->executeQuery("SELECT * FROM ptnotes2 WHERE yyyymmdd >= ? ORDER BY yyyymmdd DESC", {key});
    while (rs.next()) {
        // Only other_data holds the result; the rest of the note need not be built.
        MNNote2 note;
        note.readOtherDataColumnText(rs.optionalStringForColumn("other_data"));
        if (note.pregnancyTest() >= 1) return note.pregnancyTest();
    }
    return 0;
}

namespace {

float firstValue(const DatabaseHandle& db, const std::string& sql, const SqlArgs& args) {
    if (!db) return 0;
    ResultSet rs = db->executeQuery(sql, args);
    if (!rs.next()) return 0;
    return static_cast<float>(rs.doubleForColumnIndex(0));
}

} // namespace

float MNNote2::latestTemperature() {
    return firstValue(db_, "SELECT temp FROM ptnotes2 WHERE temp > 0 ORDER BY yyyymmdd DESC LIMIT 1", {});
}

float MNNote2::latestWeight() {
    return firstValue(db_, "SELECT weight FROM ptnotes2 WHERE weight > 0 ORDER BY yyyymmdd DESC LIMIT 1", {});
}

float MNNote2::recentWeightOnOrBeforeDate(foundation::Date date) {
    DayKey from = DayKeyFromDate(DateByAddingDaysKeepingLocalTime(date, -30));
    DayKey to = DayKeyFromDate(date);
    return firstValue(db_,
                      "SELECT weight FROM ptnotes2 WHERE yyyymmdd >= ? AND yyyymmdd <= ? AND weight > 0 ORDER BY "
                      "yyyymmdd DESC LIMIT 1",
                      {from, to});
}

// ---- Catalogue clean-up -------------------------------------------------------------------

namespace {

// Saves every note after edit(note), all in one unit: either every note is rewritten or none is.
template <class Edit>
bool rewriteNotes(std::optional<std::vector<MNNote2>> notes, Edit edit, bool logForSync) {
    if (!notes) return true;
    const DatabaseHandle& db = MNNote2::database();
    if (!db) return false;
    Database::Transaction unit(*db);
    if (!unit.active()) return false;
    for (MNNote2& note : *notes) {
        edit(note);
        if (!note.saveAndLogForSync(logForSync)) return false; // the unit rolls back
    }
    return unit.commit();
}

// Takes the entries that match pk off every note that holds one. Entries is the note's list
// (symptoms, moods or pills).
template <class Entry, class Get, class Set, class Key>
bool removeEntryFromNotes(std::optional<std::vector<MNNote2>> notes, Get get, Set set, Key keyOf, std::int64_t pk,
                          bool logForSync) {
    return rewriteNotes(
        std::move(notes),
        [&](MNNote2& note) {
            std::vector<Entry> kept;
            for (const Entry& entry : get(note))
                if (keyOf(entry) != pk) kept.push_back(entry);
            set(note, std::move(kept));
        },
        logForSync);
}

} // namespace

bool MNNote2::removeAllNotesWithSymptomID(std::int64_t pk, bool logForSync) {
    return removeEntryFromNotes<NoteSymptomEntry>(
        allNotesWithSymptomID(pk), [](const MNNote2& n) { return n.symptoms(); },
        [](MNNote2& n, std::vector<NoteSymptomEntry> l) { n.setSymptoms(std::move(l)); },
        [](const NoteSymptomEntry& e) { return e.objectKey.primaryKey(); }, pk, logForSync);
}

bool MNNote2::removeAllNotesWithMoodID(std::int64_t pk, bool logForSync) {
    return removeEntryFromNotes<Mood>(
        allNotesWithMoodID(pk), [](const MNNote2& n) { return n.moods(); },
        [](MNNote2& n, std::vector<Mood> l) { n.setMoods(std::move(l)); }, [](const Mood& m) { return m.primaryKey(); },
        pk, logForSync);
}

bool MNNote2::removeAllNotesWithPillID(std::int64_t pk, bool logForSync) {
    return removeEntryFromNotes<MNPill>(
        allNotesWithPillID(pk), [](const MNNote2& n) { return n.pills(); },
        [](MNNote2& n, std::vector<MNPill> l) { n.setPills(std::move(l)); },
        [](const MNPill& p) { return p.primaryKey(); }, pk, logForSync);
}

namespace {

// The catalogue record goes with its entries in the notes, in one unit; on failure the record
// keeps its key and every note its entry.
template <class Item>
bool removeItemAndEntries(Item& item, bool (*removeEntries)(std::int64_t, bool)) {
    const DatabaseHandle& db = MNNote2::database();
    if (!db || !item.isPersisted()) return false;
    const std::int64_t pk = item.primaryKey();
    Database::Transaction unit(*db);
    if (!unit.active()) return false;
    if (!removeEntries(pk, true) || !item.remove() || !unit.commit()) {
        item.setPrimaryKey(pk);
        return false;
    }
    return true;
}

} // namespace

bool MNNote2::removeSymptomFromCatalogueAndNotes(Symptom& symptom) {
    return removeItemAndEntries(symptom, &MNNote2::removeAllNotesWithSymptomID);
}

bool MNNote2::removeMoodFromCatalogueAndNotes(Mood& mood) {
    return removeItemAndEntries(mood, &MNNote2::removeAllNotesWithMoodID);
}

bool MNNote2::removePillFromCatalogueAndNotes(MNPill& pill) {
    return removeItemAndEntries(pill, &MNNote2::removeAllNotesWithPillID);
}

bool MNNote2::removeAllNotesWithItem(const Symptom& item, bool logForSync) {
    return removeAllNotesWithSymptomID(item.primaryKey(), logForSync);
}

bool MNNote2::removeAllNotesWithItem(const Mood& item, bool logForSync) {
    return removeAllNotesWithMoodID(item.primaryKey(), logForSync);
}

bool MNNote2::removeAllNotesWithItem(const MNPill& item, bool logForSync) {
    return removeAllNotesWithPillID(item.primaryKey(), logForSync);
}

bool MNNote2::replaceAllNotesWithSymptomID(std::int64_t oldID, std::int64_t newID) {
    std::optional<std::vector<MNNote2>> notes = allNotesWithSymptomID(oldID);
    if (!notes) return true;
    std::optional<Symptom> replacement = Symptom::symptomWithId(newID);
    return rewriteNotes(
        std::move(notes),
        [&](MNNote2& note) {
            std::vector<NoteSymptomEntry> list;
            for (const NoteSymptomEntry& entry : note.symptoms_) {
                if (entry.objectKey.primaryKey() != oldID) list.push_back(entry);
                else if (replacement) list.push_back({*replacement, entry.valueKey});
            }
            note.symptoms_ = std::move(list);
        },
        true);
}

bool MNNote2::replaceAllNotesWithMoodID(std::int64_t oldID, std::int64_t newID) {
    std::optional<std::vector<MNNote2>> notes = allNotesWithMoodID(oldID);
    if (!notes) return true;
    std::optional<Mood> replacement = Mood::moodWithId(newID);
    return rewriteNotes(
        std::move(notes),
        [&](MNNote2& note) {
            std::vector<Mood> list;
            for (const Mood& mood : note.moods_) {
                if (mood.primaryKey() != oldID) list.push_back(mood);
                else if (replacement) list.push_back(*replacement);
            }
            note.moods_ = std::move(list);
        },
        true);
}

bool MNNote2::replaceAllNotesWithPillID(std::int64_t oldID, std::int64_t newID) {
    std::optional<std::vector<MNNote2>> notes = allNotesWithPillID(oldID);
    if (!notes) return true;
    std::optional<MNPill> replacement = MNPill::pillWithId(newID);
    return rewriteNotes(
        std::move(notes),
        [&](MNNote2& note) {
            std::vector<MNPill> list;
            for (const MNPill& pill : note.pills_) {
                if (pill.primaryKey() != oldID) list.push_back(pill);
                else if (replacement) list.push_back(*replacement);
            }
            note.pills_ = std::move(list);
        },
        true);
}
