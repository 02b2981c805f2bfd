// The TTC chart screen on a scripted page: the cycles it steps through and the calls each one
// evaluates, the chart row's height, comparing, the cycle picker, the picture and its sharing
// by e-mail and to the community.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "community/MNAddPostViewController.h"
#include "community/TTCGroupSelectTableViewController.h"
#include "community/web/WebSocialNotifications.h"
#include "fertility/TTCChartCycleSelectTableViewController.h"
#include "fertility/TTCChartKeyTableViewController.h"
#include "fertility/TTCChartsViewController.h"
#include "fertility/TTCMoveCoverlineTableViewController.h"
#include "model/MNDataRestore.h"
#include "model/SettingKeys.h"
#include "online/MNAccountService.h"
#include "online/MNAuthenticationStartupViewController.h"
#include "platform/encoding/Base64.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "platform/web/FakeWebView.h"
#include "tests/fertility/TtcFixture.h"
#include "tests/support/RecordingMailClient.h"

namespace {

using ttctest::json;
using ttctest::Key;

// A page picture of w x h as the page answers it.
std::string pageAnswer(double w, double h, gfx::Color color = gfx::Color::rgb(200, 60, 90)) {
    // Drawn at scale 1, so that w and h are pixels too, and in one flat colour, so that a single
    // pixel tells chart from margin.
    auto image = gfx::Image::draw({w, h}, 1, [&](gfx::DrawingContext& ctx) {
        ctx.setFillColor(color);
        ctx.fillRect({0, 0, w, h});
    });
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    const auto file = std::filesystem::temp_directory_path() / ("page-" + std::to_string(::getpid()) + ".png");
    image->writePNG(file);
    // Opened as binary, since a text mode may change bytes of the PNG on some platforms.
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(file);
    return "data:image/png;base64," + encoding::base64Encode(bytes.str());
}

// Runs the chart screen on fake web views whose scripts are answered by answer(). SetUp installs
// the factory and stores three cycles, open() presents the screen, and the tests then compare the
// scripts the page was given with what the screen shows. The answers are plain members, so a test
// changes what the page says by setting them before the screen asks. The factory, the mail switch
// and the account are shared by the whole process, and TearDown puts them back.
class TtcChartScreenTest : public ttctest::TtcStoreTest {
protected:
    void SetUp() override {
        ttctest::TtcStoreTest::SetUp();
        // Has to be in place before open(), as the screen's web view gets its engine from it. The
        // pages are kept in the order they are made, so that the tests can read their logs.
        ui::WebView::setEngineFactory([this](ui::Size) {
            auto page = std::make_shared<web::FakeWebView>();
            page->evaluator = [this](const std::string& script) { return answer(script); };
            pages.push_back(page);
            return page;
        });
        // Three cycles of 28 days from start to start, oldest first: January 1, January 29 and
        // February 26 have the indexes 0, 1 and 2.
        start(Key(2024, 1, 1));
        start(Key(2024, 1, 29));
        start(Key(2024, 2, 26));
        // Ovulation records for the first and the last cycle. The middle one is left without, for
        // the checks of a cycle that has none.
        storedRow(Key(2024, 1, 1), Key(2024, 1, 12));
        storedRow(Key(2024, 2, 26), Key(2024, 3, 10));
    }
    // Process-wide state goes back, or the next test would get this fixture's factory, whose
    // lambdas hold a pointer to a destroyed object.
    void TearDown() override {
        ui::WebView::setEngineFactory(nullptr);
        mail::ComposeViewController::setCanSendMail(true);
        MNAccountService::sharedService().setAccountStatusForTesting(accountStatus);
        MNAccountService::sharedService().setCurrentUserInfo(std::nullopt);
    }

    // Recognises a script by how it begins: rfind(text, 0) can match at position 0 alone. The
    // opening bracket belongs to the prefix, which keeps the count call and the picture call
    // apart. Scripts it does not know get an empty answer.
    std::string answer(const std::string& script) {
        if (script == "chart.height") return heightAnswer;
        if (script.rfind("TTCModule.get_chart_images_count(", 0) == 0) return countAnswer;
        if (script.rfind("TTCModule.get_chart_image(", 0) == 0) {
            ++imageCalls;
            // stoul stops at the first character that is no digit, so "2)" after the prefix reads
            // as 2.
            const std::size_t index = std::stoul(script.substr(std::string("TTCModule.get_chart_image(").size()));
            // An index past the prepared answers gives an empty string, so a test may announce
            // more pages than it supplies.
            return index < pageAnswers.size() ? pageAnswers[index] : "";
        }
        return "";
    }

