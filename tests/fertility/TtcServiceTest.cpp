// The TTC service: mode switches, start and stop, the hidden page and its events, and the
// whole path from the store through the shipped module and back.
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "model/TTCMethods.h"
#include "online/MNWebService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/web/FakeWebView.h"
#include "platform/web/HiddenWebView.h"
#include "tests/fertility/TtcFixture.h"
#include "tests/support/LocalHttpServer.h"

namespace ttctest {
namespace {

namespace fs = std::filesystem;

// Each test drives the shared service with a fake page and a fake module, so page loads and module
// calls can be counted without running any script. The last test replaces both with the real ones.
class TtcServiceTest : public TtcStoreTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, and only then are the fakes handed to the service,
        // before a test can start it.
        TtcStoreTest::SetUp();
        page = std::make_shared<web::FakeWebView>();
        service.setTtcjsWebView(page);
        service.setModuleRunner(module);
    }
    ~TtcServiceTest() override {
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
    }

    int statusChanges() const { return *statusChanges_; }
    // The count is kept in the user defaults, so tests compare it with an earlier reading and not
    // with a fixed number.
    long shareMarks() const { return defaults.integerForKey(uploadDataRequestCountKey); }
    // Counts who listens for store status changes. The tests read it as 1 while the service runs
    // and 0 once it has stopped or when it has nothing to run, so a forgotten or doubled
    // registration shows.
    static std::size_t observers() {
        return foundation::NotificationCenter::defaultCenter().observerCount(MNDataStoreStatusChangedNotification);
    }

    MNTtcService& service = MNTtcService::sharedService();
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
    std::shared_ptr<web::FakeWebView> page;
    std::shared_ptr<FakeTtcModule> module = std::make_shared<FakeTtcModule>();
    // The observer below copies this pointer, so the counter lives as long as the handler does,
    // whatever the order of destruction. It must be declared before statusToken_, whose
    // initializer reads it.
    std::shared_ptr<int> statusChanges_ = std::make_shared<int>(0);
    foundation::ObserverToken statusToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNTTCStatusChangedNotification, [counter = statusChanges_](const foundation::Notification&) { ++*counter; });
};

