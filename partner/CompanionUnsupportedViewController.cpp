#include "partner/CompanionUnsupportedViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/View.h"

void CompanionUnsupportedViewController::viewDidLoad() {
    setTitle(foundation::Localized("Companion"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
}
