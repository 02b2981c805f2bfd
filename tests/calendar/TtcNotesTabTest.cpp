// The Notes tab in TTC mode over the home screen: the rows of the enabled methods, the
// temperature keypad and editor, the pickers and the cervix panel, the chart preview and its
// row; and the fertility screen that the Lifestyle tab opens outside TTC mode.

#include <gtest/gtest.h>

#include "calendar/MNCOPickerView.h"
#include "calendar/MNEditTemperatureViewController.h"
#include "calendar/NotesViewController.h"
#include "calendar/TabbedNotesViewController.h"
#include "fertility/TTCChartsViewController.h"
#include "health/CervicalMucusViewController.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "model/TTCMethods.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "tests/calendar/DayEditorFixture.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/DayKeys.h"
#include "tests/support/DayNotes.h"
#include "tests/support/PeriodEvents.h"

using testsupport::LocalDate;

namespace {

using testsupport::Key;

using testsupport::ok;

// Counts what the temperature editor tells.
class TemperatureListener : public MNEditTemperatureViewControllerDelegate {
public:
    // Counts calls, so a test can tell one notification from two.
    void editTemperatureViewControllerDidUpdate(MNEditTemperatureViewController&) override { ++updates; }
    int updates = 0;
};

class TtcNotesTabTest : public dayeditortest::DayEditorTest {
protected:
    // Each web view created during a test gets a fake page, which is also kept in pages for
    // inspection. The height answer is copied into the fake when the page is created, so a test
    // has to set chartHeightAnswer before the preview appears.
    TtcNotesTabTest() {
        ui::WebView::setEngineFactory([this](ui::Size) {
            auto fake = std::make_shared<web::FakeWebView>();
            fake->answer("chart.height", chartHeightAnswer);
            pages.push_back(fake);
            return fake;
        });
    }
    // The factory captures this fixture, so it must be removed before the fixture is gone; a later
    // web view would otherwise call into a dead object.
    ~TtcNotesTabTest() override { ui::WebView::setEngineFactory(nullptr); }

    // TTC mode with exactly the given methods switched on.
    static void ttcWith(std::initializer_list<const char*> ids, long tempUnit = 1) {
        // Switches the known methods off before turning on the wanted ones, so that nothing is
        // left over from an earlier case in the same test. The ids must exist among the default
        // methods, because the lookup result is dereferenced unchecked. Unit 1 shows Fahrenheit.
        auto& d = foundation::UserDefaults::standard();
        d.setBool(TTCModeKey, true);
        for (const TTCMethod& m : TTCMethods::defaultMethods().all()) d.setBool(m.key, false);
        for (const char* id : ids) d.setBool(TTCMethods::defaultMethods().methodFor(id)->key, true);
        d.setInteger(TempUnitKey, tempUnit);
    }
    // The note being edited, in memory. Changes made through it reach the store when the editor
    // saves, and it is there only after open().
    MNNote2& note() { return editor_->note(); }

    // Asks the controller to supply the cell for its table, so the text reflects the note at the
    // time of the call.
    std::shared_ptr<ui::TableViewCell> cell(int section, int row) {
        return notes().cellForRow(notes().tbView(), {section, row});
    }
    std::string detail(int section, int row) { return cell(section, row)->detailTextLabel()->text(); }
    std::string text(int section, int row) { return cell(section, row)->textLabel()->text(); }

    // Reads the note back from the store, unlike note(), so it shows what was really saved.
    static std::optional<MNNote2> stored(DayKey key) { return MNNote2::noteOnYYYYMMDD(key); }
    static void addEvent(Period::PeriodType type, DayKey key) { testsupport::addPeriodEvent(type, key); }
    // Types a number on the open keypad: digits and ".", after clearing what it shows.
    void typeOnKeypad(const std::string& value, bool clearFirst) {
        // An ASSERT in this helper leaves the helper, not the test that called it, which then runs
        // on to its next check.
        auto keypad = driver.first<MNNumericKeyboardView>();
        ASSERT_TRUE(keypad);
        // An emptied keypad shows "0", so that is where the deleting stops.
        if (clearFirst)
            while (keypad->stringValue() != "0") keypad->typeBackspace();
        for (char c : value) ASSERT_TRUE(ok(driver.tap(std::string(1, c))));
    }

