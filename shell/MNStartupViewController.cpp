/*
 * Takes the application from its launch picture to its main screens or to an error text. The first
 * appearance schedules initStage, which opens the store and lets the launch URL choose a road. The
 * plain road migrates on a worker, and the others work on the main loop, the backup road first
 * waiting for an alert to be answered. Successful roads meet in finishOnMainThread, which readies
 * the store if that is still to be done and then posts loadMainScreens. The finished_ flag, set by
 * the main screens and by errors alike, keeps the screens from being loaded twice or after an
 * error.
 */
#include "shell/MNStartupViewController.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "calendar/CalendarViewController.h"
#include "model/Environment.h"
#include "model/MNDataStore.h"
#include "model/SettingKeys.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "reminders/MNNotificationService.h"
#include "online/EmailBackup.h"
#include "shell/BackupFileAlerts.h"
#include "health/MNFitbitService.h"
#include "shell/HandOverImport.h"
#include "shell/MNDeepLink.h"
#include "shell/MainViewController.h"
#include "shell/MenoliaAppDelegate.h"
#include "shell/PasscodeViewController.h"
#include "views/Skin.h"

using foundation::Localized;

namespace {

constexpr const char* kFitbitScheme = MNFitbitService::ReturnScheme;
// Compared with a scheme that schemeOf has already lowered, so this must stay in lower case.
constexpr const char* kSocialScheme = "tovanimenoliasocial";
constexpr const char* kDiskSpaceAdvice = "You may need to free up disk space on your device and delete/redownload the app.";

std::string lowercase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An address without a colon gives an empty scheme, which matches none of the special roads and so
// ends as a plain launch.
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    return colon == std::string::npos ? std::string() : lowercase(url.substr(0, colon));
}

} // namespace

MNStartupViewController::Road MNStartupViewController::roadForURL(const std::optional<std::string>& url) {
    if (!url || url->empty()) return Road::Plain;
    const std::string scheme = schemeOf(*url);
    // A Fitbit return address asks nothing of the launch stage, so it starts like a launch without
    // a URL.
    if (scheme == kFitbitScheme) return Road::Plain;
    if (scheme == MNHandOverImport::Scheme) return Road::HandOver;
    if (scheme == kSocialScheme) return Road::Community;
    // Only a readable file is a backup to offer; anything else is no reason to ask.
    if (scheme == "file" && MNEmailBackup::backupFilePathFromURL(*url)) return Road::Backup;
    return Road::Plain;
}

// ---- The screen ---------------------------------------------------------------------------------

void MNStartupViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_ = std::make_shared<ui::View>(root->bounds());
    root->addSubview(contentSubview_);
    imageView_ = std::make_shared<ui::ImageView>(contentSubview_->bounds());
    contentSubview_->addSubview(imageView_);
    // Built here but not attached: showError adds it to the content view when there is something
    // to tell.
    errorView_ = std::make_shared<ui::View>(contentSubview_->bounds());
    errorLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 120, root->bounds().width - 40, 300});
    errorLabel_->setNumberOfLines(0);
    errorLabel_->setTextAlignment(ui::TextAlignment::Center);
    errorLabel_->setTextColor(ui::Color::whiteColor());
    errorView_->addSubview(errorLabel_);
    setView(root);
}

void MNStartupViewController::viewDidLoad() {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
}

void MNStartupViewController::viewWillAppear(bool) {
    imageView_->setImage(ui::Image::named("Default-568h@2x.png"));
    imageView_->setFrame(contentSubview_->bounds());
}

void MNStartupViewController::viewWillLayoutSubviews() {
    // loadView sized everything from the screen; from here on the content and the picture follow
    // the view's real bounds.
    const ui::Rect b = view()->bounds();
    contentSubview_->setFrame(ui::Rect{0, 0, b.width, b.height});
    imageView_->setFrame(contentSubview_->bounds());
}

