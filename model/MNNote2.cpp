/*
 * Loads, edits, compares and stores daily notes held as single rows of ptnotes2, where symptoms,
 * moods and pills are comma-joined id texts inside the row. Loading goes through updateWithRS,
 * which turns those ids into catalogue items; saving goes back through columnValues, which
 * rebuilds the same texts. Setters change the object alone, and the row follows in
 * saveAndLogForSync or removeAndLogForSync, inside a transaction that the delegate can make fail
 * through keepWith. A primary key of -1 marks a note without a row and decides between insert and
 * update. The database handle and the delegate are shared by all notes, so the handle must be set
 * before anything is read or stored.
 */
#include "model/MNNote2.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/MNNote.h"
#include "model/NoteOtherData.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Symptom::standardSymptomWithName looks the symptom up by this text, so it has to stay equal to
// the name in the catalogue.
constexpr const char* kFlowNotesSymptomName = "Flow Notes";

// Every piece between separators, empty ones included ("9:" gives "9" and "").
std::vector<std::string> splitText(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            // The start may equal the length here, after a trailing separator; substr then gives
            // the last empty piece. An empty text also gives one empty piece, which is why callers
            // test for an empty column before they split it.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The catalogue item of an id stored in a note. The cache answers without a query; an id it
// does not hold (cache not yet filled, or an entry added since) is asked of the table, so that
// only ids the table lacks are dropped and a later save does not erase the others.
std::optional<Symptom> noteSymptom(std::int64_t pk) {
    if (auto cached = Symptom::cachedSymptomWithId(pk)) return cached;
    return Symptom::symptomWithId(pk);
}

// Cache first and table second, for the same reason as noteSymptom: a mood dropped on loading
// would be missing from the moods text of the next save.
std::optional<Mood> noteMood(std::int64_t pk) {
    if (auto cached = Mood::cachedMoodWithId(pk)) return cached;
    return Mood::moodWithId(pk);
}

// Follows the same order as noteSymptom, so that a pill missing from the cache alone stays in the
// note.
std::optional<MNPill> notePill(std::int64_t pk) {
    if (auto cached = MNPill::cachedPillWithId(pk)) return cached;
    return MNPill::pillWithId(pk);
}

// Writes the form that updateWithRS splits again: items with keys 4 and 9 become "4,9". An empty
// list gives an empty text, which loads as no items.
template <typename Item>
std::string idListText(const std::vector<Item>& items) {
    std::string text;
    for (const Item& item : items) {
        if (!text.empty()) text += ",";
        text += std::to_string(item.primaryKey());
    }
    return text;
}

// Items are matched by primary key alone, so a copy whose other fields differ still counts as the
// same item. Gives -1 when the key is not in the list.
template <typename Item>
int indexOfItem(const std::vector<Item>& items, std::int64_t pk) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].primaryKey() == pk) return static_cast<int>(i);
    }
    return -1;
}

// Order does not matter: keys 4, 9 match 9, 4. The sizes are compared first because the loop walks
// one list only and would not notice an extra item in the other.
template <typename Item>
bool sameItems(const std::vector<Item>& mine, const std::vector<Item>& theirs) {
    if (mine.size() != theirs.size()) return false;
    for (const Item& item : mine) {
        if (indexOfItem(theirs, item.primaryKey()) < 0) return false;
    }
    return true;
}

// Resolves ids in the order of the array. An id for which the lookup finds nothing is dropped, so
// the result can be shorter than the input.
template <typename Item, typename Lookup>
std::vector<Item> itemsFromIDArray(const nlohmann::json& ids, Lookup lookup) {
    std::vector<Item> items;
    for (const nlohmann::json& id : ids) {
        if (auto item = lookup(JSONLongValue(id))) items.push_back(std::move(*item));
    }
    return items;
}

// Gives the keys as decimal texts in list order, one for each item.
template <typename Item>
std::vector<std::string> idTexts(const std::vector<Item>& items) {
    std::vector<std::string> texts;
    texts.reserve(items.size());
    for (const Item& item : items) texts.push_back(std::to_string(item.primaryKey()));
    return texts;
}

} // namespace

// Drops the state shared by all notes. Until a new handle is set, saving a note, removing a stored
// one and hasData return false, and the query for one day finds nothing.
void MNNote2::resetClassState() {
    db_.reset();
    delegate_.reset();
    forgetSymptomUse();
}

