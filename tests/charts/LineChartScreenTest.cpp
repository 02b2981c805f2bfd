// The natively drawn 60-day chart screen: value ranges and units, the day values, bands, hearts
// and cycle days it reads from the records, paging by 30 days at either end, and the symptoms
// chart's selection and switches, shared with the script-drawn symptoms chart.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

#include "charts/MNJSLineChartViewController.h"
#include "charts/MNLineChartViewController.h"
#include "charts/SymptomPalette.h"
#include "model/SettingKeys.h"
#include "model/Symptom.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableViewCell.h"
#include "platform/web/FakeWebView.h"
#include "views/SwitchData.h"
#include "tests/charts/ChartsFixture.h"

namespace {

using namespace chartstest;
using nlohmann::json;
using Screen = MNLineChartViewController;

// Each test records its notes first and then opens a screen, since the window and its values are
// read when the screen appears. The helpers write through the note model, so values entered for
// the same day share one note.
class LineChartScreenTest : public ChartsTest {
protected:
    // One test installs a fake web engine for the script-drawn chart; it is taken back here so
    // that it cannot reach later tests.
    ~LineChartScreenTest() override { ui::WebView::setEngineFactory(nullptr); }

    // Presented modally in a navigation controller over a screen of its own, as an opener would.
    Screen& open(unsigned kind) {
        // A new screen, opener and navigation controller each time. A test that opens several
        // charts dismisses one before it opens the next.
        screen = std::make_shared<Screen>();
        screen->setChartType(kind);
        opener = std::make_shared<ui::ViewController>();
        window_ = show(opener);
        nav_ = std::make_shared<ui::NavigationController>(screen);
        opener->presentViewController(nav_, false);
        // Lets the presentation and layout finish, so that tests can read frames and scroll
        // offsets straight away.
        driver.settle();
        return *screen;
    }
    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
    // Weights are entered in pounds whatever unit is chosen; the chart converts them when it reads
    // them.
    static void weigh(int y, int m, int d, float pounds) {
        MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(Day(y, m, d));
        n.setWeight(pounds);
        ASSERT_TRUE(n.save());
    }
    // Temperatures are entered in Celsius, and the Fahrenheit chart converts them.
    static void temperature(int y, int m, int d, float celsius) {
        MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(Day(y, m, d));
        n.setTemperature(celsius);
        ASSERT_TRUE(n.save());
    }
    static void intimacy(int y, int m, int d) {
        MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(Day(y, m, d));
        n.setIntimate(true);
        ASSERT_TRUE(n.save());
    }
    static void use(int y, int m, int d, const std::string& name, int level) {
        MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(Day(y, m, d));
        n.addSymptom(Symptom::symptomWithName(name), level);
        ASSERT_TRUE(n.save());
    }
    // Leaves only the first `count` visible symptoms visible; their names.
    static std::vector<std::string> keepVisible(std::size_t count) {
        std::vector<std::string> kept;
        // The names come back in list order, so an index into the result is also the symptom's row
        // on a screen opened afterwards.
        for (Symptom s : Symptom::allVisibleSymptoms()) {
            if (kept.size() < count) {
                kept.push_back(s.name());
                continue;
            }
            // The loop works on a copy, so hiding takes effect for the screens only once it is
            // saved.
            s.setHidden(true);
            // An EXPECT and not an ASSERT, because a fatal assertion can only return from a
            // function without a result.
            EXPECT_TRUE(s.save());
        }
        return kept;
    }
    std::vector<std::string> selectedNames() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < screen->symptoms().size(); ++i)
            if (screen->selectedSymptoms()[i]) names.push_back(screen->symptoms()[i].name());
        return names;
    }
    // The first date label whose left edge is at or past the scroll offset. A label cut by the
    // left edge is skipped, and with no label left the answer is empty.
    std::string leftmostDay() const {
        const double x = screen->scrollView()->contentOffset().x;
        for (const auto& label : screen->chartView()->dateLabels())
            if (label.rect.x >= x) return label.text;
        return {};
    }
    static void keepShot(ui::Driver& driver, const std::string& name) {
        // Pictures are written only when the environment names a directory for them; an ordinary
        // run leaves no files behind.
        if (const char* dir = std::getenv("MENOLIA_SHOTS")) driver.snapshot(std::filesystem::path(dir) / name);
    }

    std::shared_ptr<Screen> screen;
    std::shared_ptr<ui::ViewController> opener;
};

