// The calendar screen with its day summary and notes list, as a person uses them: selecting a
// day and opening its editor, the summary's icons and highlighted names, the month-year panel,
// the list's actions and what they leave in the store.

#include <gtest/gtest.h>

#include "calendar/CalendarViewController.h"
#include "calendar/MNNotesSummaryView.h"
#include "calendar/NotesTableDataManager.h"
#include "calendar/TabbedNotesViewController.h"
#include "model/Database.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNNote2.h"
#include "platform/ui/Snapshot.h"
#include "platform/mail/ComposeViewController.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "views/Skin.h"
#include "tests/calendar/CalendarTestFixture.h"
#include "tests/support/UITest.h"

namespace {

using calendartest::CalendarTest;
using calendartest::Day;
using calendartest::Key;
using periodtest::KeyOfDate;

using testsupport::ok;

using testsupport::near;

// Shows the calendar screen in a window of its own and drives it by touches. showCalendar() has to
// run before the helpers that reach through screen_ or nav_, and what the screen should show at
// once is stored before it.
class CalendarNotesScreenTest : public CalendarTest {
protected:
    CalendarNotesScreenTest() {
        MNSkin::reset();
        // Today is fixed to Monday, 2 April 2018, before the screen is made: the month and the day
        // selected at opening follow from it.
        setToday(2018, 4, 2);
    }
    // The mode, the mail flag, the skin and the screen are static state. Putting them back here
    // and not in the tests covers those that a failed ASSERT ends early.
    ~CalendarNotesScreenTest() override {
        MNApplicationConfiguration::setMode(MNApplicationModeStandard);
        mail::ComposeViewController::setCanSendMail(true);
        MNSkin::reset();
        ui::Screen::reset();
    }

    CalendarViewController& showCalendar() {
        screen_ = std::make_shared<CalendarViewController>();
        nav_ = std::make_shared<ui::NavigationController>(screen_);
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        driver_.settle();
        driver_.wait(1);
        return *screen_;
    }
    MNNotesSummaryView& summary() { return *screen_->notesSummaryView(); }
    // A finger on a day cell (the selected cell lies under its shade, so by place, not text).
    ui::Driver::Result tapDay(int day) {
        const ui::Label* cell = screen_->calendarView()->dayLabel(day);
        // Tapping a text that is not on the screen gives a failed result, so a day the month lacks
        // fails in the caller's ok() instead of dereferencing null.
        if (!cell) return driver_.tap("no such day");
        return driver_.tapAt(cell->convert(cell->bounds(), nullptr).center());
    }
    // The editor presented over the calendar, if any.
    TabbedNotesViewController* editor() {
        // Gives null both when nothing is presented and when something other than the editor is,
        // so a null result alone does not say that nothing is presented.
        auto* presented = dynamic_cast<ui::NavigationController*>(nav_->presentedViewController());
        return presented ? dynamic_cast<TabbedNotesViewController*>(presented->topViewController()) : nullptr;
    }
    // The name has to exist in the standard catalogue, since the optional is dereferenced.
    static Symptom symptom(const std::string& name) { return *Symptom::standardSymptomWithName(name); }
    static Mood mood(const std::string& name) { return *Mood::standardMoodWithName(name); }
    static MNNote2 note(DayKey key, std::vector<NoteSymptomEntry> symptoms = {}, const std::string& remark = "") {
        MNNote2 n;
        n.setYyyymmdd(key);
        n.setSymptoms(std::move(symptoms));
        // Without a remark the field stays unset.
        if (!remark.empty()) n.setRemark(remark);
        return n;
    }
    // A failed save leaves this helper only and the test goes on; an ASSERT on rows() after it
    // stops the test too.
    static void store(MNNote2 n) { ASSERT_TRUE(n.save()); }
    static int rows(DayKey key) {
        ResultSet rs = MNNote2::database()->executeQuery("SELECT COUNT(*) AS n FROM ptnotes2 WHERE yyyymmdd=?", {key});
        // COUNT gives a row even for no match, so -1 means that the query failed, and it equals no
        // expected count.
        return rs.next() ? rs.intForColumn("n") : -1;
    }
    // Opens the list, taps the first note and chooses an action of the sheet.
    void listAction(int section, const std::string& action) {
        // The list must be open already. Each note has a section of its own, so the section is the
        // note's position in the list, counted from 0.
        ASSERT_TRUE(ok(driver_.tapRow(section, 0)));
        ASSERT_TRUE(ok(driver_.tap(action)));
    }
    std::string alertMessage() const {
        auto* a = ui::AlertBox::current();
        return a ? a->message() : std::string();
    }

