// The charts summary and the log and chart containers as a person sees and uses them: the row
// texts over the store, the layout, what each row and each row of the log block opens, adding a
// start through the date panel, and the containers' tabs.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "charts/EditPeriodViewController.h"
#include "charts/EnglishLogViewController.h"
#include "charts/MNChartsSummaryViewController.h"
#include "charts/MNCycleChartViewController.h"
#include "charts/MNJSLineChartViewController.h"
#include "charts/MNLogChartsViewController.h"
#include "charts/MNLogCycleChartsViewController.h"
#include "charts/MoodChartViewController.h"
#include "charts/SymptomsChartSelection.h"
#include "fertility/MNPregnancyInfoTableViewController.h"
#include "model/Database.h"
#include "model/Mood.h"
#include "model/Symptom.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/ui/Snapshot.h"
#include "platform/web/FakeWebView.h"
#include "tests/support/UITest.h"
#include "tests/charts/ChartsFixture.h"
#include "tests/charts/ChartsRoadData.h"

namespace {

using chartstest::Day;
using chartstest::Key;

using testsupport::ok;

// Fixture for the summary tests. It pairs helpers that write notes with helpers that read back
// what the screen shows and what was sent to the two analytics clients, so that a test can state
// records on one side and visible text on the other. The container tests further down derive from
// it too.
class ChartsSummaryTest : public chartstest::ChartsTest {
protected:
    // The factory is shared by the whole program, so it is set before the test body launches
    // anything, and web views made during the test get the fake engine.
    ChartsSummaryTest() {
        // The line charts' pages on the fake engine: this program runs without a display.
        ui::WebView::setEngineFactory([](ui::Size) { return std::make_shared<web::FakeWebView>(); });
    }
    // Clears the shared factory for the next test. This body runs before the base destructor,
    // whose settle therefore happens with the fake factory already gone.
    ~ChartsSummaryTest() override { ui::WebView::setEngineFactory(nullptr); }

    // The note and the selection flag are set before the screen is shown, because showing it loads
    // the view and settles the loop, and the first update must already see both. Each call builds
    // a new screen in a new navigation controller and replaces summary_, so pointers into the
    // earlier screen must not be used after a second call.
    MNChartsSummaryViewController& openSummary(bool disableLogButtonSelection = false) {
        summary_ = std::make_shared<MNChartsSummaryViewController>();
        summary_->setNote(MNNote2::todayNote());
        summary_->setDisableLogButtonSelection(disableLogButtonSelection);
        return showInNavigation(summary_);
    }
    // Reads the text from the row's label, so an expectation covers the formatting and the refresh
    // of the screen as well as the stored value.
    std::string detail(int row) const { return summary_->chartSummaryButton(row)->detailTextLabel().text(); }

    // Uses the day's existing note when there is one, so helpers called twice for the same day add
    // to a single note. The caller must save the note it gets.
    static MNNote2 noteOn(int y, int m, int d) { return MNNote2::createNoteOrUseExistingOnDate(Day(y, m, d)); }
    // A failed ASSERT here returns from this helper and not from the test that called it: the
    // failure is recorded, and the test goes on.
    static void symptomsOn(int y, int m, int d, const std::vector<std::string>& names) {
        MNNote2 n = noteOn(y, m, d);
        for (const auto& name : names) n.addSymptom(Symptom::symptomWithName(name), 1);
        ASSERT_TRUE(n.save());
    }
    static void moodsOn(int y, int m, int d, const std::vector<std::string>& names) {
        MNNote2 n = noteOn(y, m, d);
        for (const auto& name : names) n.addMood(Mood::moodWithName(name));
        ASSERT_TRUE(n.save());
    }
    // Keeps the calls that begin with the nine characters "logEvent " and cuts that prefix, in the
    // order they were made: "logEvent view_chart_steps" becomes "view_chart_steps". Tests compare
    // the whole list, so an extra event fails as surely as a missing one.
    static std::vector<std::string> events(analytics::AnalyticsClient& client) {
        std::vector<std::string> out;
        for (const std::string& call : client.calls())
            if (call.starts_with("logEvent ")) out.push_back(call.substr(9));
        return out;
    }
    // Empties both clients, because launching and opening screens may log events of their own, and
    // the comparisons that follow cover the full list.
    static void clearEvents() {
        analytics::AnalyticsClient::first().clearCalls();
        analytics::AnalyticsClient::second().clearCalls();
    }
    // Pictures go to the directory named by the environment variable, where they outlast the run,
    // or to the test framework's temporary directory. A variable set to nothing counts as unset.
    static std::filesystem::path shot(const std::string& name) {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return std::filesystem::path(keep && *keep ? keep : testing::TempDir()) / name;
    }

