// The day's exercise screens over the day-note editor, as a person meets them: the calorie
// calculator and its body weight, the activation of the counter, the entry editor in Auto and
// Manual, the catalogue search and the way to ask for a missing exercise.

#include <cmath>

#include <gtest/gtest.h>

#include "calendar/TabbedNotesViewController.h"
#include "health/MNActivateCalorieCalculatorTableViewController.h"
#include "health/MNCustomExerciseRequestInputMetTableViewController.h"
#include "health/MNCustomExerciseRequestViewController.h"
#include "health/MNExerciseCalculator.h"
#include "health/MNExercisesTableViewController.h"
#include "health/MNInputExerciseDetailsTableViewController.h"
#include "health/MNInputExerciseTableViewController.h"
#include "health/MNLifestyleNotifications.h"
#include "health/MNLifestyleViewController.h"
#include "model/DateFunctions.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNExerciseNote.h"
#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "online/MNSettingsAccountSetupTableViewController.h"
#include "online/MNCompanionNotifications.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "views/MNLoadingView.h"
#include "tests/support/CaretInSight.h"
#include "tests/health/LifestyleEditorFixture.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/NumbersIn.h"

using testsupport::LocalDate;

namespace {

using testsupport::ok;

// Counts the posts of one notification from its construction on, so a test creates it just before
// the step it wants to measure. The observer captures this, so the object has to stay where it was
// made.
class Posts {
public:
    explicit Posts(const std::string& name)
        : token_(foundation::NotificationCenter::defaultCenter().addObserver(
              name, [this](const foundation::Notification&) { ++count; })) {}
    int count = 0;

private:
    // Declared after count, so count is already 0 when observing starts, and the token is
    // destroyed before the counter it writes to.
    foundation::ObserverToken token_;
};

// The shipped catalogue's exercise of MET 8.0 (entries look their exercise up by number).
MNExercise stairClimbing() { return MNExercise::standardExerciseWithStdID(1020); }
MNExercise running() { return MNExercise::standardExerciseWithStdID(1005); }

// Stores a weight (pounds) on the note of that day.
void storeWeight(int year, int month, int day, float pounds) {
    // An existing note of that day is reused, so its other values stay. The ASSERT below leaves
    // only this helper: after a failed save the calling test is marked as failed but runs on.
    MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(LocalDate(year, month, day, 9));
    n.setWeight(pounds);
    ASSERT_TRUE(n.save());
}

// Looks at direct subviews only, keeps their order and skips empty labels. For an exercise row the
// first text is therefore the one with the name and minutes.
std::vector<std::string> labelTexts(ui::View& view) {
    std::vector<std::string> out;
    for (auto& sub : view.subviews())
        if (auto* label = dynamic_cast<ui::Label*>(sub.get()); label && !label->text().empty()) out.push_back(label->text());
    return out;
}

// The screens under test sit on editorNav_, and what they present modally is found by following
// the presented controllers from there. note() is the editor's note in memory, which can differ
// from the stored one, so tests that care about saving read the day again from the store.
class ExerciseScreensTest : public lifestyletest::LifestyleEditorTest {
protected:
    // Opens the editor on 2 April 2018 and its exercises screen.
    MNExercisesTableViewController& openExercises() { return *openFromTab<MNExercisesTableViewController>("Exercise"); }
    MNNote2& note() { return editor_->note(); }
    // Reloads and then asks the data source directly, so the text follows the current model and
    // does not depend on the row being visible. A cell without a text label gives an empty string.
    std::string cellText(ui::TableViewController& screen, int section, int row) {
        auto& table = *screen.tableView();
        table.reloadData();
        auto cell = table.dataSource()->cellForRow(table, {section, row});
        return cell->textLabel() ? cell->textLabel()->text() : "";
    }
    // The modal details screen presented over the editor.
    MNInputExerciseDetailsTableViewController* details() {
        // The pointer belongs to the presented stack and is good only while that stack is up, so
        // it is fetched again after each opening. Null means that no details screen is showing,
        // which one test relies on after tapping an imported entry.
        driver.settle();
        for (ui::ViewController* v = editorNav_.get(); v; v = v->presentedViewController())
            if (auto* nav = dynamic_cast<ui::NavigationController*>(v))
                if (auto* d = dynamic_cast<MNInputExerciseDetailsTableViewController*>(nav->topViewController())) return d;
        return nullptr;
    }
    // Settles first, so an alert that was just requested is found, but does not move the clock on
    // by a stated time. A delayed prompt needs advance() before this call.
    ui::AlertController* alert() {
        driver.settle();
        for (ui::ViewController* v = editorNav_.get(); v; v = v->presentedViewController())
            if (auto* a = dynamic_cast<ui::AlertController*>(v)) return a;
        return nullptr;
    }

};

// ---- The calculator ------------------------------------------------------------------------------

TEST_F(ExerciseScreensTest, CaloriesFollowMetWeightAndMinutesInSinglePrecision) {
    struct Case {
        float met, pounds;
        const char* minutes;
        long shown;
    };
    // For the first case 150 lb are 68.04 kg, and 8.0 x 68.04 x 0.5 h gives 272.2, shown as 272.
    // The last one is 70 kg for a full hour, 560. No weight, empty minutes and minutes that are
    // not a number each give 0 rather than an error.
    const Case cases[] = {
        {8.0f, 150, "30", 272}, {3.5f, 132, "45", 157}, {3.5f, 140, "20", 74}, {8.0f, 0, "30", 0},
        {8.0f, 150, "", 0},     {8.0f, 150, "abc", 0},  {8.0f, 154.3236f, "60", 560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minutes) + " min, " + std::to_string(c.pounds) + " lb");
        EXPECT_EQ(std::lround(ExerciseCaloriesForMinutesText(c.met, c.minutes, c.pounds)), c.shown);
    }
    // The product is taken in floats, in the order MET x kilograms x hours.
    const float kg = PoundsToKilograms(150);
    EXPECT_EQ(ExerciseCaloriesForMinutesText(8.0f, "30", 150), 8.0f * kg * 0.5f);
}

