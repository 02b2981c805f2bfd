/*
 * Turns rows of the pills table into MNPill values and writes them back through the class-wide
 * handle. The queries run through listFromQuery or firstFromQuery, which fill each record with
 * updateWithRS and give an empty result when there is no handle. Saves and removals call the
 * delegate before and after their SQL. The by-key cache stands apart from the queries: preload has
 * to fill it before cachedPillWithId can find a pill.
 */
#include "model/MNPill.h"

#include <nlohmann/json.hpp>

#include "model/TextValues.h"

void MNPill::resetClassState() {
    db_.reset();
    delegate_.reset();
    clearCache();
}

void MNPill::updateWithRS(const ResultSet& rs) {
    primaryKey_ = rs.intForColumn("pk");
    name_ = rs.stringForColumn("name");
    imageName_ = rs.stringForColumn("image_name");
    // Older writers stored the flag as text; its boolean reading covers both.
    hidden_ = TextBoolValue(rs.stringForColumn("hidden"));
}

std::vector<MNPill> MNPill::listFromQuery(const std::string& sql, const SqlArgs& args) {
    std::vector<MNPill> list;
    if (!db_) return list;
    ResultSet rs = db_->executeQuery(sql, args);
    while (rs.next()) {
        MNPill p;
        p.updateWithRS(rs);
        list.push_back(std::move(p));
    }
    return list;
}

// None means either that there is no handle or that no row matched; a caller cannot tell which.
std::optional<MNPill> MNPill::firstFromQuery(const std::string& sql, const SqlArgs& args) {
    if (!db_) return std::nullopt;
    ResultSet rs = db_->executeQuery(sql, args);
    if (!rs.next()) return std::nullopt;
    MNPill p;
    p.updateWithRS(rs);
    return p;
}

std::optional<MNPill> MNPill::pillWithId(std::int64_t pk) { return firstFromQuery("SELECT * FROM pills WHERE pk=?", {pk}); }

// NOCASE folds ASCII letters only, so "ÉTÉ" and "été" are different names here. No order is given,
// so which row comes back is open when several match.
std::optional<MNPill> MNPill::pillWithName(const std::string& name) {
    return firstFromQuery("SELECT * FROM pills WHERE name=? COLLATE NOCASE", {name});
}

std::vector<MNPill> MNPill::allPills() { return listFromQuery("SELECT * FROM pills ORDER BY name COLLATE NOCASE", {}); }

std::vector<MNPill> MNPill::allVisiblePills() {
    return listFromQuery("SELECT * FROM pills where hidden=? ORDER BY name COLLATE NOCASE", {false});
}

// The keys are decimal text, so the map is ordered as text: "10" comes before "2".
std::map<std::string, std::string> MNPill::allPillsIDNameDictionary() {
    std::map<std::string, std::string> names;
    for (const MNPill& p : listFromQuery("SELECT * FROM pills ORDER BY pk", {})) {
        names[std::to_string(p.primaryKey_)] = p.name_;
    }
    return names;
}

nlohmann::json MNPill::allDataForTTCJS() {
    nlohmann::json rows = nlohmann::json::array();
    for (const MNPill& p : listFromQuery("SELECT * FROM pills ORDER BY pk", {})) rows.push_back(p.dataToTTCJS());
    return rows;
}

// The flag goes out as the number 1 or 0, not as a JSON boolean.
nlohmann::json MNPill::dataToTTCJS() const {
    return {{"id", primaryKey_}, {"name", name_}, {"image_name", imageName_}, {"hidden", hidden_ ? 1 : 0}};
}

void MNPill::preload() {
    cache_.fill(allPills());
}

void MNPill::clearCache() {
    cache_.clear();
}

std::optional<MNPill> MNPill::cachedPillWithId(std::int64_t pk) {
    return cache_.find(pk);
}

bool MNPill::saveAndLogForSync(bool) {
    // The local copy keeps one delegate for both calls, even if delegate_ is replaced in between.
    // willSave runs before the handle is checked, so it may have no didSave after it.
    auto delegate = delegate_;
    if (delegate) delegate->willSave(*this);
    if (!db_) return false;
    SqlArgs values{name_, imageName_, hidden_};
    if (primaryKey_ == -1) {
        if (!db_->executeUpdate("INSERT INTO pills (name, image_name, hidden) values (?, ?, ?)", values)) return false;
        primaryKey_ = db_->lastInsertRowId();
    } else {
        // The key goes last because the WHERE placeholder follows the three column placeholders.
        values.emplace_back(primaryKey_);
        if (!db_->executeUpdate("UPDATE pills SET name=?, image_name=?, hidden=? WHERE pk=?", values)) return false;
    }
    if (delegate) delegate->didSave(*this);
    return true;
}

bool MNPill::removeAndLogForSync(bool) {
    auto delegate = delegate_;
    if (delegate) delegate->willRemove(*this);
    if (!db_ || !db_->executeUpdate("DELETE from pills WHERE pk=?", {primaryKey_})) return false;
    // Cleared before didRemove, so the delegate sees an unpersisted pill; saving this object again
    // inserts a new row.
    primaryKey_ = -1;
    if (delegate) delegate->didRemove(*this);
    return true;
}

bool MNPill::removeAll() {
    auto delegate = delegate_;
    if (delegate) delegate->willRemoveAll();
    clearCache();
    bool ok = db_ && db_->executeUpdate("DELETE from pills");
    if (delegate) delegate->didRemoveAll();
    return ok;
}

// The key is left out, so two different rows can match. Names are compared exactly, unlike in
// pillWithName.
bool MNPill::hasSameDataWith(const MNPill& other) const {
    return name_ == other.name_ && imageName_ == other.imageName_ && hidden_ == other.hidden_;
}

std::string MNPill::description() const {
    return "Pill {pk: " + std::to_string(primaryKey_) + ", name: " + name_ + ", image_name: " + imageName_ +
           ", hidden: " + (hidden_ ? "1" : "0") + "}";
}
