/*
 * Reads, searches and replaces the catalogue of standard exercises, and builds the exercises of
 * the health store and the fitness tracker. Look-ups by number share one map of the whole
 * catalogue, held behind a lock together with the database it came from, while lists and searches
 * query the table afresh. Switching the database, resetting the class state or importing a list
 * drops that map, and the next look-up reads it again. The database handles are class-wide and
 * must be set first: without them lists come back empty, a look-up by number gives a placeholder
 * and writes answer false.
 */
#include "model/MNExercise.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>
#include <nlohmann/json.hpp>

#include "model/Environment.h"
#include "platform/foundation/Mutex.h"

namespace {

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The term without surrounding whitespace, cut at every whitespace character: two blanks in a
// row give an empty word between them, and the empty term gives one empty word.
std::vector<std::string> searchWords(const std::string& term) {
    std::size_t begin = 0, end = term.size();
    while (begin < end && isWhitespace(term[begin])) ++begin;
    while (end > begin && isWhitespace(term[end - 1])) --end;
    // Starts with one empty word, so back() is valid from the first character on. " run  fast "
    // gives "run", "" and "fast"; the rank search below treats the empty word as matching any
    // text.
    std::vector<std::string> words(1);
    for (std::size_t i = begin; i < end; ++i) {
        if (isWhitespace(term[i])) words.emplace_back();
        else words.back() += term[i];
    }
    return words;
}

// A JSON number that is a whole number within the 64-bit range.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value) {
    // Asked before is_number_integer, which nlohmann also answers true for unsigned values; a
    // value above INT64_MAX would otherwise be converted to a wrong signed number.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // 5.0 passes as 5, 5.5 does not. The bound lies a little below 2^63 (about 9.223e18), so
        // the cast that follows stays in range; casting a double outside it is undefined.
        if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    return std::nullopt;
}