    // What the page answers when asked for "chart.height"; an empty string plays a page that has
    // no chart.
    std::string chartHeightAnswer = "";
    // The fakes in order of creation. Tests that run several cases clear the list first, so that
    // front() is the page of the current case.
    std::vector<std::shared_ptr<web::FakeWebView>> pages;
};

// ---- Layout -------------------------------------------------------------------------------------

TEST_F(TtcNotesTabTest, TheLayoutHoldsTheEnabledMethodsThenTheTestAndTheFlag) {
    // Two methods plus the pregnancy test and the ovulation switch make the four rows expected in
    // section 1. The order of the sections is notes, TTC, chart, period.
    ttcWith({"bbt", "co"});
    foundation::UserDefaults::standard().setBool(IntimacyModeKey, true);
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ui::TableView& table = notes().tbView();
    EXPECT_EQ(editor_->headerView().titles().front(), "TTC");
    ASSERT_EQ(table.numberOfSections(), 4);
    EXPECT_EQ(table.numberOfRows(0), 2) << "the intimacy row stays under the intimacy setting";
    ASSERT_EQ(table.numberOfRows(1), 4);
    EXPECT_EQ(text(1, 0), "Basal Body Temperature (°F)");
    EXPECT_EQ(text(1, 1), TTCMethods::defaultMethods().methodFor("co")->title);
    EXPECT_EQ(text(1, 2), "Pregnancy Test");
    EXPECT_EQ(text(1, 3), "Ovulated Today");
    EXPECT_EQ(notes().titleForHeader(table, 1), "TTC");
    EXPECT_EQ(notes().titleForHeader(table, 2), "TTC Chart");
    EXPECT_EQ(notes().titleForHeader(table, 3), std::nullopt);
    EXPECT_EQ(text(3, 0), "Period Started Today");
}

// The open tab has to rebuild its sections when the status notification arrives, in both
// directions: two sections become four and then two again.
TEST_F(TtcNotesTabTest, SwitchingTtcModeWhileOpenSwitchesTheLayout) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    EXPECT_EQ(notes().tbView().numberOfSections(), 2);
    ttcWith({"bbt"});
    foundation::NotificationCenter::defaultCenter().post(MNTTCStatusChangedNotification);
    driver.settle();
    EXPECT_EQ(notes().tbView().numberOfSections(), 4);
    // One method, the pregnancy test and the ovulation switch.
    EXPECT_EQ(notes().tbView().numberOfRows(1), 3);
    EXPECT_EQ(text(1, 0), "Basal Body Temperature (°F)");
    ttcWith({"opk"});
    // ttcWith also turns TTC mode on, so the mode is switched off after it, not before.
    foundation::UserDefaults::standard().setBool(TTCModeKey, false);
    foundation::NotificationCenter::defaultCenter().post(MNTTCStatusChangedNotification);
    driver.settle();
    EXPECT_EQ(notes().tbView().numberOfSections(), 2);
}

// Follows the height of the remark row through three stages: fitted to the stored text, raised to
// the minimum of 77 by the first edit, then beyond it as lines are added.
TEST_F(TtcNotesTabTest, TheRemarkRowOpensAtItsTextAndGrowsWhileTyping) {
    ttcWith({"bbt"});
    launchAt(LocalDate(2018, 4, 2, 9));
    ASSERT_TRUE(testsupport::saveDayNote(Key(2018, 4, 2), [](MNNote2& note) { note.setRemark("Hi"); }));
    open(foundation::Clock::now());
    const double opening = notes().notesTableRowHeight();
    EXPECT_LT(opening, 77) << "a short remark opens below the minimum until it is edited";
    EXPECT_GT(opening, 10);
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    ASSERT_TRUE(ok(driver.type("!")));
    EXPECT_EQ(notes().notesTableRowHeight(), 77);
    ASSERT_TRUE(ok(driver.type("\none\ntwo\nthree\nfour")));
    const double grown = notes().notesTableRowHeight();
    EXPECT_GT(grown, 77);
    // The text view has to take the same height as its row, or the added lines would be cut off.
    EXPECT_EQ(notes().notesView().frame().height, grown);
    EXPECT_EQ(note().remark(), "Hi!\none\ntwo\nthree\nfour");
}

// ---- Temperature --------------------------------------------------------------------------------

