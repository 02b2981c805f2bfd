/*
 * Declares a screen that is its own table data source and its table, picker and alert delegate, so
 * edits and answers come back to one object. It holds two infos: the one being edited and the one
 * it opened with.
 */
#pragma once
#include "reminders/ReminderAlerts.h"
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "reminders/MNNotificationInfo.h"
#include "views/MNDatePickerView.h"

// The intimacy reminder: its switch and its time, stored on Save.
class TTCIntimateDaysAlertViewController : public ui::ViewController,
                                           public ui::TableViewDataSource,
                                           public ui::TableViewDelegate,
                                           public ui::AlertViewDelegate,
                                           public MNDatePickerViewDelegate {
public:
    // Same values as the shared alert tags; didDismissWithButtonIndex() compares against the limit
    // one.
    static constexpr long kLimitAlertTag = kReminderLimitAlertTag;
    static constexpr long kNotSavedAlertTag = kReminderNotSavedAlertTag;

    explicit TTCIntimateDaysAlertViewController(std::string interfaceFile = "TTCIntimateDaysAlertViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    const NotificationInfo& notificationInfo() const { return notificationInfo_; }
    const NotificationInfo& originalNotificationInfo() const { return originalNotificationInfo_; }
    // Valid only after loadView() has created the table, as the pointer is dereferenced unchecked.
    ui::TableView& tableView() { return *tableView_; }
    // Null until viewDidLoad() has made the label.
    ui::Label* explanationFooterLabel() const { return explanationFooterLabel_.get(); }

    void save();
    void showTimePicker();
    void switchValueChanged(ui::Switch& control);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    // Called with a newly picked date; writes it into the working info and refreshes the time row.
    void datePickerViewDidUpdateToDate(MNDatePickerView&, foundation::Date date) override;
    void datePickerView(MNDatePickerView&, foundation::Date didSaveDate) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    std::string interfaceFile_;
    // The working copy, changed by the switch and the picker and sent by save().
    NotificationInfo notificationInfo_;
    // Set once in the constructor and not updated by a save.
    NotificationInfo originalNotificationInfo_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::Label> explanationFooterLabel_;
    // Bottom safe inset from the latest layout, 0 before the first; showTimePicker() needs it.
    double viewBottomInset_ = 0;
};
