#pragma once
#include <string>
#include <vector>

#include "platform/ui/TableViewController.h"
#include "reminders/MNNotificationInfo.h"

// The reminders list: the period, fertility and ovulation alerts, then the custom alerts with
// a row to add one. The custom alerts are read again each time the list is about to show.
class AlertDaysSettingsViewController : public ui::TableViewController {
public:
    // Made and ended out of line: the reminders are JSON values, complete only in the source.
    explicit AlertDaysSettingsViewController(std::string interfaceFile = "AlertDaysSettingsViewController");
    ~AlertDaysSettingsViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }
    const std::vector<NotificationInfo>& customAlerts() const { return customAlerts_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void enablePeriodAlert() { pushAlertDays(0); }
    void enableFertileAlert() { pushAlertDays(1); }
    void enableOvulationAlert() { pushAlertDays(2); }
    // Null for a new custom alert.
    void loadCustomAlert(const NotificationInfo& info);

private:
    void pushAlertDays(int alertType);

    std::string interfaceFile_;
    std::vector<NotificationInfo> customAlerts_;
};

// When the application may show no kind of notification at all, asks for alerts and sounds
// (without waiting for the answer). The reminder screens call it as they open.
void RegisterReminderNotificationTypesIfNoneAllowed();
