/*
 * Turns one exercise of a day into its JSON form and back, and finds the exercise it refers to.
 * The source type decides which identifying fields are filled, written and used for the look-up:
 * catalogue number, workout type or activity id. An entry holds no name of its own, so name() goes
 * through exercise() and the class-wide databases of MNExercise.
 */
#include "model/MNExerciseNote.h"

#include <nlohmann/json.hpp>

#include "model/NoteOtherData.h"

std::optional<MNExerciseNote> MNExerciseNote::initWithExercise(const MNExercise& exercise, float minutes,
                                                               float calories,
                                                               const std::optional<std::string>& logID,
                                                               std::uint64_t calculationMode) {
    // Fields of the other sources keep their defaults: logID is used for a tracker activity only,
    // calculationMode for a catalogue exercise only.
    MNExerciseNote note;
    switch (exercise.type()) {
    case MNLifestyleSourceStandard:
        note.type_ = MNLifestyleSourceStandard;
        note.stdID_ = exercise.stdID();
        note.computationMode_ = calculationMode;
        break;
    case MNLifestyleSourceHealthKit:
        note.type_ = MNLifestyleSourceHealthKit;
        note.hkType_ = exercise.hkType();
        break;
    case MNLifestyleSourceFitbit:
        note.type_ = MNLifestyleSourceFitbit;
        note.fbActID_ = exercise.fbActID();
        note.fbLogID_ = logID;
        break;
    default: return std::nullopt;
    }
    note.minutes_ = minutes;
    note.calories_ = calories;
    return note;
}

MNExerciseNote MNExerciseNote::initWithDictionary(const nlohmann::json& dictionary) {
    MNExerciseNote note;
    // Anything but an object gives the default entry: source 0, exercise number 0, no minutes and
    // no calories.
    if (!dictionary.is_object()) return note;
    for (const auto& [key, value] : dictionary.items()) {
        if (value.is_null()) continue;
        // Keys are handled independently, so their order does not matter. Without "type" the
        // source stays 0: {"hk_type": 37} alone reads back as a catalogue entry, and asDictionary
        // would then write "std_id" and not "hk_type".
        if (key == "std_id") note.stdID_ = JSONLongValue(value);
        else if (key == "compute_mode") note.computationMode_ = JSONUnsignedValue(value);
        else if (key == "hk_type") note.hkType_ = JSONUnsignedValue(value);
        else if (key == "fb_act_id") note.fbActID_ = JSONTextValue(value);
        else if (key == "fb_log_id") note.fbLogID_ = JSONTextValue(value);
        else if (key == "minutes") note.minutes_ = JSONFloatValue(value);
        else if (key == "calories") note.calories_ = JSONFloatValue(value);
        else if (key == "type") note.type_ = JSONUnsignedValue(value);
    }
    return note;
}

std::optional<nlohmann::json> MNExerciseNote::asDictionary() const {
    nlohmann::json dictionary = nlohmann::json::object();
    switch (type_) {
    case MNLifestyleSourceStandard:
        dictionary["std_id"] = stdID_;
        dictionary["compute_mode"] = computationMode_;
        break;
    case MNLifestyleSourceHealthKit: dictionary["hk_type"] = hkType_; break;
    case MNLifestyleSourceFitbit:
        if (fbActID_) dictionary["fb_act_id"] = *fbActID_;
        if (fbLogID_) dictionary["fb_log_id"] = *fbLogID_;
        break;
    // A source without a stored form, such as MNLifestyleSourceManual, gives none rather than a
    // partial object.
    default: return std::nullopt;
    }
    dictionary["minutes"] = JSONNumberFromFloat(minutes_);
    dictionary["calories"] = JSONNumberFromFloat(calories_);
    // Written for all three sources, because reading back takes a missing type for 0.
    dictionary["type"] = type_;
    return dictionary;
}

std::optional<MNExercise> MNExerciseNote::exercise() const {
    switch (type_) {
    case MNLifestyleSourceFitbit:
        if (!fbActID_) return std::nullopt;
        return MNExercise::fitbitExerciseWithActivityID(*fbActID_);
    case MNLifestyleSourceHealthKit: return MNExercise::healthkitExerciseWithType(hkType_);
    // Gives an exercise even for a number the catalogue lacks, then the "Unknown" placeholder; so
    // of the three sources only the tracker can end without one.
    case MNLifestyleSourceStandard: return MNExercise::standardExerciseWithStdID(stdID_);
    default: return std::nullopt;
    }
}

std::optional<std::string> MNExerciseNote::name() const {
    // Costs a full look-up, which for a tracker activity is a database query; keep the result when
    // the name is needed repeatedly.
    std::optional<MNExercise> found = exercise();
    if (!found) return std::nullopt;
    return found->name();
}
