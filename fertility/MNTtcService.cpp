/*
 * Switches TTC mode on and off and keeps everything that depends on it in step: the stored flag,
 * the reminders, the updater that works on ovulations, and the status notification. start()
 * registers the observers, loads the module page and creates an updater if the mode was left on;
 * stop() ends the updater's requests and drops it. Store, health data and page events are
 * forwarded to the active updater, and without one they start no work. The rest reads and writes
 * related settings, hands chart pages to web views and builds the script calls for them.
 */
#include "fertility/MNTtcService.h"

#include "fertility/MNTtcUpdater.h"
#include "fertility/TtcModuleRunner.h"
#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/TTCMethods.h"
#include "model/TTCSettings.h"
#include "model/TtcCalls.h"
#include "online/MNDataShareService.h"
#include "online/MNServiceTask.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/TestSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebView.h"

// The reminder service comes with its own change; until it is in the build, TTC reminders
// have nobody to schedule them.
#include "reminders/MNNotificationService.h"

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

enum class TTCReminders { Reschedule, Cancel, Delete };

// Reschedule goes with switching the mode on, Cancel with switching it off, and Delete with
// removing its setting altogether.
void updateTTCReminders(TTCReminders what) {
    auto& reminders = MNNotificationService::sharedService();
    switch (what) {
    case TTCReminders::Reschedule: reminders.rescheduleTTCNotifications(); break;
    case TTCReminders::Cancel: reminders.cancelTTCNotifications(); break;
    case TTCReminders::Delete:
        if (!reminders.deleteTTCNotifications()) {
            // A record left behind stays as stored; none is scheduled while TTC mode is off.
        }
        break;
    }
}

// Hands the hidden page's load events to the service.
class PageDelegate : public web::WebViewDelegate {
public:
    // The pointer does not own the service: the service holds this object, so owning it back would
    // form a cycle.
    explicit PageDelegate(MNTtcService* service) : service_(service) {}
    void webViewDidFinishLoad(web::WebView& view) override { service_->webViewDidFinishLoad(view); }
    void webViewDidFailLoad(web::WebView& view, const foundation::Error&) override {
        service_->webViewDidFailLoad(view);
    }

private:
    MNTtcService* service_;
};

} // namespace

MNTtcService& MNTtcService::sharedService() {
    static MNTtcService service;
    return service;
}

// Only the address of the unfinished service is stored here; the delegate is attached to a web
// view later, in loadModulePage().
MNTtcService::MNTtcService() : webViewDelegate_(std::make_shared<PageDelegate>(this)) {}

// ---- Life cycle -------------------------------------------------------------------------------

void MNTtcService::start() {
    // A second call does nothing until stop() clears the flag, so observers are not registered
    // twice.
    if (started_) return;
    started_ = true;

    // These two run before the locale and companion checks, so they happen even where the rest of
    // the start is skipped.
    copyTTCResourcesToDocumentsDirectoryIfNeeded();
    getTTCJSUpdate();

    // In other locales a mode left on is switched off, and the start ends without observers, page
    // or registered defaults.
    if (!IsEnglishLocale()) {
        if (enabledTTCMode()) disableTTC();
        return;
    }
    // Unlike the locale case, this leaves the stored mode as it is and only skips the setup below.
    if (MNApplicationConfiguration::isCompanionMode()) return;

    auto& center = foundation::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(MNDataStoreStatusChangedNotification,
                                            [this](const foundation::Notification& n) { dataStoreStatusChanged(n); }));
    observers_.push_back(center.addObserver(MNSavedReadDataFromHealthKitNotification,
                                            [this](const foundation::Notification&) { savedReadDataFromHealthKit(); }));

    loadModulePage();
    if (enabledTTCMode()) setActiveUpdater(std::make_shared<MNTtcUpdater>(moduleRunner()));
    registerDefaults();
}

void MNTtcService::stop() {
    // Observers go first so that no notification reaches an updater that is being ended. The web
    // view and the module runner are kept for a later start.
    observers_.clear();
    // The computation under way ends with the service, at the program's end too.
    if (auto updater = activeUpdater()) updater->endRequests();
    setActiveUpdater(nullptr);
    setGetTTCJSUpdateTask(nullptr);
    setDownloadTTCJSUpdateTask(nullptr);
    started_ = false;
}

std::shared_ptr<TtcModuleRunner> MNTtcService::moduleRunner() {
    // Created on first use and then shared, so each updater made by this class works with the same
    // runner until resetForTesting() drops it.
    if (!moduleRunner_) moduleRunner_ = std::make_shared<TtcModuleRunner>(ttc_html_path(), ttc_base_path());
    return moduleRunner_;
}

