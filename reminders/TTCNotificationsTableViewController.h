#pragma once
#include <vector>

#include "model/TTCMethods.h"
#include "platform/ui/TableViewController.h"

// The TTC reminders with their state: one per switched-on tracking method, then the pregnancy
// test and fertility medicine reminders. The methods are read once per screen; the states
// each time it is about to show.
class TTCNotificationsTableViewController : public ui::TableViewController {
public:
    explicit TTCNotificationsTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    const std::vector<TTCMethod>& ttcMethods() const { return ttcMethods_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void loadTTCNotificationSettingsVCWithTTCMethod(const TTCMethod& method);
    void loadTTCNotificationSettingsVCForPregnancyTest();
    void loadTTCNotificationSettingsVCForFertilityMedicine();

private:
    std::vector<TTCMethod> ttcMethods_;
};

// "On" in blue or "Off" in light grey, the state of a reminder in a list.
void ShowReminderState(ui::Label& detail, bool on);
