/*
 * Carries the application from launch to the background and back, and decides when something
 * arriving from outside may act. Launch builds the window and the shared helpers. Becoming active
 * starts the services, and entering the background stops them and puts up a lock when the passcode
 * setting is on. That lock is the common gate: while lockIsUp() holds, an opened URL is parked,
 * and lockTakenDown() later replays it through carryOutURL. Push messages go through one handler,
 * which is told here what it has to wait for. didApplicationLaunch_ separates a cold launch from a
 * return, being set at launch and cleared on entering the background.
 */
#include "shell/MenoliaAppDelegate.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "community/MNSocialService.h"
#include "fertility/MNTtcService.h"
#include "health/MNFitbitService.h"
#include "health/MNHealthKitIntegrationService.h"
#include "health/MNLifestyleService.h"
#include "health/MNWatchAppConnection.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNDataStore.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "online/StorageClient.h"
#include "partner/GContactsSyncManager.h"
#include "online/MNDataShareService.h"
#include "partner/MNRealTimeService.h"
#include "platform/analytics/Analytics.h"
#include "platform/cookies/CookieStorage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imagecache/ImageCache.h"
#include "platform/web/HiddenWebView.h"
#include "reminders/MNNotificationService.h"
#include "reminders/MNRemoteNotificationHandler.h"
#include "online/EmailBackup.h"
#include "shell/BackupFileAlerts.h"
#include "shell/HandOverImport.h"
#include "shell/MainViewController.h"
#include "shell/MNDeepLink.h"
#include "shell/MNStartupViewController.h"
#include "shell/PasscodeStore.h"
#include "shell/PasscodeViewController.h"
#include "views/Skin.h"

using foundation::Localized;

namespace {

// Accounts with the outside services; the values are this installation's own.
constexpr const char* kCrashReportIdentifier = "menolia-crash-reports";
constexpr const char* kAnalyticsAPIKey = "menolia-analytics";
constexpr const char* kAnalyticsSecret = "menolia-analytics-secret";
constexpr const char* kWebSocialBaseURLKey = "web_social_base_url";
constexpr const char* kCommunityWebAddress = "https://community.menolia.invalid";

constexpr const char* kFitbitScheme = MNFitbitService::ReturnScheme;
// Compared with the lower-cased result of schemeOf, so it has to be written in lower case to
// match.
constexpr const char* kSocialScheme = "tovanimenoliasocial";

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative for bytes above 127, hence the detour through unsigned char.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// The hidden page that hosts the TTC module: a 1x1 view outside the visible area.
class HiddenWebViewHolder : public ui::View {
public:
    // An origin of (-1, -1) with a size of 1 by 1 ends exactly at (0, 0), so the view belongs to
    // the window without covering a visible point.
    explicit HiddenWebViewHolder(std::shared_ptr<web::WebView> webView)
        : ui::View(ui::Rect{-1, -1, 1, 1}), webView_(std::move(webView)) {}

private:
    // A share in the ownership: the page lives at least as long as this holder.
    std::shared_ptr<web::WebView> webView_;
};

} // namespace

// The switch has no default, which lets a compiler warn when a new enumerator is left out here.
const char* MNLifecycleServiceName(MNLifecycleService service) {
    switch (service) {
    case MNLifecycleService::Account: return "MNAccountService";
    case MNLifecycleService::Backup: return "MNBackupService";
    case MNLifecycleService::Notification: return "MNNotificationService";
    case MNLifecycleService::RealTime: return "MNRealTimeService";
    case MNLifecycleService::Fitbit: return "MNFitbitService";
    case MNLifecycleService::Lifestyle: return "MNLifestyleService";
    case MNLifecycleService::Ttc: return "MNTtcService";
    case MNLifecycleService::Social: return "MNSocialService";
    case MNLifecycleService::HealthKit: return "MNHealthKitIntegrationService";
    case MNLifecycleService::DataShare: return "MNDataShareService";
    case MNLifecycleService::Web: return "MNWebService";
    }
    // Reached only by a value that is none of the enumerators, for example one made by a cast.
    return "";
}

// ---- Services ---------------------------------------------------------------------------------

