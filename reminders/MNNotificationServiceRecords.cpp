// The reminder infos built from records, the default infos, and recording an info.
#include <nlohmann/json.hpp>

#include "model/DateFunctions.h"
#include "model/TTCMethods.h"
#include "model/UUIDString.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "reminders/MNNotificationService.h"

namespace ni = notification_info;
using foundation::Date;
using foundation::OptionalDate;

namespace {

// The key holds hours, minutes and seconds as decimal digits, 7 * 10000 here; half past seven
// would be 73000.
constexpr TimeKey DefaultReminderTime = 70000; // 07:00:00

// Infos carry the time as a date value while records carry it as a key; copyInfoIntoRecord
// converts it back. A key that gives no time leaves the entry out.
void putTime(NotificationInfo& info, TimeKey key) {
    if (OptionalDate time = DateFromTimeKey(key)) info[ni::Time] = ni::dateValue(*time);
}

// The common start of an info. Type and key are also what a record is looked up by, together with
// the days before for a PFO reminder and the name for a custom one.
NotificationInfo baseInfo(std::int64_t type, const std::string& key, bool enabled) {
    return NotificationInfo{{ni::Type, type}, {ni::Key, key}, {ni::Enabled, enabled}};
}

std::optional<std::string> optionalString(const NotificationInfo& info, const char* key) {
    // The presence test has to come first: reading a missing key from a const JSON object is
    // undefined. A missing or non-text value comes back as no value, which stays distinct from an
    // empty text.
    if (!ni::has(info, key) || !info[key].is_string()) return std::nullopt;
    return info[key].get<std::string>();
}

} // namespace

MNNotificationService& MNNotificationService::sharedService() {
    // Every call reaches the service through here.
    MENOLIA_ASSERT_MAIN_THREAD();
    // Built on the first call and kept until the program exits, so references to it stay valid
    // meanwhile.
    static MNNotificationService service;
    return service;
}

std::optional<std::int64_t> MNNotificationService::alertTypeForTTCMethod(const std::string& methodID) const {
    const TTCMethod* method = TTCMethods::defaultMethods().methodFor(methodID);
    // An unknown method gives no value, so callers can tell it from a method with some alert type.
    if (!method) return std::nullopt;
    return method->alert_type;
}

bool MNNotificationService::isOneTimeTTCMethod(const std::string& methodID) const {
    // An empty optional is not equal to 2, so an unknown method is treated as one that recurs
    // between a start day and an end day.
    return alertTypeForTTCMethod(methodID) == 2;
}

// ---- Whether reminders of a kind are on ----

bool MNNotificationService::pfoNotificationsEnabled() const {
    // This and the questions below are answered from the records, not from the pending requests: a
    // reminder whose dates have all passed still counts as on.
    return MNNotification::hasEnabledNotificationsWithType(MNNotificationTypePFO);
}

bool MNNotificationService::customNotificationsEnabled() const {
    return MNNotification::hasEnabledNotificationsWithType(MNNotificationTypeCustom);
}

bool MNNotificationService::notificationEnabledForTTCMethodWithID(const std::string& methodID) const {
    return MNNotification::hasEnabledNotificationsWithType(MNNotificationTypeTTCMethod, methodID);
}

bool MNNotificationService::pregnancyTestNotificationEnabled() const {
    return MNNotification::hasEnabledNotificationsWithType(MNNotificationTypePregnancyTest);
}

bool MNNotificationService::fertilityMedicineNotificationEnabled() const {
    return MNNotification::hasEnabledNotificationsWithType(MNNotificationTypeFertilityMedicine);
}

bool MNNotificationService::intimacyNotificationEnabled() const {
    return MNNotification::hasEnabledNotificationsWithType(MNNotificationTypeIntimacy);
}

bool MNNotificationService::ttcNotificationsEnabled() const {
    // Intimacy reminders are not part of this answer; rescheduleRemindersThatAreOn asks about them
    // separately.
    return MNNotification::hasEnabledNotificationsWithType(MNNotificationTypeTTCMethod) ||
           fertilityMedicineNotificationEnabled() || pregnancyTestNotificationEnabled();
}

// ---- Infos from records ----