    std::shared_ptr<CalendarViewController> screen_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
    ui::Driver driver_;
};

// ---- The summary ---------------------------------------------------------------------------------

TEST_F(CalendarNotesScreenTest, TheSummaryShowsTheDaysTextIconsAndHighlight) {
    // Shares its name with a standard symptom, so the two have to be told apart by key: the custom
    // one gets an icon on day 3 and the standard one does not.
    Symptom customFlow;
    customFlow.setName("Flow Notes");
    customFlow.setCustom(true);
    customFlow.setImage_name("symptom03-");
    ASSERT_TRUE(customFlow.save());
    Symptom hidden = symptom("Acne");
    hidden.setHidden(true);
    ASSERT_TRUE(hidden.save());
    Symptom::preload(); // as the catalogue editors do after a change

    // Day 3: a remark naming "cramps" before the symptom line, seven icons and three left out.
    MNNote2 busy = note(Key(2018, 4, 3),
                        {{symptom("Flow Notes"), 1}, {symptom("Headache"), -1}, {hidden, 0}, {symptom("Cramps"), 0},
                         {symptom("Backache"), 1}, {symptom("Bloating"), 2}, {customFlow, 0}},
                        "cramps all morning");
    // Seven symptoms and three moods make ten entries. The standard Flow Notes, Headache at level
    // -1 and the hidden Acne get no icon, which leaves seven.
    busy.setMoods({mood("Happy"), mood("Calm"), mood("Sad")});
    store(busy);
    store(note(Key(2018, 4, 4), {{symptom("Cramps"), 2}}));
    ASSERT_EQ(rows(Key(2018, 4, 3)), 1);
    ASSERT_EQ(rows(Key(2018, 4, 4)), 1);

    showCalendar();
    struct Case {
        int day;
        std::string text;
        int icons;
    };
    // Each tap here and below goes to a day that is not selected at that moment, because a second
    // touch on the selected day opens the editor.
    for (const Case& c : std::vector<Case>{{6, "Add New Note", 0}, {4, "Symptoms:  Cramps (severe)", 1}}) {
        SCOPED_TRACE(c.day);
        ASSERT_TRUE(ok(tapDay(c.day)));
        EXPECT_EQ(summary().summaryContent(), c.text);
        EXPECT_EQ(static_cast<int>(summary().iconButtons().size()), c.icons);
    }
    // An empty day: the placeholder grey and centred in the visible area.
    ASSERT_TRUE(ok(tapDay(6)));
    EXPECT_TRUE(summary().emptyContent());
    EXPECT_EQ(summary().summaryLabel().textAlignment(), ui::TextAlignment::Center);
    EXPECT_LT(summary().summaryLabel().textColor().red, 0.6);
    EXPECT_DOUBLE_EQ(summary().summaryLabel().frame().height, summary().bounds().height - 20);

    ASSERT_TRUE(ok(tapDay(3)));
    ASSERT_EQ(summary().totalButtonIconsPerRow(), 7); // 375 / 50
    // With seven to a row all icons would fit in one. Six to a row pushes the seventh to the start
    // of a second row, at x 10, once update() has laid them out again.
    summary().setTotalButtonIconsPerRow(6);
    summary().update();
    const auto icons = summary().iconButtons();
    ASSERT_EQ(icons.size(), 7u); // Cramps, Backache, Bloating, custom Flow Notes, three moods
    // The tag is the symptom's own key plus an offset, which shows that this button belongs to the
    // custom symptom and not to its namesake.
    EXPECT_EQ(icons[3]->tag(), customFlow.primaryKey() + MNNotesSummaryView::kTagOffset);
    EXPECT_EQ(summary().buttonRows(), 2);
    EXPECT_EQ(icons[6]->frame().origin(), (ui::Point{10, 47}));

    // Selecting Cramps colours "Cramps (mild)", not the earlier bare "cramps".
    icons[0]->sendActions(ui::ControlEvent::TouchUpInside);
    const std::string& text = summary().summaryContent();
    // "Cramps (mild)" is 13 characters long, so at + 13 is the first position behind it and must
    // be free of colour again.
    const auto at = text.find("Cramps (mild)");
    ASSERT_NE(at, std::string::npos) << text;
    const auto attributed = summary().summaryLabel().attributedText();
    ASSERT_TRUE(attributed);
    EXPECT_TRUE(near(*attributed->attributesAt(at).color, {0.48, 0.62, 0.21, 1}));
    EXPECT_FALSE(attributed->attributesAt(at + 13).color);
    EXPECT_FALSE(attributed->attributesAt(text.find("cramps all")).color);
    // The grid marks Cramps on both days that hold it; the selection outlives a change of day.
    ASSERT_TRUE(screen_->markSelection().symptom);
    ASSERT_TRUE(ok(tapDay(4)));
    EXPECT_TRUE(summary().iconButtons()[0]->isSelected());
    // "Symptoms:  " takes positions 0 to 10, so 12 lies within the name Cramps.
    EXPECT_EQ(summary().summaryLabel().attributedText()->attributesAt(12).color.has_value(), true);
    ASSERT_TRUE(ok(tapDay(2)));
    // The 2nd has no note, so there is nothing to colour, yet the selected name is kept for the
    // next day that holds it.
    EXPECT_TRUE(summary().highlightedString());
    EXPECT_TRUE(screen_->markSelection().symptom);
    EXPECT_EQ(editor(), nullptr);
}

// A pill's button shows its capsule whole in its middle and nothing cut beside it; the pill's
// name is in the text above and stays the button's own (its title, for a reader of the screen).
TEST_F(CalendarNotesScreenTest, APillsButtonShowsItsCapsuleAndNoCutName) {
    MNPill pill;
    pill.setName("Folic acid");
    ASSERT_TRUE(pill.save());
    MNNote2 day = note(Key(2018, 4, 3), {{symptom("Cramps"), 0}});
    day.setPills({pill});
    store(day);
    showCalendar();
    ASSERT_TRUE(ok(tapDay(3)));
    const auto icons = summary().iconButtons();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[1]->currentTitle(), "Folic acid");
    EXPECT_NE(summary().summaryContent().find("Folic acid"), std::string::npos);
    EXPECT_EQ(driver_.layoutFlaws(), std::vector<std::string>{});
    icons[1]->layoutIfNeeded();
    const ui::Rect capsule = icons[1]->imageView().frame();
    // An image view without size could still lie in the middle, so its width is checked before its
    // place.
    EXPECT_GT(capsule.width, 0);
    EXPECT_NEAR(capsule.midX(), icons[1]->bounds().midX(), 0.5) << "the capsule in the middle of its button";
}

