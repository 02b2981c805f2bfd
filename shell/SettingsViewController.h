/*
 * Declares the controller of a settings list that acts as its own table's data source and delegate
 * and also receives callbacks from the screens and the sync manager it works with. A tap arrives
 * as an index path, and rowsInSection relates a section to Row values, so a position gets its
 * meaning from that vector. The load methods stand for the destinations, with push as the private
 * helper that takes a screen. Results come back through the delegate overrides and the two
 * observer tokens. The sync button, image, label and progress indicator form a separate group
 * beside the table, with the sync methods and the push callbacks.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "fertility/TTCSettingsTableViewController.h"
#include "online/MNAccountSetupAlertTableViewController.h"
#include "online/MNSettingsAccountSetupTableViewController.h"
#include "partner/DataShareInviteTableViewController.h"
#include "partner/GContactsSyncManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// Written after a successful contacts-sync push: the short date and time, as text.
inline constexpr const char* LastSyncDateKey = "LastSyncDateKey";

// The main settings list: the account, the general settings and the screens of the other parts
// of the application, the modes, and the older contacts-sync button under the table.
class SettingsViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public TTCSettingsTableViewControllerDelegate,
                               public DataShareInviteTableViewControllerDelegate,
                               public MNSettingsAccountSetupTableViewControllerDelegate,
                               public MNAccountSetupAlertTableViewControllerDelegate,
                               public GContactsSyncManagerDelegate {
public:
    // Callable without an argument, so it also serves as the default constructor; explicit keeps a
    // plain string from silently turning into a screen.
    explicit SettingsViewController(std::string interfaceFile = "SettingsViewController");
    const std::string& interfaceFile() const { return interfaceFile_; }

    // Set before the view loads: the note editors push the list without "Home".
    bool hideHomeAction() const { return hideHomeAction_; }
    // Stores the flag and nothing more: no reload happens here, so a list already on screen does
    // not change by this call.
    void setHideHomeAction(bool on) { hideHomeAction_ = on; }
    bool supportsHealthKitIntegration() const { return supportsHealthKitIntegration_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void cancel();
    void syncData();
    void syncDataToGContacts();
    void updateSyncButton();
    // The sync manager reports the outcome of a push through one of these two callbacks, so
    // interface state changed when a sync starts has to be restored in both.
    void syncManagerDidPush(GContactsSyncManager&) override;
    void syncManagerDidFailToPush(GContactsSyncManager&, const foundation::Error&) override;

    void updateUI();
    void companionInvitationSent();

    void loadAccountVCAnimated(bool animated);
    void loadSignInVC();
    void loadAccountSetupAlertVC();
    void loadGeneralVC();
    void loadAppearanceSetting();
    void loadNotificationsVC();
    void loadReportsVC();
    void loadSecuritySetting();
    void loadPregnancyModeVC();
    void loadFaqVC();
    void loadSupportVC();
    void loadTTCSettingsVC();
    void loadAppleHealthIntegrationVC();
    void loadDataShareInviteVC();
    void loadDataShareInvitedVC();

    // The two account setup screens have separate delegate interfaces but the same two outcomes,
    // finished or declined. The private accountSetupDidFinish and accountSetupDidDeclineInvitation
    // take no screen argument, so they do not depend on which screen reported.
    void accountSetupAlertTableViewControllerDidFinish(MNAccountSetupAlertTableViewController&) override;
    void accountSetupAlertTableViewControllerDidDeclineInvitation(MNAccountSetupAlertTableViewController&) override;
    void settingsAccountSetupTableViewControllerDidFinish(MNSettingsAccountSetupTableViewController&) override;
    void settingsAccountSetupTableViewControllerDidDeclineInvitation(MNSettingsAccountSetupTableViewController&) override;
    // Empty on purpose: finishing these settings changes nothing in this controller, unlike the
    // login request below.
    void ttcSettingsTableViewControllerDidFinish(TTCSettingsTableViewController&) override {}
    void ttcSettingsTableViewControllerDidRequireLogin(TTCSettingsTableViewController&) override;
    void dataShareInviteTableViewControllerDidRequireLogin(DataShareInviteTableViewController&) override;

    std::shared_ptr<ui::TableView> settingsTableView() const { return settingsTableView_; }
    // These raw pointers are borrowed from the shared members: they are null while the member is
    // unset and must not be deleted or kept beyond it. The table accessor above hands out shared
    // ownership instead.
    ui::Button* syncButton() const { return syncButton_.get(); }
    ui::ImageView* syncImageView() const { return syncImageView_.get(); }
    ui::Label* lastSyncMessageLabel() const { return lastSyncMessageLabel_.get(); }
    ui::ActivityIndicator* progressIndi() const { return progressIndi_.get(); }

    // Section indexes run from 0 to 2; a new section needs this number and rowsInSection changed
    // together.
    int numberOfSections(ui::TableView&) override { return 3; }
    int numberOfRows(ui::TableView&, int section) override;
    std::optional<std::string> titleForHeader(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView&, ui::IndexPath indexPath) override;

    // Names a row by meaning, not by position. Being a scoped enum it does not convert to or from
    // an index path's row; if a section's vector were {Faq, Support}, row 1 would be Support.
    enum class Row {
        Account, General, Appearance, Notifications, Reports, DataShare, Security, AppleHealth, Faq, Support,
        TryingToConceive, Pregnancy
    };
    // The rows shown in a section, in order.
    std::vector<Row> rowsInSection(int section) const;

private:
    void push(const std::shared_ptr<ui::ViewController>& screen, bool animated = true);
    void accountSetupDidFinish();
    void accountSetupDidDeclineInvitation();
    void signInRequired();
    std::string lastSyncText() const;

    std::string interfaceFile_;
    bool hideHomeAction_ = false;
    // Readable from outside but without a setter, so other classes cannot switch it.
    bool supportsHealthKitIntegration_ = false;
    // The views start out null and stay so until they are built; code that can run earlier has to
    // check them.
    std::shared_ptr<ui::TableView> settingsTableView_;
    std::shared_ptr<ui::Button> syncButton_;
    std::shared_ptr<ui::ImageView> syncImageView_;
    std::shared_ptr<ui::Label> lastSyncMessageLabel_;
    std::shared_ptr<ui::ActivityIndicator> progressIndi_;
    // Kept as members so that the tokens live as long as the controller and not just for the
    // method that registers them.
    foundation::ObserverToken invitationSentObserver_;
    foundation::ObserverToken statusObserver_;
};
