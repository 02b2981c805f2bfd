#pragma once
#include <memory>
#include <string>

#include "platform/ui/TableViewController.h"

class MNTextHeaderView;

// The sharing user's partner page once an invitation went out: the invited partner's row leads
// to the sharing settings.
class DataShareInvitedTableViewController : public ui::TableViewController {
public:
    explicit DataShareInvitedTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped) : ui::TableViewController(style) {}

    static std::string infoLabel();
    // Grey, built on first use.
    std::shared_ptr<ui::View> footerView();
    void loadDataShareSettingsVC();

    void viewDidLoad() override;

    int numberOfSections(ui::TableView&) override { return 1; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView&, int section) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override;

private:
    std::shared_ptr<MNTextHeaderView> footerView_;
};
