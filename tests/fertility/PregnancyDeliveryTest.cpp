// The pregnancy info screen and the delivery form: what they show, the entries in both weight
// units, the panels, and what saving and deleting leave in the store.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fertility/MNPregnancyDeliveryViewController.h"
#include "fertility/MNPregnancyInfoTableViewController.h"
#include "platform/ui/TableViewCell.h"
#include "tests/support/CaretInSight.h"
#include "tests/fertility/PregnancyFixture.h"

namespace {

using pregnancytest::Day;
using pregnancytest::Key;

// The screens are kept in members so that tests can look into them after opening. form_ is null
// until openForm() and info_ until openInfo(), so detail() and infoRows() may be called only after
// the matching one.
class PregnancyDeliveryTest : public pregnancytest::PregnancyTest {
protected:
    // The screen pushed over a plain root screen.
    template <class Screen>
    Screen& push(std::shared_ptr<Screen> screen) {
        // The plain root gives the pushed screen something to pop back to, and tests see the pop
        // by comparing top() with root_. showInNavigation() must run before the push because it
        // sets up nav_.
        root_ = std::make_shared<ui::ViewController>();
        showInNavigation(root_);
        nav_->pushViewController(screen, false);
        driver.settle();
        return *screen;
    }
    MNPregnancyDeliveryViewController& openForm(const Period& pregnancy) {
        form_ = std::make_shared<MNPregnancyDeliveryViewController>();
        // The pregnancy is handed over before the push, because push() settles the screen and its
        // rows are built from it by then.
        form_->setPregnancy(pregnancy);
        return push(form_);
    }
    MNPregnancyInfoTableViewController& openInfo(const Period& pregnancy) {
        info_ = std::make_shared<MNPregnancyInfoTableViewController>(ui::TableViewStyle::Grouped);
        info_->setPregnancy(pregnancy);
        return push(info_);
    }
    // Asks the form for the cell directly, so the row need not be in sight. Row 0 is the birthday,
    // 3 the weight and 4 the height; the name in row 1 and the note in row 5 are text fields and
    // are read through their own views.
    std::string detail(int row) { return form_->cellForRow(form_->tableView(), {0, row})->detailTextLabel()->text(); }
    std::vector<std::string> infoRows() {
        std::vector<std::string> rows;
        auto& table = *info_->tableView();
        for (int r = 0; r < info_->numberOfRows(table, 0); ++r) rows.push_back(info_->cellForRow(table, {0, r})->textLabel()->text());
        return rows;
    }
    // Stores a delivery record on the given day, in that day's note if there is one already.
    // Status 1 means a miscarriage and 0 a birth. The other details are fixed, and later checks
    // count on them: 7.5 pounds shows as "7 lbs 8 oz", 20 inches as "20.0" and gender 2 as the
    // second segment.
    static void delivery(int y, int m, int d, int status, const std::string& name = "") {
        MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(Day(y, m, d));
        MNPregnancyInfoNote record;
        record.setDeliveryStatus(static_cast<std::uint64_t>(status));
        record.setBabyName(name);
        record.setBabyGender(2);
        record.setBabyWeight(7.5);
        record.setBabyHeight(20);
        record.setBabyNote("hello");
        note.setPregnancyInfoNote(record);
        EXPECT_TRUE(note.save());
    }
    // Presses one key per character. The text may hold only digits and points, since any other
    // character is turned into a digit number by subtracting '0'. What the keypad already shows is
    // kept, so callers empty it first.
    static void typeOnKeypad(MNNumericKeyboardView& keypad, const std::string& text) {
        for (char ch : text) {
            if (ch == '.') keypad.typeDecimalPoint();
            else keypad.typeDigit(ch - '0');
        }
    }

    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<MNPregnancyDeliveryViewController> form_;
    std::shared_ptr<MNPregnancyInfoTableViewController> info_;
};

// ---- The info screen -------------------------------------------------------------------------------

TEST_F(PregnancyDeliveryTest, TheInfoScreenRowsFollowCompanionModeAndTheEnding) {
    struct Case {
        bool companion;
        bool miscarriage;
        std::vector<std::string> rows;
    };
    // The two conditions each take away one row: companion mode removes the delete row and a
    // miscarriage removes the info row. With both, no row is left.
    const Case cases[] = {
        {false, false, {"Pregnancy Info", "Delete Pregnancy"}},
        {false, true, {"Delete Pregnancy"}},
        {true, false, {"Pregnancy Info"}},
        {true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.companion ? "companion" : "own data") + (c.miscarriage ? ", miscarriage" : ", delivery"));
        freshAt(2024, 3, 1);
        // The mode and the entries come after freshAt(), which starts each case from a new state,
        // and before the screen opens, because its rows depend on them.
        MNApplicationConfiguration::setMode(c.companion ? MNApplicationModeCompanion : MNApplicationModeStandard);
        Period p = pregnancy(2023, 5, 10);
        delivery(2023, 5, 10, c.miscarriage ? 1 : 0);
        openInfo(p);
        EXPECT_EQ(info_->isMiscarriage(), c.miscarriage);
        EXPECT_EQ(infoRows(), c.rows);
        // The empty list has no last entry, so it is ruled out before back() is called.
        if (!c.rows.empty() && c.rows.back() == "Delete Pregnancy") {
            auto cell = info_->cellForRow(*info_->tableView(), {0, static_cast<int>(c.rows.size()) - 1});
            EXPECT_EQ(cell->textLabel()->textColor(), ui::Color::redColor());
        }
    }
}