TEST_F(CalendarNotesScreenTest, PatternsMatchNamesAsLiteralsIgnoringCase) {
    struct Case {
        std::string name;
        bool isSymptom;
        std::string text;
        std::string match; // "" for none
    };
    // A symptom is matched with its level in brackets, which passes over the plain "cramps" of a
    // remark; a mood is matched by its name alone. Read as a regular expression, Stress* would
    // match Stresss; taken literally it needs the star. Case is ignored outside ASCII too, as Übel
    // and übel show.
    const std::vector<Case> cases = {
        {"Cramps", true, "cramps\nSymptoms:  Cramps (mild)", "Cramps (mild)"},
        {"Cramps", true, "Symptoms:  CRAMPS (severe), Headache (mild)", "CRAMPS (severe)"},
        {"Cramps", false, "Moods:  cramps", "cramps"},
        {"Tired (a.m.)", false, "Moods:  Calm, Tired (a.m.)", "Tired (a.m.)"},
        {"Tired (a.m.)", false, "Moods:  Tired (ab.m)", ""},
        {"Übel", false, "Moods:  übel", "übel"},
        {"Stress*", false, "Moods:  Stresss", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.text);
        const auto range = MNNotesSummaryView::firstMatch(MNNotesSummaryView::patternForName(c.name, c.isSymptom), c.text);
        if (c.match.empty()) {
            EXPECT_FALSE(range);
        } else {
            ASSERT_TRUE(range);
            // Location and length count bytes, as substr() does: in UTF-8 übel is 5 bytes long.
            // The result has the text's spelling, not the name's.
            EXPECT_EQ(c.text.substr(range->location, range->length), c.match);
        }
    }
}

