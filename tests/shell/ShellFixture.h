#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fertility/MNTtcService.h"
#include "model/Database.h"
#include "model/MNDataRestore.h"
#include "model/MNDataStore.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "online/MNWebService.h"
#include "online/StorageClient.h"
#include "platform/analytics/Analytics.h"
#include "platform/cookies/CookieStorage.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/web/WebView.h"
#include "reminders/MNNotificationService.h"
#include "reminders/MNRemoteNotificationHandler.h"
#include "shell/MNStartupViewController.h"
#include "shell/MainViewController.h"
#include "shell/MenoliaAppDelegate.h"
#include "views/Skin.h"
#include "tests/support/UITest.h"

namespace shelltest {

namespace fs = std::filesystem;

// Records every start and stop the delegate asks for, and which of them took effect (a
// second start without a stop in between does nothing, as the services promise).
struct ServiceRecorder {
    struct Call {
        MNLifecycleService service;
        bool start;
        bool effective;
    };
    std::vector<Call> calls;
    std::vector<MNLifecycleService> running;

    void operator()(MNLifecycleService service, bool start) {
        auto it = std::find(running.begin(), running.end(), service);
        bool effective = start ? it == running.end() : true;
        if (start && effective) running.push_back(service);
        if (!start && it != running.end()) running.erase(it);
        calls.push_back({service, start, effective});
    }
    std::vector<MNLifecycleService> starts(bool effectiveOnly) const {
        std::vector<MNLifecycleService> out;
        for (auto& c : calls)
            if (c.start && (c.effective || !effectiveOnly)) out.push_back(c.service);
        return out;
    }
    std::vector<MNLifecycleService> stops() const {
        std::vector<MNLifecycleService> out;
        for (auto& c : calls)
            if (!c.start) out.push_back(c.service);
        return out;
    }
};

// The application as the host starts it, in a fresh data folder: the delegate, its window,
// the launch stage. The services go to a recorder unless a test lets the real ones run.
class ShellTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    ShellTest() {
        MNDataStore::resetForTesting();
        MNDataRestore::failAtStepForTesting(std::nullopt);
        MNRemoteNotificationHandler::sharedHandler().resetForTesting();
        MNNotificationService::sharedService().resetForTesting();
        MNTtcService::sharedService().resetForTesting();
        cookies::CookieStorage::shared().reset();
        analytics::AnalyticsClient::first().reset();
        analytics::AnalyticsClient::second().reset();
        analytics::RemoteConfig::shared().reset();
        analytics::CrashReporter::shared().reset();
        analytics::RatingPrompt::shared().reset();
        mail::ComposeViewController::setCanSendMail(true);
        MNSkin::reset();
        storageLogging_ = StorageClient::loggingEnabled();
        storageErrorsAsValues_ = StorageClient::reportsErrorsAsValues();
        recorder_ = std::make_shared<ServiceRecorder>();
        dependencies_.serviceCall = [recorder = recorder_](MNLifecycleService s, bool start) { (*recorder)(s, start); };
    }
    ~ShellTest() override {
        foundation::waitForBackgroundIdle();
        MNDataRestore::failAtStepForTesting(std::nullopt);
        MNTtcService::sharedService().resetForTesting();
        MNNotificationService::sharedService().resetForTesting();
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
        // A launch switches the storage client for the uploader; the next test starts as this one did.
        StorageClient::setLoggingEnabled(storageLogging_);
        StorageClient::setReportsErrorsAsValues(storageErrorsAsValues_);
    }

    ServiceRecorder& services() { return *recorder_; }

    // Launches as the host does and lets the launch stage run to its end.
    MenoliaAppDelegate& launch(const nlohmann::json& options = nlohmann::json::object()) {
        // An installation past its first run, unless the test is about that run: the get-started
        // screen would cover the home screen.
        if (!firstRun_) defaults().setBool(hasShownAccountSignupKey, true);
        delegate_ = std::make_shared<MenoliaAppDelegate>(dependencies_);
        ui::Application::shared().setDelegate(delegate_);
        ui::Application::shared().launch(options);
        settleLaunch();
        return *delegate_;
    }
    void settleLaunch() {
        advance(MNStartupViewController::kInitStageDelay);
        foundation::waitForBackgroundIdle();
        driver.settle();
    }
    MenoliaAppDelegate& app() { return *delegate_; }
    // A launch screen of its own, for its parts that need no application.
    MNStartupViewController& startupOnly() {
        if (!startupOnly_) startupOnly_ = std::make_shared<MNStartupViewController>();
        return *startupOnly_;
    }
    MNStartupViewController& startup() { return *delegate_->startupViewController(); }

    MainViewController* home() const {
        auto* nav = delegate_ ? delegate_->mainNavController() : nullptr;
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return dynamic_cast<MainViewController*>(nav->viewControllers().front().get());
    }

    std::string alertTitle() const {
        auto* a = ui::AlertBox::current();
        return a ? a->title() : std::string();
    }
    std::string alertMessage() const {
        auto* a = ui::AlertBox::current();
        return a ? a->message() : std::string();
    }

    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
    static fs::path documents() { return foundation::Folders::documents(); }
    static fs::path liveFile() { return documents() / "menolia_0.sqlite"; }
    // The live store, with a period start, as a newer build left it: its version past this
    // build's, closed. Answers the file's bytes, or none when the store could not be made so.
    std::optional<std::string> leaveAStoreOfANewerVersion() {
        addPeriodStarts({testsupport::LocalDate(2018, 3, 20)});
        if (!MNDataStore::defaultStore().currentDB()->executeUpdate(
                "UPDATE db_info SET value = '12' WHERE lower(key) = 'version'"))
            return std::nullopt;
        MNDataStore::resetForTesting();
        return foundation::readFile(liveFile());
    }

    // Adds period starts through the records (the store must be open).
    static void addPeriodStarts(const std::vector<foundation::Date>& days) {
        for (auto day : days) {
            Period p;
            p.setType(Period::PeriodStart);
            p.setDate(day);
            ASSERT_TRUE(p.save());
        }
    }
    static long long count(const fs::path& file, const std::string& table) {
        DatabaseHandle db = Database::open(file, Database::OpenMode::ReadOnly);
        if (!db) return -1;
        ResultSet rs = db->executeQuery("SELECT count(*) AS n FROM " + table);
        return rs.next() ? rs.longForColumn("n") : -1;
    }
    static std::string version(const fs::path& file) {
        DatabaseHandle db = Database::open(file, Database::OpenMode::ReadOnly);
        if (!db) return {};
        ResultSet rs = db->executeQuery("SELECT value FROM db_info WHERE lower(key)='version'");
        return rs.next() ? rs.stringForColumn("value") : std::string();
    }

    std::shared_ptr<MenoliaAppDelegate> delegate_;
    std::shared_ptr<ServiceRecorder> recorder_;
    // What the next launch's delegate is made with: the recorder in place of the services.
    MenoliaAppDelegate::Dependencies dependencies_;
    bool storageLogging_ = true;
    bool storageErrorsAsValues_ = false;
    // Launches as a fresh installation's first run (the get-started screen may show).
    bool firstRun_ = false;
    std::shared_ptr<MNStartupViewController> startupOnly_;
};

} // namespace shelltest
