// The day-note editor as a person meets it over the home screen: Save, Cancel and every other
// way out, the Notes tab's rows and footer, and writes that fail or race other writers.

#include <gtest/gtest.h>

#include "calendar/MNIntimateNoteCell.h"
#include "calendar/NotesViewController.h"
#include "calendar/TabbedNotesViewController.h"
#include "calendar/TopTabHeaderView.h"
#include "fertility/MNTtcService.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Switch.h"
#include "platform/web/KeptWebViews.h"
#include "platform/web/WebKitWebView.h"
#include "shell/GeneralSettingsViewController.h"
#include "shell/SettingsViewController.h"
#include "tests/calendar/DayEditorFixture.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/DayKeys.h"
#include "tests/support/DayNotes.h"
#include "tests/support/PeriodEvents.h"

using testsupport::LocalDate;

namespace {

using testsupport::Key;

using testsupport::ok;

// Drives the editor through its own buttons, rows and switches and then looks at the stored rows,
// the logged events and the text on screen. A test launches the application at a fixed time, puts
// its data in place, calls open() and leaves by Save, Cancel or a dismissal from outside. Edits to
// the note and the ovulation flag wait for the way out or for the background, while period starts
// and ends are written as soon as they are switched. Tests that launch more than once reset the
// application and the data store between the rounds.
class DayNoteScreenTest : public dayeditortest::DayEditorTest {
protected:
    // Usable only after open(), which sets editor_.
    TabbedNotesViewController& editor() { return *editor_; }