    // Shared ownership keeps the screen alive while a chart is pushed above it. Tests that reach
    // the summary through the home tab fill this in from the visible controller, since detail()
    // reads through it.
    std::shared_ptr<MNChartsSummaryViewController> summary_;
};

// One table for the six row texts. The store is emptied and both units are put back to 0 ahead of
// each case, so a case depends on its own records alone and new ones can go anywhere in the table.
TEST_F(ChartsSummaryTest, RowTextsFollowTheRecordsAndTheUnits) {
    launchAt(2015, 4, 10);
    // The records are a function and not data, since they must be written after the loop has
    // cleared the store. The expected detail is the row's complete text, with an empty string for
    // a row that has nothing to tell.
    struct Case {
        const char* name;
        std::function<void()> records;
        int row;
        std::string detail;
    };
    auto temperature = [](int d, float celsius) {
        MNNote2 n = noteOn(2015, 4, d);
        n.setTemperature(celsius);
        ASSERT_TRUE(n.save());
    };
    auto weight = [](int d, float pounds) {
        MNNote2 n = noteOn(2015, 4, d);
        n.setWeight(pounds);
        ASSERT_TRUE(n.save());
    };
    auto steps = [](std::int64_t count, float miles) {
        MNNote2 n = noteOn(2015, 4, 10);
        n.editOrAddIfNoneExistsStepWithType(1, count, miles);
        ASSERT_TRUE(n.save());
    };
    // Units live in the user defaults and not in the store, so removing the records leaves them as
    // they were. That is why the loop resets them separately.
    auto unit = [](const char* key, int value) { foundation::UserDefaults::standard().setInteger(key, value); };
    const Case cases[] = {
        {"Fahrenheit", [&] { temperature(10, 36.5f), unit(TempUnitKey, 1); }, 1, "97.70 °F today"},
        {"Celsius", [&] { temperature(10, 36.5f), unit(TempUnitKey, 0); }, 1, "36.50 °C today"},
        // Any unit other than 1 is Celsius, for the letter as for the number.
        {"a stored 2 is Celsius", [&] { temperature(10, 36.5f), unit(TempUnitKey, 2); }, 1, "36.50 °C today"},
        {"no note today: yesterday's", [&] { temperature(9, 36.4f); }, 1, "36.40 °C yesterday"},
        {"today's note without a temperature: yesterday's", [&] {
             // Today has a note here, but it holds a weight and no temperature. The row must look
             // for the value and not for the note, so it goes on to yesterday's 36.4.
             temperature(9, 36.4f);
             weight(10, 150);
         }, 1, "36.40 °C yesterday"},
        {"no temperature either day", [&] { temperature(8, 36.4f); }, 1, ""},
        {"kilograms", [&] { weight(3, 150), unit(WeightUnitKey, 1); }, 2, "68.0 kg"},
        {"pounds", [&] { weight(3, 150), unit(WeightUnitKey, 0); }, 2, "150.0 lbs"},
        {"a stored 2 is pounds", [&] { weight(3, 150), unit(WeightUnitKey, 2); }, 2, "150.0 lbs"},
        {"the newest weight, whatever the day", [&] {
             // The notes of 1 and 3 April hold weights, and today's note holds none. The answer is
             // the 150 of 3 April: the newest note that has a weight, not the newest note.
             weight(1, 140);
             weight(3, 150);
             temperature(10, 36.5f);
         }, 2, "150.0 lbs"},
        {"no weight", [] {}, 2, ""},
        {"one step, one mile", [&] { steps(1, 1.0f); }, 0, "1 step today\n1.0 mile"},
        {"miles", [&] { steps(8042, 2.5f); }, 0, "8042 steps today\n2.5 miles"},
        {"no steps in today's note", [&] { temperature(10, 36.5f); }, 0, ""},
        {"no note today", [] {}, 0, ""},
        {"no start: no symptoms", [&] { symptomsOn(2015, 4, 9, {"Cramps"}); }, 3, ""},
        {"no start: no moods", [&] { moodsOn(2015, 4, 9, {"Happy"}); }, 4, ""},
        {"ids that name no symptom", [] {
             // The note is inserted with plain SQL because the model's way in takes a Symptom, and
             // this id belongs to none. The row then has a current cycle but no names to list, so
             // it shows its heading without a colon.
             start(2015, 4, 1);
             ASSERT_TRUE(Period::database()->executeUpdate(
                 "INSERT INTO ptnotes2 (yyyymmdd, symptoms, moods, remark) VALUES (?, '9999:1', '', 'x')", {Key(2015, 4, 2)}));
         }, 3, "Frequent symptoms this cycle"},
        {"three most used symptoms of this cycle, ties by name", [] {
             // Acne is used three times, but before the start of 1 April, so it must not count.
             // Within the cycle Cramps has 3 uses, Headache 2, and Bloating and Backache 1 each;
             // the third place goes to Backache, which comes first by name.
             for (int d : {20, 21, 22}) symptomsOn(2015, 3, d, {"Acne"});
             start(2015, 4, 1);
             symptomsOn(2015, 4, 1, {"Cramps", "Headache", "Bloating"});
             symptomsOn(2015, 4, 2, {"Cramps", "Headache", "Backache"});
             symptomsOn(2015, 4, 3, {"Cramps"});
         }, 3, "Frequent symptoms this cycle: Cramps, Headache, Backache"},
        {"moods of this cycle", [] {
             // Sad belongs to the time before the start and is left out. Happy, used twice, comes
             // ahead of Calm, used once.
             moodsOn(2015, 3, 20, {"Sad"});
             start(2015, 4, 1);
             moodsOn(2015, 4, 1, {"Happy", "Calm"});
             moodsOn(2015, 4, 2, {"Happy"});
         }, 4, "Frequent moods this cycle: Happy, Calm"},
        {"one start: nothing finished", [] { start(2015, 4, 1); }, 5, ""},
        {"two finished cycles", [] {
             // The cycle begun on 29 March is still running, so the last finished one runs from 1
             // to 29 March, which is 28 days. Its period, 1 to 5 March, counts both end days and
             // gives 5.
             start(2015, 2, 1);
             start(2015, 3, 1);
             add(Period::PeriodEnd, 2015, 3, 5);
             start(2015, 3, 29);
         }, 5, "Last cycle: 28 days\nLast period length: 5 days"},
        {"a one-day period", [] {
             // Start and end on the same day make a length of 1, again because both end days
             // count, and the word turns singular.
             start(2015, 3, 1);
             add(Period::PeriodEnd, 2015, 3, 1);
             start(2015, 3, 29);
         }, 5, "Last cycle: 28 days\nLast period length: 1 day"},
        {"a start followed by a pregnancy", [] {
             // The start is followed by a pregnancy and not by another start, so there is no cycle
             // length to show and the first line is left out. With no end recorded, the period is
             // given as 4 days.
             start(2014, 6, 1);
             add(Period::Pregnancy, 2015, 3, 8);
         }, 5, "Last period length: 4 days"},
    };
    // The order matters: clear, reset the units, record, then open. A case that sets a unit does
    // so within its records, after the reset, and the screen is built last so that it reads the
    // finished state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Period::removeAll());
        ASSERT_TRUE(MNNote2::removeAll());
        unit(TempUnitKey, 0);
        unit(WeightUnitKey, 0);
        c.records();
        openSummary();
        EXPECT_EQ(detail(c.row), c.detail);
    }
}

// Uses the cycle row because its text has two lines, so that the spacing between lines and the
// height of the label can be seen.
TEST_F(ChartsSummaryTest, RowDetailsAreSpacedAndCutAtTheTail) {
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 29);
    openSummary();
    ui::Label& label = summary_->chartSummaryButton(5)->detailTextLabel();
    ASSERT_TRUE(label.attributedText());
    auto paragraph = label.attributedText()->paragraphStyle();
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->lineSpacing, 5);
    EXPECT_EQ(paragraph->lineBreak, gfx::LineBreakMode::TruncateTail);
    // Sized to its lines, from the top of its box and within it.
    EXPECT_EQ(label.frame().y, 52);
    EXPECT_GT(label.frame().height, 30);
    // The row is 170 high, and the text must end at least 7 above its lower edge.
    EXPECT_LE(label.frame().maxY(), 170 - 7);
    // An emptied row keeps no text.
    ASSERT_TRUE(Period::removeAll());
    // Calls the update directly, so that the same label is filled a second time without the screen
    // going away and coming back. The height must fall to 0 along with the text, or the old box
    // would remain.
    summary_->updateUI();
    EXPECT_EQ(label.text(), "");
    EXPECT_EQ(label.frame().height, 0);
}