void MNStartupViewController::viewDidAppear(bool) {
    // The stage runs once per process, however often this screen shows again.
    if (stageScheduled_) return;
    stageScheduled_ = true;
    // The delayed call must not keep the screen alive, and does nothing if the screen is gone by
    // then.
    ui::Weak<MNStartupViewController> weak(this);
    foundation::dispatchAfter(kInitStageDelay, [weak] {
        if (auto* self = weak.get()) self->initStage();
    });
}

// ---- The stage ------------------------------------------------------------------------------------

void MNStartupViewController::setTempAndWeightUnitDependingOnLanguage() {
    auto& d = foundation::UserDefaults::standard();
    // A prefix test, so "en" and "en-GB" both count as English and store 1 for temperature and 0
    // for weight; "fr-FR" stores 0 and 1.
    const bool english = lowercase(PreferredLanguage()).rfind("en", 0) == 0;
    d.setInteger(TempUnitKey, english ? 1 : 0);
    d.setInteger(WeightUnitKey, english ? 0 : 1);
}

void MNStartupViewController::initStage() {
    MNDataStore& store = MNDataStore::defaultStore();
    // Units are preset only while the migration flag is unset; once it is set, a launch leaves the
    // stored units alone.
    if (!foundation::UserDefaults::standard().boolForKey(migratedToDBKey1)) setTempAndWeightUnitDependingOnLanguage();
    // Either failure below ends the launch on the error text: no road is taken and no main screen
    // is loaded.
    if (!store.useAccount(0, false)) {
        showDatabaseError();
        return;
    }
    if (!store.setupExercisesDB()) {
        showExercisesError();
        return;
    }

    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    // Cleared first, so that only a string found in this launch's options can choose the road. The
    // backup road reads the value again when its alert is dismissed.
    launchURL_.reset();
    if (app) {
        auto it = app->launchOptions().find(ui::LaunchOptionsURLKey);
        if (it != app->launchOptions().end() && it->is_string()) launchURL_ = it->get<std::string>();
    }

    switch (roadForURL(launchURL_)) {
    case Road::Plain:
        initMigrationStage();
        break;
    case Road::HandOver:
        if (app) app->setLaunchedByLite(true);
        // The import's result doubles as the ready flag: true means the store was replaced and is
        // ready, false has the existing store migrated before the screens load.
        finishOnMainThread(importFromLiteStage());
        break;
    case Road::Community: {
        // Copied into the closure because it runs in a later turn of the main loop. The navigation
        // controller is looked up there too, since loadMainScreens sets it just before the closure
        // is called.
        std::string url = *launchURL_;
        finishOnMainThread(false, [url] {
            MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
            MNDeepLink::openURL(url, app ? app->mainNavController() : nullptr);
        });
        break;
    }
    case Road::Backup: {
        // Read before anyone is asked to overwrite the data with it.
        if (auto refused = backupfile::refusalBeforeAsking(*launchURL_)) {
            // A refused file asks no question: the reason is shown and the launch goes on with the
            // existing data.
            backupfile::showOutcome(refused->result, refused->cause);
            finishOnMainThread(false);
            break;
        }
        // A mail file says which of its backups it restores.
        const auto path = MNEmailBackup::backupFilePathFromURL(*launchURL_);
        // The launch pauses here. Nothing more is loaded until didDismissWithButtonIndex receives
        // the answer, which is why this road does not call finishOnMainThread itself.
        auto alert = std::make_shared<ui::AlertView>(
            Localized("Restore From Email"),
            path ? MNDatabaseFileTransfer::restoreQuestion(*path)
                 : Localized("This will overwrite any data you have entered into this app."),
            this, Localized("Cancel"), std::vector<std::string>{Localized("Restore")});
        alert->setTag(RestoreFromEmailAlertTag);
        alert->show();
        break;
    }
    }
}

