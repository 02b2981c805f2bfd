/*
 * Loads and stores day notes of the older table form: a row in ptnotes, plus link rows in five
 * item tables that point to remarks, moods, symptoms, temperatures and weights. Loading goes in
 * three steps: the note rows, the item ids grouped by note, then the items themselves through
 * their own classes. Lists read the item tables whole, a single note reads just its own rows, and
 * both hand the same structure to loadItems. Saving replaces the link rows of the note in one
 * transaction. The class-wide database handle must be set before either.
 */
#include "model/MNNote.h"
#include "model/Schema.h"

#include <cstdio>

namespace {

// 5 March 2024 becomes 2024 * 10000 + 3 * 100 + 5 = 20240305. Such keys sort like the dates they
// stand for, which the range queries below depend on. The parts are not checked.
DayKey dayKeyOf(int year, int month, int day) {
    return static_cast<DayKey>(year) * 10000 + static_cast<DayKey>(month) * 100 + day;
}

// Which item tables are there: a database of the oldest form may lack some, which then simply
// hold no items (and must not count as failed statements).
unsigned existingItemTables(Database& db) {
    // The bits must agree with RemarkItems, MoodItems, SymptomItems, TemperatureItems and
    // WeightItems, since callers combine this mask with one made of those by AND.
    unsigned mask = 0;
    if (db.tableExists("remark_items")) mask |= 1;
    if (db.tableExists("mood_items")) mask |= 2;
    if (db.tableExists("symptom_items")) mask |= 4;
    if (db.tableExists("temperature_items")) mask |= 8;
    if (db.tableExists("weight_items")) mask |= 16;
    return mask;
}

} // namespace

// Fills the note's own fields but neither its items nor date_; noteOnDate reads that column
// itself.
MNNote MNNote::noteFromRow(const ResultSet& rs) {
    MNNote note;
    note.primaryKey_ = rs.intForColumn("pk");
    note.intimate_ = rs.boolForColumn("intimate");
    note.yyyymmdd_ = rs.longForColumn("yyyymmdd");
    return note;
}

// The item ids of notes, grouped by note id, in the order their rows are stored.
struct MNNote::ItemIds {
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> remarks, moods, temperatures, weights;
    // A symptom's link row also carries a value, so it travels with the id.
    std::unordered_map<std::int64_t, std::vector<std::pair<std::int64_t, int>>> symptoms;
};

namespace {

// The query must yield ptnote_id and the named column. A note's list is created with its first
// row, so notes without items of this kind have no list at all.
void readIds(Database& db, const std::string& sql, const char* column,
             std::unordered_map<std::int64_t, std::vector<std::int64_t>>& into) {
    ResultSet rs = db.executeQuery(sql);
    while (rs.next()) into[rs.longForColumn("ptnote_id")].push_back(rs.longForColumn(column));
}

} // namespace

// One pass over each item table instead of one query per note: the old tables carry no index
// on ptnote_id, so per-note queries would read every item table once per note.
MNNote::ItemIds MNNote::readAllItemIds(unsigned items) {
    ItemIds ids;
    Database& db = *db_;
    // The mask must already be limited to the tables that exist: each table asked for is queried
    // without a further check.
    if (items & RemarkItems) readIds(db, "SELECT * FROM remark_items", "remark_id", ids.remarks);
    if (items & MoodItems) readIds(db, "SELECT * FROM mood_items", "mood_id", ids.moods);
    if (items & TemperatureItems) readIds(db, "SELECT * FROM temperature_items", "temperature_id", ids.temperatures);
    if (items & WeightItems) readIds(db, "SELECT * FROM weight_items", "weight_id", ids.weights);
    if (items & SymptomItems) {
        ResultSet rs = db.executeQuery("SELECT * FROM symptom_items");
        while (rs.next()) {
            ids.symptoms[rs.longForColumn("ptnote_id")].emplace_back(rs.longForColumn("symptom_id"),
                                                                     rs.intForColumn("value"));
        }
    }
    return ids;
}