TEST_F(LineChartScreenTest, WeightRangeFollowsTheStoredWeightsAndTheUnit) {
    struct Case {
        const char* what;
        std::vector<float> pounds;
        std::optional<long> unit;
        float minimum, maximum;
        const char* top;
        const char* bottom;
    };
    // With weights stored, the range reaches one pound beyond them: 130 and 142 give 129 to 143. A
    // lone 0.5 would reach down to -0.5 and is held at 0. Without weights it is 120 to 150 pounds,
    // which in kilograms is 54.43 to 68.04, labelled 54.4 and 68.0.
    const Case cases[] = {
        {"no weights", {}, std::nullopt, 120, 150, "150.0", "120.0"},
        {"no weights in kilograms", {}, 1, 120 / 2.20462262f, 150 / 2.20462262f, "68.0", "54.4"},
        {"two weights", {130, 142}, 0, 129, 143, "143.0", "129.0"},
        {"a stored 2 is pounds", {130, 142}, 2, 129, 143, "143.0", "129.0"},
        {"not below zero", {0.5f}, 0, 0, 1.5f, "1.5", "0.0"},
    };
    launchAt(2015, 4, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The notes of the case before would widen this case's range, so they are cleared first.
        ASSERT_TRUE(MNNote2::removeAll());
        for (std::size_t i = 0; i < c.pounds.size(); ++i) weigh(2015, 4, static_cast<int>(i) + 1, c.pounds[i]);
        // A case without a unit removes the key, so the default is tested and not what the last
        // case stored.
        if (c.unit) defaults().setInteger(WeightUnitKey, *c.unit);
        else defaults().removeObjectForKey(WeightUnitKey);
        open(Screen::Weight);
        EXPECT_NEAR(screen->chartView()->minValue(), c.minimum, 1e-4);
        EXPECT_NEAR(screen->chartView()->maxValue(), c.maximum, 1e-4);
        // The axis is a view apart from the chart. If their ranges differed, the labels would
        // stand beside the wrong heights.
        EXPECT_EQ(screen->axisView()->minValue(), screen->chartView()->minValue());
        const auto labels = screen->axisView()->labels();
        ASSERT_EQ(labels.size(), 13u);
        // Labels run from the top down, so the first is the maximum and the last the minimum.
        EXPECT_EQ(labels.front().text, c.top);
        EXPECT_EQ(labels.back().text, c.bottom);
        opener->dismissViewController(false);
        driver.settle();
    }
    // A stored weight in the window, in the unit chosen.
    defaults().setInteger(WeightUnitKey, 1);
    open(Screen::Weight);
    // Day keys write the month without a leading zero and the day with two digits.
    EXPECT_NEAR(screen->chartView()->data().at("4/01/2015").at(0).value(), 0.5 / 2.20462262, 1e-5);
}

TEST_F(LineChartScreenTest, TemperaturesInTheUnitChosenAndNotClamped) {
    struct Case {
        const char* what;
        long unit;
        float celsius;
        float charted, minimum, maximum;
        bool belowBottom;
    };
    // 36.6 degrees Celsius times 1.8 plus 32 is 97.88. Only a stored 1 means Fahrenheit; 0 and 2
    // both chart Celsius. The range is fixed for each unit and does not follow the values.
    const Case cases[] = {
        {"Fahrenheit", 1, 36.6f, 97.88f, 96, 99, false},
        {"a stored 2 is Celsius", 2, 36.6f, 36.6f, 35, 38, false},
        {"Celsius below the range", 0, 34.5f, 34.5f, 35, 38, true},
    };
    launchAt(2015, 4, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases write to the same day, so each one replaces the temperature of the case before
        // and there is a single point to look at.
        temperature(2015, 4, 3, c.celsius);
        defaults().setInteger(TempUnitKey, c.unit);
        open(Screen::Temperature);
        const MNLineChartView& chart = *screen->chartView();
        EXPECT_NEAR(chart.data().at("4/03/2015").at(0).value(), c.charted, 1e-3);
        EXPECT_FLOAT_EQ(chart.minValue(), c.minimum);
        EXPECT_FLOAT_EQ(chart.maxValue(), c.maximum);
        EXPECT_EQ(screen->axisView()->labels().front().text, c.maximum == 99 ? "99.0" : "38.0");
        ASSERT_EQ(chart.paths().size(), 1u);
        const auto& e = chart.paths()[0].elements();
        ASSERT_FALSE(e.empty());
        // Screen y grows downwards, so a value under the range has a y greater than the plot's
        // lower edge. 34.5 is charted as it is, below the 35 at the bottom, instead of being
        // lifted to it.
        EXPECT_EQ(e[0].point.y > chart.dataRect().maxY(), c.belowBottom) << e[0].point.y;
        opener->dismissViewController(false);
        driver.settle();
    }
}