    // Presents the navigation controller over a plain root, so that the tests can dismiss the
    // chart and see what is left. A second call replaces the pointers, so the earlier screen
    // should be dismissed first.
    TTCChartsViewController& open() {
        screen = std::make_shared<TTCChartsViewController>();
        nav = std::make_shared<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        window->rootViewController()->presentViewController(nav, false);
        driver.settle();
        return *screen;
    }
    // The newest page. Valid once open() has made one.
    web::FakeWebView& page() { return *pages.back(); }
    // The load calls evaluated since the last look, as their arguments.
    std::vector<json> loadCalls() {
        std::vector<json> calls;
        for (const std::string& script : page().evaluations)
            if (script.rfind("TTCModule.load_chart(", 0) == 0) calls.push_back(ttctest::callArguments(script));
        // Empties the whole log and not just the load calls. A test that also looks for set_today
        // has to do so before calling this, and a second call straight after returns nothing.
        page().evaluations.clear();
        return calls;
    }
    // Chosen on the cycle selection screen, reported as it goes away.
    void chooseCycles(std::vector<Period> cycles) {
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // the call still run.
        ASSERT_TRUE(driver.tap("Change/Compare Charts"));
        auto* selection = dynamic_cast<TTCChartCycleSelectTableViewController*>(nav->topViewController());
        ASSERT_TRUE(selection);
        selection->setInitialSelectedCycles(std::move(cycles));
        // Going back is what makes the selection screen report its cycles, so the chart changes
        // here and not when the selection is set.
        nav->popViewController(false);
        driver.settle();
    }
    ui::TableViewCell& crosshairsRow() {
        return *screen->tableView()->cellForRow({1, 1});
    }
    // Turns the callback into a return value. The flag tells a null picture, which is a valid
    // answer, from a callback that did not run while the driver settled.
    gfx::ImageRef picture(bool square) {
        gfx::ImageRef result;
        bool done = false;
        screen->chartImageWithSquareResolution(square, [&](gfx::ImageRef image) {
            result = image;
            done = true;
        });
        driver.settle();
        EXPECT_TRUE(done);
        return result;
    }