MNNote::ItemIds MNNote::readItemIds(unsigned items) const {
    ItemIds ids;
    Database& db = *db_;
    // Gives the same structure as readAllItemIds with this note as its only key. The subscripts
    // below create a list even when there are no rows; loadItems treats an empty list like a
    // missing one.
    auto one = [&](const std::string& sql, const char* column, std::vector<std::int64_t>& into) {
        ResultSet rs = db.executeQuery(sql, {primaryKey_});
        while (rs.next()) into.push_back(rs.longForColumn(column));
    };
    if (items & RemarkItems) one("SELECT * FROM remark_items WHERE ptnote_id=?", "remark_id", ids.remarks[primaryKey_]);
    if (items & MoodItems) one("SELECT * FROM mood_items WHERE ptnote_id=?", "mood_id", ids.moods[primaryKey_]);
    if (items & TemperatureItems) {
        one("SELECT * FROM temperature_items WHERE ptnote_id=?", "temperature_id", ids.temperatures[primaryKey_]);
    }
    if (items & WeightItems) one("SELECT * FROM weight_items WHERE ptnote_id=?", "weight_id", ids.weights[primaryKey_]);
    if (items & SymptomItems) {
        ResultSet rs = db.executeQuery("SELECT * FROM symptom_items WHERE ptnote_id=?", {primaryKey_});
        auto& into = ids.symptoms[primaryKey_];
        while (rs.next()) into.emplace_back(rs.longForColumn("symptom_id"), rs.intForColumn("value"));
    }
    return ids;
}

// Appends to the lists, so it is meant for a note fresh from noteFromRow; a second call would
// double the items. An id whose item is no longer found is skipped, and the note loads without it.
void MNNote::loadItems(const ItemIds& ids) {
    // Gives a pointer into the map, or null when this note has no list. It uses find because the
    // map is const and must not gain entries by being asked.
    auto of = [this](const auto& map) -> const auto* {
        auto it = map.find(primaryKey_);
        return it == map.end() ? nullptr : &it->second;
    };
    if (auto* list = of(ids.remarks)) {
        for (auto id : *list) {
            if (auto remark = Remark::remarkWithId(id)) remarks_.push_back(std::move(*remark));
        }
    }
    if (auto* list = of(ids.moods)) {
        for (auto id : *list) {
            if (auto mood = Mood::moodWithId(id)) moods_.push_back(std::move(*mood));
        }
    }
    if (auto* list = of(ids.symptoms)) {
        for (const auto& [id, value] : *list) {
            if (auto symptom = Symptom::symptomWithId(id)) symptoms_.push_back({std::move(*symptom), value});
        }
    }
    if (auto* list = of(ids.temperatures)) {
        for (auto id : *list) {
            if (auto t = Temperature::temperatureWithId(id)) temperatures_.push_back(std::move(*t));
        }
    }
    if (auto* list = of(ids.weights)) {
        for (auto id : *list) {
            if (auto w = Weight::weightWithId(id)) weights_.push_back(std::move(*w));
        }
    }
}

// Each row is loaded with its own items, so two old rows of one day stay two notes.
std::optional<std::vector<MNNote>> MNNote::notesFromQuery(const std::string& sql, const SqlArgs& args, unsigned items,
                                                          bool keepOnlyWithItems) {
    // None means no database, no table or no matching row. An empty list is different: rows
    // matched, but the filter kept none of them. With three notes that all lack weights,
    // allWeightNotes gives an empty list.
    if (!db_ || !db_->tableExists("ptnotes")) return std::nullopt;
    std::vector<MNNote> notes;
    bool anyRow = false;
    {
        // The result set lives in this block only, so it is gone before the item tables are read
        // on the same database.
        ResultSet rs = db_->executeQuery(sql, args);
        while (rs.next()) {
            anyRow = true;
            notes.push_back(noteFromRow(rs));
        }
    }
    if (!anyRow) return std::nullopt;
    const ItemIds ids = readAllItemIds(items & existingItemTables(*db_));
    std::vector<MNNote> kept;
    kept.reserve(notes.size());
    for (MNNote& note : notes) {
        note.loadItems(ids);
        // Remarks and moods do not count here, because the filtered lists ask for weights,
        // symptoms or temperatures. Calling with keepOnlyWithItems and one of those two kinds
        // alone would drop all notes.
        bool hasItems = ((items & WeightItems) && !note.weights_.empty()) ||
                        ((items & SymptomItems) && !note.symptoms_.empty()) ||
                        ((items & TemperatureItems) && !note.temperatures_.empty());
        if (!keepOnlyWithItems || hasItems) kept.push_back(std::move(note));
    }
    return kept;
}

