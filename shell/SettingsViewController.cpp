/*
 * Runs the main settings list, the screens opened from it and the older contacts-sync bar under
 * the table. rowsInSection decides which rows exist, and the table methods look rows up there, so
 * counts, cells and taps agree. A tap goes through didSelectRow to a load method, which pushes a
 * screen; some screens report back through delegate calls that end in the shared account steps. A
 * sync runs from syncData through syncDataToGContacts to one of the two syncManager callbacks.
 * Leaving the list detaches it from the contact manager.
 */
#include "shell/SettingsViewController.h"

#include <cmath>

#include "charts/ReportsViewController.h"
#include "fertility/MNDataHelper.h"
#include "fertility/MNTtcService.h"
#include "fertility/PregnancyModeViewController.h"
#include "health/AppleHealthIntegrationTableViewController.h"
#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "online/BackupRestoreViewController.h"
#include "online/MNAccountService.h"
#include "online/MNCompanionNotifications.h"
#include "partner/DataShareInvitedTableViewController.h"
#include "partner/GContactsAccount.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "reminders/AlertDaysSettingsViewController.h"
#include "reminders/MNNotificationService.h"
#include "shell/FaqViewController.h"
#include "shell/GeneralSettingsViewController.h"
#include "shell/MenoliaAppDelegate.h"
#include "shell/PasscodeViewController.h"
#include "shell/SecurityViewController.h"
#include "shell/SkinSelectViewController.h"
#include "shell/SupportViewController.h"
#include "views/MNBadgeLabel.h"

using foundation::Localized;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Used both when the bar is made and when it is laid out; the table gives up this height plus 24
// points for the status text.
constexpr double kSyncBarHeight = 44;
// cellForRow finds an existing badge by this tag, so no other view inside the account cell may use
// it.
constexpr int kBadgeTag = 9001;

void logToBoth(const char* event) {
    analytics::AnalyticsClient::first().logEvent(event);
    analytics::AnalyticsClient::second().logEvent(event);
}

// The text is the key passed to Localized and the icon is an image name. Both point to string
// literals, so copies of the struct stay valid.
struct RowLook {
    const char* text;
    const char* icon;
};

// The switch has no default case, so a new Row needs its own entry; a value without one falls
// through to an empty text and icon.
RowLook lookOf(SettingsViewController::Row row) {
    using R = SettingsViewController::Row;
    switch (row) {
    case R::Account: return {"Account", "account"};
    case R::General: return {"General", "general"};
    case R::Appearance: return {"Appearance", "appearance"};
    case R::Notifications: return {"Notifications", "notifications"};
    case R::Reports: return {"Reports", "reports"};
    case R::DataShare: return {"Data Share with Partner", "datasharesetting"};
    case R::Security: return {"Security", "security"};
    case R::AppleHealth: return {"Apple Health", "healthkit"};
    case R::Faq: return {"FAQ", "FAQ"};
    case R::Support: return {"Support", "support"};
    case R::TryingToConceive: return {"Trying to Conceive", "ttc"};
    case R::Pregnancy: return {"Pregnancy", "pregnancy"};
    }
    return {"", ""};
}

MNAccountService& account() { return MNAccountService::sharedService(); }

} // namespace

SettingsViewController::SettingsViewController(std::string interfaceFile) : interfaceFile_(std::move(interfaceFile)) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The tokens end with the list; the weak reference guards a message in flight.
    ui::Weak<SettingsViewController> self(this);
    invitationSentObserver_ = center.addObserver(MNCompanionInvitationSentNotification, [self](const auto&) {
        if (auto* list = self.get()) list->companionInvitationSent();
    });
    // The status can change before the view is loaded, which is why updateUI tests the table
    // pointer first.
    statusObserver_ = center.addObserver(MNAccountStatusChangedNotification, [self](const auto&) {
        if (auto* list = self.get()) list->updateUI();
    });
}

