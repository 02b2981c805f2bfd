/*
 * Decides which prompts the home screen puts up and when an online backup is due, and carries out
 * the answers. The checks read their dates and flags from the user defaults; an alert that needs
 * an answer carries a tag, and didDismissWithButtonIndex acts on that tag. While the lock is up, a
 * check either gives up until the next appearance or is stored in heldPrompts_, which
 * showHeldPrompts later runs. The backup calls in calls_, where supplied, take the place of the
 * shared backup service.
 */
#include "shell/HomePrompts.h"

#include <cctype>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/DateFunctions.h"
#include "model/Environment.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNTextFormat.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "online/EmailBackup.h"
#include "shell/HomeServices.h"
#include "shell/MenoliaAppDelegate.h"

using foundation::Localized;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// The key the new-version notice is held under while the lock is up (the alerts' tags are the others).
constexpr int kNewVersionNoticeKey = 0;

// n whole local days after the local midnight of `date`.
foundation::Date midnightPlusDays(foundation::Date date, int days) {
    // From 3 May 15:20, 7 days give 10 May 00:00. Counting local days instead of multiples of 24
    // hours keeps the result at midnight across a daylight-saving change.
    return DateByAddingDaysKeepingLocalTime(DateStartOfDay(date), days);
}

bool hasAnyData() { return Period::hasData() || MNNote2::hasData(); }

// Only web pages are opened from a downloaded description.
std::optional<std::string> webAddress(const nlohmann::json& description) {
    // The description comes from outside, so each level's type is checked before it is read;
    // get<std::string>() on another type would throw.
    if (!description.is_object()) return std::nullopt;
    auto it = description.find("url");
    if (it == description.end() || !it->is_string()) return std::nullopt;
    const std::string url = it->get<std::string>();
    std::string scheme = url.substr(0, url.find(':'));
    // Schemes ignore case, so "HTTPS:" must pass as well. The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Without a colon, substr returns the whole text, so a bare "http" would match the scheme; the
    // separate test for the colon rejects it.
    if (url.find(':') == std::string::npos || (scheme != "http" && scheme != "https")) return std::nullopt;
    return url;
}

// The text of the first of `languages` that the description's "message" dictionary holds;
// none when "message" is not a dictionary of texts.
std::optional<std::string> updateMessage(const nlohmann::json& description, const std::vector<std::string>& languages) {
    if (!description.is_object()) return std::nullopt;
    auto message = description.find("message");
    if (message == description.end() || !message->is_object()) return std::nullopt;
    // The order is the preference: with {"de", "en"} and only an "en" text, the English one is
    // returned. An entry that is not text is passed over and the next language tried.
    for (const std::string& language : languages) {
        auto text = message->find(language);
        if (text != message->end() && text->is_string()) return text->get<std::string>();
    }
    return std::nullopt;
}

} // namespace

HomePrompts::HomePrompts(ui::ViewController& screen, ui::Weak<MNAccountSetupTableViewControllerDelegate> accountSetup,
                         HomeServiceCalls calls)
    : screen_(screen), accountSetup_(accountSetup), calls_(std::move(calls)) {}

void HomePrompts::showNewVersionAlert() {
    auto& d = defaults();
    // Needs hasLaunched74Key, one of the two older keys, and hasLaunched745Key still unset. The
    // keys set at the end make a later call fail this test.
    if (d.boolForKey(hasLaunched74Key) && !d.boolForKey(hasLaunched745Key) &&
        (d.boolForKey(hasLaunched70Key) || d.boolForKey(hasLaunched71Key))) {
        auto notice = [] {
            std::make_shared<ui::AlertView>(Localized("New in version:"),
                                            Localized("1. 2 new free skins! lux girl and glow girl\n 2. fertility tracking"),
                                            nullptr, std::string("OK"), std::vector<std::string>{})
                ->show();
        };
        // When the lock is up the notice is stored for later. The keys below are set either way,
        // so that held notice is the only one to come.
        if (!holdWhileLocked(kNewVersionNoticeKey, notice)) notice();
    }
    for (const char* key : {hasLaunched70Key, hasLaunched71Key, hasLaunched74Key, hasLaunched745Key}) d.setBool(key, true);
}

