// The goal screens: the sleep goal's panel, and the steps and calorie goals typed on the number
// pad and stored only when their screen is popped.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "health/MNCalorieIntakeGoalTableViewController.h"
#include "health/MNLifestyleNotifications.h"
#include "health/MNSleepGoalTableViewController.h"
#include "health/MNStepsGoalTableViewController.h"
#include "health/MNWaterIntakeGoalTableViewController.h"
#include "health/MNWeightGoalTableViewController.h"
#include "model/DBInfo.h"
#include "model/MNDataStore.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "views/MNHeaderBodyTableViewCell.h"
#include "views/MNNumericKeyboardView.h"
#include "views/MNValuePickerView.h"
#include "tests/support/UITest.h"

namespace {

// Puts a goal into the settings, pushes a real screen on a navigation stack, works it through the
// driver or its controls, and reads the result back from the cell, from DBInfo and from
// UserDefaults. push() replaces the stack and window on each call, so a test can open several
// screens in turn against the same settings. The data store is shared by the whole process, so it
// is reset before and after each test. The run loop is turned after an action, before its effects
// are checked.
class GoalScreensTest : public testsupport::UITest {
protected:
    // The goals are settings rows: they need the store.
    GoalScreensTest() {
        MNDataStore::resetForTesting();
        RegisterDefaultSettings();
        // EXPECT is used here because the ASSERT macros return from the function, which a
        // constructor does not allow. The account comes first, then the migration.
        EXPECT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
        EXPECT_TRUE(MNDataStore::defaultStore().migrateDB());
    }
    ~GoalScreensTest() override { MNDataStore::resetForTesting(); }

    // The screen pushed over a root screen, loaded.
    template <class T>
    std::shared_ptr<T> push() {
        // The plain root screen gives the tested screen something to be popped back to, which the
        // tests of typed goals depend on.
        nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::TableViewController>());
        window = show(nav);
        auto screen = std::make_shared<T>();
        nav->pushViewController(screen, false);
        // Callers read cells and fields at once, so the run loop is turned before the screen is
        // handed over.
        runLoop();
        return screen;
    }
    // Looks at the direct subviews of host only and gives nullptr if none is a panel. The pointer
    // is borrowed from the view tree, so it must not be used once the panel has been removed.
    MNValuePickerView* panel(ui::View& host) {
        for (const auto& view : host.subviews())
            if (auto* picker = dynamic_cast<MNValuePickerView*>(view.get())) return picker;
        return nullptr;
    }
    // A missing cell gives "?", so a failed lookup shows up as a text mismatch in the caller and
    // not as a null dereference.
    std::string rowValue(ui::TableViewController& screen) {
        auto cell = screen.tableView()->cellForRow({0, 0});
        return cell ? cell->detailTextLabel()->text() : "?";
    }

    // Kept as members so that the stack and its window outlive push(), and so that tests can pop
    // or cover the screen themselves.
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(GoalScreensTest, TheSleepGoalPanel) {
    const struct {
        const char* what;
        std::int64_t storedHours;
        const char* shown;
        // Row r stands for r + 1 hours, so 8 hours opens at row 7. A stored value beyond the 24
        // rows opens at the nearest end, 30 at row 23 and 0 at row 0, while the cell goes on
        // showing the stored number.
        int openRow;
    } cases[] = {
        {"the registered 8 hours", 8, "8 Hours", 7},
        {"one hour", 1, "1 Hour", 0},
        {"30 hours from restored data", 30, "30 Hours", 23},
        {"none", 0, "0 Hours", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(DBInfo::setSleepGoalHours(c.storedHours));
        auto screen = push<MNSleepGoalTableViewController>();
        EXPECT_EQ(screen->title(), "");
        EXPECT_EQ(rowValue(*screen), c.shown);
        ASSERT_TRUE(driver.tapRow(0, 0));
        runLoop();
        auto* picker = panel(*screen->view());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->context(), "sleepGoal");
        ASSERT_EQ(picker->values()[0].size(), 24u);
        EXPECT_EQ(picker->values()[0][0], "1 Hour");
        EXPECT_EQ(picker->values()[0][23], "24 Hours");
        EXPECT_EQ(picker->pickerView().selectedRow(0), c.openRow);
        EXPECT_TRUE(screen->isPicking());
        EXPECT_FALSE(screen->tableView()->isScrollEnabled());
        // Nothing is stored until a row is picked; a second tap opens nothing.
        EXPECT_EQ(DBInfo::sleepGoalHours(), c.storedHours);
        ASSERT_TRUE(driver.tapRow(0, 0));
        runLoop();
        int panels = 0;
        // The comparison adds 1 for each panel and 0 for other views. panel() would not do here,
        // as it stops at the first one it finds.
        for (const auto& view : screen->view()->subviews()) panels += dynamic_cast<MNValuePickerView*>(view.get()) != nullptr;
        EXPECT_EQ(panels, 1);

        ASSERT_TRUE(driver.pick(0, "7 Hours"));
        runLoop();
        EXPECT_EQ(DBInfo::sleepGoalHours(), 7);
        // DBInfo takes and gives hours, but the setting holds seconds: 7 * 3600 = 25200.
        EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("SleepGoalKey"), 25200);
        EXPECT_EQ(rowValue(*screen), "7 Hours");
        ASSERT_TRUE(driver.tap("Done"));
        runLoop();
        EXPECT_FALSE(screen->isPicking());
        EXPECT_TRUE(screen->tableView()->isScrollEnabled());
    }
}

