#pragma once
// "Choose Group": the TTC community groups a chart can be shared to; "Next" hands the chosen
// one (or none) to the delegate. A least version: without a community service for it yet, its
// fetch ends at once without groups.
#include <optional>
#include <vector>

#include "community/service/MNSymptomGroup.h"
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

    void setDelegate(ui::Weak<TTCGroupSelectTableViewControllerDelegate> delegate) { delegate_ = delegate; }
    const std::vector<MNSymptomGroup>& groups() const { return groups_; }
    // The groups shown (tests, and the fetch once there is a service for it).
    void setGroups(std::vector<MNSymptomGroup> groups);
    const std::optional<std::size_t>& selectedIndex() const { return selected_; }

    void viewDidLoad() override;
    void fetchGroups();
    void next();

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(groups_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    std::vector<MNSymptomGroup> groups_;
    std::optional<std::size_t> selected_;
    bool groupsSet_ = false;
    ui::Weak<TTCGroupSelectTableViewControllerDelegate> delegate_;
};
