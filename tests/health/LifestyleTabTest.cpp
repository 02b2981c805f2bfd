// The day-note editor's Lifestyle tab and the nutrition, water and steps screens it opens, as a
// person meets them over the home screen: the rows per locale and mode, the row texts, weight
// and temperature typed on the keypad, calories entered, cups tapped and the goal footers.

#include <cmath>

#include <gtest/gtest.h>

#include "calendar/TabbedNotesViewController.h"
#include "health/MNCalorieIntakeGoalTableViewController.h"
#include "health/MNExercisesTableViewController.h"
#include "health/MNInputNutritionTableViewController.h"
#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleViewController.h"
#include "health/MNNutritionTableViewController.h"
#include "health/MNSleepTableViewController.h"
#include "health/MNStepsGoalTableViewController.h"
#include "health/MNStepsTableViewController.h"
#include "health/MNWaterIntakeGoalTableViewController.h"
#include "health/MNWaterTableViewController.h"
#include "model/DBInfo.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "tests/health/LifestyleEditorFixture.h"
#include "tests/shell/ShellFixture.h"

using testsupport::LocalDate;

namespace {

using testsupport::ok;

// Gives the texts of the labels directly inside the view, in subview order. Hidden and empty
// labels are left out, and labels nested deeper are not looked for.
std::vector<std::string> labelsOf(ui::View& view) {
    std::vector<std::string> out;
    for (auto& sub : view.subviews())
        if (auto* label = dynamic_cast<ui::Label*>(sub.get()); label && !label->isHidden() && !label->text().empty())
            out.push_back(label->text());
    return out;
}

// Counts the notifications of one name while it lives.
class LifestylePosts {
public:
    // The observer holds this object's address, so a counter has to stay where it was built.
    explicit LifestylePosts(const std::string& name)
        : token_(foundation::NotificationCenter::defaultCenter().addObserver(
              name, [this](const foundation::Notification&) { ++count; })) {}
    int count = 0;

private:
    // Declared after count, so it is built after it and destroyed before it, and the callback
    // finds a live count to raise.
    foundation::ObserverToken token_;
};

// Shortcuts for the tests below. Those that go through editor_ or editorNav_ need openTab() first,
// since SetUp leaves both pointers empty.
class LifestyleTabTest : public lifestyletest::LifestyleEditorTest {
protected:
    // The locale is shared by the whole process. Putting it back here also covers a test that an
    // ASSERT ended early.
    ~LifestyleTabTest() override { foundation::Locale::reset(); }

