/*
 * Maps rows of the symptoms table to Symptom objects and writes them back through the handle the
 * class shares. Look-ups and lists run through two private helpers that fill objects with
 * updateWithRS and give an empty result when there is no handle. Saves and removals run between
 * calls to the delegate. The cache stands apart from these queries: preload alone fills it, while
 * bulk removals and a class reset empty it.
 */
#include "model/Symptom.h"

#include <nlohmann/json.hpp>


void Symptom::resetClassState() {
    db_.reset();
    delegate_.reset();
    clearCache();
}

void Symptom::updateWithRS(const ResultSet& rs) {
    primaryKey_ = rs.intForColumn("pk");
    name_ = rs.stringForColumn("name");
    hidden_ = rs.boolForColumn("hidden");
    custom_ = rs.boolForColumn("custom");
    valueMap_ = rs.stringForColumn("value_map");
    // An empty value_map is replaced while reading, so index 1 of such an entry reads as "medium".
    // The object then holds the default text, and a later save stores it in the row.
    if (valueMap_.empty()) valueMap_ = DefaultValueMap;
    imageName_ = rs.stringForColumn("image_name");
}

std::vector<Symptom> Symptom::listFromQuery(const std::string& sql, const SqlArgs& args, bool visibleOnly) {
    std::vector<Symptom> list;
    if (!db_) return list;
    ResultSet rs = db_->executeQuery(sql, args);
    while (rs.next()) {
        Symptom s;
        s.updateWithRS(rs);
        // Hidden rows are dropped after reading, so the order given by the SQL is kept.
        if (visibleOnly && s.hidden_) continue;
        list.push_back(std::move(s));
    }
    return list;
}

// Takes the first row and ignores the rest. None can mean either no match or no database handle.
std::optional<Symptom> Symptom::firstFromQuery(const std::string& sql, const SqlArgs& args) {
    if (!db_) return std::nullopt;
    ResultSet rs = db_->executeQuery(sql, args);
    if (!rs.next()) return std::nullopt;
    Symptom s;
    s.updateWithRS(rs);
    return s;
}

std::optional<Symptom> Symptom::symptomWithId(std::int64_t pk) {
    return firstFromQuery("SELECT * FROM symptoms WHERE pk=?", {pk});
}

// SQLite's NOCASE folds only ASCII letters: "Cramps" finds "cramps", but "É" does not find "é".
std::optional<Symptom> Symptom::symptomWithName(const std::string& name) {
    return firstFromQuery("SELECT * FROM symptoms WHERE name=? COLLATE NOCASE", {name});
}

std::optional<Symptom> Symptom::standardSymptomWithName(const std::string& name) {
    return firstFromQuery("SELECT * FROM symptoms WHERE name=? COLLATE NOCASE and custom=?", {name, false});
}

std::optional<Symptom> Symptom::customSymptomWithName(const std::string& name) {
    return firstFromQuery("SELECT * FROM symptoms WHERE name=? COLLATE NOCASE and custom=? ", {name, true});
}

std::vector<Symptom> Symptom::allSymptoms() {
    return listFromQuery("SELECT * FROM symptoms ORDER BY name COLLATE NOCASE", {}, false);
}

std::vector<Symptom> Symptom::allStandardSymptoms() {
    return listFromQuery("SELECT * FROM symptoms WHERE custom=? ORDER BY name COLLATE NOCASE", {false}, false);
}

std::vector<Symptom> Symptom::allCustomSymptoms() {
    return listFromQuery("SELECT * FROM symptoms WHERE custom=? ORDER BY name COLLATE NOCASE", {true}, false);
}

std::vector<Symptom> Symptom::allVisibleSymptoms() {
    return listFromQuery("SELECT * FROM symptoms ORDER BY name COLLATE NOCASE", {}, true);
}

std::vector<Symptom> Symptom::allVisibleStandardSymptoms() {
    return listFromQuery("SELECT * FROM symptoms WHERE custom=? ORDER BY name COLLATE NOCASE", {false}, true);
}

std::vector<Symptom> Symptom::allVisibleCustomSymptoms() {
    return listFromQuery("SELECT * FROM symptoms WHERE custom=? ORDER BY name COLLATE NOCASE", {true}, true);
}