std::optional<std::vector<MNNote>> MNNote::allNotes() {
    return notesFromQuery("SELECT * FROM ptnotes ORDER BY yyyymmdd", {}, AllItems, false);
}

// Notes from here carry weights only and their other lists are empty. They are for reading: save()
// rewrites all five kinds from the lists in memory and would remove the links that were not
// loaded. The same holds for the symptom and temperature variants, for lists and single notes
// alike.
std::optional<std::vector<MNNote>> MNNote::allWeightNotes() {
    return notesFromQuery("SELECT * FROM ptnotes ORDER BY yyyymmdd", {}, WeightItems, true);
}

std::optional<std::vector<MNNote>> MNNote::allSymptomNotes() {
    return notesFromQuery("SELECT * FROM ptnotes ORDER BY yyyymmdd", {}, SymptomItems, true);
}

std::optional<std::vector<MNNote>> MNNote::allTemperatureNotes() {
    return notesFromQuery("SELECT * FROM ptnotes ORDER BY yyyymmdd", {}, TemperatureItems, true);
}

std::optional<std::vector<MNNote>> MNNote::notesBeforeDate(foundation::Date date) {
    // The day itself is excluded here and included in notesFromDate, so the two split the notes at
    // a date without overlap.
    return notesFromQuery("SELECT * FROM ptnotes WHERE yyyymmdd<? ORDER BY yyyymmdd", {DayKeyFromDate(date)},
                          AllItems, false);
}

std::optional<std::vector<MNNote>> MNNote::notesFromDate(foundation::Date date) {
    return notesFromQuery("SELECT * FROM ptnotes WHERE yyyymmdd>=? ORDER BY yyyymmdd", {DayKeyFromDate(date)},
                          AllItems, false);
}

std::optional<std::vector<MNNote>> MNNote::notesFromDate(foundation::Date from, foundation::Date to) {
    // The end is excluded: 1 January to 1 February gives the notes of January.
    return notesFromQuery("SELECT * FROM ptnotes WHERE yyyymmdd>=? AND yyyymmdd<? ORDER BY yyyymmdd",
                          {DayKeyFromDate(from), DayKeyFromDate(to)}, AllItems, false);
}

std::optional<std::vector<MNNote>> MNNote::noteOnMonth(int month, int year) {
    // Day 31 serves for any month. For February 2024 the range is 20240201 to 20240231, and the
    // next possible key, 20240301, lies beyond it.
    return notesFromQuery("SELECT * FROM ptnotes WHERE yyyymmdd>=? AND yyyymmdd<=? ORDER BY yyyymmdd",
                          {dayKeyOf(year, month, 1), dayKeyOf(year, month, 31)}, AllItems, false);
}

std::optional<MNNote> MNNote::noteOnDayKey(DayKey key, unsigned items) {
    if (!db_ || !db_->tableExists("ptnotes")) return std::nullopt;
    std::optional<MNNote> note;
    {
        ResultSet rs = db_->executeQuery("SELECT * FROM ptnotes WHERE yyyymmdd=?", {key});
        if (!rs.next()) return std::nullopt;
        // If old rows share a day, this takes the first one the query returns; the list functions
        // give them all.
        note = noteFromRow(rs);
    }
    note->loadItems(note->readItemIds(items & existingItemTables(*db_)));
    return note;
}

std::optional<MNNote> MNNote::noteOnMonth(int month, int day, int year) {
    // The parameters come as month, day, year but dayKeyOf takes year, month, day. All are plain
    // ints, so a mix-up would compile.
    return noteOnDayKey(dayKeyOf(year, month, day), AllItems);
}