TEST_F(PregnancyDeliveryTest, PregnancyInfoOpensTheModeScreenOrTheDeliveryForm) {
    struct Case {
        const char* name;
        bool current;
        const char* screen;
    };
    for (const Case& c : {Case{"the running pregnancy", true, "PregnancyModeViewController"},
                         Case{"an ended pregnancy", false, "MNPregnancyDeliveryViewController"}}) {
        SCOPED_TRACE(c.name);
        freshAt(2024, 3, 1);
        pregnancy(2023, 5, 10);
        Period running = pregnancy(2024, 11, 4);
        // The mode is on only in the case of the running pregnancy; the ended one is opened with
        // the mode off.
        setMode(c.current);
        // The first end date is the older one, 10 May 2023, ahead of 4 November 2024; the check on
        // the opened form confirms it.
        openInfo(c.current ? running : Period::allPregnancyEndDates().front());
        ASSERT_TRUE(driver.tap("Pregnancy Info"));
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(top()->className(), c.screen);
        if (auto* form = dynamic_cast<MNPregnancyDeliveryViewController*>(top())) {
            EXPECT_EQ(form->pregnancy().yyyymmdd(), Key(2023, 5, 10));
        }
    }
}

TEST_F(PregnancyDeliveryTest, DeleteRemovesThePregnancyAndEndsTheModeOnlyForTheCurrentOne) {
    // "left" holds the end dates that remain and "mode" the stored mode row. Deleting the running
    // pregnancy turns the mode off, while deleting an older one leaves it at "1".
    struct Case {
        const char* name;
        bool current;
        std::vector<DayKey> left;
        const char* mode;
    };
    for (const Case& c : {Case{"the running pregnancy", true, {20230510}, "0"},
                         Case{"an ended pregnancy", false, {20241104}, "1"}}) {
        SCOPED_TRACE(c.name);
        freshAt(2024, 3, 1);
        Period ended = pregnancy(2023, 5, 10);
        delivery(2023, 5, 10, 0, "Ann");
        Period running = pregnancy(2024, 11, 4);
        setMode(true);
        openInfo(c.current ? running : ended);
        ASSERT_TRUE(driver.tap("Delete Pregnancy"));
        EXPECT_EQ(alertTitle(), "Warning");
        EXPECT_EQ(alertMessage(), "Would you like to delete the pregnancy note from your log?");
        ASSERT_TRUE(driver.pressAlertButton("Cancel"));
        EXPECT_EQ(pregnancies().size(), 2u) << "cancel keeps it";

        ASSERT_TRUE(driver.tap("Delete Pregnancy"));
        ASSERT_TRUE(driver.pressAlertButton("Delete"));
        EXPECT_EQ(pregnancies(), c.left);
        EXPECT_EQ(modeRow(), c.mode);
        EXPECT_EQ(top(), root_.get()) << "the screen pops";
        // The delivery record belongs to the ended pregnancy. It therefore stays when the running
        // one is deleted and goes when its own pregnancy is.
        EXPECT_EQ(deliveryOn(20230510).has_value(), c.current) << "only the removed pregnancy's record goes";
    }
}

