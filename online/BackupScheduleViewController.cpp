/*
 * Lists three choices for a backup schedule and stores the tapped one. The row index is itself the
 * stored value, so the names, the check mark and the next date share one order: 0 weekly, 1
 * monthly, 2 never.
 */
#include "online/BackupScheduleViewController.h"

#include "model/DateFunctions.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "online/EmailBackup.h"

using foundation::Localized;

void BackupScheduleViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(Localized("Backup Schedule"));
    tableView()->setBackgroundView(nullptr);
    tableView()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
}

std::shared_ptr<ui::TableViewCell> BackupScheduleViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    static const char* const kNames[] = {"Weekly", "Monthly", "Never"};
    cell->textLabel()->setText(Localized(kNames[ip.row]));
    const long schedule = foundation::UserDefaults::standard().integerForKey(backupScheduleKey);
    cell->setAccessoryType(schedule == ip.row ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None);
    return cell;
}

void BackupScheduleViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setInteger(backupScheduleKey, ip.row);
    // Follows the storing of the new value, because cellForRow() reads it back to place the check
    // mark.
    table.reloadData();
    table.deselectRow(ip, true);
    constexpr double kWeek = 604800, kThirtyDays = 2592000;
    // Counted from the start of today and not from the moment of the tap: Monthly chosen at any
    // hour of 1 March gives 31 March, 30 days on. Row 2 leaves the stored date as it was.
    const foundation::Date today = DateStartOfDay(foundation::Clock::now());
    if (ip.row == 0) defaults.setDate(nextBackupDateKey, today.addingTimeInterval(kWeek));
    if (ip.row == 1) defaults.setDate(nextBackupDateKey, today.addingTimeInterval(kThirtyDays));
}
