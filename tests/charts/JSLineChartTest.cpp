// The script-drawn chart screen over the fake engine: what it loads and evaluates, how it
// answers the page's callbacks and pages by cycles, the steps message, and the symptoms
// chart's selection, switches and palette.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

#include "charts/MNJSLineChartViewController.h"
#include "charts/SymptomPalette.h"
#include "charts/SymptomsChartSelection.h"
#include "fertility/MNTtcService.h"
#include "model/DBInfo.h"
#include "model/MNModelNotifications.h"
#include "model/Symptom.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TableViewCell.h"
#include "platform/web/FakeWebView.h"
#include "views/SwitchData.h"
#include "tests/charts/ChartsFixture.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace chartstest;
using nlohmann::json;

// Each screen opened here draws into a FakeWebView instead of a real engine. The tests play the
// page's part: they finish or fail the load, send callbacks as navigations, and read the scripts
// the screen sent from the evaluations list.
class JSLineChartTest : public ChartsTest {
protected:
    JSLineChartTest() {
        // The factory captures this fixture, so the destructor has to take it back before the
        // fixture goes. Each new web view replaces the one in fake, which is why script and load
        // counts start again from zero after another open.
        ui::WebView::setEngineFactory([this](ui::Size) {
            fake = std::make_shared<web::FakeWebView>();
            // The load stays pending until a test calls finishLoad or failLoad, so the state
            // before the page is ready can be checked too.
            fake->finishesLoadsItself = false;
            return fake;
        });
    }
    ~JSLineChartTest() override { ui::WebView::setEngineFactory(nullptr); }

    // The chart type is set before the screen is shown, because showing it already starts the
    // load.
    MNJSLineChartViewController& open(MNChartType kind) {
        screen = std::make_shared<MNJSLineChartViewController>();
        screen->setChartType(kind);
        return showInNavigation(screen);
    }
    // Builds the script a test expects through MNTtcService itself, so comparisons check which
    // cycles, chart, start day and options were asked for. Literal pieces of the text are pinned
    // separately in a few tests.
    static std::string call(const std::vector<DayKey>& keys, MNChartType kind, DayKey startOn,
                            const std::optional<json>& options = std::nullopt) {
        std::vector<Period> starts;
        // The starts come in the order of allPeriodStartDates, whatever the order of the keys. A
        // key without a recorded start is dropped silently, so a test must record its periods
        // before it calls this.
        for (const Period& p : Period::allPeriodStartDates())
            if (std::find(keys.begin(), keys.end(), p.yyyymmdd()) != keys.end()) starts.push_back(p);
        return MNTtcService::sharedService().loadChartFunctionCallForPeriods(starts, static_cast<unsigned>(kind), startOn, options);
    }
    // The page talks to the app by navigating to ios: addresses. The returned policy tells whether
    // the web view would really go there.
    web::NavigationPolicy callback(const std::string& address) {
        web::NavigationAction action;
        action.request.url = address;
        return fake->simulateNavigation(action);
    }
    // The chart opened anew at 9 on 10 April 2015, its page loaded and drawn: where each turn of
    // the clock starts from.
    void reopenAtNineOnTheTenth(MNChartType kind) {
        // An earlier turn may have left the clock on another day, so it is put back first and the
        // loop run before the old screen is let go.
        foundation::Clock::setWall(testsupport::LocalDate(2015, 4, 10, 9));
        runLoop();
        screen.reset();
        open(kind);
        // The order matters: the finished load and a turn of the loop send the plot, and only then
        // can the page report it drawn, which stops the spinner.
        fake->finishLoad();
        runLoop();
        callback("ios:chart_loaded");
    }
    // A screen without a spinner counts as not spinning, so this can be asked at any moment after
    // open.
    bool spinning() const { return screen->spinner() && screen->spinner()->isAnimating(); }
    bool touchable() const { return screen->webView()->isUserInteractionEnabled(); }

    std::shared_ptr<web::FakeWebView> fake;
    std::shared_ptr<MNJSLineChartViewController> screen;
};

