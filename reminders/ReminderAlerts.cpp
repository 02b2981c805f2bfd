/*
 * Turns the reminder service's answer to a save into what the user sees: the screen is popped on
 * acceptance, otherwise an alert stays over it.
 */
#include "reminders/ReminderAlerts.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/NavigationController.h"
#include "reminders/MNNotificationService.h"

void ShowReminderRefusedAlert(int result, ui::Weak<ui::AlertViewDelegate> delegate) {
    // Any answer but the budget one gets the not-saved text and tag 302, so the delegate can tell
    // the two cases apart by tag.
    const bool budget = result == MNScheduleRefusedByBudget;
    auto alert = std::make_shared<ui::AlertView>(
        "",
        foundation::Localized(budget ? MNNotificationService::NotificationLimitExceededMessage
                                     : MNNotificationService::NotificationNotSavedMessage),
        delegate, foundation::Localized("OK"), std::vector<std::string>{});
    alert->setTag(budget ? kReminderLimitAlertTag : kReminderNotSavedAlertTag);
    alert->show();
}

void FinishReminderSave(int result, ui::ViewController& screen, ui::Weak<ui::AlertViewDelegate> delegate) {
    if (result != MNScheduleAccepted) {
        ShowReminderRefusedAlert(result, delegate);
        return;
    }
    // A screen without a navigation controller simply stays.
    if (auto* nav = screen.navigationController()) nav->popViewController(true);
}