void HomePrompts::importFromLiteIfNeeded() {
    // Nobody may answer behind the lock; the appearance after the passcode asks again.
    if (homeLockIsUp()) return;
    auto& d = defaults();
    if (d.boolForKey(hasPromptedImportFromLiteKey)) return;
    // Tested before the flag is set, so a user who installs the free edition later can still be
    // asked.
    if (!ui::Application::shared().canOpenURL(kLiteURL)) return;
    // Set before the data check: a user who already has data here is not asked, and is not asked
    // later either, even after deleting it.
    d.setBool(hasPromptedImportFromLiteKey, true);
    if (hasAnyData()) return;
    auto alert = std::make_shared<ui::AlertView>(
        "",
        Localized("Would you like to import your data from Menolia Lite? This will overwrite any new data you have "
                  "entered into Menolia."),
        this, Localized("OK"), std::vector<std::string>{Localized("Cancel")});
    alert->setTag(kImportFromLiteAlertTag);
    alert->show();
}

void HomePrompts::promptForBackupIfNeeded() {
    // Nobody may answer behind the lock; the appearance after the passcode asks again. A prompt
    // still waiting for its answer is not asked twice.
    if (homeLockIsUp() || promptPending(kSignupOfferAlertTag) || promptPending(kBackupDueAlertTag)) return;
    auto& d = defaults();
    // A schedule of 2 turns this prompt off. The dismissal handler likewise moves the date only
    // for 0 and 1.
    if (d.integerForKey(backupScheduleKey) == 2) return;
    const foundation::Date now = foundation::Clock::now();
    const foundation::OptionalDate next = d.dateForKey(nextBackupDateKey);
    // The first check only sets the date: on 3 May it stores 10 May 00:00 and asks nothing.
    if (!next) {
        d.setDate(nextBackupDateKey, midnightPlusDays(now, 7));
        return;
    }
    if (now < *next) return;
    // The sign-up offer is for users without a recorded backup and is made once; its flag is set
    // before the alert shows, so even Cancel uses it up.
    if (!d.dateForKey(lastBackupDateKey) && !d.boolForKey(donePromptingOnlineBackupKey)) {
        d.setBool(donePromptingOnlineBackupKey, true);
        auto alert = std::make_shared<ui::AlertView>(
            "", Localized("Would you like to set up an account to automatically backup your data every month?"), this,
            Localized("Cancel"), std::vector<std::string>{Localized("OK")});
        alert->setTag(kSignupOfferAlertTag);
        alert->show();
        return;
    }
    // The due date stays in the past here, so the prompt comes at the first check after data has
    // been entered.
    if (!hasAnyData()) return;
    d.setBool(donePromptingOnlineBackupKey, true);
    // The answers arrive as 0 for Cancel, 1 for online and 2 for email; the dismissal handler
    // relies on this order.
    auto alert = std::make_shared<ui::AlertView>(
        "", Localized("You are scheduled to backup your data. Continue?"), this, Localized("Cancel"),
        std::vector<std::string>{Localized("Online Backup"), Localized("Email Backup")});
    alert->setTag(kBackupDueAlertTag);
    alert->show();
}