TEST_F(PregnancyDeliveryTest, ADeleteTheStoreRefusesIsToldAndRemovesNothing) {
    // The running pregnancy goes with its delivery record and the mode: whichever of the three
    // writes is refused, all three stay and the screen says so.
    for (const char* table : {"ptnotes2", "db_info", "periods"}) {
        SCOPED_TRACE(table);
        freshAt(2024, 3, 1);
        pregnancy(2023, 5, 10);
        Period running = pregnancy(2024, 11, 4);
        delivery(2024, 11, 4, 0, "Bea");
        setMode(true);
        openInfo(running);
        Database& db = *Period::database();
        // An SQLite trigger covers one kind of change, so three are needed to refuse every write
        // to the table. Whichever kind of write the delete makes there is then aborted.
        for (const char* change : {"INSERT", "UPDATE", "DELETE"})
            ASSERT_TRUE(db.executeUpdate(std::string("CREATE TRIGGER refuse_") + change + " BEFORE " + change + " ON " +
                                         table + " BEGIN SELECT RAISE(ABORT, 'full'); END"));
        ASSERT_TRUE(driver.tap("Delete Pregnancy"));
        ASSERT_TRUE(driver.pressAlertButton("Delete"));
        EXPECT_EQ(alertMessage(), "The change could not be saved.");
        // The triggers go before the state is checked, and so before the next round prepares its
        // own data and blocks another table.
        for (const char* change : {"INSERT", "UPDATE", "DELETE"})
            ASSERT_TRUE(db.executeUpdate(std::string("DROP TRIGGER refuse_") + change));
        // Whichever table refused, the other two must be unchanged as well. The delete therefore
        // has to work as one unit: a write that went through before the refusal has to be undone.
        EXPECT_EQ(pregnancies(), (std::vector<DayKey>{20230510, 20241104}));
        EXPECT_EQ(modeRow(), "1");
        EXPECT_TRUE(deliveryOn(20241104).has_value());
        EXPECT_EQ(top(), info_.get()) << "the screen stays";
        // The alert would stay over the screen into the next round, so it is closed here.
        if (!alertMessage().empty()) {
            ASSERT_TRUE(driver.pressAlertButton("OK"));
        }
    }
}

// ---- The delivery form -----------------------------------------------------------------------------

TEST_F(PregnancyDeliveryTest, EndingTheRunningPregnancyStartsWithoutABirthday) {
    launchAt(2024, 3, 1);
    Period running = pregnancy(2024, 3, 10);
    setMode(true);
    openForm(running);
    // The pregnancy ends on 10 March by its due date, but that is a forecast and is not offered as
    // a birthday. Without a birthday the form cannot be saved.
    EXPECT_EQ(detail(0), "");
    ASSERT_NE(form_->saveButton(), nullptr);
    EXPECT_FALSE(form_->saveButton()->isEnabled());
    for (const char* label : {"Delivery Info", "Baby's Birthday", "Baby's Name", "Gender", "Weight (lbs oz)",
                              "Height (inches)", "Write a Love Note to Your Baby"})
        EXPECT_TRUE(driver.shows(label)) << label;

    // The tap alone fills in today, 1 March, and not the due date. That is enough to enable Save
    // before the picker has been touched.
    ASSERT_TRUE(driver.tapRow(0, 0));
    EXPECT_EQ(detail(0), "Mar 01, 2024");
    EXPECT_TRUE(form_->saveButton()->isEnabled());
    ASSERT_NE(form_->datePickerView(), nullptr);
    EXPECT_TRUE(driver.shows("Done"));
    EXPECT_FALSE(driver.shows("Cancel"));
}