std::optional<MNNote> MNNote::weightNoteOnMonth(int month, int day, int year) {
    return noteOnDayKey(dayKeyOf(year, month, day), WeightItems);
}

std::optional<MNNote> MNNote::temperatureNoteOnMonth(int month, int day, int year) {
    return noteOnDayKey(dayKeyOf(year, month, day), TemperatureItems);
}

std::optional<MNNote> MNNote::symptomNoteOnMonth(int month, int day, int year) {
    return noteOnDayKey(dayKeyOf(year, month, day), SymptomItems);
}

std::optional<MNNote> MNNote::noteOnDate(foundation::Date date) {
    if (!db_ || !db_->tableExists("ptnotes")) return std::nullopt;
    double start = DateStartOfDay(date).timeIntervalSince1970();
    std::optional<MNNote> note;
    {
        // Searches the time stamp column, not yyyymmdd, and so also finds a row whose day key has
        // not been filled in. The window runs 86400 seconds from the start of the day, with its
        // end excluded.
        ResultSet rs = db_->executeQuery("SELECT * FROM ptnotes WHERE date>=? AND date <?", {start, start + 86400});
        if (!rs.next()) return std::nullopt;
        note = noteFromRow(rs);
        // date_ gets the stored time stamp, so a save of this note writes the same moment back.
        note->date_ = foundation::Date(rs.doubleForColumn("date"));
    }
    note->loadItems(note->readItemIds(AllItems & existingItemTables(*db_)));
    return note;
}

// Derived from the day key; date_ plays no part, so a change to that field alone does not show
// here.
foundation::OptionalDate MNNote::date() const { return DateFromDayKey(yyyymmdd_); }

bool MNNote::migrateDatesToMMDDYYYY() {
    if (!db_) return false;
    return Schema::fillDayKeysFromDates(*db_, "ptnotes");
}

bool MNNote::save() {
    if (!db_) return false;
    Database& db = *db_;
    // The note and its item rows are one unit: a write that fails leaves the stored note, and
    // this one's keys, as they were.
    Database::Transaction unit(db);
    if (!unit.active()) return false;
    // Copied before anything is written, because writeRows changes keys as it goes. If a new note
    // kept its key after a rollback, the next save would update a row that does not exist instead
    // of inserting one.
    MNNote before = *this;
    if (!writeRows(db) || !unit.commit()) {
        // Reached after a failed write and after a failed commit; in both cases the stored rows
        // and the object go back to their earlier state together.
        unit.rollback();
        *this = std::move(before);
        return false;
    }
    return true;
}

