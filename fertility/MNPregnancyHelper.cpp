/*
 * Keeps the pregnancy mode setting, the pregnancy record and the record in the day note of its
 * date in step when a pregnancy starts, moves, ends or is removed. The operations put their writes
 * into one unit and join the steps so that the first failure stops the rest and undoes the unit.
 * Units nest: turnOffPregnancy calls the updatePregnancy that takes baby information, which opens
 * a unit of its own around the plain move. A day's record is found through the pregnancy's date,
 * so it has to be removed before that date changes.
 */
#include "fertility/MNPregnancyHelper.h"

#include "fertility/MNTtcService.h"
#include "model/DBInfo.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/MNPregnancyInfoNote.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"

namespace {

constexpr double kFarthestEndAhead = 2592000; // 30 days

// A missing key or a value that is not text gives an empty string, so a partial babyInfo can be
// stored without a type error.
std::string textOf(const nlohmann::json& info, const char* key) {
    auto it = info.find(key);
    return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The same for numbers: a missing or non-numeric value becomes 0, which babyInfo uses for "not
// given".
double numberOf(const nlohmann::json& info, const char* key) {
    auto it = info.find(key);
    return it != info.end() && it->is_number() ? it->get<double>() : 0;
}

// The writes of one change of a pregnancy: when one of them fails none stays, the working copy
// of the mode setting included.
bool inOneUnit(const std::function<bool()>& writes) {
    return DBInfo::writeInOneUnit({PregnancyModeEnabledKey}, writes);
}

// The presence of a result tells that the write succeeded; the stored value itself is false here
// and must not be tested.
bool endMode() { return DBInfo::setBool(0, PregnancyModeEnabledKey).has_value(); }

} // namespace

nlohmann::json MNPregnancyHelper::babyInfo(const std::string& name, const std::string& note, int gender, double weight,
                                           double height) {
    return {{"name", name}, {"note", note}, {"gender", gender}, {"weight", weight}, {"height", height}};
}

// Takes the last entry, so it relies on the list being ordered with the newest record at the end.
std::optional<Period> MNPregnancyHelper::currentPregnancy() {
    const std::vector<Period> all = Period::allPregnancyEndDates();
    if (all.empty()) return std::nullopt;
    return all.back();
}

// Compares day keys and not times, so two moments of one day match. The primary key leaves out the
// record itself, even when the caller's copy carries another date than the stored one.
bool MNPregnancyHelper::hasOtherPregnancyOnDay(const Period& pregnancy, foundation::Date day) {
    const DayKey key = DayKeyFromDate(day);
    for (const Period& p : Period::allPregnancyEndDates())
        if (p.yyyymmdd() == key && p.primaryKey() != pregnancy.primaryKey()) return true;
    return false;
}

std::optional<std::string> MNPregnancyHelper::endDateRefusal(const Period& pregnancy, foundation::Date date) {
    // The limit itself is refused: exactly 2592000 seconds ahead is too far, one second less is
    // accepted.
    if (!(date < foundation::Clock::now().addingTimeInterval(kFarthestEndAhead)))
        return "That date cannot be saved because it is too far in the future.";
    // The pregnancy's own day is allowed, but only while it holds no other pregnancy: that one's
    // delivery record would be replaced.
    if (hasOtherPregnancyOnDay(pregnancy, date)) return "That date is already logged.";
    return std::nullopt;
}

bool MNPregnancyHelper::startPregnancy(foundation::Date due) {
    // Both keys are named because both modes can change inside the unit, and a failed save must
    // bring back the two settings together.
    return DBInfo::writeInOneUnit({PregnancyModeEnabledKey, TTCModeKey}, [&] {
        if (!DBInfo::setBool(1, PregnancyModeEnabledKey)) return false;
        // TTC mode goes off before the record is saved, so that the record's followers see it off.
        MNTtcService& ttc = MNTtcService::sharedService();
        if (ttc.enabledTTCMode()) ttc.disableTTC();
        Period pregnancy;
        pregnancy.setType(Period::Pregnancy);
        pregnancy.setDate(due);
        return pregnancy.save();
    });
}

// A shared day counts as success with nothing removed, so the callers' chains go on. The check for
// another pregnancy needs a date; without one the removal goes straight by the day key.
bool MNPregnancyHelper::removeDeliveryRecordOfDay(const Period& pregnancy) {
    const foundation::OptionalDate day = pregnancy.date();
    if (day && hasOtherPregnancyOnDay(pregnancy, *day)) return true;
    return MNNote2::removeExistingPregnancyInfoNoteOnYYYYMMDD(pregnancy.yyyymmdd());
}

bool MNPregnancyHelper::removePregnancyAndRelatedNote(Period& pregnancy) {
    return inOneUnit([&] {
        // Asked before the removal: afterwards the record is no pregnancy of the list any more.
        return removeDeliveryRecordOfDay(pregnancy) && (!pregnancy.isCurrentPregnancy() || endMode()) &&
               pregnancy.remove();
    });
}

bool MNPregnancyHelper::turnOffPregnancyDueToMiscarriageOn(foundation::Date date) {
    return inOneUnit([&] {
        if (!endMode()) return false;
        std::optional<Period> pregnancy = currentPregnancy();
        // The mode can be on without a record (a restore, a record deleted elsewhere): a
        // miscarriage record then belongs to no pregnancy.
        if (!pregnancy) return true;
        // The former day's record goes while the pregnancy still has its old date. For a pregnancy
        // due on 10 June that ends on 3 March, the June record is removed, the pregnancy moves to
        // 3 March, and that day's note gets status 1.
        return removeDeliveryRecordOfDay(*pregnancy) && updatePregnancy(*pregnancy, date) &&
               saveMiscarriageNoteOn(date);
    });
}

bool MNPregnancyHelper::turnOffPregnancy(Period& pregnancy, foundation::Date dueToDeliveryOn,
                                         const nlohmann::json& babyInfo) {
    // The unit takes back what was stored but not the caller's object. The copy restores it when
    // the unit fails after the inner update had already moved the date.
    const Period before = pregnancy;
    if (inOneUnit([&] { return endMode() && updatePregnancy(pregnancy, dueToDeliveryOn, babyInfo); })) return true;
    pregnancy = before;
    return false;
}

bool MNPregnancyHelper::updatePregnancy(Period& pregnancy, foundation::Date deliveryOn, const nlohmann::json& babyInfo) {
    const Period before = pregnancy;
    if (inOneUnit([&] {
            // With an unchanged date this removes the day's record and writes it anew; with a new
            // date the old day loses its record and the new one gains it.
            return removeDeliveryRecordOfDay(pregnancy) && updatePregnancy(pregnancy, deliveryOn) &&
                   savePregnancyInfoNoteOn(deliveryOn, babyInfo);
        }))
        return true;
    pregnancy = before;
    return false;
}

bool MNPregnancyHelper::updatePregnancy(Period& pregnancy, foundation::Date dueDateTo) {
    const Period before = pregnancy;
    pregnancy.setDate(dueDateTo);
    if (pregnancy.save()) return true;
    pregnancy = before;
    return false;
}

// Takes up the day's existing note, so that its other contents stay, and makes a new note with
// just the day key when there is none.
bool MNPregnancyHelper::saveRecordOn(foundation::Date date, const MNPregnancyInfoNote& record) {
    int year = 0, month = 0, day = 0;
    DateGetYearMonthDay(date, &year, &month, &day);
    std::optional<MNNote2> note = MNNote2::noteOnMonth(month, day, year);
    if (!note) {
        note.emplace();
        note->setYyyymmdd(DayKeyFromDate(date));
    }
    note->setPregnancyInfoNote(record);
    return note->save();
}

bool MNPregnancyHelper::savePregnancyInfoNoteOn(foundation::Date date, const nlohmann::json& babyInfo) {
    MNPregnancyInfoNote record;
    record.setDeliveryStatus(0);
    record.setBabyName(textOf(babyInfo, "name"));
    record.setBabyNote(textOf(babyInfo, "note"));
    // The number is read as a double and cut to an integer, so 2 and 2.0 both store 2.
    record.setBabyGender(static_cast<int>(numberOf(babyInfo, "gender")));
    record.setBabyWeight(numberOf(babyInfo, "weight"));
    record.setBabyHeight(numberOf(babyInfo, "height"));
    return saveRecordOn(date, record);
}

bool MNPregnancyHelper::saveMiscarriageNoteOn(foundation::Date date) {
    MNPregnancyInfoNote record;
    // The baby fields are not set and keep the defaults of a new record.
    record.setDeliveryStatus(1);
    return saveRecordOn(date, record);
}
