#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "model/MNExercise.h"

// Source of a lifestyle entry (and of an MNExercise).
enum MNLifestyleSourceType : std::uint64_t {
    MNLifestyleSourceStandard = 0,  // the standard exercise catalogue
    MNLifestyleSourceManual = 1,    // entered by hand
    MNLifestyleSourceHealthKit = 2, // the health store
    MNLifestyleSourceFitbit = 3,    // the fitness tracker
};

// How the calories of a catalogue exercise entry came about.
enum MNExerciseCalculationMode : std::uint64_t {
    MNExerciseCalculationAutomatic = 0, // MET x body weight x hours
    MNExerciseCalculationManual = 1,    // typed by the user
};

// One exercise of a day, kept in the day note's "exercise_infos".
class MNExerciseNote {
public:
    MNExerciseNote() = default;

    // An entry for that exercise: the catalogue number and mode (source 0), the workout type
    // (source 2) or the activity id and log id (source 3). None for an exercise of any other
    // source, which has no stored form.
    static std::optional<MNExerciseNote> initWithExercise(const MNExercise& exercise, float minutes, float calories,
                                                          const std::optional<std::string>& logID,
                                                          std::uint64_t calculationMode);
    // Every known key sets its field whatever the source; null values and other keys are
    // ignored.
    static MNExerciseNote initWithDictionary(const nlohmann::json& dictionary);
    // Only the keys of the entry's source; none for a source other than 0, 2 and 3. A missing
    // fitness-tracker id is left out.
    std::optional<nlohmann::json> asDictionary() const;

    // The catalogue exercise, looked up afresh on every call; none for another source or an
    // activity id that is not stored.
    std::optional<MNExercise> exercise() const;
    std::optional<std::string> name() const;

    std::uint64_t type() const { return type_; }
    void setType(std::uint64_t type) { type_ = type; }
    float minutes() const { return minutes_; }
    void setMinutes(float minutes) { minutes_ = minutes; }
    float calories() const { return calories_; }
    void setCalories(float calories) { calories_ = calories; }
    std::int64_t stdID() const { return stdID_; }
    void setStdID(std::int64_t id) { stdID_ = id; }
    std::uint64_t computationMode() const { return computationMode_; }
    void setComputationMode(std::uint64_t mode) { computationMode_ = mode; }
    std::uint64_t hkType() const { return hkType_; }
    void setHkType(std::uint64_t type) { hkType_ = type; }
    const std::optional<std::string>& fbActID() const { return fbActID_; }
    void setFbActID(std::optional<std::string> id) { fbActID_ = std::move(id); }
    const std::optional<std::string>& fbLogID() const { return fbLogID_; }
    void setFbLogID(std::optional<std::string> id) { fbLogID_ = std::move(id); }

private:
    std::uint64_t type_ = 0;
    float minutes_ = 0;
    float calories_ = 0;
    std::int64_t stdID_ = 0;
    std::uint64_t computationMode_ = 0;
    std::uint64_t hkType_ = 0;
    std::optional<std::string> fbActID_;
    std::optional<std::string> fbLogID_;
};