TEST_F(CalendarNotesScreenTest, IconTapsSelectTextTapsAndLongPressesOpenTheEditor) {
    store(note(Key(2018, 4, 2), {{symptom("Cramps"), 0}}));
    showCalendar();
    // Opening preselects today's first icon and marks its days.
    ASSERT_EQ(summary().iconButtons().size(), 1u);
    EXPECT_TRUE(summary().iconButtons()[0]->isSelected());
    ASSERT_TRUE(screen_->markSelection().symptom);

    // An icon tap clears the selection and opens nothing.
    ASSERT_TRUE(ok(driver_.tap("Cramps")));
    EXPECT_FALSE(summary().highlightedString());
    EXPECT_FALSE(screen_->markSelection().symptom);
    EXPECT_EQ(editor(), nullptr);

    // A tap on the text opens the editor for the day.
    ASSERT_TRUE(ok(driver_.tap("Symptoms:  Cramps (mild)")));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(KeyOfDate(editor()->date()), Key(2018, 4, 2));
    ASSERT_TRUE(ok(driver_.tap("Cancel")));
    ASSERT_EQ(editor(), nullptr);

    // A press of 0.2 s highlights while held and opens on release.
    driver_.setSettles(false);
    ASSERT_TRUE(ok(driver_.longPress("Symptoms:  Cramps (mild)")));
    driver_.setSettles(true);
    driver_.settle();
    EXPECT_NE(editor(), nullptr);
}

// ---- The screen ----------------------------------------------------------------------------------

TEST_F(CalendarNotesScreenTest, ASecondTouchOpensTheEditorAndSavedChangesShow) {
    showCalendar();
    EXPECT_FALSE(screen_->markSelection().symptom); // no icons today, nothing selected
    ASSERT_TRUE(ok(tapDay(5)));
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(summary().summaryContent(), "Add New Note");
    // The first touch selected the 5th; the second, on the same day, opens the editor.
    ASSERT_TRUE(ok(tapDay(5)));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(KeyOfDate(editor()->date()), Key(2018, 4, 5));
    // Changes the editor's note directly instead of typing, then saves through the button, so what
    // is tested is the way from Save back to the summary.
    editor()->note().setRemark("Long walk");
    ASSERT_TRUE(ok(driver_.tap("Save")));
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(summary().summaryContent(), "Long walk");
    EXPECT_NE(screen_->legendsDict().size() + driver_.dump().find("label=\"Apr 5, 2018\"\n        View \"note\""),
              std::string::npos);
}