void MNTtcService::loadModulePage() {
    if (!webView_) return;
    // Set before loading so that the finish event, which triggers matching, cannot be missed.
    webView_->setDelegate(webViewDelegate_);
    // A module that cannot be read leaves an empty page: its calls then answer nothing.
    std::string html = foundation::readFile(ttc_html_path()).value_or("");
    webView_->loadHTMLString(html, ttc_base_path());
}

// ---- Flags ------------------------------------------------------------------------------------

bool MNTtcService::enabledTTCMode() const { return TTCSettings::enabledTTCMode(); }

bool MNTtcService::ttcPredictPeriodsUsingLutealLengthEnabledSettingValue() const {
    return TTCSettings::predictPeriodsUsingLutealLengthSettingValue();
}

bool MNTtcService::enabledTTCPredictPeriodsUsingLutealLength() const {
    return TTCSettings::enabledPredictPeriodsUsingLutealLength();
}

bool MNTtcService::setTTCPredictPeriodsUsingLutealLengthEnabled(bool enabled) {
    // A refused change returns false and is not announced to the data share service.
    if (!TTCSettings::setPredictPeriodsUsingLutealLengthEnabled(enabled)) return false;
    MNDataShareService::sharedService().dataHasChanged();
    return true;
}

bool MNTtcService::ttcHomePageTipsEnabledSettingValue() const { return defaults().boolForKey(TTCHomePageTipsKey); }

// The stored switch alone is not enough: with the setting on and TTC mode off this is false, while
// the setting value above still reads true.
bool MNTtcService::enabledTTCHomePageTips() const { return enabledTTCMode() && ttcHomePageTipsEnabledSettingValue(); }

void MNTtcService::setTTCHomePageTipsEnabled(bool enabled) {
    defaults().setBool(TTCHomePageTipsKey, enabled);
    defaults().synchronize();
}

// enableTTC() sets this, and neither disableTTC() nor removeTTC() clears it, so it still tells
// that the mode was once on.
bool MNTtcService::hasEnabledTTC() const { return defaults().boolForKey(hasEnabledTTCKey); }

void MNTtcService::setHasEnabledTTC(bool enabled) {
    defaults().setBool(hasEnabledTTCKey, enabled);
    defaults().synchronize();
}

// Registered values are fallbacks, read only where nothing is stored, so a method the user
// switched off stays off. They are not saved, which is why each start registers them again.
void MNTtcService::registerDefaults() {
    nlohmann::json registered = nlohmann::json::object();
    for (const std::string& key : TTCMethods::defaultMethods().enabledByDefaultMethodKeys()) registered[key] = true;
    registered[TTCHomePageTipsKey] = true;
    defaults().registerDefaults(registered);
}

// ---- Mode switches ----------------------------------------------------------------------------

bool MNTtcService::enableTTC() {
    // The two modes exclude each other: during pregnancy mode the call returns false before
    // anything is changed.
    if (defaults().boolForKey(PregnancyModeEnabledKey)) return false;
    // Has to precede the write of TTCModeKey, because a missing key marks the first switch-on.
    // disableTTC() stores false rather than removing the key, so switching on again leaves the
    // user's later choice for enableCDNumberKey alone.
    if (defaults().objectForKey(TTCModeKey).is_null()) defaults().setBool(enableCDNumberKey, true);
    defaults().setBool(TTCModeKey, true);
    defaults().synchronize();
    // Runs after the flag is stored, since no TTC reminder is scheduled while the mode is off.
    updateTTCReminders(TTCReminders::Reschedule);

    auto updater = std::make_shared<MNTtcUpdater>(moduleRunner());
    // Made active before the work is requested, so that events arriving meanwhile find this
    // updater.
    setActiveUpdater(updater);
    updater->updateAllOvulations();

    // Posted once the flag, reminders and updater are in place. hasEnabledTTC() is set only
    // afterwards, so an observer called by this post still reads its former value.
    foundation::NotificationCenter::defaultCenter().post(MNTTCStatusChangedNotification, nullptr, this);
    setHasEnabledTTC(true);
    MNDataShareService::sharedService().dataHasChanged();
    return true;
}

void MNTtcService::disableTTC() {
    // Nothing is posted or rescheduled when the mode is already off, so callers need not check
    // first.
    if (!enabledTTCMode()) return;
    defaults().setBool(TTCModeKey, false);
    defaults().synchronize();
    updateTTCReminders(TTCReminders::Cancel);
    // What was asked is kept for the mode's next start, as at a stop.
    if (auto updater = activeUpdater()) updater->endRequests();
    setActiveUpdater(nullptr);
    MNDataShareService::sharedService().dataHasChanged();
    foundation::NotificationCenter::defaultCenter().post(MNTTCStatusChangedNotification, nullptr, this);
}

