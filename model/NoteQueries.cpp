// Queries over many daily notes, the last-known values and the clean-up of notes when a
// catalogue entry goes away or is merged into another.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/MNNote2.h"
#include "model/NotesToldTogether.h"
#include "model/TextValues.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"

std::optional<std::vector<MNNote2>> MNNote2::notesFromQuery(const std::string& sql, const SqlArgs& args) {
    if (!db_) return std::nullopt;
    std::vector<MNNote2> notes;
    ResultSet rs = db_->executeQuery(sql, args);
    eachNoteRow(rs, nullptr, [&notes](MNNote2&& note) { notes.push_back(std::move(note)); });
    if (notes.empty()) return std::nullopt;
    return notes;
}

void MNNote2::eachNoteRow(ResultSet& rs, const Catalogues* catalogues, const std::function<void(MNNote2&&)>& each) {
    std::optional<RowColumns> columns;
    while (rs.next()) {
        if (!columns) columns.emplace(rs);
        MNNote2 note;
        note.updateWithRS(rs, *columns, catalogues);
        each(std::move(note));
    }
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
std::optional<std::vector<MNNote2>> notesWith(std::vector<MNNote2> holding, Count count) {
    std::vector<MNNote2> notes;
    for (const MNNote2& note : holding) {
        for (std::size_t n = count(note); n > 0; --n) notes.push_back(note);
    }
    if (notes.empty()) return std::nullopt;
    return notes;
}

const char* columnOf(MNNote2::CatalogueList list) {
    switch (list) {
    case MNNote2::CatalogueList::Symptoms: return "symptoms";
    case MNNote2::CatalogueList::Moods: return "moods";
    case MNNote2::CatalogueList::Pills: return "pills";
    }
    return "symptoms";
}

std::size_t timesHeld(const MNNote2& note, MNNote2::CatalogueList list, std::int64_t pk) {
    std::size_t n = 0;
    switch (list) {
    case MNNote2::CatalogueList::Symptoms:
        for (const NoteSymptomEntry& entry : note.symptoms()) n += entry.objectKey.primaryKey() == pk;
        break;
    case MNNote2::CatalogueList::Moods:
        for (const Mood& mood : note.moods()) n += mood.primaryKey() == pk;
        break;
    case MNNote2::CatalogueList::Pills:
        for (const MNPill& pill : note.pills()) n += pill.primaryKey() == pk;
        break;
    }
    return n;
}

} // namespace

std::vector<MNNote2> MNNote2::notesHolding(Database& db, CatalogueList list, std::int64_t pk,
                                           const Catalogues* catalogues) {
    // A list names an id by its digits: only a note whose column holds them can hold the id, and
    // the rest need not be read. Which of those do is told by the note as read.
    const std::string column = columnOf(list);
    std::vector<MNNote2> notes;
    ResultSet rs = db.executeQuery("SELECT * FROM ptnotes2 WHERE instr(" + column + ", ?) > 0 ORDER BY yyyymmdd, pk",
                                   {std::to_string(pk)});
    eachNoteRow(rs, catalogues, [&](MNNote2&& note) {
        if (timesHeld(note, list, pk) > 0) notes.push_back(std::move(note));
    });
    return notes;
}

std::optional<std::vector<MNNote2>> MNNote2::allNotesWithSymptomID(std::int64_t pk) {
    if (!db_) return std::nullopt;
    return notesWith(notesHolding(*db_, CatalogueList::Symptoms, pk, nullptr),
                     [pk](const MNNote2& note) { return timesHeld(note, CatalogueList::Symptoms, pk); });
}

std::optional<std::vector<MNNote2>> MNNote2::allNotesWithMoodID(std::int64_t pk) {
    if (!db_) return std::nullopt;
    return notesWith(notesHolding(*db_, CatalogueList::Moods, pk, nullptr),
                     [pk](const MNNote2& note) { return timesHeld(note, CatalogueList::Moods, pk); });
}

std::optional<std::vector<MNNote2>> MNNote2::allNotesWithPillID(std::int64_t pk) {
    if (!db_) return std::nullopt;
    return notesWith(notesHolding(*db_, CatalogueList::Pills, pk, nullptr),
                     [pk](const MNNote2& note) { return timesHeld(note, CatalogueList::Pills, pk); });
}