void HomePrompts::checkForOnlineBackup() {
    auto& d = defaults();
    if (MNAccountService::sharedService().lastAccountStatus() == MNAccountStatusLoggedOut) return;
    // A true value turns the automatic backup off.
    if (d.boolForKey(onlineBackupScheduleKey)) return;
    // A backup on 1 May at 18:00 makes the next due from 31 May 00:00. With no recorded backup
    // there is no wait.
    const foundation::Date now = foundation::Clock::now();
    // Due on the thirtieth local day after the last backup's day, from any hour.
    if (const foundation::OptionalDate last = d.dateForKey(onlineLastBackupDateKey); last && now < midnightPlusDays(*last, 30))
        return;
    if (!hasAnyData()) return;
    const foundation::OptionalDate checked = d.dateForKey(onlineBackupLastServiceCheckDate);
    // The version check has its own interval and keeps the hour: checked on 1 May at 18:00, it is
    // due again on 31 May at 18:00.
    if (!checked || now >= DateByAddingDaysKeepingLocalTime(*checked, 30)) {
        if (calls_.checkBackupServiceVersion) calls_.checkBackupServiceVersion();
        else MNBackupService::sharedService().checkServiceVersionUpdate();
    }
    // Runs whether or not a version check was just requested, and does not wait for its result.
    if (calls_.autoBackup) calls_.autoBackup();
    else MNBackupService::sharedService().autoBackup();
}

bool HomePrompts::performBackup() {
    MenoliaAppDelegate* app = MenoliaAppDelegate::shared();
    // False without an application delegate or when the backup was not carried out; the caller
    // then leaves the prompt due.
    return app && app->backupDBFromViewController(screen_.navigationController());
}

// True means the prompt was stored and the caller must stop. There is one place per key, so a
// repeated status change behind the lock replaces the earlier prompt instead of adding another.
bool HomePrompts::holdWhileLocked(int key, std::function<void()> prompt) {
    if (!homeLockIsUp()) return false;
    heldPrompts_[key] = std::move(prompt);
    return true;
}

bool HomePrompts::promptPending(int tag) const {
    if (heldPrompts_.count(tag)) return true;
    for (ui::AlertBox* box : ui::AlertBox::shown()) {
        // The delegate is compared as well as the tag, because another screen's alert may use the
        // same number.
        auto* alert = dynamic_cast<ui::AlertView*>(box);
        if (alert && alert->tag() == tag && alert->delegate() == this) return true;
    }
    return false;
}

void HomePrompts::showHeldPrompts() {
    // The store is emptied before the prompts run, since a prompt may put itself back through
    // holdWhileLocked if the lock is up again.
    auto held = std::exchange(heldPrompts_, {});
    for (auto& [key, prompt] : held) prompt();
}

bool HomePrompts::pushAccountSignup() {
    auto setup = std::make_shared<MNAccountSetupTableViewController>(ui::TableViewStyle::Grouped);
    setup->setMessage(FillFormat(
        "%@\n\n%@",
        {Localized("Your app data is not being backed up. Without a backup, if you lose or change your phone, or "
                   "accidentally delete your app, your app data can not be recovered."),
         Localized("To back up your data, sign up for a free Menolia account. Or if you already have a Menolia "
                   "account, sign in to your existing account.")}));
    setup->setShowRestoreEmailOption(false);
    setup->setHideNavigationBarOnDisappear(true);
    // The set-up screen reports to the delegate given at construction, not to this object.
    setup->setDelegate(accountSetup_);
    return pushShowingBar(screen_, setup);
}

void HomePrompts::showServiceUpdateAlert(int tag, const std::optional<std::string>& message,
                                               const std::string& updateTitle) {
    // A missing message leaves the text empty but still shows the alert. Cancel answers as 0 and
    // the update button as 1.
    auto alert = std::make_shared<ui::AlertView>("", message.value_or(""), this, std::string("Cancel"),
                                                 std::vector<std::string>{updateTitle});
    alert->setTag(tag);
    // Only this alert is remembered; dataShareVersionUpdateChanged uses the reference to avoid
    // showing a second one.
    if (tag == kDataShareServiceUpdateAlertTag) dataShareVersionUpdateAlertView_ = alert;
    alert->show();
}

