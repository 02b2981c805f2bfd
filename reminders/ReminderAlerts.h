#pragma once
// The alerts a reminder screen shows when the reminder service does not take a reminder.

#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

// The budget of pending reminders is spent.
constexpr long kReminderLimitAlertTag = 300;
// The reminder's record could not be written.
constexpr long kReminderNotSavedAlertTag = 302;

// Shows the alert for a schedule answer other than accepted, tagged as above, with "OK" alone.
void ShowReminderRefusedAlert(int result, ui::Weak<ui::AlertViewDelegate> delegate);
// The end of a reminder screen's save: back one step when the service took the reminder, else the
// alert above over the screen.
void FinishReminderSave(int result, ui::ViewController& screen, ui::Weak<ui::AlertViewDelegate> delegate);
