#include "online/EmailBackupViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"

void EmailBackupViewController::viewDidLoad() {
    setTitle(foundation::Localized("Backup/Restore Via Email"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}