// Checks two states of one screen: the fixed frames it has once its view is loaded, and the frames
// after it has been shown and the log block has taken the height of its content.
TEST_F(ChartsSummaryTest, LayoutBeforeAndAfterTheFirstUpdate) {
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 29);
    summary_ = std::make_shared<MNChartsSummaryViewController>();
    // Asking for the view loads it without a window, which gives the layout before the first
    // update.
    summary_->view();
    EXPECT_EQ(summary_->logSummaryButton()->frame(), (ui::Rect{7, 12, 361, 161}));
    EXPECT_EQ(summary_->chartContainerView()->frame(), (ui::Rect{0, 173, 375, 531}));
    for (int i = 0; i < MNChartsSummaryViewController::kRowCount; ++i) {
        SCOPED_TRACE(i);
        MNChartSummaryButton* row = summary_->chartSummaryButton(i);
        // Rows go two to a line. The step of 177 down is the height of 170 plus a gap of 7, and i
        // / 2 is an integer division: row 3 sits at x 191 and y 177. Three lines make the
        // container's 531.
        EXPECT_EQ(row->frame(), (ui::Rect{i % 2 == 0 ? 7.0 : 191.0, 177.0 * (i / 2), 177, 170}));
        EXPECT_EQ(row->tag(), 1000 + i);
        EXPECT_TRUE(row->isEnabled());
        EXPECT_FALSE(row->disclosureImageView().isHidden());
        ASSERT_TRUE(row->iconImageView().image()) << "chart_summary_icon" << i;
    }
    EXPECT_EQ(summary_->chartSummaryButton(5)->textLabel().text(), "Menstrual Cycle");
    EXPECT_EQ(summary_->scrollView()->contentSize().height, 173 + 531);

    showInNavigation(summary_);
    const ui::Rect block = summary_->logSummaryButton()->frame();
    EXPECT_EQ(block.height, summary_->logSummaryButton()->preferredHeight());
    // Makes sure the block really changed from its first height of 161. Without this the checks
    // below could pass on the layout from before the update.
    EXPECT_NE(block.height, 161);
    EXPECT_EQ(block.x, 7);
    EXPECT_EQ(block.y, 12);
    EXPECT_EQ(block.width, 361);
    const ui::Rect container = summary_->chartContainerView()->frame();
    EXPECT_EQ(container.y, block.maxY() + 7);
    EXPECT_EQ(container.height, 531);
    // The scrolled height follows the container's new lower edge plus the screen's own bottom
    // inset, so the last line of rows can be scrolled clear of whatever covers the bottom.
    EXPECT_EQ(summary_->scrollView()->contentSize().height, container.maxY() + summary_->viewBottomInset());
    EXPECT_EQ(summary_->title(), "Charts");
    EXPECT_FALSE(summary_->shouldAutorotate());
    // The opening quote in the search text means that a text on screen begins with "28 Days", the
    // length from 1 to 29 March.
    EXPECT_NE(driver.dump().find("\"28 Days"), std::string::npos) << driver.dump();
    EXPECT_TRUE(gfx::snapshotScreen(shot("charts-summary.png")));
}

TEST_F(ChartsSummaryTest, EachRowOpensItsChartAndLogsItsEvent) {
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 29);
    openSummary();
    struct Case {
        const char* row;
        const char* screen;
        const char* title;
        const char* event;
        // Four rows share one chart class, and this tells them apart by the kind they were opened
        // with. It is empty for the two rows that have a screen class of their own.
        std::optional<MNChartType> kind;
    };
    const Case cases[] = {
        {"Steps", "MNJSLineChartViewController", "Steps", "view_chart_steps", MNChartType::Steps},
        {"Temperature", "MNJSLineChartViewController", "Temperature", "view_chart_temp", MNChartType::Temperature},
        {"Weight", "MNJSLineChartViewController", "Weight", "view_chart_weight", MNChartType::Weight},
        {"Symptoms", "MNJSLineChartViewController", "Symptoms", "view_chart_symptoms", MNChartType::Symptoms},
        {"Moods", "MoodChartViewController", "Moods", "view_chart_moods", std::nullopt},
        {"Menstrual Cycle", "MNCycleChartViewController", "Cycle", "view_chart_cycle", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        clearEvents();
        // The last line of rows lies below the first screenful.
        if (std::string(c.row) == "Moods") {
            // One scroll serves the last two cases: the summary keeps its position while a chart
            // is open, so the cycle row is still in reach when its turn comes.
            ASSERT_TRUE(ok(driver.scroll(*summary_->scrollView(), -300)));
        }
        ASSERT_TRUE(ok(driver.tap(c.row)));
        ui::ViewController* shown = driver.visibleViewController();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->className(), c.screen);
        EXPECT_EQ(shown->title(), c.title);
        if (c.kind) {
            EXPECT_EQ(dynamic_cast<MNJSLineChartViewController*>(shown)->chartType(), *c.kind);
        }
        // A row's event goes to the first client alone; the next line holds the second one to
        // silence.
        EXPECT_EQ(events(analytics::AnalyticsClient::first()), std::vector<std::string>{c.event});
        EXPECT_TRUE(events(analytics::AnalyticsClient::second()).empty());
        ASSERT_TRUE(ok(driver.back()));
        // The next case taps a row of this very screen, so the loop stops at once if going back
        // led anywhere else.
        ASSERT_EQ(driver.visibleViewController(), summary_.get());
    }
    // A tag of no row opens nothing.
    ui::Button stray;
    // Rows carry the tags 1000 to 1005, which makes 1006 the first tag past the last row. The
    // handler must ignore it, and the unchanged depth of the navigation stack shows that it did.
    stray.setTag(1006);
    const std::size_t depth = nav_->viewControllers().size();
    summary_->chartSummaryButtonTapped(stray);
    driver.settle();
    EXPECT_EQ(nav_->viewControllers().size(), depth);
}

// With these records, row 1 of the block is the start of 29 March 2015, row 2 the pregnancy of 1
// January 2015 and row 3 the start of 2014. An event row opens a different screen according to the
// kind of its event.
TEST_F(ChartsSummaryTest, TheLogBlockOpensTheLogTheEditorAndThePregnancy) {
    launchAt(2015, 4, 10);
    start(2014, 3, 1);
    add(Period::Pregnancy, 2015, 1, 1);
    start(2015, 3, 29);
    openSummary();
    // Rows of the block: add, the three newest events (newest first), the full log.
    ASSERT_TRUE(ok(driver.tap("View Full Period Log")));
    auto* log = dynamic_cast<EnglishLogViewController*>(driver.visibleViewController());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->title(), "Period Log");
    EXPECT_TRUE(log->isPushed());
    EXPECT_EQ(log->navigationItem().leftBarButtonItem(), nullptr) << "the back button only";
    ASSERT_TRUE(ok(driver.back()));

    auto* block = summary_->logSummaryButton();
    // The row is chosen by its index path, section 0 and row 1, through the list's selection
    // method. The loop must settle before the visible screen is looked up. The block pointer stays
    // good across pushes because summary_ owns the screen.
    block->didSelectRow(block->logTableView(), {0, 1});
    driver.settle();
    auto* edit = dynamic_cast<EditPeriodViewController*>(driver.visibleViewController());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->period().yyyymmdd(), Key(2015, 3, 29));
    ASSERT_TRUE(ok(driver.back()));

    block->didSelectRow(block->logTableView(), {0, 2});
    driver.settle();
    auto* pregnancy = dynamic_cast<MNPregnancyInfoTableViewController*>(driver.visibleViewController());
    ASSERT_NE(pregnancy, nullptr);
    EXPECT_EQ(pregnancy->pregnancy().yyyymmdd(), Key(2015, 1, 1));
}