    // Gives an empty text both for a day without a note and for a note without a remark; tests
    // that must tell them apart count the rows.
    static std::string remarkOf(DayKey key) {
        auto note = MNNote2::noteOnYYYYMMDD(key);
        return note && note->remark() ? *note->remark() : std::string();
    }
    // Stores the event without going through the editor, as data present beforehand or as another
    // writer's work.
    static void addEvent(Period::PeriodType type, DayKey key) { testsupport::addPeriodEvent(type, key); }
    // Types a remark into the Notes tab and closes the keyboard.
    void writeRemark(const std::string& text) {
        // The row is tapped first so that the text view takes the typing. The text goes after what
        // is already there.
        ASSERT_TRUE(ok(driver.tapRow(0, 0)));
        ASSERT_TRUE(ok(driver.type(text)));
        ASSERT_TRUE(ok(driver.tap("Done")));
    }
    // Climbs from every view showing the text to the table cell around it. The switch is the
    // cell's accessory in ordinary rows, while the intimacy cell carries its own; null means that
    // no such row has one.
    ui::Switch* switchOfRow(const std::string& text) {
        for (auto& v : driver.findAll(text))
            for (ui::View* p = v.get(); p; p = p->superview())
                if (auto* cell = dynamic_cast<ui::TableViewCell*>(p)) {
                    if (auto* sw = dynamic_cast<ui::Switch*>(cell->accessoryView().get())) return sw;
                    if (auto* intimacy = dynamic_cast<MNIntimateNoteCell*>(cell)) return &intimacy->statusSwitch();
                }
        return nullptr;
    }
    std::optional<double> rowHeight(int section, int row) {
        // Asks the controller for the height and does not measure a laid-out cell, so rows out of
        // sight can be checked too.
        return notes().heightForRow(notes().tbView(), {section, row});
    }

};

// ---- The editor ---------------------------------------------------------------------------------

TEST_F(DayNoteScreenTest, TheNotesTabShowsHalfASecondAfterOpening) {
    launchAt(LocalDate(2018, 4, 2, 9));
    // With settling off, the test sets the pace through advance(). The editor is presented by hand
    // because open() already waits until the Notes tab is up.
    driver.setSettles(false);
    auto editor = std::make_shared<TabbedNotesViewController>();
    editor->setDate(foundation::Clock::now());
    app().mainNavController()->presentViewController(std::make_shared<ui::NavigationController>(editor), false);
    // At 0.4 seconds no tab is chosen yet, though the titles are there; the next 0.2 seconds carry
    // the clock past the half second.
    advance(0.4);
    EXPECT_EQ(editor->selectedViewController(), nullptr);
    EXPECT_EQ(editor->headerView().titles(), (std::vector<std::string>{"Notes", "Lifestyle", "Symptoms", "Moods"}));
    advance(0.2);
    EXPECT_EQ(editor->selectedViewController(), editor->notesTab());
    EXPECT_EQ(editor->title(), "Apr 2, 2018");
}

// A tab the person chooses before the Notes tab has come up stays: the default selection does
// not take it back half a second after opening.
TEST_F(DayNoteScreenTest, ATabChosenBeforeTheNotesTabShowsIsKept) {
    launchAt(LocalDate(2018, 4, 2, 9));
    driver.setSettles(false);
    auto editor = std::make_shared<TabbedNotesViewController>();
    editor->setDate(foundation::Clock::now());
    app().mainNavController()->presentViewController(std::make_shared<ui::NavigationController>(editor), false);
    // The tap comes before the default selection is due, and the second that follows runs well
    // past it.
    advance(0.2);
    ASSERT_TRUE(ok(driver.tap("Lifestyle")));
    advance(1);
    EXPECT_NE(editor->selectedViewController(), nullptr);
    EXPECT_NE(editor->selectedViewController(), editor->notesTab()) << "the person's choice was taken back";
    EXPECT_EQ(editor->selectedViewController() ? editor->selectedViewController()->title() : "", "Lifestyle");
}

TEST_F(DayNoteScreenTest, AnUnchangedEmptyDaySavedLeavesNoRow) {
    launchAt(LocalDate(2018, 4, 2, 9));
    // Installed before the editor opens, so it hears everything the save reports.
    auto recorder = recordTells();
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_FALSE(editorOpen());
    // Save is logged even when the day had nothing to store.
    EXPECT_EQ(logged("add_note_saved"), 1);
    EXPECT_EQ(noteRows(Key(2018, 4, 2)), 0);
    // The empty note is reported as saved and then as removed, so a listener that acted on the
    // save is told to undo it.
    EXPECT_EQ(recorder->told, (std::vector<std::string>{"save 20180402", "remove 20180402"}));
    EXPECT_EQ(eventRows(Period::Ovulation, Key(2018, 4, 2)), 0);
}

TEST_F(DayNoteScreenTest, TheOvulationFlagWithSaveAndCancel) {
    // One way through the editor: what is stored before and during it, how the flag is left, which
    // button ends it and how many ovulation events remain.
    struct Case {
        const char* name;
        bool eventAtOpening;
        bool eventAddedMeanwhile;
        bool flag;
        bool save;
        int eventsAfter;
    };
    const Case cases[] = {
        {"opened on, switched off, saved", true, false, false, true, 0},
        {"opened on, switched off, cancelled", true, false, false, false, 1},
        {"on over the event it opened with", true, false, true, true, 1},
        {"on over an event stored meanwhile", false, true, true, true, 1},
        {"switched on, saved", false, false, true, true, 1},
        {"switched on, cancelled", false, false, true, false, 0},
    };
    launchAt(LocalDate(2018, 4, 2, 9));
    int day = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own day from 10 March on, so events left by one case do not count in
        // the next.
        const DayKey key = Key(2018, 3, day);
        if (c.eventAtOpening) addEvent(Period::Ovulation, key);
        open(*DateFromDayKey(key));
        // The flag starts from what the store holds for the day.
        EXPECT_EQ(editor().isOvulationToday()->value, c.eventAtOpening);
        // Stored after opening, so the editor still believes there is no event. Saving with the
        // flag on must end with one event and not two.
        if (c.eventAddedMeanwhile) addEvent(Period::Ovulation, key);
        editor().isOvulationToday()->value = c.flag;
        ASSERT_TRUE(ok(driver.tap(c.save ? "Save" : "Cancel")));
        EXPECT_FALSE(editorOpen());
        EXPECT_EQ(eventRows(Period::Ovulation, key), c.eventsAfter);
        ++day;
    }
}

