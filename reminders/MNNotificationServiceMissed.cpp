// What the reminders missed while the program was closed, before it is shown, and the reminders
// scheduled again when the kept notifications were lost.
#include <cmath>
#include <set>

#include "model/DateFunctions.h"
#include "model/Period.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Strings.h"
#include "platform/notifications/Center.h"
#include "platform/ui/AlertView.h"
#include "reminders/MNNotificationService.h"

namespace ni = notification_info;
using foundation::Date;
using foundation::OptionalDate;

namespace {

bool isReminderType(std::int64_t type) {
    return type >= MNNotificationTypePFO && type <= MNNotificationTypeIntimacy;
}

// Two fire dates of one reminder, computed apart (a kept request's, and the records' now).
bool sameMoment(Date a, Date b) { return std::abs(a.timeIntervalSince(b)) < 1; }

// A missed occurrence of a reminder bound to a run of days: the run ended before it (a new
// cycle began, its end day passed), or the run is over by today.
bool runEnded(const OptionalDate& end, Date occurrence, Date today) {
    const OptionalDate cycle = Period::currentCycleDate();
    if (!cycle || occurrence < DateStartOfDay(*cycle)) return true;
    // The extra second keeps an occurrence at the end moment itself inside the run. The second
    // test uses the start of today, so a run that ended at 07:00 today is not over at 15:00, but
    // is from midnight on.
    return end && (occurrence > end->addingTimeInterval(1) || *end < today);
}

// "Reminder for Apr 18, 2018: o-day predicted for today".
std::string textNamingTheDay(const std::string& body, Date occurrence) {
    std::string text = foundation::Localized("Reminder for %@: %@");
    const std::string day = foundation::DateFormatter::localizedString(occurrence, foundation::DateFormatter::Style::Medium,
                                                                       foundation::DateFormatter::Style::None);
    std::size_t at = text.find("%@");
    // A translation without any placeholder falls back to the plain body; one with a single
    // placeholder yields the day without the body.
    if (at == std::string::npos) return body;
    text.replace(at, 2, day);
    // The search goes on behind the inserted day, so only the format's own second placeholder can
    // match. The body goes in last and is not searched.
    at = text.find("%@", at + day.size());
    if (at == std::string::npos) return text;
    return text.replace(at, 2, body);
}

} // namespace

std::optional<MNNotification> MNNotificationService::recordOfKeptRequest(const NotificationInfo& userInfo) const {
    // Kinds other than custom are found by the ordinary lookup. A custom reminder is found by its
    // name, which may differ in bytes between the record and the kept request, so its records are
    // compared one by one.
    if (ni::integer(userInfo, ni::Type, -1) != MNNotificationTypeCustom) return notificationForNotificationInfo(userInfo);
    // The file keeps a name that is not UTF-8 repaired.
    const std::string key = notifications::validUtf8(ni::string(userInfo, ni::Key));
    const std::string name = notifications::validUtf8(ni::string(userInfo, ni::Name));
    for (MNNotification& record : MNNotification::notificationsWithType(MNNotificationTypeCustom)) {
        // Both sides go through the same repair, so a record with a damaged name still matches the
        // request that was kept for it.
        if (notifications::validUtf8(record.key().value_or("")) == key &&
            notifications::validUtf8(record.name().value_or("")) == name)
            return std::move(record);
    }
    return std::nullopt;
}

NotificationInfo MNNotificationService::storedInfoOfRecord(const MNNotification& record) const {
    // The info is built again from the database, so the verdict rests on the present settings and
    // not on those frozen in the request. A type without a case gives a null info, which
    // scheduleNotificationWithInfo accepts without doing anything.
    switch (record.type()) {
    case MNNotificationTypePFO: return notificationInfoForPFONotification(record);
    case MNNotificationTypeCustom: return notificationInfoForCustomNotification(record);
    case MNNotificationTypeTTCMethod: return notificationInfoForTTCMethodWithID(record.key().value_or(""));
    case MNNotificationTypePregnancyTest: return notificationInfoForPregnancyTest();
    case MNNotificationTypeFertilityMedicine: return notificationInfoForFertilityMedicine();
    case MNNotificationTypeIntimacy: return notificationInfoForIntimacy();
    default: return nullptr;
    }
}