TEST_F(ChartsSummaryTest, WithLogSelectionDisabledTheBlockShowsButDoesNothing) {
    launchAt(2015, 4, 10);
    start(2015, 3, 29);
    openSummary(true);
    EXPECT_FALSE(summary_->logSummaryButton()->isHidden());
    // The results of the two taps below are not examined, since a refused touch and a touch
    // without effect are equally acceptable. What counts is that nothing was pushed and no date
    // panel came up.
    const std::size_t depth = nav_->viewControllers().size();
    driver.tap("View Full Period Log");
    driver.tap("Add a Period");
    EXPECT_EQ(nav_->viewControllers().size(), depth);
    EXPECT_EQ(driver.first<MNDatePickerView>(), nullptr);
    // The rows still open their charts.
    ASSERT_TRUE(ok(driver.tap("Weight")));
    EXPECT_EQ(driver.visibleViewController()->title(), "Weight");
}

// Takes the date panel through its three endings in turn, on one screen: cancelled, refused and
// saved. Each ending must hand the touches back, as the next step taps the block again.
TEST_F(ChartsSummaryTest, AddingAStartThroughThePanel) {
    launchAt(2015, 4, 10);
    start(2015, 2, 1);
    start(2015, 3, 1);
    openSummary();
    // From 1 February to 1 March is 28 days. Neither start has a recorded end, so the period is
    // given as 4 days.
    EXPECT_EQ(detail(5), "Last cycle: 28 days\nLast period length: 4 days");
    clearEvents();

    // Cancel: everything takes touches again, nothing is stored or logged.
    ASSERT_TRUE(ok(driver.tap("Add a Period")));
    auto panel = driver.first<MNDatePickerView>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->titleLabel().text(), "choose your period start date:");
    // While the panel is up, the rows, the scrolling and the log block are each switched off
    // separately, so each has its own check here and again after Cancel.
    EXPECT_FALSE(summary_->chartContainerView()->isUserInteractionEnabled());
    EXPECT_FALSE(summary_->scrollView()->isScrollEnabled());
    EXPECT_FALSE(summary_->logSummaryButton()->isEnabled());
    EXPECT_FALSE(driver.tap("Weight")) << "the rows take no touch while the panel is up";
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    EXPECT_TRUE(summary_->chartContainerView()->isUserInteractionEnabled());
    EXPECT_TRUE(summary_->scrollView()->isScrollEnabled());
    EXPECT_TRUE(summary_->logSummaryButton()->isEnabled());
    EXPECT_EQ(Period::allPeriodStartDates().size(), 2u);

    // A refused date (a start already on that day): the handler's alert, no refresh, no event.
    ASSERT_TRUE(ok(driver.tap("Add a Period")));
    ASSERT_TRUE(ok(driver.pickDate(2015, 3, 1)));
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_EQ(alertMessage(), "That date is already logged.");
    ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
    EXPECT_EQ(Period::allPeriodStartDates().size(), 2u);
    // The events were last cleared before the panel first came up, so this covers the cancelled
    // attempt as well as the refused one.
    EXPECT_TRUE(events(analytics::AnalyticsClient::first()).empty());
    EXPECT_TRUE(events(analytics::AnalyticsClient::second()).empty());
    EXPECT_TRUE(summary_->logSummaryButton()->isEnabled());

    // A saved start: stored, logged, and the rows and the block show it at once.
    const double before = summary_->logSummaryButton()->frame().height;
    ASSERT_TRUE(ok(driver.tap("Add a Period")));
    ASSERT_TRUE(ok(driver.pickDate(2015, 3, 29)));
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_EQ(Period::allPeriodStartDates().size(), 3u);
    // The two clients differ here: the first hears where the start was added from, while the
    // second also gets the general event, in this order.
    EXPECT_EQ(events(analytics::AnalyticsClient::first()), std::vector<std::string>{"add_period_start_fromlogsummary"});
    EXPECT_EQ(events(analytics::AnalyticsClient::second()),
              (std::vector<std::string>{"add_period_start_fromlogsummary", "add_period_start"}));
    // The last finished cycle now runs from 1 to 29 March, again 28 days, so the text reads as it
    // did before. The refresh shows in the block, which grows by the row of the new event and
    // pushes the rows down.
    EXPECT_EQ(detail(5), "Last cycle: 28 days\nLast period length: 4 days");
    EXPECT_GT(summary_->logSummaryButton()->frame().height, before) << "a third event row";
    EXPECT_EQ(summary_->chartContainerView()->frame().y, summary_->logSummaryButton()->frame().maxY() + 7);
    EXPECT_TRUE(summary_->chartContainerView()->isUserInteractionEnabled());
}

// The weight is saved while the chart covers the summary, so the summary can show it only by
// reading the store again when it comes back into view.
TEST_F(ChartsSummaryTest, TheRowsAreReadAgainOnEveryAppearance) {
    launchAt(2015, 4, 10);
    openSummary();
    EXPECT_EQ(detail(2), "");
    ASSERT_TRUE(ok(driver.tap("Weight")));
    MNNote2 n = noteOn(2015, 4, 10);
    n.setWeight(132.5f);
    ASSERT_TRUE(n.save());
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_EQ(detail(2), "132.5 lbs");
}

// Left scrolled with the period block under the bar, a chart opened and closed: the block's
// list still starts at its first row, every row in it, once scrolled back.
TEST_F(ChartsSummaryTest, ThePeriodListStaysWholeAfterAChartOpenedWhileScrolled) {
    launchAt(2015, 4, 10);
    start(2015, 2, 1);
    start(2015, 3, 1);
    start(2015, 3, 29);
    openSummary();
    ui::TableView& list = summary_->logSummaryButton()->logTableView();
    const std::size_t rows = list.indexPathsForVisibleRows().size();
    // Five rows are the add row, three events and the full log row. This is asserted first because
    // the later comparison uses the count as its measure.
    ASSERT_EQ(rows, 5u);
    ASSERT_TRUE(ok(driver.scroll(*summary_->scrollView(), -300)));
    ASSERT_TRUE(ok(driver.tap("Moods")));
    ASSERT_TRUE(ok(driver.back()));
    // Scrolls back by the same 300, so that the list is judged from where it started. An offset
    // left in the list itself would show as a first row cut off or missing.
    ASSERT_TRUE(ok(driver.scroll(*summary_->scrollView(), 300)));
    EXPECT_EQ(list.contentOffset().y, 0);
    EXPECT_EQ(list.indexPathsForVisibleRows().size(), rows);
    EXPECT_TRUE(ok(driver.tap("View Full Period Log")));
}

