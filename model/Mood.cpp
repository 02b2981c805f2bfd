/*
 * Reads and writes the mood catalogue in the moods table. Lookups pass their SQL to one of two
 * helpers, which build moods row by row through updateWithRS. Saving and removing go straight to
 * the database and tell the delegate before and after. The database, delegate and cache are shared
 * by the whole class, and without a database queries find nothing and writes return false.
 */
#include "model/Mood.h"

#include <nlohmann/json.hpp>

// Drops the shared database, delegate and cache together, so that no cached mood outlives the
// database it was read from.
void Mood::resetClassState() {
    db_.reset();
    delegate_.reset();
    clearCache();
}

// Columns are read by name, so "SELECT *" works whatever their order in the table. A query passed
// to the helpers must still return all five.
void Mood::updateWithRS(const ResultSet& rs) {
    primaryKey_ = rs.intForColumn("pk");
    name_ = rs.stringForColumn("name");
    hidden_ = rs.boolForColumn("hidden");
    custom_ = rs.boolForColumn("custom");
    imageName_ = rs.stringForColumn("image_name");
}

std::vector<Mood> Mood::listFromQuery(const std::string& sql, const SqlArgs& args, bool visibleOnly) {
    std::vector<Mood> list;
    if (!db_) return list;
    ResultSet rs = db_->executeQuery(sql, args);
    while (rs.next()) {
        Mood m;
        m.updateWithRS(rs);
        // Hidden moods are dropped here and not in the SQL, so the visible and complete lists can
        // share the same statements.
        if (visibleOnly && m.hidden_) continue;
        list.push_back(std::move(m));
    }
    return list;
}

std::optional<Mood> Mood::firstFromQuery(const std::string& sql, const SqlArgs& args) {
    if (!db_) return std::nullopt;
    ResultSet rs = db_->executeQuery(sql, args);
    if (!rs.next()) return std::nullopt;
    Mood m;
    m.updateWithRS(rs);
    return m;
}

std::optional<Mood> Mood::moodWithId(std::int64_t pk) { return firstFromQuery("SELECT * FROM moods WHERE pk=?", {pk}); }

// SQLite's NOCASE folds ASCII letters only: "happy" finds "Happy", but an accented letter must
// match exactly. When a standard and a custom mood share the name, the first row returned wins, as
// no order is set.
std::optional<Mood> Mood::moodWithName(const std::string& name) {
    return firstFromQuery("SELECT * FROM moods WHERE name=? COLLATE NOCASE", {name});
}

std::optional<Mood> Mood::standardMoodWithName(const std::string& name) {
    return firstFromQuery("SELECT * FROM moods WHERE name=? COLLATE NOCASE and custom=?", {name, false});
}

std::optional<Mood> Mood::customMoodWithName(const std::string& name) {
    return firstFromQuery("SELECT * FROM moods WHERE name=? COLLATE NOCASE and custom=?", {name, true});
}

std::vector<Mood> Mood::allMoods() { return listFromQuery("SELECT * FROM moods ORDER BY name COLLATE NOCASE", {}, false); }

std::vector<Mood> Mood::allStandardMoods() {
    return listFromQuery("SELECT * FROM moods WHERE custom=? ORDER BY name COLLATE NOCASE", {false}, false);
}

std::vector<Mood> Mood::allCustomMoods() {
    return listFromQuery("SELECT * FROM moods WHERE custom=? ORDER BY name COLLATE NOCASE", {true}, false);
}

std::vector<Mood> Mood::allVisibleMoods() {
    return listFromQuery("SELECT * FROM moods ORDER BY name COLLATE NOCASE", {}, true);
}

std::vector<Mood> Mood::allVisibleStandardMoods() {
    return listFromQuery("SELECT * FROM moods WHERE custom=? ORDER BY name COLLATE NOCASE", {false}, true);
}

std::vector<Mood> Mood::allVisibleCustomMoods() {
    return listFromQuery("SELECT * FROM moods WHERE custom=? ORDER BY name COLLATE NOCASE", {true}, true);
}