// The map sorts its keys as text, so "10" comes before "2" whatever order the query gives.
std::map<std::string, std::string> Symptom::allSymptomsIDNameDictionary() {
    std::map<std::string, std::string> names;
    for (const Symptom& s : listFromQuery("SELECT * FROM symptoms ORDER BY pk", {}, false)) {
        names[std::to_string(s.primaryKey_)] = s.name_;
    }
    return names;
}

nlohmann::json Symptom::allDataForTTCJS() {
    nlohmann::json rows = nlohmann::json::array();
    for (const Symptom& s : listFromQuery("SELECT * FROM symptoms ORDER BY pk", {}, false)) {
        rows.push_back(s.dataToTTCJS());
    }
    return rows;
}

nlohmann::json Symptom::dataToTTCJS() const {
    return {{"id", primaryKey_},        {"name", name_},           {"value_map", valueMap_},
            {"image_name", imageName_}, {"hidden", hidden_ ? 1 : 0}, {"custom", custom_ ? 1 : 0}};
}

// The list includes hidden entries, so they can be found by id in the cache too.
void Symptom::preload() {
    cache_.fill(allSymptoms());
}

void Symptom::clearCache() {
    cache_.clear();
}

std::optional<Symptom> Symptom::cachedSymptomWithId(std::int64_t pk) {
    return cache_.find(pk);
}

// The delegate hears willSave even when the save then fails; didSave follows only a successful
// statement. The local copy keeps both calls on the same delegate if a callback changes the class
// state.
bool Symptom::saveAndLogForSync(bool) {
    auto delegate = delegate_;
    if (delegate) delegate->willSave(*this);
    if (!db_) return false;
    // The order must match the placeholders of both statements; the UPDATE takes the key as a
    // sixth value for its WHERE.
    SqlArgs values{name_, hidden_, valueMap_, imageName_, custom_};
    // A key of -1 means not stored yet. The INSERT takes over the new row id, so a second save of
    // the same object updates that row instead of adding another.
    if (primaryKey_ == -1) {
        if (!db_->executeUpdate(
                "INSERT INTO symptoms (name, hidden, value_map, image_name, custom) values (?, ?, ?, ?, ?)", values)) {
            return false;
        }
        primaryKey_ = db_->lastInsertRowId();
    } else {
        values.emplace_back(primaryKey_);
        if (!db_->executeUpdate(
                "UPDATE symptoms SET name=?, hidden=?, value_map=?, image_name=?, custom=? WHERE pk=?", values)) {
            return false;
        }
    }
    if (delegate) delegate->didSave(*this);
    return true;
}

bool Symptom::removeAndLogForSync(bool) {
    auto delegate = delegate_;
    if (delegate) delegate->willRemove(*this);
    if (!db_ || !db_->executeUpdate("DELETE from symptoms WHERE pk=?", {primaryKey_})) return false;
    // The key is cleared before didRemove, so a delegate that needs it must read it in willRemove.
    // Saving the object afterwards inserts a new row. A failed delete leaves the key as it was.
    primaryKey_ = -1;
    if (delegate) delegate->didRemove(*this);
    return true;
}

bool Symptom::removeAll() {
    auto delegate = delegate_;
    if (delegate) delegate->willRemoveAll();
    clearCache();
    bool ok = db_ && db_->executeUpdate("DELETE from symptoms");
    // Unlike didRemove, this call comes whether or not the delete succeeded; only the return value
    // tells.
    if (delegate) delegate->didRemoveAll();
    return ok;
}

bool Symptom::removeAllCustom() {
    // Drops the cached standard entries as well, although their rows stay in the table.
    clearCache();
    return db_ && db_->executeUpdate("DELETE from symptoms WHERE custom=?", {true});
}

// Leaves out the primary key, so a stored entry equals an unsaved copy. Names compare with regard
// to case, unlike in the look-ups.
bool Symptom::hasSameDataWith(const Symptom& other) const {
    return name_ == other.name_ && valueMap_ == other.valueMap_ && imageName_ == other.imageName_ &&
           hidden_ == other.hidden_ && custom_ == other.custom_;
}

std::string Symptom::description() const {
    return "Symptom {pk: " + std::to_string(primaryKey_) + ", name: " + name_ + ", hidden: " + (hidden_ ? "1" : "0") +
           ", value_map: " + valueMap_ + ", image_name: " + imageName_ + ", custom: " + (custom_ ? "1" : "0") + "}";
}