// Left open over midnight, or with the clock set, the rows' "today" and "yesterday" are the new
// day's: the screen shows what one opened now shows.
TEST_F(ChartsSummaryTest, TodayAndYesterdayAreTheNewDaysWhenTheClockTurns) {
    launchAt(2015, 4, 10);
    foundation::UserDefaults::standard().setInteger(TempUnitKey, 0);
    // The three days are chosen so that each turn of the clock finds a different temperature: 36.5
    // belongs to the starting day, 36.8 to three days later and 36.3 to three days earlier.
    for (const auto& [d, celsius] : {std::pair{7, 36.3f}, {10, 36.5f}, {13, 36.8f}}) {
        MNNote2 n = noteOn(2015, 4, d);
        n.setTemperature(celsius);
        // Steps are given to the starting day alone. The steps row looks at today only, unlike the
        // temperature row, so after a turn it must be empty even when the starting day has become
        // yesterday.
        if (d == 10) n.editOrAddIfNoneExistsStepWithType(1, 4200, 2.0f);
        ASSERT_TRUE(n.save());
    }
    auto rows = [](MNChartsSummaryViewController& screen) {
        std::vector<std::string> texts;
        for (int i = 0; i < MNChartsSummaryViewController::kRowCount; ++i)
            texts.push_back(screen.chartSummaryButton(i)->detailTextLabel().text());
        return texts;
    };
    // Entries stand in the order of kClockTurns and are matched by index, so a turn added or moved
    // there needs the same change here. Going by the texts, the new day is the 11th in the first
    // case, the 13th in the second and the 8th in the third.
    const struct {
        const char* temperature;
        const char* steps;
    } expected[] = {{"36.50 °C yesterday", ""}, {"36.80 °C today", ""}, {"36.30 °C yesterday", ""}};
    for (std::size_t i = 0; i < std::size(kClockTurns); ++i) {
        const auto& c = kClockTurns[i];
        SCOPED_TRACE(c.what);
        // The previous case left the clock on another day, so each one sets it back to the morning
        // of the 10th and lets the loop run before a new screen is opened.
        foundation::Clock::setWall(testsupport::LocalDate(2015, 4, 10, 9));
        runLoop();
        openSummary();
        // Confirms the state before the turn, so that the texts checked afterwards are known to
        // come from the change of day.
        ASSERT_EQ(detail(1), "36.50 °C today");
        ASSERT_NE(detail(0), "");
        turnClock(c, 2015, 4, 10);
        driver.settle();
        EXPECT_EQ(detail(1), expected[i].temperature);
        EXPECT_EQ(detail(0), expected[i].steps);
        // A second summary, made after the turn and not shown, is filled by a direct update.
        // Comparing all of its rows with the open screen's also covers the rows that have no
        // expected text above.
        auto now = std::make_shared<MNChartsSummaryViewController>();
        now->setNote(MNNote2::todayNote());
        now->updateUI();
        EXPECT_EQ(rows(*summary_), rows(*now));
    }
}

// The readying's pieces, one after the other as the loop runs them. Without frames no picture is
// decoded ahead, so a row's decoded icon is one the readying drew; in a window a screen made
// gives its pictures and fonts to the workers at once. Covered from the start it makes nothing;
// covered at any later moment it draws nothing more. Nothing is shown nor logged.
TEST_F(ChartsSummaryTest, ReadyingAheadDrawsTheScreenOutOfSightOnlyWhileUncovered) {
    // Runs the pieces by hand in the loop's place, with a lock that is down, up from the start, or
    // comes up midway, and looks at three traces: which icons were decoded, whether work went to
    // the workers, and that the screen and the event log stayed as they were.
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 29);
    driver.settle();
    // The frames setting is shared by the whole program; it is changed for each case and put back
    // at the end.
    const bool before = gfx::framesWillBeDrawn();
    auto icon = [](int row) { return gfx::Image::named("chart_summary_icon" + std::to_string(row)); };
    struct Case {
        const char* name;
        bool window;
        std::function<bool()> covered; // whether the lock is up
        std::array<bool, MNChartsSummaryViewController::kRowCount> drawn;
        bool made;
    };
    const Case cases[] = {
        {"never covered", false, [] { return false; }, {true, true, true, true, true, true}, true},
        {"never covered, in a window", true, [] { return false; }, {true, true, true, true, true, true}, true},
        {"covered from the start, in a window", true, [] { return true; }, {}, false},
        {"covered once the first row is drawn", false, [&] { return icon(0)->isDecoded(); },
         {true, false, false, false, false, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::setFramesWillBeDrawn(c.window);
        // Decoded pictures stay in the cache, so without this an icon decoded in an earlier case
        // would count as drawn in this one.
        gfx::Image::clearCache();
        clearEvents();
        const std::string shown = driver.dump();
        // The counter is compared with its value from before the pieces are even made, so work
        // handed over while they are being built counts as well.
        const std::size_t given = gfx::preparedAhead();
        int asked = 0;
        auto pieces = MNChartsSummaryViewController::readyAheadPieces([&] {
            ++asked;
            return c.covered();
        });
        for (auto& piece : pieces) piece();
        // Guards the other checks: pieces that did not ask about the lock at all could not respect
        // it.
        EXPECT_GT(asked, 0);
        for (int i = 0; i < MNChartsSummaryViewController::kRowCount; ++i)
            EXPECT_EQ(icon(i)->isDecoded(), c.drawn[static_cast<std::size_t>(i)]) << i;
        if (c.window) {
            // The two sides are compared as truth values: work must have been handed over when the
            // screen was made, and none when it was covered from the start. It is checked just for
            // the cases in a window, where pictures are prepared ahead.
            EXPECT_EQ(gfx::preparedAhead() > given, c.made);
        }
        EXPECT_EQ(driver.dump(), shown);
        EXPECT_TRUE(events(analytics::AnalyticsClient::first()).empty());
        EXPECT_TRUE(events(analytics::AnalyticsClient::second()).empty());
    }
    gfx::setFramesWillBeDrawn(before);
}

// The readied screen is dropped, not kept for the opening: what is recorded after the readying
// shows on the first opening, which looks as a later one does.
TEST_F(ChartsSummaryTest, TheFirstOpeningAfterTheReadyingShowsTheRecordsOfItsMoment) {
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 29);
    const bool before = gfx::framesWillBeDrawn();
    // The pieces run to the end before the temperature and the weight are recorded. If the screen
    // made here were reused, the opening below would lack both values. The empty function stands
    // where the question about the lock would go.
    for (auto& piece : MNChartsSummaryViewController::readyAheadPieces({})) piece();
    foundation::UserDefaults::standard().setInteger(TempUnitKey, 0);
    MNNote2 n = noteOn(2015, 4, 10);
    n.setTemperature(36.5f);
    n.setWeight(132.5f);
    ASSERT_TRUE(n.save());

    openSummary();
    EXPECT_EQ(detail(1), "36.50 °C today");
    EXPECT_EQ(detail(2), "132.5 lbs");
    const auto first = gfx::renderScreen(1);
    // Opens a second new screen over the same records, so that any difference from the first
    // picture must come from its having been the first opening.
    openSummary();
    const auto later = gfx::renderScreen(1);
    ASSERT_TRUE(first && later);
    // Both sizes are asserted before the loops, because the loops take their bounds from the first
    // picture and read the second at the same places.
    ASSERT_EQ(first->pixelWidth(), later->pixelWidth());
    ASSERT_EQ(first->pixelHeight(), later->pixelHeight());
    int differing = 0;
    for (int y = 0; y < first->pixelHeight(); ++y)
        for (int x = 0; x < first->pixelWidth(); ++x)
            if (!(first->pixelAt(x, y) == later->pixelAt(x, y))) ++differing;
    // The differing pixels are counted and checked once, so a mismatch gives one failure with its
    // extent instead of one for each pixel.
    EXPECT_EQ(differing, 0);
    gfx::setFramesWillBeDrawn(before);
}