TEST_F(JSLineChartTest, LoadsThePageThenPlotsTheTwoNewestCyclesAndPagesEarlierOnTheLeftEnd) {
    launchAt(2015, 4, 10);
    start(2015, 2, 1);
    start(2015, 3, 1);
    start(2015, 3, 29);
    MNTtcService::sharedService().copyTTCResourcesToDocumentsDirectoryIfNeeded();
    open(MNChartType::Weight);
    ASSERT_TRUE(fake);
    // A load is kept as a pair, the page's text first and the base path, against which the page's
    // relative addresses resolve, second.
    ASSERT_EQ(fake->htmlLoads.size(), 1u);
    EXPECT_EQ(fake->htmlLoads[0].second, std::filesystem::path(MNTtcService::ttc_base_path()));
    EXPECT_NE(fake->htmlLoads[0].first.find("ttc_chart.js"), std::string::npos) << "the chart page's text";
    EXPECT_EQ(screen->webView()->accessibilityLabel(), "chart");
    // Touches stay off and the spinner runs from opening until the page reports chart_loaded, not
    // merely until the load has finished.
    EXPECT_FALSE(touchable());
    EXPECT_TRUE(spinning());
    EXPECT_TRUE(fake->evaluations.empty());

    fake->finishLoad();
    runLoop();
    // Each plot sends two scripts, first today's key and then the chart call, so the count grows
    // by two with each plot and the odd indexes hold the chart calls.
    ASSERT_EQ(fake->evaluations.size(), 2u);
    EXPECT_EQ(fake->evaluations[0], "TTCModule.set_today(20150410)");
    // Three starts are on record but only the newest two are asked for. The 0 stands where paging
    // passes the day to start on, as nothing has been paged to yet.
    EXPECT_EQ(fake->evaluations[1], call({Key(2015, 3, 1), Key(2015, 3, 29)}, MNChartType::Weight, 0));
    EXPECT_NE(fake->evaluations[1].find("TTCModule.load_chart([20150301,20150329]"), std::string::npos);

    // Callbacks are cancelled because they are messages; following one would navigate away from
    // the chart page.
    EXPECT_EQ(callback("ios:chart_loaded"), web::NavigationPolicy::Cancel);
    EXPECT_FALSE(spinning());
    EXPECT_TRUE(touchable());

    // The left end: the page waits 0.3 s, then gets the cycle before with the range it had.
    EXPECT_EQ(callback("ios:left_end_of_chart_reached:20150301:20150410"), web::NavigationPolicy::Cancel);
    EXPECT_TRUE(spinning());
    EXPECT_FALSE(touchable());
    // 0.29 and then 0.02 seconds add up to 0.31, so the two checks sit on either side of the 0.3
    // second wait.
    advance(0.29);
    EXPECT_EQ(fake->evaluations.size(), 2u);
    advance(0.02);
    ASSERT_EQ(fake->evaluations.size(), 4u);
    // The range reported was 1 March to 10 April. The start before it is 1 February, and no start
    // follows 10 April, so all three cycles go out. The day to start on is the reported from key,
    // 20150301, which keeps the view where it was.
    EXPECT_EQ(fake->evaluations[3], call({Key(2015, 2, 1), Key(2015, 3, 1), Key(2015, 3, 29)}, MNChartType::Weight, Key(2015, 3, 1)));
    callback("ios:chart_loaded");

    // From the first cycle there is nothing earlier: the spinner stops and touches come back.
    callback("ios:left_end_of_chart_reached:20150201:20150410");
    advance(0.31);
    EXPECT_EQ(fake->evaluations.size(), 4u);
    EXPECT_FALSE(spinning());
    EXPECT_TRUE(touchable());

    // Addresses not made of the prefix and two day keys are refused and only stop the spinner.
    for (std::string bad : {"ios:left_end_of_chart_reached:2015", "ios:left_end_of_chart_reached:x:y",
                            "ios:right_end_of_chart_reached:20150301:20150410:1", "ios:left_end_of_chart_reached",
                            "ios:right_end_of_chart_reachedX:20150301:20150410"}) {
        SCOPED_TRACE(bad);
        // Started by hand because the step before left it stopped; otherwise the check that a
        // refused address stops it would prove nothing.
        screen->spinner()->startAnimating();
        EXPECT_EQ(callback(bad), web::NavigationPolicy::Cancel);
        advance(0.31);
        EXPECT_EQ(fake->evaluations.size(), 4u);
        EXPECT_FALSE(spinning());
        EXPECT_TRUE(touchable());
    }
    // An ordinary address is let through; only the page's own callbacks are cancelled.
    EXPECT_EQ(callback("https://example.org/"), web::NavigationPolicy::Allow);
}

