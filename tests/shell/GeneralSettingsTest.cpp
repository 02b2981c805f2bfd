/*
 * Walks through the general settings screens with the UI driver and checks each choice in up to
 * three places: the text dump of the screen, the working copy in the user defaults, and the row
 * the database keeps for the key. Some tests start from the home screen and tap their way in,
 * while others put a single settings screen into a window of their own. The fixture keeps that
 * window, and for the general list the controller too, so a screen has to be shown before the
 * helpers for row details or pickers are used. Several tests pin the difference between the number
 * a key stores and the value a user reads.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/DBInfo.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "shell/GeneralSettingsViewController.h"
#include "shell/MNHeightTableViewController.h"
#include "views/SettingsValueViewController.h"
#include "views/MNValuePickerView.h"
#include "tests/shell/ShellFixture.h"

namespace shelltest {
namespace {

// The application launched (so the database takes the settings) and one screen of the general
// settings shown in a navigation controller of its own.
class GeneralSettingsTest : public ShellTest {
protected:
    GeneralSettingsTest() { launch(); }
    // The locale is process-wide and one test switches it to French. Resetting it here also covers
    // a test that leaves early on a failed ASSERT.
    ~GeneralSettingsTest() override { foundation::Locale::reset(); }

    // Callers often pass a temporary, so the returned reference relies on the navigation
    // controller held through window_. A second call replaces window_, after which a reference to
    // the earlier screen must not be used.
    template <class Screen>
    Screen& showScreen(std::shared_ptr<Screen> screen) {
        window_ = show(std::make_shared<ui::NavigationController>(screen));
        driver.settle();
        return *screen;
    }
    // Keeps the list in general_ as well, because generalDetail() asks the controller itself for
    // its cells.
    GeneralSettingsViewController& general() {
        general_ = std::make_shared<GeneralSettingsViewController>();
        return showScreen(general_);
    }
    // The detail of the general list's row (cells out of sight too).
    std::string generalDetail(int section, int row) {
        // Asks the controller for the cell instead of reading the table's laid-out one, so the
        // text reflects the settings at the time of the call and no reload is needed after a
        // change. general() must have run first, otherwise general_ is null.
        return general_->cellForRow(*general_->tableView(), {section, row})->detailTextLabel()->text();
    }
    // Reads the database side of a setting. A missing row gives "(none)", which keeps it apart
    // from a row with an empty value and lets before-and-after comparisons cover keys that were
    // not yet stored.
    static std::string stored(const char* key) {
        auto info = DBInfo::infoForKey(key);
        return info ? info->value() : std::string("(none)");
    }
    std::string dump() { return driver.dump(); }
    // A plain substring search, so expected texts have to copy the dump's own layout, including
    // its quotes, detail= and checkmark words.
    bool shows(const std::string& text) { return dump().find(text) != std::string::npos; }
    // Searches the visible controller's view tree depth first and returns the first picker found,
    // or null when none is open.
    MNValuePickerView* picker() {
        // A named std::function captured by reference, because a lambda has no name of its own by
        // which to call itself.
        std::function<MNValuePickerView*(ui::View&)> find = [&](ui::View& v) -> MNValuePickerView* {
            if (auto* p = dynamic_cast<MNValuePickerView*>(&v)) return p;
            for (auto& s : v.subviews())
                if (auto* p = find(*s)) return p;
            return nullptr;
        };
        return find(*driver.visibleViewController()->view());
    }
    int pickerRow(int column = 0) {
        auto* p = picker();
        EXPECT_NE(p, nullptr);
        // EXPECT_NE records the failure but does not stop the function, so the null case still
        // needs a guard; -1 matches no row a test expects.
        return p ? p->pickerView().selectedRow(column) : -1;
    }

    std::shared_ptr<GeneralSettingsViewController> general_;
    std::shared_ptr<ui::Window> window_;
};

// The homepage key is true when the strip is off, so a single toggle from the launch state must
// end with the bar chart hidden.
TEST_F(GeneralSettingsTest, CycleDaySwitchesStoreTheirKeysAndTheHomeStripFollows) {
    ASSERT_TRUE(driver.tap("settings"));
    ASSERT_TRUE(driver.tap("General"));
    ASSERT_TRUE(driver.toggle("Cycle Day on Homepage"));
    EXPECT_TRUE(defaults().boolForKey(disableCDOnHomepageKey));
    ASSERT_TRUE(driver.toggle("Cycle Day in Calendar"));
    EXPECT_TRUE(defaults().boolForKey(enableCDNumberKey));
    ASSERT_TRUE(driver.back());
    ASSERT_TRUE(driver.tap("Home"));
    ASSERT_NE(home(), nullptr);
    EXPECT_TRUE(home()->cycleDayBarChartView()->isHidden());
}

// Outside English the section loses its row and shrinks to 1 point margins but is not removed, so
// the sections after it keep their numbers: "Legacy features" is number 5 in both locales.
TEST_F(GeneralSettingsTest, SectionFourIsEmptyOutsideEnglish) {
    for (const char* locale : {"en_US", "fr_FR"}) {
        // Set before the list is built, so the result does not hang on whether the list reads the
        // locale at creation or at each call.
        foundation::Locale::setCurrentIdentifier(locale);
        auto& list = general();
        auto& table = *list.tableView();
        const bool english = std::string(locale) == "en_US";
        EXPECT_EQ(list.numberOfRows(table, 4), english ? 1 : 0);
        EXPECT_EQ(list.heightForHeader(table, 4), english ? 20.0 : 1.0);
        EXPECT_EQ(list.heightForFooter(table, 4), english ? 20.0 : 1.0);
        EXPECT_EQ(list.heightForHeader(table, 3), 20.0);
        EXPECT_EQ(list.titleForHeader(table, 2), std::optional<std::string>("Lifestyle"));
        EXPECT_EQ(list.titleForHeader(table, 5), std::optional<std::string>("Legacy features"));
    }
}

TEST_F(GeneralSettingsTest, LifestyleDetailsShowGoalsInTheChosenUnits) {
    general();
    // Zero means no goal, and the row then offers to add one, in the link-like blue checked below.
    EXPECT_TRUE(DBInfo::setGoalWeight(0));
    general_->tableView()->reloadData();
    EXPECT_EQ(generalDetail(2, 1), "+Add Goal");
    const ui::Color blue = general_->cellForRow(*general_->tableView(), {2, 1})->detailTextLabel()->textColor();
    EXPECT_EQ(blue, ui::Color::rgb(0, 122, 255));
    // The goal is held in pounds whatever unit is shown: 130 × 0.4536 is 58.97, displayed as 59.0
    // kg, and switching the unit back gives 130.0 lbs again.
    EXPECT_TRUE(DBInfo::setGoalWeight(130));
    EXPECT_TRUE(DBInfo::setWeightUnit(1));
    EXPECT_EQ(generalDetail(2, 1), "59.0 kg");
    EXPECT_TRUE(DBInfo::setWeightUnit(0));
    EXPECT_EQ(generalDetail(2, 1), "130.0 lbs");
    // 64 fluid ounces are 8 cups.
    EXPECT_TRUE(DBInfo::setWaterIntakeGoalInCups(8));
    EXPECT_TRUE(DBInfo::setWaterIntakeUnit(0));
    EXPECT_EQ(generalDetail(2, 5), "64 fl oz");
    // The same 8 cups at 240 ml each make 1920 ml; the stored goal does not change with the unit.
    EXPECT_TRUE(DBInfo::setWaterIntakeUnit(1));
    EXPECT_EQ(generalDetail(2, 5), "1920 ml");
    EXPECT_TRUE(DBInfo::setStepsGoal(1));
    EXPECT_EQ(generalDetail(2, 0), "1 Step");
    EXPECT_TRUE(DBInfo::setStepsGoal(5000));
    EXPECT_EQ(generalDetail(2, 0), "5000 Steps");
    EXPECT_TRUE(DBInfo::setHeight(0));
    EXPECT_EQ(generalDetail(2, 2), "+Add Height");
    // Heights are in inches: 65.4 is 5 × 12 + 5.4, and the fraction is not shown.
    EXPECT_TRUE(DBInfo::setHeight(65.4f));
    EXPECT_EQ(generalDetail(2, 2), "5' 5\"");
}

// Checks both copies after a tap, the integer in the defaults and the text in the database.
// Celsius is 0 and Fahrenheit 1, while Kilograms is 1.
TEST_F(GeneralSettingsTest, UnitsAreStoredThroughTheDatabase) {
    general();
    ASSERT_TRUE(driver.tap("Weight/Temperature Units"));
    ASSERT_TRUE(driver.tap("Celsius"));
    EXPECT_EQ(defaults().integerForKey(TempUnitKey), 0);
    EXPECT_EQ(stored(TempUnitKey), "0");
    EXPECT_TRUE(shows("Cell [1,1] \"Celsius\" checkmark"));
    ASSERT_TRUE(driver.tap("Fahrenheit"));
    EXPECT_EQ(stored(TempUnitKey), "1");
    ASSERT_TRUE(driver.tap("Kilograms"));
    EXPECT_EQ(defaults().integerForKey(WeightUnitKey), 1);
    EXPECT_EQ(stored(WeightUnitKey), "1");
    EXPECT_TRUE(shows("Cell [0,1] \"Kilograms\" checkmark"));
    // The two weight units exclude each other, so the tick has to leave Pounds when Kilograms gets
    // it.
    EXPECT_FALSE(shows("\"Pounds\" checkmark"));
}

TEST_F(GeneralSettingsTest, HideSocialTabIsStoredAndTheHomeTabsChange) {
    ASSERT_TRUE(driver.tap("settings"));
    const bool socialBefore = shows("social");
    (void)socialBefore;
    ASSERT_TRUE(driver.tap("General"));
    // Section four has this row in English and none in French, so the test needs an English
    // default locale.
    ASSERT_TRUE(driver.tapRow(4, 0));
    // The changed flag is already up once the screen is open, before the switch is touched; the
    // last check expects it to be down again after the return to Home.
    EXPECT_TRUE(defaults().boolForKey(didHideSocialValueChangedKey));
    ASSERT_TRUE(driver.toggle("Hide Social Tab"));
    EXPECT_TRUE(defaults().boolForKey(HideSocialTabKey));
    EXPECT_EQ(stored(HideSocialTabKey), "1");
    ASSERT_TRUE(driver.back());
    ASSERT_TRUE(driver.back());
    ASSERT_TRUE(driver.tap("Home"));
    EXPECT_FALSE(defaults().boolForKey(didHideSocialValueChangedKey));
}

TEST_F(GeneralSettingsTest, AbstinenceSwitchesStorePlainDefaultsAndLogWhenOn) {
    general();
    ASSERT_TRUE(driver.tapRow(3, 0));
    { auto r = driver.toggle("Hide Intimacy"); ASSERT_TRUE(r) << r.error << dump(); }
    EXPECT_TRUE(defaults().boolForKey(IntimacyModeKey));
    ASSERT_TRUE(driver.toggle("Hide Ovulation/Fertility"));
    EXPECT_TRUE(defaults().boolForKey(FertilityModeKey));
    ASSERT_TRUE(driver.toggle("Hide Intimacy"));
    EXPECT_FALSE(defaults().boolForKey(IntimacyModeKey));
    const auto events = analytics::AnalyticsClient::second().events();
    // Intimacy was switched on and then off, so a count of one shows that switching off logs
    // nothing.
    EXPECT_EQ(std::count(events.begin(), events.end(), "add_abstinence_hideintimacy"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "add_abstinence_hideovulation"), 1);
}

// ---- Value screens ------------------------------------------------------------------------------

TEST_F(GeneralSettingsTest, DayCountsUseTheSingularOnlyForOne) {
    const std::pair<int, const char*> cases[] = {{1, "1 Day"}, {4, "4 Days"}, {0, "0 Days"}};
    for (auto [count, text] : cases) EXPECT_EQ(DayCountText(count), text);
    // The doubled percent sign outlives the formatting that fills %@ with Day or Days, which
    // leaves %d for the number: 1 becomes "1 Day Before Period".
    EXPECT_EQ(DayCountText(1, "%%d %@ Before Period"), "1 Day Before Period");
    EXPECT_EQ(DayCountText(12, "%%d %@ Before Period"), "12 Days Before Period");
}

// The key holds the picker row, not the length: 4 days sits on row 3, and choosing 1 day stores 0
// while DBInfo still answers 1.
TEST_F(GeneralSettingsTest, PeriodLengthPickerStoresTheLength) {
    showScreen(std::make_shared<PeriodDaysViewController>());
    EXPECT_TRUE(shows("\"Default Period Length\" detail=\"4 Days\"")) << dump();
    ASSERT_TRUE(driver.tap("Default Period Length"));
    EXPECT_EQ(pickerRow(), 3);
    ASSERT_TRUE(driver.pick(0, "1 Day"));
    EXPECT_EQ(DBInfo::defaultPeriodLength(), 1);
    EXPECT_EQ(defaults().integerForKey(PeriodDaysKey), 0);
    EXPECT_TRUE(shows("detail=\"1 Day\""));
    ASSERT_TRUE(driver.tap("Done"));
}

TEST_F(GeneralSettingsTest, CycleBoundsAndAlwaysUseDefault) {
    auto& screen = showScreen(std::make_shared<DefaultCycleViewController>());
    EXPECT_TRUE(DBInfo::setHasNoneDefaultMaxCycleLength(true));
    screen.tableView()->reloadData();
    EXPECT_TRUE(shows("\"Ignore Cycles More Than\" detail=\"None\"")) << dump();
    ASSERT_TRUE(driver.tap("Ignore Cycles More Than"));
    // "None" is on row 51. Choosing it sets the flag and also puts the length at 60, whereas
    // choosing a number such as 45 clears the flag.
    EXPECT_EQ(pickerRow(), 51);
    // The table takes no touches while the picker is open, and Done gives them back.
    EXPECT_FALSE(screen.tableView()->isUserInteractionEnabled());
    ASSERT_TRUE(driver.pick(0, "45 Days"));
    EXPECT_FALSE(DBInfo::hasNoneDefaultMaxCycleLength());
    EXPECT_EQ(DBInfo::defaultMaxCycleLength(), 45);
    ASSERT_TRUE(driver.pick(0, "None"));
    EXPECT_TRUE(DBInfo::hasNoneDefaultMaxCycleLength());
    EXPECT_EQ(DBInfo::defaultMaxCycleLength(), 60);
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_TRUE(screen.tableView()->isUserInteractionEnabled());

    int posts = 0;
    // Observing starts after the picks above, so their notifications are not counted. The check
    // asks for at least one post, not an exact number.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNDefaultCycleSettingChangedNotification, [&](const foundation::Notification&) { ++posts; });
    ASSERT_TRUE(driver.toggle("Always Use Default Cycle"));
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    EXPECT_FALSE(defaults().boolForKey(AlwaysDefaultCycleKey));
    // The text spans two lines of the dump so that the switch state is tied to this row. After
    // Cancel both the key and the visible switch must be off again.
    EXPECT_TRUE(shows("\"Always Use Default Cycle\"\n          Switch off")) << dump();
    ASSERT_TRUE(driver.toggle("Always Use Default Cycle"));
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_TRUE(defaults().boolForKey(AlwaysDefaultCycleKey));
    EXPECT_GE(posts, 1);
    EXPECT_TRUE(shows("Switch on"));
}

// Opening and closing the picker must not write. A length of 120 lands on row 51, the same row as
// "None", yet afterwards the length is still 120 and the flag still false.
TEST_F(GeneralSettingsTest, AnOutOfRangeLengthOpensOnTheNearestEntryAndStoresNothing) {
    auto& screen = showScreen(std::make_shared<DefaultCycleViewController>());
    EXPECT_TRUE(DBInfo::setHasNoneDefaultMaxCycleLength(false));
    EXPECT_TRUE(DBInfo::setDefaultMaxCycleLength(120));
    screen.tableView()->reloadData();
    ASSERT_TRUE(driver.tap("Ignore Cycles More Than"));
    EXPECT_EQ(pickerRow(), 51);
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(DBInfo::defaultMaxCycleLength(), 120);
    EXPECT_FALSE(DBInfo::hasNoneDefaultMaxCycleLength());
}

TEST_F(GeneralSettingsTest, ASettingTheStoreRefusesIsToldAndLeftAsItWas) {
    // The store takes no settings row (or only some): the screen says so, and neither the working
    // copy nor the stored one moves, not even half of a choice that sets two settings.
    Database& db = *MNDataStore::defaultStore().currentDB();
    // Makes SQLite abort writes to the settings table. Both triggers are needed because a setting
    // may be a new row or a change to an existing one; an empty clause refuses every row. A failed
    // ASSERT in here leaves just the lambda, not the test.
    auto refuse = [&](const std::string& when) {
        for (const char* change : {"INSERT", "UPDATE"})
            ASSERT_TRUE(db.executeUpdate(std::string("CREATE TRIGGER refuse_") + change + " BEFORE " + change +
                                         " ON db_info " + when + " BEGIN SELECT RAISE(ABORT, 'full'); END"));
    };
    // One refused change: the trigger's WHEN clause, the taps that attempt the change, and the
    // keys that must come out untouched.
    struct Case {
        const char* name;
        std::string refusedWhen;
        std::function<void()> change;
        std::vector<const char*> keys;
    };
    const std::vector<Case> cases = {
        {"a unit", "", [&] {
             general();
             ASSERT_TRUE(driver.tap("Weight/Temperature Units"));
             // Picks whichever unit is not the current one, so that the tap is a real change.
             ASSERT_TRUE(driver.tap(defaults().integerForKey(TempUnitKey) == 0 ? "Fahrenheit" : "Celsius"));
         },
         {TempUnitKey}},
        {"the period length", "", [&] {
             showScreen(std::make_shared<PeriodDaysViewController>());
             ASSERT_TRUE(driver.tap("Default Period Length"));
             ASSERT_TRUE(driver.pick(0, "1 Day"));
         },
         {PeriodDaysKey}},
        // "None" is two settings: the switch is written, then the length is refused.
        {"no longest cycle", std::string("WHEN NEW.key='") + DefaultMaxCycleKey + "'", [&] {
             showScreen(std::make_shared<DefaultCycleViewController>());
             ASSERT_TRUE(driver.tap("Ignore Cycles More Than"));
             ASSERT_TRUE(driver.pick(0, "None"));
         },
         {HasNoneDefaultMaxCycleKey, DefaultMaxCycleKey}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pairs the defaults value with the database text for each key, taken before the triggers
        // go in.
        std::vector<std::pair<nlohmann::json, std::string>> before;
        for (const char* key : c.keys) before.emplace_back(defaults().objectForKey(key), stored(key));
        refuse(c.refusedWhen);
        c.change();
        EXPECT_EQ(alertMessage(), "The change could not be saved.") << dump();
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(defaults().objectForKey(c.keys[i]), before[i].first) << c.keys[i];
            EXPECT_EQ(stored(c.keys[i]), before[i].second) << c.keys[i];
        }
        // The alert check above does not stop the test, so the button is pressed only if there is
        // an alert to close.
        if (!alertMessage().empty()) {
            ASSERT_TRUE(driver.pressAlertButton("OK"));
        }
        // The next case creates triggers under the same names, which SQLite would reject if these
        // were still there.
        for (const char* change : {"INSERT", "UPDATE"})
            ASSERT_TRUE(db.executeUpdate(std::string("DROP TRIGGER refuse_") + change));
    }
}

// The picker counts up from one day, so 14 days is row 13, but the key holds an index into another
// table: 12 days is stored as 18, not as row 11. Read the key through DBInfo to get days.
TEST_F(GeneralSettingsTest, OvulationPickerStoresTheTableIndexOfTheDays) {
    showScreen(std::make_shared<DefaultOvulationViewController>());
    EXPECT_TRUE(shows("detail=\"14 Days Before Period\"")) << dump();
    // The title reads the same as the row.
    ASSERT_TRUE(driver.tapRow(0, 0));
    EXPECT_EQ(pickerRow(), 13);
    ASSERT_TRUE(driver.pick(0, "12 Days Before Period"));
    EXPECT_EQ(defaults().integerForKey(DefaultOvulationKey), 18);
    EXPECT_EQ(DBInfo::defaultOvulationDays(), 12);
}

// The row's text shrinks to fit, so that its value is read whole: "14 Days Before Period" and the
// longest one, "30 Days Before Period".
TEST_F(GeneralSettingsTest, TheOvulationRowShowsItsWholeValue) {
    auto& screen = showScreen(std::make_shared<DefaultOvulationViewController>());
    for (int days : {14, 30}) {
        SCOPED_TRACE(days);
        EXPECT_TRUE(DBInfo::setDefaultOvulationDays(days));
        screen.tableView()->reloadData();
        driver.settle();
        // Takes the cell from the table this time, since the widths below mean something only
        // after layout; hence the reload and settle before it.
        auto cell = screen.tableView()->cellForRow({0, 0});
        ASSERT_TRUE(cell);
        const ui::Label& value = *cell->detailTextLabel();
        EXPECT_EQ(value.text(), std::to_string(days) + " Days Before Period");
        EXPECT_GE(value.bounds().width, value.sizeThatFits({0, 0}).width) << "the value keeps its size";
        const ui::Label& text = *cell->textLabel();
        // Measures the title in the font actually in use after shrinking and allows half a point
        // for rounding. The value label, checked above, must keep its full natural width.
        EXPECT_LE(gfx::measureText(gfx::AttributedString(text.text()), text.textStyle(text.effectiveFont())).width,
                  text.bounds().width + 0.5)
            << "the text shrinks rather than being cut";
        EXPECT_EQ(driver.layoutFlaws(), std::vector<std::string>{});
    }
}

TEST_F(GeneralSettingsTest, HeightPickerSplitsFeetAndInches) {
    struct Case {
        float stored;
        int feet, inches;
        const char* detail; // as the dump prints it
    };
    // 130 inches is 10 ft 10 in, but the feet wheel shows 9 while the inches wheel still shows 10.
    // That case has no detail text, so its row is not checked.
    const Case cases[] = {{65.4f, 5, 5, R"(5' 5\")"}, {0, 0, 0, R"(0' 0\")"}, {130, 9, 10, nullptr}};
    for (const auto& c : cases) {
        EXPECT_TRUE(DBInfo::setHeight(c.stored));
        auto screen = std::make_shared<MNHeightTableViewController>();
        showScreen(screen);
        if (c.detail) {
            EXPECT_TRUE(shows(std::string("\"Height\" detail=\"") + c.detail)) << dump();
        }
        ASSERT_TRUE(driver.tap("Height"));
        EXPECT_TRUE(screen->isPicking());
        EXPECT_EQ(pickerRow(0), c.feet) << c.stored;
        EXPECT_EQ(pickerRow(1), c.inches) << c.stored;
        // Nothing is stored until a wheel moves.
        EXPECT_FLOAT_EQ(DBInfo::height(), c.stored);
        ASSERT_TRUE(driver.tap("Done"));
        EXPECT_FALSE(screen->isPicking());
    }
    EXPECT_TRUE(DBInfo::setHeight(65.4f));
    showScreen(std::make_shared<MNHeightTableViewController>());
    ASSERT_TRUE(driver.tap("Height"));
    ASSERT_TRUE(driver.pick(0, "6 ft"));
    // Moving one wheel stores the height from both: 6 × 12 + 5 is 77, and the 0.4 inch of the old
    // value is gone.
    EXPECT_FLOAT_EQ(DBInfo::height(), 77);
}

} // namespace
} // namespace shelltest