// While it lives, reading the symptoms of a note from before `from` fails: the notes table is
// renamed and a view in its place gives those notes' symptoms through a call that fails on them
// (and a count of every note, which watches the table's writes, fails as it sets itself up).
class SymptomsUnreadableBefore {
public:
    // Copies the table's column names in their order, so the view looks like the table to its
    // readers. For an older note, symptoms of "9999:1" become json('{9999:1'), which SQLite
    // rejects as malformed. A column is worked out when a query asks for it, so reading other
    // columns of old notes still succeeds. A view takes no plain writes, so notes must be saved
    // before this object is made.
    SymptomsUnreadableBefore(Database& db, DayKey from) : db_(db) {
        ResultSet rs = db_.executeQuery("SELECT name FROM pragma_table_info('ptnotes2') ORDER BY cid");
        std::string columns;
        while (rs.next()) {
            const std::string name = rs.stringForColumnIndex(0);
            if (!columns.empty()) columns += ", ";
            columns += name == "symptoms" ? "CASE WHEN yyyymmdd < " + std::to_string(from) +
                                                " THEN json('{' || symptoms) ELSE symptoms END AS symptoms"
                                          : name;
        }
        // The reading statement is finished before the schema changes below.
        rs.close();
        // The rename comes first because a table and a view cannot share a name, and the view has
        // to answer to the one the model queries.
        EXPECT_TRUE(db_.executeUpdate("ALTER TABLE ptnotes2 RENAME TO notes_kept"));
        EXPECT_TRUE(db_.executeUpdate("CREATE VIEW ptnotes2 AS SELECT " + columns + " FROM notes_kept"));
    }
    // Undoes the constructor in reverse: the view must go before the table can take its name back.
    // Tests end this object's scope before anything needs to write notes again.
    ~SymptomsUnreadableBefore() {
        EXPECT_TRUE(db_.executeUpdate("DROP VIEW ptnotes2"));
        EXPECT_TRUE(db_.executeUpdate("ALTER TABLE notes_kept RENAME TO ptnotes2"));
    }
    // A copy would undo the swap a second time when destroyed, so copying is ruled out.
    SymptomsUnreadableBefore(const SymptomsUnreadableBefore&) = delete;
    SymptomsUnreadableBefore& operator=(const SymptomsUnreadableBefore&) = delete;

private:
    // Held by reference, so the database must outlive this object. The tests take their handle
    // first, and it is therefore released last.
    Database& db_;
};

// The summary's first open from home, however many years of notes lie behind the current cycle:
// it reads this cycle's symptoms and no older ones, in its own turn or in the turns after it,
// so that its wait does not grow with the records.
TEST_F(ChartsSummaryTest, TheFirstOpenReadsNoSymptomsBeforeThisCycle) {
    launchAt(2018, 4, 2);
    start(2018, 3, 8);
    // Ten notes, one each June from 2008 to 2017, all lie before the cycle begun on 8 March 2018
    // and become unreadable below. The note of 20 March is inside the cycle and stays readable.
    for (int year = 2008; year < 2018; ++year) symptomsOn(year, 6, 1, {"Acne", "Bloating"});
    symptomsOn(2018, 3, 20, {"Cramps"});
    DatabaseHandle db = MNNote2::database();
    ASSERT_TRUE(db);
    SymptomsUnreadableBefore unreadable(*db, Key(2018, 3, 8));
    // Taken after the view is in place, so the comparison measures what opening the screen does
    // and not the setting up.
    const std::uint64_t failures = db->failureCount();
    ASSERT_TRUE(ok(driver.tap("log/charts")));
    // Lets the later turns of the loop run too, so that a read put off until after the opening
    // would also be caught by the failure count.
    driver.settle();
    EXPECT_EQ(db->failureCount(), failures) << db->lastErrorMessage();
    // The home screen made this summary, so the test takes shared ownership of it here for
    // detail() to use.
    summary_ = std::dynamic_pointer_cast<MNChartsSummaryViewController>(driver.visibleViewController()->shared_from_this());
    ASSERT_NE(summary_, nullptr);
    EXPECT_EQ(detail(3), "Frequent symptoms this cycle: Cramps");
}