const std::vector<MNLifecycleService>& MenoliaAppDelegate::servicesStartedOnActivation() {
    using S = MNLifecycleService;
    // Built once on the first call and alive until the process ends, so the returned reference
    // stays valid. Web is left out because callService does nothing for it on a start.
    static const std::vector<S> order{S::Account, S::Backup,  S::Notification, S::RealTime,  S::Fitbit,
                                      S::Lifestyle, S::Ttc, S::Social,       S::HealthKit, S::DataShare};
    return order;
}

const std::vector<MNLifecycleService>& MenoliaAppDelegate::servicesStoppedOnBackground() {
    using S = MNLifecycleService;
    // Not the start order reversed: Ttc moves up to third place, the other nine keep their
    // relative order, and Web is added at the end. Its cancelling of requests thus comes after the
    // ten others were told to stop.
    static const std::vector<S> order{S::Account,   S::Backup, S::Ttc,       S::Notification, S::RealTime, S::Fitbit,
                                      S::Lifestyle, S::Social, S::HealthKit, S::DataShare,    S::Web};
    return order;
}

// An injected serviceCall takes the place of the real call, so with one set no shared service is
// touched from here.
void MenoliaAppDelegate::startOrStop(MNLifecycleService service, bool start) {
    if (dependencies_.serviceCall) dependencies_.serviceCall(service, start);
    else callService(service, start);
}

void MenoliaAppDelegate::callService(MNLifecycleService service, bool start) {
    // A generic lambda, because the services need no common base class; having start() and stop()
    // is enough.
    auto run = [start](auto& s) {
        if (start) s.start();
        else s.stop();
    };
    switch (service) {
    case MNLifecycleService::Account: run(MNAccountService::sharedService()); break;
    case MNLifecycleService::Backup: run(MNBackupService::sharedService()); break;
    case MNLifecycleService::Notification: run(MNNotificationService::sharedService()); break;
    case MNLifecycleService::RealTime: run(MNRealTimeService::sharedService()); break;
    case MNLifecycleService::Fitbit: run(MNFitbitService::sharedService()); break;
    case MNLifecycleService::Lifestyle: run(MNLifestyleService::sharedService()); break;
    case MNLifecycleService::Ttc: run(MNTtcService::sharedService()); break;
    case MNLifecycleService::Social: run(MNSocialService::sharedService()); break;
    case MNLifecycleService::HealthKit: run(MNHealthKitIntegrationService::sharedService()); break;
    case MNLifecycleService::DataShare: run(MNDataShareService::sharedService()); break;
    case MNLifecycleService::Web:
        // The web layer has no start: stopping cancels every request in flight.
        if (!start) MNWebService::sharedService().stop();
        break;
    }
}

// Static, so it has no dependencies_ to consult: these stops go straight to the shared services,
// even when the delegate was built with a serviceCall.
void MenoliaAppDelegate::stopServicesAtExit() {
    callService(MNLifecycleService::Backup, false);
    callService(MNLifecycleService::Ttc, false);
    callService(MNLifecycleService::Web, false);
}

// ---- Creation ---------------------------------------------------------------------------------

MenoliaAppDelegate* MenoliaAppDelegate::shared() {
    // The cast gives null when no delegate is set or when it is of another class, so callers have
    // to check the result.
    return dynamic_cast<MenoliaAppDelegate*>(ui::Application::shared().delegate());
}

