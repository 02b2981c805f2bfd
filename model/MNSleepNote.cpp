/*
 * Builds sleep notes from values or from JSON, writes them back, and works out their dates and
 * length. Start and end are kept as separate day and time keys, and combined joins each pair into
 * a date when one is asked for. The type decides where the length comes from: a Fitbit note
 * carries its own, any other is measured from start to end.
 */
#include "model/MNSleepNote.h"

#include <nlohmann/json.hpp>

#include "model/MNExerciseNote.h"
#include "model/NoteOtherData.h"

namespace {

// None as soon as either key gives no date, so a half-filled start or end counts as missing.
foundation::OptionalDate combined(DayKey day, TimeKey time) {
    foundation::OptionalDate dayDate = DateFromDayKey(day);
    foundation::OptionalDate timeDate = DateFromTimeKey(time);
    if (!dayDate || !timeDate) return std::nullopt;
    return DateCombiningDayAndTime(*dayDate, *timeDate);
}

} // namespace

MNSleepNote MNSleepNote::initWithType(std::uint64_t type, DayKey startYYYYMMDD, TimeKey startHHMMSS,
                                      DayKey endYYYYMMDD, TimeKey endHHMMSS,
                                      const std::optional<std::string>& logID, std::int64_t duration) {
    MNSleepNote note;
    note.type_ = type;
    note.startYYYYMMDD_ = startYYYYMMDD;
    note.startHHMMSS_ = startHHMMSS;
    note.endYYYYMMDD_ = endYYYYMMDD;
    note.endHHMMSS_ = endHHMMSS;
    // The log id and duration are dropped for other types, whatever the caller passed.
    if (type == MNLifestyleSourceFitbit) {
        note.fbLogID_ = logID;
        note.fbDuration_ = duration;
    }
    return note;
}

// Keys may come in any order, and "fb_duration" is met before "type" in the sorted object, so the
// Fitbit fields are taken without looking at the type.
MNSleepNote MNSleepNote::initWithDictionary(const nlohmann::json& dictionary) {
    MNSleepNote note;
    if (!dictionary.is_object()) return note;
    for (const auto& [key, value] : dictionary.items()) {
        if (value.is_null()) continue;
        if (key == "type") note.type_ = JSONUnsignedValue(value);
        else if (key == "fb_log_id") note.fbLogID_ = JSONTextValue(value);
        else if (key == "start_yyyymmdd") note.startYYYYMMDD_ = JSONLongValue(value);
        else if (key == "start_hhmmss") note.startHHMMSS_ = JSONLongValue(value);
        else if (key == "end_yyyymmdd") note.endYYYYMMDD_ = JSONLongValue(value);
        else if (key == "end_hhmmss") note.endHHMMSS_ = JSONLongValue(value);
        else if (key == "fb_duration") note.fbDuration_ = JSONLongValue(value);
    }
    return note;
}

std::optional<nlohmann::json> MNSleepNote::asDictionary() const {
    // A type outside the range from manual to Fitbit has no stored form; the caller gets none and
    // must handle it.
    if (type_ < MNLifestyleSourceManual || type_ > MNLifestyleSourceFitbit) return std::nullopt;
    nlohmann::json dictionary{{"start_yyyymmdd", startYYYYMMDD_},
                              {"start_hhmmss", startHHMMSS_},
                              {"end_yyyymmdd", endYYYYMMDD_},
                              {"end_hhmmss", endHHMMSS_},
                              {"type", type_}};
    if (type_ == MNLifestyleSourceFitbit) {
        // A missing log id leaves its key out, while the duration is written even when it is 0.
        if (fbLogID_) dictionary["fb_log_id"] = *fbLogID_;
        dictionary["fb_duration"] = fbDuration_;
    }
    return dictionary;
}

foundation::OptionalDate MNSleepNote::startDate() const { return combined(startYYYYMMDD_, startHHMMSS_); }

foundation::OptionalDate MNSleepNote::endDate() const { return combined(endYYYYMMDD_, endHHMMSS_); }

double MNSleepNote::duration() const {
    if (type_ == MNLifestyleSourceFitbit) return static_cast<double>(fbDuration_);
    foundation::OptionalDate start = startDate();
    foundation::OptionalDate end = endDate();
    // 0 stands for a start or end that is missing, as well as for two equal dates.
    if (!start || !end) return 0;
    // The day keys carry a night past midnight: 23:00 to 07:00 on the next day gives eight hours,
    // if the clocks do not change in between.
    return end->timeIntervalSince(*start);
}

int MNSleepNote::compareByStartDate(const MNSleepNote& other) const {
    foundation::OptionalDate mine = startDate();
    foundation::OptionalDate theirs = other.startDate();
    // Two notes without a start date compare as equal. If only one lacks it, that one sorts first,
    // since an empty optional is less than any value.
    if (mine == theirs) return 0;
    return mine < theirs ? -1 : 1;
}