// The steps build on each other and their order matters: each weight added is closer to the day
// than the one before, and each expectation shows which one counts. A result of 0 stands for no
// usable weight.
TEST_F(ExerciseScreensTest, TheWeightIsTheDaysOwnElseTheNewestOfThirtyDays) {
    MNNote2 day = MNNote2::createNoteOrUseExistingOnDate(LocalDate(2018, 4, 2, 9));
    EXPECT_EQ(ExerciseCalculatorWeight(day), 0);
    storeWeight(2018, 3, 2, 150); // 31 days back: too old
    EXPECT_EQ(ExerciseCalculatorWeight(day), 0);
    storeWeight(2018, 3, 23, 140); // 10 days back
    EXPECT_FLOAT_EQ(ExerciseCalculatorWeight(day), 140);
    day.setWeight(120); // the note in memory wins
    EXPECT_FLOAT_EQ(ExerciseCalculatorWeight(day), 120);
}

// ---- The exercises screen -------------------------------------------------------------------------

TEST_F(ExerciseScreensTest, EntryRowsReadTheirMinutesAndImportedOnesCannotBeChosen) {
    // A weight within the last thirty days makes the first row show the calorie total. Without one
    // that row would offer the activation instead, and the checks of the total below would fail.
    storeWeight(2018, 3, 23, 140);
    MNExercisesTableViewController& screen = openExercises();
    // All entries carry the same exercise number, so only the type tells the imported one apart.
    // Its expected text therefore names no exercise, just the minutes.
    auto entry = [](float minutes, float calories, std::uint64_t type) {
        MNExerciseNote e;
        e.setType(type);
        e.setStdID(1005);
        e.setHkType(37);
        e.setMinutes(minutes);
        e.setCalories(calories);
        return e;
    };
    // The minutes cover the wording: 30 takes the plural, 1 the singular and 0 the plural again.
    // The last entry has type 2 and is the one that may not be chosen.
    note().setExercises({entry(30, 311, 0), entry(1, 10.4f, 0), entry(0, 0, 0), entry(2, 20, 2)});
    // The note was changed while the screen was already open, so its appearance is run by hand
    // before the rows are read.
    screen.viewWillAppear(false);
    const char* expected[] = {"Running (30 minutes)", "Running (1 minute)", "Running (0 minutes)", "(2 minutes)"};
    auto& table = *screen.tableView();
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        auto cell = table.dataSource()->cellForRow(table, {1, row});
        const auto texts = labelTexts(cell->contentView());
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts.front().find(expected[row]), std::string::npos) << texts.front();
        // Rows 0 to 2 can be highlighted, row 3 cannot. The tap further down checks the same rule
        // from the outside: it goes through but opens no details screen.
        EXPECT_EQ(screen.shouldHighlightRow(table, {1, row}), row < 3);
    }
    // The imported entry counts in the total: 311 + 10 + 0 + 20.
    EXPECT_EQ(cellText(screen, 0, 0), "Calories Burned");
    EXPECT_EQ(table.dataSource()->cellForRow(table, {0, 0})->detailTextLabel()->text(), "341");
    ASSERT_TRUE(ok(driver.tapRow(1, 3)));
    EXPECT_FALSE(details());
}

