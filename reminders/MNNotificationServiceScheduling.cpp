// Scheduling, replacing, cancelling, disabling and deleting a reminder.
#include <algorithm>

#include "model/DateFunctions.h"
#include "model/TextFunctions.h"
#include "model/TTCMethods.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/notifications/Center.h"
#include "reminders/MNNotificationService.h"

namespace ni = notification_info;
using foundation::Date;

namespace {

bool isReminderType(std::int64_t type) {
    // This range test depends on the order in which the types are numbered: a new type has to lie
    // between these two, or its requests are neither cancelled nor scheduled.
    return type >= MNNotificationTypePFO && type <= MNNotificationTypeIntimacy;
}

// "%d day(s) ..." filled with the number, through the string table.
std::string countedText(std::int64_t n, const char* one, const char* other) {
    const int number = static_cast<int>(n);
    // The helper is asked for a list from the number to itself, so it returns one label with the
    // number filled in and the singular or plural form chosen. For 3 that is the label for 3
    // alone.
    return NumberedLabelList(number, number, foundation::Localized(one), foundation::Localized(other)).front();
}

// A series never holds more notifications than the budget allows, whatever a record says.
std::int64_t seriesLength(std::int64_t n) {
    // A negative count becomes 0, so the loops that use it do not run at all.
    return std::clamp<std::int64_t>(n, 0, MNNotificationService::NotificationBudget);
}

// A text as a thread names it: itself, or its bytes when it is not UTF-8 (a store restored from
// elsewhere may hold such a name), which no JSON text can hold and no two texts share.
nlohmann::json threadText(const std::string& text) {
    // Text that comes through the repair unchanged was valid. Otherwise dump() would throw on it,
    // so the bytes are listed as numbers: the bytes 0x41 0xFF become [65,255]. Using the repaired
    // text instead could give two different names the same thread.
    if (notifications::validUtf8(text) == text) return text;
    nlohmann::json bytes = nlohmann::json::array();
    for (unsigned char byte : text) bytes.push_back(byte);
    return bytes;
}

} // namespace

std::string MNNotificationService::threadOfNotificationInfo(const NotificationInfo& info) {
    const std::int64_t type = ni::integer(info, ni::Type, -1);
    // The thread is a JSON array of the fields that identify the reminder, such as type, key and 3
    // for a PFO reminder three days ahead. JSON quoting keeps the fields apart whatever characters
    // they hold. Time and message are left out, so editing them keeps the thread.
    nlohmann::json thread = nlohmann::json::array({type, threadText(ni::string(info, ni::Key))});
    if (type == MNNotificationTypePFO) thread.push_back(ni::integer(info, ni::DaysBefore));
    else if (type == MNNotificationTypeCustom) thread.push_back(threadText(ni::string(info, ni::Name)));
    return thread.dump();
}

// ---- Pending notifications ----

void MNNotificationService::scheduleRequest(Date fireDate, unsigned repeatInterval, const std::string& body,
                                            const NotificationInfo& info) {
    // A single notification whose moment has passed is dropped, while a repeating one is kept
    // because it still has later occurrences. The series loops rely on this to skip the days
    // already gone.
    if (repeatInterval == 0 && fireDate < foundation::Clock::now()) return;
    notifications::Request request;
    request.fireDate = fireDate;
    request.repeat = notifications::repeatFromUnit(repeatInterval);
    request.alertBody = body;
    request.userInfo = info;
    request.thread = threadOfNotificationInfo(info);
    notifications::Center::shared().schedule(std::move(request));
}

template <typename Predicate>
void MNNotificationService::cancelPendingWhere(Predicate matches) {
    auto& center = notifications::Center::shared();
    for (const notifications::Request& request : center.pending()) {
        // Requests whose info is not an object are passed over, so the predicates can look up
        // fields without testing for that themselves.
        if (request.userInfo.is_object() && matches(request.userInfo)) center.cancel(request.identifier);
    }
}