void MNTtcService::removeTTC() {
    // Removes the key instead of storing false, so the next enableTTC() counts as a first
    // switch-on again. There is no check of the current mode: the reminders are deleted and the
    // notification posted either way.
    defaults().removeObjectForKey(TTCModeKey);
    defaults().synchronize();
    updateTTCReminders(TTCReminders::Delete);
    if (auto updater = activeUpdater()) updater->endRequests();
    setActiveUpdater(nullptr);
    foundation::NotificationCenter::defaultCenter().post(MNTTCStatusChangedNotification, nullptr, this);
}

// ---- Observers and page events ----------------------------------------------------------------

void MNTtcService::dataStoreStatusChanged(const foundation::Notification& notification) {
    const auto& info = notification.userInfo.json();
    // The order of the tests matters: operator[] on a const JSON object must not be given a
    // missing key. {"status": 1} passes, while {"status": "1"} or a notification without a status
    // is ignored.
    if (!info.is_object() || !info.contains("status") || !info["status"].is_number_integer() || info["status"] != 1)
        return;
    // Data brought in whole (a restore) may hold a pregnancy: TTC mode goes off as switching
    // pregnancy mode on turns it off.
    if (defaults().boolForKey(PregnancyModeEnabledKey)) disableTTC();
    // If the line above switched the mode off, there is no active updater left and the matching is
    // skipped.
    if (auto updater = activeUpdater()) updater->matchStartPeriodsWithOvulations();
}

void MNTtcService::savedReadDataFromHealthKit() {
    // New health data can concern any period, so all of them are updated, not just matched again.
    if (auto updater = activeUpdater()) updater->updateOvulationsForAllPeriods();
}

void MNTtcService::webViewDidFinishLoad(web::WebView&) {
    if (auto updater = activeUpdater()) updater->matchStartPeriodsWithOvulations();
}

// A failed load starts nothing: no matching is requested and the page is not loaded again here.
void MNTtcService::webViewDidFailLoad(web::WebView&) {}

// ---- Chart calls ------------------------------------------------------------------------------

bool MNTtcService::showChartPage(ui::WebView& element) {
    // The file is read at each call, and one that cannot be read is passed on as an empty page.
    return element.loadKeptPage(foundation::readFile(ttc_chart_html_path()).value_or(""), ttc_base_path());
}

bool MNTtcService::showChartPreviewPage(ui::WebView& element) {
    return element.loadKeptPage(foundation::readFile(ttc_chart_preview_html_path()).value_or(""), ttc_base_path());
}

void MNTtcService::prepareChartPage() {
    // Must pass the same text and base path as showChartPage(), or the page prepared ahead would
    // differ from the one requested there.
    ui::WebView::prepareKeptPage(foundation::readFile(ttc_chart_html_path()).value_or(""), ttc_base_path(),
                                 ui::Screen::applicationFrame().size());
}

std::string MNTtcService::loadChartFunctionCallForPeriods(const std::vector<Period>& starts, unsigned kind,
                                                          std::int64_t startOn,
                                                          const std::optional<nlohmann::json>& otherOptions) const {
    // This and the methods below only return the text of a call; running it in the chart page is
    // left to the caller.
    return TtcCalls::loadChartCall(starts, kind, startOn, otherOptions);
}

std::string MNTtcService::loadChartFunctionCallForPeriods(const std::vector<Period>& starts) const {
    // Short form with kind 0, start 0 and no further options.
    return TtcCalls::loadChartCall(starts, 0, 0, std::nullopt);
}

std::string MNTtcService::getChartImagesCountFunctionCall() const { return TtcCalls::getChartImagesCountCall(); }

std::string MNTtcService::getChartImageFunctionCallForPage(int index) const {
    return TtcCalls::getChartImageCall(index);
}

// ---- Tests ------------------------------------------------------------------------------------

void MNTtcService::resetForTesting() {
    // Comes first so that the updater's requests end while the module runner is still held here.
    stop();
    // Detaches only the service's own delegate; one that a test has put in its place is left
    // alone.
    if (webView_ && webView_->delegate() == webViewDelegate_) webView_->setDelegate({});
    webView_.reset();
    moduleRunner_.reset();
    installingUpdate_ = false;
    updateFinished_ = nullptr;
    foundation::testseams::note("MNTtcService::setTTCJSUpdateFinishedHandlerForTesting", false);
}