TEST_F(ExerciseScreensTest, ActivationStoresTheWeightInKilogramsAndTurnsOnTheCounter) {
    storeWeight(2018, 3, 2, 150); // only 31 days back
    // Unit 1 makes the screens work in kilograms, while notes keep pounds. The 70 entered below is
    // therefore stored as 154.3236, yet shown again as 70.0.
    foundation::UserDefaults::standard().setInteger(WeightUnitKey, 1);
    MNExercisesTableViewController& screen = openExercises();
    EXPECT_EQ(cellText(screen, 0, 0), "Activate Calorie Counter");

    // The weight prompt comes 0.3 s after the first digit of an Auto entry, once.
    screen.loadExerciseDetailsVCForExerciseNote(*MNExerciseNote::initWithExercise(stairClimbing(), 0, 0, "", 0), 0);
    MNInputExerciseDetailsTableViewController* d = details();
    ASSERT_TRUE(d);
    ASSERT_TRUE(ok(driver.tap("Minutes Performed")));
    ASSERT_TRUE(ok(driver.type("6")));
    // The two steps of 0.2 s stand on either side of the 0.3 s delay: nothing after 0.2 s, the
    // prompt after 0.4 s.
    advance(0.2);
    EXPECT_FALSE(alert());
    advance(0.2);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "Input your weight to auto-calculate calories burned from this exercise.");
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    // The second digit makes it 60 minutes and would start the prompt again if it were not limited
    // to once. Half a second is well past the delay. The calories stay empty, not 0, because there
    // is still no weight to calculate with.
    ASSERT_TRUE(ok(driver.type("0")));
    advance(0.5);
    EXPECT_FALSE(alert());
    EXPECT_EQ(d->caloriesTextField()->text(), "");
    // The first Cancel closed the weight prompt, this one closes the details screen, so that the
    // activation row can be reached again.
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    driver.settle();

    Posts activated(MNCalorieCalculatorActivatedNotification);
    ASSERT_TRUE(ok(driver.tap("Activate Calorie Counter")));
    auto* activation = dynamic_cast<MNActivateCalorieCalculatorTableViewController*>(editorNav_->topViewController());
    ASSERT_TRUE(activation);
    ASSERT_TRUE(activation->keypad());
    EXPECT_EQ(cellText(*activation, 0, 0), "Weight (kg)");
    ASSERT_TRUE(ok(driver.tap("7")));
    ASSERT_TRUE(ok(driver.tap("0")));
    ASSERT_TRUE(ok(driver.tap("Done")));
    // The weight is checked twice, in the editor's note and in the store, since Done on the keypad
    // has to write both without the editor itself being saved.
    EXPECT_NEAR(note().weight(), 154.3236, 1e-3);
    auto stored = MNNote2::noteOnYYYYMMDD(note().yyyymmdd());
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->weight(), 154.3236, 1e-3);
    EXPECT_EQ(activated.count, 1);
    auto& table = *activation->tableView();
    EXPECT_EQ(table.dataSource()->cellForRow(table, {0, 0})->detailTextLabel()->text(), "70.0");

    ASSERT_TRUE(ok(driver.back()));
    EXPECT_EQ(cellText(screen, 0, 0), "Calories Burned");
    screen.loadExerciseDetailsVCForExerciseNote(*MNExerciseNote::initWithExercise(stairClimbing(), 60, 0, "", 0), 0);
    d = details();
    ASSERT_TRUE(d);
    // The entry was passed in with 0 calories, so this number is calculated on opening from the
    // new weight: 8.0 x 70 kg x 1 h = 560.
    EXPECT_EQ(d->caloriesTextField()->text(), "560");
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    driver.settle();

    // 0 removes the day's weight, in memory and stored.
    screen.loadActivateCalorieCalculatorVC();
    driver.settle();
    activation = dynamic_cast<MNActivateCalorieCalculatorTableViewController*>(editorNav_->topViewController());
    ASSERT_TRUE(activation && activation->keypad());
    activation->keypad()->setStringValue("0");
    activation->keypad()->save();
    EXPECT_EQ(note().weight(), 0);
    stored = MNNote2::noteOnYYYYMMDD(note().yyyymmdd());
    // Both outcomes are accepted: the day's note may be gone from the store once it holds nothing,
    // or remain with a weight of 0.
    EXPECT_TRUE(!stored || stored->weight() == 0);
    ASSERT_TRUE(ok(driver.back()));
    // With the day's own weight gone, only the one from 2 March is left. It is 31 days old and
    // does not count, so the row offers the activation again.
    EXPECT_EQ(cellText(screen, 0, 0), "Activate Calorie Counter");
}