MenoliaAppDelegate::MenoliaAppDelegate(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

MenoliaAppDelegate::~MenoliaAppDelegate() = default;

// Asked of the data store on each call; the delegate keeps no copy that could grow stale.
std::optional<foundation::Error> MenoliaAppDelegate::setupDBError() const {
    return MNDataStore::defaultStore().setupDBError();
}

// ---- Launch -----------------------------------------------------------------------------------

bool MenoliaAppDelegate::didFinishLaunching(ui::Application& application, const nlohmann::json& options) {
    auto& d = defaults();
    // Stays true until the first didEnterBackground. Until then openURL and didBecomeActive leave
    // links, files and the hand-over import to the launch stage.
    didApplicationLaunch_ = true;
    // Comes before the settings below are read, so that a key nobody has written yet is answered
    // from the registered defaults.
    RegisterDefaultSettings();
    ovulationMap_ = OvulationMap();

    // Set by the user in the device's settings to get back into a locked application; only a
    // clear yes counts, never a damaged value.
    if (d.objectForKey(DeletePassCodeKey) == nlohmann::json(true)) {
        // The record of earlier attempts goes together with the lock, so a passcode set up later
        // does not start with old failures counted against it.
        for (const char* key : {PasscodeAttempts, LastPasscodeAttemptDate, LastPasscodeAttemptDateInSeconds,
                                PasscodeRebootCount}) {
            d.removeObjectForKey(key);
        }
        // The request is used up here. Left on, it would switch off a newly set passcode at every
        // following launch.
        d.setBool(DeletePassCodeKey, false);
        PasscodeStore::switchLockOff();
    }
    // Older versions kept the digits in the clear among the defaults.
    PasscodeStore::migrateLegacyDigits();
    PasscodeStore::reconcileWithSettings();
    // The launch stage puts the lock up with the main screens; until then it is coming.
    lockComing_ = d.boolForKey(PasscodeEnabledKey);
    heldURLs_.clear();

    // Anything but an object, such as null, becomes an empty object: openURL later erases by key,
    // and the JSON library throws when that is done on another type.
    launchOptions_ = options.is_object() ? options : nlohmann::json::object();
    MNSkin::loadNavBarColor();

    // The stored date doubles as the mark of an earlier launch: it is written once, and later
    // launches take the other branch.
    if (!d.dateForKey(appFirstLaunchDateKey)) {
        freshInstall_ = true;
        d.setDate(appFirstLaunchDateKey, foundation::Clock::now());
    } else {
        freshInstall_ = false;
    }

    contactManager_ = std::make_shared<GContactsSyncManager>();

    analytics::AnalyticsClient::first().configure();
    auto& remoteConfig = analytics::RemoteConfig::shared();
    remoteConfig.setDeveloperModeEnabled(false);
    remoteConfig.setDefaults({{kWebSocialBaseURLKey, kCommunityWebAddress}});

    // After the defaults: the preset reads the community web address from them.
    MNWebService::sharedService().setConfiguration(MNServiceConfiguration::productionConfiguration());

    startup_ = std::make_shared<MNStartupViewController>();
    navigationController_ = std::make_shared<ui::NavigationController>(startup_);
    window_ = std::make_shared<ui::Window>();
    window_->setRootViewController(navigationController_);
    window_->makeKeyAndVisible();

    ttcjsWebView_ = std::make_shared<web::HiddenWebView>();
    ttcjsWebViewHolder_ = std::make_shared<HiddenWebViewHolder>(ttcjsWebView_);
    // The window must exist by now. The delegate keeps both the page and its holder as members, so
    // neither depends on the window for its lifetime.
    window_->addSubview(ttcjsWebViewHolder_);
    // The page is handed over during launch, before didBecomeActive starts the TTC service.
    MNTtcService::sharedService().setTtcjsWebView(ttcjsWebView_);

    auto& crashes = analytics::CrashReporter::shared();
    crashes.configure(kCrashReportIdentifier, kCrashReportIdentifier);
    crashes.start();

    // Created without a file cache; didBecomeActive gives it one.
    objectManager_ = std::make_shared<imagecache::Manager>();

    analytics::AnalyticsClient::second().startSession(kAnalyticsAPIKey, kAnalyticsSecret, launchOptions_);
    analytics::RatingPrompt::shared().appLaunched(true);
    // The uploader reads storage failures from error values: no logging, no exceptions.
    StorageClient::setLoggingEnabled(false);
    StorageClient::setReportsErrorsAsValues(true);

    MNWatchAppConnection::sharedConnection().activate();
    updateDynamicQuickActions();
    application.registerForRemoteNotifications();
    // weak_from_this() yields an empty pointer unless a shared_ptr already owns the delegate, so
    // the object has to be created through one before launch.
    notifications::Center::shared().setDelegate(weak_from_this());

    auto& handler = MNRemoteNotificationHandler::sharedHandler();
    // At this point no lock object exists, so the answer rests on lockComing_, which was taken
    // from the passcode setting above. The waits are set before the launch push is handed in, and
    // process() is first called in didBecomeActive.
    handler.setWaitForPasscodeEntry(lockIsUp());
    handler.setWaitForActiveApplicationState(true);
    handler.setWaitForMainPageAppearance(true);
    auto push = launchOptions_.find(ui::LaunchOptionsRemoteNotificationKey);
    if (push != launchOptions_.end() && push->is_object()) handler.handleRemoteNotification(*push);

    // Outside companion mode the home screen closes the lock; in companion mode nobody else does.
    ui::Weak<MenoliaAppDelegate> weak(this);
    // The token is kept as a member for as long as the observation is wanted. The callback holds
    // the delegate weakly, so a notification arriving after its end does nothing.
    passcodeObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNEnteredCorrectPasscodeNotification, [weak](const foundation::Notification& n) {
            if (auto* self = weak.get()) self->enteredCorrectPasscode(n);
        });
    return true;
}