TEST_F(DayNoteScreenTest, APeriodStartStaysAfterCancel) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.toggle("Period Started Today")));
    // The start is in the store before any button is pressed, and the footer already names it.
    // Cancel takes back the note's edits and the ovulation flag but not this.
    EXPECT_EQ(eventRows(Period::PeriodStart, Key(2018, 4, 2)), 1);
    EXPECT_EQ(notes().periodStatusLabel().text(), "Last Period: Apr 2, 2018");
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    EXPECT_EQ(eventRows(Period::PeriodStart, Key(2018, 4, 2)), 1);
}

TEST_F(DayNoteScreenTest, AStartTooFarAheadIsRefused) {
    launchAt(LocalDate(2018, 4, 2, 9));
    // 31 days after today, which is beyond what the editor accepts for a start.
    open(LocalDate(2018, 5, 3, 12));
    ASSERT_TRUE(ok(driver.toggle("Period Started Today")));
    ASSERT_TRUE(driver.alert());
    EXPECT_EQ(alertMessage(), "That date cannot be saved because it is too far in the future.");
    ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
    // Looked up after the alert has closed, to see that the switch went back by itself and does
    // not claim a start that was not stored.
    ui::Switch* sw = switchOfRow("Period Started Today");
    ASSERT_TRUE(sw);
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(eventRows(Period::PeriodStart, Key(2018, 5, 3)), 0);
    // Neither event may be logged, as nothing was added.
    EXPECT_EQ(logged("add_period_start_fromnote"), 0);
    EXPECT_EQ(logged("add_period_start"), 0);
    EXPECT_TRUE(editorOpen());
}

TEST_F(DayNoteScreenTest, ADismissalByAnotherScreenSavesLikeSave) {
    launchAt(LocalDate(2018, 4, 2, 9));
    // Directly over the home screen, and over the calendar that a quick action dismisses
    // together with the editor.
    for (bool chain : {false, true}) {
        SCOPED_TRACE(chain ? "chain" : "direct");
        // A different day for each round, so the second does not open on the first one's remark
        // and event.
        const DayKey key = chain ? Key(2018, 4, 1) : Key(2018, 4, 2);
        std::shared_ptr<ui::NavigationController> middle;
        if (chain) {
            middle = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
            app().mainNavController()->presentViewController(middle, false);
            driver.settle();
        }
        // In the direct round middle is null, and open() then uses the home screen's navigation
        // controller.
        open(*DateFromDayKey(key), middle.get());
        writeRemark("kept");
        editor().isOvulationToday()->value = true;
        // Earlier rounds have logged saves as well, so the count is compared with the one from
        // just before.
        const int savedBefore = logged("add_note_saved");
        // Neither Save nor Cancel is tapped: the controller below takes away whatever is above it,
        // and the editor must store its edits on the way out.
        app().mainNavController()->dismissViewController(false);
        driver.settle();
        EXPECT_FALSE(editorOpen());
        EXPECT_EQ(remarkOf(key), "kept");
        EXPECT_EQ(eventRows(Period::Ovulation, key), 1);
        EXPECT_EQ(logged("add_note_saved"), savedBefore + 1);
    }
}

TEST_F(DayNoteScreenTest, TtcSwitchedOnWhileOpenKeepsTheTitle) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    // The setting is written before the notification is posted, so whoever reads it on being told
    // finds the new value.
    defaults().setBool(TTCModeKey, true);
    foundation::NotificationCenter::defaultCenter().post(MNTTCStatusChangedNotification);
    driver.settle();
    EXPECT_TRUE(notes().ttcMode());
    // The tab's title and the header's first entry must stay as they were, although the rows below
    // change to the TTC layout.
    EXPECT_EQ(notes().title(), "Notes");
    EXPECT_EQ(editor().headerView().titles().front(), "Notes");
    EXPECT_EQ(rowHeight(0, 0), 180);
}