TEST_F(TtcNotesTabTest, TemperatureOnTheKeypadAndInTheEditor) {
    struct Case {
        const char* name;
        long unit;
        float storedCelsius;
        const char* shownBefore;
        // A note without a temperature opens the keypad straight from the row; one with a
        // temperature opens the editor screen, which the row announces with a disclosure arrow.
        bool opensEditor;
        const char* typed;
        float celsiusAfter;
        const char* shownAfter;
    };
    // Temperatures are stored in Celsius whatever the unit shown. A stored 36.5 appears as 36.5 ×
    // 9 / 5 + 32 = 97.70 in Fahrenheit, and a typed 98 is stored as (98 − 32) × 5 / 9, about
    // 36.67. Unit values 0 and 2 both show Celsius.
    const Case cases[] = {
        {"Fahrenheit keypad", 1, 0, "0", false, "98.6", 37.0f, "98.60"},
        {"Fahrenheit editor", 1, 36.5f, "97.70", true, "98", 36.67f, "98.00"},
        {"no range check", 1, 36.5f, "97.70", true, "200", 93.33f, "200.00"},
        {"Celsius keypad", 0, 0, "0", false, "36.6", 36.6f, "36.60"},
        {"another unit value reads Celsius", 2, 36.5f, "36.50", true, "37", 37.0f, "37.00"},
    };
    launchAt(LocalDate(2018, 4, 2, 9));
    int day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ttcWith({"bbt"}, c.unit);
        // Each case gets a day of its own, from Mar 1 on, so a temperature saved by one case is
        // not found by the next.
        const DayKey key = Key(2018, 3, day++);
        // Zero means that no note is stored, which leads to the direct keypad path.
        if (c.storedCelsius > 0) {
            ASSERT_TRUE(testsupport::saveDayNote(key, [&](MNNote2& note) { note.setTemperature(c.storedCelsius); }));
        }
        open(*DateFromDayKey(key));
        EXPECT_EQ(text(1, 0), c.unit == 1 ? "Basal Body Temperature (°F)" : "Basal Body Temperature (°C)");
        EXPECT_EQ(detail(1, 0), c.shownBefore);
        EXPECT_EQ(cell(1, 0)->accessoryType(), c.opensEditor ? ui::TableViewCellAccessory::DisclosureIndicator
                                                             : ui::TableViewCellAccessory::None);
        ASSERT_TRUE(ok(driver.tapRow(1, 0)));
        if (c.opensEditor) {
            auto* screen = dynamic_cast<MNEditTemperatureViewController*>(driver.visibleViewController());
            ASSERT_TRUE(screen);
            EXPECT_EQ(screen->tableView().cellForRow({0, 0})->detailTextLabel()->text(), c.shownBefore);
            // The tap now goes to the editor screen, whose first row opens the keypad; the same
            // position on the Notes tab would be the remark.
            ASSERT_TRUE(ok(driver.tapRow(0, 0)));
            typeOnKeypad(c.typed, true);
            ASSERT_TRUE(ok(driver.tap("Done")));
            ASSERT_TRUE(ok(driver.back()));
        } else {
            // Nothing to clear here: the keypad starts at "0" when no temperature is stored.
            typeOnKeypad(c.typed, false);
            ASSERT_TRUE(ok(driver.tap("Done")));
            // Times are kept as one number in hhmmss form, so 9:00:00 is 90000. The minute of room
            // up to 90100 lets the clock run on after the launch at nine.
            EXPECT_GE(note().temphhmmss(), 90000) << "the time of entry";
            EXPECT_LT(note().temphhmmss(), 90100);
        }
        // The tolerance covers rounding: 98 °F is 36.666… °C, while the table says 36.67.
        EXPECT_NEAR(note().temperature(), c.celsiusAfter, 0.01);
        EXPECT_EQ(detail(1, 0), c.shownAfter);
        ASSERT_TRUE(ok(driver.tap("Save")));
        // Checked again from the store, because the checks above see only the note in memory.
        ASSERT_TRUE(stored(key));
        EXPECT_NEAR(stored(key)->temperature(), c.celsiusAfter, 0.01);
    }
}

// Confirming zero stores no temperature, yet still counts as an entry: the time is set and
// survives Save. The row goes on looking like one without a value, with "0" and no arrow.
TEST_F(TtcNotesTabTest, KeypadZeroClearsTheTemperatureButKeepsTheTimeAndTheRow) {
    ttcWith({"bbt"});
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tapRow(1, 0)));
    EXPECT_FALSE(notes().tbView().isUserInteractionEnabled()) << "the table waits for the keypad";
    typeOnKeypad("0", false);
    ASSERT_TRUE(ok(driver.tap("Done")));
    // Done must give the table its touches back, or the tab would stay locked after the keypad
    // closes.
    EXPECT_TRUE(notes().tbView().isUserInteractionEnabled());
    EXPECT_EQ(note().temperature(), 0);
    const int time = note().temphhmmss();
    EXPECT_GE(time, 90000);
    EXPECT_LT(time, 90100);
    EXPECT_EQ(detail(1, 0), "0");
    EXPECT_EQ(cell(1, 0)->accessoryType(), ui::TableViewCellAccessory::None);
    ASSERT_TRUE(ok(driver.tap("Save")));
    ASSERT_TRUE(stored(Key(2018, 4, 2)));
    EXPECT_EQ(stored(Key(2018, 4, 2))->temphhmmss(), time);
}