// The symptoms chart opened from the summary: a first choice ranks by a count of every note,
// which the chart starts as it loads and which is kept, taken by the time the chart is on screen;
// a saved choice needs no count, and the chart then reads no symptoms before the cycles it draws.
TEST_F(ChartsSummaryTest, TheSymptomsChartCountsTheNotesOnlyForAFirstChoice) {
    launchAt(2018, 4, 2);
    start(2018, 3, 8);
    for (int year = 2008; year < 2018; ++year) symptomsOn(year, 6, 1, {"Acne", "Bloating"});
    // Adds one more use of Acne so that the ranking has no ties: Acne 11, Bloating 10, Cramps 1.
    symptomsOn(2012, 7, 1, {"Acne"});
    symptomsOn(2018, 3, 20, {"Cramps"});
    DatabaseHandle db = MNNote2::database();
    ASSERT_TRUE(db);
    auto id = [](const char* name) { return std::to_string(Symptom::symptomWithName(name)->primaryKey()); };
    // The chart keeps its symptoms and their selection flags in two lists matched by index, and
    // this collects the names whose flag is set. With another screen on top the result is empty,
    // which fails the caller's comparison.
    auto chosen = [&] {
        auto* chart = dynamic_cast<MNJSLineChartViewController*>(driver.visibleViewController());
        std::vector<std::string> names;
        if (!chart) return names;
        for (std::size_t i = 0; i < chart->symptoms().size() && i < chart->selectedSymptoms().size(); ++i)
            if (chart->selectedSymptoms()[i]) names.push_back(chart->symptoms()[i].name());
        return names;
    };
    auto openChart = [&] {
        ASSERT_TRUE(ok(driver.tap("Symptoms")));
        EXPECT_EQ(driver.visibleViewController()->title(), "Symptoms");
    };

    {
        SCOPED_TRACE("a saved choice");
        // A saved choice is a JSON array of symptom ids written as strings. It is stored before
        // the summary is opened, so the chart finds it when it loads.
        foundation::UserDefaults::standard().setObject(SymptomsChartSelectedSymptomIds, nlohmann::json::array({id("Cramps")}));
        ASSERT_TRUE(ok(driver.tap("log/charts")));
        {
            // The chart draws the cycle begun on 8 March.
            SymptomsUnreadableBefore unreadable(*db, Key(2018, 3, 8));
            const std::uint64_t failures = db->failureCount();
            openChart();
            EXPECT_EQ(db->failureCount(), failures) << db->lastErrorMessage();
            EXPECT_EQ(chosen(), std::vector<std::string>{"Cramps"});
        }
        // The inner scope has ended by now, so the notes table is back in place before the summary
        // appears again and reads from it. Going on to Home lets the second part start from the
        // same place as the first.
        ASSERT_TRUE(ok(driver.back()));
        ASSERT_TRUE(ok(driver.tap("Home")));
    }
    {
        SCOPED_TRACE("a first choice");
        // With the saved choice gone, the chart has to rank the symptoms by itself.
        foundation::UserDefaults::standard().removeObjectForKey(SymptomsChartSelectedSymptomIds);
        ASSERT_TRUE(ok(driver.tap("log/charts")));
        openChart();
        const std::vector<std::string> first = chosen();
        // The three recorded symptoms are looked for one by one, which leaves the chart free to
        // have chosen others besides them.
        for (const char* name : {"Acne", "Bloating", "Cramps"})
            EXPECT_NE(std::find(first.begin(), first.end(), name), first.end()) << name;
        // The count is kept: asked again with no note readable, it answers without failing.
        SymptomsUnreadableBefore unreadable(*db, Key(2100, 1, 1));
        // With the limit at the start of 2100, each recorded note counts as old, so any new
        // reading of symptoms would raise this number. An unchanged count, together with the right
        // order below, shows that the answer was kept from the chart's opening.
        const std::uint64_t failures = db->failureCount();
        EXPECT_EQ(MNNote2::mostUsedSymptomIds(), (std::vector<std::string>{id("Acne"), id("Bloating"), id("Cramps")}));
        EXPECT_EQ(db->failureCount(), failures) << db->lastErrorMessage();
    }
}

// The same summary is reached by two tabs. In English the log/charts tab opens it with the log
// block active; under the German locale the charts tab opens it with that block closed to
// selection, and logs another event.
TEST_F(ChartsSummaryTest, TheHomeTabsOpenTheSummary) {
    launchAt(2015, 4, 10);
    clearEvents();
    ASSERT_TRUE(ok(driver.tap("log/charts")));
    auto* summary = dynamic_cast<MNChartsSummaryViewController*>(driver.visibleViewController());
    ASSERT_NE(summary, nullptr);
    EXPECT_FALSE(summary->disableLogButtonSelection());
    EXPECT_TRUE(summary->logSummaryButton()->logTableView().allowsSelection());
    EXPECT_EQ(events(analytics::AnalyticsClient::first()), std::vector<std::string>{"view_logcharts_fromhome"});
    EXPECT_EQ(events(analytics::AnalyticsClient::second()), std::vector<std::string>{"view_logcharts_fromhome"});
    EXPECT_EQ(summary->navigationItem().leftBarButtonItem()->title(), "Home");
    EXPECT_EQ(app().currentNavController(), summary->navigationController());
    ASSERT_TRUE(ok(driver.tap("Home")));
    EXPECT_EQ(driver.visibleViewController(), home());

    foundation::Locale::setCurrentIdentifier("de_DE");
    // The tabs have to be built again after the locale changes, since their titles and what they
    // open depend on it.
    home()->displayTabItems();
    clearEvents();
    ASSERT_TRUE(ok(driver.tap("charts")));
    summary = dynamic_cast<MNChartsSummaryViewController*>(driver.visibleViewController());
    ASSERT_NE(summary, nullptr);
    EXPECT_FALSE(summary->logSummaryButton()->logTableView().allowsSelection());
    EXPECT_EQ(events(analytics::AnalyticsClient::first()), std::vector<std::string>{"view_charts_fromhome"});
    // The locale belongs to the whole program, so it is put back for the tests that follow.
    foundation::Locale::setCurrentIdentifier("en_US");
}

TEST_F(ChartsSummaryTest, TheRoadFromTheTabThroughEveryChart) {
    launchAt(2015, 4, 10);
    ASSERT_TRUE(chartsroad::recordFortyDays());
    foundation::UserDefaults::standard().setInteger(TempUnitKey, 1);
    ASSERT_TRUE(ok(driver.tap("log/charts")));
    summary_ = std::dynamic_pointer_cast<MNChartsSummaryViewController>(driver.visibleViewController()->shared_from_this());
    ASSERT_NE(summary_, nullptr);
    // These follow from the last recorded day, index 39: steps are 5200 + 28587 % 4100 = 9187,
    // miles 9187 / 2100 = 4.4, and 36.30 °C is 97.34 °F. The cycle begun on 7 April covers indexes
    // 36 to 39: Cramps twice, then Bloating, Fatigue and Headache once each, taken by name. Happy
    // and Calm tie at two, so Calm comes first. The last cycle runs from 10 March to 7 April.
    const std::vector<std::string> details{"9187 steps today\n4.4 miles",
                                           "97.34 °F today",
                                           "140.4 lbs",
                                           "Frequent symptoms this cycle: Cramps, Bloating, Fatigue",
                                           "Frequent moods this cycle: Calm, Happy",
                                           "Last cycle: 28 days\nLast period length: 5 days"};
    for (int i = 0; i < MNChartsSummaryViewController::kRowCount; ++i) EXPECT_EQ(detail(i), details[static_cast<std::size_t>(i)]) << i;
    EXPECT_NE(driver.dump().find("28 Days"), std::string::npos);
    // The four rows that are in reach without scrolling come first, and the two on the last line
    // follow after the scroll.
    for (const char* row : {"Weight", "Temperature", "Symptoms", "Steps"}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(ok(driver.tap(row)));
        EXPECT_EQ(driver.visibleViewController()->title(), row);
        ASSERT_TRUE(ok(driver.back()));
    }
    ASSERT_TRUE(ok(driver.scroll(*summary_->scrollView(), -300)));
    ASSERT_TRUE(ok(driver.tap("Moods")));
    EXPECT_EQ(driver.visibleViewController()->className(), "MoodChartViewController");
    ASSERT_TRUE(ok(driver.back()));
    ASSERT_TRUE(ok(driver.tap("Menstrual Cycle")));
    EXPECT_EQ(driver.visibleViewController()->className(), "MNCycleChartViewController");
    ASSERT_TRUE(ok(driver.back()));
    ASSERT_TRUE(ok(driver.tap("View Full Period Log")));
    EXPECT_EQ(driver.visibleViewController()->className(), "EnglishLogViewController");
    EXPECT_TRUE(gfx::snapshotScreen(shot("road-log.png")));
}