TEST_F(ExerciseScreensTest, ActivationKeepsWhatOthersStoredForTheDayMeanwhile) {
    MNExercisesTableViewController& screen = openExercises();
    // The watch stores a temperature for the day while the editor is open.
    {
        // This is a separate note object for the same day. The editor loaded its own before this
        // save and knows nothing of the temperature, so writing its copy back whole would wipe it
        // out.
        MNNote2 watch = MNNote2::createNoteOrUseExistingOnDate(LocalDate(2018, 4, 2, 9));
        watch.setTemperature(36.6f);
        ASSERT_TRUE(watch.save());
    }
    screen.loadActivateCalorieCalculatorVC();
    driver.settle();
    auto* activation = dynamic_cast<MNActivateCalorieCalculatorTableViewController*>(editorNav_->topViewController());
    ASSERT_TRUE(activation && activation->keypad());
    activation->keypad()->typeDigit(7);
    activation->keypad()->typeDigit(0);
    activation->keypad()->save();
    auto stored = MNNote2::noteOnYYYYMMDD(note().yyyymmdd());
    ASSERT_TRUE(stored);
    // No weight unit is set in this test, and the 70 typed is stored unconverted, as pounds.
    EXPECT_FLOAT_EQ(stored->weight(), 70);
    EXPECT_NEAR(stored->temperature(), 36.6, 1e-4);
    // The write became the editor's loaded state: Save and Cancel keep both.
    editor_->cancel();
    driver.settle();
    // The day's key comes from the date here, not from note(), so the lookup does not depend on
    // the editor after it was cancelled.
    stored = MNNote2::noteOnYYYYMMDD(DayKeyFromDate(LocalDate(2018, 4, 2, 9)));
    ASSERT_TRUE(stored);
    EXPECT_FLOAT_EQ(stored->weight(), 70);
    EXPECT_NEAR(stored->temperature(), 36.6, 1e-4);
}

// ---- The details screen ---------------------------------------------------------------------------