void MNStartupViewController::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() != RestoreFromEmailAlertTag) return;
    // Index 1 is Restore and 0 is Cancel. The restore runs only for the former, but both answers
    // continue the launch; a cancelled or failed restore passes false, so the existing store is
    // migrated instead.
    bool restored = buttonIndex == 1 && launchURL_ && restoreFromURL(*launchURL_);
    finishOnMainThread(restored);
}

void MNStartupViewController::initMigrationStage() {
    ui::Weak<MNStartupViewController> weak(this);
    // Only the schema's ladder runs on the worker: the records' kept lists and delegates that
    // updateData() installs, like the screen, belong to the main loop.
    foundation::runInBackground([] { return MNDataStore::defaultStore().migrateDB(); }, [weak](bool migrated) {
        // The screen lives for the process; the look only guards a torn-down test.
        auto* self = weak.get();
        if (!self) return;
        if (!migrated) {
            self->showDatabaseError();
            return;
        }
        // Must follow a successful migration and precede the screens, which is why the ready flag
        // passed next is true.
        MNDataStore::defaultStore().updateData();
        self->finishOnMainThread(true);
    });
}

// A caller passes true only when the store is already migrated and updated. With false both steps
// run here, blocking the main loop, and a failed migration shows the error without ever calling
// after.
void MNStartupViewController::finishOnMainThread(bool storeReady, std::function<void()> after) {
    MENOLIA_ASSERT_MAIN_THREAD();
    MNDataStore& store = MNDataStore::defaultStore();
    if (!storeReady) {
        if (!store.migrateDB()) {
            showDatabaseError();
            return;
        }
        store.updateData();
    }
    // The status, then the reminder settings, then the screens, whichever road came here.
    foundation::dispatchMain([] { MNNotificationService::sharedService().migrateOldAlerts(); });
    ui::Weak<MNStartupViewController> weak(this);
    // Posted after the reminder step so that it runs second. The closure passed as after comes
    // last, once loadMainScreens has returned.
    foundation::dispatchMain([weak, after = std::move(after)] {
        auto* self = weak.get();
        if (!self) return;
        self->loadMainScreens();
        if (after) after();
    });
}

bool MNStartupViewController::importFromLiteStage() {
    // Every outcome but Done gives the same failure alert and false; the launch still continues
    // with the existing store.
    switch (MNHandOverImport::importFromPasteboard()) {
    case MNFileTransferResult::Done: {
        std::make_shared<ui::AlertView>(
            Localized("Import Successful"),
            Localized("Your data from Menolia Lite has been successfully copied into this Menolia full version app."),
            nullptr, Localized("OK"), std::vector<std::string>{})
            ->show();
        return true;
    }
    case MNFileTransferResult::Nothing:
    case MNFileTransferResult::InvalidFile:
    case MNFileTransferResult::NoBackupInMessage:
    case MNFileTransferResult::BackupInMessageUnreadable:
    case MNFileTransferResult::Failed:
    case MNFileTransferResult::StoreIsNewer:
        std::make_shared<ui::AlertView>(Localized("Import Failed"),
                                        Localized("Your record from Menolia Lite app was not imported successfully."),
                                        nullptr, Localized("OK"), std::vector<std::string>{})
            ->show();
        return false;
    }
    return false;
}

bool MNStartupViewController::restoreFromURL(const std::string& url) {
    auto path = MNEmailBackup::backupFilePathFromURL(url);
    std::error_code cause;
    MNDatabaseFileTransfer::RefusedMailBackup refused;
    // A URL that yields no readable path is reported as an invalid file without touching the
    // store. Otherwise the restore can fill in cause and refused, which the outcome alert needs to
    // explain a failure.
    MNFileTransferResult result = path ? MNDatabaseFileTransfer::restoreFromFile(*path, &cause, {}, &refused)
                                       : MNFileTransferResult::InvalidFile;
    // An older backup the alert offers is restored once the application runs.
    backupfile::showOutcome(result, cause, url, refused);
    return result == MNFileTransferResult::Done;
}

// ---- Main screens ---------------------------------------------------------------------------------