TEST_F(LineChartScreenTest, PagesThirtyDaysAtEitherEndAndStopsAtToday) {
    launchAt(2015, 4, 10);
    Screen& s = open(Screen::Temperature);
    ui::ScrollView& scroll = *s.scrollView();
    ASSERT_TRUE(s.dateDayRange());
    // 10 February to 10 April is 60 days with both ends counted. The end date is the day after, 11
    // April, so it is itself outside the window.
    EXPECT_EQ(DayKeyFromDate(s.dateDayRange()->startDate()), Key(2015, 2, 10));
    EXPECT_EQ(DayKeyFromDate(*s.maxEndDate()), Key(2015, 4, 11));
    // Each day is a column 35 points wide, so the 60 days take 2100 points.
    EXPECT_EQ(s.chartView()->frame().width, 35 * 60);
    EXPECT_EQ(scroll.contentOffset().x, 35 * 60 - scroll.bounds().width - 1) << "one point short of the right end";
    EXPECT_EQ(s.chartView()->dateLabels().at(59).text, "4/10");

    // The right end while the window ends today does nothing.
    scroll.setContentOffset({35 * 60 - scroll.bounds().width, 0});
    EXPECT_EQ(DayKeyFromDate(s.dateDayRange()->startDate()), Key(2015, 2, 10));

    // The left end: 30 days back, the day that was leftmost still in view (at the left edge).
    scroll.setContentOffset({0, 0});
    EXPECT_EQ(DayKeyFromDate(s.dateDayRange()->startDate()), Key(2015, 1, 11)) << "moved once, not again by its own scroll";
    EXPECT_EQ(scroll.contentOffset().x, 35 * 30);
    EXPECT_EQ(leftmostDay(), "2/10");

    // The right end now moves forward to today again, keeping the rightmost day in view.
    const double rightEdge = 35 * 60;
    scroll.setContentOffset({rightEdge - scroll.bounds().width, 0});
    EXPECT_EQ(DayKeyFromDate(s.dateDayRange()->startDate()), Key(2015, 2, 10));
    EXPECT_EQ(scroll.contentOffset().x, 35 * 30 - scroll.bounds().width);

    // A finger dragging far to the right pages back.
    ASSERT_TRUE(driver.drag("chart", 3000, 0));
    EXPECT_EQ(DayKeyFromDate(s.dateDayRange()->startDate()), Key(2015, 1, 11));

    // Every appearance returns to the 60 days ending today.
    ASSERT_TRUE(driver.tap("Done"));
    driver.settle();
    EXPECT_EQ(opener->presentedViewController(), nullptr);
    // The same navigation controller and screen are presented again, so the return to today comes
    // from the appearance and not from building a new screen.
    opener->presentViewController(nav_, false);
    driver.settle();
    EXPECT_EQ(DayKeyFromDate(s.dateDayRange()->startDate()), Key(2015, 2, 10));
}