// ---- Becoming active, background, foreground, termination -------------------------------------

void MenoliaAppDelegate::didBecomeActive(ui::Application&) {
    // Has to come before the policy is changed on the next line; the other way round, Always
    // itself would be saved as the policy to restore.
    saveCurrentCookieAcceptPolicyIfNeeded();
    cookies::CookieStorage::shared().setCookieAcceptPolicy(cookies::AcceptPolicy::Always);

    if (objectManager_) {
        objectManager_->setFileCache(std::make_shared<imagecache::FileCache>(imagecache::FileCache::Options{
            foundation::Folders::temporary() / "image_caches", false, 200, 86400}));
    }

    // Skipped on a cold launch, where the launch stage looks after the import and the first
    // screen.
    if (!didApplicationLaunch_) {
        importFromLite();
        // With the passcode on, the screen underneath is left alone, since the lock stands in
        // front of it.
        if (!defaults().boolForKey(PasscodeEnabledKey)) refreshCurrentScreen();
    }

    for (MNLifecycleService service : servicesStartedOnActivation()) startOrStop(service, true);

    auto& handler = MNRemoteNotificationHandler::sharedHandler();
    // Lifted after the services were started, so a push message that waited for the active state
    // is processed with them already running.
    handler.setWaitForActiveApplicationState(false);
    handler.process();
}

void MenoliaAppDelegate::didEnterBackground(ui::Application&) {
    // Also removes the saved value, which lets the next activation save the policy afresh.
    restoreCurrentCookieAcceptPolicy();
    updateDynamicQuickActions();
    analytics::AnalyticsClient::second().endSession();
    // These flags describe one launch or one return. Clearing them keeps the next return from
    // repeating an import, and a quick action not yet run is dropped with them.
    launchedByLite_ = false;
    handOverImportPending_ = false;
    didApplicationLaunch_ = false;
    freshInstall_ = false;
    needToHandleQuickAction_ = false;
    Period::clearCache();
    defaults().synchronize();

    for (MNLifecycleService service : servicesStoppedOnBackground()) startOrStop(service, false);
    // A process in the background may end without another turn of the loop.
    notifications::Center::shared().synchronize();

    const bool locked = defaults().boolForKey(PasscodeEnabledKey);
    if (locked && !lockOnScreen()) {
        // A lock no longer on screen is no lock: a new one goes up.
        if (passcodeViewController_) ui::Application::shared().lowerShield(*passcodeViewController_);
        auto lock = std::make_shared<PasscodeViewController>();
        lock->setOperationMode(0);
        lock->setTitle(Localized("Menolia"));
        // Stored before it is presented, so lockIsUp() holds even if there is no controller to
        // present it from. In that case lockOnScreen() stays false and the next move to the
        // background makes a new lock.
        passcodeViewController_ = lock;
        auto nav = std::make_shared<ui::NavigationController>(lock);
        nav->setNavigationBarHidden(true);
        // Shown without animation, so the lock covers the content at once rather than sliding over
        // it.
        if (ui::ViewController* top = topMostController()) top->presentViewController(nav, false);
    }

    auto& handler = MNRemoteNotificationHandler::sharedHandler();
    // Asked after the block above, so that a lock made just now counts.
    handler.setWaitForPasscodeEntry(lockIsUp());
    handler.setWaitForActiveApplicationState(true);
}

// Stricter than lockIsUp(): a lock object whose view is not loaded, or sits in no window, counts
// as not on screen, and didEnterBackground then replaces it.
bool MenoliaAppDelegate::lockOnScreen() const {
    return passcodeViewController_ && passcodeViewController_->isViewLoaded() &&
           passcodeViewController_->view()->window();
}

