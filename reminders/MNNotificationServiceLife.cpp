// Start and stop, the observers, the on-resume adjustments, rescheduling and the TTC switches.
#include "model/MNApplicationConfiguration.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "model/TTCMethods.h"
#include "model/TTCSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/TimeChange.h"
#include "platform/notifications/Center.h"
#include "reminders/MNNotificationService.h"

namespace ni = notification_info;
using foundation::Notification;
using foundation::OptionalDate;

namespace {

bool isOn(const NotificationInfo& info) {
    return info.is_object() && ni::boolean(info, ni::Enabled);
}

bool hasPassed(const OptionalDate& date) {
    return date && *date <= foundation::Clock::now();
}

} // namespace

// ---- Life ----

void MNNotificationService::start() {
    if (started_) return;
    started_ = true;
    // Late ones are reviewed in the background too, where the records are open all the same.
    notifications::Center::shared().setMissedReviewer([this] { reviewLateNotifications(); });
    if (MNApplicationConfiguration::isCompanionMode()) return;

    auto& center = foundation::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (MNNotificationService::*handler)(const Notification&)) {
        observers_.push_back(center.addObserver(name, [this, handler](const Notification& n) { (this->*handler)(n); }));
    };
    observe(MNDataStoreStatusChangedNotification, &MNNotificationService::dataStoreStatusChanged);
    observe(MNCurrentCycleChangedNotification, &MNNotificationService::currentCycleChanged);
    observe(MNOvulationsChangedNotification, &MNNotificationService::ttcOvulationsChanged);
    observe(MNTTCMethodStateChangedNotification, &MNNotificationService::ttcMethodStateChanged);
    observe(MNDefaultCycleSettingChangedNotification, &MNNotificationService::nextCycleChanged);
    observe(MNDefaultOvulationSettingChangedNotification, &MNNotificationService::ovulationChanged);
    observe(MNManualOvulationChangedNotification, &MNNotificationService::ovulationChanged);
    observe(MNNextCycleChangedNotification, &MNNotificationService::nextCycleChanged);
    // A window left open for days is resumed on no day of them: each new day (or a clock set)
    // adjusts as a resume does, ending windows that are over and renewing the every-x-days series.
    observe(foundation::SignificantTimeChangeNotification, &MNNotificationService::significantTimeChange);

    // What was missed while closed waits for the records, which tell what of it still holds.
    notifications::Center::shared().holdMissed(true);
    makeOnResumeNotificationAdjustments();
}

void MNNotificationService::stop() {
    observers_.clear();
    started_ = false;
    hasMadeOnResumeAdjustments_ = false;
}

void MNNotificationService::resetForTesting() {
    stop();
}

void MNNotificationService::makeOnResumeNotificationAdjustments() {
    if (hasMadeOnResumeAdjustments_) return;
    // While the store opens the status-1 notification brings the service back here.
    if (MNDataStore::defaultStore().status() == DataStoreStatusOpening) return;
    hasMadeOnResumeAdjustments_ = true;
    reviewMissedNotifications();
    restoreLostNotifications();
    cancelExpiredTTCNotifications();
    cancelExpiredFertilityMedicineNotification();
    disableExpiredPregnancyTestNotification();
    rescheduleEveryXDaysCustomNotifications();
}

void MNNotificationService::reviewLateNotifications() {
    auto& center = notifications::Center::shared();
    // A companion's reminders are shown as they come, as at a start.
    if (MNApplicationConfiguration::isCompanionMode()) {
        center.holdMissed(false);
        return;
    }
    // Until the store is open the records cannot tell what still holds: the adjustments judge
    // the late ones with the rest.
    if (MNDataStore::defaultStore().status() == DataStoreStatusOpening) return;
    reviewMissedNotifications();
}

// ---- Observers ----

void MNNotificationService::dataStoreStatusChanged(const Notification& notification) {
    if (ni::has(notification.userInfo.json(), "status") && ni::integer(notification.userInfo.json(), "status", -1) == 1) {
        makeOnResumeNotificationAdjustments();
    }
}

