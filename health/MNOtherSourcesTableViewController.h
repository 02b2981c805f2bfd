#pragma once
// Where one lifestyle kind is imported from besides manual entry: the health store and the
// fitness tracker, each with its switch, and "Other Apps". The switches show the services'
// state; a change waits behind a busy overlay until the service posts its outcome.

#include <memory>

#include "health/MNFitbitService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"

class MNLoadingView;
class MNTextHeaderView;

class MNOtherSourcesTableViewController : public ui::TableViewController {
public:
    static constexpr long HealthAppSwitchTag = 300;
    static constexpr long FitbitSwitchTag = 301;

    // kind: exercise, nutrition, sleep or step.
    explicit MNOtherSourcesTableViewController(MNFitbitService::Kind kind,
                                               ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style), kind_(kind) {}

    void viewDidLoad() override;

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void switchValueChanged(ui::Switch& control);
    void importStatusChangedNotification();
    void loadOtherAppsImportVC();
    MNTextHeaderView& headerView();

    MNFitbitService::Kind kind() const { return kind_; }
    bool supportHealthKit() const { return supportHealthKit_; }
    // The overlay while a switch change is under way; null otherwise.
    MNLoadingView* loadingView() const { return loadingView_.get(); }

private:
    void putUpOverlay();
    bool healthStoreSwitch() const;
    bool trackerSwitch() const;

    MNFitbitService::Kind kind_;
    bool supportHealthKit_ = false;
    std::shared_ptr<MNTextHeaderView> headerView_;
    std::shared_ptr<MNLoadingView> loadingView_;
    foundation::ObserverToken healthObserver_, trackerObserver_;
};