TEST_F(JSLineChartTest, RightEndPagesLaterAndAFailedLoadStopsTheSpinner) {
    launchAt(2015, 4, 10);
    start(2015, 1, 4);
    start(2015, 2, 1);
    start(2015, 3, 1);
    start(2015, 3, 29);
    open(MNChartType::Temperature);
    fake->finishLoad();
    runLoop();
    // The range is 1 to 28 February. The start before it is 4 January and the first after it is 1
    // March, so three cycles are asked for and 29 March stays out. The chart starts on the from
    // key, 1 February.
    callback("ios:right_end_of_chart_reached:20150201:20150228");
    advance(0.31);
    // From the start before "from" to the first start after "to".
    EXPECT_EQ(fake->evaluations.back(),
              call({Key(2015, 1, 4), Key(2015, 2, 1), Key(2015, 3, 1)}, MNChartType::Temperature, Key(2015, 2, 1)));

    // The fixture's hold on the first screen is dropped and a new one opened, which also puts a
    // new engine with an empty script list in fake.
    screen.reset();
    open(MNChartType::Temperature);
    EXPECT_TRUE(spinning());
    // No script may follow a failed load, as there is no page to run it, and no chart_loaded will
    // come to stop the spinner, so the failure itself has to.
    fake->failLoad(foundation::Error::withDescription(web::WebViewErrorDomain, web::WebViewErrorLoadFailed, "gone"));
    runLoop();
    EXPECT_FALSE(spinning());
    EXPECT_TRUE(fake->evaluations.empty());
}

TEST_F(JSLineChartTest, WithoutAStartTheStepsChartPlotsNoCyclesAndShowsOnlyTheGoal) {
    launchAt(2015, 4, 10);
    EXPECT_TRUE(DBInfo::setStepsGoal(5000));
    open(MNChartType::Steps);
    ASSERT_TRUE(screen->messageLabel());
    // The text ends in a space because the sentence about the average follows it when there is a
    // cycle. Without a start there is nothing to average over, and only the goal remains.
    EXPECT_EQ(screen->messageLabel()->text(), "Your daily goal is 5000 steps. ");
    // The message sits above the chart, so the web view must begin at or below its lower edge.
    EXPECT_GE(screen->webView()->frame().y, screen->messageLabel()->frame().maxY());
    fake->finishLoad();
    runLoop();
    ASSERT_EQ(fake->evaluations.size(), 2u);
    EXPECT_EQ(fake->evaluations[1], call({}, MNChartType::Steps, 0));
    // rfind with position 0 is a starts-with test; it pins the empty list in the text itself,
    // apart from the call helper.
    EXPECT_EQ(fake->evaluations[1].rfind("TTCModule.load_chart([], ", 0), 0u);
}

TEST_F(JSLineChartTest, ACycleChangeReplotsOnlyAtTheNextAppearance) {
    launchAt(2015, 4, 10);
    start(2015, 2, 1);
    start(2015, 3, 1);
    open(MNChartType::Weight);
    fake->finishLoad();
    runLoop();
    callback("ios:chart_loaded");
    start(2015, 3, 29);
    // The notification only marks the chart for reloading. The screen is showing, so the script
    // count must stay at the two of the first plot.
    foundation::NotificationCenter::defaultCenter().post(MNCycleChangedNotification);
    runLoop();
    EXPECT_EQ(fake->evaluations.size(), 2u);
    EXPECT_TRUE(screen->shouldReloadChart());

    // Covering the screen and uncovering it again makes it appear a second time without building a
    // new one, and that appearance is what acts on the mark.
    nav_->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver.settle();
    nav_->popViewController(false);
    driver.settle();
    ASSERT_EQ(fake->evaluations.size(), 4u);
    // The newest two starts are now 1 and 29 March, so 1 February drops out of the plot.
    EXPECT_EQ(fake->evaluations[3], call({Key(2015, 3, 1), Key(2015, 3, 29)}, MNChartType::Weight, 0));
    EXPECT_EQ(fake->htmlLoads.size(), 1u) << "the page is never reloaded";
    // The page has not reported this second plot as drawn, so the spinner runs again, while the
    // mark is already cleared and a further appearance would not plot again.
    EXPECT_TRUE(spinning());
    EXPECT_FALSE(screen->shouldReloadChart());
}

