#pragma once
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewController.h"

// The e-mail backup's settings: the address, the reminder schedule, "Backup Now" and the way to
// the restore instructions, with the time of the last backup mail under them.
class EmailBackupViewController : public ui::TableViewController, public ui::AlertViewDelegate {
public:
    static constexpr int kBackupEmailAlertTag = 1;
    static constexpr double kBackupEmailAlertDelay = 0.2;

    explicit EmailBackupViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    ui::Label* lastBackupLabel() const { return lastBackupLabel_.get(); }
    // The schedule's name for a stored value; none for a value the screen does not know.
    static std::optional<std::string> scheduleName(long schedule);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

    void setLastBackupInfo();
    void backup();
    void backupEmailAlert();
    void loadSetBackupEmailVC();
    void loadBackupScheduleVC();
    void loadEmailRestoreVC();

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    void sendBackup();

    std::shared_ptr<ui::Label> lastBackupLabel_;
    foundation::ObserverToken backupObserver_;
};
