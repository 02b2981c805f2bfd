#pragma once
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"

// The "Apple Health" switch screen: one row with the integration switch and a footer that says
// what it does. While the authorisation is asked for, a status view covers the screen; the
// integration notification removes it and shows the stored switch.
class AppleHealthIntegrationTableViewController : public ui::TableViewController {
public:
    static constexpr const char* CellIdentifier = "HealthAppIntegrationID";

    explicit AppleHealthIntegrationTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int section) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<std::string> titleForFooter(ui::TableView&, int section) override;

    void enableAppleHealthAppIntegration(ui::Switch& control);

    std::shared_ptr<ui::Switch> integrationSwitch() const { return integrationSwitch_; }
    // Made on first use.
    std::shared_ptr<ui::View> statusView();

private:
    void integrationStatusChanged();

    std::shared_ptr<ui::Switch> integrationSwitch_;
    std::shared_ptr<ui::View> statusView_;
    foundation::ObserverToken statusObserver_;
};
