#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "partner/GContactsSyncManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/notifications/Center.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "shell/HomeServices.h"
#include "views/AppServices.h"

class GContactsSyncManager;
class MNStartupViewController;
class PasscodeViewController;

namespace imagecache {
class Manager;
}
namespace web {
class WebView;
}

// Saved platform cookie policy while the application accepts every cookie.
inline constexpr const char* currentCookieAcceptPolicyKey = "currentCookieAcceptPolicy";
inline constexpr const char* appFirstLaunchDateKey = "appFirstLaunchDateKey";

// The long-lived services the delegate starts on becoming active and stops on entering the
// background.
enum class MNLifecycleService { Account, Backup, Notification, RealTime, Fitbit, Lifestyle, Ttc, Social, HealthKit,
                                DataShare, Web };
const char* MNLifecycleServiceName(MNLifecycleService service);

// The application delegate: answers the life-cycle events, starts and stops the services in
// their order, routes opened URLs, quick actions and push messages, and keeps the values the
// rest of the application looks up. It opens no database: the launch screen's stage does.
class MenoliaAppDelegate : public ui::ApplicationDelegate,
                           public notifications::Delegate,
                           public ui::AlertViewDelegate,
                           public mail::ComposeDelegate,
                           public AppServices,
                           public GContactsSyncHolder,
                           public std::enable_shared_from_this<MenoliaAppDelegate> {
public:
    static constexpr const char* QuickActionTypePrefix = "com.menolia.app";
    static constexpr int RestoreFromEmailAlertTag = 1001;

    // The delegate of the running application; none before the application started.
    static MenoliaAppDelegate* shared();

    // What the delegate hands on to the pieces it makes, in place of the services they would
    // reach; a test puts recording doubles here, and an empty member leaves the real one.
    struct Dependencies {
        // Every start and stop of a shared service on becoming active and entering the background.
        std::function<void(MNLifecycleService service, bool start)> serviceCall;
        // The home screen's requests of the online services.
        HomeServiceCalls homeCalls;
    };

    explicit MenoliaAppDelegate(Dependencies dependencies = {});
    ~MenoliaAppDelegate() override;
    const HomeServiceCalls& homeServiceCalls() const { return dependencies_.homeCalls; }

    // ---- Life cycle ----
    bool didFinishLaunching(ui::Application& application, const nlohmann::json& options) override;
    void didBecomeActive(ui::Application& application) override;
    void didEnterBackground(ui::Application& application) override;
    void willEnterForeground(ui::Application& application) override;
    void willTerminate(ui::Application& application) override;
    bool openURL(ui::Application& application, const std::string& url, const nlohmann::json& options) override;
    void performActionForShortcutItem(ui::Application& application, const ui::ShortcutItem& item,
                                      std::function<void(bool)> completion) override;

    // ---- Push messages ----
    void didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(const foundation::Error&) override {}
    void didReceiveRemoteNotification(const nlohmann::json& payload);
    // A notification arriving while the application is in front; answers how to show it.
    unsigned willPresent(const notifications::Delivery& delivery) override;
    // The user opened a delivered push message.
    void didOpen(const notifications::Delivery& delivery) override;

    // ---- Alerts and mail ----
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    void mailComposeControllerDidFinish(mail::ComposeViewController& composer, mail::ComposeResult result,
                                        const std::optional<foundation::Error>& error) override;

    // ---- Operations ----
    void applySkinToAppearanceProxies();
    void updateDynamicQuickActions();
    // The e-mail backup of the database, presented from `from`; whether the mail screen came up.
    bool backupDBFromViewController(ui::ViewController* from) override;
    // The hand-over import after a return through "tovanimenolia".
    void importFromLite();
    // Restore from a backup file opened while the application runs.
    // Restores the backup file behind `url`, passing over the messages of a mail file at the places
    // `passOver` names.
    void restoreFromURL(const std::string& url, const std::vector<std::size_t>& passOver = {});
    ui::ViewController* topMostController() const;
    void saveCurrentCookieAcceptPolicyIfNeeded();
    void restoreCurrentCookieAcceptPolicy();

    // ---- Values others look up ----
    const std::shared_ptr<ui::Window>& window() const { return window_; }
    const std::shared_ptr<ui::NavigationController>& navigationController() const { return navigationController_; }
    const std::shared_ptr<MNStartupViewController>& startupViewController() const { return startup_; }
    ui::NavigationController* mainNavController() const { return mainNavController_.get(); }
    void setMainNavController(std::shared_ptr<ui::NavigationController> controller) {
        mainNavController_ = std::move(controller);
    }
    ui::NavigationController* currentNavController() const override { return currentNavController_.get(); }
    void setCurrentNavController(ui::NavigationController* controller) override {
        currentNavController_ = controller;
    }
    // The current skin's colour.
    ui::Color navBarColor() const;
    void setNavBarColor(const ui::Color& color);
    const std::vector<std::string>& ovulationMap() const { return ovulationMap_; }
    const std::shared_ptr<imagecache::Manager>& objectManager() const override { return objectManager_; }
    const nlohmann::json& launchOptions() const { return launchOptions_; }
    PasscodeViewController* passcodeViewController() const { return passcodeViewController_.get(); }
    // The launch stage's lock, presented with the main screens.
    void setPasscodeViewController(std::shared_ptr<PasscodeViewController> controller) {
        if (controller) lockComing_ = false;
        passcodeViewController_ = std::move(controller);
    }
    // ---- The lock ----
    // The lock is up, or comes up with the main screens of this launch: links, files, quick
    // actions, push messages and hand-overs from outside wait behind it for the right code.
    bool lockIsUp() const { return passcodeViewController_ != nullptr || lockComing_; }
    // The right code took the lock down: what waited behind it is carried out, in its order.
    void lockTakenDown();
    const std::optional<std::string>& restoreFromEmailURL() const { return restoreFromEmailURL_; }
    std::optional<foundation::Error> setupDBError() const;
    bool didApplicationLaunch() const { return didApplicationLaunch_; }
    bool launchedByLite() const { return launchedByLite_; }
    void setLaunchedByLite(bool on) { launchedByLite_ = on; }
    bool freshInstall() const { return freshInstall_; }
    unsigned quickActionType() const { return quickActionType_; }
    bool needToHandleQuickAction() const { return needToHandleQuickAction_; }
    void setNeedToHandleQuickAction(bool on) { needToHandleQuickAction_ = on; }
    const std::shared_ptr<GContactsSyncManager>& contactManager() const override { return contactManager_; }
    mail::ComposeViewController* backupPicker() const { return backupPicker_.get(); }
    const std::shared_ptr<web::WebView>& ttcjsWebView() const { return ttcjsWebView_; }

    // ---- What the screens ask of the application (AppServices) ----
    mail::ComposeDelegate* mailComposeDelegate() override { return this; }
    void showMainScreen(ui::NavigationController& nav) override;
    void showGeneralSettings(ui::NavigationController& nav) override;
    void showPasscodeSetup(ui::NavigationController& nav) override;
    bool passcodeLockOn() const override;
    void switchPasscodeOff() override;
    void openLinkByPushing(const std::string& url, ui::NavigationController* nav) override;

    // ---- Services ----
    // The services started on becoming active and stopped on entering the background, in order.
    static const std::vector<MNLifecycleService>& servicesStartedOnActivation();
    static const std::vector<MNLifecycleService>& servicesStoppedOnBackground();
    // Starts or stops one shared service itself.
    static void callService(MNLifecycleService service, bool start);
    // The end of the process, once the screens are gone: the running backup and the TTC
    // computations end and every transfer stops, none of them calling its completion.
    static void stopServicesAtExit();

private:
    // Through the dependencies' service call when there is one.
    void startOrStop(MNLifecycleService service, bool start);
    void showAlert(const std::string& title, const std::string& message);
    // What an opened URL does once nothing stands in its way.
    void carryOutURL(const std::string& url);
    // The lock screen is presented in a window (one taken down without the code is not).
    bool lockOnScreen() const;
    void refreshCurrentScreen();
    void enteredCorrectPasscode(const foundation::Notification& notification);

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> navigationController_;
    std::shared_ptr<MNStartupViewController> startup_;
    std::shared_ptr<ui::NavigationController> mainNavController_;
    ui::Weak<ui::NavigationController> currentNavController_;
    std::vector<std::string> ovulationMap_;
    std::shared_ptr<imagecache::Manager> objectManager_;
    nlohmann::json launchOptions_ = nlohmann::json::object();
    std::shared_ptr<PasscodeViewController> passcodeViewController_;
    std::optional<std::string> restoreFromEmailURL_;
    bool didApplicationLaunch_ = false;
    bool launchedByLite_ = false;
    bool handOverImportPending_ = false; // one import, and one answer, for each return
    bool freshInstall_ = false;
    unsigned quickActionType_ = 0;
    bool needToHandleQuickAction_ = false;
    std::shared_ptr<GContactsSyncManager> contactManager_;
    std::shared_ptr<mail::ComposeViewController> backupPicker_;
    std::shared_ptr<web::WebView> ttcjsWebView_;
    std::shared_ptr<ui::View> ttcjsWebViewHolder_;
    foundation::ObserverToken passcodeObserver_;
    bool lockComing_ = false;
    // What arrived from outside while the lock was up, by scheme: a later one of the same
    // scheme takes the place of the one waiting.
    std::vector<std::pair<std::string, std::string>> heldURLs_;
    const Dependencies dependencies_;
};
