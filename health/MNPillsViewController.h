#pragma once
// The pill list ("Add/Edit Pills": every pill, hidden ones included, and a row to add one) and
// the editor of one pill. Hiding a pill only sets its flag: the notes that hold it keep it. A
// deletion takes the pill off every note and out of the list together or not at all.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/MNPill.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

class MNPillsViewControllerDelegate : public virtual ui::Object {
public:
    virtual void didDismiss() = 0;
};

class MNPillsViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit MNPillsViewController(std::string interfaceFile = "MNPillsViewController");

    const std::vector<MNPill>& pillsListArray() const { return pillsListArray_; }
    void setDelegate(ui::Weak<MNPillsViewControllerDelegate> delegate) { delegate_ = delegate; }
    MNPillsViewControllerDelegate* delegate() const { return delegate_.get(); }
    ui::TableView* pillsTableView() const { return pillsTableView_.get(); }

    void loadDataAndUpdateUI();
    void loadEditPillVC(const MNPill* pill);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(pillsListArray_.size()) + 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

private:
    std::string interfaceFile_;
    std::vector<MNPill> pillsListArray_;
    ui::Weak<MNPillsViewControllerDelegate> delegate_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::TableView> pillsTableView_;
};

class MNEditPillsViewController : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::TextFieldDelegate,
                                  public ui::AlertViewDelegate {
public:
    static constexpr int kDeleteAlertTag = 500;

    explicit MNEditPillsViewController(std::string interfaceFile = "MNEditPillsViewController");

    // The pill edited (the list's pill as it was opened); none when adding. It changes only when
    // Save succeeds.
    const std::optional<MNPill>& pill() const { return pill_; }
    void setPill(std::optional<MNPill> pill) { pill_ = std::move(pill); }
    ui::TextField& editPillTextField() { return *editPillTextField_; }
    ui::Switch& hideShowSwitch() { return *hideShowSwitch_; }
    ui::TableView* tableView() const { return tableView_.get(); }

    void savePill();
    void showDeleteSymptomAlert();
    void changeSaveStatus();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfSections(ui::TableView&) override { return pill_ ? 2 : 1; }
    int numberOfRows(ui::TableView&, int section) override { return section == 0 ? 2 : 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44.0; }
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldChangeCharacters(ui::TextField&, ui::TextRange, const std::string&) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    std::string interfaceFile_;
    std::optional<MNPill> pill_;
    std::shared_ptr<ui::TextField> editPillTextField_;
    std::shared_ptr<ui::Switch> hideShowSwitch_;
    std::shared_ptr<ui::View> contentSubview_;
    std::shared_ptr<ui::TableView> tableView_;
    // From the tap on Delete until the store answers.
    bool deleting_ = false;
};