// Separates the edits that notify the delegate from those that do not. Time and disregard change
// the note silently; confirming the keypad notifies at once and again when the screen is left.
TEST_F(TtcNotesTabTest, TheTemperatureEditorsTimeAndDisregardTellNobody) {
    launchAt(LocalDate(2018, 4, 2, 9));
    MNNote2 n;
    n.setYyyymmdd(Key(2018, 4, 2));
    n.setTemperature(36.5f);
    auto listener = std::make_shared<TemperatureListener>();
    auto screen = std::make_shared<MNEditTemperatureViewController>();
    // The screen works on the address of this local note, so its edits can be read from n without
    // a save.
    screen->setNote(&n);
    screen->setDelegate(listener);
    // The plain root controller gives the later back() something to return to.
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    app().mainNavController()->presentViewController(nav, false);
    nav->pushViewController(screen, false);
    driver.settle();
    EXPECT_EQ(screen->title(), "Temperature");
    EXPECT_EQ(screen->tableView().cellForRow({0, 1})->detailTextLabel()->text(), "12:00 AM") << "no time is midnight";

    ASSERT_TRUE(ok(driver.tapRow(0, 1)));
    auto panel = driver.first<MNDatePickerView>();
    ASSERT_TRUE(panel);
    // The picker's callback is called directly with 7:30:00, which the note keeps as 73000.
    screen->datePickerView(*panel, *DateFromHourMinuteSecond(7, 30, 0));
    EXPECT_EQ(n.temphhmmss(), 73000);
    EXPECT_EQ(screen->tableView().cellForRow({0, 1})->detailTextLabel()->text(), "7:30 AM");
    ASSERT_TRUE(ok(driver.toggle("Disregard")));
    EXPECT_EQ(n.tempDisregarded(), 1);
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_EQ(listener->updates, 0) << "time and disregard are not value changes";

    // The same screen is pushed a second time, now to change the value. The counter still stands
    // at zero, so the next checks count this visit alone.
    nav->pushViewController(screen, false);
    driver.settle();
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    // Done is pressed without typing anything, and still counts as a value change.
    ASSERT_TRUE(ok(driver.tap("Done")));
    EXPECT_EQ(listener->updates, 1);
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_EQ(listener->updates, 2) << "leaving after a value change tells once more";
}

// ---- Pickers and the cervix panel ---------------------------------------------------------------

TEST_F(TtcNotesTabTest, StoredValuesOutsideTheListsShowNothingAndOpenOnTheFirstRow) {
    struct Case {
        const char* name;
        const char* method;
        std::function<void(MNNote2&)> store;
        // With a single method enabled, row 0 is that method and row 1 the pregnancy test, which
        // is why the "pregnancy test -1" case looks at row 1.
        int row; // the row that shows it: the method's, or the pregnancy test after one method
    };
    // The values lie above the list in two cases and below zero in the other two, so both ends of
    // the index check are covered.
    const Case cases[] = {
        {"ovulation watch 9", "ovw", [](MNNote2& n) { n.setTtcOvw(9); }, 0},
        {"mucus 6", "cm", [](MNNote2& n) { n.setCm(6); }, 0},
        {"pregnancy test -1", "opk", [](MNNote2& n) { n.setPregnancyTest(-1); }, 1},
        {"opk -3", "opk", [](MNNote2& n) { n.setTtcOpk(-3); }, 0},
    };
    launchAt(LocalDate(2018, 4, 2, 9));
    int day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ttcWith({c.method});
        const DayKey key = Key(2018, 3, day++);
        MNNote2 n;
        n.setYyyymmdd(key);
        n.setRemark("kept");
        c.store(n);
        ASSERT_TRUE(n.save());
        open(*DateFromDayKey(key));
        // An unknown value must leave the detail text empty, not read past the list of names.
        EXPECT_EQ(detail(1, c.row), "");
        ASSERT_TRUE(ok(driver.tapRow(1, c.row)));
        auto picker = driver.first<MNValuePickerView>();
        ASSERT_TRUE(picker);
        // The wheel cannot show an unknown value, so it rests on its first row.
        EXPECT_EQ(picker->pickerView().selectedRow(0), 0);
        ASSERT_TRUE(ok(driver.tap("Done")));
        // Cancel closes the editor, so that the next case can open another day.
        ASSERT_TRUE(ok(driver.tap("Cancel")));
    }
}