NotificationInfo MNNotificationService::notificationInfoForPFONotification(const MNNotification& record) const {
    NotificationInfo info = baseInfo(MNNotificationTypePFO, record.key().value_or(""), record.enabled());
    // The sign changes between the two forms: the info counts days before the predicted day, the
    // record holds an offset from it. A record with -3 gives 3 days before, and copyInfoIntoRecord
    // turns it back.
    info[ni::DaysBefore] = -record.startDay();
    putTime(info, record.hhmmss());
    return info;
}

NotificationInfo MNNotificationService::notificationInfoForPFOWithKey(const std::string& key,
                                                                      std::int64_t daysBefore) const {
    // One key can have several records with different offsets, so the offset is part of the
    // lookup, negated as it is stored. Without a match the result is a null info, which callers
    // recognise by its not being an object.
    auto record = MNNotification::notificationWithType(MNNotificationTypePFO, key, -daysBefore);
    if (!record) return nullptr;
    return notificationInfoForPFONotification(*record);
}

NotificationInfo MNNotificationService::notificationInfoForCustomNotification(const MNNotification& record) const {
    const std::string key = record.key().value_or("");
    NotificationInfo info = baseInfo(MNNotificationTypeCustom, key, record.enabled());
    info[ni::Name] = record.name().value_or("");
    info[ni::Message] = record.message().value_or("");
    putTime(info, record.hhmmss());
    // The record has one start day field for three meanings, chosen by the key: a day of the week,
    // a day of the month, or the number of days between two notifications. Any other key is read
    // as the last of these. copyInfoIntoRecord must keep to the same choice.
    if (key == ni::Weekly) {
        info[ni::DayOfWeek] = record.startDay();
    } else if (key == ni::Monthly) {
        info[ni::DayOfMonth] = record.startDay();
    } else {
        info[ni::DayInterval] = record.startDay();
        // A series without a first day keeps none, rather than one made from day key 0.
        if (record.yyyymmdd() != 0) {
            if (OptionalDate first = DateFromDayKey(record.yyyymmdd())) info[ni::Date] = ni::dateValue(*first);
        }
        info[ni::Count] = record.count();
    }
    return info;
}

NotificationInfo MNNotificationService::notificationInfoForTTCMethodWithID(const std::string& methodID) const {
    auto record = MNNotification::notificationWithType(MNNotificationTypeTTCMethod, methodID);
    if (!record) return nullptr;
    NotificationInfo info = baseInfo(MNNotificationTypeTTCMethod, record->key().value_or(""), record->enabled());
    // A recurring method is described by its first day, last day and time; a one-time method by a
    // single moment put together from the record's day and time keys.
    if (!isOneTimeTTCMethod(methodID)) {
        info[ni::StartDay] = record->startDay();
        info[ni::EndDay] = record->endDay();
        putTime(info, record->hhmmss());
        return info;
    }
    OptionalDate day = DateFromDayKey(record->yyyymmdd());
    OptionalDate time = DateFromTimeKey(record->hhmmss());
    if (record->enabled() && day && time) {
        Date moment = DateCombiningDayAndTime(*day, *time);
        // A moment already past is left out. If the record says 09:00 today and it is 10:00, the
        // info is still marked enabled but has no date.
        if (moment >= foundation::Clock::now()) info[ni::Date] = ni::dateValue(moment);
    }
    return info;
}

NotificationInfo MNNotificationService::notificationInfoForFertilityMedicine() const {
    // There is a single reminder of this kind, looked up under the empty key that its default info
    // also carries. The pregnancy test and intimacy reminders below work the same way.
    auto record = MNNotification::notificationWithType(MNNotificationTypeFertilityMedicine, "");
    if (!record) return nullptr;
    NotificationInfo info = baseInfo(MNNotificationTypeFertilityMedicine, record->key().value_or(""), record->enabled());
    info[ni::StartDay] = record->startDay();
    info[ni::EndDay] = record->endDay();
    putTime(info, record->hhmmss());
    return info;
}

NotificationInfo MNNotificationService::notificationInfoForPregnancyTest() const {
    auto record = MNNotification::notificationWithType(MNNotificationTypePregnancyTest, "");
    if (!record) return nullptr;
    NotificationInfo info = baseInfo(MNNotificationTypePregnancyTest, record->key().value_or(""), record->enabled());
    // The record's start day field holds the days past ovulation for this kind.
    info[ni::DaysPastOvulation] = record->startDay();
    putTime(info, record->hhmmss());
    return info;
}