namespace {
bool hasType(const nlohmann::json& userInfo, std::int64_t type) {
    return ni::has(userInfo, ni::Type) && ni::integer(userInfo, ni::Type, -1) == type;
}
// The file keeps a text that is not UTF-8 repaired: a request kept across a restart still
// belongs to its reminder.
bool hasString(const nlohmann::json& userInfo, const char* key, const std::string& value) {
    // Both tests must precede the next line: a missing key must not be read from a const object,
    // and get_ref throws if the value is not a string.
    if (!ni::has(userInfo, key) || !userInfo[key].is_string()) return false;
    const std::string& kept = userInfo[key].get_ref<const std::string&>();
    // A request made since the program started may still hold the raw bytes, while one read from
    // the file holds the repaired text, so either form is accepted.
    return kept == value || kept == notifications::validUtf8(value);
}
} // namespace

void MNNotificationService::cancelLocalNotificationsForPFOWithKey(const std::string& key, std::int64_t daysBefore) {
    cancelPendingWhere([&](const nlohmann::json& u) {
        // The entry must be present as well as equal, because 0 is a real setting, the
        // notification on the predicted day, and a missing entry must not be mistaken for it.
        // Reminders with the same key but another number of days stay pending.
        return hasType(u, MNNotificationTypePFO) && hasString(u, ni::Key, key) && ni::has(u, ni::DaysBefore) &&
               ni::integer(u, ni::DaysBefore) == daysBefore;
    });
}

void MNNotificationService::cancelLocalNotificationsForCustomUsingNotificationInfo(const NotificationInfo& info) {
    const std::string key = ni::string(info, ni::Key);
    const std::string name = ni::string(info, ni::Name);
    cancelPendingWhere([&](const nlohmann::json& u) {
        // The key is part of the match, so after a change from weekly to monthly only the old info
        // finds the old requests.
        return hasType(u, MNNotificationTypeCustom) && hasString(u, ni::Key, key) && hasString(u, ni::Name, name);
    });
}

void MNNotificationService::cancelLocalNotificationsForTTCMethodWithID(const std::string& methodID) {
    cancelPendingWhere([&](const nlohmann::json& u) {
        return hasType(u, MNNotificationTypeTTCMethod) && hasString(u, ni::Key, methodID);
    });
}

void MNNotificationService::cancelLocalNotificationsForPregnancyTest() {
    // The type is enough here, as there is one such reminder; the same holds for the two methods
    // below.
    cancelPendingWhere([](const nlohmann::json& u) { return hasType(u, MNNotificationTypePregnancyTest); });
}

void MNNotificationService::cancelLocalNotificationsForFertilityMedicine() {
    cancelPendingWhere([](const nlohmann::json& u) { return hasType(u, MNNotificationTypeFertilityMedicine); });
}

void MNNotificationService::cancelLocalNotificationsForIntimacy() {
    cancelPendingWhere([](const nlohmann::json& u) { return hasType(u, MNNotificationTypeIntimacy); });
}

// Only the identifying fields of the info are read, so it does not matter whether its time or
// message is the old or the new one.
void MNNotificationService::cancelPendingForInfo(const NotificationInfo& info) {
    if (!info.is_object()) return;
    switch (ni::integer(info, ni::Type, -1)) {
    case MNNotificationTypePFO:
        cancelLocalNotificationsForPFOWithKey(ni::string(info, ni::Key), ni::integer(info, ni::DaysBefore));
        break;
    case MNNotificationTypeCustom: cancelLocalNotificationsForCustomUsingNotificationInfo(info); break;
    case MNNotificationTypeTTCMethod: cancelLocalNotificationsForTTCMethodWithID(ni::string(info, ni::Key)); break;
    case MNNotificationTypePregnancyTest: cancelLocalNotificationsForPregnancyTest(); break;
    case MNNotificationTypeFertilityMedicine: cancelLocalNotificationsForFertilityMedicine(); break;
    case MNNotificationTypeIntimacy: cancelLocalNotificationsForIntimacy(); break;
    default: break;
    }
}

// ---- Scheduling by kind ----

