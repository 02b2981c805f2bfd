// The health-store switches against the stand-in: switching the integration and each import on
// and off, what is stored, asked for and announced, and the switch screen.

#include <any>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "health/AppleHealthIntegrationTableViewController.h"
#include "health/MNHealthKitIntegrationService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/UITest.h"

namespace {

using healthstore::AuthorizationAnswer;
using healthstore::HealthStore;
using testsupport::LocalDate;
using Service = MNHealthKitIntegrationService;

// The export and the read pass are the business of their own tests: here they are recorded.
struct RecordingService : Service {
    // The log belongs to the fixture and must outlive this service. The fixture declares log
    // before service, so the members are destroyed in the right order.
    explicit RecordingService(std::vector<std::string>* log) : log(log) {}
    // Notes the state of the switch at the moment of the export, which lets the tests see that the
    // integration is turned on only after the export has finished.
    void shareAllDataOnCompletion(std::function<void()> completion) override {
        log->push_back(std::string("export, integration ") + (enabledIntegration() ? "on" : "off"));
        // The completion has to be passed on, since the switches, the read pass and the
        // notifications follow from it. It goes through the main loop and so never runs inside the
        // caller.
        foundation::dispatchMain(std::move(completion));
    }
    // Records the switches together with the call, which shows whether they were already stored
    // when the read pass was asked for.
    void readDataFromHealthKitForced(bool forced) override {
        log->push_back(std::string("read ") + (forced ? "forced" : "unforced") + switches());
    }
    // One letter for each switch in a fixed place, a dash when it is off: integration, exercise,
    // nutrition, sleep and steps, the last as T because S is taken. The leading space lets the
    // text follow another word, and comparisons have to include it.
    std::string switches() const {
        return std::string(" [") + (enabledIntegration() ? "I" : "-") + (enabledExerciseImport() ? "E" : "-") +
               (enabledNutritionImport() ? "N" : "-") + (enabledSleepImport() ? "S" : "-") +
               (enabledStepsImport() ? "T" : "-") + "]";
    }
    std::vector<std::string>* log;
};

// Turns a notification name into the short word used in the log. A name outside the five gives a
// question mark, which makes the comparison fail visibly.
const char* shortName(const std::string& name) {
    if (name == MNHealthKitIntegrationStatusChangedNotification) return "integration";
    if (name == MNHealthKitExerciseImportStatusChangedNotification) return "exercise";
    if (name == MNHealthKitNutritionImportStatusChangedNotification) return "nutrition";
    if (name == MNHealthKitSleepImportStatusChangedNotification) return "sleep";
    if (name == MNHealthKitStepImportStatusChangedNotification) return "step";
    return "?";
}

class HealthSwitchesTest : public testsupport::UITest {
protected:
    // The Berlin zone is a member and therefore already set when this body runs, so 09:00 on the
    // virtual clock is Berlin time. The recording service is installed as the shared one, which is
    // how the switch screen reaches it. Each of the five notifications then adds its line to the
    // same log as the service calls, so their order can be compared.
    HealthSwitchesTest() {
        HealthStore::reset();
        foundation::Clock::useVirtual(LocalDate(2018, 4, 2, 9, 0));
        service = std::make_shared<RecordingService>(&log);
        Service::setSharedServiceForTesting(service);
        for (const char* name :
             {MNHealthKitIntegrationStatusChangedNotification, MNHealthKitExerciseImportStatusChangedNotification,
              MNHealthKitNutritionImportStatusChangedNotification, MNHealthKitSleepImportStatusChangedNotification,
              MNHealthKitStepImportStatusChangedNotification}) {
            tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                name, [this](const foundation::Notification& n) {
                    // The pointer form of any_cast tests the type first, because the value form
                    // throws when the object is missing or of another type. The object has to be
                    // held as a pointer to the base class: any_cast needs the exact type.
                    const bool fromService = std::any_cast<Service*>(&n.object) &&
                                             std::any_cast<Service*>(n.object) == service.get();
                    std::string entry = std::string("note ") + shortName(n.name) + (fromService ? "" : " (other object)");
                    // An alert that is already up is noted in the entry, which turns the order of
                    // alert and notification into something the log can prove.
                    if (ui::AlertBox::current()) entry += " after alert";
                    log.push_back(entry);
                }));
        }
    }
    // The observers use the log and the service, so their tokens go before the shared service is
    // taken out. Alerts left by a failed test are removed so that the next one does not find them.
    ~HealthSwitchesTest() override {
        ui::AlertBox::dismissAllForTests();
        tokens.clear();
        Service::setSharedServiceForTesting(nullptr);
        HealthStore::reset();
    }

    foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

    // Hands out the entries and leaves the log empty, so that each check sees only what has
    // happened since the one before.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

    testsupport::ScopedTimeZone berlin_{"Europe/Berlin"};
    std::vector<std::string> log;
    std::shared_ptr<RecordingService> service;
    std::vector<foundation::ObserverToken> tokens;
};