NotificationInfo MNNotificationService::notificationInfoForIntimacy() const {
    auto record = MNNotification::notificationWithType(MNNotificationTypeIntimacy, "");
    if (!record) return nullptr;
    NotificationInfo info = baseInfo(MNNotificationTypeIntimacy, record->key().value_or(""), record->enabled());
    // Only the time of day is a setting here; the days are worked out by the intimacy date
    // functions when the info is judged or scheduled.
    putTime(info, record->hhmmss());
    return info;
}

std::vector<NotificationInfo> MNNotificationService::customNotificationInfos() const {
    std::vector<NotificationInfo> infos;
    // Reminders that are switched off are listed too, each with its own enabled flag.
    for (const MNNotification& record : MNNotification::notificationsWithType(MNNotificationTypeCustom)) {
        infos.push_back(notificationInfoForCustomNotification(record));
    }
    return infos;
}

// ---- Default infos ----

NotificationInfo MNNotificationService::defaultNotificationInfoForForPFOWithKey(const std::string& key,
                                                                                std::int64_t daysBefore) const {
    // Default infos start switched off. Recording one unchanged stores nothing when there is no
    // matching record, because recordForInfo creates a record only for an enabled info.
    NotificationInfo info = baseInfo(MNNotificationTypePFO, key, false);
    info[ni::DaysBefore] = daysBefore;
    putTime(info, DefaultReminderTime);
    return info;
}

NotificationInfo MNNotificationService::defaultNotificationInfoForCustomWithKey(const std::string& key) const {
    NotificationInfo info = baseInfo(MNNotificationTypeCustom, key, false);
    // Custom reminders are told apart by key and name, so a fresh unique name keeps a new one from
    // landing on the record of another. The text the user sees is the message, which starts empty.
    info[ni::Name] = stringWithNewUUID();
    info[ni::Message] = "";
    putTime(info, DefaultReminderTime);
    if (key == ni::Weekly) {
        info[ni::DayOfWeek] = 0;
    } else if (key == ni::Monthly) {
        info[ni::DayOfMonth] = 1;
    } else {
        info[ni::DayInterval] = 2;
        // The date carries the present time of day as well, but only its day reaches the record;
        // the time of the notifications comes from the separate time entry.
        info[ni::Date] = ni::dateValue(foundation::Clock::now());
    }
    return info;
}

NotificationInfo MNNotificationService::defaultNotificationInfoForTTCMethodWithID(const std::string& methodID) const {
    NotificationInfo info = baseInfo(MNNotificationTypeTTCMethod, methodID, false);
    // A one-time method has no default moment, so neither a date nor a time is filled in.
    if (isOneTimeTTCMethod(methodID)) return info;
    info[ni::StartDay] = 6;
    // The end day is negative while the start day is positive, so code that uses the pair must not
    // assume that the end is the larger number.
    info[ni::EndDay] = -2;
    putTime(info, DefaultReminderTime);
    return info;
}

NotificationInfo MNNotificationService::defaultNotificationInfoForFertilityMedicine() const {
    NotificationInfo info = baseInfo(MNNotificationTypeFertilityMedicine, "", false);
    info[ni::StartDay] = 6;
    info[ni::EndDay] = 10;
    putTime(info, DefaultReminderTime);
    return info;
}

NotificationInfo MNNotificationService::defaultNotificationInfoForPregnancyTest() const {
    NotificationInfo info = baseInfo(MNNotificationTypePregnancyTest, "", false);
    info[ni::DaysPastOvulation] = 9;
    putTime(info, DefaultReminderTime);
    return info;
}

NotificationInfo MNNotificationService::defaultNotificationInfoForIntimacy() const {
    NotificationInfo info = baseInfo(MNNotificationTypeIntimacy, "", false);
    putTime(info, DefaultReminderTime);
    return info;
}

// ---- Records ----

std::optional<MNNotification> MNNotificationService::notificationForNotificationInfo(const NotificationInfo& info) const {
    if (!info.is_object()) return std::nullopt;
    const std::int64_t type = ni::integer(info, ni::Type, -1);
    const std::string key = ni::string(info, ni::Key);
    // Each kind has its own identity: key and offset for PFO, key and name for custom, key alone
    // for the rest. Changing one of these in an info makes it point to another record, which is
    // why replaceNotificationWithInfo takes the old info as well.
    switch (type) {
    case MNNotificationTypePFO:
        return MNNotification::notificationWithType(type, key, -ni::integer(info, ni::DaysBefore));
    case MNNotificationTypeCustom:
        return MNNotification::notificationWithType(type, key, ni::string(info, ni::Name));
    case MNNotificationTypeTTCMethod:
    case MNNotificationTypePregnancyTest:
    case MNNotificationTypeFertilityMedicine:
    case MNNotificationTypeIntimacy:
        return MNNotification::notificationWithType(type, key);
    default:
        return std::nullopt;
    }
}