TEST_F(TtcServiceTest, SwitchingTTCModeOnAndOff) {
    MNApplicationConfiguration::setMode(MNApplicationModeSharing);
    start(Key(2024, 1, 1));
    // Drops the calls made so far, so that the single evaluation expected below can only come from
    // switching the mode on.
    module->evaluations.clear();
    const long marks = shareMarks();

    ASSERT_TRUE(service.enableTTC());
    EXPECT_TRUE(service.enabledTTCMode());
    EXPECT_TRUE(defaults.boolForKey(enableCDNumberKey)) << "the first switch-on shows cycle days";
    EXPECT_TRUE(service.hasEnabledTTC());
    ASSERT_NE(service.activeUpdater(), nullptr);
    EXPECT_EQ(service.activeUpdater()->moduleRunner(), module);
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_EQ(module->evaluations.size(), 1u);
    json call = callArguments(module->evaluations[0]);
    // An empty list of cycles together with "all": 1 is the request for a full computation.
    // Requests for single cycles carry their start days in this argument instead.
    EXPECT_EQ(call[1], json::array());
    EXPECT_EQ(call[3], (json{{"platform", "ios"}, {"all", 1}}));
    EXPECT_EQ(statusChanges(), 1);
    EXPECT_EQ(shareMarks(), marks + 1);

    // Cycle days are hidden by hand here, to show further down that a later switch-on leaves the
    // person's choice alone.
    defaults.setBool(enableCDNumberKey, false);
    service.disableTTC();
    EXPECT_FALSE(service.enabledTTCMode());
    // Switching off stores the value false and keeps the key, while removeTTC at the end of this
    // test deletes the key altogether.
    EXPECT_TRUE(defaults.hasStoredValue(TTCModeKey));
    EXPECT_EQ(service.activeUpdater(), nullptr);
    EXPECT_EQ(statusChanges(), 2);
    EXPECT_EQ(shareMarks(), marks + 2);

    service.disableTTC();
    EXPECT_EQ(statusChanges(), 2) << "already off: nothing";
    EXPECT_EQ(shareMarks(), marks + 2);

    ASSERT_TRUE(service.enableTTC());
    EXPECT_FALSE(defaults.boolForKey(enableCDNumberKey)) << "only the very first switch-on";
    service.disableTTC();

    defaults.setBool(PregnancyModeEnabledKey, true);
    const int before = statusChanges();
    // Pregnancy mode blocks the switch: the call returns false, and neither the stored mode nor
    // the updater nor the status count changes.
    EXPECT_FALSE(service.enableTTC());
    EXPECT_FALSE(service.enabledTTCMode());
    EXPECT_EQ(service.activeUpdater(), nullptr);
    EXPECT_EQ(statusChanges(), before);

    // Without a module page there is no module to ask: nothing is computed, nothing breaks.
    defaults.setBool(PregnancyModeEnabledKey, false);
    service.setTtcjsWebView(nullptr);
    // This runner is pointed at a page that is not there. The updater must still be created, since
    // switching the mode on does not depend on the module being ready.
    service.setModuleRunner(std::make_shared<TtcModuleRunner>(foundation::Folders::temporary() / "none.html",
                                                              foundation::Folders::temporary()));
    ASSERT_TRUE(service.enableTTC());
    EXPECT_NE(service.activeUpdater(), nullptr);
    EXPECT_EQ(ovulationsChanged(), 0);
    service.removeTTC();
    EXPECT_FALSE(defaults.hasStoredValue(TTCModeKey));
    EXPECT_EQ(service.activeUpdater(), nullptr);
}

TEST_F(TtcServiceTest, StartLoadsTheInstalledModuleAndKeepsTheUpdaterWhileTTCIsOn) {
    // The mode is written straight to the defaults, as if left on by an earlier run, so start and
    // not enableTTC has to create the updater.
    defaults.setBool(TTCModeKey, true);
    EXPECT_FALSE(service.enabledTTCHomePageTips()) << "no registered default before the first start";

    service.start();
    EXPECT_TRUE(service.started());
    ASSERT_EQ(page->htmlLoads.size(), 1u);
    // The second part of a load is the base folder. The page names its script by a relative path,
    // js/ttc_module.js, which can only be found from there.
    EXPECT_EQ(page->htmlLoads[0].second, fs::path(MNTtcService::ttc_base_path()));
    // The fallback "?" keeps a missing file from matching an empty page load.
    EXPECT_EQ(page->htmlLoads[0].first, foundation::readFile(MNTtcService::ttc_html_path()).value_or("?"));
    EXPECT_NE(page->htmlLoads[0].first.find("ttc_module.js"), std::string::npos);
    EXPECT_NE(service.activeUpdater(), nullptr);
    EXPECT_EQ(observers(), 1u);
    EXPECT_TRUE(service.enabledTTCHomePageTips());
    EXPECT_FALSE(TTCMethods::defaultMethods().enabledByDefaultMethodKeys().empty());
    for (const std::string& key : TTCMethods::defaultMethods().enabledByDefaultMethodKeys())
        EXPECT_TRUE(defaults.boolForKey(key)) << key;

    service.start();
    EXPECT_EQ(page->htmlLoads.size(), 1u) << "a second start reloads nothing";
    EXPECT_EQ(observers(), 1u);

    service.stop();
    EXPECT_FALSE(service.started());
    EXPECT_EQ(service.activeUpdater(), nullptr);
    EXPECT_EQ(observers(), 0u);

    // TTC mode off: the page, no updater.
    defaults.setBool(TTCModeKey, false);
    // After a stop the page is loaded again, which brings the count to 2. The page belongs to the
    // service as such, the updater only to TTC mode.
    service.start();
    EXPECT_EQ(page->htmlLoads.size(), 2u);
    EXPECT_EQ(service.activeUpdater(), nullptr);
    service.stop();

    // A companion shows the partner's mode and runs no updater and no page.
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    // On a companion the mode is read from its own key. TTCModeKey is still false at this point,
    // so the true answer below can only come from this one.
    defaults.setBool(CompanionTTCModeKey, true);
    service.start();
    EXPECT_TRUE(service.enabledTTCMode());
    EXPECT_EQ(page->htmlLoads.size(), 2u);
    EXPECT_EQ(service.activeUpdater(), nullptr);
    EXPECT_EQ(observers(), 0u);
}

