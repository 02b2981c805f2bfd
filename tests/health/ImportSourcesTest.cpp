// The import-source screens: their rows with and without the health store, the busy overlay
// while a switch change is under way, the sign-in alert, the explanation screen, and the
// fitness tracker's switch through the maker's and the tracker's stand-ins.
#include <any>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "health/MNExerciseOtherSourcesTableViewController.h"
#include "health/MNFitbitService.h"
#include "health/MNHealthKitIntegrationService.h"
#include "health/MNNutritionOtherSourcesTableViewController.h"
#include "health/MNOtherAppsImportTableViewController.h"
#include "health/MNSleepOtherSourcesTableViewController.h"
#include "health/MNStepsOtherSourcesTableViewController.h"
#include "model/MNDataStore.h"
#include "online/MNAccountService.h"
#include "online/MNWebService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SystemBrowser.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNLoadingView.h"
#include "views/MNTextHeaderView.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/TrackerStandIn.h"
#include "tests/support/UITest.h"

namespace {

using healthstore::HealthStore;
using Screen = MNOtherSourcesTableViewController;

class ImportSourcesTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    ImportSourcesTest() {
        HealthStore::reset();
        MNDataStore::resetForTesting();
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        configuration->setFitbitHost(tracker.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        api.linkTracker(tracker);
        api.addAccount({"ann@example.com", "secret1", 200, 7, {{"first_name", "Ann"}, {"language", "en"}}});
        MNAccountService::sharedService().clearAllAccountInfo();
        MNAccountService::sharedService().setAccountStatusForTesting(MNAccountStatusNotStarted);
    }
    ~ImportSourcesTest() override {
        ui::AlertBox::dismissAllForTests();
        MNFitbitService::sharedService().stop();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        HealthStore::reset();
        MNDataStore::resetForTesting();
    }

    bool login() {
        bool done = false, ok = false;
        MNAccountService::sharedService().loginWithEmail(
            "ann@example.com", "secret1", [&](const MNUserInfo&) { done = ok = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        return waitFor([&] { return done; }) && ok;
    }

    // The screen in a navigation controller, loaded.
    template <class T>
    std::shared_ptr<T> open() {
        auto screen = std::make_shared<T>();
        nav = std::make_shared<ui::NavigationController>(screen);
        window = show(nav);
        runLoop();
        return screen;
    }
    static std::vector<std::string> rows(Screen& screen) {
        std::vector<std::string> texts;
        auto& table = *screen.tableView();
        for (int row = 0; row < table.numberOfRows(0); ++row) {
            auto cell = table.cellForRow({0, row});
            std::string text = cell ? cell->textLabel()->text() : "?";
            if (cell && cell->accessoryView()) {
                auto* control = dynamic_cast<ui::Switch*>(cell->accessoryView().get());
                if (control) text += std::string(control->isOn() ? " on" : " off") + " #" + std::to_string(control->tag());
            }
            if (cell && cell->accessoryType() == ui::TableViewCellAccessory::DisclosureIndicator) text += " >";
            texts.push_back(text);
        }
        return texts;
    }
    static bool covered(Screen& screen) {
        return screen.loadingView() && screen.loadingView()->superview() == screen.view().get();
    }

    testsupport::TrackerStandIn tracker;
    testsupport::MakerApiStandIn api;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ImportSourcesTest, RowsWithAndWithoutTheHealthStore) {
    HealthStore::setHealthDataAvailable(false);
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        std::shared_ptr<Screen> screen;
        switch (kind) {
        case 0: screen = open<MNExerciseOtherSourcesTableViewController>(); break;
        case 1: screen = open<MNNutritionOtherSourcesTableViewController>(); break;
        case 2: screen = open<MNSleepOtherSourcesTableViewController>(); break;
        default: screen = open<MNStepsOtherSourcesTableViewController>(); break;
        }
        EXPECT_EQ(screen->kind(), kind);
        EXPECT_EQ(screen->title(), "");
        EXPECT_EQ(rows(*screen), (std::vector<std::string>{"Fitbit off #301"}));
        EXPECT_EQ(screen->headerView().textLabel().text(), "You can import your data from the following sources.");
    }
    HealthStore::setHealthDataAvailable(true);
    MNFitbitService::sharedService().setEnabledSleepImport(true);
    auto screen = open<MNSleepOtherSourcesTableViewController>();
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"Health App off #300", "Fitbit on #301", "Other Apps >"}));

    // "Other Apps" explains.
    ASSERT_TRUE(driver.tap("Other Apps"));
    runLoop();
    auto explanation = dynamic_cast<MNOtherAppsImportTableViewController*>(nav->topViewController());
    ASSERT_TRUE(explanation);
    EXPECT_EQ(explanation->headerView().textLabel().text(),
              "To import data from your other apps to Menolia, enable Health App in the apps you would like to "
              "import from.");
    EXPECT_EQ(explanation->tableView()->numberOfRows(0), 0);
}