// ---- Single values ------------------------------------------------------------------------

int MNNote2::pregnancyTestNoteFromYYYYMMDD(DayKey key) {
    if (!db_) return 0;
    ResultSet rs = db_->executeQuery("SELECT * FROM ptnotes2 WHERE yyyymmdd >= ? ORDER BY yyyymmdd DESC", {key});
    int otherData = -1;
    while (rs.next()) {
        if (otherData < 0) otherData = rs.columnIndex("other_data");
        // Only other_data holds the result; the rest of the note need not be built.
        MNNote2 note;
        note.readOtherDataColumnText(rs.columnIndexIsNull(otherData) ? std::nullopt
                                                                     : std::optional(rs.textForColumnIndex(otherData)));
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
bool rewriteNotes(std::vector<MNNote2> notes, Edit edit, bool logForSync) {
    if (notes.empty()) return true;
    const DatabaseHandle& db = MNNote2::database();
    if (!db) return false;
    // Its listeners answer the lot once, after the unit has ended.
    NotesToldTogether together;
    Database::Transaction unit(*db);
    if (!unit.active()) return false;
    for (MNNote2& note : notes) {
        edit(note);
        if (!note.saveAndLogForSync(logForSync)) return false; // the unit rolls back
    }
    return unit.commit();
}

// Takes the entries of that id off the note's list.
void takeOff(MNNote2& note, MNNote2::CatalogueList list, std::int64_t pk) {
    auto without = [pk](const auto& entries, auto keyOf) {
        std::decay_t<decltype(entries)> kept;
        for (const auto& entry : entries)
            if (keyOf(entry) != pk) kept.push_back(entry);
        return kept;
    };
    switch (list) {
    case MNNote2::CatalogueList::Symptoms:
        note.setSymptoms(without(note.symptoms(), [](const NoteSymptomEntry& e) { return e.objectKey.primaryKey(); }));
        break;
    case MNNote2::CatalogueList::Moods:
        note.setMoods(without(note.moods(), [](const Mood& m) { return m.primaryKey(); }));
        break;
    case MNNote2::CatalogueList::Pills:
        note.setPills(without(note.pills(), [](const MNPill& p) { return p.primaryKey(); }));
        break;
    }
}

bool removeEntryFromNotes(MNNote2::CatalogueList list, std::int64_t pk, bool logForSync);

} // namespace

namespace {

// A list's text without the pieces that name pk, read as a note reads it; whether a piece was
// taken, and whether a piece left names an entry of the catalogue (so the note still holds one).
struct ListWithout {
    std::string text;
    bool taken = false;
    bool holdsAnother = false;
};

ListWithout listWithout(const std::string& text, MNNote2::CatalogueList list, std::int64_t pk,
                        const MNNote2::Catalogues& catalogues) {
    using List = MNNote2::CatalogueList;
    auto listed = [&](std::int64_t id) {
        return (list == List::Symptoms ? catalogues.symptoms.count(id)
                : list == List::Moods  ? catalogues.moods.count(id)
                                       : catalogues.pills.count(id)) > 0;
    };
    ListWithout out;
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const std::size_t end = text.find(',', start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::optional<std::int64_t> id;
        if (list == List::Symptoms) {
            // "id:level"; any other piece names nothing.
            const std::size_t colon = piece.find(':');
            if (colon != std::string::npos && piece.find(':', colon + 1) == std::string::npos)
                id = TextLongValue(piece.substr(0, colon));
        } else if (!piece.empty()) {
            id = TextLongValue(piece);
        }
        if (id && *id == pk) {
            out.taken = true;
        } else {
            out.holdsAnother = out.holdsAnother || (id && listed(*id));
            if (!first) out.text += ',';
            out.text += piece;
            first = false;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

} // namespace

bool MNNote2::takeOffNotes(Database& db, CatalogueList list, std::int64_t pk, const Catalogues& catalogues,
                           std::vector<RewrittenNote>& rewritten) {
    // A list names an id by its digits: only a note whose list holds them can hold the id. Only
    // the list is read and written; the whole note only when it may be left without data.
    const std::string column = columnOf(list);
    struct Held {
        std::int64_t pk;
        DayKey day;
        ListWithout list;
        bool keepsData;
    };
    std::vector<Held> held;
    {
        // Whether the note surely keeps data of its own whatever its lists hold, as a read of
        // the whole note would find it: then it is not read whole (a pill is most notes' only
        // pill, and reading thousands of notes whole cost more than their rewrite).
        ResultSet rs = db.executeQuery("SELECT pk, yyyymmdd, " + column +
                                           ", CAST(intimate AS INTEGER) != 0 OR CAST(weight AS REAL) != 0 OR "
                                           "CAST(temp AS REAL) != 0 OR length(remark) > 0 FROM ptnotes2 WHERE instr(" +
                                           column + ", ?) > 0 ORDER BY yyyymmdd, pk",
                                       {std::to_string(pk)});
        while (rs.next()) {
            ListWithout without = listWithout(rs.stringForColumnIndex(2), list, pk, catalogues);
            if (without.taken)
                held.push_back({rs.longForColumnIndex(0), rs.longForColumnIndex(1), std::move(without),
                                rs.longForColumnIndex(3) != 0});
        }
    }
    const std::string update = "UPDATE ptnotes2 SET " + column + "=? WHERE pk=?";
    rewritten.reserve(rewritten.size() + held.size());
    for (Held& note : held) {
        RewrittenNote done{note.pk, note.day, nullptr};
        if (!note.list.holdsAnother && !note.keepsData) {
            // Left without an entry in its list: gone if nothing else is left either.
            std::optional<MNNote2> whole;
            {
                ResultSet rs = db.executeQuery("SELECT * FROM ptnotes2 WHERE pk=?", {note.pk});
                if (rs.next()) {
                    whole.emplace();
                    whole->updateWithRS(rs, RowColumns(rs), &catalogues);
                }
            }
            if (whole) {
                takeOff(*whole, list, pk);
                if (whole->hasEmptyData()) {
                    if (!db.executeUpdate("DELETE from ptnotes2 WHERE pk=?", {note.pk})) return false;
                    whole->hasChangedYYYYMMDD_ = false;
                    whole->changeStatus_ = 2;
                    done.removed = std::make_unique<MNNote2>(std::move(*whole));
                    rewritten.push_back(std::move(done));
                    continue;
                }
            }
        }
        if (!db.executeUpdate(update, {note.list.text, note.pk})) return false;
        rewritten.push_back(std::move(done));
    }
    return true;
}

MNNote2::Catalogues MNNote2::Catalogues::read(Database& db) {
    Catalogues catalogues;
    auto readAll = [&db](const char* sql, auto& map) {
        ResultSet rs = db.executeQuery(sql);
        while (rs.next()) {
            typename std::decay_t<decltype(map)>::mapped_type entry;
            entry.updateWithRS(rs);
            map.emplace(entry.primaryKey(), std::move(entry));
        }
    };
    readAll("SELECT * FROM symptoms", catalogues.symptoms);
    readAll("SELECT * FROM moods", catalogues.moods);
    readAll("SELECT * FROM pills", catalogues.pills);
    return catalogues;
}

namespace {

bool removeEntryFromNotes(MNNote2::CatalogueList list, std::int64_t pk, bool logForSync) {
    const DatabaseHandle& db = MNNote2::database();
    if (!db) return true;
    return rewriteNotes(
        MNNote2::notesHolding(*db, list, pk, nullptr), [&](MNNote2& note) { takeOff(note, list, pk); }, logForSync);
}

} // namespace

bool MNNote2::removeAllNotesWithSymptomID(std::int64_t pk, bool logForSync) {
    return removeEntryFromNotes(CatalogueList::Symptoms, pk, logForSync);
}

bool MNNote2::removeAllNotesWithMoodID(std::int64_t pk, bool logForSync) {
    return removeEntryFromNotes(CatalogueList::Moods, pk, logForSync);
}

bool MNNote2::removeAllNotesWithPillID(std::int64_t pk, bool logForSync) {
    return removeEntryFromNotes(CatalogueList::Pills, pk, logForSync);
}

namespace {

// The catalogue record goes with its entries in the notes, in one unit; on failure the record
// keeps its key and every note its entry.
template <class Item>
bool removeItemAndEntries(Item& item, bool (*removeEntries)(std::int64_t, bool)) {
    const DatabaseHandle& db = MNNote2::database();
    if (!db || !item.isPersisted()) return false;
    const std::int64_t pk = item.primaryKey();
    NotesToldTogether together;
    Database::Transaction unit(*db);
    if (!unit.active()) return false;
    if (!removeEntries(pk, true) || !item.remove() || !unit.commit()) {
        item.setPrimaryKey(pk);
        return false;
    }
    return true;
}

// Reads this many notes with one statement: a statement of its own for each note costs more
// than the note's row.
constexpr std::size_t kReadTogether = 32;

// The notes stored now under at most kReadTogether distinct keys, each at its key's place (none
// where no row has the key).
std::vector<std::optional<MNNote2>> notesWithKeys(Database& db, const std::vector<std::int64_t>& keys) {
    static const std::string sql = [] {
        std::string text = "SELECT * FROM ptnotes2 WHERE pk IN (?";
        for (std::size_t i = 1; i < kReadTogether; ++i) text += ",?";
        return text + ")";
    }();
    // The places left over name no row.
    SqlArgs args(kReadTogether);
    std::copy(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), kReadTogether)),
              args.begin());
    std::vector<std::optional<MNNote2>> notes(keys.size());
    ResultSet rs = db.executeQuery(sql, args);
    MNNote2::eachNoteRow(rs, nullptr, [&](MNNote2&& note) {
        const auto place = std::find(keys.begin(), keys.end(), note.primaryKey());
        if (place != keys.end()) notes[static_cast<std::size_t>(place - keys.begin())] = std::move(note);
    });
    return notes;
}

// Tells the notes' delegate of the rewritten notes from `next` on, as their saves would have
// (and their removals, for those left empty), for a few milliseconds a turn, all of them as one
// batch (`together`, ended when the last turn lets it go). A note is read as it is stored now;
// one that has gone meanwhile was told of by its own removal.
void tellInTurns(std::shared_ptr<MNModelChangeDelegate> delegate, DatabaseHandle store,
                 std::shared_ptr<std::vector<RewrittenNote>> notes, std::size_t next,
                 std::shared_ptr<NotesToldTogether> together) {
    // The notes of a store that has since been closed are nobody's news.
    if (!delegate || MNNote2::database() != store) return;
    if (!together) together = std::make_shared<NotesToldTogether>();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4);
    bool timeUp = false;
    while (next < notes->size() && !timeUp) {
        // A few notes are read with one statement, before the delegate hears of them.
        const std::size_t end = std::min(notes->size(), next + kReadTogether);
        std::vector<std::int64_t> keys;
        for (std::size_t i = next; i < end; ++i)
            if (!(*notes)[i].removed) keys.push_back((*notes)[i].pk);
        std::vector<std::optional<MNNote2>> read = notesWithKeys(*store, keys);
        std::size_t readNext = 0;
        while (next < end) {
            RewrittenNote& rewritten = (*notes)[next++];
            if (rewritten.removed) {
                MNNote2& removed = *rewritten.removed;
                delegate->willSave(removed);
                delegate->didSave(removed);
                delegate->willRemove(removed);
                removed.setAsNew();
                removed.setChangeStatus(3);
                delegate->didRemove(removed);
            } else if (std::optional<MNNote2>& note = read[readNext++]) {
                // As a save leaves it.
                note->setChangeStatus(2);
                delegate->willSave(*note);
                delegate->didSave(*note);
            }
            // The rest of these are read again in the next turn, as they are stored then.
            if ((timeUp = std::chrono::steady_clock::now() >= until)) break;
        }
    }
    if (next < notes->size())
        foundation::dispatchMainNextTurn([delegate = std::move(delegate), store = std::move(store),
                                          notes = std::move(notes), next, together = std::move(together)]() mutable {
            tellInTurns(std::move(delegate), std::move(store), std::move(notes), next, std::move(together));
        });
}

void tellInTurns(std::shared_ptr<MNModelChangeDelegate> delegate, DatabaseHandle store,
                 std::shared_ptr<std::vector<RewrittenNote>> notes, std::size_t next) {
    tellInTurns(std::move(delegate), std::move(store), std::move(notes), next, nullptr);
}

template <class Item>
void removeInBackground(const Item& item, MNNote2::CatalogueList list, const char* table, MNNote2::Stored stored) {
    MENOLIA_ASSERT_MAIN_THREAD();
    DatabaseHandle db = MNNote2::database();
    if (!db || !item.isPersisted()) {
        stored(false);
        return;
    }
    const std::int64_t pk = item.primaryKey();
    std::shared_ptr<MNModelChangeDelegate> delegate = MNNote2::delegate();
    // What a save keeps with its note, made here to run on the worker.
    MNModelChangeDelegate::NoteKeeper keeper = delegate ? delegate->noteKeeperOffMain() : nullptr;
    struct Outcome {
        bool stored = false;
        std::vector<RewrittenNote> notes;
    };
    foundation::runInBackground(
        [db, list, pk, table, keeper = std::move(keeper)]() {
            Outcome outcome;
            Database::Transaction unit(*db);
            if (!unit.active()) return outcome;
            const MNNote2::Catalogues catalogues = MNNote2::Catalogues::read(*db);
            bool written = MNNote2::takeOffNotes(*db, list, pk, catalogues, outcome.notes);
            if (written && keeper)
                for (const RewrittenNote& rewritten : outcome.notes)
                    if (!(written = keeper(rewritten.day, *db))) break;
            // The name is ours, never outside input.
            written = written && db->executeUpdate(std::string("DELETE from ") + table + " WHERE pk=?", {pk});
            outcome.stored = written && unit.commit();
            if (!outcome.stored) outcome.notes.clear();
            return outcome;
        },
        [item, db, delegate = std::move(delegate), stored = std::move(stored)](Outcome outcome) mutable {
            if (!outcome.stored) {
                stored(false);
                return;
            }
            Item removed = item;
            std::shared_ptr<MNModelChangeDelegate> itemDelegate = Item::delegate();
            if (itemDelegate) itemDelegate->willRemove(removed);
            removed.setPrimaryKey(-1);
            if (itemDelegate) itemDelegate->didRemove(removed);
            stored(true);
            // The answer's turn ends here, so that a window draws its frame before the news.
            foundation::dispatchMainNextTurn(
                [delegate = std::move(delegate), db = std::move(db),
                 notes = std::make_shared<std::vector<RewrittenNote>>(std::move(outcome.notes))]() mutable {
                    tellInTurns(std::move(delegate), std::move(db), std::move(notes), 0);
                });
        });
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

void MNNote2::removeFromCatalogueAndNotesInBackground(const Symptom& symptom, Stored stored) {
    MENOLIA_ASSERT_MAIN_THREAD();
    removeInBackground(symptom, CatalogueList::Symptoms, "symptoms", std::move(stored));
}

void MNNote2::removeFromCatalogueAndNotesInBackground(const Mood& mood, Stored stored) {
    MENOLIA_ASSERT_MAIN_THREAD();
    removeInBackground(mood, CatalogueList::Moods, "moods", std::move(stored));
}

void MNNote2::removeFromCatalogueAndNotesInBackground(const MNPill& pill, Stored stored) {
    MENOLIA_ASSERT_MAIN_THREAD();
    removeInBackground(pill, CatalogueList::Pills, "pills", std::move(stored));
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
    if (!db_) return true;
    std::vector<MNNote2> notes = notesHolding(*db_, CatalogueList::Symptoms, oldID, nullptr);
    if (notes.empty()) return true;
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
    if (!db_) return true;
    std::vector<MNNote2> notes = notesHolding(*db_, CatalogueList::Moods, oldID, nullptr);
    if (notes.empty()) return true;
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
    if (!db_) return true;
    std::vector<MNNote2> notes = notesHolding(*db_, CatalogueList::Pills, oldID, nullptr);
    if (notes.empty()) return true;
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