std::optional<MNNotification> MNNotificationService::recordForInfo(const NotificationInfo& info) const {
    if (!info.is_object()) return std::nullopt;
    // A stored record is reused with its primary key, so recording an edit changes that record and
    // does not add a second one.
    if (auto found = notificationForNotificationInfo(info)) return found;
    if (!ni::boolean(info, ni::Enabled)) return std::nullopt;
    MNNotification record;
    // Only type and key are set here. They must be in place before copyInfoIntoRecord, which picks
    // the fields to fill by the record's type and, for some kinds, its key.
    record.setType(ni::integer(info, ni::Type));
    record.setKey(optionalString(info, ni::Key));
    return record;
}

void MNNotificationService::copyInfoIntoRecord(const NotificationInfo& info, MNNotification& record) const {
    const bool enabled = ni::boolean(info, ni::Enabled);
    const TimeKey time = TimeKeyFromDate(ni::date(info, ni::Time));
    switch (record.type()) {
    case MNNotificationTypePFO:
        record.setEnabled(enabled);
        // The reverse of the sign change made when the info is built: 3 days before is stored as
        // -3.
        record.setStartDay(-ni::integer(info, ni::DaysBefore));
        record.setHhmmss(time);
        break;
    case MNNotificationTypeCustom: {
        record.setEnabled(enabled);
        record.setHhmmss(time);
        // Only the day is kept from this date; the time of day was taken from the time entry
        // above.
        record.setYyyymmdd(DayKeyFromDate(ni::date(info, ni::Date)));
        record.setName(optionalString(info, ni::Name));
        record.setMessage(optionalString(info, ni::Message));
        const std::string key = record.key().value_or("");
        // The start day is written for these three keys only; with another key the record keeps
        // the value it had.
        if (key == ni::Weekly) record.setStartDay(ni::integer(info, ni::DayOfWeek));
        else if (key == ni::Monthly) record.setStartDay(ni::integer(info, ni::DayOfMonth));
        else if (key == ni::EveryXDays) record.setStartDay(ni::integer(info, ni::DayInterval));
        break;
    }
    case MNNotificationTypeTTCMethod:
        record.setEnabled(enabled);
        if (!isOneTimeTTCMethod(record.key().value_or(""))) {
            record.setStartDay(ni::integer(info, ni::StartDay));
            record.setEndDay(ni::integer(info, ni::EndDay));
            record.setHhmmss(time);
        } else {
            OptionalDate moment = ni::date(info, ni::Date);
            record.setYyyymmdd(DayKeyFromDate(moment));
            // Seconds are cut off, so a moment at 09:30:45 is stored as 93000. Without a moment
            // the time is stored as 0.
            record.setHhmmss(moment ? TimeKeyFromDate(DateTruncatedToMinute(*moment)) : 0);
        }
        break;
    case MNNotificationTypePregnancyTest:
        record.setEnabled(enabled);
        record.setStartDay(ni::integer(info, ni::DaysPastOvulation));
        record.setHhmmss(time);
        break;
    case MNNotificationTypeFertilityMedicine:
        record.setEnabled(enabled);
        record.setStartDay(ni::integer(info, ni::StartDay));
        record.setEndDay(ni::integer(info, ni::EndDay));
        record.setHhmmss(time);
        break;
    case MNNotificationTypeIntimacy:
        record.setEnabled(enabled);
        record.setHhmmss(time);
        break;
    default:
        break;
    }
}

bool MNNotificationService::recordNotificationWithTypeWithNotificationInfo(const NotificationInfo& info) {
    std::optional<MNNotification> record = recordForInfo(info);
    if (!record) return true; // a reminder switched off that was never stored stays unstored
    copyInfoIntoRecord(info, *record);
    // The stored count is what later budget checks add up through notificationsTotalCount, so it
    // has to be set with each write. A reminder that is off takes no share and gets 0.
    record->setCount(ni::boolean(info, ni::Enabled) ? notificationCountForNotificationInfo(info) : 0);
    // On false the callers stop before touching the pending notifications.
    return record->save();
}
