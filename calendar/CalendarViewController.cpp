#include "calendar/CalendarViewController.h"

#include "platform/foundation/Strings.h"
#include "shell/MenoliaAppDelegate.h"

CalendarViewController::CalendarViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {}

void CalendarViewController::viewDidLoad() { setTitle(foundation::Localized("Calendar")); }

void CalendarViewController::viewDidAppear(bool) {
    if (MenoliaAppDelegate* app = MenoliaAppDelegate::shared()) app->setCurrentNavController(navigationController());
}