// ---- The containers ---------------------------------------------------------------------------------

class LogChartsContainerTest : public ChartsSummaryTest {
protected:
    template <class Container>
    Container& present(std::shared_ptr<Container> container) {
        return showInNavigation(container);
    }
    static std::vector<std::string> tabTitles(const MNTabBarViewController& container) {
        std::vector<std::string> out;
        for (auto& vc : container.viewControllers()) out.push_back(vc->title());
        return out;
    }
    // The class of the tab on screen: the selected child, its view in the container's.
    static std::string shownTab(const MNTabBarViewController& container) {
        // A negative index means that no tab is selected. It is answered first, as it could not be
        // used to look up a child.
        if (container.selectedIndex() < 0) return {};
        auto& child = container.viewControllers()[static_cast<std::size_t>(container.selectedIndex())];
        // The selected index alone does not prove that the switch took place, so the child's view
        // must also sit in the container's content view. Otherwise the result is empty and matches
        // no class name.
        return child->view()->superview() == container.contentView().get() ? child->className() : std::string();
    }
};

TEST_F(LogChartsContainerTest, ChartsOnlyOpensOnTheChosenChart) {
    launchAt(2015, 4, 10);
    struct Case {
        std::uint64_t chart;
        const char* shown;
    };
    // The chart numbers do not follow the order of the tabs: 0 is Temperature, the second tab, and
    // 1 is Weight, the first. The number 7 belongs to no chart and ends on Weight.
    const Case cases[] = {{0, "Temperature"}, {1, "Weight"}, {2, "Symptoms"}, {3, "Moods"}, {4, "Cycle"}, {7, "Weight"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart);
        auto container = MNLogChartsViewController::initForChartsOnlyWithDefaultChart(c.chart);
        present(container);
        EXPECT_TRUE(container->chartsOnly());
        EXPECT_EQ(container->defaultChartType(), c.chart);
        EXPECT_EQ(tabTitles(*container), (std::vector<std::string>{"Weight", "Temperature", "Symptoms", "Moods", "Cycle"}));
        EXPECT_EQ(container->title(), "Charts");
        ASSERT_GE(container->selectedIndex(), 0);
        EXPECT_EQ(container->viewControllers()[static_cast<std::size_t>(container->selectedIndex())]->title(), c.shown);
        EXPECT_FALSE(container->shouldAutorotate());
    }
    auto container = MNLogChartsViewController::initForChartsOnlyWithDefaultChart(7);
    // For an unknown number the container gives the same starting index as a plain tab bar
    // controller, which explains the last case of the table.
    EXPECT_EQ(container->defaultSelectedIndex(), MNTabBarViewController().defaultSelectedIndex());
}

TEST_F(LogChartsContainerTest, TheFullFormHasTheLogFirstAndHome) {
    launchAt(2015, 4, 10);
    start(2015, 3, 29);
    auto container = std::make_shared<MNLogChartsViewController>();
    // Presented as its openers present it, so that Home ends it.
    auto host = std::make_shared<ui::ViewController>();
    showInNavigation(host);
    auto nav = std::make_shared<ui::NavigationController>(container);
    // The container sits in its own navigation controller, presented over the host, so the Home
    // button has something to dismiss; the last check sees the host left with nothing presented.
    host->presentViewController(nav, false);
    driver.settle();
    EXPECT_FALSE(container->chartsOnly());
    EXPECT_EQ(tabTitles(*container), (std::vector<std::string>{"Period Log", "Weight", "Temperature", "Symptoms", "Moods", "Cycle"}));
    EXPECT_EQ(container->title(), "Log/Charts");
    auto* log = dynamic_cast<EnglishLogViewController*>(container->viewControllers()[0].get());
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->embeddedInTab());
    EXPECT_EQ(container->selectedIndex(), 0);
    // The log takes index 0 in this form, which moves each chart one place along: Temperature is
    // at 2 here and at 1 in the form with charts only.
    EXPECT_EQ(dynamic_cast<MNJSLineChartViewController*>(container->viewControllers()[2].get())->chartType(),
              MNChartType::Temperature);
    EXPECT_TRUE(gfx::snapshotScreen(shot("log-charts.png")));
    // The tabs switch by their bar items.
    ASSERT_TRUE(ok(driver.tap("TEMPERATURE")));
    EXPECT_EQ(container->selectedIndex(), 2);
    EXPECT_EQ(shownTab(*container), "MNJSLineChartViewController");
    ASSERT_TRUE(ok(driver.tap("Home")));
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(LogChartsContainerTest, TheTwoScreenContainerSwitchesBySegment) {
    launchAt(2015, 4, 10);
    start(2015, 3, 1);
    start(2015, 3, 29);
    auto container = std::make_shared<MNLogCycleChartsViewController>();
    present(container);
    EXPECT_EQ(tabTitles(*container), (std::vector<std::string>{"Period Log", "Cycle"}));
    EXPECT_TRUE(container->hiddenTabBar());
    // The bar has no height as well as being marked hidden, so it takes no room from the two
    // screens. Switching is left to the segmented control in the navigation bar.
    EXPECT_EQ(container->tabBarView()->frame().height, 0);
    ASSERT_NE(container->segmentedControl(), nullptr);
    EXPECT_EQ(container->navigationItem().titleView(), container->segmentedControl()->shared_from_this());
    EXPECT_EQ(container->segmentedControl()->titleForSegment(0), "Log");
    EXPECT_EQ(container->segmentedControl()->titleForSegment(1), "Cycle Chart");
    EXPECT_EQ(container->segmentedControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(shownTab(*container), "EnglishLogViewController");
    // Goes to the chart and back again, checking the view on screen each time, so that returning
    // to a tab that was already loaded is covered too.
    ASSERT_TRUE(ok(driver.chooseSegment("Log", 1)));
    EXPECT_EQ(container->selectedIndex(), 1);
    EXPECT_EQ(shownTab(*container), "MNCycleChartViewController");
    ASSERT_TRUE(ok(driver.chooseSegment("Log", 0)));
    EXPECT_EQ(shownTab(*container), "EnglishLogViewController");
}

} // namespace