// Builds the views in code. Subviews are drawn in the order they are added, so the button must
// follow its picture. The frames of the bar parts are only starting values; viewWillLayoutSubviews
// sets their real places.
void SettingsViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::applicationFrame());
    root->setBackgroundColor(ui::Color::groupTableBackground());
    settingsTableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
    settingsTableView_->setDataSource(this);
    settingsTableView_->setDelegate(this);
    root->addSubview(settingsTableView_);

    // The contacts-sync bar under the table: background picture, button over it, the status
    // text and the spinner.
    syncImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, root->bounds().width, kSyncBarHeight});
    syncImageView_->setImage(ui::Image::named("sync bar.png"));
    root->addSubview(syncImageView_);
    syncButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, root->bounds().width, kSyncBarHeight});
    syncButton_->setTitle(Localized("Sync"));
    syncButton_->setTitleColor(ui::Color::whiteColor());
    syncButton_->addTarget(this, &SettingsViewController::syncData, ui::ControlEvent::TouchUpInside);
    root->addSubview(syncButton_);
    lastSyncMessageLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, root->bounds().width, 20}, "");
    lastSyncMessageLabel_->setTextAlignment(ui::TextAlignment::Center);
    lastSyncMessageLabel_->setFont(ui::Font::systemFont(12));
    lastSyncMessageLabel_->setTextColor(ui::Color::rgb(109, 109, 114));
    root->addSubview(lastSyncMessageLabel_);
    progressIndi_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
    root->addSubview(progressIndi_);
    setView(root);
}

void SettingsViewController::viewDidLoad() {
    if (!hideHomeAction_)
        navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
            Localized("Home"), ui::BarButtonItemStyle::Bordered, this, &SettingsViewController::cancel));
    setTitle(Localized("Settings"));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // rowsInSection reads this flag to decide on the Apple Health row. It starts the screen's life
    // fixed here and is not asked again when the list reappears.
    supportsHealthKitIntegration_ = healthstore::HealthStore::isHealthDataAvailable();
    // Automatic insets are off because viewWillLayoutSubviews already starts the table frame below
    // the top guide.
    settingsTableView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    settingsTableView_->setAlwaysBounceVertical(true);
    updateSyncButton();
}

void SettingsViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(false);
    // The On and Off texts and the account badge are read while cells are built, so a reload on
    // each return picks up what a pushed screen has changed.
    settingsTableView_->reloadData();
}

void SettingsViewController::viewDidAppear(bool) {
    if (auto* app = MenoliaAppDelegate::shared()) app->setCurrentNavController(navigationController());
    // Reads the stored date again, which also clears a "Syncing..." text left from a sync that was
    // cut off by leaving the list.
    lastSyncMessageLabel_->setText(lastSyncText());
    updateSyncButton();
}

void SettingsViewController::viewWillDisappear(bool) {
    // A push still running reports to nobody; a later tap may start a new one.
    if (auto* app = MenoliaAppDelegate::shared()) {
        if (auto& manager = app->contactManager()) {
            manager->setDelegate(nullptr);
            manager->setSyncing(false);
        }
    }
    // With the delegate cleared, no push callback will come to stop the spinner, so it is stopped
    // here.
    progressIndi_->stopAnimating();
}

// Splits the height between the table and, when shown, the sync bar. For a view 667 high with a
// top guide of 64, the table gets 667 - 64 - 68 = 535 and ends at 599; the text starts at 601 and
// the bar fills 623 to 667. With the bar hidden the table gets 603.
void SettingsViewController::viewWillLayoutSubviews() {
    const ui::Rect b = view()->bounds();
    const double top = topLayoutGuideLength();
    // The button's hidden flag stands for the whole bar, since updateSyncButton hides the picture,
    // button and text together.
    const bool bar = !syncButton_->isHidden();
    const double tableHeight = b.height - top - (bar ? kSyncBarHeight + 24 : 0);
    settingsTableView_->setFrame({0, top, b.width, tableHeight});
    const double barTop = top + tableHeight;
    lastSyncMessageLabel_->setFrame({0, barTop + 2, b.width, 20});
    syncImageView_->setFrame({0, barTop + 24, b.width, kSyncBarHeight});
    syncButton_->setFrame({0, barTop + 24, b.width, kSyncBarHeight});
    // Half of the 24 points left over by a 20-point spinner goes above it, which centres it in the
    // 44-point bar.
    progressIndi_->setFrame({20, barTop + 24 + (kSyncBarHeight - 20) / 2, 20, 20});
}

// Writes the defaults out, then closes the whole navigation stack if there is one, or just this
// controller if it was presented alone.
void SettingsViewController::cancel() {
    defaults().synchronize();
    if (auto* nav = navigationController()) nav->dismissViewController(true);
    else dismissViewController(true);
}

// ---- Rows --------------------------------------------------------------------------------------