// Copies the old notes into ptnotes2 in three stages: the notes, then their item ids and catalogue
// rows as maps in memory, then one insert per note. True also when there is nothing to copy; false
// without a database or at the first failed insert. What ptnotes2 already holds is not looked at,
// so running the copy once is up to the caller.
bool MNNote2::migrateAllPTNotes() {
    // Every old table is read once: the old item tables carry no index, and one query per item
    // made the copy of ten years take tens of thousands of queries. The rows come out as the old
    // note record assembles them: items in their stored order, each one only when its row exists.
    if (!db_) return false;
    // A database without the old table has nothing to copy, which counts as success.
    if (!db_->tableExists("ptnotes")) return true;
    Database& db = *db_;

    struct OldNote {
        std::int64_t pk;
        bool intimate;
        DayKey yyyymmdd;
    };
    // The inner block ends the result set as soon as the notes are in memory, before the other
    // tables are queried.
    std::vector<OldNote> notes;
    {
        ResultSet rs = db.executeQuery("SELECT * FROM ptnotes ORDER BY yyyymmdd");
        const int pk = rs.columnIndex("pk"), intimate = rs.columnIndex("intimate"), day = rs.columnIndex("yyyymmdd");
        while (rs.next()) {
            notes.push_back({static_cast<int>(rs.longForColumnIndex(pk)), rs.longForColumnIndex(intimate) != 0,
                             rs.longForColumnIndex(day)});
        }
    }
    // With no old notes the item and catalogue tables need not be read at all.
    if (notes.empty()) return true;

    using IdLists = std::unordered_map<std::int64_t, std::vector<std::pair<std::int64_t, int>>>;
    // Item ids by note id (with the symptom's intensity), from a table that may be missing.
    auto itemIds = [&db](const char* table, const char* column, bool withValue) {
        IdLists lists;
        if (!db.tableExists(table)) return lists;
        ResultSet rs = db.executeQuery(std::string("SELECT * FROM ") + table);
        const int note = rs.columnIndex("ptnote_id"), item = rs.columnIndex(column), value = rs.columnIndex("value");
        while (rs.next()) {
            // The first item of a note creates its list and later ones are appended, so the ids
            // keep the order in which the table returns them. The second half of the pair is the
            // intensity for symptoms and a plain 0 for the other tables.
            lists[rs.longForColumnIndex(note)].emplace_back(
                rs.longForColumnIndex(item), withValue ? static_cast<int>(rs.longForColumnIndex(value)) : 0);
        }
        return lists;
    };
    const IdLists remarkItems = itemIds("remark_items", "remark_id", false);
    const IdLists moodItems = itemIds("mood_items", "mood_id", false);
    const IdLists symptomItems = itemIds("symptom_items", "symptom_id", true);
    const IdLists temperatureItems = itemIds("temperature_items", "temperature_id", false);
    const IdLists weightItems = itemIds("weight_items", "weight_id", false);

    // A catalogue's rows by id; an absent table holds none.
    auto catalogue = [&db](const char* table, const char* column) {
        std::unordered_map<std::int64_t, SqlValue> rows;
        if (!db.tableExists(table)) return rows;
        ResultSet rs = db.executeQuery(std::string("SELECT * FROM ") + table);
        // A null column name means that only the existence of a row matters, as for moods and
        // symptoms. The index -1 is then never read, because the value below stays a default
        // SqlValue.
        const int pk = rs.columnIndex("pk"), value = column ? rs.columnIndex(column) : -1;
        while (rs.next()) {
            SqlValue v = !column ? SqlValue()
                         : std::string(column) == "description" ? SqlValue(rs.stringForColumnIndex(value))
                                                                : SqlValue(rs.doubleForColumnIndex(value));
            // Should an id occur twice, try_emplace keeps the row read first.
            rows.try_emplace(rs.longForColumnIndex(pk), std::move(v));
        }
        return rows;
    };
    const auto remarks = catalogue("remarks", "description");
    const auto weights = catalogue("weights", "value");
    const auto temperatures = catalogue("temperatures", "value");
    const auto moods = catalogue("moods", nullptr);
    const auto symptoms = catalogue("symptoms", nullptr);

    // Has to outlive the call, because itemsOf returns a reference; an empty list made inside the
    // lambda would be gone before the caller could walk it.
    static const std::vector<std::pair<std::int64_t, int>> kNone;
    auto itemsOf = [](const IdLists& lists, std::int64_t note) -> const std::vector<std::pair<std::int64_t, int>>& {
        auto it = lists.find(note);
        return it == lists.end() ? kNone : it->second;
    };
    // The first item of the note whose row exists.
    auto firstValue = [&](const IdLists& lists, const std::unordered_map<std::int64_t, SqlValue>& rows,
                          std::int64_t note) -> const SqlValue* {
        // Ids without a row are passed over: with remark ids 5 and 8, and only 8 in remarks, the
        // result is the text of 8. The pointer leads into the catalogue map, which is not changed
        // any more and outlives the insert loop.
        for (const auto& [id, unused] : itemsOf(lists, note)) {
            if (auto it = rows.find(id); it != rows.end()) return &it->second;
        }
        return nullptr;
    };

    for (const OldNote& note : notes) {
        // Builds the symptoms text as id:intensity pairs. Symptom 3 with value 2 and symptom 7
        // with value 1 give "3:2,7:1", the form updateWithRS takes apart. A symptom without a
        // catalogue row is left out.
        std::string symptomText;
        for (const auto& [id, value] : itemsOf(symptomItems, note.pk)) {
            if (!symptoms.count(id)) continue;
            if (!symptomText.empty()) symptomText += ",";
            symptomText += std::to_string(id) + ":" + std::to_string(value);
        }
        // Moods carry no value, so their text is the ids alone, such as "4,9".
        std::string moodText;
        for (const auto& [id, unused] : itemsOf(moodItems, note.pk)) {
            if (!moods.count(id)) continue;
            if (!moodText.empty()) moodText += ",";
            moodText += std::to_string(id);
        }
        // A note can have several old items of a kind, but the new row has room for one. With none
        // left the insert stores an empty text or 0.0, which updateWithRS reads back as no entry.
        const SqlValue* remark = firstValue(remarkItems, remarks, note.pk);
        const SqlValue* weight = firstValue(weightItems, weights, note.pk);
        const SqlValue* temperature = firstValue(temperatureItems, temperatures, note.pk);
        // The copy runs inside the schema step's transaction; a failure undoes it all.
        if (!db.executeUpdate(
                "INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods) values (?, ?, ?, ?, ?, ?, ?)",
                {note.yyyymmdd, note.intimate, remark ? *remark : SqlValue(std::string()),
                 weight ? *weight : SqlValue(0.0), temperature ? *temperature : SqlValue(0.0), symptomText, moodText}))
            return false;
    }
    return true;
}

