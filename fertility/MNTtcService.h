#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fertility/TTCGuide.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NotificationCenter.h"

class MNTtcUpdater;
class TtcModuleRunner;
class MNServiceTask;
class Period;

namespace ui {
class WebView;
} // namespace ui

namespace web {
class WebView;
class WebViewDelegate;
} // namespace web

// Posted after TTC mode was switched on or off (or forgotten); the service is its object.
inline constexpr const char* MNTTCStatusChangedNotification = "MNTTCStatusChangedNotification";

// User-default keys of TTC mode kept by the service.
inline constexpr const char* TTCHomePageTipsKey = "TTCHomePageTipsKey";
inline constexpr const char* hasEnabledTTCKey = "hasEnabledTTC";

// Trying-to-conceive mode. One service for the process, used on the main loop. It keeps the
// TTC flags (in companion mode they are the partner's), switches the mode on and off, hosts
// the TTC module in the hidden web view that the application hands over at launch, keeps the
// ovulation updater while the mode is on, builds the chart calls, and installs and updates
// the module package.
//
// TTC mode exists only under English locales: a start elsewhere switches it off.
class MNTtcService {
public:
    static MNTtcService& sharedService();

    // ---- Life cycle ----
    // Installs the shipped module when newer, checks for an update, and (English locale, not
    // companion mode) observes the store and the health import, loads the module page and
    // creates the updater when TTC mode is on. A second start without stop does nothing.
    void start();
    // Stops observing, drops the updater and cancels a running update check or download.
    void stop();
    bool started() const { return started_; }
    void setStarted(bool started) { started_ = started; }

    // ---- Flags ----
    // TTC mode of the data shown (CompanionTTCModeKey in companion mode, else TTCModeKey).
    bool enabledTTCMode() const;
    // Predict the next period from the ovulation day plus the luteal length: the stored
    // setting, and never while TTC mode is off.
    bool enabledTTCPredictPeriodsUsingLutealLength() const;
    // The stored setting itself, whatever TTC mode is.
    bool ttcPredictPeriodsUsingLutealLengthEnabledSettingValue() const;
    // Stores the setting under the key of the current mode and marks the shared data changed.
    // False when the setting could not be stored; it then stays as it was.
    [[nodiscard]] bool setTTCPredictPeriodsUsingLutealLengthEnabled(bool enabled);
    bool ttcHomePageTipsEnabledSettingValue() const;
    // TTC mode and the home-page tips setting.
    bool enabledTTCHomePageTips() const;
    void setTTCHomePageTipsEnabled(bool enabled);
    bool hasEnabledTTC() const;
    // The home screen's (and the TTC chart's) tip for today, from the cycle day, the known or
    // predicted ovulation, the days left to the period and today's signs, all read afresh;
    // none when the tips are off or no rule gives one (MNTtcServiceTips.cpp).
    std::optional<std::string> messageOfTheDay() const;
    void setHasEnabledTTC(bool enabled);
    // YES for the methods on by default and for the home-page tips.
    void registerDefaults();

    // ---- Mode switches ----
    // False, changing nothing, while pregnancy mode is on.
    bool enableTTC();
    // Does nothing when TTC mode is already off.
    void disableTTC();
    // Forgets the TTC mode flag and deletes the TTC reminders.
    void removeTTC();

    // ---- Content from the maker's service (MNTtcServiceContent.cpp) ----
    // The essential guide's articles in the reply's order; an element that is no object with a
    // "guide" object keeps its place as an empty article, a reply that is no list gives none.
    std::shared_ptr<MNServiceTask> getEssentialGuideOnCompletion(std::function<void(const std::vector<TTCGuide>&)> completion,
                                                                 std::function<void(const foundation::Error&)> failure);
    // The about-TTC video's address; none when the reply holds no text under "about_video_url".
    std::shared_ptr<MNServiceTask> getAboutVideoURLOnCompletion(
        std::function<void(const std::optional<std::string>&)> completion,
        std::function<void(const foundation::Error&)> failure);

    // ---- The hidden web view ----
    const std::shared_ptr<web::WebView>& ttcjsWebView() const { return webView_; }
    void setTtcjsWebView(std::shared_ptr<web::WebView> webView) { webView_ = std::move(webView); }
    // What runs the module's calls for the updaters made from now on: the installed module page
    // unless another is set (the tests' stand-in).
    std::shared_ptr<TtcModuleRunner> moduleRunner();
    void setModuleRunner(std::shared_ptr<TtcModuleRunner> runner) { moduleRunner_ = std::move(runner); }