// A turn of the wheel writes the note and the row at once, before Done. The first entry, "None",
// stands for 0 and is shown as an empty text, not by its name.
TEST_F(TtcNotesTabTest, PickedValuesShowTheirNamesAndTheFirstShowsNothing) {
    ttcWith({"opk"});
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tapRow(1, 0)));
    ASSERT_TRUE(ok(driver.pick(0, "Positive")));
    EXPECT_EQ(note().ttcOpk(), 2) << "written as the wheel turns";
    EXPECT_EQ(detail(1, 0), "Positive");
    ASSERT_TRUE(ok(driver.pick(0, "None")));
    EXPECT_EQ(note().ttcOpk(), 0);
    EXPECT_EQ(detail(1, 0), "");
    ASSERT_TRUE(ok(driver.tap("Done")));
    // Row 1 is the pregnancy test, which keeps its value in a field separate from the ovulation
    // test in row 0.
    ASSERT_TRUE(ok(driver.tapRow(1, 1)));
    ASSERT_TRUE(ok(driver.pick(0, "Positive")));
    ASSERT_TRUE(ok(driver.tap("Done")));
    EXPECT_EQ(note().pregnancyTest(), 2);
    EXPECT_EQ(detail(1, 1), "Positive");
    ASSERT_TRUE(ok(driver.toggle("Ovulated Today")));
    // The switch changes a flag held by the editor, not the note; the ovulation event itself waits
    // for Save.
    EXPECT_TRUE(editor_->isOvulationToday()->value);
    EXPECT_EQ(eventRows(Period::Ovulation, Key(2018, 4, 2)), 0) << "the flag is written by Save";
}

// The panel numbers its choices from 1, with 0 for nothing chosen. A stored 3 therefore selects
// segment 2, and an unset position selects -1.
TEST_F(TtcNotesTabTest, TheCervixPanelWritesAllThreeObservations) {
    ttcWith({"co"});
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    // Set before the panel opens, so that it is there when the panel picks its starting segments.
    note().setCoTexture(3);
    ASSERT_TRUE(ok(driver.tapRow(1, 0)));
    auto panel = driver.first<MNCOPickerView>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->textureImageSegmentedControl().selectedIndex(), 2);
    EXPECT_EQ(panel->positionImageSegmentedControl().selectedIndex(), -1);
    ASSERT_TRUE(ok(driver.chooseSegment("Position", 2)));
    EXPECT_EQ(note().coPosition(), 3);
    // Choosing a position must leave the texture that was already there untouched.
    EXPECT_EQ(note().coTexture(), 3);
    // The row joins the names of the chosen values, position first; the opening is unset and adds
    // nothing.
    EXPECT_EQ(detail(1, 0), "High, Soft");
    ASSERT_TRUE(ok(driver.chooseSegment("Texture", 2)));
    EXPECT_EQ(note().coTexture(), 0) << "the selected segment again clears it";
    ASSERT_TRUE(ok(driver.tap("Done")));
    EXPECT_TRUE(notes().tbView().isUserInteractionEnabled());
}

// The inset of 34 must not lift the panel: in a host 667 high, a panel of 295 starts at 372 and
// its frame still reaches 667.
TEST_F(TtcNotesTabTest, TheCervixPanelRestsOnTheViewsBottomAboveTheInset) {
    launchAt(LocalDate(2018, 4, 2, 9));
    auto host = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
    auto panel = std::make_shared<MNCOPickerView>(1, 2, 3, ui::Weak<MNCOPickerViewDelegate>());
    panel->showInView(*host, 34);
    driver.settle();
    EXPECT_EQ(panel->frame().height, 295);
    EXPECT_EQ(panel->frame().maxY(), 667);
    // The third constructor value, 3, is the opening and selects segment 2.
    EXPECT_EQ(panel->openingImageSegmentedControl().selectedIndex(), 2);
    EXPECT_EQ(panel->openingImageSegmentedControl().tag(), 202);
}

// ---- Chart preview and chart row ----------------------------------------------------------------