// Each block pushes a new screen that reads the setting afresh, so the "2500" shown in the second
// block is what the pop in the first one stored.
TEST_F(GoalScreensTest, TypedGoalsAreStoredWhenPopped) {
    // Steps: "2500" stores 2,500 when popped; a screen pushed over it stores nothing.
    {
        auto screen = push<MNStepsGoalTableViewController>();
        auto& field = screen->valueTextField();
        // Nothing has been stored yet in this test, so 5000 comes from the settings registered by
        // the fixture.
        EXPECT_EQ(field.text(), "5000");
        EXPECT_EQ(field.keyboardType(), ui::KeyboardType::NumberPad);
        EXPECT_EQ(field.frame().width, 180);
        EXPECT_EQ(field.frame().height, 21);
        EXPECT_EQ(field.textAlignment(), ui::TextAlignment::Right);
        // The field covers the middle of the row: a tap beside it selects the row.
        screen->didSelectRow(*screen->tableView(), {0, 0});
        EXPECT_TRUE(field.isFirstResponder());
        field.setText("2500");
        nav->pushViewController(std::make_shared<ui::TableViewController>(), false);
        runLoop();
        EXPECT_EQ(DBInfo::stepsGoal(), 5000) << "covered, not popped";
        // The first pop only takes away the covering screen. The second pops the goal screen
        // itself, and that is the one that stores.
        nav->popViewController(false);
        nav->popViewController(false);
        runLoop();
        EXPECT_EQ(DBInfo::stepsGoal(), 2500);
    }
    {
        auto screen = push<MNStepsGoalTableViewController>();
        EXPECT_EQ(screen->valueTextField().text(), "2500");
        screen->valueTextField().setText("");
        nav->popViewController(false);
        runLoop();
        EXPECT_EQ(DBInfo::stepsGoal(), 0) << "no check: empty is 0";
    }
    // Calories.
    {
        auto screen = push<MNCalorieIntakeGoalTableViewController>();
        EXPECT_EQ(screen->valueTextField().text(), "2000");
        EXPECT_EQ(screen->valueTextField().frame().width, 100);
        screen->valueTextField().setText("1850");
        nav->popViewController(false);
        runLoop();
        EXPECT_FLOAT_EQ(DBInfo::calorieIntakeGoal(), 1850);
    }
}

