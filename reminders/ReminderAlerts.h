#pragma once
// The alerts a reminder screen shows when the reminder service does not take a reminder.

#include "platform/ui/AlertView.h"

// The budget of pending reminders is spent.
constexpr long kReminderLimitAlertTag = 300;
// The reminder's record could not be written.
constexpr long kReminderNotSavedAlertTag = 302;

// Shows the alert for a schedule answer other than accepted, tagged as above, with "OK" alone.
void ShowReminderRefusedAlert(int result, ui::Weak<ui::AlertViewDelegate> delegate);