std::vector<SettingsViewController::Row> SettingsViewController::rowsInSection(int section) const {
    // Row numbers shift with the locale and the device, so code must compare Row values and not
    // indexes. In English, Security is row 5 of section 1; in other languages it is row 4, because
    // Data Share is left out. The section has 9 rows with both optional ones and 7 with neither.
    const bool english = IsEnglishLocale();
    switch (section) {
    case 0: return {Row::Account};
    case 1: {
        std::vector<Row> rows{Row::General, Row::Appearance, Row::Notifications, Row::Reports};
        if (english) rows.push_back(Row::DataShare);
        rows.push_back(Row::Security);
        if (supportsHealthKitIntegration_) rows.push_back(Row::AppleHealth);
        rows.push_back(Row::Faq);
        rows.push_back(Row::Support);
        return rows;
    }
    case 2:
        if (english) return {Row::TryingToConceive, Row::Pregnancy};
        return {Row::Pregnancy};
    default: return {};
    }
}

int SettingsViewController::numberOfRows(ui::TableView&, int section) {
    return static_cast<int>(rowsInSection(section).size());
}

std::optional<std::string> SettingsViewController::titleForHeader(ui::TableView&, int section) {
    if (section == 2) return Localized("Modes");
    return std::nullopt;
}

std::shared_ptr<ui::TableViewCell> SettingsViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    const auto rows = rowsInSection(ip.section);
    // An index outside the current rows gives no cell; the check also protects the cast to size_t
    // from a negative row.
    if (ip.row < 0 || ip.row >= static_cast<int>(rows.size())) return nullptr;
    const Row row = rows[static_cast<size_t>(ip.row)];

    // Empty means the row has no state text. Below, testing onOff asks whether there is a state,
    // and *onOff asks which one.
    std::optional<bool> onOff;
    switch (row) {
    case Row::Notifications: {
        auto& service = MNNotificationService::sharedService();
        // The row says On if either kind of notification is enabled, and Off only when both are
        // disabled.
        onOff = service.pfoNotificationsEnabled() || service.customNotificationsEnabled();
        break;
    }
    case Row::Security: onOff = defaults().boolForKey(PasscodeEnabledKey); break;
    case Row::TryingToConceive: onOff = MNTtcService::sharedService().enabledTTCMode(); break;
    case Row::Pregnancy: onOff = defaults().boolForKey(PregnancyModeEnabledKey); break;
    default: break;
    }

    // A reused cell keeps its style, so rows with a state text have their own identifier and
    // always get a Value1 cell with a detail label. The account row has its own too, so its badge
    // cannot turn up in another row.
    const char* identifier = row == Row::Account ? "AccountCell" : onOff ? "DetailCell" : "SettingCell";
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(
            onOff ? ui::TableViewCellStyle::Value1 : ui::TableViewCellStyle::Default, identifier);
    const RowLook look = lookOf(row);
    cell->textLabel()->setText(Localized(look.text));
    cell->imageView()->setImage(ui::Image::named(look.icon));
    if (onOff) cell->detailTextLabel()->setText(Localized(*onOff ? "On" : "Off"));
    cell->setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    // Clears a spinner that a reused cell may still carry from the Data Share row.
    cell->setAccessoryView(nullptr);

    // The spinner shows that a login is running; didSelectRow ignores taps on this row for the
    // same time.
    if (row == Row::DataShare && account().accountStatus() == MNAccountStatusLoggingIn) {
        auto spinner = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
        spinner->startAnimating();
        cell->setAccessoryView(spinner);
    }

    if (row == Row::Account) {
        // A reused account cell already has its badge, so one is made only when the tag lookup
        // finds none; otherwise badges would pile up.
        auto* badge = dynamic_cast<MNBadgeLabel*>(cell->viewWithTag(kBadgeTag).get());
        if (!badge) {
            auto made = std::make_shared<MNBadgeLabel>(ui::Rect{0, 0, 20, 20});
            made->setTag(kBadgeTag);
            made->setText("1");
            // The label is sized to its text before its frame is read below, because the position
            // depends on its width and height.
            made->resize();
            cell->contentView().addSubview(made);
            // The bare pointer is used after made goes out of scope, so it relies on the content
            // view to keep the label alive.
            badge = made.get();
        }
        const ui::Rect f = badge->frame();
        // Places the badge from the right edge, leaving room for the disclosure arrow. A table 375
        // wide, a badge 20 wide and a separator inset of 15 give x = 375 - 20 - 15 - 25 = 315.
        const double x = table.bounds().width - f.width - cell->separatorInset().left - 25;
        // Centres the badge and rounds to a whole point: row height 45 and badge height 20 give
        // 12.5, which becomes 13.
        const double y = std::round((table.rowHeight() - f.height) / 2);
        badge->setFrame({x, y, f.width, f.height});
        // Set on each call, since a reused badge keeps its last hidden state.
        badge->setHidden(!MNDataHelper::shouldShowNoAccountAlert());
    }
    return cell;
}