TEST_F(CalendarNotesScreenTest, CompanionModeIsReadOnly) {
    // Set before the screen is made, so that it comes up without the bar button and the title
    // view.
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    store(note(Key(2018, 4, 3), {{symptom("Cramps"), 0}}));
    showCalendar();
    EXPECT_EQ(screen_->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_EQ(screen_->navigationItem().titleView(), nullptr);
    EXPECT_EQ(screen_->title(), "Calendar");
    EXPECT_EQ(summary().summaryContent(), "");
    // Today is selected from the start, so this counts as a second touch, which opens the editor
    // in the standard mode.
    ASSERT_TRUE(ok(tapDay(2)));
    EXPECT_EQ(editor(), nullptr);
    ASSERT_TRUE(ok(tapDay(3)));
    ASSERT_TRUE(ok(driver_.tap("Symptoms:  Cramps (mild)")));
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(CalendarNotesScreenTest, TheMonthYearPanelOpensOnTodaysMonth) {
    MNSkin::setCurrentNavBarColor({0.29, 0.5, 0.0039, 1});
    showCalendar();
    // The tolerance of 0.002 is about half a step of an 8-bit colour channel, 1 / 255 = 0.0039.
    EXPECT_TRUE(near(screen_->calendarView()->selectedCellColor(), ui::Color::rgb(122, 158, 54), 0.002));

    struct Case {
        int month, year;
        DayKey expected;
    };
    // From June, whatever the grid shows the panel starts on April 2018.
    for (const Case& c : std::vector<Case>{{6, 2018, Key(2018, 6, 1)}, {4, 2018, Key(2018, 4, 2)}, {1, 2019, Key(2019, 1, 1)}}) {
        SCOPED_TRACE(c.expected);
        screen_->loadDateMonthYearPickerView();
        driver_.settle();
        ASSERT_NE(screen_->monthYearPanel(), nullptr);
        EXPECT_EQ(screen_->monthYearPanel()->pickerView().selectedRow(0), 3);
        screen_->dateMonthYearPickerView(*screen_->monthYearPanel(), c.month, c.year);
        EXPECT_EQ(KeyOfDate(screen_->calendarView()->date()), c.expected);
    }
    // The month shown changes nothing.
    ASSERT_TRUE(ok(driver_.tap("Jan 9, 2019")));
    // January 2019 is already shown, so the selected 9th stays; the jump to the 1st belongs to a
    // change of month.
    screen_->dateMonthYearPickerView(*screen_->monthYearPanel(), 1, 2019);
    EXPECT_EQ(KeyOfDate(screen_->calendarView()->date()), Key(2019, 1, 9));
}

// ---- The notes list ------------------------------------------------------------------------------

class NotesListTest : public CalendarNotesScreenTest {
protected:
    // A failed ASSERT ends only this helper. list() dereferences notesMgr(), so it may be used
    // only once the list has been opened.
    void openList() {
        showCalendar();
        ASSERT_TRUE(ok(driver_.tap("Notes")));
        ASSERT_NE(screen_->notesMgr(), nullptr);
    }
    NotesTableDataManager& list() { return *screen_->notesMgr(); }
    std::vector<DayKey> listed() {
        std::vector<DayKey> keys;
        for (const MNNote2& n : list().notesArray) keys.push_back(n.yyyymmdd());
        return keys;
    }
    // Remark and pregnancy information share one row of one day. Moving or deleting such a note
    // takes the remark and leaves the information, which the tests below follow.
    static MNNote2 withPregnancyInfo(DayKey key, const std::string& remark) {
        MNNote2 n = note(key, {}, remark);
        MNPregnancyInfoNote info;
        info.setBabyName("Ada");
        n.setPregnancyInfoNote(info);
        return n;
    }
    // The first note is the earliest of the month shown. If the move is refused the helper returns
    // with the alert still open, and the caller has to press it away.
    void moveFirstNoteTo(int y, int m, int d) {
        listAction(0, "Change Note's Date");
        ASSERT_TRUE(ok(driver_.pickDate(y, m, d)));
        ASSERT_TRUE(ok(driver_.tap("Save")));
    }
};

TEST_F(NotesListTest, ModesKeepTheMonthAndTheListLeavesOutNotesOfHiddenPills) {
    MNPill hiddenPill;
    hiddenPill.setName("Iron");
    hiddenPill.setHidden(true);
    ASSERT_TRUE(hiddenPill.save());
    // The note holds a visible symptom besides the hidden pill and still is left out of the list.
    MNNote2 pillsOnly = note(Key(2018, 4, 3), {{symptom("Cramps"), 0}});
    pillsOnly.setPills({hiddenPill});
    store(pillsOnly);
    // Intimacy alone, hidden by the setting: an empty summary keeps its section.
    MNNote2 intimate = note(Key(2018, 4, 7));
    intimate.setIntimate(1);
    store(intimate);
    defaults().setBool(IntimacyModeKey, true);
    store(note(Key(2018, 5, 9), {}, "May note"));

    openList();
    EXPECT_TRUE(driver_.shows("APRIL 2018"));
    EXPECT_EQ(listed(), (std::vector<DayKey>{Key(2018, 4, 7)}));
    // tableTitles, tableContents and notesArray run in parallel, one entry for each listed note.
    ASSERT_EQ(list().tableTitles.size(), 1u);
    EXPECT_EQ(list().tableTitles[0], "Sat Apr 7");
    EXPECT_EQ(list().tableContents[0], "");

    ASSERT_TRUE(ok(driver_.tap("Next month")));
    EXPECT_TRUE(driver_.shows("MAY 2018"));
    EXPECT_EQ(listed(), (std::vector<DayKey>{Key(2018, 5, 9)}));
    // Back to the grid: it follows to the 1st of the month browsed.
    ASSERT_TRUE(ok(driver_.tap("Calendar")));
    EXPECT_EQ(KeyOfDate(screen_->calendarView()->date()), Key(2018, 5, 1));
    // And the list opens on the grid's month again.
    ASSERT_TRUE(ok(driver_.tap("Notes")));
    EXPECT_TRUE(driver_.shows("MAY 2018"));
    // Five steps back from May 2018 pass January and must change the year too.
    ASSERT_TRUE(ok(driver_.tap("Previous month")));
    ASSERT_TRUE(ok(driver_.tap("Previous month")));
    ASSERT_TRUE(ok(driver_.tap("Previous month")));
    ASSERT_TRUE(ok(driver_.tap("Previous month")));
    ASSERT_TRUE(ok(driver_.tap("Previous month")));
    EXPECT_TRUE(driver_.shows("DECEMBER 2017"));
}

TEST_F(NotesListTest, MovingRefusesAnOccupiedDayAndKeepsPregnancyInformationInPlace) {
    store(withPregnancyInfo(Key(2018, 4, 2), "Moved away"));
    store(note(Key(2018, 4, 5), {}, "Long walk"));
    openList();

    // Onto another note's day, and onto its own: refused, nothing changes.
    for (int day : {5, 2}) {
        // Nothing moved in the first round, so the note of the 2nd is again the first in the list
        // for the second round.
        SCOPED_TRACE(day);
        moveFirstNoteTo(2018, 4, day);
        EXPECT_EQ(alertMessage(), "Failed to move note.  Another note on that date exists.");
        ASSERT_TRUE(ok(driver_.pressAlertButton("OK")));
        EXPECT_EQ(rows(Key(2018, 4, 2)), 1);
        EXPECT_EQ(MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2))->remark().value_or(""), "Moved away");
    }

    moveFirstNoteTo(2018, 4, 20);
    // The move splits the note: the 20th gets the remark, the 2nd keeps a row with the information
    // alone.
    const auto moved = MNNote2::noteOnYYYYMMDD(Key(2018, 4, 20));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->remark().value_or(""), "Moved away");
    EXPECT_FALSE(moved->pregnancyInfoNote());
    const auto left = MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2));
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->remark());
    ASSERT_TRUE(left->pregnancyInfoNote());
    EXPECT_EQ(left->pregnancyInfoNote()->babyName(), "Ada");
    EXPECT_EQ(rows(Key(2018, 4, 2)), 1);
    EXPECT_EQ(listed(), (std::vector<DayKey>{Key(2018, 4, 2), Key(2018, 4, 5), Key(2018, 4, 20)}));
}

