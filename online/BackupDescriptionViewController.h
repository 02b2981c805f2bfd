#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class BackupDescriptionViewController;

class BackupDescriptionViewControllerDelegate : public virtual ui::Object {
public:
    // Answers whether it took over; the default leaves the screen to dismiss itself.
    virtual bool backupDescriptionViewControllerDidFinish(BackupDescriptionViewController&) { return false; }
};

// "Schedule": monthly automatic online backups or manual ones only. A choice is stored at once;
// "Done", shown only when the screen was presented, just closes it.
class BackupDescriptionViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    BackupDescriptionViewController() = default;
    ~BackupDescriptionViewController() override;

    BackupDescriptionViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<BackupDescriptionViewControllerDelegate> d) { delegate_ = d; }
    bool isPush() const { return isPush_; }
    void setIsPush(bool push) { isPush_ = push; }
    std::int32_t scheduleSelected() const { return scheduleSelected_; }
    ui::TableView* backupMessageTableView() const { return backupMessageTableView_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void done();

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    std::optional<double> heightForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForFooter(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> viewForFooter(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // The footer's paragraphs and the height of their text.
    static std::string footerText();
    static double footerTextHeight();

private:
    ui::Weak<BackupDescriptionViewControllerDelegate> delegate_;
    std::shared_ptr<ui::TableView> backupMessageTableView_;
    std::int32_t scheduleSelected_ = 0;
    bool isPush_ = false;
};