// The TTC chart preview's page outlives the editor that showed it: the next editor takes it
// loaded, with its page process.
TEST_F(DayNoteScreenTest, TheNextEditorTakesTheChartPreviewsPage) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    launchAt(LocalDate(2018, 4, 2, 9));
    addEvent(Period::PeriodStart, 20180320);
    defaults().setBool(TTCModeKey, true);
    // Has the tab build the chart cell directly, without scrolling to it, waits until the page has
    // loaded and hands back its web view, or null when there is none.
    const auto preview = [&] {
        notes().cellForRow(notes().tbView(), {NotesViewController::kTtcChartSection, 0});
        EXPECT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
        return notes().chartsWebView() ? notes().chartsWebView()->engine() : nullptr;
    };
    open(foundation::Clock::now());
    ASSERT_TRUE(notes().ttcMode());
    // Held weakly, so that the test does not keep the page alive; if it is still there later,
    // something else kept it.
    const std::weak_ptr<web::WebView> first = preview();
    ASSERT_FALSE(first.expired());
    app().mainNavController()->dismissViewController(false);
    // The fixture's own references have to go as well, or the first editor would live on and still
    // hold its preview.
    editor_.reset();
    editorNav_.reset();
    driver.settle();
    ASSERT_TRUE(waitFor([] { return !web::WebKitWebView::hasPendingWork(); }));
    // With the editor gone its page waits among the kept ones; the second preview takes it out,
    // and the count falls to 0.
    EXPECT_EQ(web::KeptWebViews::count(), 1);

    open(LocalDate(2018, 4, 1, 9));
    const std::shared_ptr<web::WebView> again = preview();
    EXPECT_EQ(again, first.lock()) << "the first editor's preview, kept";
    EXPECT_EQ(web::KeptWebViews::count(), 0);
    // Joining an empty part to a path adds the closing slash, so the expected address is that of a
    // folder.
    EXPECT_EQ(again->url(), web::fileURLForPath(std::filesystem::path(MNTtcService::ttc_base_path()) / ""));
}

// ---- The Notes tab ------------------------------------------------------------------------------

TEST_F(DayNoteScreenTest, TheIntimacyRowGrowsWithItsDetails) {
    launchAt(LocalDate(2018, 4, 2, 9));
    MNNote2 note = testsupport::dayNote(Key(2018, 4, 2), [&](MNNote2& n) {
        // A stored position makes the row open with its details spread out, at 290.
        n.setIntimate(true);
        n.setIntimatePosition(2);
    });
    ASSERT_TRUE(note.save());
    open(foundation::Clock::now());
    EXPECT_EQ(rowHeight(1, 0), 290);
    ASSERT_TRUE(ok(driver.tap("show less")));
    // The three heights are 290 with the details, 155 with the short form and 44 with the switch
    // off.
    EXPECT_EQ(rowHeight(1, 0), 155);
    ASSERT_TRUE(ok(driver.toggle("Intimate Today")));
    EXPECT_EQ(rowHeight(1, 0), 44);
    // Switching off hides the details but leaves the position in the note, so switching on again
    // finds it and spreads the row to 290, even though it was folded before.
    EXPECT_EQ(editor().note().intimatePosition(), 2);
    ASSERT_TRUE(ok(driver.toggle("Intimate Today")));
    EXPECT_EQ(rowHeight(1, 0), 290);
    ASSERT_TRUE(ok(driver.tap("Save")));
    auto stored = MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->intimate());
    EXPECT_EQ(stored->intimatePosition(), 2);
}