    // Read when the fixture is built, before a test sets another status, so that TearDown can
    // restore it.
    const std::uint64_t accountStatus = MNAccountService::sharedService().accountStatus();
    std::vector<std::shared_ptr<web::FakeWebView>> pages;
    // Kept as text because the page's answers are strings, which lets a test return things that
    // are no numbers.
    std::string heightAnswer = "420", countAnswer = "0";
    std::vector<std::string> pageAnswers;
    int imageCalls = 0;
    std::shared_ptr<TTCChartsViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    ui::Driver driver;
};

// Left open over midnight, or with the clock set, the chart ends on the new today and is drawn
// again after it.
TEST_F(TtcChartScreenTest, TheChartEndsOnTheNewTodayWhenTheClockTurns) {
    for (const auto& c : kClockTurns) {
        SCOPED_TRACE(c.what);
        // Set back in each round, since the round before has moved the clock.
        foundation::Clock::setWall(testsupport::LocalDate(2024, 3, 15, 9));
        // Lets the change of clock be handled before the screen exists, so that it does not count
        // as a turn the chart has seen.
        runLoop();
        open();
        // Also clears the log, so that what is found below was caused by the turn of the clock.
        ASSERT_EQ(loadCalls().size(), 1u);
        turnClock(c, 2024, 3, 15);
        driver.settle();
        const std::string today = "TTCModule.set_today(" + std::to_string(DayKeyFromDate(foundation::Clock::now())) + ")";
        // A reference into the live log: loadCalls() empties it, so told must not be used after
        // that call.
        const auto& evaluations = page().evaluations;
        const auto told = std::find(evaluations.begin(), evaluations.end(), today);
        ASSERT_NE(told, evaluations.end()) << "the page is told the new today";
        // Searches from behind the set_today call, as a chart drawn before it would still end on
        // the old day.
        EXPECT_TRUE(std::any_of(told + 1, evaluations.end(),
                                [](const std::string& s) { return s.rfind("TTCModule.load_chart(", 0) == 0; }))
            << "and draws the chart after it";
        EXPECT_EQ(loadCalls().size(), 1u);
        EXPECT_EQ(screen->selectedCycleIndex(), 2) << "of the cycle shown";
        // Closed before the next round opens its own screen.
        nav->dismissViewController(false);
        driver.settle();
    }
}

// The header's tip counts its days from today too: left open over midnight, or with the clock
// set, it is the new today's, as the home screen's is.
TEST_F(TtcChartScreenTest, TheHeadersTipIsTheNewTodaysWhenTheClockTurns) {
    MNTtcService::sharedService().registerDefaults();
    foundation::UserDefaults::standard().setBool(TTCModeKey, true);
    for (const auto& c : kClockTurns) {
        SCOPED_TRACE(c.what);
        foundation::Clock::setWall(testsupport::LocalDate(2024, 3, 15, 9));
        runLoop();
        open();
        // Ovulation is stored on March 10 and today is March 15, which makes 5 days past; the test
        // is due 10 days later, on day 15.
        ASSERT_EQ(screen->chartHeaderView()->messageLabel().text(),
                  "You are 5 days past ovulation. In 10 days, if you have not started your period, take a pregnancy "
                  "test.");
        turnClock(c, 2024, 3, 15);
        driver.settle();
        // Asked from the service after the turn, so the header is held to the same text that other
        // screens get from it.
        const std::optional<std::string> tip = MNTtcService::sharedService().messageOfTheDay();
        ASSERT_TRUE(tip);
        EXPECT_EQ(screen->chartHeaderView()->message(), tip);
        EXPECT_EQ(screen->chartHeaderView()->messageLabel().text(), *tip);
        // The two numbers add up to 15 whichever way the clock went: one day on gives 6 and 9, one
        // day back gives 4 and 11.
        EXPECT_NE(tip->find("You are " + std::to_string(5 + c.days) + " days past ovulation. In " +
                            std::to_string(10 - c.days) + " days"),
                  std::string::npos)
            << *tip;
        nav->dismissViewController(false);
        driver.settle();
    }
}

TEST_F(TtcChartScreenTest, StepsThroughTheCyclesLoadingEachAfreshWithItsOwnCall) {
    open();
    ASSERT_EQ(pages.size(), 1u) << "one page for the screen";
    // The chart opens on the newest cycle, so there is no next one to step to.
    EXPECT_EQ(screen->selectedCycleIndex(), 2);
    EXPECT_FALSE(screen->chartHeaderView()->enabledNextCycleSelection());
    EXPECT_TRUE(screen->chartHeaderView()->enabledPreviousCycleSelection());
    ASSERT_EQ(page().htmlLoads.size(), 1u);
    EXPECT_EQ(page().htmlLoads[0].second, MNTtcService::ttc_base_path());
    ASSERT_GE(page().evaluations.size(), 3u);
    // Today has to reach the page before the first chart is loaded, hence the first place in the
    // log.
    EXPECT_EQ(page().evaluations[0], "TTCModule.set_today(" + std::to_string(DayKeyFromDate(foundation::Clock::now())) + ")");
    std::vector<json> calls = loadCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The second argument of load_chart holds the cycle starts and the fourth, looked at below,
    // the options.
    EXPECT_EQ(calls[0][1], json::array({Key(2024, 2, 26)}));
    EXPECT_EQ(screen->selectedOvulation()->ovMaster(), Key(2024, 3, 10));

    struct Step {
        std::int64_t index;
        DayKey cycle;
        bool previous;
        bool row; // the cycle has an ovulation record
    } steps[] = {{1, Key(2024, 1, 29), true, false}, {0, Key(2024, 1, 1), false, true}};
    // The load from opening the screen is already counted, so the two steps bring it to 2 and 3.
    std::size_t loads = 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.index);
        screen->chartHeaderView()->prevButton().sendActions(ui::ControlEvent::TouchUpInside);
        driver.settle();
        EXPECT_EQ(screen->selectedCycleIndex(), s.index);
        EXPECT_EQ(page().htmlLoads.size(), ++loads) << "a fresh page";
        calls = loadCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0][1], json::array({s.cycle}));
        EXPECT_EQ(calls[0][3]["mode"], "continuous");
        // January 29 has no stored record, so its step expects an empty ovulation and a gray row,
        // while January 1 has both the other way round.
        EXPECT_EQ(screen->selectedOvulation().has_value(), s.row);
        EXPECT_EQ(screen->chartHeaderView()->enabledPreviousCycleSelection(), s.previous);
        EXPECT_TRUE(screen->chartHeaderView()->enabledNextCycleSelection());
        // Without an ovulation record the crosshairs row is gray and inert.
        EXPECT_EQ(crosshairsRow().textLabel()->textColor() == ui::Color::gray(), !s.row);
    }
    // One step more while the first cycle is shown: the index stays at 0 and the page is not
    // loaded again.
    screen->chartHeaderView()->prevButton().sendActions(ui::ControlEvent::TouchUpInside);
    driver.settle();
    EXPECT_EQ(screen->selectedCycleIndex(), 0);
    EXPECT_EQ(page().htmlLoads.size(), loads) << "nothing before the first cycle";
    EXPECT_EQ(pages.size(), 1u) << "the page is reused";
}