TEST_F(ImportSourcesTest, TheHealthAppSwitchWaitsForItsKindsNotification) {
    HealthStore::setHealthDataAvailable(true);
    HealthStore::shared().setAuthorizationAnswer(healthstore::AuthorizationAnswer::grant);
    HealthStore::shared().setHoldsAnswers(true);
    auto screen = open<MNNutritionOtherSourcesTableViewController>();
    ASSERT_TRUE(driver.toggle("Health App"));
    runLoop();
    EXPECT_TRUE(covered(*screen));
    // Another kind's notification does not concern this screen.
    foundation::NotificationCenter::defaultCenter().post(MNHealthKitSleepImportStatusChangedNotification);
    EXPECT_TRUE(covered(*screen));
    ASSERT_TRUE(HealthStore::shared().releaseNextAnswer());
    ASSERT_TRUE(waitFor([&] { return !screen->loadingView(); }));
    EXPECT_EQ(rows(*screen)[0], "Health App on #300");

    // Off needs no overlay; the notification reloads.
    HealthStore::shared().setHoldsAnswers(false);
    ASSERT_TRUE(driver.toggle("Health App"));
    runLoop();
    EXPECT_FALSE(screen->loadingView());
    EXPECT_EQ(rows(*screen)[0], "Health App off #300");

    // A notification without an overlay only reloads: a switch changed elsewhere shows.
    MNFitbitService::sharedService().setEnabledNutritionImport(true);
    foundation::NotificationCenter::defaultCenter().post(MNFitbitImportStatusChangedNotification);
    EXPECT_FALSE(screen->loadingView());
    EXPECT_EQ(rows(*screen)[1], "Fitbit on #301");
}

TEST_F(ImportSourcesTest, TheFitbitSwitch) {
    HealthStore::setHealthDataAvailable(false);
    // Heard before the screen hears it: whether the overlay was up while the service worked.
    std::shared_ptr<Screen> screen;
    std::vector<bool> coveredAtNote;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNFitbitImportStatusChangedNotification,
        [&](const foundation::Notification&) { coveredAtNote.push_back(screen && covered(*screen)); });
    screen = open<MNStepsOtherSourcesTableViewController>();

    // Not signed in: the alert, and the switch back off.
    ASSERT_TRUE(driver.toggle("Fitbit"));
    runLoop();
    ASSERT_TRUE(ui::AlertBox::current());
    EXPECT_EQ(ui::AlertBox::current()->title(), "Error");
    EXPECT_EQ(ui::AlertBox::current()->message(), "To import from Fitbit, you must be signed in with a Menolia account.");
    EXPECT_FALSE(screen->loadingView());
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"Fitbit off #301"}));
    ui::AlertBox::dismissAllForTests();

    // Signed in: the overlay stays while the tracker's page is open, until the return.
    ASSERT_TRUE(login());
    MNDataStore::defaultStore().setStatus(DataStoreStatusReady);
    ASSERT_TRUE(driver.toggle("Fitbit"));
    ASSERT_TRUE(waitFor([&] { return !ui::Application::shared().openedURLs().empty(); }));
    EXPECT_TRUE(covered(*screen));
    std::string error;
    const auto back = ui::SystemBrowser::follow(ui::Application::shared().openedURLs().back(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(covered(*screen));
    MNFitbitService::sharedService().resumeAuthorization(*back);
    runLoop();
    EXPECT_FALSE(screen->loadingView());
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"Fitbit on #301"}));

    // Off with the disable request failing: the alert, the overlay gone, the switch on again.
    api.setFault("api/v2/fitbit/disable.json", testsupport::MakerApiStandIn::Fault::Http500);
    ASSERT_TRUE(driver.toggle("Fitbit"));
    ASSERT_TRUE(waitFor([&] { return !screen->loadingView(); }));
    ASSERT_TRUE(ui::AlertBox::current());
    EXPECT_EQ(ui::AlertBox::current()->title(), "Fitbit Disable Failed");
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"Fitbit on #301"}));
    ui::AlertBox::dismissAllForTests();

    // And succeeding: off.
    api.setFault("api/v2/fitbit/disable.json", testsupport::MakerApiStandIn::Fault::None);
    ASSERT_TRUE(driver.toggle("Fitbit"));
    ASSERT_TRUE(waitFor([&] { return !screen->loadingView(); }));
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"Fitbit off #301"}));
    EXPECT_FALSE(MNFitbitService::sharedService().enabledStepImport());
    // The return, the failed and the done disable each found the overlay up.
    EXPECT_EQ(coveredAtNote, (std::vector<bool>{true, true, true}));
}

