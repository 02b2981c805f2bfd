#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "model/DateFunctions.h"
#include "platform/foundation/Date.h"

// One period of sleep (1 by hand, 2 health store, 3 fitness tracker), kept in the day note's
// "sleep_infos". Start and end are local day keys and time keys; a sleep that starts before
// midnight carries the start day's key and the end day's key.
class MNSleepNote {
public:
    MNSleepNote() = default;

    // The log id and duration are kept for the fitness tracker (source 3) only.
    static MNSleepNote initWithType(std::uint64_t type, DayKey startYYYYMMDD, TimeKey startHHMMSS,
                                    DayKey endYYYYMMDD, TimeKey endHHMMSS, const std::optional<std::string>& logID,
                                    std::int64_t duration);
    static MNSleepNote initWithDictionary(const nlohmann::json& dictionary);
    // Sources 1 and 2: the four keys and "type"; source 3 adds "fb_log_id" (left out when
    // missing) and "fb_duration"; none for any other source.
    std::optional<nlohmann::json> asDictionary() const;

    // The start (end) day at the start (end) time of day; none when a key is not a day or time.
    foundation::OptionalDate startDate() const;
    foundation::OptionalDate endDate() const;
    // Seconds asleep: the tracker's figure for source 3, else end minus start (0 when either
    // cannot be built).
    double duration() const;
    // -1, 0 or 1 as this entry starts before, with or after the other; an entry without a start
    // date comes first.
    int compareByStartDate(const MNSleepNote& other) const;

    std::uint64_t type() const { return type_; }
    void setType(std::uint64_t type) { type_ = type; }
    DayKey startYYYYMMDD() const { return startYYYYMMDD_; }
    void setStartYYYYMMDD(DayKey key) { startYYYYMMDD_ = key; }
    TimeKey startHHMMSS() const { return startHHMMSS_; }
    void setStartHHMMSS(TimeKey key) { startHHMMSS_ = key; }
    DayKey endYYYYMMDD() const { return endYYYYMMDD_; }
    void setEndYYYYMMDD(DayKey key) { endYYYYMMDD_ = key; }
    TimeKey endHHMMSS() const { return endHHMMSS_; }
    void setEndHHMMSS(TimeKey key) { endHHMMSS_ = key; }
    const std::optional<std::string>& fbLogID() const { return fbLogID_; }
    void setFbLogID(std::optional<std::string> id) { fbLogID_ = std::move(id); }
    std::int64_t fbDuration() const { return fbDuration_; }
    void setFbDuration(std::int64_t seconds) { fbDuration_ = seconds; }

private:
    std::uint64_t type_ = 0;
    DayKey startYYYYMMDD_ = 0;
    TimeKey startHHMMSS_ = 0;
    DayKey endYYYYMMDD_ = 0;
    TimeKey endHHMMSS_ = 0;
    std::optional<std::string> fbLogID_;
    std::int64_t fbDuration_ = 0;
};