void MNNotificationService::currentCycleChanged(const Notification&) {
    rescheduleTTCNotificationsDependentOnCurrentCycle();
    rescheduleFertilityMedicineNotification();
    disablePregnancyTestNotification();
}

void MNNotificationService::ttcOvulationsChanged(const Notification&) {
    rescheduleTTCNotificationsDependentOnOvulation();
    rescheduleFertilityMedicineNotificationDependentOnOvulation();
    reschedulePregnancyTestNotification();
    rescheduleFONotifications();
    rescheduleIntimacyNotification();
}

void MNNotificationService::ttcMethodStateChanged(const Notification& notification) {
    const nlohmann::json& userInfo = notification.userInfo.json();
    if (!userInfo.is_object() || ni::boolean(userInfo, "on")) return;
    const std::string methodID = ni::string(userInfo, "id");
    cancelLocalNotificationsForTTCMethodWithID(methodID);
    if (!disableNotificationWithNotificationInfo(notificationInfoForTTCMethodWithID(methodID))) {
        // The record stays on as stored; only enabled methods are rescheduled, so nothing fires
        // until the method is on again.
    }
}

void MNNotificationService::significantTimeChange(const Notification&) {
    hasMadeOnResumeAdjustments_ = false;
    makeOnResumeNotificationAdjustments();
}

void MNNotificationService::nextCycleChanged(const Notification&) {
    reschedulePFONotifications();
    rescheduleIntimacyNotification();
}

void MNNotificationService::ovulationChanged(const Notification&) {
    reschedulePregnancyTestNotification();
    rescheduleFONotifications();
    rescheduleIntimacyNotification();
}

// ---- TTC mode ----

bool MNNotificationService::ttcModeEnabled() const {
    return TTCSettings::enabledTTCMode();
}

template <typename Filter>
void MNNotificationService::rescheduleEnabledTTCMethods(Filter accept) {
    for (const TTCMethod& method : TTCMethods::defaultMethods().enabledMethods()) {
        NotificationInfo info = notificationInfoForTTCMethodWithID(method.id);
        if (isOn(info) && accept(method, info)) scheduleNotificationWithInfo(info);
    }
}

void MNNotificationService::rescheduleTTCNotifications() {
    if (!ttcModeEnabled()) return;
    for (const NotificationInfo& info :
         {notificationInfoForFertilityMedicine(), notificationInfoForIntimacy(), notificationInfoForPregnancyTest()}) {
        if (info.is_object()) scheduleNotificationWithInfo(info);
    }
    rescheduleEnabledTTCMethods([](const TTCMethod&, const NotificationInfo&) { return true; });
}

void MNNotificationService::cancelTTCNotifications() {
    cancelLocalNotificationsForFertilityMedicine();
    cancelLocalNotificationsForIntimacy();
    cancelLocalNotificationsForPregnancyTest();
    for (const TTCMethod& method : TTCMethods::defaultMethods().all()) {
        cancelLocalNotificationsForTTCMethodWithID(method.id);
    }
}

bool MNNotificationService::deleteTTCNotifications() {
    cancelTTCNotifications();
    // Each record is tried, a refused one does not keep the others; none is scheduled again
    // while TTC mode is off.
    bool deleted = deleteNotificationWithNotificationInfo(notificationInfoForFertilityMedicine());
    deleted = deleteNotificationWithNotificationInfo(notificationInfoForIntimacy()) && deleted;
    deleted = deleteNotificationWithNotificationInfo(notificationInfoForPregnancyTest()) && deleted;
    for (const TTCMethod& method : TTCMethods::defaultMethods().all()) {
        deleted = deleteNotificationWithNotificationInfo(notificationInfoForTTCMethodWithID(method.id)) && deleted;
    }
    return deleted;
}

// ---- Rescheduling ----

void MNNotificationService::reschedulePFONotifications() {
    for (const MNNotification& record : MNNotification::notificationsWithType(MNNotificationTypePFO)) {
        scheduleNotificationWithInfo(notificationInfoForPFONotification(record));
    }
}