TEST_F(DayNoteScreenTest, FreshIntimacyAndItsDetailsAreSaved) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    EXPECT_EQ(rowHeight(1, 0), 44);
    ASSERT_TRUE(ok(driver.toggle("Intimate Today")));
    // Without stored details the row opens in its short form; "show more" then brings it to 290.
    EXPECT_EQ(rowHeight(1, 0), 155);
    EXPECT_EQ(logged("add_note_intimate"), 1);
    ASSERT_TRUE(ok(driver.chooseSegment("Protection", 0)));
    ASSERT_TRUE(ok(driver.tap("show more")));
    EXPECT_EQ(rowHeight(1, 0), 290);
    ASSERT_TRUE(ok(driver.chooseSegment("Position", 1)));
    ASSERT_TRUE(ok(driver.tap("Save")));
    auto stored = MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2));
    ASSERT_TRUE(stored);
    // The stored value is the segment's index plus one: segment 0 gives 1 here and segment 1 of
    // the position gives 2. Zero stands for no choice, as with the orgasm value that was never
    // touched.
    EXPECT_EQ(stored->intimateProtected(), 1);
    EXPECT_EQ(stored->intimateOrgasm(), 0);
    EXPECT_EQ(stored->intimatePosition(), 2);
}

TEST_F(DayNoteScreenTest, IntimacyModeLeavesTheTwoPeriodSwitches) {
    launchAt(LocalDate(2018, 4, 2, 9));
    // Set before opening, so the tab is built without the intimacy row and the period switches
    // take up the section's two rows.
    defaults().setBool(IntimacyModeKey, true);
    open(foundation::Clock::now());
    EXPECT_EQ(notes().numberOfRows(notes().tbView(), 1), 2);
    EXPECT_EQ(rowHeight(1, 0), 44);
    EXPECT_FALSE(driver.shows("Intimate Today"));
    // An end goes in at once, even without a start before it.
    ASSERT_TRUE(ok(driver.toggle("Period Ended Today")));
    EXPECT_EQ(eventRows(Period::PeriodEnd, Key(2018, 4, 2)), 1);
    EXPECT_EQ(logged("add_period_end_fromnote"), 1);
    // As with a start, Cancel leaves the end in the store. No start is made up to go with it.
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    EXPECT_EQ(eventRows(Period::PeriodEnd, Key(2018, 4, 2)), 1);
    EXPECT_EQ(eventRows(Period::PeriodStart, Key(2018, 4, 2)), 0);
}

TEST_F(DayNoteScreenTest, OnA480PointScreenTheRemarkShrinksWhileTyping) {
    // The size is set before the launch so that the screens are laid out for it; the fixture's
    // destructor puts it back.
    ui::Screen::setSize({320, 480});
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    EXPECT_EQ(rowHeight(0, 0), 140);
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    // The text view gives up 30 points while the keyboard and its toolbar are up and gets them
    // back on "Done".
    EXPECT_EQ(notes().notesView().frame().height, 110);
    EXPECT_FALSE(notes().doneToolbar().isHidden());
    ASSERT_TRUE(ok(driver.tap("Done")));
    EXPECT_EQ(notes().notesView().frame().height, 140);
    EXPECT_TRUE(notes().doneToolbar().isHidden());
}