TEST_F(LineChartScreenTest, BandsHeartsAndCycleDaysComeFromTheRecords) {
    launchAt(2015, 4, 10);
    // The window runs from 10 Feb: a period from 8 Feb to 12 Feb reaches into it.
    start(2015, 2, 8);
    add(Period::PeriodEnd, 2015, 2, 12);
    start(2015, 3, 10);
    // Intimacy, temperature and symptom all go into the note of 20 March, so one day has something
    // for more than one chart to read.
    intimacy(2015, 3, 20);
    temperature(2015, 3, 20, 36.5f);
    use(2015, 3, 20, "Acne", 1);

    for (unsigned kind : {Screen::Temperature, Screen::Weight, Screen::Symptoms}) {
        SCOPED_TRACE(kind);
        open(kind);
        const MNLineChartView& chart = *screen->chartView();
        ASSERT_EQ(chart.periodsData().count("2/10/2015"), 1u);
        // The band is keyed by the first day in view, 10 February. It holds the period's full
        // length, 8 to 12 February or 5 days, and the 2 days that lie before the window.
        EXPECT_EQ(chart.periodsData().at("2/10/2015"), (MNLineChartBand{5, 2}));
        EXPECT_EQ(chart.periodsData().count("3/10/2015"), 1u);
        // Two days of the cycle, 8 and 9 February, came before the window, so the first column is
        // cycle day 3.
        EXPECT_EQ(chart.initialCD(), 2);
        EXPECT_EQ(chart.cycleDayLabels().at(0).text, "3");
        // The band begins two columns to the left of the chart and half a column in, at -52.5, so
        // the view cuts it off instead of it being shortened.
        EXPECT_EQ(chart.periodBands().at(0).x, 35 * -2 + 17.5);
        // Hearts are drawn on the temperature and symptoms charts but not on the weight chart.
        EXPECT_EQ(chart.intimateData().count("3/20/2015"), kind == Screen::Weight ? 0u : 1u);
        // The fertile window before 10 March, and the predicted one before the next period.
        EXPECT_EQ(chart.fertileData().size(), 2u);
        // Both bands are 6 days long, the one before a recorded start as well as the predicted
        // one.
        for (const auto& [key, band] : chart.fertileData()) EXPECT_EQ(band.days, 6) << key;
        opener->dismissViewController(false);
        driver.settle();
    }
}

