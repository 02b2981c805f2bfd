#include "fertility/MNPregnancyHelper.h"

#include "model/DBInfo.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/MNPregnancyInfoNote.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"

namespace {

constexpr double kFarthestEndAhead = 2592000; // 30 days

std::string textOf(const nlohmann::json& info, const char* key) {
    auto it = info.find(key);
    return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double numberOf(const nlohmann::json& info, const char* key) {
    auto it = info.find(key);
    return it != info.end() && it->is_number() ? it->get<double>() : 0;
}

} // namespace

nlohmann::json MNPregnancyHelper::babyInfo(const std::string& name, const std::string& note, int gender, double weight,
                                           double height) {
    return {{"name", name}, {"note", note}, {"gender", gender}, {"weight", weight}, {"height", height}};
}

std::optional<Period> MNPregnancyHelper::currentPregnancy() {
    const std::vector<Period> all = Period::allPregnancyEndDates();
    if (all.empty()) return std::nullopt;
    return all.back();
}

bool MNPregnancyHelper::hasOtherPregnancyOnDay(const Period& pregnancy, foundation::Date day) {
    const DayKey key = DayKeyFromDate(day);
    for (const Period& p : Period::allPregnancyEndDates())
        if (p.yyyymmdd() == key && p.primaryKey() != pregnancy.primaryKey()) return true;
    return false;
}

std::optional<std::string> MNPregnancyHelper::endDateRefusal(const Period& pregnancy, foundation::Date date) {
    if (!(date < foundation::Clock::now().addingTimeInterval(kFarthestEndAhead)))
        return "That date cannot be saved because it is too far in the future.";
    // The pregnancy's own day is allowed, but only while it holds no other pregnancy: that one's
    // delivery record would be replaced.
    if (hasOtherPregnancyOnDay(pregnancy, date)) return "That date is already logged.";
    return std::nullopt;
}

void MNPregnancyHelper::removeDeliveryRecordOfDay(const Period& pregnancy) {
    const foundation::OptionalDate day = pregnancy.date();
    if (day && hasOtherPregnancyOnDay(pregnancy, *day)) return;
    MNNote2::removeExistingPregnancyInfoNoteOnYYYYMMDD(pregnancy.yyyymmdd());
}

bool MNPregnancyHelper::removePregnancyAndRelatedNote(Period& pregnancy) {
    removeDeliveryRecordOfDay(pregnancy);
    // Asked before the removal: afterwards the record is no pregnancy of the list any more.
    if (pregnancy.isCurrentPregnancy()) DBInfo::setBool(0, PregnancyModeEnabledKey);
    return pregnancy.remove();
}

void MNPregnancyHelper::turnOffPregnancyDueToMiscarriageOn(foundation::Date date) {
    DBInfo::setBool(0, PregnancyModeEnabledKey);
    std::optional<Period> pregnancy = currentPregnancy();
    // The mode can be on without a record (a restore, a record deleted elsewhere): a
    // miscarriage record then belongs to no pregnancy.
    if (!pregnancy) return;
    removeDeliveryRecordOfDay(*pregnancy);
    updatePregnancy(*pregnancy, date);
    saveMiscarriageNoteOn(date);
}

void MNPregnancyHelper::turnOffPregnancy(Period& pregnancy, foundation::Date dueToDeliveryOn,
                                         const nlohmann::json& babyInfo) {
    DBInfo::setBool(0, PregnancyModeEnabledKey);
    updatePregnancy(pregnancy, dueToDeliveryOn, babyInfo);
}

void MNPregnancyHelper::updatePregnancy(Period& pregnancy, foundation::Date deliveryOn, const nlohmann::json& babyInfo) {
    removeDeliveryRecordOfDay(pregnancy);
    updatePregnancy(pregnancy, deliveryOn);
    savePregnancyInfoNoteOn(deliveryOn, babyInfo);
}

void MNPregnancyHelper::updatePregnancy(Period& pregnancy, foundation::Date dueDateTo) {
    pregnancy.setDate(dueDateTo);
    pregnancy.save();
}

void MNPregnancyHelper::saveRecordOn(foundation::Date date, const MNPregnancyInfoNote& record) {
    int year = 0, month = 0, day = 0;
    DateGetYearMonthDay(date, &year, &month, &day);
    std::optional<MNNote2> note = MNNote2::noteOnMonth(month, day, year);
    if (!note) {
        note.emplace();
        note->setYyyymmdd(DayKeyFromDate(date));
    }
    note->setPregnancyInfoNote(record);
    note->save();
}

void MNPregnancyHelper::savePregnancyInfoNoteOn(foundation::Date date, const nlohmann::json& babyInfo) {
    MNPregnancyInfoNote record;
    record.setDeliveryStatus(0);
    record.setBabyName(textOf(babyInfo, "name"));
    record.setBabyNote(textOf(babyInfo, "note"));
    record.setBabyGender(static_cast<int>(numberOf(babyInfo, "gender")));
    record.setBabyWeight(numberOf(babyInfo, "weight"));
    record.setBabyHeight(numberOf(babyInfo, "height"));
    saveRecordOn(date, record);
}

void MNPregnancyHelper::saveMiscarriageNoteOn(foundation::Date date) {
    MNPregnancyInfoNote record;
    record.setDeliveryStatus(1);
    saveRecordOn(date, record);
}