// A backup restored while the chart is open: the chart then steps through the restored data's
// cycles from its newest, as a chart opened on that data does.
TEST_F(TtcChartScreenTest, ARestoreWhileOpenShowsTheRestoredCycles) {
    const std::filesystem::path original = folder_.path() / "original.sqlite";
    const std::filesystem::path backup = folder_.path() / "backup.sqlite";
    // SQLite's VACUUM INTO writes a complete copy of the open database but refuses a target that
    // already holds data, so an older copy is removed first.
    auto copyStore = [](const std::filesystem::path& to) {
        std::filesystem::remove(to);
        ASSERT_TRUE(MNDataStore::defaultStore().currentDB()->executeUpdate("VACUUM INTO ?", {to.string()}));
    };
    // Cycles are compared by their start days, as lists of keys in the order of the store.
    auto keys = [](const std::vector<Period>& cycles) {
        std::vector<DayKey> out;
        for (const Period& cycle : cycles) out.push_back(cycle.yyyymmdd());
        return out;
    };
    // The starting point that each round opens its chart on and puts back when it ends.
    copyStore(original);
    const struct {
        const char* name;
        std::vector<DayKey> added, removed;
    } cases[] = {
        {"a backup with a newer cycle", {Key(2024, 3, 25)}, {}},
        {"a backup with fewer cycles", {}, {Key(2024, 1, 29), Key(2024, 2, 26)}},
        {"a backup without a cycle", {}, {Key(2024, 1, 1), Key(2024, 1, 29), Key(2024, 2, 26)}},
    };
    // What the person opened over the chart when the restore came: it was made from the data
    // replaced, and goes.
    enum class Over { Nothing, CycleSelection, CyclePicker };
    const std::pair<Over, const char*> overs[] = {{Over::Nothing, "nothing over the chart"},
                                                  {Over::CycleSelection, "the cycle selection open"},
                                                  {Over::CyclePicker, "the cycle picker open"}};
    // Runs through all nine pairs with one counter. At i = 5, for example, 5 / 3 = 1 picks the
    // cycle selection and 5 % 3 = 2 the backup without a cycle.
    for (std::size_t i = 0; i < std::size(overs) * std::size(cases); ++i) {
        const auto& [over, overName] = overs[i / std::size(cases)];
        const auto& c = cases[i % std::size(cases)];
        SCOPED_TRACE(overName);
        SCOPED_TRACE(c.name);
        // The backup is made by changing the live store and copying it. The original is put back
        // afterwards, so the chart opens on three cycles and meets the change only through the
        // restore.
        for (DayKey key : c.added) start(key);
        for (const Period& cycle : Period::allPeriodStartDates()) {
            if (std::find(c.removed.begin(), c.removed.end(), cycle.yyyymmdd()) != c.removed.end()) {
                // The loop variable is const, so the removal goes through a copy of the period.
                ASSERT_TRUE(Period(cycle).remove());
            }
        }
        // Read while the store holds the backup's data; this is what the chart has to show later.
        const std::vector<DayKey> restored = keys(Period::allPeriodStartDates());
        copyStore(backup);
        ASSERT_EQ(MNDataRestore::replaceDBFromPath(original), MNDataRestore::ReplaceResult::Replaced);
        driver.settle();

        open();
        ASSERT_EQ(keys(screen->cycles()).size(), 3u);
        if (over == Over::CycleSelection) {
            ASSERT_TRUE(driver.tap("Change/Compare Charts"));
        }
        if (over == Over::CyclePicker) screen->chartHeaderView()->cycleButton().sendActions(ui::ControlEvent::TouchUpInside);
        driver.settle();
        // The selection screen is pushed and so takes the top place, while the picker lies over
        // the chart and leaves it there. Both are confirmed before the restore, as the checks
        // after it would pass without them too.
        ASSERT_EQ(nav->topViewController() == screen.get(), over != Over::CycleSelection);
        ASSERT_EQ(screen->cyclePicker() != nullptr, over == Over::CyclePicker);
        // Drops the calls from opening, so that the ones read later come from the restore.
        loadCalls();
        ASSERT_EQ(MNDataRestore::replaceDBFromPath(backup), MNDataRestore::ReplaceResult::Replaced);
        driver.settle();

        EXPECT_EQ(nav->topViewController(), screen.get());
        EXPECT_EQ(screen->cyclePicker(), nullptr);
        // The open picker had switched the table off. Once it is gone the table must answer again,
        // or the screen would be stuck.
        EXPECT_TRUE(screen->tableView()->isUserInteractionEnabled());

        EXPECT_EQ(keys(screen->cycles()), restored);
        MNTTCChartHeaderView& header = *screen->chartHeaderView();
        EXPECT_FALSE(header.enabledNextCycleSelection());
        // The three backups hold 4, 1 and 0 cycles, so stepping back is possible after the first
        // alone.
        EXPECT_EQ(header.enabledPreviousCycleSelection(), restored.size() >= 2);
        if (restored.empty()) {
            // With no cycle left the index is -1 and not 0, which would point at a cycle.
            EXPECT_EQ(screen->selectedCycleIndex(), -1);
            EXPECT_FALSE(header.cycle1().has_value());
        } else {
            EXPECT_EQ(screen->selectedCycleIndex(), static_cast<std::int64_t>(restored.size()) - 1);
            ASSERT_TRUE(header.cycle1().has_value());
            EXPECT_EQ(header.cycle1()->yyyymmdd(), restored.back());
            const std::vector<json> calls = loadCalls();
            ASSERT_FALSE(calls.empty()) << "the chart is drawn again";
            // Looks at the last call, so more than one redraw is accepted as long as the final one
            // shows the newest cycle.
            EXPECT_EQ(calls.back()[1], json::array({restored.back()}));
        }
        // Back through every restored cycle, and no further.
        for (std::size_t shown = restored.size(); shown-- > 1;) {
            header.prevButton().sendActions(ui::ControlEvent::TouchUpInside);
            driver.settle();
            ASSERT_TRUE(header.cycle1().has_value());
            // With 4 cycles the body sees shown as 3, 2 and 1 and expects restored[2], restored[1]
            // and restored[0]. With one cycle or none it does not run.
            EXPECT_EQ(header.cycle1()->yyyymmdd(), restored[shown - 1]);
        }
        EXPECT_FALSE(header.enabledPreviousCycleSelection());

        nav->dismissViewController(false);
        driver.settle();
        // The closed screen is let go before the original comes back, so that it does not react to
        // that restore.
        screen.reset();
        ASSERT_EQ(MNDataRestore::replaceDBFromPath(original), MNDataRestore::ReplaceResult::Replaced);
        driver.settle();
    }
}

