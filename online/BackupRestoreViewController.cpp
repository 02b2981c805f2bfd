#include "online/BackupRestoreViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/View.h"

void BackupRestoreViewController::viewDidLoad() {
    setTitle(foundation::Localized("Account"));
    view()->setBackgroundColor(ui::Color::groupTableBackground());
}