std::string MNNotificationService::alertBodyForPFOWithKey(const std::string& key, const NotificationInfo& info) const {
    const std::int64_t daysBefore = ni::integer(info, ni::DaysBefore);
    const char* today = nullptr;
    const char* one = nullptr;
    const char* other = nullptr;
    if (key == ni::PeriodKey) {
        today = "p-start predicted for today";
        one = "%d day left to predicted p-start";
        other = "%d days left to predicted p-start";
    } else if (key == ni::FertilityKey) {
        today = "start of f-window predicted for today";
        one = "%d day left to predicted f-window";
        other = "%d days left to predicted f-window";
    } else if (key == ni::OvulationKey) {
        today = "o-day predicted for today";
        one = "%d day left to predicted o-day";
        other = "%d days left to predicted o-day";
    } else {
        // An unknown key gives an empty body; it does not stop the scheduling.
        return {};
    }
    // The predicted day itself has its own sentence, since "0 days left" would read badly. From 1
    // on the number is filled in: "1 day left", "3 days left".
    if (daysBefore == 0) return foundation::Localized(today);
    return countedText(daysBefore, one, other);
}

void MNNotificationService::scheduleLocalNotificationForPFOUsingNotificationInfo(const NotificationInfo& info) {
    OptionalParameters parameters = localNotificationParametersForPFOFromNotificationInfo(info);
    if (!parameters) return;
    // The unit 0 makes this a single notification: the next cycle has its own prediction and needs
    // a new call.
    scheduleRequest(parameters->fireDate, 0, alertBodyForPFOWithKey(ni::string(info, ni::Key), info), info);
}

void MNNotificationService::scheduleLocalNotificationForCustomUsingNotificationInfo(const NotificationInfo& info) {
    OptionalParameters parameters = localNotificationParametersForCustomFromNotificationInfo(info);
    if (!parameters) return;
    const std::int64_t n = seriesLength(notificationCountForCustomWithNotificationInfo(info));
    const std::int64_t interval = ni::clampedDayInterval(ni::integer(info, ni::DayInterval));
    const std::string body = ni::string(info, ni::Message);
    Date date = parameters->fireDate;
    // With a first date of Apr 1 at 07:00, an interval of 2 and a length of 3, the requests are
    // for Apr 1, 3 and 5, each at 07:00.
    for (std::int64_t i = 0; i < n; ++i) {
        scheduleRequest(date, parameters->repeatInterval, body, info);
        // Calendar days are added, not multiples of 24 hours, so the reminder stays at the same
        // local time when the clocks change. The other series below step the same way.
        date = DateByAddingDaysKeepingLocalTime(date, interval);
    }
}

void MNNotificationService::scheduleLocalNotificationForTTCMethodWithID(const std::string& methodID,
                                                                        const NotificationInfo& info) {
    OptionalParameters parameters = localNotificationParametersForTTCMethodWithID(methodID, info);
    // This overload works out the dates and the length of the series; the one below makes the
    // requests. Without parameters, or with a count below 1, nothing is scheduled.
    if (!parameters || parameters->actualNotificationCount < 1) return;
    scheduleLocalNotificationForTTCMethodWithID(methodID, parameters->fireDate, parameters->repeatInterval,
                                                parameters->actualNotificationCount, info);
}

void MNNotificationService::scheduleLocalNotificationForTTCMethodWithID(const std::string& methodID, Date fireDate,
                                                                        unsigned repeatInterval, std::int64_t totalDays,
                                                                        const NotificationInfo& info) {
    const TTCMethod* method = TTCMethods::defaultMethods().methodFor(methodID);
    // A method missing from the table gives an empty body, and the series is still scheduled.
    const std::string body = method ? foundation::Localized(method->alert_message) : std::string();
    Date date = fireDate;
    // The date moves on even for a day that scheduleRequest drops. Five days from Apr 10 at 07:00
    // without a repeat, scheduled at noon on Apr 12, leave requests for Apr 13 and 14.
    for (std::int64_t i = 0; i < seriesLength(totalDays); ++i) {
        scheduleRequest(date, repeatInterval, body, info);
        date = DateByAddingDaysKeepingLocalTime(date, 1);
    }
}

void MNNotificationService::scheduleLocalNotificationForPregnancyTestUsingNotificationInfo(const NotificationInfo& info) {
    OptionalParameters parameters = localNotificationParametersForPregnancyTestFromNotificationInfo(info);
    if (!parameters) return;
    scheduleRequest(parameters->fireDate, parameters->repeatInterval, foundation::Localized("Pregnancy Test Alert"),
                    info);
}