// Done closes the screen, and with it its page (and the page's process on the real engine).
TEST_F(TtcChartScreenTest, DoneLetsTheScreenAndItsPageGo) {
    open();
    // Weak pointers watch the screen and its page without keeping them alive.
    std::weak_ptr<TTCChartsViewController> closed = screen;
    std::weak_ptr<web::FakeWebView> shown = pages.back();
    screen->done();
    // The fixture's own references go as well. The pages have to be cleared because the factory
    // put a shared pointer there, which alone would keep the page.
    screen.reset();
    nav.reset();
    pages.clear();
    driver.settle();
    EXPECT_TRUE(closed.expired());
    EXPECT_TRUE(shown.expired());
}

// The cases run on one screen and build on each other. An answer that is no positive number leaves
// the height as it was, so "0" gives the initial 100 at first and 420 once the page has answered
// 420. A number inside quotes is taken too.
TEST_F(TtcChartScreenTest, TheChartRowTakesThePagesHeightWhenItIsOne) {
    struct Case {
        const char* answer;
        float height;
    } cases[] = {{"0", 100}, {"", 100}, {"NaN", 100}, {"-5", 100}, {"420", 420}, {"0", 420}, {"\"390.5\"", 390.5f}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        heightAnswer = c.answer;
        if (first) open();
        else screen->updateChartAndOvulation();
        first = false;
        driver.settle();
        EXPECT_EQ(screen->chartHeight(), c.height);
        // The header sits in the same row as the chart, so the row is the two heights together.
        EXPECT_EQ(screen->tableView()->rectForRow({0, 0}).height, c.height + screen->chartHeaderView()->contentHeight());
        EXPECT_EQ(screen->webView()->frame().height, c.height);
        // Checked for the unusable answers as well: a page without a height must not leave the
        // spinner turning.
        EXPECT_FALSE(screen->spinner()->isAnimating());
    }
}

TEST_F(TtcChartScreenTest, ComparingTwoCyclesAndChoosingOneAgain) {
    open();
    // Throws away the call from opening the screen, so that the one counted below belongs to the
    // comparison.
    loadCalls();
    auto* selection = static_cast<TTCChartCycleSelectTableViewController*>(nullptr);
    ASSERT_TRUE(driver.tap("Change/Compare Charts"));
    selection = dynamic_cast<TTCChartCycleSelectTableViewController*>(nav->topViewController());
    ASSERT_TRUE(selection);
    // Oldest first, so starts[0] is January 1.
    const std::vector<Period> starts = Period::allPeriodStartDates();
    // The selection screen reports its choice, newest first, as it goes.
    selection->addCycleToSelection(starts[0]);
    nav->popViewController(false);
    driver.settle();
    std::vector<json> calls = loadCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The selection already held the cycle shown, February 26, so adding January 1 makes two. They
    // reach the page newest first although the older one was added last.
    EXPECT_EQ(calls[0][1], json::array({Key(2024, 2, 26), Key(2024, 1, 1)}));
    EXPECT_EQ(calls[0][3]["mode"], "compare");
    // The index stays on the newest of the compared cycles, which is also the one shown before.
    EXPECT_EQ(screen->selectedCycleIndex(), 2);
    EXPECT_TRUE(screen->chartHeaderView()->prevButton().isHidden());
    EXPECT_TRUE(screen->chartHeaderView()->nextButton().isHidden());
    // Gray although February 26 has an ovulation record: while two cycles are compared there is no
    // single one to edit.
    EXPECT_EQ(crosshairsRow().textLabel()->textColor(), ui::Color::gray());
    EXPECT_FALSE(screen->shouldHighlightRow(*screen->tableView(), {1, 1}));
    EXPECT_EQ(screen->cycleDetailsMessage(), "Cycle: February 26, 2024 and January 1, 2024");
    // The tap itself succeeds, since the row is there; that nothing came of it shows in the top
    // controller.
    ASSERT_TRUE(driver.tap("Add/Move Crosshairs"));
    EXPECT_EQ(nav->topViewController(), screen.get()) << "inert while comparing";

    // One cycle alone ends the comparison. January 1 has a record, so the crosshairs row is live
    // again and opens the editor on that cycle.
    chooseCycles({starts[0]});
    EXPECT_EQ(screen->selectedCycleIndex(), 0);
    EXPECT_EQ(crosshairsRow().textLabel()->textColor(), ui::Color::black());
    ASSERT_TRUE(driver.tap("Add/Move Crosshairs"));
    auto* editor = dynamic_cast<TTCMoveCoverlineTableViewController*>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->ovulation()->cycle(), Key(2024, 1, 1));
    nav->popViewController(false);
    driver.settle();
    ASSERT_TRUE(driver.tap("Chart Key"));
    EXPECT_TRUE(dynamic_cast<TTCChartKeyTableViewController*>(nav->topViewController()));
}