// The log is compared as a whole, so the order counts too: the integration first, then the four
// imports. The same five come when the integration is switched off.
const std::vector<std::string> kFiveNotes = {"note integration", "note exercise", "note nutrition", "note sleep",
                                             "note step"};

TEST_F(HealthSwitchesTest, SwitchingTheIntegrationOnFollowsTheStoresAnswer) {
    // The field on is the expected state of all five switches at the end, and log the exact
    // sequence of calls and notifications. An alert of none means that no alert may be showing.
    struct Case {
        const char* name;
        bool available;
        AuthorizationAnswer answer;
        std::vector<std::string> log;
        bool on;
        std::optional<std::string> alert;
    };
    // Without health data there are notifications but no alert. On a failure the alert comes
    // before all five notifications and nothing is exported or read. After an answer the export
    // runs with the integration still off, then the switches go on together, and the forced read
    // already sees all five.
    const Case cases[] = {
        {"not available", false, AuthorizationAnswer::grant, kFiveNotes, false, std::nullopt},
        {"failed",
         true,
         AuthorizationAnswer::fail,
         {"note integration after alert", "note exercise after alert", "note nutrition after alert",
          "note sleep after alert", "note step after alert"},
         false,
         healthstore::AuthorizationFailedDescription},
        {"granted",
         true,
         AuthorizationAnswer::grant,
         {"export, integration off", "read forced [IENST]", "note integration", "note exercise", "note nutrition",
          "note sleep", "note step"},
         true,
         std::nullopt},
        // A refusal is still an answer: the integration goes on, and the export skips what is denied.
        {"denied",
         true,
         AuthorizationAnswer::deny,
         {"export, integration off", "read forced [IENST]", "note integration", "note exercise", "note nutrition",
          "note sleep", "note step"},
         true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The reset also drops the authorization requests of the round before, which the check
        // after the loop relies on.
        HealthStore::reset();
        HealthStore::setHealthDataAvailable(c.available);
        HealthStore::shared().setAuthorizationAnswer(c.answer);
        // Switches left on from before go off on a failure.
        for (const char* key : {Service::EnabledIntegrationKey, Service::EnabledExerciseImportKey,
                                Service::EnabledNutritionImportKey, Service::EnabledSleepImportKey,
                                Service::EnabledStepsImportKey})
            defaults().setBool(key, !c.on);
        // The dates are removed so that one found afterwards must have been set in this round, and
        // none is left to be mistaken for it in the failing cases.
        for (const char* key : {Service::ExerciseEarliestReadDateKey, Service::NutritionEarliestReadDateKey,
                                Service::SleepEarliestReadDateKey, Service::StepsEarliestReadDateKey})
            defaults().removeObjectForKey(key);
        takeLog();

        service->enableIntegration();
        // Even the case without health data answers later, through the main loop, so a caller
        // never gets a notification while still inside enableIntegration.
        EXPECT_TRUE(log.empty()) << c.name << ": nothing before the main loop turns";
        runLoop();
        EXPECT_EQ(takeLog(), c.log) << c.name;
        EXPECT_EQ(service->switches(), c.on ? " [IENST]" : " [-----]") << c.name;
        auto* alert = ui::AlertBox::current();
        ASSERT_EQ(alert != nullptr, c.alert.has_value()) << c.name;
        if (alert) {
            EXPECT_EQ(alert->title(), "Apple Health App Integration Failed");
            EXPECT_EQ(alert->message(), *c.alert);
            ASSERT_EQ(alert->numberOfButtons(), 1);
            EXPECT_EQ(alert->buttonTitle(0), "OK");
            ui::AlertBox::dismissAllForTests();
        }
        // 93 days back at the same local time, across the spring change.
        const foundation::OptionalDate earliest =
            c.on ? foundation::OptionalDate(LocalDate(2017, 12, 30, 9, 0)) : std::nullopt;
        // 93 days before 2 April is 30 December: 2 days to 1 January, 31 + 28 + 31 to 1 April, and
        // 1 more. The hour stays at 09:00 although the clocks changed in between, so it is not a
        // count of 93 * 24 hours.
        EXPECT_EQ(service->exerciseEarliestReadDate(), earliest) << c.name;
        EXPECT_EQ(service->nutritionEarliestReadDate(), earliest) << c.name;
        EXPECT_EQ(service->sleepEarliestReadDate(), earliest) << c.name;
        EXPECT_EQ(service->stepsEarliestReadDate(), earliest) << c.name;
        // The switches reached the file at once.
        auto stored = nlohmann::json::parse(foundation::readFile(defaults().file()).value_or("{}"));
        // The default is the opposite of the expected value, so a switch missing from the file
        // fails the check instead of passing by chance.
        EXPECT_EQ(stored.value(Service::EnabledIntegrationKey, !c.on), c.on) << c.name;
    }
    // This is the request of the last round alone, the denied one. Its types are the same as for
    // any other answer, since they are chosen before the store replies.
    const auto requests = HealthStore::shared().authorizationRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].share, Service::dataTypesToWrite());
    EXPECT_EQ(requests[0].read, Service::dataTypesToRead());
    // Period flow and ovulation tests must not be among the types to read, so the user is not
    // asked to allow it.
    EXPECT_FALSE(requests[0].read.count(healthstore::SampleType::menstrualFlow));
    EXPECT_FALSE(requests[0].read.count(healthstore::SampleType::ovulationTestResult));
    // The platform would show our own words; the stand-in keeps them with the request.
    EXPECT_NE(requests[0].readUsage.find("reads"), std::string::npos);
    EXPECT_NE(requests[0].shareUsage.find("writes your period starts"), std::string::npos);
}

