#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/MNNotification.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "reminders/MNNotificationInfo.h"

// When the notifications of a reminder fire: the first fire date, the repetition as a
// calendar-unit number (0 none, 16 day, 256 week, 8 month) and, for the cycle-bound TTC and
// fertility-medicine reminders, how many notifications a day apart the series holds.
struct LocalNotificationParameters {
    foundation::Date fireDate;
    unsigned repeatInterval = 0;
    std::int64_t actualNotificationCount = 1;
};
using OptionalParameters = std::optional<LocalNotificationParameters>;

// Answers of scheduleNotificationWithInfo() and replaceNotificationWithInfo().
enum MNScheduleResult : int {
    MNScheduleAccepted = 0,
    MNScheduleRefusedByBudget = 1, // nothing changed
    MNScheduleNotSaved = 2,        // the record could not be written; nothing changed
};

// The reminder service: turns reminder records into scheduled local notifications within the
// budget, schedules them again on every change of the cycle, the ovulation and the TTC
// settings, and moves the alert settings of older versions into records once. Main thread only.
class MNNotificationService {
public:
    // All reminders together may hold this many notifications.
    static constexpr std::int64_t NotificationBudget = 64;
    // What a reminder screen shows when the budget refuses a reminder, and when a reminder
    // could not be written.
    static constexpr const char* NotificationLimitExceededMessage =
        "You have used up your allotment of 64 notifications. To turn on this alert, please turn off a different alert.";
    static constexpr const char* NotificationNotSavedMessage = "The alert could not be saved.";

    static MNNotificationService& sharedService();

    // ---- Life ----
    // Observes the model and, once the store is ready, makes the on-resume adjustments. A
    // second start does nothing; in companion mode it only marks itself started.
    void start();
    // Stops observing and forgets that the adjustments were made.
    void stop();
    bool started() const { return started_; }
    bool hasMadeOnResumeAdjustments() const { return hasMadeOnResumeAdjustments_; }
    void makeOnResumeNotificationAdjustments();
    // Before what was missed while closed is shown: requests kept by an earlier version get
    // their thread, a reminder whose own rules ended it while closed (its days over, its end
    // reached, its prediction moved) is left out, one whose prediction moved is scheduled anew,
    // and the rest says which day it was for.
    void reviewMissedNotifications();
    // The same for what reaches the running program after its time (a machine asleep, a wall
    // clock set forward): reviewed at once when the records can tell, else with the adjustments.
    void reviewLateNotifications();
    // When the kept notifications were lost (a damaged file), every reminder that is on is
    // scheduled again from its record and the person is told once.
    void restoreLostNotifications();
    // Schedules every reminder that is on (TTC ones in TTC mode); whether there was one.
    bool rescheduleRemindersThatAreOn();
    // The thread of a reminder's notifications: one per reminder, so that a run of its days
    // missed while closed is shown once.
    static std::string threadOfNotificationInfo(const NotificationInfo& info);

    // ---- Whether reminders of a kind are on ----
    bool pfoNotificationsEnabled() const;
    bool customNotificationsEnabled() const;
    bool notificationEnabledForTTCMethodWithID(const std::string& methodID) const;
    bool pregnancyTestNotificationEnabled() const;
    bool fertilityMedicineNotificationEnabled() const;
    bool intimacyNotificationEnabled() const;
    bool ttcNotificationsEnabled() const;

    // ---- TTC mode switched on, off, or its data removed ----
    void rescheduleTTCNotifications();
    void cancelTTCNotifications();
    // False when a record could not be deleted (the others are).
    [[nodiscard]] bool deleteTTCNotifications();

    // ---- Infos built from records (null when there is no record) ----
    NotificationInfo notificationInfoForPFONotification(const MNNotification& record) const;
    NotificationInfo notificationInfoForPFOWithKey(const std::string& key, std::int64_t daysBefore) const;
    NotificationInfo notificationInfoForCustomNotification(const MNNotification& record) const;
    NotificationInfo notificationInfoForTTCMethodWithID(const std::string& methodID) const;
    NotificationInfo notificationInfoForFertilityMedicine() const;
    NotificationInfo notificationInfoForPregnancyTest() const;
    NotificationInfo notificationInfoForIntimacy() const;
    std::vector<NotificationInfo> customNotificationInfos() const;

    // ---- Infos of reminders that have no record yet (all off, 07:00) ----
    NotificationInfo defaultNotificationInfoForForPFOWithKey(const std::string& key, std::int64_t daysBefore) const;
    NotificationInfo defaultNotificationInfoForCustomWithKey(const std::string& key) const;
    NotificationInfo defaultNotificationInfoForTTCMethodWithID(const std::string& methodID) const;
    NotificationInfo defaultNotificationInfoForFertilityMedicine() const;
    NotificationInfo defaultNotificationInfoForPregnancyTest() const;
    NotificationInfo defaultNotificationInfoForIntimacy() const;