TEST_F(TtcServiceTest, OutsideEnglishStartInstallsChecksAndSwitchesTTCOff) {
    testsupport::LocalHttpServer server;
    // Version 1 is not newer than the shipped package, so the check ends with the description and
    // the placeholder address is never fetched.
    server.serve("/qvttc/service_desc.json", R"({"ttcjs_service_description": {"version": 1, "url": "x"}})");
    auto configuration = MNServiceConfiguration::productionConfiguration();
    configuration->setStorageHost(server.baseURL());
    MNWebService::sharedService().setConfiguration(configuration);
    // The language has to be changed before start, because start is where the service decides to
    // switch TTC off.
    foundation::Locale::setCurrentIdentifier("de_DE");
    defaults.setBool(TTCModeKey, true);

    service.start();
    EXPECT_TRUE(fs::exists(MNTtcService::ttc_html_path())) << "the shipped module is installed";
    EXPECT_EQ(MNTtcService::getCurrentTTCJSVersion(), MNTtcService::getAppIncludedTTCJSVersion());
    EXPECT_FALSE(service.enabledTTCMode());
    EXPECT_EQ(statusChanges(), 1);
    EXPECT_EQ(service.activeUpdater(), nullptr);
    EXPECT_TRUE(page->htmlLoads.empty());
    EXPECT_EQ(observers(), 0u);
    EXPECT_FALSE(service.enabledTTCHomePageTips());
    // Polls for at least four seconds, 2000 rounds of 2 ms, and ends as soon as the request has
    // arrived. The loop does not fail by itself; the count checked after it does.
    for (int i = 0; i < 2000 && server.requestCount("/qvttc/service_desc.json") == 0; ++i) {
        runLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(server.requestCount("/qvttc/service_desc.json"), 1u) << "the update check still runs";
}

TEST_F(TtcServiceTest, PageFinishStoreReadinessAndHealthImportRecompute) {
    start(Key(2024, 1, 1));
    start(Key(2024, 1, 29));
    defaults.setBool(TTCModeKey, true);
    // Waits for the work to settle, returns the cycle list of each module call since the last time
    // and clears the record. Each check below therefore sees only what its own event caused, and
    // an empty result means that nothing was asked.
    auto calls = [this] {
        EXPECT_TRUE(waitForOutsideWork());
        std::vector<std::string> lists;
        for (const std::string& call : module->evaluations) lists.push_back(callArguments(call)[1].dump());
        module->evaluations.clear();
        return lists;
    };
    using Lists = std::vector<std::string>;

    service.start();
    // Only background work is awaited here. The page's finish event is delivered by the run loop,
    // which has not run yet, so the module must not have been asked.
    foundation::waitForBackgroundIdle();
    EXPECT_TRUE(module->evaluations.empty()) << "the page has not finished yet";
    runLoop();
    EXPECT_EQ(calls(), Lists{"[20240101,20240129]"}) << "the finished page computes the starts without a row";

    auto& center = foundation::NotificationCenter::defaultCenter();
    // Status 0 must cause no computation, while status 1 further down does. The listener has to
    // look at the value and not just at the arrival of the notification.
    center.post(MNDataStoreStatusChangedNotification, {{"status", 0}});
    EXPECT_EQ(calls(), Lists{});
    center.post(MNDataStoreStatusChangedNotification, {{"status", 1}});
    EXPECT_EQ(calls(), Lists{"[20240101,20240129]"});
    center.post("MNSavedReadDataFromHealthKitNotification");
    EXPECT_EQ(calls(), Lists{"[20240101,20240129]"});

    page->failLoad(foundation::Error("x", 1));
    runLoop();
    EXPECT_EQ(calls(), Lists{}) << "a failed page is left alone";

    service.stop();
    // The same two notifications caused a computation each before the stop. Now they must reach
    // nobody.
    center.post(MNDataStoreStatusChangedNotification, {{"status", 1}});
    center.post("MNSavedReadDataFromHealthKitNotification");
    EXPECT_EQ(calls(), Lists{});
}

// The service stops (the program ends, or goes to the background) while computations wait or
// run: a crosshair the person moved is stored before the stop returns, and what is left to compute
// is computed at the next start, the rows kept meanwhile (they carry the moved crosshairs).
TEST_F(TtcServiceTest, AStopLeavesNothingAskedUndone) {
    const DayKey first = Key(2024, 1, 1), second = Key(2024, 1, 29);
    const DayKey oldDay = Key(2024, 1, 10), movedDay = Key(2024, 1, 14);
    start(first);
    start(second);
    defaults.setBool(TTCModeKey, true);
    // A row whose master day is its cycle's 21st day for each listed cycle; the move as asked.
    module->evaluator = [](const std::string& call) {
        // A moved crosshair uses its own module function, and the fake answers it with one fixed
        // row: cycle 20240101 moved to 20240114 with a coverline of 36.5. These values must match
        // movedDay and the arguments of the moves below.
        if (call.rfind("TTCModule.get_ovulation_with_coverline(", 0) == 0)
            return json({{"status", 1},
                         {"ovulations", {{{"cycle", 20240101}, {"ov_master", 20240114}, {"ov_temp_manual", 20240114},
                                          {"ov_temp_manual_coverline", 36.5}}}}})
                .dump();
        // Any other call is answered from the cycle list it contains, cut out between the first
        // pair of brackets. This works because the list is flat. For 20240101 the answer is
        // 20240121, different from both oldDay and movedDay, so a row tells by its master day
        // where it came from.
        const std::size_t open = call.find('['), close = call.find(']');
        json rows = json::array();
        for (const json& cycle : json::parse(call.substr(open, close - open + 1)))
            rows.push_back({{"cycle", cycle}, {"ov_master", cycle.get<std::int64_t>() + 20}});
        return json({{"status", 1}, {"ovulations", rows}}).dump();
    };
    // Each case names what is asked just before the stop, which cycles the next start must then
    // compute, whether a moved crosshair must already be stored, and whether the mode is switched
    // off first.
    const struct {
        const char* name;
        std::function<void(MNTtcUpdater&)> ask;
        std::set<DayKey> computed;
        bool moved;
        bool switchedOff = false;
    } cases[] = {
        {"a note of the first cycle saved", [&](MNTtcUpdater&) { note(Key(2024, 1, 6), 36.7f); }, {first}, false},
        {"every start asked", [](MNTtcUpdater& u) { u.updateOvulationsForAllPeriods(); }, {first, second}, false},
        {"a crosshair moved behind a computation",
         [&](MNTtcUpdater& u) {
             // This note belongs to the second cycle and puts a computation in front of the move.
             // The move must be stored all the same, while the second cycle may wait for the next
             // start.
             note(Key(2024, 1, 30), 36.7f);
             u.moveOvulationTo(movedDay, 36.5f, first);
         },
         {second},
         true},
        {"a settings file from elsewhere with a kept list",
         [&](MNTtcUpdater&) {
             // Only one element of this list can be used. The text, the fraction and the object
             // are no day keys, 20240102 is a day on which no period starts, and "yes" is no truth
             // value, so it must not turn into a request for every cycle.
             defaults.setObject("TTCOvulationsToComputeKey",
                                {{"every", "yes"}, {"cycles", {"x", 1.5, json::object(), second, 20240102}}});
         },
         {second},
         false},
        {"a crosshair moved, then TTC mode switched off",
         [&](MNTtcUpdater& u) { u.moveOvulationTo(movedDay, 36.5f, first); }, {}, true, true},
    };
    for (const auto& c : cases) {
        // Both cycles get a fresh row with oldDay, so that nothing computed in the previous case
        // counts for this one. The loop also removes a row stored twice.
        for (DayKey cycle : {first, second}) {
            while (auto row = MNOvulation::ovulationWithCycle(cycle)) ASSERT_TRUE(row->remove());
            storedRow(cycle, oldDay);
        }
        service.start();
        // Whatever the start itself sets going must be finished first, or it could be mistaken for
        // the work asked for next.
        ASSERT_TRUE(waitForOutsideWork()) << c.name;
        ASSERT_NE(service.activeUpdater(), nullptr) << c.name;
        c.ask(*service.activeUpdater());
        if (c.switchedOff) service.disableTTC();
        service.stop();
        // The last case has switched the mode off. Without this line its second start would have
        // no updater, and the kept row would prove nothing.
        defaults.setBool(TTCModeKey, true);
        if (c.moved) {
            auto row = MNOvulation::ovulationWithCycle(first);
            ASSERT_TRUE(row) << c.name;
            EXPECT_EQ(row->ovTempManual(), movedDay) << c.name << ": stored before the stop returned";
        }
        ASSERT_TRUE(waitForOutsideWork()) << c.name;
        // Waiting work may leave a row out of date, but it must not delete it in the meantime: the
        // row holds the moved crosshair.
        EXPECT_EQ(storedCycles(), (std::set<std::int64_t>{first, second})) << c.name << ": no row dropped";

        service.start();
        ASSERT_TRUE(waitForOutsideWork()) << c.name;
        for (DayKey cycle : {first, second}) {
            auto row = MNOvulation::ovulationWithCycle(cycle);
            ASSERT_TRUE(row) << c.name;
            // A computed cycle takes precedence and shows its start plus 20. Otherwise the first
            // cycle shows the moved day if there was a move, and an untouched row still shows
            // oldDay.
            const DayKey expected = c.computed.count(cycle) ? cycle + 20 : (c.moved && cycle == first ? movedDay : oldDay);
            EXPECT_EQ(row->ovMaster(), expected) << c.name << ", cycle " << cycle;
        }
        // The list of waiting cycles has to be gone once it is worked off, or each later start
        // would compute the same cycles again.
        EXPECT_FALSE(defaults.hasStoredValue("TTCOvulationsToComputeKey")) << c.name << ": computed once";
        service.stop();
    }
}

// The shipped module in the hidden page, the real store and the change delegates together.
TEST_F(TtcServiceTest, TheShippedModuleComputesAndTheCrosshairsSurviveRecomputation) {
    // This view runs the page's script, so from here on the answers come from the installed module
    // and not from prepared text.
    auto hidden = std::make_shared<web::HiddenWebView>();
    service.setTtcjsWebView(hidden);
    // The program's own runner, on the installed module.
    service.setModuleRunner(nullptr);
    start(Key(2024, 1, 1));
    start(Key(2024, 1, 29));
    // Days 1 to 12 alternate 36.4 and 36.3, days 13 to 15 are 36.7, 36.8, 36.7.
    const float readings[] = {36.4f, 36.3f, 36.4f, 36.3f, 36.4f, 36.3f, 36.4f, 36.3f,
                              36.4f, 36.3f, 36.4f, 36.3f, 36.7f, 36.8f, 36.7f};
    // The index counts from 0 and the days from 1, so readings[12], the first high value of 36.7,
    // belongs to January 13.
    for (int i = 0; i < 15; ++i) note(Key(2024, 1, 1 + i), readings[i]);

    service.start();
    runLoop();
    EXPECT_EQ(hidden->evaluate("typeof TTCModule.get_ovulations"), "function");
    EXPECT_EQ(hidden->evaluate("TTCModule.get_ovulations("), "") << "a syntax error answers nothing";

    ASSERT_TRUE(service.enableTTC());
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_EQ(ovulationsChanged(), 1);
    auto row = MNOvulation::ovulationWithCycle(Key(2024, 1, 1));
    ASSERT_TRUE(row);
    // The three high readings begin on day 13. Ovulation is expected on the day before, January
    // 12, and the coverline at 36.4, the highest of the twelve earlier readings.
    EXPECT_EQ(row->ovTemp(), Key(2024, 1, 12));
    EXPECT_EQ(row->ovTempType(), 1);
    EXPECT_FLOAT_EQ(row->ovTempCoverline(), 36.4f);
    EXPECT_EQ(row->ovMaster(), Key(2024, 1, 12));
    // The second cycle has no readings, yet it gets a row with zero days. Its existence marks the
    // cycle as computed, with no ovulation found.
    auto empty = MNOvulation::ovulationWithCycle(Key(2024, 1, 29));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->ovMaster(), 0);
    EXPECT_EQ(empty->ovTemp(), 0);

    auto updater = service.activeUpdater();
    updater->moveOvulationTo(Key(2024, 1, 14), 36.5f, Key(2024, 1, 1));
    ASSERT_TRUE(waitForOutsideWork());
    // The row is fetched again after each computation, so the checks look at what the store now
    // holds and not at an object read earlier.
    row = MNOvulation::ovulationWithCycle(Key(2024, 1, 1));
    EXPECT_EQ(row->ovTempManual(), Key(2024, 1, 14));
    EXPECT_FLOAT_EQ(row->ovTempManualCoverline(), 36.5f);
    EXPECT_EQ(row->ovMaster(), Key(2024, 1, 14));

    // A note of the cycle, and then a full recomputation, keep the moved crosshairs.
    note(Key(2024, 1, 20), 36.6f);
    ASSERT_TRUE(waitForOutsideWork());
    // Switching off and on again asks for all cycles, the strongest test for the moved crosshairs.
    // The temperatures alone would give January 12 again.
    service.disableTTC();
    ASSERT_TRUE(service.enableTTC());
    ASSERT_TRUE(waitForOutsideWork());
    row = MNOvulation::ovulationWithCycle(Key(2024, 1, 1));
    EXPECT_EQ(row->ovTempManual(), Key(2024, 1, 14));
    EXPECT_FLOAT_EQ(row->ovTempManualCoverline(), 36.5f);
    EXPECT_EQ(row->ovMaster(), Key(2024, 1, 14));

    // Day 0 with coverline 0 takes the move back. The master day then returns to January 12, the
    // day found from the temperatures.
    service.activeUpdater()->moveOvulationTo(0, 0.0f, Key(2024, 1, 1));
    ASSERT_TRUE(waitForOutsideWork());
    row = MNOvulation::ovulationWithCycle(Key(2024, 1, 1));
    EXPECT_EQ(row->ovTempManual(), 0);
    EXPECT_FLOAT_EQ(row->ovTempManualCoverline(), 0.0f);
    EXPECT_EQ(row->ovMaster(), Key(2024, 1, 12));

    // Removing the second start drops its row and recomputes the first cycle.
    Period second = *Period::startPeriodBeforeOrOnYYYYMMDD(Key(2024, 1, 29));
    // No call to the updater follows. The removal itself has to reach it through the store's
    // change delegates, and only the row of the first cycle may remain.
    ASSERT_TRUE(second.remove());
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_EQ(storedCycles(), std::set<std::int64_t>{Key(2024, 1, 1)});
}

} // namespace
} // namespace ttctest