TEST_F(DayNoteScreenTest, TheFooterLines) {
    // One launch in one zone, with at most one stored start and the three footer lines expected
    // from it.
    struct Case {
        const char* zone;
        DayKey today; // local, at 09:00
        // No value leaves the store without a start: both dates then read "None" and the cycle day
        // is empty.
        std::optional<DayKey> start;
        const char* last;
        const char* next;
        const char* cycleDay;
    };
    // With a single start the next one is put 28 days later: 10 March gives 7 April. The start
    // itself is cycle day 1, so 2 April, 23 days later, is day 24.
    const Case cases[] = {
        {"America/New_York", Key(2018, 4, 2), std::nullopt, "Last Period: None", "Next Period: None", ""},
        {"America/New_York", Key(2018, 4, 2), Key(2018, 3, 10), "Last Period: Mar 10, 2018",
         "Next Period: Apr 7, 2018", "Today: Cycle Day 24"},
        // The next start lies after the spring change: still its own day.
        {"Europe/Berlin", Key(2021, 3, 10), Key(2021, 3, 1), "Last Period: Mar 1, 2021",
         "Next Period: Mar 29, 2021", "Today: Cycle Day 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // In force before the launch, so the clock, the stored start and the footer share one
        // zone. It ends with the round, after the application has been reset.
        testsupport::ScopedTimeZone zone(c.zone);
        // Takes the key apart into its date: 20180402 gives 2018, then 4, then 2.
        launchAt(LocalDate(c.today / 10000, c.today / 100 % 100, c.today % 100, 9));
        if (c.start) addEvent(Period::PeriodStart, *c.start);
        open(foundation::Clock::now());
        EXPECT_EQ(notes().periodStatusLabel().text(), c.last);
        EXPECT_EQ(notes().nextPeriodLabel().text(), c.next);
        EXPECT_EQ(notes().cycleDayLabel().text(), c.cycleDay);
        ASSERT_TRUE(ok(driver.tap("Cancel")));
        // The next round launches again, so the running application and its store must go first;
        // otherwise the start stored here would appear in the following case.
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
    }
}

// Left open over midnight, or with the clock set, the footer's cycle day is the new today's.
TEST_F(DayNoteScreenTest, TheFootersCycleDayFollowsTheClock) {
    for (const auto& c : kClockTurns) {
        SCOPED_TRACE(c.what);
        launchAt(LocalDate(2018, 4, 2, 9));
        addEvent(Period::PeriodStart, Key(2018, 3, 10));
        open(foundation::Clock::now());
        // Fixes the starting point, so that a later difference can only come from the clock.
        ASSERT_EQ(notes().cycleDayLabel().text(), "Today: Cycle Day 24");
        turnClock(c, 2018, 4, 2);
        driver.settle();
        // The editor is not opened again; it has to notice the change itself. A turn of one day
        // makes it day 25, while the next start keeps its date because no start has changed.
        EXPECT_EQ(notes().cycleDayLabel().text(), "Today: Cycle Day " + std::to_string(24 + c.days));
        EXPECT_EQ(notes().nextPeriodLabel().text(), "Next Period: Apr 7, 2018");
        ASSERT_TRUE(ok(driver.tap("Cancel")));
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
    }
}

TEST_F(DayNoteScreenTest, OneRowOfShortcutsOpensTheChart) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    // Each picture shows once; the touch areas over them carry the same labels.
    int pictures = 0;
    for (auto& v : driver.findAll("Chart")) {
        auto* b = dynamic_cast<ui::Button*>(v.get());
        ASSERT_TRUE(b);
        // Of the two buttons with this label one has the picture and the other is the bare touch
        // area. Two pictures would mean that the row was drawn twice.
        if (b->currentImage()) ++pictures;
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(driver.findAll("Chart").size(), 2u);
    ASSERT_TRUE(ok(driver.tap("Chart")));
    EXPECT_EQ(logged("view_charts_fromnote"), 1);
    // The chart opens on the editor's own navigation stack, so the editor stays underneath it.
    EXPECT_EQ(editorNav_->topViewController()->title(), "Cycle");
}

TEST_F(DayNoteScreenTest, TheSettingsShortcutOpensTheListWithoutHome) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tap("Settings")));
    // The list comes without "Home", its general entry open above it at once.
    const auto& stack = editorNav_->viewControllers();
    // At least the editor, the settings list and the general entry; the list is therefore the last
    // but one.
    ASSERT_GE(stack.size(), 3u);
    auto* settings = dynamic_cast<SettingsViewController*>(stack[stack.size() - 2].get());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->hideHomeAction());
    EXPECT_FALSE(settings->navigationItem().leftBarButtonItem());
    EXPECT_TRUE(dynamic_cast<GeneralSettingsViewController*>(editorNav_->topViewController()));
    EXPECT_EQ(logged("view_settings_fromnote"), 1);
    // Back on the tab, the edits are still there to save.
    ASSERT_TRUE(ok(driver.back()));
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_TRUE(editorOpen());
}