void MNNotificationService::scheduleLocalNotificationForFertilityMedicineUsingNotificationInfo(
    const NotificationInfo& info) {
    OptionalParameters parameters = localNotificationParametersForFertilityMedicineFromNotificationInfo(info);
    // The same split as for the TTC methods: dates and count are settled here, and the method
    // below makes one request a day.
    if (!parameters || parameters->actualNotificationCount < 1) return;
    scheduleLocalNotificationForFertilityMedicineWithFireDate(parameters->fireDate, parameters->repeatInterval,
                                                              parameters->actualNotificationCount, info);
}

void MNNotificationService::scheduleLocalNotificationForFertilityMedicineWithFireDate(Date fireDate,
                                                                                     unsigned repeatInterval,
                                                                                     std::int64_t totalDays,
                                                                                     const NotificationInfo& info) {
    const std::string body = foundation::Localized("Take Fertility Medicine");
    Date date = fireDate;
    for (std::int64_t i = 0; i < seriesLength(totalDays); ++i) {
        scheduleRequest(date, repeatInterval, body, info);
        date = DateByAddingDaysKeepingLocalTime(date, 1);
    }
}

void MNNotificationService::scheduleLocalNotificationForIntimacyUsingNotificationInfo(const NotificationInfo& info) {
    OptionalParameters parameters = localNotificationParametersForIntimacyFromNotificationInfo(info);
    if (!parameters) return;
    const std::string body = foundation::Localized("Intimacy Alert");
    Date date = parameters->fireDate;
    // The length comes from the same function that judgeMissed uses to find the last day, so both
    // see the same series. A change to one must keep the other in step.
    for (int i = 0; i < notificationCountForIntimacyWithNotificationInfo(info); ++i) {
        scheduleRequest(date, parameters->repeatInterval, body, info);
        date = DateByAddingDaysKeepingLocalTime(date, 1);
    }
}

// This only adds requests. Callers cancel the earlier ones first, or the reminder would be shown
// twice.
void MNNotificationService::scheduleByKind(const NotificationInfo& info) {
    switch (ni::integer(info, ni::Type, -1)) {
    case MNNotificationTypePFO: scheduleLocalNotificationForPFOUsingNotificationInfo(info); break;
    case MNNotificationTypeCustom: scheduleLocalNotificationForCustomUsingNotificationInfo(info); break;
    case MNNotificationTypeTTCMethod:
        scheduleLocalNotificationForTTCMethodWithID(ni::string(info, ni::Key), info);
        break;
    case MNNotificationTypePregnancyTest: scheduleLocalNotificationForPregnancyTestUsingNotificationInfo(info); break;
    case MNNotificationTypeFertilityMedicine:
        scheduleLocalNotificationForFertilityMedicineUsingNotificationInfo(info);
        break;
    case MNNotificationTypeIntimacy: scheduleLocalNotificationForIntimacyUsingNotificationInfo(info); break;
    default: break;
    }
}

// ---- The entries ----

int MNNotificationService::scheduleNotificationWithInfo(const NotificationInfo& info) {
    // The info builders return null when there is no record, and such an info is accepted with
    // nothing done.
    if (!info.is_object()) return MNScheduleAccepted;
    const bool enabled = ni::boolean(info, ni::Enabled);
    // Switching a reminder off skips the budget test, as it stores a count of 0 and can only free
    // room.
    if (enabled) {
        const std::int64_t total = MNNotification::notificationsTotalCount();
        std::optional<MNNotification> record = notificationForNotificationInfo(info);
        // The reminder's present count is taken off because the new one takes its place. With 40
        // in total, 5 of them its own, and 8 wanted, the sum compared with the budget is 8 + 40 -
        // 5 = 43.
        const std::int64_t charged = record ? record->count() : 0;
        const std::int64_t wanted = notificationCountForNotificationInfo(info);
        // The refusal comes before anything is written, so the record and the pending requests
        // keep their former settings.
        if (wanted + total - charged > NotificationBudget) return MNScheduleRefusedByBudget;
    }
    // The earlier notifications stay as they are when the record could not be written.
    if (!recordNotificationWithTypeWithNotificationInfo(info)) return MNScheduleNotSaved;
    if (!isReminderType(ni::integer(info, ni::Type, -1))) return MNScheduleAccepted;
    // This runs for a reminder being switched off too, and it must come before scheduling, because
    // the new requests carry the same identity and would be cancelled with the old ones.
    cancelPendingForInfo(info);
    if (!enabled) return MNScheduleAccepted;
    scheduleByKind(info);
    return MNScheduleAccepted;
}

