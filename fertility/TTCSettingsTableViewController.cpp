/*
 * Runs the settings table for Trying to Conceive mode: one section with the mode switch and an
 * introduction, and one with the related settings, four of which open further screens. Flipping
 * the mode switch on goes through turnModeOn, which either enables the mode, refuses with an
 * alert, or asks for a first-time confirmation. Alert answers come back through
 * didDismissWithButtonIndex, which tells them apart by tag. The screen keeps no copy of the
 * settings, so reloading the table is how a switch is put back to the stored value after a refusal
 * or a cancel.
 */
#include "fertility/TTCSettingsTableViewController.h"

#include "fertility/MNTtcService.h"
#include "fertility/TTCLearnMoreViewController.h"
#include "fertility/TTCMethodsTableViewController.h"
#include "fertility/TTCPredictUsingLutealLengthTableViewController.h"
#include "model/SettingKeys.h"
#include "model/TTCMethods.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "reminders/MNNotificationService.h"
#include "reminders/TTCIntimateDaysAlertViewController.h"
#include "reminders/TTCNotificationsTableViewController.h"
#include "views/SettingsTables.h"
#include "views/MNTextHeaderView.h"

using foundation::Localized;

namespace {

// Switch rows and value rows use different cell styles, so each kind has its own reuse identifier;
// sharing one could hand a Default cell to code that fills in a detail label.
constexpr const char* kValueCellID = "TTCSettingsValueID";
constexpr const char* kSwitchCellID = "TTCSettingsSwitchID";

// Sends the same event to both analytics clients, so their counts stay comparable.
void logEvent(const char* event) {
    analytics::AnalyticsClient::first().logEvent(event);
    analytics::AnalyticsClient::second().logEvent(event);
}

} // namespace

void TTCSettingsTableViewController::viewDidLoad() {
    setTitle(Localized("Trying to Conceive"));
    auto table = tableView();
    table->setBackgroundView(nullptr);
    table->setBackgroundColor(ui::Color::groupTableBackground());
    table->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    table->setAlwaysBounceVertical(true);
    // Called for its side effect: it creates headerView_, which the next line passes to the table.
    // Without it the member would still be null on first load.
    headerView();
    table->setTableHeaderView(headerView_);
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // The flag is read once, while the view loads, so setIsPresented has to be called before that
    // for the Done button to appear.
    if (isPresented_)
        navigationItem().setLeftBarButtonItem(
            ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Done, this, &TTCSettingsTableViewController::done));
}

MNTextHeaderView& TTCSettingsTableViewController::headerView() {
    if (!headerView_) {
        headerView_ = std::make_shared<MNTextHeaderView>(
            ui::Rect{0, 0, ApplicationFrameSize().width, 0},
            Localized("Turn on Trying to Conceive Mode to activate special features like daily tips and advanced BBT "
                      "charts to help you get pregnant."),
            ui::Color::gray(), ui::Font::systemFont(15));
    }
    return *headerView_;
}

void TTCSettingsTableViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // Picks up changes made on the pushed screens, such as a new TTC method or a notification
    // switched off, when the user comes back.
    tableView()->reloadData();
}

void TTCSettingsTableViewController::viewWillLayoutSubviews() { KeepRowsBetweenBars(*this, *tableView()); }

// Builds a row for either switch. The tag is what switchValueChanged later uses to tell which
// setting was flipped, so it must be one of the two switch tags.
std::shared_ptr<ui::TableViewCell> TTCSettingsTableViewController::switchCell(const std::string& text, int tag, bool on) {
    auto cell = tableView()->dequeueReusableCell(kSwitchCellID);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kSwitchCellID);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(text);
    auto control = std::make_shared<ui::Switch>();
    control->setTag(tag);
    // Set before the target is attached, so showing the stored value does not count as a change by
    // the user.
    control->setOn(on, false);
    control->addTarget(this, &TTCSettingsTableViewController::switchValueChanged, ui::ControlEvent::ValueChanged);
    cell->setAccessoryView(control);
    return cell;
}

