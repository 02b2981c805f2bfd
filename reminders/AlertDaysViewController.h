#pragma once
#include "reminders/ReminderAlerts.h"
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "reminders/MNNotificationInfo.h"
#include "views/MNDatePickerView.h"

// The alert screen of one kind (period, fertility or ovulation): six rows, one reminder each
// for 0 to 5 days before the predicted day. A row tap switches its reminder and saves it at
// once; the detail button opens the time panel, whose Done saves the new time.
class AlertDaysViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::AlertViewDelegate,
                                public MNDatePickerViewDelegate {
public:
    static constexpr long kLimitAlertTag = kReminderLimitAlertTag;
    static constexpr long kNotSavedAlertTag = kReminderNotSavedAlertTag;

    // Made and ended out of line: the reminders are JSON values, complete only in the source.
    explicit AlertDaysViewController(std::string interfaceFile = "AlertDaysViewController");
    ~AlertDaysViewController() override;
    const std::string& interfaceFile() const { return interfaceFile_; }

    // 0 period, 1 fertility, 2 ovulation; reads the six reminders of the kind.
    void setAlertType(int alertType);
    int alertType() const { return alertType_; }
    const std::vector<NotificationInfo>& notificationInfos() const { return notificationInfos_; }
    int selectedRow() const { return selectedRow_; }
    double viewBottomInset() const { return viewBottomInset_; }
    ui::TableView& tbView() { return *tbView_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    int numberOfRows(ui::TableView&, int) override { return 6; }
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    void accessoryButtonTapped(ui::TableView&, ui::IndexPath indexPath) override;

    void showTimePicker();
    void datePickerViewDidUpdateToDate(MNDatePickerView&, foundation::Date date) override;
    void datePickerView(MNDatePickerView&, foundation::Date didSaveDate) override;
    // Saves the selected row's reminder; false when it was not accepted (an alert then says why).
    bool saveNotification();
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    std::string key() const;
    NotificationInfo storedOrDefaultInfo(int daysBefore) const;
    void setupNotificationInfos();
    void reloadSelectedRow();

    std::string interfaceFile_;
    int alertType_ = 0;
    std::vector<NotificationInfo> notificationInfos_;
    int selectedRow_ = 0;
    double viewBottomInset_ = 0;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::TableView> tbView_;
};

// "7:00 AM": a reminder's time in the device's short time style.
std::string ReminderTimeText(const NotificationInfo& info);
// The picture of a chosen reminder row.
std::shared_ptr<ui::ImageView> ReminderCheckmarkView();