TEST_F(ExerciseScreensTest, DoneAddsChangesOrRemovesEntries) {
    storeWeight(2018, 3, 23, 150);
    MNExercisesTableViewController& screen = openExercises();
    // Counts one post for each Done: adding, changing and removing make the 3 expected at the end.
    // The direct setExercises() call in between goes past the screen and adds none.
    Posts changed(MNExerciseNoteChangedNotification);

    // A new entry: Done is off until minutes are typed; 0 minutes still adds.
    screen.loadExerciseDetailsVCForExerciseNote(*MNExerciseNote::initWithExercise(stairClimbing(), 0, 0, "", 0), -1);
    // The index passed on opening decides what Done does. With -1 the entry is new and is added
    // even with 0 minutes; with 0 it stands for the first entry of the day, which is replaced, or
    // removed when its minutes are 0.
    MNInputExerciseDetailsTableViewController* d = details();
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->navigationItem().rightBarButtonItem()->isEnabled());
    ASSERT_TRUE(ok(driver.tap("Minutes Performed")));
    ASSERT_TRUE(ok(driver.type("0")));
    advance(0.4);
    EXPECT_TRUE(d->navigationItem().rightBarButtonItem()->isEnabled());
    ASSERT_TRUE(ok(driver.tap("Done")));
    driver.settle();
    ASSERT_EQ(note().exercises().size(), 1u);
    EXPECT_EQ(note().exercises()[0].minutes(), 0);
    EXPECT_EQ(changed.count, 1);

    // Editing it in Manual with 500 keeps 500 and Auto as its mode.
    note().setExercises({*MNExerciseNote::initWithExercise(stairClimbing(), 30, 272, "", 0)});
    screen.loadExerciseDetailsVCForExerciseNote(note().exercises()[0], 0);
    d = details();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->minutesTextField()->text(), "30");
    d->calculationModeSwitch()->setSelectedSegmentIndex(1);
    // Setting the segment in code is followed by calling the handler by hand, as a tap would do.
    // The info text checked next shows that the screen really changed to Manual before the 500 is
    // entered.
    d->calculationModeChanged(*d->calculationModeSwitch());
    EXPECT_EQ(d->infoLabel()->text(), "Calories burned can be manually inputted.");
    d->caloriesTextField()->setText("500");
    ASSERT_TRUE(ok(driver.tap("Done")));
    driver.settle();
    ASSERT_EQ(note().exercises().size(), 1u);
    EXPECT_EQ(note().exercises()[0].calories(), 500);
    EXPECT_EQ(note().exercises()[0].computationMode(), 0u);
    // Opened again it is Auto and recalculated.
    screen.loadExerciseDetailsVCForExerciseNote(note().exercises()[0], 0);
    d = details();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->calculationModeSwitch()->selectedSegmentIndex(), 0);
    // The stored 500 is not shown: Auto works it out again from 30 minutes and the 150 lb stored
    // for 23 March, 8.0 x 68.04 x 0.5 = 272.
    EXPECT_EQ(d->caloriesTextField()->text(), "272");

    // 0 minutes on an entry of the day removes it.
    d->minutesTextField()->setText("0");
    ASSERT_TRUE(ok(driver.tap("Done")));
    driver.settle();
    EXPECT_TRUE(note().exercises().empty());
    EXPECT_EQ(changed.count, 3);
}

// ---- The search screen ----------------------------------------------------------------------------