std::shared_ptr<ui::TableViewCell> TTCSettingsTableViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto& ttc = MNTtcService::sharedService();
    // The two switch rows return early. What follows handles row 1 of the first section and rows 0
    // to 3 of the second.
    if (ip.section == 0 && ip.row == 0)
        return switchCell(Localized("Trying to Conceive Mode"), ModeSwitchTag, ttc.enabledTTCMode());
    if (ip.section == 1 && ip.row == 4)
        return switchCell(Localized("Homepage Tips"), HomePageTipsSwitchTag, ttc.ttcHomePageTipsEnabledSettingValue());

    auto cell = table.dequeueReusableCell(kValueCellID);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kValueCellID);
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    auto& text = *cell->textLabel();
    auto& detail = *cell->detailTextLabel();
    // A dequeued cell may last have shown the method summary or the luteal length row, so the font
    // and the detail label are reset before the row is filled.
    text.setFont(ui::Font::systemFont(17));
    detail.setAdjustsFontSizeToFitWidth(false);
    detail.setText("");
    auto& reminders = MNNotificationService::sharedService();
    auto onOff = [](bool on) { return Localized(on ? "On" : "Off"); };
    if (ip.section == 0) {
        text.setText(Localized("About TTC Mode"));
        return cell;
    }
    switch (ip.row) {
    case 0:
        text.setText(Localized("TTC Method"));
        detail.setText(TTCMethods::defaultMethods().enabledMethodsSummary());
        // The summary can name several methods, so it may shrink to half size before it is cut
        // off.
        detail.setAdjustsFontSizeToFitWidth(true);
        detail.setMinimumScaleFactor(0.5);
        break;
    case 1:
        text.setText(Localized("TTC Notifications"));
        detail.setText(onOff(reminders.ttcNotificationsEnabled()));
        break;
    case 2:
        text.setText(Localized("Intimate Days Alert"));
        detail.setText(onOff(reminders.intimacyNotificationEnabled()));
        break;
    // Reached by row 3 only, because row 4 has already returned as a switch row.
    default:
        text.setText(Localized("Predict Periods Using Luteal Length"));
        // The long text would not leave room for the value on narrow screens; elsewhere it
        // shrinks beside the value as far as that size.
        if (table.bounds().width <= 320) text.setFont(ui::Font::systemFont(14));
        text.setAdjustsFontSizeToFitWidth(true);
        text.setMinimumFontSize(14);
        detail.setText(onOff(ttc.ttcPredictPeriodsUsingLutealLengthEnabledSettingValue()));
        break;
    }
    return cell;
}

// The switch rows, 0 in the first section and 4 in the second, match no branch: a tap beside the
// switch just clears the highlight.
void TTCSettingsTableViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section == 0 && ip.row == 1) loadLearnMore();
    else if (ip.section == 1 && ip.row == 0) loadTTCMethods();
    else if (ip.section == 1 && ip.row == 1) loadTTCNotifications();
    else if (ip.section == 1 && ip.row == 2) loadIntimateDaysAlert();
    else if (ip.section == 1 && ip.row == 3) loadPredictUsingLutealLength();
    table.deselectRow(ip, true);
}

// ---- Switches and alerts ----------------------------------------------------------------------

void TTCSettingsTableViewController::switchValueChanged(ui::Switch& control) {
    if (control.tag() == ModeSwitchTag) {
        // Turning the mode on has conditions and may be refused, while turning it off takes effect
        // at once without a question.
        if (control.isOn()) turnModeOn();
        else MNTtcService::sharedService().disableTTC();
    } else if (control.tag() == HomePageTipsSwitchTag) {
        MNTtcService::sharedService().setTTCHomePageTipsEnabled(control.isOn());
    }
}