void MNNotificationService::rescheduleFONotifications() {
    for (const MNNotification& record : MNNotification::notificationsWithType(MNNotificationTypePFO)) {
        const std::string key = record.key().value_or("");
        if (key == ni::FertilityKey || key == ni::OvulationKey) {
            scheduleNotificationWithInfo(notificationInfoForPFONotification(record));
        }
    }
}

void MNNotificationService::rescheduleEveryXDaysCustomNotifications() {
    for (const MNNotification& record : MNNotification::notificationsWithType(MNNotificationTypeCustom, ni::EveryXDays)) {
        scheduleNotificationWithInfo(notificationInfoForCustomNotification(record));
    }
}

void MNNotificationService::rescheduleTTCNotificationsDependentOnCurrentCycle() {
    if (!ttcModeEnabled()) return;
    rescheduleEnabledTTCMethods([](const TTCMethod& method, const NotificationInfo&) { return method.alert_type != 2; });
}

void MNNotificationService::rescheduleTTCNotificationsDependentOnOvulation() {
    if (!ttcModeEnabled()) return;
    rescheduleEnabledTTCMethods([](const TTCMethod& method, const NotificationInfo& info) {
        return method.alert_type != 2 && ni::integer(info, ni::EndDay) == -2;
    });
}

void MNNotificationService::rescheduleFertilityMedicineNotification() {
    if (!ttcModeEnabled()) return;
    NotificationInfo info = notificationInfoForFertilityMedicine();
    if (isOn(info)) scheduleNotificationWithInfo(info);
}

void MNNotificationService::rescheduleFertilityMedicineNotificationDependentOnOvulation() {
    if (!ttcModeEnabled()) return;
    NotificationInfo info = notificationInfoForFertilityMedicine();
    if (isOn(info) && ni::integer(info, ni::EndDay) == -2) scheduleNotificationWithInfo(info);
}

void MNNotificationService::reschedulePregnancyTestNotification() {
    if (!ttcModeEnabled()) return;
    NotificationInfo info = notificationInfoForPregnancyTest();
    if (isOn(info)) scheduleNotificationWithInfo(info);
}

void MNNotificationService::rescheduleIntimacyNotification() {
    if (!ttcModeEnabled()) return;
    NotificationInfo info = notificationInfoForIntimacy();
    if (isOn(info)) scheduleNotificationWithInfo(info);
}

void MNNotificationService::disablePregnancyTestNotification() {
    NotificationInfo info = notificationInfoForPregnancyTest();
    if (!isOn(info)) return;
    cancelLocalNotificationsForPregnancyTest();
    if (!disableNotificationWithNotificationInfo(info)) {
        // The record stays on as stored, and its test is disabled again at the next change.
    }
}

// ---- On-resume adjustments ----

void MNNotificationService::cancelExpiredTTCNotifications() {
    for (const TTCMethod& method : TTCMethods::defaultMethods().enabledMethods()) {
        NotificationInfo info = notificationInfoForTTCMethodWithID(method.id);
        if (!isOn(info)) continue;
        if (hasPassed(ttcNotificationEndDateForTTCMethodWithID(method.id, info))) {
            cancelLocalNotificationsForTTCMethodWithID(method.id);
        }
        if (method.alert_type == 2) {
            OptionalDate moment = ni::date(info, ni::Date);
            if ((!moment || hasPassed(moment)) && !disableNotificationWithNotificationInfo(info)) {
                // The record stays on as stored; the next resume finds it passed and tries again.
            }
        }
    }
}

void MNNotificationService::cancelExpiredFertilityMedicineNotification() {
    NotificationInfo info = notificationInfoForFertilityMedicine();
    if (isOn(info) && hasPassed(fertilityNotificationEndDateUsingNotificationInfo(info))) {
        cancelLocalNotificationsForFertilityMedicine();
    }
}

void MNNotificationService::disableExpiredPregnancyTestNotification() {
    NotificationInfo info = notificationInfoForPregnancyTest();
    if (isOn(info) && hasPassed(pregnancyTestNotificationFireDateUsingNotificationInfo(info))) {
        cancelLocalNotificationsForPregnancyTest();
        if (!disableNotificationWithNotificationInfo(info)) {
            // The record stays on as stored; the next resume finds it passed and tries again.
        }
    }
}
