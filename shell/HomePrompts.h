#pragma once
// The prompts the home screen puts up as it appears and as the services report: the new-version
// notice, the import from the lite edition, the backup offer and the backup due, the service
// update notices, the automatic online backup. None shows behind the lock: each is held until the
// passcode is entered. The prompts answer their own alerts.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "online/MNAccountSetupTableViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "shell/HomeServices.h"

// User defaults of the home screen's prompts.
inline constexpr const char* hasShownAccountSignupKey = "hasShownAccountSignupKey";
inline constexpr const char* hasLaunched70Key = "hasLaunched7.0Key";
inline constexpr const char* hasLaunched71Key = "hasLaunched7.1Key";
inline constexpr const char* hasLaunched74Key = "hasLaunched7.4Key";
inline constexpr const char* hasLaunched745Key = "hasLaunched7.4.5Key";
inline constexpr const char* hasPromptedImportFromLiteKey = "hasPromptedImportFromLiteKey";
inline constexpr const char* onlineBackupLastServiceCheckDate = "onlineBackupLastServiceCheckDate";

class HomePrompts : public ui::AlertViewDelegate {
public:
    // Alerts answered by tag.
    static constexpr int kBackupServiceUpdateAlertTag = 300;
    static constexpr int kDataShareServiceUpdateAlertTag = 500;
    static constexpr int kImportFromLiteAlertTag = 3000;
    static constexpr int kBackupDueAlertTag = 5000;
    static constexpr int kSignupOfferAlertTag = 6000;
    static constexpr const char* kLiteURL = "tovanimenolialite://";

    // screen: the home screen, whose navigation controller takes the screens the answers push;
    // accountSetup: the delegate of the account set-up the backup offer pushes; calls: the
    // screen's requests of the online services.
    HomePrompts(ui::ViewController& screen, ui::Weak<MNAccountSetupTableViewControllerDelegate> accountSetup,
                HomeServiceCalls calls = {});

    void showNewVersionAlert();
    void importFromLiteIfNeeded();
    void promptForBackupIfNeeded();
    void checkForOnlineBackup();
    void checkForBackupVersionUpdate();
    void dataShareVersionUpdateChanged();
    // The passcode was entered: the prompts held behind the lock come up.
    void showHeldPrompts();
    // Whether the mail screen or the account set-up came up.
    bool performBackup();
    bool pushAccountSignup();

    // The get-started screen this appearance put up, dismissed before the lite edition opens.
    void setGetStartedShown(bool shown) { getStartedShown_ = shown; }
    bool getStartedShown() const { return getStartedShown_; }
    ui::AlertView* dataShareVersionUpdateAlertView() const { return dataShareVersionUpdateAlertView_.get(); }

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    // While the lock is up, keeps `prompt` for when the passcode is entered and says so; a
    // prompt held twice under one key runs once.
    bool holdWhileLocked(int key, std::function<void()> prompt);
    // A prompt of this tag is up or held.
    bool promptPending(int tag) const;
    void showServiceUpdateAlert(int tag, const std::optional<std::string>& message, const std::string& updateTitle);

    ui::ViewController& screen_;
    ui::Weak<MNAccountSetupTableViewControllerDelegate> accountSetup_;
    const HomeServiceCalls calls_;
    bool getStartedShown_ = false;
    std::map<int, std::function<void()>> heldPrompts_;
    std::shared_ptr<ui::AlertView> dataShareVersionUpdateAlertView_;
    // The update addresses of the two service prompts while they are shown.
    std::string backupUpdateURL_, dataShareUpdateURL_;
};
