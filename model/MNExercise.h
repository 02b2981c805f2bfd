#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/Database.h"

// One exercise of the standard catalogue (its own database, table exercises) or of the
// activities met in fitness-tracker imports (main database, table fitbit_exercises).
class MNExercise {
public:
    MNExercise() = default;

    static void useDatabaseForStandard(DatabaseHandle db);
    static void useDatabaseForFitbit(DatabaseHandle db) { fitbitDb_ = std::move(db); }
    static const DatabaseHandle& standardDatabase() { return standardDb_; }
    static const DatabaseHandle& fitbitDatabase() { return fitbitDb_; }
    static void resetClassState();

    // ---- Look-ups ----
    // The catalogue exercise with that number; a placeholder named "Unknown" (primary key 0,
    // MET 0) when the catalogue does not hold it. Never fails. The catalogue is read with one
    // query at the first look-up and kept until it is imported or its database changes: a day
    // note's entries, and years of them in a report, are named without a query each.
    static MNExercise standardExerciseWithStdID(std::int64_t stdID);
    // How many times the catalogue was read for look-ups (tests).
    static std::size_t catalogueReads();
    // A workout type of the health store, named from the shipped table; stored nowhere.
    static MNExercise healthkitExerciseWithType(std::uint64_t hkType);
    // The stored fitness-tracker activity of that id; none when there is none.
    static std::optional<MNExercise> fitbitExerciseWithActivityID(const std::string& activityID);

    // ---- The standard catalogue ----
    // Every exercise, ordered by name without regard to case.
    static std::vector<MNExercise> allStandard();
    static std::vector<MNExercise> allStandardWithCategoryID(std::int64_t categoryID);
    // At most 30 exercises whose name begins with the text (ASCII case ignored), in table order.
    // The text is a LIKE pattern: "%" and "_" in it match as pattern characters.
    static std::vector<MNExercise> standardExercisesWithNameContaining(const std::string& text);
    // The weighted search: each word is looked for anywhere in the name (weight 3), the
    // description (2) and the keywords (1); the first word earns 3 more in each column where it
    // occurs when the name begins with it (case-sensitive). Highest score first, then by name
    // (case-sensitive); no limit.
    static std::vector<MNExercise> searchForStandardExercisesMatchingTerm(const std::string& term);
    // The same ranking with each exercise's score.
    struct ScoredExercise;
    static std::vector<ScoredExercise> rankStandardExercisesMatchingTerm(const std::string& term);
    // Whether a list is fit to replace the catalogue: a non-empty array of objects, each with a
    // whole-number "id", a non-empty text "name" and a number "met".
    static bool isUsableExerciseList(const nlohmann::json& list);
    // Replaces every row of the catalogue with the list's items, all or nothing. A list that is
    // not usable (see above) changes nothing and answers false.
    [[nodiscard]] static bool importStandardExercisesFromExerciseList(const nlohmann::json& list);

    // Writes a fitness-tracker activity: inserts a new one (primary key -1), taking its row id,
    // or updates its row. False when there is no database or the write failed.
    [[nodiscard]] bool saveFitbit();
    // Diagnostic text: "Exercise {pk: 3, name: Running, met: 9.800000}".
    std::string description() const;

    std::int64_t primaryKey() const { return primaryKey_; }
    void setPrimaryKey(std::int64_t pk) { primaryKey_ = pk; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& desc() const { return desc_; }
    void setDesc(std::string desc) { desc_ = std::move(desc); }
    const std::string& keywords() const { return keywords_; }
    void setKeywords(std::string keywords) { keywords_ = std::move(keywords); }
    std::int64_t stdID() const { return stdID_; }
    void setStdID(std::int64_t stdID) { stdID_ = stdID; }
    std::int64_t kind() const { return kind_; }
    void setKind(std::int64_t kind) { kind_ = kind; }
    std::int64_t code() const { return code_; }
    void setCode(std::int64_t code) { code_ = code; }
    float met() const { return met_; }
    void setMet(float met) { met_ = met; }
    std::uint64_t hkType() const { return hkType_; }
    void setHkType(std::uint64_t type) { hkType_ = type; }
    const std::optional<std::string>& fbActID() const { return fbActID_; }
    void setFbActID(std::optional<std::string> id) { fbActID_ = std::move(id); }
    // MNLifestyleSourceType: 0 standard catalogue, 2 health store, 3 fitness tracker.
    std::uint64_t type() const { return type_; }
    void setType(std::uint64_t type) { type_ = type; }

private:
    static MNExercise standardExerciseFromRow(const ResultSet& rs);
    static std::vector<MNExercise> standardExercisesOfQuery(const std::string& sql, const SqlArgs& args = {});

    static inline DatabaseHandle standardDb_;
    static inline DatabaseHandle fitbitDb_;

    std::int64_t primaryKey_ = -1;
    std::string name_;
    std::string desc_;
    std::string keywords_;
    std::int64_t stdID_ = 0;
    std::int64_t kind_ = 0;
    std::int64_t code_ = 0;
    float met_ = 0;
    std::uint64_t hkType_ = 0;
    std::optional<std::string> fbActID_;
    std::uint64_t type_ = 0;
};

struct MNExercise::ScoredExercise {
    MNExercise exercise;
    int score = 0;
};