// Both halves of lockIsUp() are cleared before the replay, so code run by a replayed URL already
// finds the application unlocked.
void MenoliaAppDelegate::lockTakenDown() {
    passcodeViewController_.reset();
    lockComing_ = false;
    // The list is moved out first. A URL parked during the replay then lands in the emptied member
    // and does not disturb the loop.
    auto held = std::exchange(heldURLs_, {});
    // Goes to carryOutURL directly, past the cold-launch check in openURL, which would otherwise
    // drop a social link or a file here.
    for (const auto& [scheme, url] : held) carryOutURL(url);
}

void MenoliaAppDelegate::willEnterForeground(ui::Application&) {
    analytics::RatingPrompt::shared().appEnteredForeground(true);
    // Pairs with the endSession() of didEnterBackground. The first session of a process is started
    // in didFinishLaunching, with the launch options.
    analytics::AnalyticsClient::second().startSession(kAnalyticsAPIKey, kAnalyticsSecret);
    if (defaults().boolForKey(PasscodeEnabledKey) && passcodeViewController_) passcodeViewController_->resume();
}

void MenoliaAppDelegate::willTerminate(ui::Application&) {
    // Returns at once if entering the background has already restored the policy, so running it
    // twice does no harm.
    restoreCurrentCookieAcceptPolicy();
    defaults().synchronize();
    notifications::Center::shared().synchronize();
}

// A screen that stayed on top while the application was away gets its appearance calls by hand, so
// that it reloads what may have changed. Without a current navigation controller, or with an empty
// one, nothing happens.
void MenoliaAppDelegate::refreshCurrentScreen() {
    ui::NavigationController* nav = currentNavController();
    ui::ViewController* top = nav ? nav->topViewController() : nullptr;
    if (!top) return;
    top->viewWillAppear(false);
    top->viewDidAppear(false);
}

// ---- Cookies ------------------------------------------------------------------------------------

void MenoliaAppDelegate::saveCurrentCookieAcceptPolicyIfNeeded() {
    auto& d = defaults();
    // A value still stored means the policy in force is already Always, for instance after a short
    // interruption that never reached the background. Saving again would lose the original policy.
    if (d.hasStoredValue(currentCookieAcceptPolicyKey)) return;
    d.setInteger(currentCookieAcceptPolicyKey, static_cast<long>(cookies::CookieStorage::shared().cookieAcceptPolicy()));
    // Written out at once, so the original policy can still be restored at a later run if the
    // process ends abruptly.
    d.synchronize();
}

void MenoliaAppDelegate::restoreCurrentCookieAcceptPolicy() {
    auto& d = defaults();
    if (!d.hasStoredValue(currentCookieAcceptPolicyKey)) return;
    long saved = d.integerForKey(currentCookieAcceptPolicyKey);
    // Guards the cast against a damaged value: a stored 7 changes nothing, yet the key is removed
    // below all the same.
    if (saved >= 0 && saved <= 2)
        cookies::CookieStorage::shared().setCookieAcceptPolicy(static_cast<cookies::AcceptPolicy>(saved));
    d.removeObjectForKey(currentCookieAcceptPolicyKey);
    d.synchronize();
}

// ---- Opened URLs ----------------------------------------------------------------------------------

bool MenoliaAppDelegate::openURL(ui::Application&, const std::string& url, const nlohmann::json&) {
    // Every path of this method answers true, also for URLs it ignores or only parks, so the
    // result does not tell whether anything was done.
    if (url.empty()) return true;
    const std::string scheme = schemeOf(url);
    // A file URL counts only when a backup path can be drawn from it; other files are ignored.
    const bool ours = scheme == kFitbitScheme || scheme == kSocialScheme || scheme == MNHandOverImport::Scheme ||
                      (scheme == "file" && MNEmailBackup::backupFilePathFromURL(url));
    if (!ours) return true;
    if (lockIsUp()) {
        // It waits for the right code; the launch stage does not see it either.
        if (didApplicationLaunch_) launchOptions_.erase(ui::LaunchOptionsURLKey);
        // Removing before appending also moves the scheme to the end: after social A, file F and
        // social B, the list holds F, then B.
        std::erase_if(heldURLs_, [&](const auto& held) { return held.first == scheme; });
        heldURLs_.emplace_back(scheme, url);
        return true;
    }
    if (scheme == MNHandOverImport::Scheme) {
        // The import runs on becoming active, or at a cold launch in the launch stage.
        launchedByLite_ = true;
        // Only flags are set, because the activation or launch stage that follows does the work.
        handOverImportPending_ = true;
        return true;
    }
    // During the cold launch the launch stage opens a link and asks about a file.
    if (didApplicationLaunch_ && scheme != kFitbitScheme) return true;
    // Reached by a Fitbit return at any time, and by a social link or a file once the application
    // has been in the background since its launch.
    carryOutURL(url);
    return true;
}