// ---- Loading ------------------------------------------------------------------------------

MNNote2::RowColumns::RowColumns(const ResultSet& rs)
    : pk(rs.columnIndex("pk")), intimate(rs.columnIndex("intimate")), yyyymmdd(rs.columnIndex("yyyymmdd")),
      cm(rs.columnIndex("cm")), coPosition(rs.columnIndex("co_position")), coTexture(rs.columnIndex("co_texture")),
      coOpening(rs.columnIndex("co_opening")), otherData(rs.columnIndex("other_data")),
      weight(rs.columnIndex("weight")), temp(rs.columnIndex("temp")), remark(rs.columnIndex("remark")),
      moods(rs.columnIndex("moods")), symptoms(rs.columnIndex("symptoms")), pills(rs.columnIndex("pills")) {}

// The result set must already stand on a row, that is, next() must have returned true.
MNNote2 MNNote2::_noteFromResultSet(const ResultSet& rs) {
    MNNote2 note;
    note.updateWithRS(rs);
    return note;
}

// Looks the columns up by name on every call and resolves items through the caches. For a loop
// over many rows the other overload takes the column indexes and catalogues once prepared.
void MNNote2::updateWithRS(const ResultSet& rs) { updateWithRS(rs, RowColumns(rs), nullptr); }

// Replaces the content of the note with the current row. The item lists are cleared before they
// are filled, so a note that is loaded again does not collect the items of both loads.
void MNNote2::updateWithRS(const ResultSet& rs, const RowColumns& columns, const Catalogues* catalogues) {
    // Given catalogues answer for the caches; an id they lack is asked of the table.
    auto entry = [](const auto& map, std::int64_t pk, auto fromTable)
        -> std::optional<typename std::decay_t<decltype(map)>::mapped_type> {
        if (auto found = map.find(pk); found != map.end()) return found->second;
        return fromTable(pk);
    };
    auto symptomOf = [&](std::int64_t pk) {
        return catalogues ? entry(catalogues->symptoms, pk, &Symptom::symptomWithId) : noteSymptom(pk);
    };
    auto moodOf = [&](std::int64_t pk) {
        return catalogues ? entry(catalogues->moods, pk, &Mood::moodWithId) : noteMood(pk);
    };
    auto pillOf = [&](std::int64_t pk) {
        return catalogues ? entry(catalogues->pills, pk, &MNPill::pillWithId) : notePill(pk);
    };
    const RowColumns& c = columns;
    // As the columns read by name would: a missing one reads as 0 or an empty text.
    auto integer = [&rs](int column) { return static_cast<int>(rs.longForColumnIndex(column)); };
    // The key is taken at its full width; the day and the small counters below are narrowed to
    // int.
    primaryKey_ = rs.longForColumnIndex(c.pk);
    intimate_ = rs.longForColumnIndex(c.intimate) != 0;
    setYyyymmdd(integer(c.yyyymmdd));
    cm_ = integer(c.cm);
    coPosition_ = integer(c.coPosition);
    coTexture_ = integer(c.coTexture);
    coOpening_ = integer(c.coOpening);

    // A null column is handed on as no text at all, which keeps it apart from a column holding an
    // empty text.
    readOtherDataColumnText(rs.columnIndexIsNull(c.otherData) ? std::nullopt
                                                              : std::optional(rs.textForColumnIndex(c.otherData)));

    weights_.clear();
    // Zero in the row stands for "not recorded" and leaves the list empty. An entry with value 0
    // would make hasEmptyData see data where there is none. The temperature below follows the same
    // rule.
    if (double weight = rs.doubleForColumnIndex(c.weight); weight != 0) {
        Weight entry;
        entry.setValue(weight);
        weights_.push_back(std::move(entry));
    }
    temperatures_.clear();
    if (double temp = rs.doubleForColumnIndex(c.temp); temp != 0) {
        Temperature entry;
        entry.setValue(temp);
        temperatures_.push_back(std::move(entry));
    }
    remarks_.clear();
    if (std::string remark = rs.stringForColumnIndex(c.remark); !remark.empty()) {
        Remark entry;
        entry.setDescription(std::move(remark));
        remarks_.push_back(std::move(entry));
    }

    moods_.clear();
    if (std::string text = rs.stringForColumnIndex(c.moods); !text.empty()) {
        // The stored order is kept. A mood the lookup cannot find is dropped from the list, and so
        // from the text written by the next save.
        for (const std::string& piece : splitText(text, ',')) {
            if (auto mood = moodOf(TextLongValue(piece))) moods_.push_back(std::move(*mood));
        }
    }
    symptoms_.clear();
    if (std::string text = rs.stringForColumnIndex(c.symptoms); !text.empty()) {
        for (const std::string& piece : splitText(text, ',')) {
            std::vector<std::string> parts = splitText(piece, ':');
            // Only a piece with exactly one colon is taken: "12:3" gives symptom 12 with value 3,
            // while "12" and "12:3:1" are skipped.
            if (parts.size() != 2) continue;
            if (auto symptom = symptomOf(TextLongValue(parts[0]))) {
                symptoms_.push_back({std::move(*symptom), TextIntegerValue(parts[1])});
            }
        }
    }
    pills_.clear();
    if (std::string text = rs.stringForColumnIndex(c.pills); !text.empty()) {
        for (const std::string& piece : splitText(text, ',')) {
            if (auto pill = pillOf(TextLongValue(piece))) pills_.push_back(std::move(*pill));
        }
    }

    // The loaded day becomes the old day, and the flag keeps it there: setYyyymmdd replaces the
    // old day only while the flag is false. This has to follow the setYyyymmdd call above, which
    // may have left an earlier old day in place.
    oldYYYYMMDD_ = yyyymmdd_;
    hasChangedYYYYMMDD_ = true;
    // The same status an insert leaves behind; an update sets 2 and a removal 3.
    changeStatus_ = 1;
}