// Left open over midnight, or with the clock set, the chart is drawn again ending on the new
// today: the same cycles from the same day, the range the person paged to kept.
TEST_F(JSLineChartTest, TheChartEndsOnTheNewTodayWhenTheClockTurnsKeepingItsRange) {
    launchAt(2015, 4, 10);
    start(2015, 2, 1);
    start(2015, 3, 1);
    start(2015, 3, 29);
    for (const bool pagedEarlier : {false, true}) {
        for (const auto& c : kClockTurns) {
            SCOPED_TRACE(std::string(c.what) + (pagedEarlier ? ", on cycles paged to" : ""));
            reopenAtNineOnTheTenth(MNChartType::Weight);
            std::vector<DayKey> cycles{Key(2015, 3, 1), Key(2015, 3, 29)};
            DayKey from = 0;
            if (pagedEarlier) {
                callback("ios:left_end_of_chart_reached:20150301:20150410");
                advance(0.31);
                callback("ios:chart_loaded");
                // After paging, the expected call holds the earlier cycle as well and starts on 1
                // March, the from key sent in the callback; a redraw that fell back to the opening
                // range would show up here.
                cycles.insert(cycles.begin(), Key(2015, 2, 1));
                from = Key(2015, 3, 1);
            }
            ASSERT_EQ(fake->evaluations.back(), call(cycles, MNChartType::Weight, from));
            // Emptied so that only scripts sent by the clock's turn are counted. Exactly two means
            // the turn redrew the chart once.
            fake->evaluations.clear();
            turnClock(c, 2015, 4, 10);
            ASSERT_EQ(fake->evaluations.size(), 2u);
            // The expected day is read from the clock after the turn, because each turn ends on a
            // day of its own.
            EXPECT_EQ(fake->evaluations[0],
                      "TTCModule.set_today(" + std::to_string(DayKeyFromDate(foundation::Clock::now())) + ")");
            EXPECT_EQ(fake->evaluations[1], call(cycles, MNChartType::Weight, from));
            EXPECT_TRUE(spinning()) << "until the page has drawn it";
            callback("ios:chart_loaded");
            EXPECT_FALSE(spinning());
            EXPECT_EQ(fake->htmlLoads.size(), 1u) << "the page is never reloaded";
        }
    }
}

// The steps chart's average counts the days of the cycle up to today: left open over midnight,
// or with the clock set, it is the new today's.
TEST_F(JSLineChartTest, TheStepsAverageCountsToTheNewTodayWhenTheClockTurns) {
    launchAt(2015, 4, 10);
    EXPECT_TRUE(DBInfo::setStepsGoal(5000));
    start(2015, 3, 29);
    // 1 April lies inside the cycle begun on 29 March and before each day the clock is turned to,
    // so the sum stays 13000 and only the number of days moves the average.
    MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(Day(2015, 4, 1));
    n.editOrAddIfNoneExistsStepWithType(1, 13000, 5.0f);
    ASSERT_TRUE(n.save());
    // 13000 steps over the days from the start to today.
    const long averages[] = {929, 813, 1182};
    // The averages match the clock turns by position. This catches a turn added without its
    // average, but not a change of order.
    static_assert(std::size(averages) == std::size(kClockTurns));
    for (std::size_t i = 0; i < std::size(kClockTurns); ++i) {
        const auto& c = kClockTurns[i];
        SCOPED_TRACE(c.what);
        reopenAtNineOnTheTenth(MNChartType::Steps);
        ASSERT_EQ(screen->messageLabel()->text(), "Your daily goal is 5000 steps. You averaged 1000 steps this cycle.");
        turnClock(c, 2015, 4, 10);
        EXPECT_EQ(screen->messageLabel()->text(), "Your daily goal is 5000 steps. You averaged " +
                                                      std::to_string(averages[i]) + " steps this cycle.");
    }
}