// Looks the tapped row up in the same list that cellForRow uses. Each case leaves the switch with
// break, so the row is deselected at the end even when the tap opens nothing.
void SettingsViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    const auto rows = rowsInSection(ip.section);
    if (ip.row < 0 || ip.row >= static_cast<int>(rows.size())) return;
    switch (rows[static_cast<size_t>(ip.row)]) {
    case Row::Account: {
        const auto status = account().accountStatus();
        // A login in progress counts as logged out if that was the state before it, so the user
        // gets account setup. A login that began from another state goes to the account screen.
        if (status == MNAccountStatusLoggedOut ||
            (status == MNAccountStatusLoggingIn && account().lastAccountStatus() == MNAccountStatusLoggedOut))
            loadAccountSetupAlertVC();
        else
            loadAccountVCAnimated(true);
        break;
    }
    case Row::General: loadGeneralVC(); break;
    case Row::Appearance: loadAppearanceSetting(); break;
    case Row::Notifications: loadNotificationsVC(); break;
    case Row::Reports: loadReportsVC(); break;
    case Row::DataShare: {
        const auto status = account().accountStatus();
        // Until the login ends it is not known which of the two partner screens fits, so the tap
        // does nothing.
        if (status == MNAccountStatusLoggingIn) break;
        const auto companion = account().companionInfo();
        // The invited screen needs an active account and companion info with a status other than
        // 0; otherwise the invite screen opens.
        if (status == MNAccountStatusActive && companion && companion->status != 0) loadDataShareInvitedVC();
        else loadDataShareInviteVC();
        break;
    }
    case Row::Security: loadSecuritySetting(); break;
    case Row::AppleHealth: loadAppleHealthIntegrationVC(); break;
    case Row::Faq: loadFaqVC(); break;
    case Row::Support: loadSupportVC(); break;
    case Row::TryingToConceive: loadTTCSettingsVC(); break;
    case Row::Pregnancy: loadPregnancyModeVC(); break;
    }
    table.deselectRow(ip, true);
}

// ---- Screens -----------------------------------------------------------------------------------

void SettingsViewController::push(const std::shared_ptr<ui::ViewController>& screen, bool animated) {
    // Outside a navigation controller there is nowhere to push, so the screen is simply dropped.
    if (auto* nav = navigationController()) nav->pushViewController(screen, animated);
}

// accountSetupDidFinish passes false here, so that replacing the setup screen shows no extra
// movement.
void SettingsViewController::loadAccountVCAnimated(bool animated) {
    analytics::AnalyticsClient::first().logEvent("view_settings_backup");
    push(std::make_shared<BackupRestoreViewController>("BackupRestoreViewController"), animated);
}

// As the delegate, the list learns how the sign-in ended through the settingsAccountSetup
// callbacks below.
void SettingsViewController::loadSignInVC() {
    auto screen = std::make_shared<MNSettingsAccountSetupTableViewController>(ui::TableViewStyle::Grouped);
    screen->setDelegate(this);
    push(screen);
}

// Its two results come back through the accountSetupAlert callbacks, which share their steps with
// the sign-in screen.
void SettingsViewController::loadAccountSetupAlertVC() {
    auto screen = std::make_shared<MNAccountSetupAlertTableViewController>(ui::TableViewStyle::Grouped);
    screen->setDelegate(this);
    push(screen);
}

void SettingsViewController::loadGeneralVC() {
    push(std::make_shared<GeneralSettingsViewController>(ui::TableViewStyle::Grouped));
}

void SettingsViewController::loadAppearanceSetting() {
    logToBoth("view_settings_selectskin");
    push(std::make_shared<SkinSelectViewController>());
}

void SettingsViewController::loadNotificationsVC() {
    push(std::make_shared<AlertDaysSettingsViewController>("AlertDaysSettingsViewController"));
}

void SettingsViewController::loadReportsVC() {
    push(std::make_shared<ReportsViewController>(ui::TableViewStyle::Grouped));
}

void SettingsViewController::loadSecuritySetting() { push(std::make_shared<SecurityViewController>()); }

void SettingsViewController::loadPregnancyModeVC() {
    push(std::make_shared<PregnancyModeViewController>("PregnancyModeViewController"));
}

