#include "shell/SupportViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/View.h"

void SupportViewController::viewDidLoad() {
    setTitle(foundation::Localized("Support"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
}