    MNLifestyleViewController& openTab() { return openLifestyleTab(); }
    // The editor's own note, not a copy: what a test sets here is what the tab and the screens it
    // opens show.
    MNNote2& note() { return *editor_->lifestyleTab()->note(); }
    ui::TableView& table() { return *editor_->lifestyleTab()->tableView(); }
    // Reloads and lays out first, so a note changed directly in the test is taken up. The cell
    // comes from the data source, so the row need not be scrolled into view.
    std::shared_ptr<ui::TableViewCell> cell(int section, int row) {
        table().reloadData();
        ui::View::layoutAllWindows();
        return table().dataSource()->cellForRow(table(), {section, row});
    }
    // The top of the editor's navigation stack. A screen presented over it, such as the calorie
    // editor, is not found this way; driver.visibleViewController() finds that one.
    ui::ViewController* top() const { return editorNav_->topViewController(); }
    // Counts calls that match the event's whole text. The client's log goes on growing, so the
    // numbers expected later in a test include the earlier events.
    static int logged(const std::string& event, analytics::AnalyticsClient& client = analytics::AnalyticsClient::first()) {
        int n = 0;
        for (const std::string& c : client.calls()) n += c == "logEvent " + event;
        return n;
    }
    static MNPill savedPill(const std::string& name) {
        MNPill pill;
        pill.setName(name);
        pill.setImage_name(name);
        EXPECT_TRUE(pill.save());
        return pill;
    }
    // Type 1 is an entry typed by hand, 2 one from the Health App and 3 one from Fitbit, as the
    // list's row texts show.
    static MNNutritionNote nutrition(std::uint64_t type, float calories) {
        MNNutritionNote n;
        n.setType(type);
        n.setCalories(calories);
        return n;
    }

};

// ---- Sections -----------------------------------------------------------------------------------

TEST_F(LifestyleTabTest, SectionsFollowTheLocaleAndTheMode) {
    // This one pill gives the Pill section the two rows expected in each case below.
    savedPill("Folic acid");
    struct Case {
        const char* locale;
        bool ttc;
        std::vector<std::string> headers;
        std::vector<int> rows;
    };
    // Leaving English takes one row from Lifestyle and one from Fertility. TTC mode drops the
    // Fertility section, which moves Pill from index 2 to index 1. The TTC case stands last
    // because the notification checks after the loop rely on that mode.
    const Case cases[] = {
        {"en_US", false, {"Lifestyle", "Fertility", "Pill"}, {6, 3, 2}},
        {"de_DE", false, {"Lifestyle", "Fertility", "Pill"}, {5, 2, 2}},
        {"en_US", true, {"Lifestyle", "Pill"}, {6, 2}},
    };
    // One tab serves all the cases, so they also show that it can change its sections while open.
    MNLifestyleViewController& tab = openTab();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.ttc ? " ttc" : ""));
        foundation::Locale::setCurrentIdentifier(c.locale);
        tab.setTtcMode(c.ttc);
        tab.updateUI();
        // Stops the test on a wrong number of sections, as the loop below indexes headers and rows
        // by section.
        ASSERT_EQ(table().numberOfSections(), static_cast<int>(c.headers.size()));
        for (int s = 0; s < table().numberOfSections(); ++s) {
            EXPECT_EQ(tab.titleForHeader(table(), s), c.headers[static_cast<std::size_t>(s)]);
            EXPECT_EQ(table().numberOfRows(s), c.rows[static_cast<std::size_t>(s)]);
        }
    }
    // In TTC mode a pill update reloads the pill section, which is now the second.
    const std::size_t before = table().updates().size();
    foundation::NotificationCenter::defaultCenter().post(MNPillDidUpdate);
    ASSERT_GT(table().updates().size(), before);
    EXPECT_EQ(table().updates().back().kind, "reloadSections");
    EXPECT_EQ(table().updates().back().sections, std::vector<int>{1});

    // Every lifestyle change reloads the Lifestyle section.
    for (const char* name : {MNCalorieCalculatorActivatedNotification, MNExerciseNoteChangedNotification,
                             MNNutritionNoteChangedNotification, MNSleepNoteChangedNotification,
                             MNWaterNoteChangedNotification, MNWaterUnitChangedNotification}) {
        SCOPED_TRACE(name);
        const std::size_t count = table().updates().size();
        foundation::NotificationCenter::defaultCenter().post(name);
        // Exactly one more update: a post reloads section 0 once and touches nothing else in the
        // table.
        ASSERT_EQ(table().updates().size(), count + 1);
        EXPECT_EQ(table().updates().back().sections, std::vector<int>{0});
    }

    // Without English, the fifth Lifestyle row is Sleep.
    foundation::Locale::setCurrentIdentifier("de_DE");
    tab.setTtcMode(false);
    tab.updateUI();
    // Index 4 here, where the English table has Sleep at index 5.
    ASSERT_TRUE(ok(driver.tapRow(0, 4)));
    EXPECT_TRUE(dynamic_cast<MNSleepTableViewController*>(top()));
}

TEST_F(LifestyleTabTest, RowsAreReachedByTheirText) {
    struct Case {
        const char* row;
        std::function<bool(ui::ViewController*)> opened;
    };
    // Every entry tests the type of the screen on top, as a tap can succeed and still open the
    // wrong one.
    const Case cases[] = {
        {"Steps", [](ui::ViewController* v) { return dynamic_cast<MNStepsTableViewController*>(v) != nullptr; }},
        {"Exercise", [](ui::ViewController* v) { return dynamic_cast<MNExercisesTableViewController*>(v) != nullptr; }},
        {"Nutrition", [](ui::ViewController* v) { return dynamic_cast<MNNutritionTableViewController*>(v) != nullptr; }},
        {"Water", [](ui::ViewController* v) { return dynamic_cast<MNWaterTableViewController*>(v) != nullptr; }},
        {"Sleep", [](ui::ViewController* v) { return dynamic_cast<MNSleepTableViewController*>(v) != nullptr; }},
        // The header shows the same text; the row wins.
        {"Fertility", [](ui::ViewController* v) { return dynamic_cast<CervicalMucusViewController*>(v) != nullptr; }},
    };
    MNLifestyleViewController& tab = openTab();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The tap and the way back are asserted, since a failure of either would leave the next
        // case on the wrong screen.
        ASSERT_TRUE(ok(driver.tap(c.row)));
        EXPECT_TRUE(c.opened(top()));
        ASSERT_TRUE(ok(driver.back()));
    }
    // Each day screen works on the editor's own note.
    tab.loadWaterVC();
    driver.settle();
    // Compared by address: an equal copy would not do, because a cup tapped there has to reach the
    // note that the editor saves.
    EXPECT_EQ(dynamic_cast<MNWaterTableViewController*>(top())->note(), &note());
}

