#include "reminders/AlertDaysSettingsViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/View.h"

void AlertDaysSettingsViewController::viewDidLoad() {
    setTitle(foundation::Localized("Notifications"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
}