// The tracker's page handed out, the overlay waits for the return address; an answer that never
// comes must not hold the screen. Back in the application without it, or with the page taken
// by no program, the overlay goes and the switch shows off; nothing of the kind was written on.
TEST_F(ImportSourcesTest, TheFitbitSwitchStopsWaitingForAReturnThatDoesNotCome) {
    HealthStore::setHealthDataAvailable(false);
    ASSERT_TRUE(login());
    MNDataStore::defaultStore().setStatus(DataStoreStatusReady);
    auto& app = ui::Application::shared();
    struct Programs : ui::Application::URLOpener {
        bool web = true;
        bool handlesScheme(const std::string& scheme) const override { return web && scheme.rfind("http", 0) == 0; }
        void open(const std::string&, std::function<void(bool)> done) override {
            foundation::RunLoop::main().post([done] { done(true); });
        }
    };
    struct Case {
        const char* how;
        bool desktop;   // the host hands addresses to a desktop
        bool web;       // some program there opens web pages
        bool backAway;  // the person goes away and comes back to the application
    } const cases[] = {
        {"the phone: back from the browser without signing in", false, true, true},
        {"a desktop: back to the window without signing in", true, true, true},
        {"a desktop without a program for web pages", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto programs = std::make_shared<Programs>();
        programs->web = c.web;
        if (c.desktop) app.setURLOpener(programs);
        app.enterForeground();
        auto screen = open<MNStepsOtherSourcesTableViewController>();
        const std::size_t openedBefore = app.openedURLs().size();
        ASSERT_TRUE(driver.toggle("Fitbit"));
        ASSERT_TRUE(waitFor([&] { return app.openedURLs().size() > openedBefore || ui::AlertBox::current(); }));
        runLoop();
        if (c.backAway) {
            EXPECT_TRUE(covered(*screen));
            // Still waiting while away; back without the return, the wait ends.
            app.resignActive();
            runLoop();
            EXPECT_TRUE(covered(*screen));
            app.enterForeground();
            runLoop();
        } else {
            ASSERT_TRUE(ui::AlertBox::current());
            EXPECT_EQ(ui::AlertBox::current()->title(), "Cannot Open Link");
            ui::AlertBox::dismissAllForTests();
        }
        EXPECT_FALSE(screen->loadingView());
        EXPECT_EQ(rows(*screen), (std::vector<std::string>{"Fitbit off #301"}));
        EXPECT_FALSE(MNFitbitService::sharedService().enabledStepImport());
        // A return that comes after all still counts.
        if (c.backAway) {
            std::string error;
            const auto back = ui::SystemBrowser::follow(app.openedURLs().back(), &error);
            ASSERT_TRUE(back) << error;
            MNFitbitService::sharedService().resumeAuthorization(*back);
            runLoop();
            EXPECT_EQ(rows(*screen), (std::vector<std::string>{"Fitbit on #301"}));
            MNFitbitService::sharedService().setEnabledStepImport(false);
        }
        app.setURLOpener(nullptr);
        window.reset();
        nav.reset();
    }
}

} // namespace