TEST_F(PregnancyDeliveryTest, WeightAndHeightAreKeptInPoundsAndInchesWhateverTheUnit) {
    // weight and height are what the form holds, in pounds and inches in every case; the two texts
    // are what its rows show in the chosen unit.
    struct Case {
        const char* name;
        int unit;         // 0 pounds, 1 kilograms
        double weightIn;  // stored before the form opens
        std::function<void(ui::Driver&, MNPregnancyDeliveryViewController&)> enter;
        double weight, height;
        const char *weightShown, *heightShown;
    };
    // Builds the entry step for a weight in kilograms. The typed text is captured by value because
    // the returned function runs long after this call has ended. The keypad opens on "0", which
    // has to be emptied first.
    auto kgKeypad = [](const std::string& typed) {
        return [typed](ui::Driver& driver, MNPregnancyDeliveryViewController& f) {
            ASSERT_TRUE(driver.tapRow(0, 3));
            ASSERT_NE(f.numericKeyboardView(), nullptr);
            EXPECT_EQ(f.numericKeyboardView()->stringValue(), "0");
            f.numericKeyboardView()->setStringValue("");
            typeOnKeypad(*f.numericKeyboardView(), typed);
            EXPECT_EQ(f.cellForRow(f.tableView(), {0, 3})->detailTextLabel()->text(), typed) << "shown as typed";
            f.numericKeyboardView()->save();
        };
    };
    // 3.4 kg times 2.20462262 is about 7.4957 pounds. A stored 7.5 pounds is about 3.402 kg and
    // shows as "3.4", so saving the untouched keypad stores 7.4957. For the height, 50 cm divided
    // by 2.54 is 19.685 inches.
    const Case cases[] = {
        {"pounds and ounces picked", 0, 0,
         [](ui::Driver& driver, MNPregnancyDeliveryViewController&) {
             ASSERT_TRUE(driver.tapRow(0, 3));
             ASSERT_TRUE(driver.pick(0, "7 lbs"));
             ASSERT_TRUE(driver.pick(1, "8 oz"));
         },
         7.5, 0, "7 lbs 8 oz", "0"},
        {"kilograms typed", 1, 0, kgKeypad("3.4"), 3.4f * 2.20462262f, 0, "3.4", "0"},
        {"kilograms: the keypad opens on the stored weight", 1, 7.5,
         [](ui::Driver& driver, MNPregnancyDeliveryViewController& f) {
             ASSERT_TRUE(driver.tapRow(0, 3));
             ASSERT_NE(f.numericKeyboardView(), nullptr);
             EXPECT_EQ(f.numericKeyboardView()->stringValue(), "3.4");
             f.numericKeyboardView()->save();
         },
         3.4f * 2.20462262f, 0, "3.4", "0"},
        {"centimetres typed", 1, 0,
         [](ui::Driver& driver, MNPregnancyDeliveryViewController& f) {
             ASSERT_TRUE(driver.tapRow(0, 4));
             ASSERT_NE(f.numericKeyboardView(), nullptr);
             f.numericKeyboardView()->setStringValue("");
             typeOnKeypad(*f.numericKeyboardView(), "50");
             f.numericKeyboardView()->save();
         },
         0, 19.685, "0", "50.0"},
        {"inches typed", 0, 0,
         [](ui::Driver& driver, MNPregnancyDeliveryViewController& f) {
             ASSERT_TRUE(driver.tapRow(0, 4));
             f.numericKeyboardView()->setStringValue("");
             typeOnKeypad(*f.numericKeyboardView(), "20.5");
             f.numericKeyboardView()->save();
         },
         0, 20.5, "0 lbs 0 oz", "20.5"},
        {"nothing entered: pounds", 0, 0, [](ui::Driver&, MNPregnancyDeliveryViewController&) {}, 0, 0,
         "0 lbs 0 oz", "0"},
        {"nothing entered: kilograms", 1, 0, [](ui::Driver&, MNPregnancyDeliveryViewController&) {}, 0, 0,
         "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshAt(2024, 3, 1);
        // Set before the form opens, since it decides which labels and which entry panel appear.
        // The same setting covers the height too: kilograms go with centimetres and pounds with
        // inches.
        defaults().setInteger(WeightUnitKey, c.unit);
        Period ended = pregnancy(2024, 2, 20);
        // A record is stored only for the case that starts with a weight; the others open the form
        // on a pregnancy without one.
        if (c.weightIn > 0) {
            MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(Day(2024, 2, 20));
            MNPregnancyInfoNote record;
            record.setBabyWeight(c.weightIn);
            note.setPregnancyInfoNote(record);
            ASSERT_TRUE(note.save());
        }
        openForm(ended);
        c.enter(driver, *form_);
        // The tolerances leave room for the keypad's single precision and for 19.685, which is 50
        // / 2.54 = 19.68504 cut to three decimals.
        EXPECT_NEAR(form_->babyWeight(), c.weight, 1e-4);
        EXPECT_NEAR(form_->babyHeight(), c.height, 1e-3);
        EXPECT_EQ(detail(3), c.weightShown);
        EXPECT_EQ(detail(4), c.heightShown);
        EXPECT_TRUE(driver.shows(c.unit ? "Weight (kg)" : "Weight (lbs oz)"));
        EXPECT_TRUE(driver.shows(c.unit ? "Height (cm)" : "Height (inches)"));
    }
    // Single precision, as the keypad's number is.
    EXPECT_FLOAT_EQ(3.4f * 2.20462262f, 7.4957166f);
}

TEST_F(PregnancyDeliveryTest, ThePickerShowsWeightsItHasNoRowFor) {
    struct Case {
        double pounds;
        int poundsRow, ouncesRow;
    };
    // The fraction of a pound is turned into ounces, sixteen to the pound, and rounded. 7.5 gives
    // 7 and 8. 7.99 gives 15.84 ounces, which rounds to 16 and carries over to 8 pounds. The last
    // pound row is 25, so 25.99 has no row to carry to and shows as 25 and 0, just as 30 does.
    for (const Case c : {Case{0, 0, 0}, Case{7.5, 7, 8}, Case{7.99, 8, 0}, Case{25.99, 25, 0}, Case{30, 25, 0}}) {
        SCOPED_TRACE(c.pounds);
        // -1 is no row, so an output that the call leaves unset would fail the checks.
        int p = -1, o = -1;
        MNPregnancyDeliveryViewController::pickerRowsForWeight(c.pounds, &p, &o);
        EXPECT_EQ(p, c.poundsRow);
        EXPECT_EQ(o, c.ouncesRow);
    }

    // A weight beyond the last row stays until a row is picked.
    launchAt(2024, 3, 1);
    Period ended = pregnancy(2024, 2, 20);
    MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(Day(2024, 2, 20));
    MNPregnancyInfoNote record;
    record.setBabyWeight(30);
    note.setPregnancyInfoNote(record);
    ASSERT_TRUE(note.save());
    openForm(ended);
    ASSERT_TRUE(driver.tapRow(0, 3));
    ASSERT_NE(form_->weightValuePickerView(), nullptr);
    // The wheel stops at its last row while the form keeps 30. Opening the panel must therefore
    // not write the wheel's position back, or looking at the weight would change it.
    EXPECT_EQ(form_->weightValuePickerView()->pickerView().selectedRow(0), 25);
    EXPECT_EQ(form_->babyWeight(), 30);
    EXPECT_EQ(detail(3), "30 lbs 0 oz");
    ASSERT_TRUE(driver.pick(1, "2 oz"));
    // Picking on either wheel takes the value of both: 25 pounds and 2 / 16 = 0.125 make 25.125,
    // and the stored 30 is given up.
    EXPECT_EQ(form_->babyWeight(), 25.125);
}

TEST_F(PregnancyDeliveryTest, AtMostOnePanelIsUpAndTheTableMakesRoomForIt) {
    launchAt(2024, 3, 1);
    openForm(pregnancy(2024, 2, 20));
    // Measured while no panel is up, as the height that the table must return to.
    const double full = form_->view()->bounds().height;
    // Reads the three pointers anew at each call, in the order date, weight, number keypad. A
    // panel that is not up has a null pointer.
    auto panels = [&] {
        return std::vector<bool>{form_->datePickerView() != nullptr, form_->weightValuePickerView() != nullptr,
                                 form_->numericKeyboardView() != nullptr};
    };
    ASSERT_TRUE(driver.tapRow(0, 0));
    EXPECT_EQ(panels(), (std::vector<bool>{true, false, false}));
    EXPECT_DOUBLE_EQ(form_->tableView().frame().height, full - form_->datePickerView()->frame().height);
    ASSERT_TRUE(driver.tapRow(0, 3));
    EXPECT_EQ(panels(), (std::vector<bool>{false, true, false}));
    // The form goes straight from one panel to the next, so the table's height has to be worked
    // out from the full height again. Taking the new panel off the already shortened table would
    // leave it too small.
    EXPECT_DOUBLE_EQ(form_->tableView().frame().height, full - form_->weightValuePickerView()->frame().height);
    ASSERT_TRUE(driver.tapRow(0, 4));
    EXPECT_EQ(panels(), (std::vector<bool>{false, false, true}));
    EXPECT_DOUBLE_EQ(form_->tableView().frame().height, full - form_->numericKeyboardView()->frame().height);
    form_->numericKeyboardView()->save();
    driver.settle();
    EXPECT_EQ(panels(), (std::vector<bool>{false, false, false}));
    EXPECT_DOUBLE_EQ(form_->tableView().frame().height, full);

    ASSERT_TRUE(driver.tapRow(0, 3));
    ASSERT_TRUE(driver.tapRow(0, 1)) << "the name field takes the keyboard";
    driver.settle();
    // The system keyboard is none of the form's own panels, so all three pointers are null while
    // the table is still shortened.
    EXPECT_EQ(panels(), (std::vector<bool>{false, false, false}));
    EXPECT_LT(form_->tableView().frame().height, full) << "room for the keyboard";
}

TEST_F(PregnancyDeliveryTest, SaveEndsThePregnancyWithTheBabysDetails) {
    launchAt(2024, 3, 1);
    pregnancy(2023, 5, 10);
    Period running = pregnancy(2024, 3, 10);
    setMode(true);
    openForm(running);
    ASSERT_TRUE(driver.tapRow(0, 0));
    // The birthday lies before the due date of 10 March, so saving has to move the end of the
    // pregnancy to this day.
    ASSERT_TRUE(driver.pickDate(2024, 2, 28));
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(driver.tapRow(0, 1));
    ASSERT_TRUE(driver.type("Ann"));
    ASSERT_TRUE(driver.chooseSegment("Boy", 1));
    ASSERT_TRUE(driver.tapRow(0, 3));
    ASSERT_TRUE(driver.pick(0, "7 lbs"));
    ASSERT_TRUE(driver.pick(1, "8 oz"));
    ASSERT_TRUE(driver.tapRow(0, 4));
    // The keypad opens with a number in it, so it is emptied or the typed digits would be added to
    // that.
    form_->numericKeyboardView()->setStringValue("");
    typeOnKeypad(*form_->numericKeyboardView(), "20");
    form_->numericKeyboardView()->save();
    ASSERT_TRUE(driver.tapRow(0, 5));
    ASSERT_TRUE(driver.type("Welcome"));
    ASSERT_TRUE(driver.tap("Save"));

    // The running pregnancy has been moved and not copied: there are still two, and 10 March is
    // gone. The delivery record is looked up under the new day.
    EXPECT_EQ(pregnancies(), (std::vector<DayKey>{20230510, 20240228}));
    EXPECT_EQ(modeRow(), "0");
    EXPECT_EQ(top(), root_.get());
    auto record = deliveryOn(20240228);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->deliveryStatus(), 0u);
    EXPECT_EQ(record->babyName(), "Ann");
    // The second segment, index 1, is stored as 2. The stored value is one more than the index,
    // which leaves 0 for no gender chosen.
    EXPECT_EQ(record->babyGender(), 2);
    EXPECT_EQ(record->babyWeight(), 7.5);
    EXPECT_EQ(record->babyHeight(), 20);
    EXPECT_EQ(record->babyNote(), "Welcome");
}