TEST_F(NotesListTest, AFailingSecondWriteLeavesTheDayAsItWas) {
    store(withPregnancyInfo(Key(2018, 4, 2), "Stays"));
    openList();
    // The moved note's update fails after the information note was inserted.
    ASSERT_TRUE(MNNote2::database()->executeUpdate(
        "CREATE TRIGGER refuse_move BEFORE UPDATE ON ptnotes2 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    moveFirstNoteTo(2018, 4, 20);
    EXPECT_EQ(alertMessage(), "Failed to move note.");
    ASSERT_TRUE(ok(driver_.pressAlertButton("OK")));
    // Two rows on the 2nd would mean that the inserted information note outlived the failed
    // update: the two writes must succeed or fail together.
    EXPECT_EQ(rows(Key(2018, 4, 2)), 1);
    EXPECT_EQ(rows(Key(2018, 4, 20)), 0);
    const auto kept = MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->remark().value_or(""), "Stays");
    EXPECT_TRUE(kept->pregnancyInfoNote());
}

TEST_F(NotesListTest, DeletingLeavesTheInformationNoteInTheListAndTheGridRedraws) {
    store(withPregnancyInfo(Key(2018, 4, 2), "Gone"));
    store(note(Key(2018, 4, 5), {}, "Also gone"));
    openList();

    // The later note goes first, so that section 0 is still the 2nd in the next step.
    listAction(1, "Delete Note");
    EXPECT_EQ(alertMessage(), "Do you want to delete this note?");
    ASSERT_TRUE(ok(driver_.pressAlertButton("OK")));
    EXPECT_EQ(rows(Key(2018, 4, 5)), 0);
    EXPECT_EQ(listed(), (std::vector<DayKey>{Key(2018, 4, 2)}));

    listAction(0, "Delete Note");
    ASSERT_TRUE(ok(driver_.pressAlertButton("OK")));
    EXPECT_EQ(rows(Key(2018, 4, 2)), 1);
    const auto left = MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2));
    ASSERT_TRUE(left && left->pregnancyInfoNote());
    EXPECT_FALSE(left->remark());
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_TRUE(list().notesArray[0].pregnancyInfoNote());
    // Records that the list removed something, which the grid has to learn even when it returns to
    // the same month.
    EXPECT_TRUE(list().hasDeleted);

    // The grid's note dot of the 5th is gone on return, though the month stayed.
    ASSERT_TRUE(ok(driver_.tap("Calendar")));
    EXPECT_EQ(driver_.dump().find("label=\"Apr 5, 2018\"\n        View \"note\""), std::string::npos);
}