    // ---- Records ----
    // The record an info identifies, or none.
    std::optional<MNNotification> notificationForNotificationInfo(const NotificationInfo& info) const;
    // Stores the info in its record (a new one only when the info is on). False when the write
    // failed; true also when there was nothing to write.
    bool recordNotificationWithTypeWithNotificationInfo(const NotificationInfo& info);

    // ---- Budget ----
    std::int32_t notificationCountForNotificationInfo(const NotificationInfo& info) const;
    std::int32_t notificationCountForPFOWithNotificationInfo(const NotificationInfo& info) const;
    std::int32_t notificationCountForCustomWithNotificationInfo(const NotificationInfo& info) const;
    std::int32_t notificationCountForTTCWithNotificationInfo(const NotificationInfo& info) const;
    std::int32_t notificationCountForPregnancyTestWithNotificationInfo(const NotificationInfo& info) const;
    std::int32_t notificationCountForTTCDailyManualWithNotificationInfo(const NotificationInfo& info) const;
    std::int32_t notificationCountForIntimacyWithNotificationInfo(const NotificationInfo& info) const;

    // ---- Scheduling ----
    // Checks the budget, records the info and replaces the reminder's pending notifications.
    // Answers an MNScheduleResult.
    int scheduleNotificationWithInfo(const NotificationInfo& info);
    // Replaces the reminder `oldInfo` identifies by `newInfo` (which may identify another
    // record, as when a custom reminder changes its frequency). The budget counts the new
    // charge against the total without the charges of the records replaced; the records change
    // in one transaction, and the pending notifications only when that succeeded.
    int replaceNotificationWithInfo(const NotificationInfo& oldInfo, const NotificationInfo& newInfo);
    void cancelNotificationWithNotificationInfo(const NotificationInfo& info);
    // False when the record could not be written: it stays as it was (deleting cancels the
    // pending notifications all the same; a later reschedule brings back what is stored).
    [[nodiscard]] bool disableNotificationWithNotificationInfo(const NotificationInfo& info);
    [[nodiscard]] bool deleteNotificationWithNotificationInfo(const NotificationInfo& info);

    void cancelLocalNotificationsForPFOWithKey(const std::string& key, std::int64_t daysBefore);
    void cancelLocalNotificationsForCustomUsingNotificationInfo(const NotificationInfo& info);
    void cancelLocalNotificationsForTTCMethodWithID(const std::string& methodID);
    void cancelLocalNotificationsForPregnancyTest();
    void cancelLocalNotificationsForFertilityMedicine();
    void cancelLocalNotificationsForIntimacy();

    void scheduleLocalNotificationForPFOUsingNotificationInfo(const NotificationInfo& info);
    void scheduleLocalNotificationForCustomUsingNotificationInfo(const NotificationInfo& info);
    void scheduleLocalNotificationForTTCMethodWithID(const std::string& methodID, const NotificationInfo& info);
    void scheduleLocalNotificationForTTCMethodWithID(const std::string& methodID, foundation::Date fireDate,
                                                     unsigned repeatInterval, std::int64_t totalDays,
                                                     const NotificationInfo& info);
    void scheduleLocalNotificationForPregnancyTestUsingNotificationInfo(const NotificationInfo& info);
    void scheduleLocalNotificationForFertilityMedicineUsingNotificationInfo(const NotificationInfo& info);
    void scheduleLocalNotificationForFertilityMedicineWithFireDate(foundation::Date fireDate, unsigned repeatInterval,
                                                                   std::int64_t totalDays, const NotificationInfo& info);
    void scheduleLocalNotificationForIntimacyUsingNotificationInfo(const NotificationInfo& info);
    std::string alertBodyForPFOWithKey(const std::string& key, const NotificationInfo& info) const;

    // ---- Fire dates ----
    OptionalParameters localNotificationParametersForPFOFromNotificationInfo(const NotificationInfo& info) const;
    OptionalParameters localNotificationParametersForCustomFromNotificationInfo(const NotificationInfo& info) const;
    OptionalParameters localNotificationParametersForTTCMethodWithID(const std::string& methodID,
                                                                     const NotificationInfo& info) const;
    OptionalParameters localNotificationParametersForFertilityMedicineFromNotificationInfo(const NotificationInfo& info) const;
    OptionalParameters localNotificationParametersForPregnancyTestFromNotificationInfo(const NotificationInfo& info) const;
    OptionalParameters localNotificationParametersForIntimacyFromNotificationInfo(const NotificationInfo& info) const;
    OptionalParameters ttcDailyLocalNotificationParametersFromNotificationInfo(const NotificationInfo& info) const;
    OptionalParameters ttcDailyManualLocalNotificationParametersFromNotificationInfo(const NotificationInfo& info,
                                                                                    bool preferRecurring) const;
    OptionalParameters ttcOneTimeLocalNotificationParametersFromNotificationInfo(const NotificationInfo& info) const;