TEST_F(TtcChartScreenTest, ThePickerListsTheCyclesAndRedrawsAtDone) {
    open();
    loadCalls();
    screen->chartHeaderView()->cycleButton().sendActions(ui::ControlEvent::TouchUpInside);
    driver.settle();
    MNValuePickerView* picker = screen->cyclePicker();
    ASSERT_TRUE(picker);
    // The picker lists the cycles oldest first, so that a row number is the cycle's index and row
    // 2 is preselected.
    EXPECT_EQ(picker->values()[0], (std::vector<std::string>{"Jan 1, 2024", "Jan 29, 2024", "Feb 26, 2024"}));
    EXPECT_EQ(picker->pickerView().selectedRow(0), 2);
    EXPECT_FALSE(screen->tableView()->isUserInteractionEnabled());
    const std::size_t loads = page().htmlLoads.size();
    // Calls the delegate as a change in the picker would, without closing it. The index moves to 0
    // while the header's cycle and the page stay as they are.
    picker->delegate()->valuePickerView(*picker, 0);
    driver.settle();
    EXPECT_EQ(screen->selectedCycleIndex(), 0);
    EXPECT_EQ(screen->selectedCycle1()->yyyymmdd(), Key(2024, 2, 26)) << "only the index until Done";
    EXPECT_EQ(page().htmlLoads.size(), loads);
    // Saving is what carries the chosen index over to the chart: one fresh load, with January 1,
    // and the table takes touches again.
    picker->save();
    driver.settle();
    EXPECT_EQ(screen->selectedCycle1()->yyyymmdd(), Key(2024, 1, 1));
    EXPECT_EQ(page().htmlLoads.size(), loads + 1);
    std::vector<json> calls = loadCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][1], json::array({Key(2024, 1, 1)}));
    EXPECT_TRUE(screen->tableView()->isUserInteractionEnabled());
}

// Pages are joined from left to right, so two of 300 x 400 make 600 x 400. The square form takes
// the longer side and centres the chart: (600 - 400) / 2 = 100 rows above it, or (400 - 300) / 2 =
// 50 columns beside a single page.
TEST_F(TtcChartScreenTest, PicturesSideBySideAndSquare) {
    open();
    struct Case {
        std::vector<std::pair<double, double>> pages;
        bool square;
        int width, height;
        int x, y; // where the chart begins
    } cases[] = {
        {{{300, 400}, {300, 400}}, false, 600, 400, 0, 0},
        {{{300, 400}, {300, 400}}, true, 600, 600, 0, 100},
        {{{300, 400}}, true, 400, 400, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        pageAnswers.clear();
        for (auto [w, h] : c.pages) pageAnswers.push_back(pageAnswer(w, h));
        countAnswer = std::to_string(c.pages.size());
        auto image = picture(c.square);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), 1);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        // The chart's first pixel has its colour and the pixel just before it is white, which
        // together fix the edge exactly. The neighbour is read where there is a margin, since it
        // would otherwise have the coordinate -1.
        EXPECT_EQ(image->pixelAt(c.x, c.y), gfx::Color::rgb(200, 60, 90));
        if (c.y > 0) {
            EXPECT_EQ(image->pixelAt(c.x, c.y - 1), gfx::Color::white(1));
        }
        if (c.x > 0) {
            EXPECT_EQ(image->pixelAt(c.x - 1, c.y), gfx::Color::white(1));
        }
    }

    // Answers that make no picture are skipped; a count that is no sensible number reads as
    // none, and no more than 32 pages are asked for.
    pageAnswers = {"no data", "data:image/png;base64", "data:image/png;base64,@@@", "data:image/png;base64,AAAA", pageAnswer(300, 400)};
    // Five answers are asked for and four yield no picture, so the result is as wide as the one
    // page left.
    countAnswer = "5";
    auto one = picture(false);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->pixelWidth(), 300);
    // A fraction still asks for the page it has begun: 2.5 leads to three calls, with the indexes
    // 0, 1 and 2.
    struct Count {
        const char* answer;
        int calls;
    } counts[] = {{"1e9", 32}, {"Infinity", 0}, {"NaN", 0}, {"-3", 0}, {"", 0}, {"2.5", 3}};
    // One real page is enough here. Calls with a higher index get an empty answer and are skipped,
    // so there is a picture whenever at least one call was made.
    pageAnswers = {pageAnswer(10, 10)};
    for (const Count& c : counts) {
        SCOPED_TRACE(c.answer);
        countAnswer = c.answer;
        imageCalls = 0;
        auto image = picture(false);
        EXPECT_EQ(imageCalls, c.calls);
        EXPECT_EQ(image != nullptr, c.calls > 0);
    }
}