class SymptomsChartTest : public JSLineChartTest {
protected:
    // The lookup's result is used unchecked, so the name must be one of the stored symptoms.
    static std::int64_t pk(const std::string& name) { return Symptom::symptomWithName(name)->primaryKey(); }
    // selectedSymptoms runs parallel to symptoms, one flag for each list position, so the names
    // come out in list order and not in the order of choosing.
    std::vector<std::string> selectedNames() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < screen->symptoms().size(); ++i)
            if (screen->selectedSymptoms()[i]) names.push_back(screen->symptoms()[i].name());
        return names;
    }
    // Holds the cells made by switchAt, so that the switch references it hands out stay valid
    // until the test ends.
    std::vector<std::shared_ptr<ui::TableViewCell>> cells_;
    void use(int day, const std::vector<std::string>& names) {
        MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(Day(2015, 4, day));
        for (const std::string& name : names) n.addSymptom(Symptom::symptomWithName(name), 1);
        ASSERT_TRUE(n.save());
    }
    SwitchData& switchAt(int row) {
        // Made by the data source, as the table makes a row scrolled into view.
        cells_.push_back(screen->cellForRow(*screen->symptomsTableView(), {0, row}));
        // The cast to a reference throws if the row's accessory is not a SwitchData, so a wrong
        // cell fails the test at once.
        return dynamic_cast<SwitchData&>(*cells_.back()->accessoryView());
    }
};