void SettingsViewController::loadFaqVC() {
    logToBoth("view_settings_supportfaq");
    push(std::make_shared<FaqViewController>(ui::TableViewStyle::Grouped));
}

void SettingsViewController::loadSupportVC() {
    push(std::make_shared<SupportViewController>("SupportViewController"));
}

void SettingsViewController::loadTTCSettingsVC() {
    auto screen = std::make_shared<TTCSettingsTableViewController>(ui::TableViewStyle::Grouped);
    // If the screen needs an account it calls back, and signInRequired replaces it with a sign-in
    // or account screen.
    screen->setDelegate(this);
    push(screen);
}

void SettingsViewController::loadAppleHealthIntegrationVC() {
    push(std::make_shared<AppleHealthIntegrationTableViewController>(ui::TableViewStyle::Grouped));
}

void SettingsViewController::loadDataShareInviteVC() {
    auto screen = std::make_shared<DataShareInviteTableViewController>(ui::TableViewStyle::Grouped);
    // The delegate is for the login request only; a sent invitation arrives as a notification,
    // handled by companionInvitationSent.
    screen->setDelegate(this);
    push(screen);
}

void SettingsViewController::loadDataShareInvitedVC() {
    push(std::make_shared<DataShareInvitedTableViewController>(ui::TableViewStyle::Grouped));
}

// ---- Account and partner steps ----------------------------------------------------------------

void SettingsViewController::accountSetupDidFinish() {
    auto* nav = navigationController();
    if (!nav) return;
    // In companion mode the whole settings stack closes after setup, and the account screen is not
    // opened.
    if (MNApplicationConfiguration::isCompanionMode()) {
        nav->dismissViewController(true);
        return;
    }
    // Both steps run without animation, so the account screen takes the place of the setup screen
    // and Back leads to the list.
    nav->popViewController(false);
    loadAccountVCAnimated(false);
}

// Closes settings first and posts the declined message from the completion, so observers act once
// the screens have gone.
void SettingsViewController::accountSetupDidDeclineInvitation() {
    auto* nav = navigationController();
    if (!nav) return;
    ui::Weak<SettingsViewController> self(this);
    nav->dismissViewController(false, [self] {
        // The pointer is read when the completion runs. If the list is gone by then, the message
        // carries a null list pointer, which an observer must allow for.
        foundation::NotificationCenter::defaultCenter().post(MNCompanionDeclinedNotification, nullptr,
                                                             std::any(self.get()));
    });
}

void SettingsViewController::signInRequired() {
    // Removes the screen that asked for the login, so Back from the next one returns to the list.
    if (auto* nav = navigationController()) nav->popViewController(false);
    // Only a logged-out account gets the sign-in screen; in the other states, a running login
    // included, the account screen opens.
    if (account().accountStatus() == MNAccountStatusLoggedOut) loadSignInVC();
    else loadAccountVCAnimated(true);
}

// This and the callbacks below only forward, so that both setup screens share one finish and one
// decline step, and both screens that need a login share signInRequired.
void SettingsViewController::accountSetupAlertTableViewControllerDidFinish(MNAccountSetupAlertTableViewController&) {
    accountSetupDidFinish();
}
void SettingsViewController::accountSetupAlertTableViewControllerDidDeclineInvitation(
    MNAccountSetupAlertTableViewController&) {
    accountSetupDidDeclineInvitation();
}
void SettingsViewController::settingsAccountSetupTableViewControllerDidFinish(
    MNSettingsAccountSetupTableViewController&) {
    accountSetupDidFinish();
}
void SettingsViewController::settingsAccountSetupTableViewControllerDidDeclineInvitation(
    MNSettingsAccountSetupTableViewController&) {
    accountSetupDidDeclineInvitation();
}
void SettingsViewController::ttcSettingsTableViewControllerDidRequireLogin(TTCSettingsTableViewController&) {
    signInRequired();
}
void SettingsViewController::dataShareInviteTableViewControllerDidRequireLogin(DataShareInviteTableViewController&) {
    signInRequired();
}

// Pushes onto the current stack without popping anything first.
void SettingsViewController::companionInvitationSent() { loadDataShareInvitedVC(); }

void SettingsViewController::updateUI() {
    // Section 1 holds the Data Share row, whose spinner depends on the account status. The account
    // badge in section 0 is not redrawn here but by the reload in viewWillAppear.
    if (settingsTableView_) settingsTableView_->reloadSections({1}, ui::TableViewRowAnimation::None);
}