TEST_F(NotesListTest, AMovedNoteTakesItsMarksToTheNewDayInTheGrid) {
    MNNote2 walk = note(Key(2018, 4, 5), {}, "Long walk");
    walk.setIntimate(true);
    store(walk);
    showCalendar();
    const std::string before = driver_.dump();
    // The views drawn in a day cell: the lines indented under its label.
    const auto marksOf = [](const std::string& dump, const std::string& day) {
        auto at = dump.find("label=\"" + day + "\"\n");
        // A missing cell gives a text of its own, since an empty result means a cell without
        // marks.
        if (at == std::string::npos) return std::string("no cell");
        std::string marks;
        // Each step moves to the start of the following line; the first line indented by fewer
        // than eight spaces belongs to something else and ends the cell.
        for (at = dump.find('\n', at) + 1; dump.compare(at, 8, "        ") == 0; at = dump.find('\n', at) + 1)
            marks += dump.substr(at + 8, dump.find('\n', at) - at - 8) + "; ";
        return marks;
    };
    const std::string marks = marksOf(before, "Apr 5, 2018");
    ASSERT_EQ(marks, "Image \"heart.png\"; View \"note\"; ") << before;
    ASSERT_EQ(marksOf(before, "Apr 20, 2018"), "");

    ASSERT_TRUE(ok(driver_.tap("Notes")));
    moveFirstNoteTo(2018, 4, 20);
    ASSERT_EQ(rows(Key(2018, 4, 20)), 1);
    ASSERT_TRUE(ok(driver_.tap("Calendar")));
    const std::string after = driver_.dump();
    EXPECT_EQ(marksOf(after, "Apr 20, 2018"), marks) << after;
    EXPECT_EQ(marksOf(after, "Apr 5, 2018"), "") << after;
    // The picture is written only when the environment variable names a folder; the comparison
    // above works without it.
    const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
    if (dir && *dir) {
        ASSERT_TRUE(gfx::snapshotScreen(std::filesystem::path(dir) / "calendar-after-move.png"));
    }
}

TEST_F(NotesListTest, ARefusedDeleteSaysSoAndKeepsTheNote) {
    const struct {
        const char* name;
        MNNote2 stored;
    } cases[] = {
        {"a plain note", note(Key(2018, 4, 5), {}, "Stays")},
        {"a note with pregnancy information", withPregnancyInfo(Key(2018, 4, 5), "Stays")},
    };
    openList();
    const auto db = MNNote2::database();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The trigger of the round before would refuse the clearing DELETE, so it is dropped
        // first; the new one is created after the note is stored.
        ASSERT_TRUE(db->executeUpdate("DROP TRIGGER IF EXISTS refuse_delete"));
        ASSERT_TRUE(db->executeUpdate("DELETE FROM ptnotes2"));
        store(c.stored);
        ASSERT_TRUE(db->executeUpdate(
            "CREATE TRIGGER refuse_delete BEFORE DELETE ON ptnotes2 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // The list read afresh.
        ASSERT_TRUE(ok(driver_.tap("Next month")));
        ASSERT_TRUE(ok(driver_.tap("Previous month")));
        ASSERT_EQ(listed(), (std::vector<DayKey>{Key(2018, 4, 5)}));

        listAction(0, "Delete Note");
        // The first OK answers the question whether to delete, the second one closes the message
        // about the failure.
        ASSERT_TRUE(ok(driver_.pressAlertButton("OK")));
        EXPECT_EQ(alertMessage(), "Failed to delete note.");
        ASSERT_TRUE(ok(driver_.pressAlertButton("OK")));
        EXPECT_EQ(rows(Key(2018, 4, 5)), 1);
        const auto kept = MNNote2::noteOnYYYYMMDD(Key(2018, 4, 5));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->remark().value_or(""), "Stays");
        EXPECT_EQ(kept->pregnancyInfoNote().has_value(), c.stored.pregnancyInfoNote().has_value());
        EXPECT_EQ(listed(), (std::vector<DayKey>{Key(2018, 4, 5)}));
        // Nothing was deleted, so the grid must not be told of a deletion.
        EXPECT_FALSE(list().hasDeleted);
    }
}