// A note longer than its box keeps the line being typed in sight, and the line the caret goes to.
TEST_F(PregnancyDeliveryTest, TheNoteKeepsItsCaretInSightWhileALongNoteIsTyped) {
    launchAt(2024, 3, 1);
    openForm(pregnancy(2024, 2, 20));
    // The form has a window of its own over the application's: the layout check would read the
    // covered window's tab bar as lying under the keyboard.
    ASSERT_TRUE(delegate_ && delegate_->window());
    delegate_->window()->setHidden(true);
    ASSERT_TRUE(driver.tapRow(0, 5));
    // The tap must leave the note in editing, since the long text typed by the helper goes to the
    // view that holds the keyboard.
    ASSERT_TRUE(form_->noteTextView().isEditing());
    testsupport::expectCaretInSightThroughALongText(driver, form_->noteTextView(), "delivery-note.png");
}

TEST_F(PregnancyDeliveryTest, SavingIsRefusedTooFarAheadOrOnAnotherPregnancysDay) {
    struct Case {
        const char* name;
        int y, m, d;
        const char* alert;
        DayKey savedOn; // 0: refused
    };
    // Today is 1 March, so 1 April is 31 days ahead. 10 May 2023 belongs to the older pregnancy.
    // 10 March is taken too, but by the pregnancy being saved, which must not count as a clash
    // with itself.
    const Case cases[] = {
        {"31 days ahead", 2024, 4, 1, "That date cannot be saved because it is too far in the future.", 0},
        {"an older pregnancy's day", 2023, 5, 10, "That date is already logged.", 0},
        {"its own due date", 2024, 3, 10, "", 20240310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshAt(2024, 3, 1);
        pregnancy(2023, 5, 10);
        Period running = pregnancy(2024, 3, 10);
        setMode(true);
        openForm(running);
        ASSERT_TRUE(driver.tapRow(0, 0));
        ASSERT_TRUE(driver.pickDate(c.y, c.m, c.d));
        ASSERT_TRUE(driver.tap("Done"));
        ASSERT_TRUE(driver.tap("Save"));
        // An empty expected text stands for no alert, so the same check covers both refusals and
        // the case that is saved.
        EXPECT_EQ(alertMessage(), c.alert);
        if (!c.savedOn) {
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            EXPECT_EQ(top(), form_.get()) << "the form stays with its entries";
            // A refusal must leave nothing half done: the mode is still on, and the running
            // pregnancy keeps its due date.
            EXPECT_EQ(modeRow(), "1");
            EXPECT_EQ(pregnancies(), (std::vector<DayKey>{20230510, 20240310}));
            continue;
        }
        EXPECT_EQ(pregnancies(), (std::vector<DayKey>{20230510, c.savedOn}));
        ASSERT_TRUE(deliveryOn(c.savedOn));
        EXPECT_EQ(deliveryOn(c.savedOn)->babyGender(), 0) << "no gender chosen";
    }
}

TEST_F(PregnancyDeliveryTest, AnEndedPregnancyOpensWithItsStoredValues) {
    // Both modes must show the same stored values; they differ only in whether the form can be
    // changed.
    for (const bool companion : {false, true}) {
        SCOPED_TRACE(companion ? "companion mode: read only" : "own data");
        freshAt(2024, 3, 1);
        MNApplicationConfiguration::setMode(companion ? MNApplicationModeCompanion : MNApplicationModeStandard);
        Period ended = pregnancy(2023, 5, 10);
        delivery(2023, 5, 10, 0, "Ann");
        openForm(ended);
        EXPECT_EQ(detail(0), "May 10, 2023");
        EXPECT_EQ(form_->nameTextField().text(), "Ann");
        EXPECT_EQ(form_->genderControl().selectedSegmentIndex(), 1);
        EXPECT_EQ(detail(3), "7 lbs 8 oz");
        EXPECT_EQ(detail(4), "20.0");
        EXPECT_EQ(form_->noteTextView().text(), "hello");
        // In companion mode the button is missing altogether and not just disabled, so code that
        // uses saveButton() has to allow for null.
        EXPECT_EQ(form_->saveButton() != nullptr, !companion);
        if (!companion) {
            // The stored birthday is there from the start, so Save is enabled without a tap on the
            // date row, unlike in the form for a running pregnancy.
            EXPECT_TRUE(form_->saveButton()->isEnabled());
            // Editing an ended pregnancy leaves the mode alone.
            ASSERT_TRUE(driver.tap("Save"));
            EXPECT_EQ(modeRow(), "0");
            EXPECT_EQ(deliveryOn(20230510)->babyName(), "Ann");
        } else {
            // The result of the tap is not checked, because the driver may report it as refused.
            // What counts is that no date panel opens.
            driver.tapRow(0, 0);
            EXPECT_EQ(form_->datePickerView(), nullptr) << "touches are ignored";
        }
    }
}

} // namespace