// Called from openURL when no lock is up and from lockTakenDown for parked URLs, so it does not
// ask about the lock itself.
void MenoliaAppDelegate::carryOutURL(const std::string& url) {
    const std::string scheme = schemeOf(url);
    if (scheme == kFitbitScheme) {
        MNFitbitService::sharedService().resumeAuthorization(url);
    } else if (scheme == kSocialScheme) {
        // Closed without animation, so the link opens on the main navigation and not beneath a
        // presented screen.
        if (mainNavController_ && mainNavController_->presentedViewController())
            mainNavController_->dismissViewController(false);
        MNDeepLink::openURL(url, mainNavController_.get());
    } else if (scheme == MNHandOverImport::Scheme) {
        // openURL set neither flag when it parked the URL, and the activation has usually gone by
        // when the code is entered. Both are therefore set here and the import is called directly.
        launchedByLite_ = true;
        handOverImportPending_ = true;
        importFromLite();
    } else if (scheme == "file") {
        const auto path = MNEmailBackup::backupFilePathFromURL(url);
        if (!path) return;
        // Read before anyone is asked to overwrite the data with it; a store this build refused
        // is never overwritten.
        if (auto refused = backupfile::refusalBeforeAsking(url)) {
            backupfile::showOutcome(refused->result, refused->cause);
            return;
        }
        // Kept as a member because the alert's answer brings only the alert and a button index,
        // not the URL.
        restoreFromEmailURL_ = url;
        // A mail file says which of its backups it restores.
        auto alert = std::make_shared<ui::AlertView>(Localized("Restore From Email"),
                                                     MNDatabaseFileTransfer::restoreQuestion(*path), this,
                                                     Localized("Cancel"), std::vector<std::string>{Localized("Restore")});
        // Lets didDismissWithButtonIndex tell this question from other alerts that name the
        // delegate.
        alert->setTag(RestoreFromEmailAlertTag);
        alert->show();
    }
}

void MenoliaAppDelegate::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() != RestoreFromEmailAlertTag) return;
    // Index 0 is Cancel and 1 is Restore, the single entry in the list of further buttons.
    if (buttonIndex == 1 && restoreFromEmailURL_) restoreFromURL(*restoreFromEmailURL_);
}

// ---- Quick actions ------------------------------------------------------------------------------

void MenoliaAppDelegate::updateDynamicQuickActions() {
    auto& app = ui::Application::shared();
    // Without force touch the shortcut list is left as it is.
    if (app.forceTouchCapability() != ui::ForceTouchCapability::Available) return;
    if (defaults().boolForKey(PregnancyModeEnabledKey)) {
        // An empty list takes away the shortcuts set before pregnancy mode was switched on.
        app.setShortcutItems({});
        return;
    }
    // The types come out as "com.menolia.app.addperiodstart" and "com.menolia.app.addperiodend";
    // performActionForShortcutItem gets them back as item.type, so a change has to fit
    // QuickActionTypeFromShortcutType as well.
    const std::string prefix = QuickActionTypePrefix;
    app.setShortcutItems({
        ui::ShortcutItem{prefix + ".addperiodstart", Localized("Add Period Start"), "", ui::ShortcutIconType::Add, nullptr},
        ui::ShortcutItem{prefix + ".addperiodend", Localized("Add Period End"), "", ui::ShortcutIconType::Add, nullptr},
    });
}