TEST_F(HealthSwitchesTest, EachImportSwitchesAlone) {
    // Member pointers let one loop body run the four imports. The calls go through the recording
    // service, so its overrides are still the ones that run.
    struct Case {
        const char* name;
        void (Service::*enable)();
        void (Service::*disable)();
        const char* note;
        foundation::OptionalDate (Service::*earliest)() const;
        std::set<healthstore::SampleType> reads;
        const char* switches;
    };
    using T = healthstore::SampleType;
    const Case cases[] = {
        {"exercise", &Service::enableExerciseImport, &Service::disableExerciseImport, "note exercise",
         &Service::exerciseEarliestReadDate, {T::workout}, "[-E---]"},
        {"nutrition", &Service::enableNutritionImport, &Service::disableNutritionImport, "note nutrition",
         &Service::nutritionEarliestReadDate, {T::dietaryEnergy}, "[--N--]"},
        {"sleep", &Service::enableSleepImport, &Service::disableSleepImport, "note sleep",
         &Service::sleepEarliestReadDate, {T::sleepAnalysis}, "[---S-]"},
        {"steps", &Service::enableStepsImport, &Service::disableStepsImport, "note step",
         &Service::stepsEarliestReadDate, {T::stepCount, T::distanceWalkingRunning}, "[----T]"},
    };
    for (const auto& c : cases) {
        // The loop ends each round with health data unavailable and a failing answer, so the reset
        // is needed before the next import can be granted.
        HealthStore::reset();
        for (const char* key : {Service::ExerciseEarliestReadDateKey, Service::NutritionEarliestReadDateKey,
                                Service::SleepEarliestReadDateKey, Service::StepsEarliestReadDateKey})
            defaults().removeObjectForKey(key);
        (service.get()->*c.enable)();
        runLoop();
        // An import alone exports nothing: there is one forced read, with only this switch on, and
        // then its own notification. The table leaves out the leading space of switches(), so it
        // is added here.
        EXPECT_EQ(takeLog(), (std::vector<std::string>{std::string("read forced ") + c.switches, c.note})) << c.name;
        EXPECT_EQ((service.get()->*c.earliest)(), LocalDate(2017, 12, 30, 9, 0)) << c.name;
        // Counts the earliest dates that are set. With all four removed before, exactly 1 proves
        // that switching on one import does not start the period of another.
        int dates = 0;
        for (auto get : {&Service::exerciseEarliestReadDate, &Service::nutritionEarliestReadDate,
                         &Service::sleepEarliestReadDate, &Service::stepsEarliestReadDate})
            dates += (service.get()->*get)().has_value();
        EXPECT_EQ(dates, 1) << c.name;
        ASSERT_EQ(HealthStore::shared().authorizationRequests().size(), 1u);
        // A single import asks for reading only and never for permission to write.
        EXPECT_TRUE(HealthStore::shared().authorizationRequests()[0].share.empty());
        EXPECT_EQ(HealthStore::shared().authorizationRequests()[0].read, c.reads) << c.name;

        // Off touches only its own switch, with the integration and the others on.
        service->setEnabledIntegration(true);
        service->setEnabledExerciseImport(true);
        service->setEnabledNutritionImport(true);
        service->setEnabledSleepImport(true);
        service->setEnabledStepsImport(true);
        (service.get()->*c.disable)();
        EXPECT_EQ(takeLog(), std::vector<std::string>{c.note}) << c.name;
        std::string expected = " [IENST]";
        // Finds the letter of this import and clears its place in the full text. For exercise the
        // letter in "[-E---]" is at index 2, and 1 more for the leading space gives 3, so the
        // expected text is " [I-NST]".
        expected[std::string(c.switches).find_first_not_of("[-")+1] = '-';
        EXPECT_EQ(service->switches(), expected) << c.name;
        // Everything goes off and the notifications are thrown away, so that the failure below
        // starts from a clear state and an empty log.
        service->disableIntegration();
        takeLog();

        // A failed request: the alert, the switch off and its notification.
        HealthStore::shared().setAuthorizationAnswer(AuthorizationAnswer::fail);
        (service.get()->*c.enable)();
        runLoop();
        // There is no read here, and only the notification of the import that failed, after its
        // alert.
        EXPECT_EQ(takeLog(), std::vector<std::string>{std::string(c.note) + " after alert"}) << c.name;
        ui::AlertBox::dismissAllForTests();
        // Not available: off, its notification, no alert.
        HealthStore::setHealthDataAvailable(false);
        (service.get()->*c.enable)();
        runLoop();
        EXPECT_EQ(takeLog(), std::vector<std::string>{c.note}) << c.name;
        EXPECT_EQ(service->switches(), " [-----]");
    }
}