TEST_F(TtcChartScreenTest, TheChartByEmail) {
    open();
    const std::vector<Period> starts = Period::allPeriodStartDates();
    // Two cycles, so that the mail's text has to name both.
    chooseCycles({starts[2], starts[0]});
    pageAnswers = {pageAnswer(300, 400), pageAnswer(300, 400)};
    countAnswer = "2";

    // On a device that cannot send mail the call does nothing: no composer and no alert either.
    mail::ComposeViewController::setCanSendMail(false);
    screen->emailChart();
    driver.settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(driver.alert());
    mail::ComposeViewController::setCanSendMail(true);

    // Through the share sheet.
    ASSERT_TRUE(driver.tap("Share Chart"));
    ASSERT_TRUE(driver.alert());
    EXPECT_EQ(driver.alert()->tag(), TTCChartsViewController::kShareSheetTag);
    ASSERT_TRUE(driver.pressAlertButton("Email Chart"));
    driver.settle();
    auto* composer = dynamic_cast<mail::ComposeViewController*>(screen->presentedViewController());
    ASSERT_TRUE(composer);
    // Copied before sending, because the composer is closed by it and may be gone when the text is
    // checked.
    const mail::Message message = composer->message();
    composer->send();
    driver.settle();
    const auto sent = mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(message.subject, "Menolia's TTC Chart");
    EXPECT_EQ(message.body, "Here's my TTC Chart from Menolia.<br/>Cycle: February 26, 2024 and January 1, 2024");
    EXPECT_TRUE(message.bodyIsHTML);
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(message.attachments[0].fileName, "ttc_chart.jpeg");
    EXPECT_EQ(message.attachments[0].mimeType, "image/jpeg");
    // Decoded again to prove the data is a readable JPEG. Just the size is compared, 2 x 300 by
    // 400, as the compression does not keep exact colours.
    auto decoded = gfx::Image::fromJPEGData(message.attachments[0].data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 600);
    EXPECT_EQ(decoded->pixelHeight(), 400);
    ASSERT_TRUE(driver.alert());
    EXPECT_EQ(driver.alert()->title(), "Email Successful");
    // The alert has to be closed before the next round, which expects to find its own.
    ASSERT_TRUE(driver.pressAlertButton("OK"));

    // Outcomes that send() did not produce above are handed to the delegate directly. A saved mail
    // is reported like a sent one, and the error's text appears in the alert when there is one.
    struct Finish {
        mail::ComposeResult result;
        std::optional<foundation::Error> error;
        const char* title;
        const char* message;
    } finishes[] = {
        {mail::ComposeResult::Cancelled, std::nullopt, "Email Cancelled", ""},
        {mail::ComposeResult::Failed, foundation::Error::withDescription("Mail", 1, "The disk is full."), "Email Failed", "The disk is full."},
        {mail::ComposeResult::Saved, std::nullopt, "Email Successful", ""},
    };
    for (const Finish& f : finishes) {
        SCOPED_TRACE(f.title);
        screen->emailChart();
        driver.settle();
        auto* open = dynamic_cast<mail::ComposeViewController*>(screen->presentedViewController());
        ASSERT_TRUE(open);
        open->mailComposeDelegate()->mailComposeControllerDidFinish(*open, f.result, f.error);
        driver.settle();
        EXPECT_FALSE(screen->presentedViewController());
        ASSERT_TRUE(driver.alert());
        EXPECT_EQ(driver.alert()->title(), f.title);
        EXPECT_EQ(driver.alert()->message(), f.message);
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }

    // No picture: an alert instead of a composer.
    countAnswer = "0";
    // With no pages there is nothing to attach, and the person is told so.
    screen->emailChart();
    driver.settle();
    EXPECT_FALSE(screen->presentedViewController());
    ASSERT_TRUE(driver.alert());
    EXPECT_EQ(driver.alert()->title(), "Alert");
    EXPECT_EQ(driver.alert()->message(), "The chart picture could not be made.");
}

// In the desktop window the chart's mail goes to the mail program; one it does not take is
// reported as kept in its file, never as sent.
TEST_F(TtcChartScreenTest, OnTheDesktopTheChartsMailGoesToTheMailProgram) {
    testsupport::RecordingMailClient::Installed client;
    open();
    pageAnswers = {pageAnswer(300, 400), pageAnswer(300, 400)};
    countAnswer = "2";
    // The first round has the mail program accept the mail, the second has it refuse.
    for (bool takes : {true, false}) {
        SCOPED_TRACE(takes);
        client->takes = takes;
        // Emptied in each round, so that a size of 1 means this round's mail was handed over
        // exactly once.
        client->handed.clear();
        screen->emailChart();
        driver.settle();
        auto* composer = dynamic_cast<mail::ComposeViewController*>(screen->presentedViewController());
        ASSERT_TRUE(composer);
        composer->send();
        driver.settle();
        ASSERT_EQ(client->handed.size(), 1u);
        EXPECT_EQ(client->handed[0].first.attachments.at(0).fileName, "ttc_chart.jpeg");
        ASSERT_TRUE(driver.alert());
        EXPECT_EQ(driver.alert()->title(), takes ? "Email Ready to Send" : "Email Saved");
        const auto sent = mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
        // The outbox holds a file in both rounds. This has to be a fatal check, since back() on an
        // empty list is undefined.
        ASSERT_FALSE(sent.empty());
        if (!takes) {
            // The alert must name the file of the newest message, so that the person can find the
            // mail that did not go out.
            EXPECT_NE(driver.alert()->message().find(sent.back().string()), std::string::npos) << driver.alert()->message();
        }
        ASSERT_TRUE(driver.pressAlertButton("OK"));
    }
}