void MenoliaAppDelegate::performActionForShortcutItem(ui::Application&, const ui::ShortcutItem& item,
                                                      std::function<void(bool)> completion) {
    quickActionType_ = static_cast<unsigned>(QuickActionTypeFromShortcutType(item.type));
    // Type 0 stands for no known action. In either case the flag is cleared too, so an earlier
    // waiting action cannot run in its place.
    if (quickActionType_ == 0 || MNApplicationConfiguration::isCompanionMode()) {
        needToHandleQuickAction_ = false;
        if (completion) completion(false);
        return;
    }
    // Set before the home screen is involved. If the lock is up or there is no main navigation
    // yet, the flag and quickActionType_ are what remains of the request.
    needToHandleQuickAction_ = true;
    // Behind the lock the home screen runs it after the right code.
    if (!lockIsUp() && mainNavController_) {
        if (mainNavController_->presentedViewController()) {
            // The home screen runs the action when it appears again.
            mainNavController_->dismissViewController(false);
        } else if (!mainNavController_->viewControllers().empty()) {
            // The home screen is looked for at the bottom of the stack, whatever is pushed above
            // it. If another class stands there, the action stays flagged.
            if (auto* home = dynamic_cast<MainViewController*>(mainNavController_->viewControllers().front().get()))
                home->handleQuickAction();
        }
    }
    // Says that the action was accepted; it may still be waiting to run.
    if (completion) completion(true);
}

// ---- Push messages --------------------------------------------------------------------------------

void MenoliaAppDelegate::didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& deviceToken) {
    // The token is set first, so that the registration on the next line can use it.
    MNAccountService::sharedService().setDeviceToken(deviceToken);
    MNAccountService::sharedService().registerRemoteDevice();
}

// Hands the message in and asks for processing at once; the handler's waits decide whether it acts
// now or later. The launch push takes the first step alone.
void MenoliaAppDelegate::didReceiveRemoteNotification(const nlohmann::json& payload) {
    auto& handler = MNRemoteNotificationHandler::sharedHandler();
    handler.handleRemoteNotification(payload);
    handler.process();
}

void MenoliaAppDelegate::didOpen(const notifications::Delivery& delivery) {
    // Opening a local notification does nothing here beyond bringing up the application.
    if (delivery.remote) didReceiveRemoteNotification(delivery.request.userInfo);
}

unsigned MenoliaAppDelegate::willPresent(const notifications::Delivery& delivery) {
    const nlohmann::json& payload = delivery.request.userInfo;
    auto& handler = MNRemoteNotificationHandler::sharedHandler();
    if (handler.shouldHandleOnWillPresentForNotification(payload)) {
        handler.handleRemoteNotification(payload);
        handler.process();
    }
    // Decided apart from the handling above: a message may be handled without an alert, shown
    // without being handled, or both.
    return handler.shouldPresentOptionAlertForNotification(payload) ? notifications::kPresentAlert
                                                                    : notifications::kPresentNone;
}

// ---- Passcode in companion mode -------------------------------------------------------------------

void MenoliaAppDelegate::enteredCorrectPasscode(const foundation::Notification&) {
    // With a home screen, the home screen closes the lock.
    if (mainNavController_ || !passcodeViewController_) return;
    ui::Weak<MenoliaAppDelegate> weak(this);
    // The rest runs once the dismissal is complete, because a parked URL may present a screen or
    // an alert of its own, which should not meet a lock still on its way out.
    passcodeViewController_->dismissViewController(true, [weak] {
        auto* self = weak.get();
        if (!self) return;
        self->lockTakenDown();
        auto& handler = MNRemoteNotificationHandler::sharedHandler();
        // Lifted after lockTakenDown(), so parked URLs are carried out before waiting push
        // messages.
        handler.setWaitForPasscodeEntry(false);
        handler.process();
    });
}

// ---- Navigation -----------------------------------------------------------------------------------

ui::ViewController* MenoliaAppDelegate::topMostController() const {
    // Starts at the key window's root and follows the chain of presented controllers to its end.
    // The result is null without a key window or a root, so callers have to check it.
    ui::Window* key = ui::Application::shared().keyWindow();
    ui::ViewController* top = key ? key->rootViewController() : nullptr;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

void MenoliaAppDelegate::showAlert(const std::string& title, const std::string& message) {
    // With no alert delegate, pressing OK is reported to nobody, and didDismissWithButtonIndex
    // does not see this alert.
    std::make_shared<ui::AlertView>(title, message, nullptr, Localized("OK"), std::vector<std::string>{})->show();
}

// The colour is held by MNSkin, not by the delegate, so this and the setter below work on the same
// value as code that asks MNSkin directly.
ui::Color MenoliaAppDelegate::navBarColor() const { return MNSkin::currentNavBarColor(); }

void MenoliaAppDelegate::setNavBarColor(const ui::Color& color) { MNSkin::setCurrentNavBarColor(color); }

void MenoliaAppDelegate::applySkinToAppearanceProxies() { MNSkin::applySkinToAppearanceProxies(); }