void MNStartupViewController::loadMainScreens() {
    // Also true after showError, so a late call cannot put the main screens over an error.
    if (finished_) return;
    finished_ = true;
    auto& d = foundation::UserDefaults::standard();
    const bool passcode = d.boolForKey(PasscodeEnabledKey);
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    ui::NavigationController* root = navigationController();
    if (!root) return;

    std::shared_ptr<ui::NavigationController> mainNav;
    std::shared_ptr<PasscodeViewController> lock;
    std::shared_ptr<ui::NavigationController> lockNav;
    if (passcode) {
        // The lock is prepared before either kind of main screen, because both present the same
        // controller over themselves.
        lock = std::make_shared<PasscodeViewController>();
        lock->setOperationMode(0);
        lock->setTitle(Localized("Menolia"));
        if (app) app->setPasscodeViewController(lock);
        lockNav = std::make_shared<ui::NavigationController>(lock);
        lockNav->setNavigationBarHidden(true);
    }

    if (d.boolForKey(CompanionPushPullKey)) {
        // The partner's read-only calendar; there is no home screen in this mode. The lock
        // goes over the calendar once it is up, and the delegate takes it down.
        auto calendar = std::make_shared<CalendarViewController>("CompCalendarViewController");
        calendar->setIsCompanion(true);
        auto nav = std::make_shared<ui::NavigationController>(calendar);
        ui::Weak<ui::NavigationController> weakNav(nav.get());
        // The lock can only be presented once the calendar's animated presentation has completed.
        // The closure owns the lock and its navigation controller until then, but holds the
        // calendar's controller weakly.
        root->presentViewController(nav, true, [weakNav, lockNav, lock] {
            if (!lockNav) return;
            if (auto* n = weakNav.get()) n->presentViewController(lockNav, false);
            lock->resume();
        });
    } else {
        const MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
        auto home = std::make_shared<MainViewController>("MainViewController",
                                                         app ? app->homeServiceCalls() : HomeServiceCalls{});
        home->setWillLoadPasscode(passcode);
        mainNav = std::make_shared<ui::NavigationController>(home);
        // Neither presentation is animated here, so the lock can follow at once instead of waiting
        // for a completion call.
        root->presentViewController(mainNav, false);
        if (lockNav) {
            mainNav->presentViewController(lockNav, false);
            lock->resume();
        }
    }
    // In companion mode mainNav is still null, so the delegate is told there is no main navigation
    // controller.
    if (app) app->setMainNavController(mainNav);
}

// ---- Errors ---------------------------------------------------------------------------------------

void MNStartupViewController::showDatabaseError() {
    auto error = MNDataStore::defaultStore().setupDBError();
    // Both domain and code must match, as a code has meaning only within its domain. Other errors,
    // or none at all, get the general text with whatever description is available.
    if (error && error->domain == MNDataStore::ErrorDomain && error->code == MNDataStore::NewerVersion) {
        // Nothing is wrong with the device: free space or a new installation would lose the data.
        showError(backupfile::newerStoreText());
        return;
    }
    const std::string reason = error ? error->localizedDescription() : std::string();
    showError(Localized("There was a problem creating the database.") + " " + reason + "\n\n" +
              Localized(kDiskSpaceAdvice));
}

void MNStartupViewController::showExercisesError() {
    showError(Localized("There was a problem setting up the exercises database.") + "\n\n" + Localized(kDiskSpaceAdvice));
}

void MNStartupViewController::showError(const std::string& text) {
    // An error ends the stage just as the main screens do, so loadMainScreens returns at once from
    // here on.
    finished_ = true;
    errorLabel_->setText(text);
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    // The label's text is white, so the white background from loadView has to give way to the bar
    // colour. The skin supplies that colour when there is no application delegate.
    view()->setBackgroundColor(app ? app->navBarColor() : MNSkin::currentNavBarColor());
    imageView_->setHidden(true);
    errorView_->setFrame(contentSubview_->bounds());
    contentSubview_->addSubview(errorView_);
}