    // ---- Observers and page events (installed by start) ----
    // Status 1 switches TTC mode off when the data holds a pregnancy, then brings the ovulation
    // rows into line with the period starts.
    void dataStoreStatusChanged(const foundation::Notification& notification);
    void savedReadDataFromHealthKit();
    void webViewDidFinishLoad(web::WebView& webView);
    // A page that failed stays failed: no retry, no message.
    void webViewDidFailLoad(web::WebView& webView);

    // ---- The ovulation updater (MNTtcServiceUpdater.cpp) ----
    // The updater that exists while TTC mode is on and the service is started; none otherwise,
    // and then the change delegates' recomputations do nothing.
    std::shared_ptr<MNTtcUpdater> activeUpdater() const;
    void setActiveUpdater(std::shared_ptr<MNTtcUpdater> updater);

    // ---- Chart calls (texts the chart screens evaluate in their own web views) ----
    std::string loadChartFunctionCallForPeriods(const std::vector<Period>& starts, unsigned kind,
                                                std::int64_t startOn,
                                                const std::optional<nlohmann::json>& otherOptions) const;
    // The TTC chart of the given starts.
    std::string loadChartFunctionCallForPeriods(const std::vector<Period>& starts) const;
    std::string getChartImagesCountFunctionCall() const;
    std::string getChartImageFunctionCallForPage(int index) const;
    // The chart page (or the notes' preview of it) in a chart screen's element, as
    // ui::WebView::loadKeptPage shows it: true when it came loaded from an earlier screen's view.
    static bool showChartPage(ui::WebView& element);
    static bool showChartPreviewPage(ui::WebView& element);
    // Starts the chart page's view at the screen's size, so the first chart screen finds its
    // page process running.
    static void prepareChartPage();

    // ---- The module package (MNTtcServicePackage.cpp) ----
    static std::string ttc_base_path();
    static std::string ttc_html_path();
    static std::string ttc_chart_html_path();
    static std::string ttc_chart_preview_html_path();
    static std::string ttc_app_base_path();
    static std::int64_t getCurrentTTCJSVersion();
    static std::int64_t getAppIncludedTTCJSVersion();
    void copyTTCResourcesToDocumentsDirectoryIfNeeded();
    // Asks the service environment's object storage for the update description and downloads
    // a newer published version.
    void getTTCJSUpdate();
    // Downloads the archive of a published version and installs it when its digest, entries
    // and package check out.
    void downloadTTCJSUpdate(const std::string& url, std::int64_t version, const std::string& sha256);
    const std::shared_ptr<MNServiceTask>& getTTCJSUpdateTask() const { return getUpdateTask_; }
    void setGetTTCJSUpdateTask(std::shared_ptr<MNServiceTask> task);
    const std::shared_ptr<MNServiceTask>& downloadTTCJSUpdateTask() const { return downloadTask_; }
    void setDownloadTTCJSUpdateTask(std::shared_ptr<MNServiceTask> task);

    // Tests: hears how each update attempt that reached a download ended.
    void setTTCJSUpdateFinishedHandlerForTesting(std::function<void(bool installed)> handler);
    // Tests: back to a service that was never started, without web view or updater.
    void resetForTesting();

    MNTtcService(const MNTtcService&) = delete;
    MNTtcService& operator=(const MNTtcService&) = delete;

private:
    MNTtcService();
    void loadModulePage();
    void finishUpdate(bool installed);

    mutable foundation::Mutex updaterMutex_;
    std::shared_ptr<MNTtcUpdater> activeUpdater_ GUARDED_BY(updaterMutex_);

    bool started_ = false;
    std::shared_ptr<web::WebView> webView_;
    std::shared_ptr<TtcModuleRunner> moduleRunner_;
    std::shared_ptr<web::WebViewDelegate> webViewDelegate_;
    std::vector<foundation::ObserverToken> observers_;
    std::shared_ptr<MNServiceTask> getUpdateTask_;
    std::shared_ptr<MNServiceTask> downloadTask_;
    // A downloaded update is being checked and unpacked; another waits for a later start.
    bool installingUpdate_ = false;
    std::function<void(bool)> updateFinished_;
};