// Keys are ids as text, so the map sorts them as text, with "10" before "2". Hidden moods are
// included.
std::map<std::string, std::string> Mood::allMoodsIDNameDictionary() {
    std::map<std::string, std::string> names;
    for (const Mood& m : listFromQuery("SELECT * FROM moods ORDER BY pk", {}, false)) {
        names[std::to_string(m.primaryKey_)] = m.name_;
    }
    return names;
}

nlohmann::json Mood::allDataForTTCJS() {
    nlohmann::json rows = nlohmann::json::array();
    for (const Mood& m : listFromQuery("SELECT * FROM moods ORDER BY pk", {}, false)) rows.push_back(m.dataToTTCJS());
    return rows;
}

nlohmann::json Mood::dataToTTCJS() const {
    // The two flags go out as the numbers 1 and 0, not as JSON booleans.
    return {{"id", primaryKey_}, {"name", name_}, {"image_name", imageName_}, {"hidden", hidden_ ? 1 : 0},
            {"custom", custom_ ? 1 : 0}};
}

// Hidden moods are loaded too, so cachedMoodWithId can still name one that the user no longer
// sees.
void Mood::preload() {
    cache_.fill(allMoods());
}

void Mood::clearCache() {
    cache_.clear();
}

std::optional<Mood> Mood::cachedMoodWithId(std::int64_t pk) {
    return cache_.find(pk);
}

bool Mood::saveAndLogForSync(bool) {
    // The local copy sends willSave and didSave to the same delegate, even if the shared one is
    // replaced in between. A failed write returns without didSave.
    auto delegate = delegate_;
    if (delegate) delegate->willSave(*this);
    if (!db_) return false;
    // The order must match the placeholders of both statements below; the update adds the id last,
    // for its WHERE clause.
    SqlArgs values{name_, hidden_, imageName_, custom_};
    if (primaryKey_ == -1) {
        if (!db_->executeUpdate("INSERT INTO moods (name, hidden, image_name, custom) values (?, ?, ?, ?)", values)) {
            return false;
        }
        // Taking over the new row's id makes the next save an update instead of a second insert.
        // After a failed insert the id stays -1.
        primaryKey_ = db_->lastInsertRowId();
    } else {
        values.emplace_back(primaryKey_);
        if (!db_->executeUpdate("UPDATE moods SET name=?, hidden=?, image_name=?, custom=? WHERE pk=?", values)) {
            return false;
        }
    }
    if (delegate) delegate->didSave(*this);
    return true;
}

bool Mood::removeAndLogForSync(bool) {
    auto delegate = delegate_;
    if (delegate) delegate->willRemove(*this);
    if (!db_ || !db_->executeUpdate("DELETE from moods WHERE pk=?", {primaryKey_})) return false;
    // Cleared before didRemove, so the delegate sees a mood that is no longer persisted, and
    // saving it again would insert a new row. A failed delete keeps the id.
    primaryKey_ = -1;
    if (delegate) delegate->didRemove(*this);
    return true;
}

bool Mood::removeAll() {
    auto delegate = delegate_;
    if (delegate) delegate->willRemoveAll();
    clearCache();
    // The result is held back so that didRemoveAll is sent in either case; the return value tells
    // whether the rows were deleted.
    bool ok = db_ && db_->executeUpdate("DELETE from moods");
    if (delegate) delegate->didRemoveAll();
    return ok;
}

bool Mood::removeAllCustom() {
    clearCache();
    return db_ && db_->executeUpdate("DELETE from moods WHERE custom=?", {true});
}

// The id is left out, so two rows with equal contents compare as the same. Names are compared
// exactly, including case.
bool Mood::hasSameDataWith(const Mood& other) const {
    return name_ == other.name_ && imageName_ == other.imageName_ && hidden_ == other.hidden_ &&
           custom_ == other.custom_;
}