TEST_F(NotesListTest, TheDatePanelHoldsTheNoteTappedAndTheListBehindItStill) {
    store(note(Key(2018, 4, 2), {}, "First"));
    // This is the note a Save would hit if the list had moved to March behind the panel.
    store(note(Key(2018, 3, 10), {}, "March"));
    openList();
    listAction(0, "Change Note's Date");
    // The month buttons under the panel take no touches.
    EXPECT_FALSE(ok(driver_.tap("Previous month")));
    EXPECT_TRUE(driver_.shows("APRIL 2018"));
    // Another writer removes the note meanwhile: Save moves nothing and says so, the March note
    // stays.
    ASSERT_TRUE(MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2))->remove());
    ASSERT_TRUE(ok(driver_.pickDate(2018, 4, 20)));
    ASSERT_TRUE(ok(driver_.tap("Save")));
    EXPECT_EQ(alertMessage(), "Failed to move note.");
    ASSERT_TRUE(ok(driver_.pressAlertButton("OK")));
    EXPECT_EQ(rows(Key(2018, 4, 20)), 0);
    EXPECT_EQ(rows(Key(2018, 3, 10)), 1);
    // The failed move also refreshes the list, which drops the removed note.
    EXPECT_TRUE(listed().empty());
    // With the panel gone the header answers again.
    ASSERT_TRUE(ok(driver_.tap("Previous month")));
    EXPECT_TRUE(driver_.shows("MARCH 2018"));
}

TEST_F(NotesListTest, TheMailedNoteIsEscapedHTMLWithItsLineBreaks) {
    store(note(Key(2018, 4, 2), {{symptom("Cramps"), 0}}, "<b>&"));
    const std::string body = NotesTableDataManager::emailBodyForNote(*MNNote2::noteOnYYYYMMDD(Key(2018, 4, 2)));
    // The date comes first, then a blank line, the remark and the summary. The & has to be escaped
    // before the <, or the & of an escaped < would be escaped again.
    EXPECT_EQ(body,
              "<html><body>Monday, April 2, 2018<br/><br/>&lt;b&gt;&amp;<br/>Symptoms:  Cramps (mild)</body></html>");

    // Without mail accounts nothing happens.
    mail::ComposeViewController::setCanSendMail(false);
    openList();
    listAction(0, "Email Note");
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
    EXPECT_FALSE(ui::AlertBox::current());
    // The list stays open from the attempt before, so the mail flag has to be looked up each time
    // the action is chosen.
    mail::ComposeViewController::setCanSendMail(true);
    listAction(0, "Email Note");
    auto* composer = dynamic_cast<mail::ComposeViewController*>(nav_->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->message().subject, "Menolia Notes");
}

// ---- The picture ---------------------------------------------------------------------------------

TEST_F(CalendarNotesScreenTest, ThePageShowsTheSummaryIconsHighlightAndLegendColours) {
    start(2018, 3, 29);
    end(2018, 4, 2);
    store(note(Key(2018, 4, 2), {{symptom("Cramps"), 0}, {symptom("Headache"), 1}}, "Cramps after lunch"));
    store(note(Key(2018, 4, 10), {{symptom("Cramps"), 1}}));
    ASSERT_EQ(rows(Key(2018, 4, 10)), 1);
    ASSERT_EQ(rows(Key(2018, 4, 2)), 1);
    showCalendar();
    // Without the environment variable the picture goes to the test's own folder.
    const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
    const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : folder_.path();
    ASSERT_TRUE(gfx::snapshotScreen(folder / "calendar-summary.png"));
    // At scale 1 a pixel is a point, so view coordinates can be used as pixel positions.
    auto img = gfx::renderScreen(1);
    auto at = [&](const ui::View& v, double dx, double dy) {
        const ui::Rect r = v.convert(v.bounds(), nullptr);
        return img->pixelAt(static_cast<int>(r.x + dx), static_cast<int>(r.y + dy));
    };
    // The selected icon's pressed key in green, the other key light.
    const auto icons = summary().iconButtons();
    ASSERT_EQ(icons.size(), 2u);
    // Both keys are sampled at the same place; the first icon is the one selected at opening.
    const ui::Color pressed = at(*icons[0], 3, 16), plain = at(*icons[1], 3, 16);
    EXPECT_GT(pressed.green, pressed.blue + 0.1);
    EXPECT_GT(plain.blue, 0.9);
    // Cramps marked on the 10th: its badge in the cell.
    const std::string dump = driver_.dump();
    // The quote is left open so that the name may go on, as with an extension.
    EXPECT_NE(dump.find("Image \"cramps_icon"), std::string::npos) << dump;
    // The legend strip's period sample in the period colour.
    const auto periodLabel = driver_.find("Period");
    ASSERT_NE(periodLabel, nullptr);
    // The colour sample lies to the left of its word, so the point is taken 10 to the left of the
    // label and 10 below its top. It must have the colour of a recorded period bar in the grid.
    const ui::Color sample = at(*periodLabel, -10, 10);
    EXPECT_TRUE(near(sample, ui::Color::rgb(249, 129, 151))) << sample.red << "," << sample.green << "," << sample.blue;
}

} // namespace