int MNNotificationService::replaceNotificationWithInfo(const NotificationInfo& oldInfo,
                                                       const NotificationInfo& newInfo) {
    if (!newInfo.is_object()) return MNScheduleAccepted;
    // Both records are looked up before anything changes. A PFO reminder moved from 3 days before
    // to 1 has a different identity, so the new info alone would not lead to the old record.
    std::optional<MNNotification> oldRecord = notificationForNotificationInfo(oldInfo);
    std::optional<MNNotification> target = notificationForNotificationInfo(newInfo);
    // An equal primary key means an ordinary edit: the record is written in place and not removed.
    const bool sameRecord = oldRecord && target && oldRecord->primaryKey() == target->primaryKey();
    const bool enabled = ni::boolean(newInfo, ni::Enabled);
    if (enabled) {
        const std::int64_t total = MNNotification::notificationsTotalCount();
        std::int64_t released = oldRecord ? oldRecord->count() : 0;
        // If the new identity already belongs to another record, that one is overwritten and its
        // share is freed as well: counts of 5 and 4 release 9. The test keeps one record from
        // being counted twice.
        if (target && !sameRecord) released += target->count();
        const std::int64_t wanted = notificationCountForNotificationInfo(newInfo);
        if (wanted + total - released > NotificationBudget) return MNScheduleRefusedByBudget;
    }

    const DatabaseHandle& db = MNNotification::database();
    if (!db) return MNScheduleNotSaved;
    {
        // Removing the old record and writing the new one belong together. A failure at either
        // step returns before commit() is reached, and the block ends the unit before the pending
        // requests are touched.
        Database::Transaction unit(*db);
        if (!unit.active()) return MNScheduleNotSaved;
        if (oldRecord && !sameRecord && !oldRecord->remove()) return MNScheduleNotSaved;
        // The lookup is made again inside the unit, so an existing record with the new identity is
        // updated and otherwise a new one is created if the info is enabled.
        if (!recordNotificationWithTypeWithNotificationInfo(newInfo)) return MNScheduleNotSaved;
        if (!unit.commit()) return MNScheduleNotSaved;
    }

    // Pending requests are not part of the database unit, so they are changed only after the
    // commit; until then a failure leaves the old notifications in place.
    cancelPendingForInfo(oldInfo);
    if (!isReminderType(ni::integer(newInfo, ni::Type, -1))) return MNScheduleAccepted;
    // The new identity may have requests of its own, left from the record that was overwritten, so
    // they go too. If the new info is off, both sets stay cancelled.
    cancelPendingForInfo(newInfo);
    if (enabled) scheduleByKind(newInfo);
    return MNScheduleAccepted;
}

void MNNotificationService::cancelNotificationWithNotificationInfo(const NotificationInfo& info) {
    // The record is not changed: it stays enabled and keeps its count, so a later rescheduling
    // from the records can bring the notifications back.
    cancelPendingForInfo(info);
}

bool MNNotificationService::disableNotificationWithNotificationInfo(const NotificationInfo& info) {
    std::optional<MNNotification> record = notificationForNotificationInfo(info);
    // A reminder that was never stored or is already off counts as success without a write. Only
    // the record is dealt with here; pending requests are cancelled by a separate call.
    if (!record || !record->enabled()) return true;
    record->setEnabled(false);
    // The count goes to 0 together with the flag, so the reminder stops using up the budget while
    // its other settings stay for the next time it is switched on.
    record->setCount(0);
    return record->save();
}

bool MNNotificationService::deleteNotificationWithNotificationInfo(const NotificationInfo& info) {
    // The pending requests are cancelled whether or not the record can be removed.
    cancelPendingForInfo(info);
    std::optional<MNNotification> record = notificationForNotificationInfo(info);
    // No record to remove counts as deleted; false means that the removal itself failed.
    return !record || record->remove();
}