// Optional texts of an import item: a missing key, null or a value of another type all become the
// empty text instead of an exception.
std::string textOr(const nlohmann::json& item, const char* key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// Reads the row the result set stands on, so next() must have answered true before. Columns are
// found by name, which is why the queries can use SELECT *. Fields that the catalogue does not
// have, such as hkType_ and fbActID_, keep their defaults.
MNExercise MNExercise::standardExerciseFromRow(const ResultSet& rs) {
    MNExercise exercise;
    exercise.primaryKey_ = rs.longForColumn("pk");
    exercise.name_ = rs.stringForColumn("name");
    exercise.stdID_ = rs.longForColumn("std_id");
    exercise.kind_ = rs.intForColumn("kind");
    exercise.met_ = static_cast<float>(rs.doubleForColumn("met"));
    exercise.desc_ = rs.stringForColumn("description");
    exercise.keywords_ = rs.stringForColumn("keywords");
    exercise.type_ = 0;
    return exercise;
}

std::vector<MNExercise> MNExercise::standardExercisesOfQuery(const std::string& sql, const SqlArgs& args) {
    std::vector<MNExercise> exercises;
    // No database gives the same empty list as a query without matches; callers cannot tell the
    // two apart.
    if (!standardDb_) return exercises;
    ResultSet rs = standardDb_->executeQuery(sql, args);
    while (rs.next()) exercises.push_back(standardExerciseFromRow(rs));
    return exercises;
}

namespace {

// The catalogue by number as the look-ups read it, and the database it was read from. Kept
// behind a lock: an entry may be named off the main thread.
struct KeptCatalogue {
    foundation::Mutex mutex;
    // Without a value the catalogue has not been read; an empty map means it was read and holds no
    // rows, which is not read again.
    std::optional<std::map<std::int64_t, MNExercise>> byStdID GUARDED_BY(mutex);
    // Compared by address only and never dereferenced, so it does not keep the database open.
    const Database* from GUARDED_BY(mutex) = nullptr;
    std::size_t reads GUARDED_BY(mutex) = 0;

    // Takes the lock itself. The count of reads is left alone, so it goes on growing over database
    // changes and imports.
    void drop() {
        foundation::MutexLock lock(mutex);
        byStdID.reset();
        from = nullptr;
    }
};

KeptCatalogue& keptCatalogue() {
    // Created at the first call; C++ guarantees that this happens once even when several threads
    // arrive together.
    static KeptCatalogue kept;
    return kept;
}

} // namespace

void MNExercise::useDatabaseForStandard(DatabaseHandle db) {
    standardDb_ = std::move(db);
    // The address comparison in the look-up does not make this superfluous: a new database may be
    // allocated where the old one was, and would then pass for it.
    keptCatalogue().drop();
}

void MNExercise::resetClassState() {
    standardDb_.reset();
    fitbitDb_.reset();
    keptCatalogue().drop();
}

std::size_t MNExercise::catalogueReads() {
    KeptCatalogue& kept = keptCatalogue();
    foundation::MutexLock lock(kept.mutex);
    return kept.reads;
}

MNExercise MNExercise::standardExerciseWithStdID(std::int64_t stdID) {
    if (const DatabaseHandle db = standardDb_) {
        KeptCatalogue& kept = keptCatalogue();
        // Held during the query too, so threads that arrive at an unread catalogue wait for the
        // first one and then use its map instead of reading again.
        foundation::MutexLock lock(kept.mutex);
        if (!kept.byStdID || kept.from != db.get()) {
            std::map<std::int64_t, MNExercise> byStdID;
            ResultSet rs = db->executeQuery("SELECT * FROM exercises ORDER BY pk");
            // The first row of a number, as a look-up of it by number finds.
            while (rs.next()) byStdID.emplace(rs.longForColumn("std_id"), standardExerciseFromRow(rs));
            // A failed read is not kept, as it could hold just part of the rows; the next look-up
            // tries again.
            if (!rs.failed()) {
                kept.byStdID = std::move(byStdID);
                kept.from = db.get();
                ++kept.reads;
            }
        }
        // Both conditions are needed after a failed read: the map may then still be the one of a
        // previous database.
        if (kept.byStdID && kept.from == db.get()) {
            const auto found = kept.byStdID->find(stdID);
            if (found != kept.byStdID->end()) return found->second;
        }
    }
    // Entries of exercises dropped by a later catalogue still show a name.
    MNExercise placeholder;
    // Zero instead of the default -1, which marks an exercise not yet stored. The number asked for
    // is kept, so a note entry made from the placeholder still refers to the same exercise.
    placeholder.primaryKey_ = 0;
    placeholder.name_ = "Unknown";
    placeholder.stdID_ = stdID;
    placeholder.type_ = 0;
    return placeholder;
}

std::vector<MNExercise> MNExercise::allStandard() {
    return standardExercisesOfQuery("SELECT * FROM exercises ORDER BY name COLLATE NOCASE");
}

std::vector<MNExercise> MNExercise::allStandardWithCategoryID(std::int64_t categoryID) {
    return standardExercisesOfQuery("SELECT * FROM exercises WHERE exercise_category_id=? ORDER BY name COLLATE NOCASE",
                                    {categoryID});
}

std::vector<MNExercise> MNExercise::standardExercisesWithNameContaining(const std::string& text) {
    // The wildcard stands at the end only: "run" finds "Running" but not "Trail run".
    return standardExercisesOfQuery("SELECT * FROM exercises where name LIKE ? LIMIT 30", {text + "%"});
}

std::vector<MNExercise> MNExercise::searchForStandardExercisesMatchingTerm(const std::string& term) {
    std::vector<MNExercise> result;
    for (ScoredExercise& entry : rankStandardExercisesMatchingTerm(term)) result.push_back(std::move(entry.exercise));
    return result;
}

std::vector<MNExercise::ScoredExercise> MNExercise::rankStandardExercisesMatchingTerm(const std::string& term) {
    // The column names come from this fixed list only; the word is always bound.
    static constexpr std::pair<const char*, int> kColumns[] = {{"name", 3}, {"description", 2}, {"keywords", 1}};
    if (!standardDb_) return {};
    // Keyed by number, so matches in several columns and for several words add up in one entry.
    // Rows sharing a number share an entry too, which shows the row met first.
    std::map<std::string, ScoredExercise> scores;
    const std::vector<std::string> words = searchWords(term);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        for (const auto& [column, weight] : kColumns) {
            // An empty word gives the pattern "%%", which matches any text that is not NULL. An
            // empty term therefore lists the catalogue, with 3 + 2 + 1 = 6 points for a row that
            // has all three texts.
            ResultSet rs = standardDb_->executeQuery(std::string("SELECT * FROM exercises where ") + column + " LIKE ?",
                                                     {"%" + word + "%"});
            while (rs.next()) {
                const std::string key = std::to_string(rs.longForColumn("std_id"));
                auto it = scores.find(key);
                if (it == scores.end()) it = scores.emplace(key, ScoredExercise{standardExerciseFromRow(rs), 0}).first;
                ScoredExercise& entry = it->second;
                entry.score += weight;
                // LIKE ignores ASCII case but this comparison does not. For "Run", an exercise
                // "Running" with "run" in its keywords alone gets 3 + 3 for the name and 1 + 3 for
                // the keywords, 10 in all; for "run" it gets 3 + 1 = 4.
                if (i == 0 && !word.empty() && entry.exercise.name_.rfind(word, 0) == 0) entry.score += 3;
            }
        }
    }
    std::vector<ScoredExercise> ranked;
    ranked.reserve(scores.size());
    for (auto& entry : scores) ranked.push_back(std::move(entry.second));
    // Full ties keep the map's order, which is that of the numbers as text: "10" comes before "9".
    std::stable_sort(ranked.begin(), ranked.end(), [](const ScoredExercise& a, const ScoredExercise& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.exercise.name_ < b.exercise.name_;
    });
    return ranked;
}