// The goal is kept in fluid ounces whatever unit is shown, and the picker counts cups of 8 fl oz
// or 240 ml. A change of unit must therefore alter the texts and leave the stored number alone.
TEST_F(GoalScreensTest, TheWaterGoalAndItsUnit) {
    auto screen = push<MNWaterIntakeGoalTableViewController>();
    auto& table = *screen->tableView();
    // The cell is looked up anew at each use, so the checks still hold if a reload has put another
    // cell in the row. The cast gives null for a cell of another class.
    auto goalCell = [&] { return std::dynamic_pointer_cast<MNHeaderBodyTableViewCell>(table.cellForRow({1, 0})); };
    ASSERT_TRUE(goalCell());
    EXPECT_EQ(goalCell()->headerLabel().text(), "64 fl oz");
    EXPECT_EQ(goalCell()->accessoryType(), ui::TableViewCellAccessory::None);
    auto& picker = screen->goalPickerView();
    // Row r stands for r + 1 cups, so 64 fl oz is 8 cups and row 7.
    EXPECT_EQ(picker.selectedRow(0), 7);
    EXPECT_EQ(picker.titleForRow(7, 0), "64");
    EXPECT_EQ(picker.frame().height, 216);
    EXPECT_EQ(table.cellForRow({0, 0})->accessoryType(), ui::TableViewCellAccessory::Checkmark);
    EXPECT_EQ(table.cellForRow({0, 1})->accessoryType(), ui::TableViewCellAccessory::None);

    int notes = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNWaterUnitChangedNotification, [&](const foundation::Notification&) { ++notes; });
    ASSERT_TRUE(driver.tap("Milliliters"));
    runLoop();
    // Exactly one post is required for one change of unit.
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(DBInfo::waterIntakeUnit(), 1u);
    EXPECT_EQ(DBInfo::waterIntakeGoalInCups(), 8);
    // Still 64 after the switch: 64 / 8 = 8 cups, shown as 8 * 240 = 1920 ml.
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("WaterIntakeGoalKey"), 64);
    EXPECT_EQ(goalCell()->headerLabel().text(), "1920 ml");
    EXPECT_EQ(picker.titleForRow(0, 0), "240");
    // The last row is 20 cups: 20 * 240 = 4800.
    EXPECT_EQ(picker.titleForRow(19, 0), "4800");
    EXPECT_EQ(table.cellForRow({0, 1})->accessoryType(), ui::TableViewCellAccessory::Checkmark);

    // The goal row opens to 260 points and closes again; picking stores at once.
    EXPECT_EQ(screen->heightForRow(table, {1, 0}), 44);
    ASSERT_TRUE(driver.tapRow(1, 0));
    runLoop();
    EXPECT_TRUE(screen->isShowingGoalPicker());
    // 260 is the 44 points of the closed row plus the 216 points of the picker.
    EXPECT_EQ(screen->heightForRow(table, {1, 0}), 260);
    EXPECT_TRUE(goalCell()->expanded());
    // Row 9 is 10 cups, which stores 10 * 8 = 80 and shows 10 * 240 = 2400 ml.
    picker.userSelectRow(9, 0);
    runLoop();
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("WaterIntakeGoalKey"), 80);
    EXPECT_EQ(goalCell()->headerLabel().text(), "2400 ml");
    // Open, the row is mostly its picker, which takes a tap as a pick: the row's own line closes it.
    ASSERT_TRUE(driver.tap("2400 ml"));
    runLoop();
    EXPECT_EQ(screen->heightForRow(table, {1, 0}), 44);
}

// 200 fl oz is 25 cups, past the last row of 20 cups. The picker opens on row 19, and merely
// opening it must not replace the 200 with that row's 160.
TEST_F(GoalScreensTest, AWaterGoalNoRowStandsForStoresNothingUntilPicked) {
    foundation::UserDefaults::standard().setInteger("WaterIntakeGoalKey", 200);
    auto screen = push<MNWaterIntakeGoalTableViewController>();
    EXPECT_EQ(screen->goalPickerView().selectedRow(0), 19);
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey("WaterIntakeGoalKey"), 200);
}

TEST_F(GoalScreensTest, TheWeightGoalInTheDisplayUnit) {
    auto valueText = [&](ui::TableViewController& screen) { return rowValue(screen); };
    {
        auto screen = push<MNWeightGoalTableViewController>();
        EXPECT_EQ(screen->tableView()->cellForRow({0, 0})->textLabel()->text(), "Goal Weight (lbs)");
        EXPECT_EQ(valueText(*screen), "0");
    }
    // Unit 1 is kilograms, as the next label shows. The screen is pushed again after the change,
    // so it is built with the new unit.
    EXPECT_TRUE(DBInfo::setWeightUnit(1));
    auto screen = push<MNWeightGoalTableViewController>();
    EXPECT_EQ(screen->tableView()->cellForRow({0, 0})->textLabel()->text(), "Goal Weight (kg)");
    ASSERT_TRUE(driver.tapRow(0, 0));
    runLoop();
    MNNumericKeyboardView* keypad = nullptr;
    for (const auto& view : screen->view()->subviews())
        if (auto* k = dynamic_cast<MNNumericKeyboardView*>(view.get())) keypad = k;
    ASSERT_TRUE(keypad);
    EXPECT_EQ(keypad->stringValue(), "0");
    EXPECT_TRUE(screen->isPicking());
    // The pad opens holding "0", which is deleted first so that 6 and 0 make "60".
    keypad->typeBackspace();
    keypad->typeDigit(6);
    keypad->typeDigit(0);
    runLoop();
    // The goal is stored in pounds whatever unit is shown: 60 kg * 2.204622 = 132.2773.
    EXPECT_NEAR(DBInfo::goalWeight(), 132.2773, 0.001) << "stored at every key";
    EXPECT_EQ(valueText(*screen), "60");
    keypad->save();
    runLoop();
    EXPECT_NEAR(DBInfo::goalWeight(), 132.2773, 0.001);
    // While the pad is open the row shows the text as typed, "60". After save() it shows the
    // weight with one decimal, and the stored value has not moved.
    EXPECT_EQ(valueText(*screen), "60.0");
    EXPECT_FALSE(screen->isPicking());
    EXPECT_TRUE(screen->tableView()->isScrollEnabled());
}

} // namespace