// ---- Dates --------------------------------------------------------------------------------

foundation::OptionalDate MNNote2::date() const { return DateFromDayKey(yyyymmdd_); }

// The day the note had before it was moved, as kept by setYyyymmdd and updateWithRS; none under
// the same conditions as date().
foundation::OptionalDate MNNote2::oldDate() const { return DateFromDayKey(oldYYYYMMDD_); }

// Joins the day of the note with the recorded time. A time key of 0 means that no time was
// recorded, and then, as for a key that gives no time, the plain day is returned. Without a valid
// day the result is none.
foundation::OptionalDate MNNote2::tempDate() const {
    foundation::OptionalDate day = date();
    if (temphhmmss_ == 0 || !day) return day;
    foundation::OptionalDate time = DateFromTimeKey(temphhmmss_);
    if (!time) return day;
    return DateCombiningDayAndTime(*day, *time);
}

// Remembers the first day it is given as the old day and leaves that alone on later calls while
// the flag is set. A note loaded for 20240105 and moved to 20240107 has 20240107 as its day and
// still 20240105 as its old day.
void MNNote2::setYyyymmdd(DayKey key) {
    if (!hasChangedYYYYMMDD_) {
        oldYYYYMMDD_ = key;
        hasChangedYYYYMMDD_ = true;
    }
    yyyymmdd_ = key;
}

// ---- Single values ------------------------------------------------------------------------

std::optional<std::string> MNNote2::remark() const {
    // Only the first remark counts, here as in columnValues; none when the list is empty.
    if (remarks_.empty()) return std::nullopt;
    return remarks_.front().description();
}

// No text and an empty text both remove the remark, so an empty remark never keeps an otherwise
// empty note alive in hasEmptyData.
void MNNote2::setRemark(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        remarks_.clear();
        return;
    }
    // An existing entry is reused and only its description changes; its other fields stay as they
    // were.
    if (remarks_.empty()) remarks_.emplace_back();
    remarks_.front().setDescription(*text);
}

// In pounds, with 0 for no weight. The entry holds a double, so the float returned here can differ
// slightly from the stored value.
float MNNote2::weight() const { return weights_.empty() ? 0.0f : static_cast<float>(weights_.front().value()); }

// Zero removes the weight instead of storing it, matching the way updateWithRS reads a 0 in the
// row. Values must be given in pounds whatever the unit setting says.
void MNNote2::setWeight(float pounds) {
    if (pounds == 0) {
        weights_.clear();
        return;
    }
    if (weights_.empty()) weights_.emplace_back();
    weights_.front().setValue(static_cast<double>(pounds));
}

// In Celsius, with 0 for no temperature; a reading of exactly 0 therefore cannot be told from a
// missing one.
float MNNote2::temperature() const {
    return temperatures_.empty() ? 0.0f : static_cast<float>(temperatures_.front().value());
}

// Works like setWeight: 0 clears the list, and other values go into the first entry, which is
// created when needed.
void MNNote2::setTemperature(float celsius) {
    if (celsius == 0) {
        temperatures_.clear();
        return;
    }
    if (temperatures_.empty()) temperatures_.emplace_back();
    temperatures_.front().setValue(static_cast<double>(celsius));
}

// The unit setting affects only the value returned here; the note keeps pounds. Setting 1 selects
// kilograms, and a missing weight stays 0.
float MNNote2::weightInCurrentUnitSetting() const {
    float pounds = weight();
    if (foundation::UserDefaults::standard().integerForKey(WeightUnitKey) == 1 && pounds > 0) {
        return PoundsToKilograms(pounds);
    }
    return pounds;
}

// ---- Symptoms -----------------------------------------------------------------------------

int MNNote2::indexOfSymptom(const Symptom& symptom) const {
    // Compares primary keys, not names or intensities; -1 when the note does not have the symptom.
    for (std::size_t i = 0; i < symptoms_.size(); ++i) {
        if (symptoms_[i].objectKey.primaryKey() == symptom.primaryKey()) return static_cast<int>(i);
    }
    return -1;
}

// Takes out the entry with this key and does nothing when there is none. The change is made on a
// copy that then replaces the list.
void MNNote2::removeSymptom(const Symptom& symptom) {
    int index = indexOfSymptom(symptom);
    if (index < 0) return;
    std::vector<NoteSymptomEntry> list = symptoms_;
    list.erase(list.begin() + index);
    symptoms_ = std::move(list);
}