// Stops at the first failure and undoes nothing itself, so it must run inside the transaction that
// save() opens.
bool MNNote::writeRows(Database& db) {
    if (primaryKey_ == -1) {
        if (!db.executeUpdate("INSERT INTO ptnotes (date, yyyymmdd, intimate) values (?, ?, ?)",
                              {date_.timeIntervalSince1970(), yyyymmdd_, intimate_})) {
            return false;
        }
        // Needed before the item rows, which refer to the note by this key.
        primaryKey_ = db.lastInsertRowId();
    } else if (!db.executeUpdate("UPDATE ptnotes SET date=?, yyyymmdd=?, intimate=? WHERE pk=?",
                                 {date_.timeIntervalSince1970(), yyyymmdd_, intimate_, primaryKey_})) {
        return false;
    }

    // Each kind is cleared and written anew from its list, which covers added, removed and
    // reordered items without comparing. This deletes links; the remark's own row is not touched
    // here. The later kinds work the same way.
    if (!db.executeUpdate("DELETE from remark_items WHERE ptnote_id=?", {primaryKey_})) return false;
    for (Remark& remark : remarks_) {
        // The remark is saved first so that a new one has a key to link to. Temperatures and
        // weights below follow the same order.
        if (!remark.save() || !db.executeUpdate("INSERT INTO remark_items (ptnote_id, remark_id) values (?, ?)",
                                                {primaryKey_, remark.primaryKey()}))
            return false;
    }
    if (!db.executeUpdate("DELETE from mood_items WHERE ptnote_id=?", {primaryKey_})) return false;
    // Moods, like the symptoms after them, are linked but not saved: they are shared catalogue
    // entries and must have their keys already.
    for (const Mood& mood : moods_) {
        if (!db.executeUpdate("INSERT INTO mood_items (ptnote_id, mood_id) values (?, ?)",
                              {primaryKey_, mood.primaryKey()}))
            return false;
    }
    if (!db.executeUpdate("DELETE from symptom_items WHERE ptnote_id=?", {primaryKey_})) return false;
    for (const NoteSymptomEntry& entry : symptoms_) {
        if (!db.executeUpdate("INSERT INTO symptom_items (ptnote_id, symptom_id, value) values (?,?,?)",
                              {primaryKey_, entry.objectKey.primaryKey(), entry.valueKey}))
            return false;
    }
    if (!db.executeUpdate("DELETE from temperature_items WHERE ptnote_id=?", {primaryKey_})) return false;
    for (Temperature& t : temperatures_) {
        if (!t.save() || !db.executeUpdate("INSERT INTO temperature_items (ptnote_id, temperature_id) values (?, ?)",
                                           {primaryKey_, t.primaryKey()}))
            return false;
    }
    if (!db.executeUpdate("DELETE from weight_items WHERE ptnote_id=?", {primaryKey_})) return false;
    for (Weight& w : weights_) {
        if (!w.save() || !db.executeUpdate("INSERT INTO weight_items (ptnote_id, weight_id) values (?, ?)",
                                           {primaryKey_, w.primaryKey()}))
            return false;
    }
    // A note with nothing left in it is not kept. Its links were cleared above, so the row can go,
    // and the key returns to -1 so that a later save inserts it again. The intimate flag alone is
    // enough to keep a row. save() answers true in this case as well.
    if (remarks_.empty() && moods_.empty() && symptoms_.empty() && temperatures_.empty() && weights_.empty() &&
        !intimate_) {
        if (!db.executeUpdate("DELETE from ptnotes WHERE pk=?", {primaryKey_})) return false;
        primaryKey_ = -1;
    }
    return true;
}

bool MNNote::remove() {
    // With no database there is nothing stored to delete, so this counts as success, unlike in
    // save().
    if (!db_) return true;
    Database& db = *db_;
    // All or nothing: a note without some of its item rows would read back as another note.
    Database::Transaction unit(db);
    if (!unit.active()) return false;
    // Links go first and the note row last, with the note's key as the one argument of each
    // statement. The remarks, temperatures and weights themselves stay in their own tables.
    for (const char* sql : {"DELETE from remark_items WHERE ptnote_id=?", "DELETE from mood_items WHERE ptnote_id=?",
                            "DELETE from symptom_items WHERE ptnote_id=?",
                            "DELETE from temperature_items WHERE ptnote_id=?",
                            "DELETE from weight_items WHERE ptnote_id=?", "DELETE from ptnotes WHERE pk=?"}) {
        if (!db.executeUpdate(sql, {primaryKey_})) {
            unit.rollback();
            return false;
        }
    }
    return unit.commit();
}

std::string MNNote::description() const {
    // Joins the texts as "(a, b)", and gives "()" for an empty list.
    auto list = [](const auto& items, auto text) {
        std::string out = "(";
        for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + text(items[i]);
        return out + ")";
    };
    foundation::OptionalDate day = date();
    // A key that yields no day prints as "(null)", with the raw key still beside it. Remarks,
    // moods and the intimate flag are left out of the text.
    std::string dayText = day ? ISO8601StringFromDate(day) : "(null)";
    return "MNNote {date: " + dayText + " (" + std::to_string(yyyymmdd_) + "), temps: " +
           list(temperatures_, [](const Temperature& t) { return t.description(); }) +
           ", weights: " + list(weights_, [](const Weight& w) { return w.description(); }) +
           ", symptoms: " + list(symptoms_, [](const NoteSymptomEntry& e) { return e.objectKey.description(); }) + "}";
}