TEST_F(TtcChartScreenTest, TheChartAsACommunityPost) {
    open();
    // Two pages again, which the post takes in the square form, 600 x 600.
    pageAnswers = {pageAnswer(300, 400), pageAnswer(300, 400)};
    countAnswer = "2";

    // Signed out: the welcome screen over the chart's navigation, and no composer.
    MNAccountService::sharedService().setAccountStatusForTesting(0);
    ASSERT_TRUE(driver.tap("Share Chart"));
    ASSERT_TRUE(driver.pressAlertButton("Share Chart on Menolia"));
    driver.settle();
    auto* groups = dynamic_cast<TTCGroupSelectTableViewController*>(nav->topViewController());
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->title(), "Choose Group");
    // No community service here: the fetch fails, and "Next" goes on without a group.
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    ASSERT_TRUE(driver.tap("Next"));
    driver.settle();
    // Next took the group list away before the welcome screen came, so cancelling leads back to
    // the chart.
    EXPECT_EQ(nav->topViewController(), screen.get());
    auto* welcome = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(dynamic_cast<MNAuthenticationStartupViewController*>(welcome->topViewController()));
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.settle();

    // Signed in with a complete, well-rated profile: the group, the checks, then the composer
    // with the square picture.
    MNAccountService::sharedService().setAccountStatusForTesting(2);
    MNUserInfo profile = MNUserInfo::initWithDictionary(
        json{{"first_name", "Ann"}, {"age", 30}, {"quality_score", 2}, {"public_posts_count", 5}});
    MNAccountService::sharedService().setCurrentUserInfo(profile);
    MNSymptomGroup group;
    group.uniqueID = "ttc-7";
    group.name = "Trying to conceive";
    group.postSettings = json{{"post_types_group", 3}};
    // Goes straight to the group list, as the way through the share sheet was covered above.
    screen->loadTTCGroupSelectVC();
    driver.settle();
    groups = dynamic_cast<TTCGroupSelectTableViewController*>(nav->topViewController());
    ASSERT_TRUE(groups);
    // The fetch fails here too. Its alert is closed first, and then a group is set by hand to take
    // the place of a fetched one.
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    groups->setGroups({group});
    ASSERT_TRUE(driver.tap("Trying to conceive"));
    ASSERT_TRUE(driver.tap("Next"));
    driver.settle();
    auto* post = dynamic_cast<MNAddPostViewController*>(nav->topViewController());
    ASSERT_TRUE(post);
    EXPECT_EQ(post->groupId(), "ttc-7");
    EXPECT_EQ(post->postTypesGroup(), group.postTypesGroup());
    EXPECT_TRUE(post->isAddingPost());
    ASSERT_TRUE(post->defaultImage());
    EXPECT_EQ(post->defaultImage()->pixelWidth(), 600);
    EXPECT_EQ(post->defaultImage()->pixelHeight(), 600);
    // One cycle is shown, so the text names one day, unlike the comparison in the mail test.
    EXPECT_EQ(post->defaultText(), "Cycle: February 26, 2024");
    // The composer gets the chart as the screen to go back to, not the group list it was reached
    // through.
    EXPECT_EQ(post->popToViewController(), screen.get());
    EXPECT_FALSE(screen->preAddPostOperation()) << "let go once it answered";
    nav->popViewController(false);
    driver.settle();

    // No group handed back (the fetch failed): the post goes on with an empty group id.
    screen->loadTTCGroupSelectVC();
    driver.settle();
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    ASSERT_TRUE(driver.tap("Next"));
    driver.settle();
    post = dynamic_cast<MNAddPostViewController*>(nav->topViewController());
    ASSERT_TRUE(post);
    // An empty string and not a missing composer: the failed fetch does not stop the post.
    EXPECT_EQ(post->groupId(), "");
    nav->popViewController(false);
    driver.settle();

    // The profile first: the chart closes, then the community is asked for, once.
    int asked = 0;
    // The observer counts into a local variable, so it has to be gone before the test ends; the
    // token is kept until then.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNWebSocialUpdateNameOrAgeRequiredNotification, [&](const foundation::Notification&) { ++asked; });
    // Built by hand to call this one outcome directly, with no account or profile prepared for it.
    MNPreAddPostOperation operation(screen.get(), &screen->sharing());
    operation.updateNameOrAgeRequired();
    driver.settle();
    // Nothing is presented over the root any more, so the chart and its navigation have closed
    // before the request is dealt with.
    EXPECT_FALSE(window->rootViewController()->presentedViewController());
    EXPECT_EQ(asked, 1);
}

} // namespace