TEST_F(ExerciseScreensTest, SearchWaitsForTheLastChangeAndAlwaysOffersARequest) {
    MNExercisesTableViewController& screen = openExercises();
    // Added to the open note but not saved: not among the recent ones.
    note().addExercise(running(), 30, 300, "", 0);
    screen.loadInputExerciseVC();
    driver.settle();
    auto* search = dynamic_cast<MNInputExerciseTableViewController*>(editorNav_->topViewController());
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->recentExercises().empty());
    auto& table = *search->tableView();
    EXPECT_EQ(search->titleForHeader(table, 0), "Recent");
    EXPECT_EQ(search->titleForHeader(table, 1), "All Exercises");

    ui::SearchController& sc = *search->searchController();
    // A return of false means the table is not reloaded yet, because the search runs later.
    // foundExercises() stays unset until then, which is different from a search that found
    // nothing.
    EXPECT_FALSE(search->shouldReloadTableForSearchString(sc, "ru"));
    advance(0.3);
    EXPECT_FALSE(search->foundExercises());
    EXPECT_FALSE(search->shouldReloadTableForSearchString(sc, "run"));
    advance(0.3);
    EXPECT_FALSE(search->foundExercises()); // "ru" never ran
    // "run" was entered 0.6 s ago and has now been searched. "ru" had waited just as long at the
    // previous check without a result, so the second change must have cancelled the first search.
    advance(0.3);
    ASSERT_TRUE(search->foundExercises());
    const auto expected = MNExercise::searchForStandardExercisesMatchingTerm("run");
    ASSERT_EQ(search->foundExercises()->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*search->foundExercises())[i].name(), expected[i].name());
    auto results = sc.searchResultsTableView();
    // The additional row is the one that offers the request. It follows the matches, and it is the
    // only row left when the search text is empty.
    EXPECT_EQ(search->numberOfRows(*results, 0), static_cast<int>(expected.size()) + 1);

    // Clearing the text does not wait: the old results are dropped at once and true asks for an
    // immediate reload.
    EXPECT_TRUE(search->shouldReloadTableForSearchString(sc, ""));
    EXPECT_FALSE(search->foundExercises());
    ASSERT_EQ(search->numberOfRows(*results, 0), 1);
    EXPECT_EQ(search->cellForRow(*results, {0, 0})->textLabel()->text(), "Submit Request for New Exercise");

    // The footer's link asks for a new exercise.
    ASSERT_TRUE(search->footerLabel());
    const auto links = search->footerLabel()->allLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url, "exerciserequest://");
    search->didSelectLinkWithURL(*search->footerLabel(), "exerciserequest://");
    driver.settle();
    EXPECT_TRUE(dynamic_cast<MNCustomExerciseRequestViewController*>(editorNav_->topViewController()));
}

// ---- The request screens --------------------------------------------------------------------------

TEST_F(ExerciseScreensTest, RequestFormFollowsTheNameAndKeepsTheMetScreensValues) {
    openExercises();
    auto request = std::make_shared<MNCustomExerciseRequestViewController>();
    editorNav_->pushViewController(request, false);
    driver.settle();
    auto& table = *request->tableView();
    // Fetches the cell anew on each call, so the colour reflects whether the form can be sent at
    // that moment and not when the table was first filled.
    auto submitColour = [&] { return table.dataSource()->cellForRow(table, {1, 0})->textLabel()->textColor(); };
    EXPECT_EQ(submitColour(), ui::Color::lightGray());
    EXPECT_FALSE(request->shouldHighlightRow(table, {1, 0}));
    EXPECT_EQ(table.dataSource()->cellForRow(table, {0, 1})->detailTextLabel()->text(), "optional");

    ASSERT_TRUE(ok(driver.tap(*request->nameTextField())));
    ASSERT_TRUE(ok(driver.type("K")));
    // A single character is enough for a name. The highlight and the colour of the submit row have
    // to change along with it.
    EXPECT_TRUE(request->canSubmitRequest());
    EXPECT_TRUE(request->shouldHighlightRow(table, {1, 0}));
    EXPECT_EQ(submitColour(), (ui::Color{0, 0.47843137254901963, 1.0, 1}));

    // MET 5.5 and a note come back, and go to the MET screen again.
    ASSERT_TRUE(ok(driver.tapRow(0, 1)));
    auto* met = dynamic_cast<MNCustomExerciseRequestInputMetTableViewController*>(editorNav_->topViewController());
    ASSERT_TRUE(met);
    met->metTextField()->setText("5.5");
    met->noteTextView()->setText("A table");
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_EQ(request->met(), 5.5);
    EXPECT_EQ(request->metNote(), "A table");
    // The detail text changes from "optional" to the number with two decimals, and the MET screen
    // gets the same writing when it is opened again.
    EXPECT_EQ(table.dataSource()->cellForRow(table, {0, 1})->detailTextLabel()->text(), "5.50");
    ASSERT_TRUE(ok(driver.tapRow(0, 1)));
    met = dynamic_cast<MNCustomExerciseRequestInputMetTableViewController*>(editorNav_->topViewController());
    ASSERT_TRUE(met);
    EXPECT_EQ(met->metTextField()->text(), "5.50");
    EXPECT_EQ(met->noteTextView()->text(), "A table");
    // Clearing the field reports nothing.
    met->metTextField()->setText("");
    ASSERT_TRUE(ok(driver.back()));
    // An empty field is not read as 0: the value from the first visit stays, and the note with it.
    EXPECT_EQ(request->met(), 5.5);
    EXPECT_EQ(request->metNote(), "A table");

    // Signed out: the sign-in alert, nothing sent.
    ASSERT_TRUE(ok(driver.tapRow(1, 0)));
    ASSERT_TRUE(alert());
    // The message is compared whole, including the two spaces after "with a". This test never
    // signs in, so the request must stop here with neither a task nor a loading view.
    EXPECT_EQ(alert()->message(), "To submit a request, you must be signed in with a  Menolia account.");
    EXPECT_FALSE(request->submitTask());
    EXPECT_FALSE(request->loadingView());
}