// Removing first keeps one entry per symptom: adding a symptom again replaces its value and moves
// it to the end. No symptom at all is accepted and ignored, which lets callers pass on a catalogue
// lookup that found nothing.
void MNNote2::addSymptom(const std::optional<Symptom>& symptom, int value) {
    if (!symptom) return;
    removeSymptom(*symptom);
    std::vector<NoteSymptomEntry> list = symptoms_;
    list.push_back({*symptom, value});
    symptoms_ = std::move(list);
}

// Replaces the whole list from an object of symptom id to intensity. Anything but an object leaves
// the note unchanged, while an empty object clears the list. Unknown ids and negative intensities
// are dropped: from {"3": 2, "5": -1} only symptom 3 remains. The library walks the object sorted
// by key text, so "10" comes before "9".
void MNNote2::setSymptomsWithIDValueDictionary(const nlohmann::json& dictionary) {
    if (!dictionary.is_object()) return;
    std::vector<NoteSymptomEntry> list;
    for (const auto& [key, value] : dictionary.items()) {
        std::optional<Symptom> symptom = Symptom::symptomWithId(TextLongValue(key));
        if (!symptom) continue;
        int intensity = JSONIntegerValue(value);
        if (intensity < 0) continue;
        list.push_back({std::move(*symptom), intensity});
    }
    symptoms_ = std::move(list);
}

// Gives -1 for a symptom the note does not have, which differs from 0, an intensity that can be
// stored.
int MNNote2::valueForSymptom(const Symptom& symptom) const {
    int index = indexOfSymptom(symptom);
    return index < 0 ? -1 : symptoms_[static_cast<std::size_t>(index)].valueKey;
}

nlohmann::json MNNote2::symptomsIDValueDictionary() const {
    nlohmann::json dictionary = nlohmann::json::object();
    for (const NoteSymptomEntry& entry : symptoms_) {
        // An intensity of -1 is what valueForSymptom returns for an absent symptom, so such an
        // entry is left out here as absent.
        if (entry.valueKey == -1) continue;
        dictionary[std::to_string(entry.objectKey.primaryKey())] = entry.valueKey;
    }
    return dictionary;
}

// Goes through addSymptom, so an earlier value is replaced, and nothing happens when the catalogue
// has no standard symptom of that name.
void MNNote2::addFlowNotesSymptomWithValue(int value) {
    addSymptom(Symptom::standardSymptomWithName(kFlowNotesSymptomName), value);
}

// Resolves the name to a catalogue symptom first and then searches by its key, so false can also
// mean that the catalogue lacks the symptom.
bool MNNote2::hasFlowNotesSymptom() const {
    std::optional<Symptom> flow = Symptom::standardSymptomWithName(kFlowNotesSymptomName);
    return flow && indexOfSymptom(*flow) >= 0;
}

// Gives -1 both when the catalogue lacks the symptom and when the note does not have it.
int MNNote2::valueOfFlowNotesSymptom() const {
    std::optional<Symptom> flow = Symptom::standardSymptomWithName(kFlowNotesSymptomName);
    return flow ? valueForSymptom(*flow) : -1;
}

// For callers that hold only an id; it spares them the catalogue lookup that indexOfSymptom would
// need.
bool MNNote2::hasSymptomWithId(std::int64_t pk) const {
    for (const NoteSymptomEntry& entry : symptoms_) {
        if (entry.objectKey.primaryKey() == pk) return true;
    }
    return false;
}

// Collects the names of symptoms not marked custom, in the order of the note.
std::vector<std::string> MNNote2::getStandardSymptoms() const {
    std::vector<std::string> names;
    for (const NoteSymptomEntry& entry : symptoms_) {
        if (!entry.objectKey.custom()) names.push_back(entry.objectKey.name());
    }
    return names;
}

bool MNNote2::hasStandardSymptom() const { return !getStandardSymptoms().empty(); }

// ---- Moods and pills ----------------------------------------------------------------------

int MNNote2::indexOfMood(const Mood& mood) const { return indexOfItem(moods_, mood.primaryKey()); }

// Matches by key, and a mood the note does not have leaves the list as it is.
void MNNote2::removeMood(const Mood& mood) {
    int index = indexOfMood(mood);
    if (index < 0) return;
    std::vector<Mood> list = moods_;
    list.erase(list.begin() + index);
    moods_ = std::move(list);
}

bool MNNote2::hasMood(const Mood& mood) const { return indexOfMood(mood) >= 0; }

bool MNNote2::hasMoodWithId(std::int64_t pk) const { return indexOfItem(moods_, pk) >= 0; }

// A mood already present keeps its place and is not added twice. Unlike addSymptom there is no
// value to replace, so nothing has to be removed first.
void MNNote2::addMood(const std::optional<Mood>& mood) {
    if (!mood || hasMood(*mood)) return;
    std::vector<Mood> list = moods_;
    list.push_back(*mood);
    moods_ = std::move(list);
}

// Replaces all moods. Anything but an array changes nothing, an empty array clears the list, and
// ids are looked up with moodWithId instead of the cache used when loading.
void MNNote2::setMoodsWithIDArray(const nlohmann::json& ids) {
    if (!ids.is_array()) return;
    moods_ = itemsFromIDArray<Mood>(ids, [](std::int64_t pk) { return Mood::moodWithId(pk); });
}

std::vector<std::string> MNNote2::moodsIDArray() const { return idTexts(moods_); }

int MNNote2::indexOfPill(const MNPill& pill) const { return indexOfItem(pills_, pill.primaryKey()); }

