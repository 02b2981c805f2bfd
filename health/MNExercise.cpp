/*
 * Builds exercise values from three sources and marks each with its type number. Two look-ups read
 * one row from a database handed in beforehand, and the third needs no database. They differ on a
 * miss: the catalogue look-up returns a placeholder, the tracker look-up returns nothing.
 */
#include "health/MNExercise.h"

#include "model/Environment.h"

MNExercise MNExercise::standardExerciseWithStdID(std::int64_t stdID) {
    if (standardDb_) {
        // LIMIT 1 because only the first row is read, even if several carry the number.
        ResultSet rs = standardDb_->executeQuery("SELECT * FROM exercises where std_id=? LIMIT 1", {stdID});
        if (rs.next()) {
            MNExercise exercise;
            exercise.primaryKey_ = rs.intForColumn("pk");
            exercise.name_ = rs.stringForColumn("name");
            exercise.stdID_ = rs.longForColumn("std_id");
            exercise.kind_ = rs.intForColumn("kind");
            exercise.met_ = static_cast<float>(rs.doubleForColumn("met"));
            exercise.desc_ = rs.stringForColumn("description");
            exercise.keywords_ = rs.stringForColumn("keywords");
            exercise.type_ = 0;
            return exercise;
        }
    }
    // Entries of exercises dropped by a later catalogue still show a name.
    MNExercise placeholder;
    // Set explicitly because a fresh object starts at -1; the requested number is kept as well, so
    // the placeholder still tells which exercise was meant.
    placeholder.primaryKey_ = 0;
    placeholder.name_ = "Unknown";
    placeholder.stdID_ = stdID;
    placeholder.type_ = 0;
    return placeholder;
}

MNExercise MNExercise::healthkitExerciseWithType(std::uint64_t hkType) {
    // The primary key stays at -1, since no row stands behind this value.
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
    exercise.primaryKey_ = rs.intForColumn("pk");
    exercise.name_ = rs.stringForColumn("name");
    exercise.fbActID_ = rs.optionalStringForColumn("act_id");
    exercise.type_ = 3;
    return exercise;
}
