#pragma once
#include <memory>

#include "online/MNBackupSignupViewController.h"
#include "platform/ui/TableViewController.h"

// The welcome screen: "Sign Up" for new users, "Login" for existing ones.
class MNAuthenticationStartupViewController : public ui::TableViewController, public MNBackupSignupViewControllerDelegate {
public:
    static constexpr double kFooterHeight = 34;

    explicit MNAuthenticationStartupViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped)
        : ui::TableViewController(style) {}

    std::shared_ptr<ui::View> footerView();

    void viewDidLoad() override;
    void cancel();

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    bool backupSignupViewControllerDidFinish(MNBackupSignupViewController&) override;

private:
    std::shared_ptr<ui::View> footerView_;
};