// ---- Writes that fail or race ---------------------------------------------------------------------

TEST_F(DayNoteScreenTest, AFailedWriteKeepsTheEditorOpen) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    writeRemark("Cramps since morning");
    Database& db = *MNNote2::database();
    // The day has no row yet, so saving needs an insert, and SQLite's trigger aborts it with an
    // error. This makes a real failed write without touching the application's code.
    ASSERT_TRUE(db.executeUpdate("CREATE TRIGGER refuse_notes BEFORE INSERT ON ptnotes2 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_TRUE(editorOpen());
    ASSERT_TRUE(driver.alert());
    EXPECT_EQ(alertMessage(), "The note could not be saved.");
    ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
    EXPECT_EQ(noteRows(Key(2018, 4, 2)), 0);
    // The text must still be in the editor, because nothing of it reached the store and closing
    // would lose it.
    EXPECT_EQ(editor().note().remark().value_or(""), "Cramps since morning");

    ASSERT_TRUE(db.executeUpdate("DROP TRIGGER refuse_notes"));
    // The same editor saves once the obstacle is gone, so a failure must not leave it marked as
    // done.
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(remarkOf(Key(2018, 4, 2)), "Cramps since morning");
}

TEST_F(DayNoteScreenTest, AWriterChangingTheWeightMeanwhileKeepsBoth) {
    launchAt(LocalDate(2018, 4, 2, 9));
    ASSERT_TRUE(testsupport::saveDayNote(Key(2018, 4, 2), [](MNNote2& note) { note.setWeight(130); }));
    open(foundation::Clock::now());
    writeRemark("Cramps");
    MNNote2 other = *MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2));
    // Changed while the editor is open. Its copy still says 130, but the person edited only the
    // remark, so 128 stays and the remark is added to the same row.
    other.setWeight(128);
    ASSERT_TRUE(other.save());
    ASSERT_TRUE(ok(driver.tap("Save")));
    auto stored = MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->remark().value_or(""), "Cramps");
    EXPECT_NEAR(stored->weight(), 128, 0.001);
    EXPECT_EQ(noteRows(Key(2018, 4, 2)), 1);
}

TEST_F(DayNoteScreenTest, SaveAfterARestoreLeavesOtherDaysAsRestored) {
    launchAt(LocalDate(2018, 4, 2, 9));
    ASSERT_TRUE(
        testsupport::saveDayNote(Key(2018, 4, 2), [&](MNNote2& note) { note.setRemark(std::string("before")); }));
    // The row's primary key as the editor will hold it, kept so that another day's row can be
    // given the same one.
    const std::int64_t key = MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2))->primaryKey();
    open(foundation::Clock::now());
    writeRemark(" and after");
    // The restored database holds another day's note under the key the editor opened with.
    Database& db = *MNNote2::database();
    ASSERT_TRUE(db.executeUpdate("DELETE FROM ptnotes2"));
    MNNote2 restored =
        testsupport::dayNote(Key(2018, 3, 20), [&](MNNote2& note) { note.setRemark(std::string("restored")); });
    ASSERT_TRUE(restored.save());
    // The old key now belongs to 20 March. A save that looked up its row by key would write over
    // that day; it has to go by the day, which has no row any more, and store a new one.
    ASSERT_TRUE(db.executeUpdate("UPDATE ptnotes2 SET pk=? WHERE yyyymmdd=?", {key, Key(2018, 3, 20)}));

    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_EQ(remarkOf(Key(2018, 3, 20)), "restored");
    // The whole remark, although the person typed only its end in the editor: the row that held
    // the beginning was deleted.
    EXPECT_EQ(remarkOf(Key(2018, 4, 2)), "before and after");
    EXPECT_EQ(noteRows(Key(2018, 4, 2)), 1);
}