    foundation::OptionalDate ttcNotificationEndDateForTTCMethodWithID(const std::string& methodID,
                                                                      const NotificationInfo& info) const;
    foundation::OptionalDate fertilityNotificationEndDateUsingNotificationInfo(const NotificationInfo& info) const;
    foundation::OptionalDate ovulationConfirmedDateForTTCMethodWithID(const std::string& methodID) const;
    foundation::OptionalDate pregnancyTestNotificationFireDateUsingNotificationInfo(const NotificationInfo& info) const;
    foundation::OptionalDate intimacyNotificationFireDateUsingNotificationInfo(const NotificationInfo& info) const;

    // ---- Rescheduling (the TTC ones act only in TTC mode) ----
    void reschedulePFONotifications();
    void rescheduleFONotifications();
    void rescheduleEveryXDaysCustomNotifications();
    void rescheduleTTCNotificationsDependentOnCurrentCycle();
    void rescheduleTTCNotificationsDependentOnOvulation();
    void rescheduleFertilityMedicineNotification();
    void rescheduleFertilityMedicineNotificationDependentOnOvulation();
    void reschedulePregnancyTestNotification();
    void rescheduleIntimacyNotification();
    void disablePregnancyTestNotification();
    void cancelExpiredTTCNotifications();
    void cancelExpiredFertilityMedicineNotification();
    void disableExpiredPregnancyTestNotification();

    // ---- Observers ----
    void dataStoreStatusChanged(const foundation::Notification& notification);
    void currentCycleChanged(const foundation::Notification& notification);
    void ttcOvulationsChanged(const foundation::Notification& notification);
    void ttcMethodStateChanged(const foundation::Notification& notification);
    void nextCycleChanged(const foundation::Notification& notification);
    void significantTimeChange(const foundation::Notification& notification);
    void ovulationChanged(const foundation::Notification& notification);

    // ---- Alert settings of older versions ----
    void migrateOldAlerts();
    // False when a record could not be written.
    bool migrateOldPeriodAlerts();
    bool migrateOldPFOAlertsWithKey(const std::string& oldPrefix, const std::string& newKey);
    bool migrateOldNonEveryXDaysCustomAlerts();
    bool migrateOldEveryXDaysCustomAlerts();
    bool migrateCustomAlertWithUserInfo(const nlohmann::json& userInfo, std::int64_t indexKey,
                                        const std::string& message, foundation::OptionalDate startDate,
                                        std::int64_t count);

    // Tests: stops and forgets every flag.
    void resetForTesting();

    MNNotificationService(const MNNotificationService&) = delete;
    MNNotificationService& operator=(const MNNotificationService&) = delete;

private:
    MNNotificationService() = default;

    enum class MissedVerdict { Show, Ended, Replaced };
    // Whether an occurrence missed while closed is still the reminder's.
    MissedVerdict judgeMissed(const NotificationInfo& userInfo, foundation::Date occurrence) const;
    // The record a kept request belongs to, its texts compared as the file keeps them.
    std::optional<MNNotification> recordOfKeptRequest(const NotificationInfo& userInfo) const;
    NotificationInfo storedInfoOfRecord(const MNNotification& record) const;

    // Schedules one notification for a reminder; a one-shot one whose date has passed is left
    // out (it would fire at once, out of its time and with a wrong text).
    void scheduleRequest(foundation::Date fireDate, unsigned repeatInterval, const std::string& body,
                         const NotificationInfo& info);
    // Cancels every pending notification whose user info the predicate accepts.
    template <typename Predicate>
    void cancelPendingWhere(Predicate matches);
    // Copies the info into the record by kind; type and key stay, an unknown kind copies nothing.
    void copyInfoIntoRecord(const NotificationInfo& info, MNNotification& record) const;
    // The record the info would write: the found one, or a new one when the info is on.
    std::optional<MNNotification> recordForInfo(const NotificationInfo& info) const;
    void cancelPendingForInfo(const NotificationInfo& info);
    void scheduleByKind(const NotificationInfo& info);
    bool isOneTimeTTCMethod(const std::string& methodID) const;
    std::optional<std::int64_t> alertTypeForTTCMethod(const std::string& methodID) const;
    bool ttcModeEnabled() const;
    // Schedules the stored infos of the switched-on methods whose info passes the filter.
    template <typename Filter>
    void rescheduleEnabledTTCMethods(Filter accept);

    bool started_ = false;
    bool hasMadeOnResumeAdjustments_ = false;
    std::vector<foundation::ObserverToken> observers_;
};