void HomePrompts::checkForBackupVersionUpdate() {
    // The whole check is held, not a finished alert, so the status and the description are read
    // afresh when it runs.
    if (holdWhileLocked(kBackupServiceUpdateAlertTag, [this] { checkForBackupVersionUpdate(); })) return;
    auto& backup = MNBackupService::sharedService();
    if (backup.serviceVersionUpdateStatus() != MNServiceVersionUpdateStatusAvailable) return;
    const nlohmann::json& d = backup.versionUpdateDescription();
    const std::vector<std::string> languages{PreferredLanguage(), "en"};
    // Also starts the 30 days that checkForOnlineBackup waits before it requests another version
    // check.
    defaults().setDate(onlineBackupLastServiceCheckDate, foundation::Clock::now());
    // Without a web address this is empty, and the Update button then only closes the alert.
    backupUpdateURL_ = webAddress(d).value_or("");
    showServiceUpdateAlert(kBackupServiceUpdateAlertTag, updateMessage(d, languages), Localized("Update"));
}

void HomePrompts::dataShareVersionUpdateChanged() {
    if (holdWhileLocked(kDataShareServiceUpdateAlertTag, [this] { dataShareVersionUpdateChanged(); })) return;
    auto& share = MNDataShareService::sharedService();
    if (share.serviceVersionUpdateStatus() != 1 || dataShareVersionUpdateAlertView_) return;
    const nlohmann::json& d = share.versionUpdateDescription();
    std::string language = PreferredLanguage();
    // The data-share texts are looked up in lower case, from exact to general: "pt-BR" tries
    // "pt-br", then "pt", then "en".
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    dataShareUpdateURL_ = webAddress(d).value_or("");
    showServiceUpdateAlert(kDataShareServiceUpdateAlertTag, updateMessage(d, {language, language.substr(0, 2), "en"}),
                           "Update");
}

void HomePrompts::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    auto& d = defaults();
    switch (alert.tag()) {
    case kImportFromLiteAlertTag: {
        // Here 0 is the consent, because this alert was built with OK in the cancel position. In
        // the other alerts 0 is Cancel.
        if (buttonIndex != 0) return;
        auto open = [] { ui::Application::shared().openURL(kLiteURL); };
        // The get-started screen this appearance put up goes first; the home screen itself stays.
        ui::NavigationController* nav = screen_.navigationController();
        // Opening the other application is passed as the dismissal's completion, so the
        // get-started screen is gone before the user leaves. Without that screen it opens at once.
        ui::ViewController* over = nav ? nav->presentedViewController() : nullptr;
        if (getStartedShown_ && over) over->dismissViewController(false, open);
        else open();
        return;
    }
    case kSignupOfferAlertTag:
    case kBackupDueAlertTag: {
        // An answer, Cancel too, moves the next prompt on; a choice that could not be carried
        // out is no answer, and the prompt comes again.
        bool answered = true;
        // Button 1 leads to the sign-up for both alerts; button 2 exists only on the backup one.
        if (buttonIndex == 1) answered = pushAccountSignup();
        else if (alert.tag() == kBackupDueAlertTag && buttonIndex == 2) answered = performBackup();
        if (!answered) return;
        const long schedule = d.integerForKey(backupScheduleKey);
        // Counted from the day of the answer, not from the old due date: on 3 May, schedule 0
        // gives 10 May and schedule 1 gives 2 June, both at midnight.
        if (schedule == 0 || schedule == 1)
            d.setDate(nextBackupDateKey, midnightPlusDays(foundation::Clock::now(), schedule == 0 ? 7 : 30));
        return;
    }
    case kBackupServiceUpdateAlertTag:
        // The address was stored when the alert was built, so the answer opens the page that
        // belonged to that description.
        if (buttonIndex == 1 && !backupUpdateURL_.empty()) ui::Application::shared().openURL(backupUpdateURL_);
        return;
    case kDataShareServiceUpdateAlertTag:
        if (buttonIndex == 1 && !dataShareUpdateURL_.empty()) ui::Application::shared().openURL(dataShareUpdateURL_);
        // Forgotten, so a later status change can show it again.
        dataShareVersionUpdateAlertView_.reset();
        return;
    default:
        return;
    }
}