TEST_F(DayNoteScreenTest, TheBackgroundStoresTheEditsAndCancelPutsTheDayBack) {
    launchAt(LocalDate(2018, 4, 2, 9));
    ASSERT_TRUE(testsupport::saveDayNote(Key(2018, 4, 2), [](MNNote2& note) { note.setWeight(130); }));
    open(foundation::Clock::now());
    writeRemark("Cramps");
    editor().isOvulationToday()->value = true;
    // Read before going to the background, since that write must not be logged as a save by the
    // person.
    const int savedBefore = logged("add_note_saved");

    // The edits and the flag go into the store here in case the application does not come back,
    // and the editor stays open.
    ui::Application::shared().enterBackground();
    driver.settle();
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(remarkOf(Key(2018, 4, 2)), "Cramps");
    EXPECT_EQ(eventRows(Period::Ovulation, Key(2018, 4, 2)), 1);
    EXPECT_EQ(logged("add_note_saved"), savedBefore);

    ui::Application::shared().enterForeground();
    driver.settle();
    // Cancel has to compare with the day as it was opened and not with what the background write
    // stored: the remark and the ovulation event go, and the weight of 130 stays.
    ASSERT_TRUE(ok(driver.tap("Cancel")));
    EXPECT_FALSE(editorOpen());
    auto stored = MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2));
    ASSERT_TRUE(stored);
    // No remark at all, as before opening, and not an empty one.
    EXPECT_FALSE(stored->remark());
    EXPECT_NEAR(stored->weight(), 130, 0.001);
    EXPECT_EQ(eventRows(Period::Ovulation, Key(2018, 4, 2)), 0);
}

// ---- The header -----------------------------------------------------------------------------------

TEST_F(DayNoteScreenTest, HeaderTouchesAndAnEmptyHeader) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    std::vector<int> posted;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        TopTabHeaderSelectionChangedNotification, [&](const foundation::Notification& n) {
            // A notification without the index would be noted as -1 and fail the comparisons
            // below.
            posted.push_back(n.userInfo.json().value(TopTabHeaderIndexKey, -1));
        });
    TopTabHeaderView& header = editor().headerView();
    const ui::Point origin = header.convertToWindow({0, 0});
    const double width = header.bounds().width;
    // One point inside the right edge still belongs to the last of the four tabs, index 3.
    ASSERT_TRUE(ok(driver.tapAt({origin.x + width - 1, origin.y + 10})));
    EXPECT_EQ(posted, std::vector<int>{3});
    EXPECT_EQ(editor().selectedIndex(), 3);
    // Exactly on the right edge is outside the last area. The touch is handed to the header
    // directly, because a tap there need not reach it.
    ui::ViewEvents::touchesBegan(header, {ui::Touch{header.convertToWindow({width, 10})}});
    EXPECT_EQ(posted, std::vector<int>{3});

    // Without titles nothing is drawn over the background and a touch posts nothing.
    TopTabHeaderView empty({0, 0, 320, 35});
    empty.setFillColor(ui::Color::whiteColor());
    empty.redraw();
    auto picture = gfx::renderView(empty, 1);
    ASSERT_TRUE(picture);
    const ui::Color background = empty.backgroundColor();
    // Every third pixel in both directions is compared with the background, enough to meet any
    // text or filled tab area.
    for (int y = 0; y < picture->pixelHeight(); y += 3)
        for (int x = 0; x < picture->pixelWidth(); x += 3) {
            const ui::Color c = picture->pixelAt(x, y);
            ASSERT_NEAR(c.red, background.red, 0.01) << x << "," << y;
            ASSERT_NEAR(c.green, background.green, 0.01) << x << "," << y;
            ASSERT_NEAR(c.blue, background.blue, 0.01) << x << "," << y;
        }
    ui::ViewEvents::touchesBegan(empty, {ui::Touch{{10, 10}}});
    // Still the single entry from the first tap: neither the touch on the edge nor the one on the
    // empty header posted anything.
    EXPECT_EQ(posted, std::vector<int>{3});
}

} // namespace