// Same steps as removeMood: find by key, take out of a copy, put the copy in place.
void MNNote2::removePill(const MNPill& pill) {
    int index = indexOfPill(pill);
    if (index < 0) return;
    std::vector<MNPill> list = pills_;
    list.erase(list.begin() + index);
    pills_ = std::move(list);
}

bool MNNote2::hasPill(const MNPill& pill) const { return indexOfPill(pill) >= 0; }

bool MNNote2::hasPillWithId(std::int64_t pk) const { return indexOfItem(pills_, pk) >= 0; }

// Keeps a pill from being listed twice; no pill at all is ignored.
void MNNote2::addPill(const std::optional<MNPill>& pill) {
    if (!pill || hasPill(*pill)) return;
    std::vector<MNPill> list = pills_;
    list.push_back(*pill);
    pills_ = std::move(list);
}

// Follows the rules of setMoodsWithIDArray: an array replaces the whole list and ids not found are
// dropped.
void MNNote2::setPillsWithIDArray(const nlohmann::json& ids) {
    if (!ids.is_array()) return;
    pills_ = itemsFromIDArray<MNPill>(ids, [](std::int64_t pk) { return MNPill::pillWithId(pk); });
}

std::vector<std::string> MNNote2::pillsIDArray() const { return idTexts(pills_); }

// ---- Column texts -------------------------------------------------------------------------

std::string MNNote2::symptomsColumnText() const {
    // Every entry is written, also one with value -1, which symptomsIDValueDictionary leaves out.
    // Symptoms 3 and 7 with values 2 and 1 give "3:2,7:1".
    std::string text;
    for (const NoteSymptomEntry& entry : symptoms_) {
        if (!text.empty()) text += ",";
        text += std::to_string(entry.objectKey.primaryKey());
        text += ":";
        text += std::to_string(entry.valueKey);
    }
    return text;
}

std::string MNNote2::moodsColumnText() const { return idListText(moods_); }

std::string MNNote2::pillsColumnText() const { return idListText(pills_); }

// ---- Persistence --------------------------------------------------------------------------

SqlArgs MNNote2::columnValues() const {
    // The thirteen values stand in the order of the columns in both statements of
    // saveAndLogForSync. They are bound by position, so a new column must be added at the same
    // place here and in each statement. Only the first remark, weight and temperature reach the
    // row.
    std::string remarkText = remarks_.empty() ? std::string() : remarks_.front().description();
    double weightValue = weights_.empty() ? 0 : weights_.front().value();
    double tempValue = temperatures_.empty() ? 0 : temperatures_.front().value();
    return SqlArgs{yyyymmdd_, intimate_,   remarkText, weightValue, tempValue,           symptomsColumnText(),
                   moodsColumnText(), cm_, coPosition_, coTexture_, coOpening_, pillsColumnText(),
                   otherDataToJSONText()};
}

// Stores the note in a fixed order: willSave, collecting the values, writing the row, keepWith,
// commit, didSave. False means that the note was not stored or that the removal of an emptied note
// failed.
bool MNNote2::saveAndLogForSync(bool logForSync, bool notifyDelegate) {
    // The local copy keeps the delegate alive until the end of the save, even if the shared one is
    // replaced or reset meanwhile.
    std::shared_ptr<MNModelChangeDelegate> delegate = delegate_;
    if (notifyDelegate && delegate) delegate->willSave(*this);

    if (!db_) return false;
    SqlArgs values = columnValues();
    // The row and what is kept with it commit together, or neither does.
    Database::Transaction unit(*db_);
    // A rollback restores the tables but not this object, so the members that the save changes are
    // remembered here and put back by undone.
    const std::int64_t keyBefore = primaryKey_;
    const std::uint64_t statusBefore = changeStatus_;
    const bool movedBefore = hasChangedYYYYMMDD_;
    auto undone = [&] {
        primaryKey_ = keyBefore;
        changeStatus_ = statusBefore;
        hasChangedYYYYMMDD_ = movedBefore;
        return false;
    };
    if (primaryKey_ == -1) {
        // A failed insert keeps the key at -1, so a later save inserts again rather than
        // updating whatever row was inserted last.
        if (!db_->executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods, cm, "
                                "co_position, co_texture, co_opening, pills, other_data) values (?, ?, ?, ?, ?, ?, ?, "
                                "?, ?, ?, ?, ?, ?)",
                                values)) {
            // No member has changed at this point, so undone is not needed; leaving without a
            // commit drops the transaction.
            return false;
        }
        // Must be read before keepWith runs, since the delegate gets the same database and an
        // insert of its own would change the last row id.
        primaryKey_ = db_->lastInsertRowId();
        changeStatus_ = 1;
    } else {
        // The key is the fourteenth value and fills the placeholder of the WHERE clause, so it has
        // to come last.
        values.emplace_back(primaryKey_);
        if (!db_->executeUpdate("UPDATE ptnotes2 SET yyyymmdd=?, intimate=?, remark=?, weight=?, temp=?, symptoms=?, "
                                "moods=?, cm=?, co_position=?, co_texture=?, co_opening=?, pills=?, other_data=? "
                                "WHERE pk=?",
                                values)) {
            return false;
        }
        hasChangedYYYYMMDD_ = false;
        changeStatus_ = 2;
    }
    // Called before the commit and with the new key already set, so that what the delegate writes
    // to this database belongs to the same transaction. If it returns false, the row is undone as
    // well.
    if (notifyDelegate && delegate && !delegate->keepWith(*this, *db_)) return undone();
    if (!unit.commit()) return undone();
    // Told only after the commit, when the row can no longer be rolled back.
    if (notifyDelegate && delegate) delegate->didSave(*this);

    // A note left without data takes no row; its removal is always told to the delegate.
    if (hasEmptyData()) return removeAndLogForSync(logForSync);
    return true;
}