TEST_F(LifestyleTabTest, PillSwitchesAndRemovedPillsLeaveTheNote) {
    const MNPill pill = savedPill("Folic acid");
    MNLifestyleViewController& tab = openTab();
    tab.reloadPillsSection();
    // The note starts with the pill, so the first toggle takes it out and the second puts it back.
    // That also leaves it there for the removal check at the end.
    note().addPill(pill);
    tab.updateUI();
    ASSERT_TRUE(ok(driver.toggle("Folic acid")));
    EXPECT_FALSE(note().hasPill(pill));
    ASSERT_TRUE(ok(driver.toggle("Folic acid")));
    EXPECT_TRUE(note().hasPill(pill));

    // The pill itself stays stored; the notification with its key is enough for the tab to take it
    // out of the note.
    foundation::NotificationCenter::defaultCenter().post(MNPillDidRemove, {{"pillIDKey", pill.primaryKey()}});
    EXPECT_FALSE(note().hasPill(pill));
}

// ---- Row texts ----------------------------------------------------------------------------------

TEST_F(LifestyleTabTest, RowTextsOfTheDayTotals) {
    MNLifestyleViewController& tab = openTab();
    // Sleep starts on 1 April at 23:00:00. An end of 0 is midnight, giving 1:00 hour, and 63000 is
    // 06:30:00, giving 7:30.
    auto sleepOf = [](TimeKey end) {
        MNSleepNote s;
        s.setType(1);
        s.setStartYYYYMMDD(20180401);
        s.setStartHHMMSS(230000);
        s.setEndYYYYMMDD(20180402);
        s.setEndHHMMSS(end);
        return s;
    };
    auto exerciseOf = [](float calories) {
        MNExerciseNote e;
        e.setType(0);
        e.setCalories(calories);
        return e;
    };
    struct Case {
        const char* what;
        std::function<void(MNNote2&)> set;
        int row;
        std::string value;
    };
    // The cases run in order on one note, so each sets what it needs. Calories add up over the
    // types, 1000 + 850 = 1850. The 480 ml for 20 fl oz fits two whole cups of 240 ml, with the
    // half cup over not counted. The case after it puts the unit back to fl oz.
    const Case cases[] = {
        {"one hour of sleep", [&](MNNote2& n) { n.setSleeps({sleepOf(0)}); }, 5, "1:00 Hour"},
        {"7:30 of sleep", [&](MNNote2& n) { n.setSleeps({sleepOf(63000)}); }, 5, "7:30 Hours"},
        {"1850 calories", [&](MNNote2& n) { n.setNutritions({nutrition(1, 1000), nutrition(2, 850)}); }, 3, "1850 Calories"},
        {"20 fl oz in ml", [&](MNNote2& n) { EXPECT_TRUE(DBInfo::setWaterIntakeUnit(1)); n.setWaterAmount(20); }, 4, "480 ml"},
        {"20 fl oz", [&](MNNote2& n) { EXPECT_TRUE(DBInfo::setWaterIntakeUnit(0)); n.setWaterAmount(20); }, 4, "20 fl oz"},
        {"no nutrition", [&](MNNote2& n) { n.setNutritions({}); }, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(note());
        EXPECT_EQ(cell(0, c.row)->detailTextLabel()->text(), c.value);
    }

    struct TwoLines {
        const char* what;
        std::function<void(MNNote2&)> set;
        int row;
        double height;
        std::vector<std::string> values;
    };
    // Entries of different types are added: 8000 + 42 steps and 3.0 + 0.4 miles. Calories are
    // shown whole, and the word follows the number shown: 1.2 reads "1 Calorie", 0.4 reads "0
    // Calories". A row with values is 54 high, an empty one 44.
    const TwoLines twoLines[] = {
        {"steps", [](MNNote2& n) { n.setSteps({MNStepNote::initWithType(2, 8000, 3.0f), MNStepNote::initWithType(3, 42, 0.4f)}); },
         1, 54, {"8042 Steps", "3.4 Miles"}},
        {"no steps", [](MNNote2& n) { n.setSteps({}); }, 1, 44, {}},
        {"0.4 kcal burned", [&](MNNote2& n) { n.setExercises({exerciseOf(0.4f)}); }, 2, 54, {"Unknown", "0 Calories Burned"}},
        {"1.2 kcal burned", [&](MNNote2& n) { n.setExercises({exerciseOf(1.2f)}); }, 2, 54, {"Unknown", "1 Calorie Burned"}},
        {"no exercise", [](MNNote2& n) { n.setExercises({}); }, 2, 44, {}},
    };
    for (const TwoLines& c : twoLines) {
        SCOPED_TRACE(c.what);
        c.set(note());
        auto row = cell(0, c.row);
        // The height comes from the tab and the labels from the cell, so both are checked: if they
        // disagreed, the second line would be cut off or leave a gap.
        EXPECT_EQ(tab.heightForRow(table(), {0, c.row}), c.height);
        // The title, then the values shown.
        std::vector<std::string> expected{c.row == 1 ? "Steps" : "Exercise"};
        // The comparison covers the order too, as labelsOf keeps that of the subviews.
        expected.insert(expected.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(labelsOf(row->contentView()), expected);
    }
    // The distance line is the grey one.
    note().setSteps({MNStepNote::initWithType(2, 8042, 3.4f)});
    auto steps = cell(0, 1);
    for (auto& sub : steps->contentView().subviews())
        if (auto* label = dynamic_cast<ui::Label*>(sub.get()); label && label->text() == "3.4 Miles") {
            EXPECT_EQ(label->textColor().describe(), ui::Color::gray().describe());
        }
}

// ---- Keypad -------------------------------------------------------------------------------------

TEST_F(LifestyleTabTest, WeightAndTemperatureTypedOnTheKeypad) {
    // Set before the tab opens, so that the row is titled in kg and can be tapped by that text.
    foundation::UserDefaults::standard().setInteger(WeightUnitKey, 1);
    MNLifestyleViewController& tab = openTab();
    ASSERT_TRUE(ok(driver.tap("Weight (kg)")));
    ASSERT_TRUE(tab.numericKeyboardView());
    // While the keypad is up the rows take no taps.
    driver.tapRow(0, 3);
    // The result of the tap is not looked at, since it is meant to do nothing; what counts is that
    // Nutrition was not pushed.
    EXPECT_EQ(top(), editor_.get());
    ASSERT_TRUE(ok(driver.tap("6")));
    ASSERT_TRUE(ok(driver.tap("0")));
    ASSERT_TRUE(ok(driver.tap("Done")));
    // The note keeps pounds whatever unit is shown: 60 kg × 2.20462 is about 132.277.
    EXPECT_NEAR(note().weight(), 132.2773, 0.001);
    EXPECT_EQ(logged("add_weight"), 1);
    EXPECT_EQ(logged("add_weight", analytics::AnalyticsClient::second()), 1);
    // Done has to undo the block on row taps seen above, or the tab would stay dead after its
    // first keypad.
    EXPECT_TRUE(table().isUserInteractionEnabled());
    EXPECT_EQ(cell(0, 0)->detailTextLabel()->text(), "60.0");

    // Nothing typed, or 0, clears the weight.
    for (const char* typed : {"", "0"}) {
        SCOPED_TRACE(typed);
        // Set again for each case, so that the 0 found afterwards comes from this Done and not
        // from the case before.
        note().setWeight(150);
        tab.updateUI();
        ASSERT_TRUE(ok(driver.tap("Weight (kg)")));
        // Opening the keypad on a stored weight prefills it, here with about 68 kg. Six backspaces
        // are meant to empty it, and further ones on an empty value change nothing.
        for (int i = 0; i < 6; ++i) tab.numericKeyboardView()->typeBackspace();
        if (*typed) tab.numericKeyboardView()->typeDigit(0);
        ASSERT_TRUE(ok(driver.tap("Done")));
        EXPECT_EQ(note().weight(), 0);
    }

    foundation::UserDefaults::standard().setInteger(TempUnitKey, 1);
    // The note keeps Celsius while the keypad works in Fahrenheit: 36.5 × 9 / 5 + 32 = 97.70.
    note().setTemperature(36.5f);
    tab.updateUI();
    ASSERT_TRUE(ok(driver.tap("Temperature (°F)")));
    ASSERT_TRUE(tab.numericKeyboardView());
    EXPECT_EQ(tab.numericKeyboardView()->stringValue(), "97.70");
    ASSERT_TRUE(ok(driver.tap("Done")));
    // Done on an untouched value converts it there and back, which must not shift the temperature.
    // It is logged like a typed one.
    EXPECT_NEAR(note().temperature(), 36.5, 0.001);
    EXPECT_EQ(logged("add_temp"), 1);
    EXPECT_EQ(logged("add_temp", analytics::AnalyticsClient::second()), 1);
}

// After the keypad, the rows are where they were: none is left half under the tab header, and
// the table shows no space scrolled past its end.
TEST_F(LifestyleTabTest, AfterTheKeypadNoRowStaysUnderTheTabHeader) {
    MNLifestyleViewController& tab = openTab();
    // Temperature comes round again after Weight, so a scroll position left over from an earlier
    // keypad would show in a later pass.
    for (const char* row : {"Temperature (°F)", "Weight (lbs)", "Temperature (°F)"}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(ok(driver.tap(row)));
        ASSERT_TRUE(tab.numericKeyboardView());
        ASSERT_TRUE(ok(driver.tap("9")));
        ASSERT_TRUE(ok(driver.tap("Done")));
        // The keypad's departure has to finish before the scroll position is read.
        driver.settle();
        EXPECT_EQ(tab.numericKeyboardView(), nullptr);
        EXPECT_GE(table().contentOffset().y, table().minContentOffset().y);
        EXPECT_LE(table().contentOffset().y, table().maxContentOffset().y) << "scrolled past the end";
        // Compared with an empty list rather than counted, so that a failure prints the flaws
        // themselves.
        EXPECT_EQ(driver.layoutFlaws(), std::vector<std::string>{});
    }
}

// ---- Nutrition ----------------------------------------------------------------------------------

TEST_F(LifestyleTabTest, NutritionListRows) {
    // Stored before the screen opens, as the footer takes its goal from there.
    EXPECT_TRUE(DBInfo::setCalorieIntakeGoal(2000));
    openTab();
    ASSERT_TRUE(ok(driver.tap("Nutrition")));
    auto& list = *dynamic_cast<MNNutritionTableViewController*>(top());
    ui::TableView& t = *list.tableView();
    // Joins the title and the detail with a bar, so an empty detail is checked as well: "Input
    // Calories|".
    auto text = [&](int s, int r) {
        auto c = t.dataSource()->cellForRow(t, {s, r});
        return c->textLabel()->text() + "|" + c->detailTextLabel()->text();
    };
    EXPECT_EQ(text(0, 0), "Calories Consumed|0");
    // Without entries the second section still has these two rows, one to add a meal and one
    // leading to the import sources.
    ASSERT_EQ(t.numberOfRows(1), 2);
    EXPECT_EQ(text(1, 0), "Input Calories|");
    EXPECT_EQ(text(1, 1), "Other Sources:|");
    EXPECT_EQ(list.footerLabel()->text(), "Goal: 2000 Cal >");

    // The five entries take rows 0 to 4 in the note's order. They cover 0, 1 and 2, as only 1
    // takes the singular, and both imported types, whose source is named in the detail.
    note().setNutritions({nutrition(1, 1), nutrition(1, 0), nutrition(1, 2), nutrition(2, 300), nutrition(3, 400)});
    t.reloadData();
    const std::string expected[] = {"1 Calorie|", "0 Calories|", "2 Calories|", "300 Calories|Health App", "400 Calories|Fitbit"};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(text(1, r), expected[r]);
    // The total counts typed and imported entries alike: 1 + 0 + 2 + 300 + 400 = 703.
    EXPECT_EQ(text(0, 0), "Calories Consumed|703");
    // Imported entries show no disclosure and open nothing.
    for (int r : {3, 4}) {
        EXPECT_EQ(t.dataSource()->cellForRow(t, {1, r})->accessoryType(), ui::TableViewCellAccessory::None);
        driver.tapRow(1, r);
        EXPECT_FALSE(list.presentedViewController());
    }
    // The same tap on a typed entry does open the editor, so the imported rows above stayed closed
    // because of their type.
    ASSERT_TRUE(ok(driver.tapRow(1, 0)));
    EXPECT_TRUE(list.presentedViewController());
}

TEST_F(LifestyleTabTest, CalorieEditorAddsChangesAndRemoves) {
    openTab();
    ASSERT_TRUE(ok(driver.tap("Nutrition")));
    auto* list = dynamic_cast<MNNutritionTableViewController*>(top());
    // Whether the editor was gone when the change was announced.
    std::vector<bool> dismissedAtPost;
    // The observer lasts as long as this token, so the token is kept to the end of the test.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNNutritionNoteChangedNotification,
        [&](const foundation::Notification&) { dismissedAtPost.push_back(list->presentedViewController() == nullptr); });

    // Looks up the editor on each call and gives false when another screen is in front, so no
    // pointer to a dismissed editor is kept.
    auto doneEnabled = [&] {
        auto* editor = dynamic_cast<MNInputNutritionTableViewController*>(driver.visibleViewController());
        return editor && editor->navigationItem().rightBarButtonItem()->isEnabled();
    };
    ASSERT_TRUE(ok(driver.tap("Input Calories")));
    EXPECT_FALSE(doneEnabled());
    // A typed 0 counts as input when adding. Done follows after a delay: still off at 0.2 s, on at
    // 0.4 s.
    ASSERT_TRUE(ok(driver.type("0")));
    advance(0.2);
    EXPECT_FALSE(doneEnabled());
    advance(0.2);
    EXPECT_TRUE(doneEnabled());
    ASSERT_TRUE(ok(driver.tap("Done")));
    ASSERT_EQ(note().nutritions().size(), 1u);
    EXPECT_EQ(note().nutritions()[0].calories(), 0);
    EXPECT_EQ(note().nutritions()[0].type(), 1u);
    EXPECT_EQ(logged("add_nutrition"), 1);
    // The editor is dismissed before the change is announced, so listeners find the list
    // uncovered.
    EXPECT_EQ(dismissedAtPost, std::vector<bool>{true});

    // Editing: a value replaces the calories; 0 removes the entry.
    struct Case {
        const char* typed;
        std::size_t entries;
        float calories;
    };
    // The cases run in order on the one entry left from above, so 0, which removes it, has to come
    // last. The long number is held at the largest signed 64-bit integer, about 9.223372e18,
    // instead of overflowing.
    const Case cases[] = {{"250", 1, 250}, {"99999999999999999999999", 1, 9.223372e18f}, {"0", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(ok(driver.tapRow(1, 0)));
        auto* editor = dynamic_cast<MNInputNutritionTableViewController*>(driver.visibleViewController());
        ASSERT_TRUE(editor);
        // More backspaces than the longest earlier value has digits, so the new number does not
        // join the old one.
        for (int i = 0; i < 30; ++i) driver.type("\b");
        ASSERT_TRUE(ok(driver.type(c.typed)));
        // Gives Done the time to become enabled after the typing.
        advance(0.4);
        ASSERT_TRUE(ok(driver.tap("Done")));
        ASSERT_EQ(note().nutritions().size(), c.entries);
        if (c.entries) {
            EXPECT_FLOAT_EQ(note().nutritions()[0].calories(), c.calories);
        }
    }
    // Changing and removing entries are not logged; the one event is still that of the first meal.
    EXPECT_EQ(logged("add_nutrition"), 1);

    // Cancel changes nothing and announces nothing.
    const std::size_t posts = dismissedAtPost.size();
    ASSERT_TRUE(ok(driver.tap("Input Calories")));
    ASSERT_TRUE(ok(driver.type("12")));
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    EXPECT_TRUE(note().nutritions().empty());
    EXPECT_EQ(dismissedAtPost.size(), posts);
}

// ---- Water --------------------------------------------------------------------------------------

TEST_F(LifestyleTabTest, WaterCupsGridAndTaps) {
    EXPECT_TRUE(DBInfo::setWaterIntakeGoalInCups(8));
    EXPECT_TRUE(DBInfo::setWaterIntakeUnit(0));
    openTab();
    // Three full cups of 8 fl oz, set before the Water screen opens.
    note().setWaterAmount(24);
    ASSERT_TRUE(ok(driver.tap("Water")));
    auto& water = *dynamic_cast<MNWaterTableViewController*>(top());
    // Collects the frames of the buttons in the container, in subview order, and skips its other
    // subviews.
    auto cups = [&] {
        std::vector<ui::Rect> frames;
        for (auto& sub : water.cupsContainerView()->subviews())
            if (dynamic_cast<ui::Button*>(sub.get())) frames.push_back(sub->frame());
        return frames;
    };
    // Three columns 100 apart starting at 37, and rows 75 apart. Eight cups fill two rows and
    // leave two cups in the third.
    const std::vector<ui::Rect> expected = {{37, 0, 90, 37},  {137, 0, 90, 37},  {237, 0, 90, 37},
                                            {37, 75, 90, 37}, {137, 75, 90, 37}, {237, 75, 90, 37},
                                            {37, 150, 90, 37}, {137, 150, 90, 37}};
    EXPECT_EQ(cups(), expected);
    EXPECT_EQ(water.footerLabel()->text(), "Goal: 64 fl oz >");
    auto colourOf = [&](const std::string& label) { return driver.find(label)->backgroundColor().describe(); };
    EXPECT_EQ(colourOf("Cup 3"), ui::Color::lightGray().describe());
    EXPECT_EQ(colourOf("Cup 4"), ui::Color::whiteColor().describe());

    // A finger down shows the other colour, dragged away the cup's own; lifted outside selects
    // nothing.
    {
        auto cup = driver.find("Cup 4");
        // The touches are sent to the application and not to the cup, so the cup's rectangle is
        // first converted out of its own coordinates.
        ui::Rect r = cup->convert(cup->bounds(), nullptr);
        auto& application = ui::Application::shared();
        application.sendTouch(ui::TouchPhase::Began, r.center());
        EXPECT_EQ(colourOf("Cup 4"), ui::Color::lightGray().describe());
        application.sendTouch(ui::TouchPhase::Moved, {r.center().x, r.maxY() + 120});
        EXPECT_EQ(colourOf("Cup 4"), ui::Color::whiteColor().describe());
        application.sendTouch(ui::TouchPhase::Ended, {r.center().x, r.maxY() + 120});
        driver.settle();
        // Neither the amount nor the mark of a selection may change, as that mark decides whether
        // leaving the screen logs "add_water".
        EXPECT_EQ(note().waterAmount(), 24);
        EXPECT_FALSE(water.hasSelectedWater());
    }

    // Counting starts after the dragged touch, so the three posts expected below are those of the
    // three taps.
    LifestylePosts changed(MNWaterNoteChangedNotification);
    struct Step {
        const char* cup;
        std::int64_t amount;
        bool entry;
    };
    // Tapping a full cup empties it and those after it; tapping an empty one fills up to and
    // including it. From 24 fl oz, Cup 2 leaves one cup, 8. Cup 1 then leaves 0, and the note has
    // no water entry at all. Cup 5 fills five, 40.
    const Step steps[] = {{"Cup 2", 8, true}, {"Cup 1", 0, false}, {"Cup 5", 40, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.cup);
        ASSERT_TRUE(ok(driver.tap(s.cup)));
        EXPECT_EQ(note().waterAmount(), s.amount);
        EXPECT_EQ(!note().waters().empty(), s.entry);
    }
    // Emptying the last cup is announced like the other changes.
    EXPECT_EQ(changed.count, 3);
    EXPECT_EQ(colourOf("Cup 5"), ui::Color::lightGray().describe());
    EXPECT_EQ(colourOf("Cup 6"), ui::Color::whiteColor().describe());
    EXPECT_EQ(water.tableView()->dataSource()->cellForRow(*water.tableView(), {0, 0})->detailTextLabel()->text(), "40 fl oz");

    // "add_water" at every disappearance after a selection: the goal screen, then leaving.
    ASSERT_TRUE(ok(driver.tap("Goal: 64 fl oz >")));
    EXPECT_TRUE(dynamic_cast<MNWaterIntakeGoalTableViewController*>(top()));
    EXPECT_EQ(logged("add_water"), 1);
    // Unit and goal change while the goal screen covers this one, so the checks after going back
    // show that the footer and the cups are built again on return.
    EXPECT_TRUE(DBInfo::setWaterIntakeUnit(1));
    EXPECT_TRUE(DBInfo::setWaterIntakeGoalInCups(0));
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_EQ(water.footerLabel()->text(), "Goal: 0 ml >");
    EXPECT_TRUE(cups().empty());
    // Changed with the Water screen in front, which does not follow at once: the next tap still
    // finds the footer by its old text.
    EXPECT_TRUE(DBInfo::setWaterIntakeGoalInCups(8));
    ASSERT_TRUE(ok(driver.tap("Goal: 0 ml >")));
    EXPECT_EQ(logged("add_water"), 2);
    ASSERT_TRUE(ok(driver.back()));
    // 8 cups × 240 ml = 1920 ml.
    EXPECT_EQ(water.footerLabel()->text(), "Goal: 1920 ml >");
    EXPECT_EQ(cups().size(), 8u);
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_EQ(logged("add_water"), 3);
    // The tab shows the same water in the new unit: 40 fl oz are five cups, 5 × 240 = 1200 ml.
    EXPECT_EQ(cell(0, 4)->detailTextLabel()->text(), "1200 ml");
}

// ---- Steps and goal footers ---------------------------------------------------------------------

TEST_F(LifestyleTabTest, StepsScreenRows) {
    openTab();
    ASSERT_TRUE(ok(driver.tap("Steps")));
    auto& steps = *dynamic_cast<MNStepsTableViewController*>(top());
    ui::TableView& t = *steps.tableView();
    auto text = [&](int s, int r) {
        auto c = t.dataSource()->cellForRow(t, {s, r});
        return c->textLabel()->text() + "|" + c->detailTextLabel()->text();
    };
    EXPECT_EQ(text(0, 0), "Steps|0");
    EXPECT_EQ(text(0, 1), "Distance|0.0 Miles");
    EXPECT_EQ(text(1, 0), "Other Sources:|");
    // One entry of exactly one step and one mile for the singular, and one with 1.25 miles for the
    // rounding.
    note().setSteps({MNStepNote::initWithType(2, 1, 1.0f), MNStepNote::initWithType(3, 2500, 1.25f)});
    t.reloadData();
    // The total adds both sources, 1 + 2500.
    EXPECT_EQ(text(0, 0), "Steps|2501");
    EXPECT_EQ(text(1, 0), "1 Step (1.0 Mile)|Health App");
    // The distance keeps one decimal, so 1.25 shows as 1.2 and not as 1.3.
    EXPECT_EQ(text(1, 1), "2500 Steps (1.2 Miles)|Fitbit");
}

TEST_F(LifestyleTabTest, EachGoalFooterPushesItsGoalScreen) {
    struct Case {
        const char* row;
        const char* footer;
        std::function<bool(ui::ViewController*)> isGoal;
    };
    const Case cases[] = {
        {"Nutrition", "Goal: 2000 Cal >",
         [](ui::ViewController* v) { return dynamic_cast<MNCalorieIntakeGoalTableViewController*>(v) != nullptr; }},
        {"Water", "Goal: 64 fl oz >",
         [](ui::ViewController* v) { return dynamic_cast<MNWaterIntakeGoalTableViewController*>(v) != nullptr; }},
        {"Steps", "Goal: 5000 Steps >",
         [](ui::ViewController* v) { return dynamic_cast<MNStepsGoalTableViewController*>(v) != nullptr; }},
    };
    // The goals are stored before the tab opens because the rows are tapped by the exact footer
    // text. Water is set in cups and shown in ounces, 8 × 8 = 64.
    EXPECT_TRUE(DBInfo::setCalorieIntakeGoal(2000));
    EXPECT_TRUE(DBInfo::setWaterIntakeGoalInCups(8));
    EXPECT_TRUE(DBInfo::setWaterIntakeUnit(0));
    EXPECT_TRUE(DBInfo::setStepsGoal(5000));
    openTab();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(ok(driver.tap(c.row)));
        ASSERT_TRUE(ok(driver.tap(c.footer)));
        EXPECT_TRUE(c.isGoal(top()));
        // Two steps back, from the goal screen to the day's screen and from there to the tab,
        // where the next case looks for its row.
        ASSERT_TRUE(ok(driver.back()));
        ASSERT_TRUE(ok(driver.back()));
    }
}

} // namespace
