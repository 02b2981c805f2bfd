#pragma once
// Pregnancy operations that other screens share: ending a pregnancy by a delivery or a
// miscarriage, moving it, removing it, and the delivery record in the day note of its end.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Date.h"

class Period;

class MNPregnancyHelper {
public:
    MNPregnancyHelper() = delete;

    // The baby information a delivery carries: "name" and "note" (texts), "gender" (0 none,
    // 1 girl, 2 boy, 3 both), "weight" (pounds) and "height" (inches), 0 when not given.
    static nlohmann::json babyInfo(const std::string& name, const std::string& note, int gender, double weight,
                                   double height);

    // The pregnancy mode's record: the newest pregnancy record, none when there is none.
    static std::optional<Period> currentPregnancy();
    // Whether a pregnancy record other than `pregnancy` lies on that day. Two records can share a
    // day (the period editor moves them unchecked); the day's delivery record then belongs to
    // neither alone and is left in place.
    static bool hasOtherPregnancyOnDay(const Period& pregnancy, foundation::Date day);
    // Why `pregnancy` cannot end on `date` (the alert's message), none when it can: 30 days or
    // more ahead, or a day holding another pregnancy record.
    static std::optional<std::string> endDateRefusal(const Period& pregnancy, foundation::Date date);

    // Each change below is made whole or not at all: false, and nothing stored changed (the
    // mode setting included), when the store refused a write.
    // Turns pregnancy mode on (TTC mode off) with a new pregnancy record due that day.
    [[nodiscard]] static bool startPregnancy(foundation::Date due);
    // Removes the delivery record of the record's day, ends pregnancy mode when the record is
    // the current pregnancy, then removes the record.
    [[nodiscard]] static bool removePregnancyAndRelatedNote(Period& pregnancy);
    // Ends pregnancy mode; moves the current pregnancy to the date with a miscarriage record.
    // With no pregnancy recorded only the mode ends.
    [[nodiscard]] static bool turnOffPregnancyDueToMiscarriageOn(foundation::Date date);
    // Ends pregnancy mode, then as updatePregnancy with the delivery.
    [[nodiscard]] static bool turnOffPregnancy(Period& pregnancy, foundation::Date dueToDeliveryOn,
                                               const nlohmann::json& babyInfo);
    // Moves the pregnancy to the delivery date and stores the delivery record there, dropping
    // the one of its former day.
    [[nodiscard]] static bool updatePregnancy(Period& pregnancy, foundation::Date deliveryOn,
                                              const nlohmann::json& babyInfo);
    // Moves the pregnancy record to the date's day, unchecked; the record as it was on failure.
    [[nodiscard]] static bool updatePregnancy(Period& pregnancy, foundation::Date dueDateTo);
    // A delivery record (status 0) with the baby information in the day note of the date,
    // replacing any other delivery record there.
    [[nodiscard]] static bool savePregnancyInfoNoteOn(foundation::Date date, const nlohmann::json& babyInfo);
    // A miscarriage record (status 1) in the day note of the date.
    [[nodiscard]] static bool saveMiscarriageNoteOn(foundation::Date date);

private:
    [[nodiscard]] static bool removeDeliveryRecordOfDay(const Period& pregnancy);
    [[nodiscard]] static bool saveRecordOn(foundation::Date date, const class MNPregnancyInfoNote& record);
};