// A note longer than its box keeps the line being typed in sight, and the line the caret goes to.
TEST_F(ExerciseScreensTest, TheMetNoteKeepsItsCaretInSightWhileALongNoteIsTyped) {
    openExercises();
    auto request = std::make_shared<MNCustomExerciseRequestViewController>();
    editorNav_->pushViewController(request, false);
    driver.settle();
    ASSERT_TRUE(ok(driver.tapRow(0, 1)));
    auto* met = dynamic_cast<MNCustomExerciseRequestInputMetTableViewController*>(editorNav_->topViewController());
    ASSERT_TRUE(met);
    ASSERT_TRUE(ok(driver.tap(*met->noteTextView())));
    // The caret check types into the text view, so the tap must have started editing first.
    ASSERT_TRUE(met->noteTextView()->isEditing());
    testsupport::expectCaretInSightThroughALongText(driver, *met->noteTextView(), "met-note.png");
}

// A MET typed with the point or the comma of the person's keyboard is the number typed, and a
// value shown in the locale's writing is kept as it is when the screen is left unchanged.
TEST_F(ExerciseScreensTest, TheMetTypedWithEitherSeparatorIsTheNumberTypedInEveryLocale) {
    openExercises();
    // Each locale comes with the way it writes 5.5. "C" stands first because the skip below leaves
    // the whole test, so the point is still checked where the German locale is missing.
    for (const auto& [locale, shown] : {std::pair{"C", "5.50"}, std::pair{"de_DE.UTF-8", "5,50"}}) {
        testsupport::NumbersIn numbers(locale);
        if (!numbers.active()) GTEST_SKIP() << locale << " is not installed";
        // Both separators are tried in both locales, so each locale also gets the one it does not
        // use itself: "5,5" under "C" and "5.5" under German must still give 5.5.
        for (const char* typed : {"5.5", "5,5"}) {
            SCOPED_TRACE(std::string(locale) + ", typed " + typed);
            auto request = std::make_shared<MNCustomExerciseRequestViewController>();
            editorNav_->pushViewController(request, false);
            driver.settle();
            ASSERT_TRUE(ok(driver.tapRow(0, 1)));
            // No field is tapped before typing, so the MET screen has to open with its number
            // field ready for input.
            ASSERT_TRUE(ok(driver.type(typed)));
            ASSERT_TRUE(ok(driver.back()));
            EXPECT_EQ(request->met(), 5.5);
            // Opened again, it shows the number as the screens write it, and leaving keeps it.
            ASSERT_TRUE(ok(driver.tapRow(0, 1)));
            auto* met = dynamic_cast<MNCustomExerciseRequestInputMetTableViewController*>(editorNav_->topViewController());
            ASSERT_TRUE(met);
            EXPECT_EQ(met->metTextField()->text(), shown);
            ASSERT_TRUE(ok(driver.back()));
            EXPECT_EQ(request->met(), 5.5);
            // Leaves the request form as well, so the next round pushes its own form onto the same
            // stack as this one did.
            ASSERT_TRUE(ok(driver.back()));
        }
    }
}