TEST_F(SymptomsChartTest, FirstUseTakesTheMostUsedThenTheFirstOthersAndASavedChoiceStands) {
    launchAt(2015, 4, 10);
    start(2015, 3, 29);
    // Together the three days use Nausea three times, Headache twice and Bloating once.
    use(1, {"Nausea", "Headache"});
    use(2, {"Nausea"});
    use(3, {"Nausea", "Headache", "Bloating"});
    open(MNChartType::Symptoms);
    ASSERT_GE(screen->symptoms().size(), 5u);
    // The three used, then the first two others of the list (by name).
    std::vector<std::string> expected = {"Nausea", "Headache", "Bloating"};
    for (const Symptom& s : screen->symptoms()) {
        // The first choice holds five, so the three used leave room for two more.
        if (expected.size() == 5) break;
        if (std::find(expected.begin(), expected.end(), s.name()) == expected.end()) expected.push_back(s.name());
    }
    std::vector<std::string> got = selectedNames();
    // Both sides are sorted because one is in list order and the other begins in order of use;
    // only the membership counts.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);

    // The page hears the selection and every listed symptom's colour by list position.
    fake->finishLoad();
    runLoop();
    json options;
    options["symptoms_to_show"] = json::array();
    options["symptoms_colors_map"] = json::object();
    for (std::size_t i = 0; i < screen->symptoms().size(); ++i) {
        // The ids to show go out as numbers, the chosen ones only. The colour map has an entry for
        // each listed symptom, keyed by its id as text, so a line switched on later already has
        // its colour.
        if (screen->selectedSymptoms()[i]) options["symptoms_to_show"].push_back(screen->symptoms()[i].primaryKey());
        options["symptoms_colors_map"][std::to_string(screen->symptoms()[i].primaryKey())] = SymptomPalette::hexForIndex(i);
    }
    EXPECT_EQ(fake->evaluations.back(), call({Key(2015, 3, 29)}, MNChartType::Symptoms, 0, options));

    struct Case {
        json saved;
        std::vector<std::string> selected;
    } cases[] = {
        {json::array(), {}},
        {json::array({std::to_string(pk("Acne")), "99999", std::to_string(pk("Cramps"))}), {"Acne", "Cramps"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.dump());
        // Saved before the new screen is opened, since that is when the choice is read.
        foundation::UserDefaults::standard().setObject(SymptomsChartSelectedSymptomIds, c.saved);
        screen.reset();
        open(MNChartType::Symptoms);
        EXPECT_EQ(selectedNames(), c.selected);
    }
}

// The first choice's count is started from the main loop only, with a choice saved or none.
using SymptomsChartDeathTest = SymptomsChartTest;

TEST_F(SymptomsChartDeathTest, PreparingTheChoiceOffTheMainThreadAbortsNamingTheCall) {
    // Without the checks the call would not abort, and the death expectation would fail for no
    // fault of the code tested.
    if (!foundation::kMainThreadChecks) GTEST_SKIP() << "built without the main-thread checks";
    const testsupport::ThreadsafeDeathTests threadsafe;
    const struct {
        const char* name;
        json saved;
    } cases[] = {{"no choice saved", nullptr}, {"a choice saved", json::array({"1"})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null in the table means no saved choice, so the key is removed instead of storing a
        // null under it.
        if (c.saved.is_null()) foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
        else foundation::UserDefaults::standard().setObject(SymptomsChartSelectedSymptomIds, c.saved);
        // The thread is created inside the death statement and therefore runs and aborts in the
        // child process. The test's own process goes on, with its stored choice untouched.
        EXPECT_DEATH(std::thread(PrepareSymptomsChartSelection).join(),
                     "PrepareSymptomsChartSelection: called off the main thread");
        // On the main thread it goes through.
        PrepareSymptomsChartSelection();
    }
    // The defaults are shared by the whole process, so the choice saved by the last case is
    // removed again.
    foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
}

TEST_F(SymptomsChartTest, SwitchesShowAndHideLinesAndLeavingSavesWithoutHiddenOnes) {
    launchAt(2015, 4, 10);
    start(2015, 3, 29);
    Symptom cramps = *Symptom::symptomWithName("Cramps");
    // Cramps is saved as chosen and only then hidden, which gives the screen a saved choice with a
    // symptom it no longer lists.
    foundation::UserDefaults::standard().setObject(SymptomsChartSelectedSymptomIds,
                                                   json::array({std::to_string(cramps.primaryKey()), std::to_string(pk("Acne"))}));
    cramps.setHidden(true);
    ASSERT_TRUE(cramps.save());
    open(MNChartType::Symptoms);
    fake->finishLoad();
    runLoop();
    // A reference into the screen's own list. It remains good after the screen is covered below,
    // because the fixture still holds the screen.
    const auto& list = screen->symptoms();
    ASSERT_EQ(list.front().name(), "Acne");
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"Acne"});

    // Rows: the standard flow symptom reads "Flow"; each switch takes its row's colour.
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        auto cell = screen->cellForRow(*screen->symptomsTableView(), {0, row});
        if (list[row].name() == "Flow Notes") {
            EXPECT_EQ(cell->textLabel()->text(), "Flow");
        }
        EXPECT_EQ(switchAt(row).onTintColor(), SymptomPalette::colorForIndex(static_cast<std::size_t>(row)));
    }

    // A finger on the switches of the first two rows.
    ASSERT_TRUE(driver.toggle("Acne"));
    EXPECT_EQ(fake->evaluations.back(), "chart.hide_symptom(" + std::to_string(list[0].primaryKey()) + ")");
    ASSERT_TRUE(driver.toggle(list[1].name()));
    EXPECT_EQ(fake->evaluations.back(), "chart.show_symptom(" + std::to_string(list[1].primaryKey()) + ")");

    // Covering the screen counts as leaving it and saves the choice. Acne was switched off and the
    // hidden Cramps is dropped, so only the second row's id remains, stored as text.
    nav_->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver.settle();
    EXPECT_EQ(foundation::UserDefaults::standard().arrayForKey(SymptomsChartSelectedSymptomIds),
              json::array({std::to_string(list[1].primaryKey())}));
}

TEST(SymptomPaletteTest, PositionsWrapAfterThirtyNineColours) {
    struct Case {
        std::size_t index;
        // With 39 colours the last position is 38. Position 39 comes round to 0, and 59 to 20, so
        // their colours repeat.
        const char* hex;
    } cases[] = {{0, "#F1A0AC"}, {20, "#979448"}, {38, "#FDDD99"}, {39, "#F1A0AC"}, {59, "#979448"}};
    for (const Case& c : cases) EXPECT_EQ(SymptomPalette::hexForIndex(c.index), c.hex) << c.index;
    EXPECT_EQ(SymptomPalette::colorForIndex(12), gfx::Color::rgb(17, 123, 171));
}

} // namespace