TEST_F(LineChartScreenTest, SymptomsSelectionAndSwitchesAreSharedWithTheScriptDrawnChart) {
    launchAt(2015, 4, 10);
    struct Case {
        const char* what;
        std::size_t visible;
        std::vector<std::size_t> used; // list positions recorded
        std::optional<json> saved;
        std::vector<std::size_t> selected;
    };
    // Without a saved choice up to five are selected, recorded ones first. Three visible are all
    // taken. With only row 6 recorded, rows 0 to 3 fill the other four places. A saved choice that
    // matches nothing listed still stands and selects none.
    const Case cases[] = {
        {"three visible, no choice saved", 3, {}, std::nullopt, {0, 1, 2}},
        {"eight visible, one ever recorded", 8, {6}, std::nullopt, {0, 1, 2, 3, 6}},
        {"a saved choice of hidden or deleted ones", 8, {}, json::array({"99999"}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the hiding done by the case before, so that keepVisible starts from the full
        // list.
        for (Symptom s : Symptom::allSymptoms()) {
            s.setHidden(false);
            ASSERT_TRUE(s.save());
        }
        ASSERT_TRUE(MNNote2::removeAll());
        const std::vector<std::string> names = keepVisible(c.visible);
        for (std::size_t at : c.used) use(2015, 4, 2, names[at], 1);
        if (c.saved) defaults().setObject(SymptomsChartSelectedSymptomIds, *c.saved);
        else defaults().removeObjectForKey(SymptomsChartSelectedSymptomIds);
        open(Screen::Symptoms);
        std::vector<std::string> expected;
        for (std::size_t at : c.selected) expected.push_back(names[at]);
        EXPECT_EQ(selectedNames(), expected);
        // The chart keeps its own record of which lines show, and it has to agree with the
        // selection for each row.
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(screen->chartView()->isLineShown(static_cast<int>(i)), screen->selectedSymptoms()[i]);
        opener->dismissViewController(false);
        driver.settle();
    }

    // Each day holds a level per listed symptom (none where not recorded); switches move lines.
    defaults().removeObjectForKey(SymptomsChartSelectedSymptomIds);
    use(2015, 4, 5, "Acne", 2);
    Screen& s = open(Screen::Symptoms);
    const std::vector<Symptom>& list = s.symptoms();
    ASSERT_EQ(list.size(), 8u);
    ASSERT_EQ(list[0].name(), "Acne");
    const auto& day = s.chartView()->data().at("4/05/2015");
    ASSERT_EQ(day.size(), 8u);
    // A level recorded as 2 is charted as 3, the height labelled Heavy at the top of the axis. The
    // next symptom has no record that day and holds no value at all.
    EXPECT_EQ(day[0], 3.0f);
    EXPECT_FALSE(day[1]);
    EXPECT_EQ(s.chartView()->numOfLines(), 8);
    EXPECT_TRUE(s.chartView()->plotMinimumForNilValue());
    EXPECT_EQ(s.chartView()->lineColorForIndex(7), SymptomPalette::colorForIndex(7));
    EXPECT_EQ(s.axisView()->labels().front().text, "Heavy");
    // Row 0 was in the first choice, so its switch turns it off. Row 5 was not, so its switch
    // turns it on.
    ASSERT_TRUE(driver.toggle(list[0].name()));
    EXPECT_FALSE(s.chartView()->isLineShown(0));
    ASSERT_TRUE(driver.toggle(list[5].name()));
    EXPECT_TRUE(s.chartView()->isLineShown(5));
    auto cell = s.cellForRow(*s.symptomsTableView(), {0, 5});
    EXPECT_EQ(dynamic_cast<SwitchData&>(*cell->accessoryView()).onTintColor(), s.chartView()->lineColorForIndex(5));
    // The switches have moved lines but stored nothing yet, so the key is still missing. The
    // choice is written when the screen is left.
    EXPECT_FALSE(defaults().arrayForKey(SymptomsChartSelectedSymptomIds).is_array()) << "saved on leaving";
    ASSERT_TRUE(driver.tap("Done"));
    driver.settle();
    json expected = json::array();
    // Row 0 went off and row 5 came on, which leaves rows 1 to 5, saved in list order as ids in
    // text form.
    for (std::size_t i = 1; i < 5; ++i) expected.push_back(std::to_string(list[i].primaryKey()));
    expected.push_back(std::to_string(list[5].primaryKey()));
    EXPECT_EQ(defaults().arrayForKey(SymptomsChartSelectedSymptomIds), expected);

    // The script-drawn symptoms chart opens with the same choice.
    ui::WebView::setEngineFactory([](ui::Size) {
        auto fake = std::make_shared<web::FakeWebView>();
        // The page never finishes loading here; the selection is compared without it.
        fake->finishesLoadsItself = false;
        return fake;
    });
    auto scripted = std::make_shared<MNJSLineChartViewController>();
    scripted->setChartType(MNChartType::Symptoms);
    showInNavigation(scripted);
    // Both screens list the same symptoms in the same order, so their flags can be compared
    // position by position.
    EXPECT_EQ(scripted->selectedSymptoms(), s.selectedSymptoms());
}

TEST_F(LineChartScreenTest, ACompanionRestoreRebuildsTheListAndReturnsToToday) {
    launchAt(2015, 4, 10);
    Screen& s = open(Screen::Symptoms);
    const std::size_t listed = s.symptoms().size();
    // At least two are needed, so that the list still has a row after one is hidden.
    ASSERT_GT(listed, 1u);
    // Pages back to 11 January first, so that the return to the window ending today can be seen.
    s.scrollView()->setContentOffset({0, 0});
    ASSERT_EQ(DayKeyFromDate(s.dateDayRange()->startDate()), Key(2015, 1, 11));
    // A copy is hidden and saved, which leaves the screen's own list as it was until the
    // notification arrives.
    Symptom first = s.symptoms().front();
    first.setHidden(true);
    ASSERT_TRUE(first.save());
    // There is no settling between the post and the checks, so the rebuild has to be done by the
    // time post returns.
    foundation::NotificationCenter::defaultCenter().post(MNCompanionRestoredDataNotification);
    // The list, the chart's lines and the table's rows go by the same positions, so all three must
    // shrink together.
    EXPECT_EQ(s.symptoms().size(), listed - 1);
    EXPECT_EQ(s.chartView()->numOfLines(), static_cast<int>(listed - 1));
    EXPECT_EQ(s.symptomsTableView()->numberOfRows(0), static_cast<int>(listed - 1));
    EXPECT_EQ(DayKeyFromDate(s.dateDayRange()->startDate()), Key(2015, 2, 10));
}

TEST_F(LineChartScreenTest, Pictures) {
    launchAt(2015, 4, 10);
    for (auto [y, m, d] : {std::tuple{2015, 1, 15}, {2015, 2, 12}, {2015, 3, 12}, {2015, 4, 8}}) {
        start(y, m, d);
        // Each period lasts five days. The last runs to 12 April, beyond today, so only its first
        // three days, 8 to 10 April, fall inside the window.
        add(Period::PeriodEnd, y, m, d + 4);
    }
    const float temps[] = {36.3f, 36.4f, 36.2f, 36.5f, 36.4f, 36.3f, 36.6f, 36.9f, 37.0f, 36.9f, 37.1f, 36.8f};
    const std::vector<std::string> names = {"Acne", "Bloating", "Cramps"};
    for (int i = 0; i < 60; ++i) {
        // Steps by calendar day at the same local time, so a clock change in March cannot skip or
        // repeat a day.
        const foundation::Date date = DateByAddingDaysKeepingLocalTime(Day(2015, 2, 10), i);
        int y = 0, m = 0, d = 0;
        DateGetYearMonthDay(date, &y, &m, &d);
        // Every third day is left without a temperature, so the line has to cope with days that
        // hold no value.
        if (i % 3 != 2) temperature(y, m, d, temps[i % 12]);
        if (i % 2 == 0) weigh(y, m, d, 138 + static_cast<float>(i % 7) * 0.75f);
        if (i % 9 == 4) intimacy(y, m, d);
        // The three names take turns every fourth day while the level goes with the day number:
        // day 0 is Acne at 0, day 4 Bloating at 1, day 8 Cramps at 2. Headache has its own rhythm
        // of five days.
        if (i % 4 == 0) use(y, m, d, names[static_cast<std::size_t>(i / 4) % 3], i % 3);
        if (i % 5 == 1) use(y, m, d, "Headache", (i / 5) % 3);
    }
    open(Screen::Temperature);
    keepShot(driver, "line-chart-temperature.png");
    // Drawn at scale 1, so that window points can be used as pixel positions below.
    auto picture = gfx::renderScreen(1);
    // Sample: a period band (8 April, three columns from the right end) and the grid.
    const ui::Rect band = screen->chartView()->periodBands().back();
    // The point lies 10 in from the band's left edge and 20 up from its bottom. It is converted
    // from the chart, which is wider than the screen and scrolled, to the window the picture
    // shows.
    const ui::Point inWindow = screen->chartView()->convert(ui::Point{band.x + 10, band.y + band.height - 20}, nullptr);
    const ui::Color c = picture->pixelAt(static_cast<int>(inWindow.x), static_cast<int>(inWindow.y));
    // The tolerance of 0.02 is about 5 steps of 255, enough for rounding in the blend of band and
    // background.
    EXPECT_NEAR(c.red, 234 / 255.0, 0.02);
    EXPECT_NEAR(c.green, 195 / 255.0, 0.02);
    EXPECT_NEAR(c.blue, 205 / 255.0, 0.02);
    // The fertile window before 12 March, in view.
    const auto fertile = screen->chartView()->fertileBands();
    ASSERT_FALSE(fertile.empty());
    // Puts the last fertile band 60 points in from the left edge, so its beginning shows.
    screen->scrollView()->setContentOffset({fertile.back().x - 60, 0});
    driver.settle();
    keepShot(driver, "line-chart-temperature-fertile.png");
    // Pages back once more for a picture of the earlier window, with its start checked below.
    ASSERT_TRUE(driver.drag("chart", 3000, 0));
    driver.settle();
    keepShot(driver, "line-chart-temperature-earlier.png");
    EXPECT_EQ(DayKeyFromDate(screen->dateDayRange()->startDate()), Key(2015, 1, 11));
    opener->dismissViewController(false);
    driver.settle();

    // Nothing is checked on these last two charts beyond their opening and drawing; they are here
    // for their pictures.
    open(Screen::Symptoms);
    keepShot(driver, "line-chart-symptoms.png");
    opener->dismissViewController(false);
    driver.settle();
    open(Screen::Weight);
    keepShot(driver, "line-chart-weight.png");
}

} // namespace