// Deletes the row and turns the object back into an unstored note, so that a later save inserts it
// anew. The other fields stay filled.
bool MNNote2::removeAndLogForSync(bool) {
    // A note that was never stored has nothing to delete and nobody to tell.
    if (primaryKey_ == -1) return true;
    std::shared_ptr<MNModelChangeDelegate> delegate = delegate_;
    if (delegate) delegate->willRemove(*this);
    if (!db_) return false;
    Database::Transaction unit(*db_);
    if (!db_->executeUpdate("DELETE from ptnotes2 WHERE pk=?", {primaryKey_})) return false;
    const std::int64_t keyBefore = primaryKey_;
    const std::uint64_t statusBefore = changeStatus_;
    // Changed before keepWith, so the delegate sees key -1 and status 3, in keepWith as well as in
    // didRemove. If keepWith or the commit fails, both members get their former values back, to
    // match the row that is still there.
    primaryKey_ = -1;
    changeStatus_ = 3;
    if ((delegate && !delegate->keepWith(*this, *db_)) || !unit.commit()) {
        primaryKey_ = keyBefore;
        changeStatus_ = statusBefore;
        return false;
    }
    if (delegate) delegate->didRemove(*this);
    return true;
}

// Empties the table with one statement, so the delegate hears of the whole removal and not of
// single notes. False without a database or when the statement fails.
bool MNNote2::removeAll() {
    std::shared_ptr<MNModelChangeDelegate> delegate = delegate_;
    if (delegate) delegate->willRemoveAll();
    bool ok = db_ && db_->executeUpdate("DELETE from ptnotes2");
    if (delegate) delegate->didRemoveAll();
    return ok;
}

bool MNNote2::hasData() {
    if (!db_) return false;
    // One row is enough to answer the question, so the query stops there and no note is built.
    ResultSet rs = db_->executeQuery("SELECT * FROM ptnotes2 LIMIT 1");
    return rs.next();
}

// Clears only the pregnancy entry and saves the rest of the note. No note on that day, or one
// without the entry, counts as success and writes nothing.
bool MNNote2::removeExistingPregnancyInfoNoteOnYYYYMMDD(DayKey key) {
    std::optional<MNNote2> note = noteOnYYYYMMDD(key);
    if (!note || !note->pregnancyInfoNote()) return true;
    note->setPregnancyInfoNote(std::nullopt);
    return note->save();
}

// ---- The note of one day ------------------------------------------------------------------

std::optional<MNNote2> MNNote2::noteOnYYYYMMDD(DayKey key) {
    if (!db_) return std::nullopt;
    // Should several rows share the day, the first one the database returns is used.
    ResultSet rs = db_->executeQuery("SELECT * FROM ptnotes2 WHERE yyyymmdd=?", {key});
    if (!rs.next()) return std::nullopt;
    return _noteFromResultSet(rs);
}

std::optional<MNNote2> MNNote2::noteOnMonth(int month, int day, int year) {
    std::string key = DateFromMonthDayYearPadded(month, day, year);
    // A day that does not exist has no note (and must not find a row keyed 0).
    if (key.empty()) return std::nullopt;
    // Month 3, day 5 and year 2024 ask for the key 20240305.
    return noteOnYYYYMMDD(TextLongValue(key));
}

std::optional<MNNote2> MNNote2::todayNote() {
    int year = 0, month = 0, day = 0;
    DateGetYearMonthDay(foundation::Date::now(), &year, &month, &day);
    return noteOnMonth(month, day, year);
}

// Returns the stored note of the day or a new one that has only its day set. The new one exists in
// memory alone until it is saved, so calling this does not leave empty rows behind.
MNNote2 MNNote2::createNoteOrUseExistingOnDate(foundation::Date date) {
    int year = 0, month = 0, day = 0;
    DateGetYearMonthDay(date, &year, &month, &day);
    if (std::optional<MNNote2> stored = noteOnMonth(month, day, year)) return std::move(*stored);
    MNNote2 note;
    note.setYyyymmdd(TextLongValue(DateFromMonthDayYearPadded(month, day, year)));
    return note;
}

MNNote2 MNNote2::createTodayNoteOrUseExisting() { return createNoteOrUseExistingOnDate(foundation::Date::now()); }

// ---- Tests --------------------------------------------------------------------------------

bool MNNote2::hasEmptyData() const {
    // Unread other_data is kept, so it counts as data: the note must not be deleted with it.
    return remarks_.empty() && moods_.empty() && symptoms_.empty() && weights_.empty() && temperatures_.empty() &&
           !intimate_ && cm_ == 0 && coPosition_ == 0 && coTexture_ == 0 && coOpening_ == 0 && pills_.empty() &&
           ttcOpk_ == 0 && ttcFm_ == 0 && ttcFern_ == 0 && ttcOvw_ == 0 && ttcArtiInsem_ == 0 &&
           ttcIntraInsem_ == 0 && ttcVitro_ == 0 && pregnancyTest_ == 0 && temphhmmss_ == 0 &&
           !pregnancyInfoNote_ && exercises_.empty() && nutritions_.empty() && sleeps_.empty() && steps_.empty() &&
           waters_.empty() && !unreadOtherData_;
}