// The import relies on these checks and reads id, name and met without repeating them. Ids are not
// compared with each other, and kind, description and keywords are not looked at, since the import
// has fallbacks for them.
bool MNExercise::isUsableExerciseList(const nlohmann::json& list) {
    if (!list.is_array() || list.empty()) return false;
    return std::all_of(list.begin(), list.end(), [](const nlohmann::json& item) {
        if (!item.is_object()) return false;
        const auto id = item.find("id"), name = item.find("name"), met = item.find("met");
        return id != item.end() && wholeNumber(*id) && name != item.end() && name->is_string() &&
               !name->get<std::string>().empty() && met != item.end() && met->is_number();
    });
}

bool MNExercise::importStandardExercisesFromExerciseList(const nlohmann::json& list) {
    // A list that would leave the catalogue empty or nameless is refused before anything is
    // deleted: every day-note entry would show "Unknown" and count 0 calories.
    if (!standardDb_ || !isUsableExerciseList(list)) return false;
    Database::Transaction transaction(*standardDb_);
    if (!transaction.active()) return false;
    if (!standardDb_->executeUpdate("DELETE from exercises")) return false;
    for (const nlohmann::json& item : list) {
        const auto kind = item.find("kind");
        // A missing kind, or one that is not a whole number, is stored as 0 and does not fail the
        // import.
        const std::int64_t kindValue = kind != item.end() ? wholeNumber(*kind).value_or(0) : 0;
        // operator[] on a const item must not be given a missing key; isUsableExerciseList has
        // made sure of "met", "id" and "name".
        const float met = item["met"].get<float>();
        if (!standardDb_->executeUpdate(
                "INSERT INTO exercises (std_id, name, met, kind, description, keywords) values (?, ?, ?, ?, ?, ?)",
                {*wholeNumber(item["id"]), item["name"].get<std::string>(), met, kindValue, textOr(item, "description"),
                 textOr(item, "keywords")}))
            return false; // the transaction rolls back: the old rows stay
    }
    const bool committed = transaction.commit();
    // Dropped after the commit: a look-up between an earlier drop and the commit could keep rows
    // that the outcome then contradicts. A failed commit drops the map as well, which costs one
    // more read.
    keptCatalogue().drop();
    return committed;
}

MNExercise MNExercise::healthkitExerciseWithType(std::uint64_t hkType) {
    MNExercise exercise;
    exercise.name_ = HealthKitWorkoutTypeName(static_cast<long>(hkType));
    exercise.hkType_ = hkType;
    exercise.type_ = 2;
    return exercise;
}

std::optional<MNExercise> MNExercise::fitbitExerciseWithActivityID(const std::string& activityID) {
    if (!fitbitDb_) return std::nullopt;
    ResultSet rs = fitbitDb_->executeQuery("SELECT * FROM fitbit_exercises where act_id=? LIMIT 1", {activityID});
    if (!rs.next()) return std::nullopt;
    MNExercise exercise;
    exercise.primaryKey_ = rs.longForColumn("pk");
    exercise.name_ = rs.stringForColumn("name");
    exercise.fbActID_ = rs.optionalStringForColumn("act_id");
    exercise.type_ = 3;
    return exercise;
}

bool MNExercise::saveFitbit() {
    if (!fitbitDb_) return false;
    if (primaryKey_ == -1) {
        if (!fitbitDb_->executeUpdate("INSERT INTO fitbit_exercises (name, act_id) values (?, ?)", {name_, fbActID_}))
            return false;
        // Taken only after a successful insert, so an activity whose insert failed still has -1
        // and is inserted by the next call.
        primaryKey_ = fitbitDb_->lastInsertRowId();
        return true;
    }
    return fitbitDb_->executeUpdate("UPDATE fitbit_exercises SET name=?, act_id=? WHERE pk=?",
                                    {name_, fbActID_, primaryKey_});
}

std::string MNExercise::description() const {
    // Written with a point whatever the locale.
    char met[64];
    // The largest float has 39 digits before the point; with sign, point and six decimals that
    // makes 47 characters, so the buffer suffices and the error code need not be read.
    const auto end = std::to_chars(met, met + sizeof met, static_cast<double>(met_), std::chars_format::fixed, 6).ptr;
    return "Exercise {pk: " + std::to_string(primaryKey_) + ", name: " + name_ + ", met: " + std::string(met, end) + "}";
}