// Checks the conditions in order and shows at most one alert: someone signed out with Pregnancy
// Mode on is told about signing in first, and meets the pregnancy message only on a later try. The
// user has already moved the switch by now, so each refusal must also put it back.
void TTCSettingsTableViewController::turnModeOn() {
    auto& ttc = MNTtcService::sharedService();
    if (MNAccountService::sharedService().accountStatus() != MNAccountStatusActive) {
        if (disableSigninOption_) showAlert("To turn on TTC Mode, you must be signed in with a Menolia account.", {"OK"}, SignInAlertTag);
        else showAlert("To turn on TTC Mode, you must be signed in with a Menolia account.", {"Cancel", "Sign in"}, SignInAlertTag);
        // The mode is still off in the service, so the rebuilt row shows the switch off again
        // behind the alert.
        tableView()->reloadData();
    } else if (foundation::UserDefaults::standard().boolForKey(PregnancyModeEnabledKey)) {
        // Tag 0 matches neither alert tag, so dismissing this message has no further effect.
        showAlert("To turn on TTC Mode, turn off Pregnancy Mode.", {"OK"}, 0);
        tableView()->reloadData();
    } else if (!ttc.hasEnabledTTC()) {
        // Nothing is enabled or reloaded yet. The switch stays on while the question is open, and
        // the answer in didDismissWithButtonIndex settles it.
        showAlert("You will be receiving a free 7-part email series on how to conceive and other additional TTC "
                  "resources. You can manage your email subscriptions from your Account Settings page.",
                  {"Cancel", "OK"}, FirstTimeAlertTag);
    } else {
        ttc.enableTTC();
        tableView()->reloadData();
    }
}

// The first button becomes the alert's cancel button with index 0 and the others follow in order,
// so in {"Cancel", "Sign in"} the sign-in button is index 1. The list must hold at least one
// entry, since front() is read unconditionally. Message and titles are passed in untranslated and
// looked up here.
void TTCSettingsTableViewController::showAlert(const std::string& message, const std::vector<std::string>& buttons, int tag) {
    std::vector<std::string> others;
    for (size_t i = 1; i < buttons.size(); ++i) others.push_back(Localized(buttons[i]));
    auto alert = std::make_shared<ui::AlertView>("", Localized(message), this, Localized(buttons.front()), others);
    alert->setTag(tag);
    alert->show();
}

void TTCSettingsTableViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() == SignInAlertTag) {
        // With sign-in disabled the alert has only OK, so there is no answer to act on; otherwise
        // only index 1, "Sign in", goes further.
        if (disableSigninOption_ || buttonIndex != 1) return;
        // The delegate is asked to start the login. Without one, the screen pops itself off its
        // navigation stack.
        if (delegate_) sendTtcSettingsTableViewControllerDidRequireLogin();
        else if (auto* nav = navigationController()) nav->popViewController(true);
    } else if (alert.tag() == FirstTimeAlertTag) {
        if (buttonIndex == 1) {
            // Enable first, then reload, so that the rebuilt row reads the new state.
            MNTtcService::sharedService().enableTTC();
            tableView()->reloadData();
            // Logged only for a confirmed first activation; switching the mode on again later goes
            // straight through turnModeOn and logs nothing here.
            logEvent("add_ttcmode");
        } else {
            // Cancel: the mode was never enabled, so reloading moves the switch back to off.
            tableView()->reloadData();
        }
    }
}

void TTCSettingsTableViewController::done() {
    if (delegate_) sendTtcSettingsTableViewControllerDidFinish();
    else dismissViewController(true);
}

// ---- Pushed screens ---------------------------------------------------------------------------

void TTCSettingsTableViewController::loadLearnMore() {
    // Like the other load methods, does nothing when the screen is not inside a navigation
    // controller.
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<TTCLearnMoreViewController>(), true);
}

void TTCSettingsTableViewController::loadTTCMethods() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<TTCMethodsTableViewController>(ui::TableViewStyle::Grouped), true);
}

void TTCSettingsTableViewController::loadTTCNotifications() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<TTCNotificationsTableViewController>(ui::TableViewStyle::Grouped), true);
}

void TTCSettingsTableViewController::loadIntimateDaysAlert() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<TTCIntimateDaysAlertViewController>("TTCIntimateDaysAlertViewController"), true);
}

void TTCSettingsTableViewController::loadPredictUsingLutealLength() {
    if (auto* nav = navigationController())
        nav->pushViewController(
            std::make_shared<TTCPredictUsingLutealLengthTableViewController>(ui::TableViewStyle::Grouped), true);
}

// The delegate is held weakly, so the pointer is checked again here and the message is dropped if
// the delegate is gone.
void TTCSettingsTableViewController::sendTtcSettingsTableViewControllerDidFinish() {
    if (auto* d = delegate_.get()) d->ttcSettingsTableViewControllerDidFinish(*this);
}

void TTCSettingsTableViewController::sendTtcSettingsTableViewControllerDidRequireLogin() {
    if (auto* d = delegate_.get()) d->ttcSettingsTableViewControllerDidRequireLogin(*this);
}
