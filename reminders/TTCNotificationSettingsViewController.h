#pragma once
#include "reminders/ReminderAlerts.h"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/TTCMethods.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "reminders/MNNotificationInfo.h"
#include "views/MNDatePickerView.h"
#include "views/MNValuePickerView.h"

// The settings of one TTC reminder: a method's (kind 2), the pregnancy test's (3) or the
// fertility medicine's (4). The switch and the values change a working copy; Save stores it,
// and a refusal puts the screen back to what it opened with.
class TTCNotificationSettingsViewController : public ui::ViewController,
                                              public ui::TableViewDataSource,
                                              public ui::TableViewDelegate,
                                              public ui::AlertViewDelegate,
                                              public MNValuePickerViewDelegate,
                                              public MNDatePickerViewDelegate {
public:
    static constexpr long kLimitAlertTag = kReminderLimitAlertTag;
    static constexpr long kNotSavedAlertTag = kReminderNotSavedAlertTag;
    enum class Layout { Range, OneTime, Pregnancy };

    explicit TTCNotificationSettingsViewController(std::string interfaceFile = "TTCNotificationSettingsViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    // 2, 3 or 4; for 3 and 4 also reads the reminder's info.
    void setNotificationType(std::uint64_t type);
    // After setNotificationType(2): the method whose reminder this is.
    void setTtcMethod(const TTCMethod& method);

    std::uint64_t notificationType() const { return notificationType_; }
    const std::optional<TTCMethod>& ttcMethod() const { return ttcMethod_; }
    const NotificationInfo& notificationInfo() const { return notificationInfo_; }
    const NotificationInfo& originalNotificationInfo() const { return originalNotificationInfo_; }
    int totalCDs() const { return totalCDs_; }
    Layout layout() const;
    const std::vector<std::string>& alertStartDays();
    const std::vector<std::string>& alertEndDays();
    const std::vector<std::string>& alertDaysPastOvulation();
    ui::TableView& tableView() { return *tableView_; }
    ui::Label* explanationFooterLabel() const { return explanationFooterLabel_.get(); }
    double viewBottomInset() const { return viewBottomInset_; }

    bool canSave() const;
    void save();
    void switchValueChanged(ui::Switch& control);
    void showTimePicker();
    void showDateTimePicker();
    void showValuePickerWithValues(std::vector<std::string> values, int selectedIndex, const std::string& context);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    void valuePickerView(MNValuePickerView& panel, int didSelectIndex) override;
    void valuePickerViewDidFinish(MNValuePickerView&) override;
    void datePickerViewDidUpdateToDate(MNDatePickerView&, foundation::Date date) override;
    void datePickerView(MNDatePickerView&, foundation::Date didSaveDate) override;
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

    // Where a stored value shows in its list; a value outside the list shows its nearest entry.
    int startDayIndex() ;
    int endDayIndex();
    int daysPastOvulationIndex();

private:
    void adjustTotalCDsBasedOnGivenNotificationParameters();
    std::string switchRowText() const;
    void updateSaveButton();
    void reloadRow(int row);

    std::string interfaceFile_;
    std::uint64_t notificationType_ = 2;
    std::optional<TTCMethod> ttcMethod_;
    NotificationInfo notificationInfo_;
    NotificationInfo originalNotificationInfo_;
    int totalCDs_ = 28;
    std::vector<std::string> alertStartDays_, alertEndDays_, alertDaysPastOvulation_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> footerView_;
    std::shared_ptr<ui::Label> explanationFooterLabel_;
    double viewBottomInset_ = 0;
};

// A grey paragraph under a settings table: system 15, up to 1000 lines, x 20, as wide as the
// table less 40 and as high as the text needs, in a clear footer as wide as the table.
void LayoutExplanationFooter(ui::TableView& table, ui::View& footer, ui::Label& label);
std::shared_ptr<ui::Label> MakeExplanationFooterLabel(const std::string& text);
