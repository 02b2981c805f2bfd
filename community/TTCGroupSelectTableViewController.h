#pragma once
// "Choose Group": the TTC community groups a chart can be shared to, the service's default
// group checked; "Next" hands the checked group (none after a failed fetch) to the delegate.
#include <memory>
#include <optional>
#include <vector>

#include "community/service/MNSymptomGroup.h"
#include "online/MNServiceTask.h"
#include "platform/ui/TableViewController.h"

class TTCGroupSelectTableViewController;

class TTCGroupSelectTableViewControllerDelegate : public virtual ui::Object {
public:
    virtual void ttcGroupSelectTableViewController(TTCGroupSelectTableViewController& screen,
                                                   const std::optional<MNSymptomGroup>& didSelectGroup) {}
};

class TTCGroupSelectTableViewController : public ui::TableViewController {
public:
    explicit TTCGroupSelectTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}
    ~TTCGroupSelectTableViewController() override;

    void setDelegate(ui::Weak<TTCGroupSelectTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    const std::vector<MNSymptomGroup>& ttcGroups() const { return ttcGroups_; }
    const std::optional<MNSymptomGroup>& selectedGroup() const { return selectedGroup_; }
    // As a reply would set them (tests): the groups and the checked one; "Next" is enabled.
    void setGroups(std::vector<MNSymptomGroup> groups, std::optional<MNSymptomGroup> selected = std::nullopt);
    const std::shared_ptr<MNServiceTask>& fetchTTCGroupsTask() const { return fetchTTCGroupsTask_; }
    // Cancels the running fetch, if any.
    void setFetchTTCGroupsTask(std::shared_ptr<MNServiceTask> task);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void loadTTCGroups();
    void next();
    void cancelAllNetworkRequests() { setFetchTTCGroupsTask(nullptr); }

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(ttcGroups_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    bool isChecked(const MNSymptomGroup& group) const;
    void fetchEnded();

    std::vector<MNSymptomGroup> ttcGroups_;
    std::optional<MNSymptomGroup> selectedGroup_;
    std::shared_ptr<MNServiceTask> fetchTTCGroupsTask_;
    ui::Weak<TTCGroupSelectTableViewControllerDelegate> delegate_;
};