// Left open over midnight, or with the clock set, the preview ends on the new today and draws
// its chart again after it.
TEST_F(TtcNotesTabTest, ThePreviewEndsOnTheNewTodayWhenTheClockTurns) {
    // Each turn of the clock starts again at nine on Apr 2, with an empty page list, so the first
    // page found belongs to this case.
    for (const auto& c : kClockTurns) {
        SCOPED_TRACE(c.what);
        pages.clear();
        launchAt(LocalDate(2018, 4, 2, 9));
        ttcWith({"bbt"});
        // The cases run on one store.
        if (&c == &kClockTurns[0]) addEvent(Period::PeriodStart, Key(2018, 3, 20));
        open(foundation::Clock::now());
        // Brings the chart row into view, so that the preview and its page are there to look at.
        notes().tbView().scrollToRow({2, 0}, ui::TableViewScrollPosition::Top);
        driver.settle();
        ASSERT_EQ(pages.size(), 1u);
        auto& page = *pages.front();
        ASSERT_FALSE(page.evaluations.empty());
        ASSERT_EQ(page.evaluations.front(), "TTCModule.set_today(20180402)");
        // Dropping the calls made on opening leaves only those caused by the turn of the clock.
        page.evaluations.clear();
        turnClock(c, 2018, 4, 2);
        driver.settle();
        // Worked out from the clock after the turn, because the new today depends on the case.
        const std::string today = "TTCModule.set_today(" + std::to_string(DayKeyFromDate(foundation::Clock::now())) + ")";
        const auto told = std::find(page.evaluations.begin(), page.evaluations.end(), today);
        ASSERT_NE(told, page.evaluations.end()) << "the page is told the new today";
        // The search starts behind the set_today call: a chart loaded before it would still end on
        // the old day and must not pass.
        EXPECT_TRUE(std::any_of(told + 1, page.evaluations.end(),
                                [](const std::string& s) { return s.rfind("TTCModule.load_chart(", 0) == 0; }))
            << "and draws the chart after it";
        EXPECT_EQ(pages.size(), 1u) << "on the same page";
        ASSERT_TRUE(ok(driver.tap("Cancel")));
    }
}

// The preview is 80 high until a drawn chart reports its height. Without a current period the page
// is loaded but not told anything, so even an answer of 300 leaves it at 80.
TEST_F(TtcNotesTabTest, ThePreviewGrowsWithTheChartOfTheCurrentCycle) {
    struct Case {
        const char* name;
        bool start;
        const char* answer;
        double preview;
    };
    const Case cases[] = {
        {"no current period", false, "300", 80},
        {"a start and a drawn chart", true, "300", 90},
        {"a page without a chart", true, "", 80},
    };
    // Cases run on one store, the starts adding up: the case without one comes first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the editor opens, since the fake page takes the answer when it is
        // created.
        chartHeightAnswer = c.answer;
        pages.clear();
        launchAt(LocalDate(2018, 4, 2, 9));
        ttcWith({"bbt"});
        if (c.start) addEvent(Period::PeriodStart, Key(2018, 3, 20));
        open(foundation::Clock::now());
        notes().tbView().scrollToRow({2, 0}, ui::TableViewScrollPosition::Top);
        driver.settle();
        ASSERT_TRUE(notes().chartsWebView());
        ASSERT_EQ(pages.size(), 1u);
        auto& page = *pages.front();
        ASSERT_EQ(page.htmlLoads.size(), 1u);
        EXPECT_EQ(page.htmlLoads.front().second, MNTtcService::ttc_base_path());
        ui::WebView& preview = *notes().chartsWebView();
        // Scrolling, bouncing and input are off, because the preview is a picture inside a row
        // that opens the real chart.
        EXPECT_FALSE(preview.takesInput());
        EXPECT_FALSE(preview.isScrollEnabled());
        EXPECT_FALSE(preview.bounces());
        EXPECT_EQ(preview.borderWidth(), 1);
        EXPECT_EQ(notes().chartHeight(), c.preview);
        // The row keeps 30 above the height of the preview, so a preview of 90 needs a row of 120.
        EXPECT_EQ(notes().heightForRow(notes().tbView(), {2, 0}), c.preview + 30);
        EXPECT_EQ(preview.frame().height, c.preview);
        if (c.start) {
            // The order matters: the day is set first, then the chart is loaded, and the height is
            // asked last, when there is a chart to measure.
            ASSERT_GE(page.evaluations.size(), 3u);
            EXPECT_EQ(page.evaluations[0], "TTCModule.set_today(20180402)");
            EXPECT_EQ(page.evaluations[1].rfind("TTCModule.load_chart(", 0), 0u);
            EXPECT_EQ(page.evaluations[2], "chart.height");
        } else {
            EXPECT_TRUE(page.evaluations.empty());
        }
        // No finger reaches the page: the touch goes to the row, which opens the chart.
        ASSERT_TRUE(ok(driver.tap(preview)));
        EXPECT_TRUE(page.pointers.empty());
        // The same tap ends in two ways: with a period the chart screen opens, without one an
        // alert asks for a period. Each has to be closed before Cancel can reach the editor.
        if (c.start) {
            ASSERT_TRUE(ok(driver.tap("Done")));
        } else {
            ASSERT_TRUE(driver.alert());
            ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
        }
        ASSERT_TRUE(ok(driver.tap("Cancel")));
    }
}