TEST_F(ExerciseScreensTest, ARecentEntryOpensWithItsMinutesAndRecalculatedCalories) {
    {
        MNNote2 earlier = MNNote2::createNoteOrUseExistingOnDate(LocalDate(2018, 3, 28, 9));
        earlier.setWeight(150);
        // The 300 is deliberately not what the calculation gives for 45 minutes at 150 lb. If the
        // details screen just copied the stored calories, the check at the end would notice.
        earlier.addExercise(stairClimbing(), 45, 300, "", 0);
        // Only saved notes feed the recent list, so this has to happen before the search screen is
        // opened.
        ASSERT_TRUE(earlier.save());
    }
    MNExercisesTableViewController& screen = openExercises();
    screen.loadInputExerciseVC();
    driver.settle();
    auto* search = dynamic_cast<MNInputExerciseTableViewController*>(editorNav_->topViewController());
    ASSERT_TRUE(search);
    ASSERT_EQ(search->recentExercises().size(), 1u);
    auto& table = *search->tableView();
    auto cell = search->cellForRow(table, {0, 0});
    EXPECT_EQ(cell->textLabel()->text(), "Stair climbing");
    EXPECT_EQ(cell->detailTextLabel()->text(), "45 minutes");
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    MNInputExerciseDetailsTableViewController* d = details();
    ASSERT_TRUE(d);
    // The earlier entry serves as a template: -1 makes it a new entry for the open day, and Done
    // would not touch the one from 28 March.
    EXPECT_EQ(d->exerciseNoteIndex(), -1);
    EXPECT_EQ(d->minutesTextField()->text(), "45");
    // 8.0 x 68.04 kg x 0.75 h, not the copied 300.
    EXPECT_EQ(d->caloriesTextField()->text(), "408");
}

TEST_F(ExerciseScreensTest, SignInEndingsReturnToTheFormOrCloseTheStack) {
    struct Case {
        long mode;
        bool declined;
        bool formOnTop;
        int declinedPosts;
    };
    // Finishing in mode 0 leads back to the request form, finishing in mode 1 closes the whole
    // stack without a post, and declining in mode 0 closes it and posts once. Here formOnTop means
    // the request form, while the variable form below is the sign-in screen.
    const Case cases[] = {{0, false, true, 0}, {1, false, false, 0}, {0, true, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.declined ? " declined" : ""));
        Posts declined(MNCompanionDeclinedNotification);
        openExercises();
        auto request = std::make_shared<MNCustomExerciseRequestViewController>();
        editorNav_->pushViewController(request, false);
        driver.settle();
        request->loadSignInVC();
        driver.settle();
        auto* form = dynamic_cast<MNSettingsAccountSetupTableViewController*>(editorNav_->topViewController());
        ASSERT_TRUE(form);
        // The mode is set after the sign-in screen is up and just before its ending is reported,
        // so the result depends on the mode at that moment. The endings are called directly,
        // without a real account.
        MNApplicationConfiguration::setMode(c.mode);
        if (c.declined) request->settingsAccountSetupTableViewControllerDidDeclineInvitation(*form);
        else request->settingsAccountSetupTableViewControllerDidFinish(*form);
        driver.settle();
        advance(1);
        // Asks whether the main controller still presents the editor's stack. The second that
        // passes before this gives a delayed or animated closing time to finish.
        const bool stackShown = app().mainNavController()->presentedViewController() == editorNav_.get();
        EXPECT_EQ(stackShown, c.formOnTop);
        if (c.formOnTop) {
            EXPECT_EQ(editorNav_->topViewController(), request.get());
        }
        EXPECT_EQ(declined.count, c.declinedPosts);
        // The mode is shared by the whole application, so it goes back to 0 before the next case
        // opens the editor.
        MNApplicationConfiguration::setMode(0);
        // Only the case that returned to the form still has the stack up. It is closed here so
        // that the next openExercises() can present the editor from the tab again.
        if (stackShown) {
            editorNav_->dismissViewController(false);
            driver.settle();
        }
    }
}

} // namespace