TEST_F(HealthSwitchesTest, SwitchingTheIntegrationOffKeepsDatesAndAnchors) {
    service->enableIntegration();
    runLoop();
    // These values are set by hand because the read pass is only recorded here and would never
    // move an anchor or a last read date.
    service->setReadWeightAnchor(healthstore::Anchor(7));
    service->setStepsLastReadDate(LocalDate(2018, 4, 1));
    takeLog();
    service->disableIntegration();
    EXPECT_EQ(takeLog(), kFiveNotes);
    EXPECT_EQ(service->switches(), " [-----]");
    // Switching off clears the switches but not the place the reading had reached, so the anchor
    // and both dates are still there for a later switch-on.
    EXPECT_EQ(service->readWeightAnchor(), healthstore::Anchor(7));
    EXPECT_EQ(service->stepsLastReadDate(), LocalDate(2018, 4, 1));
    EXPECT_EQ(service->sleepEarliestReadDate(), LocalDate(2017, 12, 30, 9, 0));
    // A date given none removes its key; an anchor text not of the store counts as none.
    service->setStepsLastReadDate(std::nullopt);
    // Asks for the key itself, since reading the date back could not tell a removed key from a
    // stored value that counts as none.
    EXPECT_FALSE(defaults().hasStoredValue(Service::StepsLastReadDateKey));
    defaults().setString(Service::ReadBBTAnchorKey, "garbage");
    EXPECT_FALSE(service->readBBTAnchor());
}