// Looks for values above 0, whereas hasEmptyData looks for values other than 0. The cm and co
// fields are left to the caller; hasVisibleEntries tests them itself.
bool MNNote2::hasTTCEntriesExceptCMCO() const {
    return ttcOpk_ > 0 || ttcFm_ > 0 || ttcFern_ > 0 || ttcOvw_ > 0 || ttcArtiInsem_ > 0 || ttcIntraInsem_ > 0 ||
           ttcVitro_ > 0 || pregnancyTest_ > 0;
}

// Asks whether there is something to show, which is narrower than hasEmptyData being false: a note
// with only a temperature time or unread other_data holds data but shows nothing.
bool MNNote2::hasVisibleEntries() const {
    std::optional<std::string> text = remark();
    if (text && !text->empty()) return true;
    if (!symptoms_.empty()) return true;
    // With the IntimacyModeKey setting on, intimacy alone does not make a note visible, though it
    // still counts as data.
    if (intimate_ && !foundation::UserDefaults::standard().boolForKey(IntimacyModeKey)) return true;
    if (!moods_.empty()) return true;
    if (weight() > 0) return true;
    if (temperature() > 0) return true;
    if (cm_ > 0 || coOpening_ > 0 || coTexture_ > 0 || coPosition_ > 0) return true;
    if (!pills_.empty()) return true;
    if (hasTTCEntriesExceptCMCO()) return true;
    if (pregnancyInfoNote_) return true;
    return !exercises_.empty() || !nutritions_.empty() || !sleeps_.empty() || !steps_.empty() || !waters_.empty();
}

// A missing remark and an empty one count as the same.
bool MNNote2::hasSameRemarkWith(const MNNote2& other) const {
    return remark().value_or(std::string()) == other.remark().value_or(std::string());
}

// The order is ignored but the intensities count: 3:2,7:1 equals 7:1,3:2 and differs from 3:1,7:1.
bool MNNote2::hasSameSymptomsWith(const MNNote2& other) const {
    if (symptoms_.size() != other.symptoms_.size()) return false;
    for (const NoteSymptomEntry& entry : symptoms_) {
        int index = other.indexOfSymptom(entry.objectKey);
        if (index < 0 || other.symptoms_[static_cast<std::size_t>(index)].valueKey != entry.valueKey) return false;
    }
    return true;
}

bool MNNote2::hasSameMoodsWith(const MNNote2& other) const { return sameItems(moods_, other.moods_); }

bool MNNote2::hasSamePillsWith(const MNNote2& other) const { return sameItems(pills_, other.pills_); }

// Compares content, day included; the primary key and the change status take no part, so a stored
// note can equal one that was never saved.
bool MNNote2::hasSameDataWith(const MNNote2& other) const {
    if (!hasSameRemarkWith(other)) return false;
    if (yyyymmdd_ != other.yyyymmdd_) return false;
    if (!hasSameSymptomsWith(other) || !hasSameMoodsWith(other) || !hasSamePillsWith(other)) return false;
    // Weights and temperatures are compared with a tolerance of 0.001, because they pass from
    // double to float on the way and exact equality would be too strict.
    if (!IsNearlyEqual(weight(), other.weight(), 0.001)) return false;
    if (!IsNearlyEqual(temperature(), other.temperature(), 0.001)) return false;
    return intimate_ == other.intimate_ && cm_ == other.cm_ && coPosition_ == other.coPosition_ &&
           coTexture_ == other.coTexture_ && coOpening_ == other.coOpening_ && ttcOpk_ == other.ttcOpk_ &&
           ttcFm_ == other.ttcFm_ && ttcFern_ == other.ttcFern_ && ttcOvw_ == other.ttcOvw_ &&
           ttcArtiInsem_ == other.ttcArtiInsem_ && ttcIntraInsem_ == other.ttcIntraInsem_ &&
           ttcVitro_ == other.ttcVitro_ && pregnancyTest_ == other.pregnancyTest_ &&
           temphhmmss_ == other.temphhmmss_ && tempDisregarded_ == other.tempDisregarded_ &&
           intimateProtected_ == other.intimateProtected_ && intimateOrgasm_ == other.intimateOrgasm_ &&
           intimatePosition_ == other.intimatePosition_;
}

std::string MNNote2::description() const {
    // Joins the described items with ", " inside parentheses; an empty list gives "()". The
    // callback lets one helper serve lists of different item types.
    auto listText = [](const auto& list, auto describe) {
        std::string text = "(";
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) text += ", ";
            text += describe(list[i]);
        }
        return text + ")";
    };
    std::string temps = listText(temperatures_, [](const Temperature& t) { return t.description(); });
    std::string weights = listText(weights_, [](const Weight& w) { return w.description(); });
    std::string symptoms = listText(symptoms_, [](const NoteSymptomEntry& e) {
        return e.objectKey.name() + ": " + std::to_string(e.valueKey);
    });
    std::string pills = listText(pills_, [](const MNPill& p) { return p.description(); });
    return "MNNote2 {date: " + ISO8601StringFromDate(date()) + " (" + std::to_string(yyyymmdd_) + "), temps: " + temps +
           ", weights: " + weights + ", symptoms: " + symptoms + ", pills: " + pills + "}";
}