// Tapping the row checks for a period first and saves second. Without a period the note stays
// unsaved; with one it is written before the chart opens, and a later Cancel does not take it
// back.
TEST_F(TtcNotesTabTest, TheChartRowSavesTheNoteFirstAndNeedsAPeriod) {
    ttcWith({"bbt"});
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    note().setRemark("before the chart");
    ASSERT_TRUE(ok(driver.tapRow(2, 0)));
    ASSERT_TRUE(driver.alert());
    EXPECT_EQ(driver.alert()->message(), "You must have at least one period inputted to view your chart.");
    ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
    EXPECT_EQ(noteRows(Key(2018, 4, 2)), 0) << "nothing written without a period";

    // Added while the editor is open: the next tap has to find the new period without the day
    // being opened again.
    addEvent(Period::PeriodStart, Key(2018, 3, 20));
    ASSERT_TRUE(ok(driver.tapRow(2, 0)));
    EXPECT_EQ(noteRows(Key(2018, 4, 2)), 1);
    // The chart comes in a navigation controller of its own, presented over the editor's, so its
    // Done returns to the editor.
    auto* presented = dynamic_cast<ui::NavigationController*>(editorNav_->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(dynamic_cast<TTCChartsViewController*>(presented->topViewController()));
    ASSERT_TRUE(ok(driver.tap("Done")));
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    EXPECT_FALSE(editorOpen());
    ASSERT_TRUE(stored(Key(2018, 4, 2)));
    EXPECT_EQ(stored(Key(2018, 4, 2))->remark(), "before the chart") << "the save before the chart stays";
}

// ---- The fertility screen -----------------------------------------------------------------------

class FertilityScreenTest : public TtcNotesTabTest {
protected:
    // Shows the screen over the open editor, or, if there is none, in a navigation controller of
    // its own. The screen gets the address of the note, so the caller must keep that note alive
    // while the screen is in use; the flag is shared.
    std::shared_ptr<CervicalMucusViewController> push(MNNote2& n, std::shared_ptr<OvulatedTodayFlag> flag) {
        auto screen = std::make_shared<CervicalMucusViewController>();
        screen->setNote(&n);
        screen->setIsOvulationToday(std::move(flag));
        if (editorOpen()) {
            editorNav_->pushViewController(screen, false);
        } else {
            auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
            app().mainNavController()->presentViewController(nav, false);
            nav->pushViewController(screen, false);
        }
        driver.settle();
        return screen;
    }
    // Mucus values count from 1 and rows from 0, so value 2 is checked in row 1 and value 4 in row
    // 3.
    static bool checked(CervicalMucusViewController& s, int row) {
        return s.cellForRow(*s.tableView(), {1, row})->accessoryType() == ui::TableViewCellAccessory::Checkmark;
    }
};

// The mucus list acts as a single choice: a new row takes the check from the old one, and tapping
// the checked row sets the value back to 0. Only the choice is logged.
TEST_F(FertilityScreenTest, MucusRowsMoveTheCheckAndTheCheckedOneClears) {
    launchAt(LocalDate(2018, 4, 2, 9));
    MNNote2 n;
    n.setCm(2);
    auto screen = push(n, std::make_shared<OvulatedTodayFlag>());
    EXPECT_TRUE(checked(*screen, 1));
    ASSERT_TRUE(ok(driver.tap("Watery (Fertile)")));
    EXPECT_EQ(n.cm(), 4);
    EXPECT_TRUE(checked(*screen, 3));
    EXPECT_FALSE(checked(*screen, 1));
    EXPECT_EQ(logged("add_cervicalmucus"), 1);
    ASSERT_TRUE(ok(driver.tap("Watery (Fertile)")));
    EXPECT_EQ(n.cm(), 0);
    EXPECT_EQ(logged("add_cervicalmucus"), 1) << "clearing logs nothing";
}

TEST_F(FertilityScreenTest, ObservationsOpenOnTheStoredSegmentsAndClearingLogsNothing) {
    launchAt(LocalDate(2018, 4, 2, 9));
    MNNote2 n;
    n.setCoTexture(3);
    n.setCoOpening(7); // from a restored copy: selects nothing
    auto screen = push(n, std::make_shared<OvulatedTodayFlag>());
    // The last observation row is brought into view, so that the segments used below are on
    // screen.
    screen->tableView()->scrollToRow({2, 2}, ui::TableViewScrollPosition::Bottom);
    driver.settle();
    EXPECT_EQ(screen->textTureSegmented().selectedIndex(), 2);
    EXPECT_EQ(screen->positionSegmented().selectedIndex(), -1);
    EXPECT_EQ(screen->openingSegmented().selectedIndex(), -1);
    // The stored 3 already has segment 2 selected, so choosing it again clears the texture. That
    // is not logged, whereas the opening chosen next is.
    ASSERT_TRUE(ok(driver.chooseSegment("Texture", 2)));
    EXPECT_EQ(n.coTexture(), 0);
    EXPECT_EQ(logged("add_cervicalobservations"), 0);
    ASSERT_TRUE(ok(driver.chooseSegment("Opening", 0)));
    EXPECT_EQ(n.coOpening(), 1);
    EXPECT_EQ(logged("add_cervicalobservations"), 1);
}

TEST_F(FertilityScreenTest, OvulatedTodayOnAndOffLeavesTheFlagOffAndWritesNothing) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    auto flag = editor_->isOvulationToday();
    // Note and flag are both the editor's own, as they are when the editor itself hands them on.
    push(note(), flag);
    ASSERT_TRUE(ok(driver.toggle("Ovulated Today")));
    EXPECT_TRUE(flag->value);
    ASSERT_TRUE(ok(driver.toggle("Ovulated Today")));
    EXPECT_FALSE(flag->value);
    // One entry for two toggles: switching on is logged, switching off is not.
    EXPECT_EQ(logged("add_ovulated"), 1);
    EXPECT_EQ(eventRows(Period::Ovulation, Key(2018, 4, 2)), 0);
}