// Show keeps the missed notification, Ended drops it, and Replaced drops it and has the reminder
// scheduled anew. Predicted kinds are checked against a date computed now; kinds that run over
// several days are checked against the current cycle and their end.
MNNotificationService::MissedVerdict MNNotificationService::judgeMissed(const NotificationInfo& userInfo,
                                                                        Date occurrence) const {
    const std::int64_t type = ni::integer(userInfo, ni::Type, -1);
    // A request that is no reminder of this service has no record to be judged by, so it is shown.
    if (!userInfo.is_object() || !isReminderType(type)) return MissedVerdict::Show;
    std::optional<MNNotification> record = recordOfKeptRequest(userInfo);
    // A reminder deleted or switched off since then is dropped without being scheduled again.
    if (!record || !record->enabled()) return MissedVerdict::Ended;
    const NotificationInfo stored = storedInfoOfRecord(*record);
    const Date today = DateStartOfDay(foundation::Clock::now());
    switch (type) {
    case MNNotificationTypePFO: {
        OptionalParameters now = localNotificationParametersForPFOFromNotificationInfo(stored);
        // If the request was for Apr 18 at 07:00 and the records now give Apr 20 at 07:00, the two
        // are two days apart and the verdict is Replaced. It is the same when no date can be
        // computed any more.
        return now && sameMoment(now->fireDate, occurrence) ? MissedVerdict::Show : MissedVerdict::Replaced;
    }
    case MNNotificationTypePregnancyTest: {
        OptionalDate now = pregnancyTestNotificationFireDateUsingNotificationInfo(stored);
        return now && sameMoment(*now, occurrence) ? MissedVerdict::Show : MissedVerdict::Replaced;
    }
    case MNNotificationTypeIntimacy: {
        OptionalDate first = intimacyNotificationFireDateUsingNotificationInfo(stored);
        if (!first) return MissedVerdict::Replaced;
        // The first day counts as one of the series, hence the minus one: 6 notifications from the
        // 10th end on the 15th. An occurrence outside that span, give or take a second, came from
        // an earlier prediction.
        const Date last = DateByAddingDaysKeepingLocalTime(*first, notificationCountForIntimacyWithNotificationInfo(stored) - 1);
        if (occurrence < first->addingTimeInterval(-1) || occurrence > last.addingTimeInterval(1))
            return MissedVerdict::Replaced;
        // On the last day itself the series is still shown, because its moment is not before the
        // start of today; from the next midnight it has ended.
        return last < today ? MissedVerdict::Ended : MissedVerdict::Show;
    }
    case MNNotificationTypeTTCMethod: {
        const std::string methodID = ni::string(stored, ni::Key);
        // A one-time reminder's moment is its own.
        if (isOneTimeTTCMethod(methodID)) return MissedVerdict::Show;
        return runEnded(ttcNotificationEndDateForTTCMethodWithID(methodID, stored), occurrence, today) ? MissedVerdict::Ended
                                                                                                       : MissedVerdict::Show;
    }
    case MNNotificationTypeFertilityMedicine:
        return runEnded(fertilityNotificationEndDateUsingNotificationInfo(stored), occurrence, today) ? MissedVerdict::Ended
                                                                                                       : MissedVerdict::Show;
    // Custom reminders end up here. Their dates come from their own settings and not from a
    // prediction, so an enabled one is shown.
    default: return MissedVerdict::Show;
    }
}

void MNNotificationService::reviewMissedNotifications() {
    auto& center = notifications::Center::shared();
    // Requests kept by an earlier version carry no thread: they get the one the scheduler gives.
    for (const notifications::Request& request : center.pending()) {
        // The thread is derived from the info alone, so setting it afterwards gives the same text
        // that scheduleRequest would have set.
        if (request.thread.empty() && request.userInfo.is_object() &&
            isReminderType(ni::integer(request.userInfo, ni::Type, -1)))
            center.setThread(request.identifier, threadOfNotificationInfo(request.userInfo));
    }
    // Threads already dealt with: a reminder with three missed occurrences is dropped three times
    // but renewed once.
    std::set<std::string> replaced;
    // Scheduling cancels and adds requests, so the infos are only gathered during the loop and
    // scheduled after it.
    std::vector<NotificationInfo> renewed;
    for (const notifications::Center::Missed& missed : center.missed()) {
        const NotificationInfo& userInfo = missed.request.userInfo;
        switch (judgeMissed(userInfo, missed.occurrence)) {
        case MissedVerdict::Show:
            // The body may speak of "today", which would mislead on a later day, so the text names
            // the day it was meant for.
            center.setMissedText(missed.request.identifier, textNamingTheDay(missed.request.alertBody, missed.occurrence));
            break;
        case MissedVerdict::Replaced:
            // Its prediction moved while closed: it is scheduled for the new one.
            if (replaced.insert(threadOfNotificationInfo(userInfo)).second) {
                if (auto record = recordOfKeptRequest(userInfo)) renewed.push_back(storedInfoOfRecord(*record));
            }
            center.dropMissed(missed.request.identifier);
            break;
        case MissedVerdict::Ended: center.dropMissed(missed.request.identifier); break;
        }
    }
    // This follows the loop because by then each missed request has its final text or has been
    // dropped.
    center.holdMissed(false);
    // Besides making the new requests, this writes the record again with a freshly computed count,
    // so the budget follows the moved prediction.
    for (const NotificationInfo& info : renewed) scheduleNotificationWithInfo(info);
}

bool MNNotificationService::rescheduleRemindersThatAreOn() {
    // Tells whether a reminder was found switched on, not whether it could be scheduled: the
    // results of the scheduling calls are not looked at.
    bool any = false;
    for (const MNNotification& record : MNNotification::notificationsWithType(MNNotificationTypePFO)) {
        if (!record.enabled()) continue;
        any = true;
        // A reminder that still has pending requests is not doubled, since scheduling cancels them
        // first.
        scheduleNotificationWithInfo(notificationInfoForPFONotification(record));
    }
    for (const MNNotification& record : MNNotification::notificationsWithType(MNNotificationTypeCustom)) {
        if (!record.enabled()) continue;
        any = true;
        scheduleNotificationWithInfo(notificationInfoForCustomNotification(record));
    }
    if (ttcModeEnabled()) {
        // The test is made before rescheduling, so it reflects the records as they were found.
        // These kinds count only while the mode is on, but the rescheduling below runs even if
        // none of them is enabled.
        any = any || ttcNotificationsEnabled() || intimacyNotificationEnabled();
        rescheduleTTCNotifications();
    }
    return any;
}

void MNNotificationService::restoreLostNotifications() {
    if (!notifications::Center::shared().takeLostRequests()) return;
    // The message says that reminders were scheduled again, so it comes after the work and is left
    // out when no reminder is on.
    if (!rescheduleRemindersThatAreOn()) return;
    std::make_shared<ui::AlertView>(
        foundation::Localized("Reminders Set Again"),
        foundation::Localized("The file that keeps your scheduled reminders could not be read whole. Every reminder that "
                              "is on was scheduled again from your reminder settings."),
        nullptr, foundation::Localized("OK"), std::vector<std::string>{})
        ->show();
}
