#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "model/Database.h"

// One exercise of the standard catalogue (its own database, table exercises) or of the
// activities met in fitness-tracker imports (main database, table fitbit_exercises).
class MNExercise {
public:
    MNExercise() = default;

    static void useDatabaseForStandard(DatabaseHandle db) { standardDb_ = std::move(db); }
    static void useDatabaseForFitbit(DatabaseHandle db) { fitbitDb_ = std::move(db); }
    static const DatabaseHandle& standardDatabase() { return standardDb_; }
    static const DatabaseHandle& fitbitDatabase() { return fitbitDb_; }
    static void resetClassState() {
        standardDb_.reset();
        fitbitDb_.reset();
    }

    // ---- Look-ups ----
    // The catalogue exercise with that number; a placeholder named "Unknown" (primary key 0,
    // MET 0) when the catalogue does not hold it. Never fails.
    static MNExercise standardExerciseWithStdID(std::int64_t stdID);
    // A workout type of the health store, named from the shipped table; stored nowhere.
    static MNExercise healthkitExerciseWithType(std::uint64_t hkType);
    // The stored fitness-tracker activity of that id; none when there is none.
    static std::optional<MNExercise> fitbitExerciseWithActivityID(const std::string& activityID);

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