// The tab's switch turns the flag on and the screen's switch turns it off again. Both work on the
// one shared flag, so Save finds it off and writes no ovulation.
TEST_F(FertilityScreenTest, TheLastOfTheTwoSwitchesIsWhatSaves) {
    ttcWith({"bbt"});
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.toggle("Ovulated Today")));
    auto screen = std::make_shared<CervicalMucusViewController>();
    screen->setNote(&note());
    // Passing the editor's flag, not a new one, is what lets the second switch undo the first.
    screen->setIsOvulationToday(editor_->isOvulationToday());
    editorNav_->pushViewController(screen, false);
    driver.settle();
    ASSERT_TRUE(ok(driver.toggle("Ovulated Today")));
    ASSERT_TRUE(ok(driver.back()));
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_EQ(eventRows(Period::Ovulation, Key(2018, 4, 2)), 0);
}

// Runs the real path from the Lifestyle tab, without push(). The screen saves nothing itself: its
// changes stay in the editor's note and flag until Save is pressed there.
TEST_F(FertilityScreenTest, TheLifestyleTabsFertilityRowOpensTheScreenAndSaves) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tap("Lifestyle")));
    ASSERT_TRUE(ok(driver.tap("Fertility")));
    ASSERT_TRUE(dynamic_cast<CervicalMucusViewController*>(driver.visibleViewController()));
    ASSERT_TRUE(ok(driver.tap("Watery (Fertile)")));
    ASSERT_TRUE(ok(driver.toggle("Ovulated Today")));
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_TRUE(driver.shows("Fertility"));
    ASSERT_TRUE(ok(driver.tap("Save")));
    ASSERT_TRUE(stored(Key(2018, 4, 2)));
    // Save writes to two places: the mucus value into the day's note, the ovulation as an event of
    // its own.
    EXPECT_EQ(stored(Key(2018, 4, 2))->cm(), 4);
    EXPECT_EQ(eventRows(Period::Ovulation, Key(2018, 4, 2)), 1);
}

} // namespace
