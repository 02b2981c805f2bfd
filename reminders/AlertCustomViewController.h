#pragma once
#include "reminders/ReminderAlerts.h"
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "reminders/MNIntervalTimePickerView.h"
#include "reminders/MNNotificationInfo.h"
#include "views/MNDatePickerView.h"

// Adds, changes or deletes one custom reminder: its text, its frequency and the day and time
// that go with it. Edits stay on the screen until Save; saving always switches the reminder on.
class AlertCustomViewController : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::TextFieldDelegate,
                                  public ui::AlertViewDelegate,
                                  public MNDatePickerViewDelegate,
                                  public MNIntervalTimePickerViewDelegate {
public:
    static constexpr long kLimitAlertTag = kReminderLimitAlertTag;
    static constexpr long kDeleteAlertTag = 301;
    static constexpr long kNotSavedAlertTag = kReminderNotSavedAlertTag;
    // After a change of the text, Save is looked at again this much later.
    static constexpr double kSaveReevaluationDelay = 0.5;

    explicit AlertCustomViewController(std::string interfaceFile = "AlertCustomViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    // The stored reminder to edit, or null for a new one. Before the view loads.
    void setCurrentNotificationInfo(const NotificationInfo& info);
    const NotificationInfo& currentNotificationInfo() const { return currentNotificationInfo_; }
    const NotificationInfo& editedNotificationInfo() const { return editedNotificationInfo_; }
    ui::TextField& alertTextField() { return *alertTextField_; }
    ui::TableView& tbView() { return *tbView_; }
    double viewBottomInset() const { return viewBottomInset_; }

    bool canSave() const;
    void saveNotification();
    void showTimePicker();
    void showWeeklyDatePicker();
    void showMonthlyDatePicker();
    void showEveryXDaysDatePicker();
    void deleteAlert();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;
    bool shouldReturn(ui::TextField&) override;

    void datePickerViewDidUpdateToDate(MNDatePickerView&, foundation::Date date) override;
    void datePickerView(MNDatePickerView&, foundation::Date didSaveDate) override;
    bool intervalTimePickerViewDidSelectDayOfWeek(MNIntervalTimePickerView&, int dayOfWeek, foundation::Date time) override;
    bool intervalTimePickerViewDidSelectDayOfMonth(MNIntervalTimePickerView&, int dayOfMonth, foundation::Date time) override;
    bool intervalTimePickerViewDidSelectDayInterval(MNIntervalTimePickerView&, int dayInterval, foundation::Date time) override;
    void intervalTimePickerViewDidFinish(MNIntervalTimePickerView&) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    void textChanged();
    void updateSaveButton();
    void reloadFrequencyRow(int row);
    std::string detailForRow(int row) const;

    std::string interfaceFile_;
    NotificationInfo currentNotificationInfo_;
    NotificationInfo editedNotificationInfo_;
    std::shared_ptr<ui::TextField> alertTextField_;
    std::shared_ptr<ui::TableView> tbView_;
    double viewBottomInset_ = 0;
};

// The detail of the "Daily" row: the time in the fixed "en_US_POSIX" short style ("7:00 AM").
std::string DailyReminderTimeText(const NotificationInfo& info);