TEST_F(HealthSwitchesTest, TheScreenCoversItselfWhileAskingAndShowsTheStoredSwitch) {
    auto screen = std::make_shared<AppleHealthIntegrationTableViewController>();
    auto window = show(std::make_shared<ui::NavigationController>(screen));
    runLoop();
    EXPECT_EQ(screen->title(), "Apple Health");
    auto& table = *screen->tableView();
    auto cell = table.cellForRow({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "HealthAppIntegrationID");
    EXPECT_EQ(cell->textLabel()->text(), "Apple Health App Integration");
    EXPECT_DOUBLE_EQ(cell->textLabel()->minimumScaleFactor(), 0.5);
    EXPECT_EQ(cell->accessoryView(), screen->integrationSwitch());
    EXPECT_FALSE(screen->integrationSwitch()->isOn());
    EXPECT_NE(driver.dump().find("Footer \"You can share your Menolia data with Apple's Health app."), std::string::npos);

    HealthStore::shared().setAuthorizationAnswer(AuthorizationAnswer::fail);
    // With the answer held, the screen stays in the middle of asking, and the cover can be
    // examined before the failure arrives.
    HealthStore::shared().setHoldsAnswers(true);
    ASSERT_TRUE(driver.toggle("Apple Health App Integration"));
    runLoop();
    auto status = screen->statusView();
    EXPECT_EQ(status->superview(), screen->view().get());
    // The cover takes the full bounds of the view and so lies over the switch as well while the
    // answer is open.
    EXPECT_EQ(status->frame(), screen->view()->bounds());
    EXPECT_EQ(status->backgroundColor(), ui::Color::white(0.25, 0.75));
    ASSERT_EQ(status->subviews().size(), 1u);
    const auto bounds = screen->view()->bounds();
    // The one subview measures 20 by 20 and is centred across the width, with its left edge
    // rounded to a whole point: a width of 375 gives 177.5, so 178. Its lower edge lies at half
    // the height, which puts it slightly above the middle.
    EXPECT_EQ(status->subviews()[0]->frame(),
              (ui::Rect{std::round(bounds.width / 2 - 10), bounds.height / 2 - 20, 20, 20}));
    // While the question is open the switch shows what the user chose, not what is stored. The
    // failure further down has to put it back to off.
    EXPECT_TRUE(screen->integrationSwitch()->isOn());

    // The failure: the alert comes first, then the notification takes the cover away and the
    // switch shows the stored off.
    bool coveredAtNote = false;
    // This observer is added after the screen's own, so it sees the cover as the screen left it.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNHealthKitIntegrationStatusChangedNotification,
        [&](const foundation::Notification&) { coveredAtNote = status->superview() != nullptr; });
    ASSERT_TRUE(HealthStore::shared().releaseNextAnswer());
    runLoop();
    ASSERT_TRUE(ui::AlertBox::current());
    EXPECT_EQ(ui::AlertBox::current()->title(), "Apple Health App Integration Failed");
    // The log was empty until now, so this first entry also proves that nothing was exported, read
    // or announced while the question was open. It is needed for the next check too, since
    // coveredAtNote starts as false and would stay so without a notification.
    EXPECT_EQ(log.front(), "note integration after alert");
    EXPECT_FALSE(coveredAtNote); // the screen heard it first
    EXPECT_EQ(status->superview(), nullptr);
    EXPECT_FALSE(screen->integrationSwitch()->isOn());
    ui::AlertBox::dismissAllForTests();

    // Granted: on, and off again.
    HealthStore::shared().setHoldsAnswers(false);
    HealthStore::shared().setAuthorizationAnswer(AuthorizationAnswer::grant);
    ASSERT_TRUE(driver.toggle("Apple Health App Integration"));
    runLoop();
    EXPECT_TRUE(screen->integrationSwitch()->isOn());
    EXPECT_TRUE(service->enabledIntegration());
    // Switching off asks the store nothing; the same switch goes straight to the stored off,
    // together with the four imports.
    ASSERT_TRUE(driver.toggle("Apple Health App Integration"));
    runLoop();
    EXPECT_FALSE(screen->integrationSwitch()->isOn());
    EXPECT_EQ(service->switches(), " [-----]");
}

} // namespace