// ---- Older contacts sync -----------------------------------------------------------------------

std::string SettingsViewController::lastSyncText() const {
    // The stored value is the finished date text written by syncManagerDidPush, so it is shown as
    // it is and never parsed. An empty one reads as "None".
    const std::string last = defaults().stringForKey(LastSyncDateKey);
    if (last.empty()) return Localized("Last Sync") + ": None";
    return Localized("Last Sync") + ": " + last;
}

// Brings the bar in line with the stored options. It shows only when the sync option is on and the
// push/pull value is 0; either one alone is not enough.
void SettingsViewController::updateSyncButton() {
    if (!syncButton_) return;
    syncButton_->setEnabled(true);
    const bool shown = defaults().boolForKey(SyncOptionKey) && defaults().integerForKey(CompanionPushPullKey) == 0;
    syncButton_->setHidden(!shown);
    syncImageView_->setHidden(!shown);
    // Puts the normal picture back after syncData has swapped in the pressed one.
    if (shown) syncImageView_->setImage(ui::Image::named("sync bar.png"));
    lastSyncMessageLabel_->setHidden(!shown);
    // The table height depends on whether the bar shows, so a change of visibility needs a new
    // layout pass.
    if (view()) view()->setNeedsLayout();
}

// Handles the tap on the sync bar: shows the pressed picture, then leaves the work to
// syncDataToGContacts.
void SettingsViewController::syncData() {
    auto* app = MenoliaAppDelegate::shared();
    // A push already running makes a second tap do nothing. A missing contact manager passes this
    // test and is caught in syncDataToGContacts.
    if (!app || (app->contactManager() && app->contactManager()->isSyncing())) return;
    syncImageView_->setImage(ui::Image::named("syncpressedbar.png"));
    ui::Weak<SettingsViewController> self(this);
    // The short delay lets the run loop draw the pressed picture before the work starts. The weak
    // reference covers a list that is closed in the meantime.
    foundation::dispatchAfter(0.1, [self] {
        if (auto* list = self.get()) list->syncDataToGContacts();
    });
}

void SettingsViewController::syncDataToGContacts() {
    ui::Weak<SettingsViewController> self(this);
    // Scheduled before the checks below, so the normal picture comes back about 0.2 seconds after
    // the tap even when the method returns early.
    foundation::dispatchAfter(0.1, [self] {
        if (auto* list = self.get()) list->updateSyncButton();
    });
    if (!IsInternetReachable()) {
        std::make_shared<ui::AlertView>("", "No internet connection.", nullptr, "OK", std::vector<std::string>{})
            ->show();
        return;
    }
    auto* app = MenoliaAppDelegate::shared();
    if (!app || !app->contactManager()) return;
    // Hands the list over as the receiver of the result, which arrives in syncManagerDidPush or
    // syncManagerDidFailToPush. Each of them stops the spinner and replaces the text set below.
    app->contactManager()->pushRecordsOfThisDevice(this);
    progressIndi_->startAnimating();
    lastSyncMessageLabel_->setText(Localized("Syncing..."));
}

// Clears the syncing flag first, since syncData turns taps away while it is set.
void SettingsViewController::syncManagerDidPush(GContactsSyncManager&) {
    if (auto* app = MenoliaAppDelegate::shared())
        if (auto& manager = app->contactManager()) manager->setSyncing(false);
    const foundation::DateFormatter formatter(foundation::DateFormatter::Style::Short,
                                              foundation::DateFormatter::Style::Short);
    // The date is stored as text in the short style of the moment, so a later change of locale
    // does not alter it until the next sync.
    defaults().setString(LastSyncDateKey, formatter.stringFromDate(foundation::Clock::now()));
    progressIndi_->stopAnimating();
    lastSyncMessageLabel_->setText(lastSyncText());
}

// Ends the sync as a success does, but leaves the stored date alone.
void SettingsViewController::syncManagerDidFailToPush(GContactsSyncManager&, const foundation::Error&) {
    if (auto* app = MenoliaAppDelegate::shared())
        if (auto& manager = app->contactManager()) manager->setSyncing(false);
    progressIndi_->stopAnimating();
    // Replaces "Syncing..." with the date of the last push that worked, or "None" if there has
    // been none.
    lastSyncMessageLabel_->setText(lastSyncText());
    std::make_shared<ui::AlertView>(
        Localized("Sync Error"),
        Localized("There was a problem syncing your data. Please verify username and password if correct."), nullptr,
        Localized("OK"), std::vector<std::string>{})
        ->show();
}
