// The day-note editor's Symptoms and Moods tabs, the symptom, mood and pill catalogue screens,
// and the Lifestyle tab's pill rows, as a person meets them over the home screen: grids and
// icon columns, levels and moods written into the edited note, names refused or taken, and
// deletions that take an entry off every note together with the record or not at all.

#include <gtest/gtest.h>

#include "calendar/AddCustomSymptomViewController.h"
#include "calendar/MoodsViewController.h"
#include "calendar/SymptomsViewController.h"
#include "calendar/TabbedNotesViewController.h"
#include "health/MNLifestyleViewController.h"
#include "health/MNPillsViewController.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "tests/calendar/DayEditorFixture.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/DayKeys.h"

using testsupport::LocalDate;

namespace {

using testsupport::Key;

using testsupport::ok;

// The notifications of one name, with their user info, while the recorder lives.
class Posts {
public:
    // The handler holds a pointer to this recorder, so a Posts must stay where it was built. The
    // token is declared after infos and is therefore destroyed before it.
    explicit Posts(const std::string& name)
        : token_(foundation::NotificationCenter::defaultCenter().addObserver(
              name, [this](const foundation::Notification& n) { infos.push_back(n.userInfo.json()); })) {}
    // One entry for each post, in order of arrival, so the size shows whether a change was
    // announced exactly once or not at all.
    std::vector<nlohmann::json> infos;

private:
    foundation::ObserverToken token_;
};

// The tests act through the driver and then check up to three places that can disagree: the note
// being edited, the stored row in ptnotes2, and the loaded catalogue of symptoms, moods or pills.
class CatalogueScreensTest : public dayeditortest::DayEditorTest {
protected:
    // A borrowed pointer to whatever screen is on top now. Ask again after each push or back
    // instead of keeping it.
    ui::ViewController* top() const { return editorNav_->topViewController(); }
    // A screen without a right bar button counts as disabled, so a false result alone does not
    // prove that a Save button is there.
    bool saveEnabled() const {
        auto item = top()->navigationItem().rightBarButtonItem();
        return item && item->isEnabled();
    }
    static Database& db() { return *MNNote2::database(); }
    // Reads the table itself, so edits not yet saved do not show. The column name is joined into
    // the SQL because a bound parameter cannot stand for an identifier. "(no note)" tells a
    // missing row from a row whose list is empty.
    static std::string column(const char* name, DayKey key) {
        ResultSet rs = db().executeQuery(std::string("SELECT ") + name + " FROM ptnotes2 WHERE yyyymmdd=?", {key});
        return rs.next() ? rs.stringForColumnIndex(0) : std::string("(no note)");
    }
    // The name must be in the loaded catalogue, since the lookup's result is dereferenced
    // unchecked.
    static std::int64_t symptomKey(const std::string& name) { return Symptom::symptomWithName(name)->primaryKey(); }
    // With a pk given, a bare row is inserted under that key first and save() then fills in the
    // rest. For 42 the row (42, name) exists before the object with key 42 is saved. With -1 the
    // key is left to save(), and the caller learns it from the return value.
    static std::int64_t addCustomSymptom(const std::string& name, std::int64_t pk = -1) {
        if (pk != -1) {
            EXPECT_TRUE(db().executeUpdate("INSERT INTO symptoms (pk, name) VALUES (?, ?)", {pk, name}));
        }
        Symptom s;
        s.setPrimaryKey(pk);
        s.setName(name);
        s.setCustom(true);
        s.setValue_map(Symptom::DefaultValueMap);
        s.setImage_name("symptom03-");
        EXPECT_TRUE(s.save());
        // Part of the entry may have been written by plain SQL, so the catalogue is read again
        // before anything looks it up by name or key.
        Symptom::preload();
        return s.primaryKey();
    }
    static void storeNote(DayKey key, const std::string& symptoms, const std::string& moods = "",
                          const std::string& pills = "") {
        // The remark 'x' keeps the note from becoming empty: when its last symptom, mood or pill
        // is taken off, the row stays with an empty list instead of being deleted.
        ASSERT_TRUE(db().executeUpdate(
            "INSERT INTO ptnotes2 (yyyymmdd, remark, symptoms, moods, pills, other_data) VALUES (?, 'x', ?, ?, ?, '')",
            {key, symptoms, moods, pills}));
    }
    SymptomsViewController& symptomsTab() { return *editor_->symptomsTab(); }
    MoodsViewController& moodsTab() { return *editor_->moodsTab(); }
    // Opens the custom editor of the named entry from the tab's catalogue list.
    void openCustomEditor(const char* tab, const char* add, const std::string& name) {
        // Goes from the tab to its catalogue list and on to the entry's editor. Two steps back are
        // needed from there to reach the tab again. A failed ASSERT ends only this helper, not the
        // calling test.
        ASSERT_TRUE(ok(driver.tap(tab)));
        // The add button follows the last entry: past the screen once the list is long.
        driver.scroll(-1000);
        ASSERT_TRUE(ok(driver.tap(add)));
        ASSERT_TRUE(ok(driver.tap(name)));
    }

};

// ---- Layout -------------------------------------------------------------------------------------------

TEST_F(CatalogueScreensTest, MoodGridColumnsAndRowsFollowTheWidth) {
    launchAt(LocalDate(2018, 4, 2, 9));
    // Ten standard moods and four custom ones.
    for (int i = 1; i <= 4; ++i) {
        Mood m;
        m.setName("Custom " + std::to_string(i));
        m.setCustom(true);
        m.setImage_name("mood0" + std::to_string(i));
        ASSERT_TRUE(m.save());
    }
    // The grids below are filled from the loaded catalogue, so it must hold all fourteen moods
    // before the first tab is built.
    Mood::preload();
    struct Case {
        double width;
        std::vector<double> columns;
        double contentHeight;
    };
    // Columns are 100 apart and rows 75 high. At 320 three columns fit, so 14 moods take 5 rows
    // and 5 * 75 = 375. At 414 four columns fit, giving 4 rows and 300. At 60, less than one
    // column step, there is still one column, starting at 0, with 14 rows.
    const Case cases[] = {{320, {13, 113, 213}, 375}, {414, {11, 111, 211, 311}, 300}, {60, {0}, 75 * 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        MoodsViewController tab;
        // The view has to be loaded before the container's frame can be read and changed.
        tab.view();
        ui::Rect frame = tab.moodsContainerView()->frame();
        // Only the width changes. loadMoods() must come after this, because it lays the buttons
        // out for the width it finds.
        tab.moodsContainerView()->setFrame({frame.x, frame.y, c.width, frame.height});
        tab.loadMoods();
        auto buttons = tab.moodButtons();
        ASSERT_EQ(buttons.size(), 14u);
        for (std::size_t i = 0; i < c.columns.size(); ++i) EXPECT_EQ(buttons[i]->frame().x, c.columns[i]);
        // The index equals the number of columns, so this is the first button of the second row:
        // buttons[3] at 320, buttons[4] at 414 and buttons[1] at 60.
        EXPECT_EQ(buttons[c.columns.size()]->frame().x, c.columns[0]); // the next row starts again
        EXPECT_EQ(buttons[c.columns.size()]->frame().y, 75);
        EXPECT_EQ(tab.moodsContainerView()->contentSize().height, c.contentHeight);
    }
    // With every mood hidden the grid empties and the content size stays.
    MoodsViewController tab;
    tab.view();
    tab.loadMoods();
    const ui::Size before = tab.moodsContainerView()->contentSize();
    // Plain SQL does not touch the moods already loaded, so without the preload that follows
    // loadMoods() would still show all of them.
    ASSERT_TRUE(db().executeUpdate("UPDATE moods SET hidden=1"));
    Mood::preload();
    tab.loadMoods();
    EXPECT_TRUE(tab.moodButtons().empty());
    EXPECT_EQ(tab.moodsContainerView()->contentSize().height, before.height);
}

TEST(CustomSymptomEditorLayout, IconColumnsFollowTheScreenWidth) {
    struct Case {
        double width;
        double columns[3];
    };
    // The count of columns stays at three and the step between them grows, 101 at 320 and 125 at
    // 414, unlike the mood grid, which gains columns instead.
    for (const Case& c : {Case{320, {14, 115, 216}}, Case{414, {38, 163, 288}}}) {
        SCOPED_TRACE(c.width);
        // The size must be set before the editor loads its view, since the columns are placed from
        // the screen's width at that time.
        ui::Screen::setSize({c.width, 736});
        AddCustomSymptomViewController editor;
        editor.view();
        const auto& icons = editor.iconButtons();
        ASSERT_EQ(icons.size(), 29u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(icons[static_cast<std::size_t>(i)]->frame().x, c.columns[i]);
        // Index 28 in three columns is row 28 / 3 = 9 with remainder 1: the tenth row, middle
        // column. The expected y is the same for both screens, so the row height does not follow
        // the width.
        EXPECT_EQ(icons[28]->frame().y, 388);
        EXPECT_EQ(icons[28]->frame().x, c.columns[1]);
        // The button's title carries the image name, numbered from one, so index 28 is
        // "symptom29-".
        EXPECT_EQ(icons[28]->title(ui::ControlState::Normal).value_or(""), "symptom29-");
        // A new entry starts on the first icon.
        EXPECT_EQ(editor.selectedButton(), icons[0].get());
        EXPECT_EQ(editor.iconsContainerView()->frame().width, c.width);
    }
    // The screen size is shared by the whole process. Left changed, it would alter the layout in
    // tests that run afterwards.
    ui::Screen::reset();
}

// ---- The tabs -----------------------------------------------------------------------------------------

TEST_F(CatalogueScreensTest, SymptomLevelsAreSetClearedAndLogged) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tap("Symptoms")));
    const Symptom cramps = *Symptom::symptomWithName("Cramps");
    // The text is the event's name followed by its parameters as JSON. The counts checked below
    // run from the start of the test and are not reset between checks.
    const std::string event = R"(add_symptom {"symptom_type":"Cramps"})";
    ASSERT_TRUE(ok(driver.chooseSegment("Cramps", 1)));
    EXPECT_EQ(editor_->note().valueForSymptom(cramps), 1);
    EXPECT_EQ(logged(event), 1);
    // The level shown, touched again, clears the entry without an event; once more sets it.
    ASSERT_TRUE(ok(driver.chooseSegment("Cramps", 1)));
    // -1 means that the note has no entry for the symptom. Zero cannot serve for that, because it
    // is the level of the first segment.
    EXPECT_EQ(editor_->note().valueForSymptom(cramps), -1);
    EXPECT_EQ(logged(event), 1);
    ASSERT_TRUE(ok(driver.chooseSegment("Cramps", 1)));
    EXPECT_EQ(editor_->note().valueForSymptom(cramps), 1);
    EXPECT_EQ(logged(event), 2);
    // Another level replaces the entry.
    ASSERT_TRUE(ok(driver.chooseSegment("Cramps", 2)));
    EXPECT_EQ(editor_->note().valueForSymptom(cramps), 2);
    // The new level takes the place of the old one under the same symptom; a second entry would
    // make the size 2.
    EXPECT_EQ(editor_->note().symptoms().size(), 1u);
}

// One symptom, "Flow Notes", is shown under two row names. With a period starting on 2 April, the
// 3rd falls in it and reads "Flow", while the 20th, 18 days after the start, reads "Spotting". The
// stored key is the same for both days.
TEST_F(CatalogueScreensTest, FlowNotesReadsSpottingOffPeriodAndFlowOnAPeriodDay) {
    launchAt(LocalDate(2018, 4, 20, 9));
    Period start;
    start.setType(Period::PeriodStart);
    start.setYyyymmdd(Key(2018, 4, 2));
    ASSERT_TRUE(start.save());
    struct Case {
        foundation::Date day;
        const char* row;
    };
    for (const Case& c : {Case{LocalDate(2018, 4, 3, 9), "Flow"}, Case{LocalDate(2018, 4, 20, 9), "Spotting"}}) {
        SCOPED_TRACE(c.row);
        open(c.day);
        ASSERT_TRUE(ok(driver.tap("Symptoms")));
        ASSERT_TRUE(ok(driver.chooseSegment(c.row, 0)));
        EXPECT_TRUE(editor_->note().hasFlowNotesSymptom());
        EXPECT_EQ(editor_->note().symptoms().size(), 1u);
        // Saving inside the loop writes this day before the next one is opened, and the rows
        // checked after the loop depend on it.
        ASSERT_TRUE(ok(driver.tap("Save")));
    }
    // The first segment is stored as level 0, which is a recorded value and must not be dropped as
    // if it were empty.
    EXPECT_EQ(column("symptoms", Key(2018, 4, 3)), std::to_string(symptomKey("Flow Notes")) + ":0");
    EXPECT_EQ(column("symptoms", Key(2018, 4, 20)), std::to_string(symptomKey("Flow Notes")) + ":0");
}

TEST_F(CatalogueScreensTest, NoVisibleSymptomLeavesTheFooter) {
    launchAt(LocalDate(2018, 4, 2, 9));
    // The symptoms are hidden and reloaded before the editor opens, so the tab is built from an
    // empty list and not emptied later.
    ASSERT_TRUE(db().executeUpdate("UPDATE symptoms SET hidden=1"));
    Symptom::preload();
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tap("Symptoms")));
    // The add and chart buttons are not table rows, which is why the count is 0 while both can
    // still be tapped.
    EXPECT_EQ(symptomsTab().symptomsTableView()->numberOfRows(0), 0);
    EXPECT_TRUE(driver.find("add symptom"));
    ASSERT_TRUE(ok(driver.tap("Chart")));
    EXPECT_EQ(top()->title(), "Symptoms");
    EXPECT_EQ(logged("view_charts_fromsymptom"), 1);
}

TEST_F(CatalogueScreensTest, MoodsToggleAndOnlyAddingIsLogged) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tap("Moods")));
    const Mood happy = *Mood::moodWithName("Happy");
    const std::string event = R"(add_mood {"mood_type":"Happy"})";
    // Each round adds and removes the mood once. The count rises to the round's number on adding
    // and stays there on removal; the second round shows that adding again is logged again.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(ok(driver.tap("Happy")));
        EXPECT_TRUE(editor_->note().hasMood(happy));
        EXPECT_EQ(logged(event), round);
        ASSERT_TRUE(ok(driver.tap("Happy")));
        EXPECT_FALSE(editor_->note().hasMood(happy));
        EXPECT_EQ(logged(event), round);
    }
    ASSERT_TRUE(ok(driver.tap("Chart")));
    EXPECT_EQ(top()->title(), "Moods");
    EXPECT_EQ(logged("view_charts_frommood"), 1);
}

// Hiding only takes an entry off the list: a later save of that day keeps what was recorded.
TEST_F(CatalogueScreensTest, AHiddenSymptomKeepsItsLevelThroughASave) {
    launchAt(LocalDate(2018, 4, 2, 9));
    const std::int64_t cramps = symptomKey("Cramps");
    storeNote(Key(2018, 3, 3), std::to_string(cramps) + ":1", std::to_string(Mood::moodWithName("Sad")->primaryKey()));
    open(LocalDate(2018, 3, 3, 9));
    ASSERT_TRUE(ok(driver.tap("Symptoms")));
    ASSERT_TRUE(ok(driver.tap("add symptom")));
    // Created just before the toggle, so that it hears only the post made by hiding the entry.
    Posts updates(MNSymptomDidUpdate);
    ASSERT_TRUE(ok(driver.toggle("Cramps")));
    EXPECT_EQ(updates.infos.size(), 1u);
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_FALSE(driver.find("Cramps"));
    // The mood is hidden in the settings' list meanwhile.
    ASSERT_TRUE(db().executeUpdate("UPDATE moods SET hidden=1 WHERE name='Sad'"));
    Mood::preload();
    // Changing the row by SQL announces nothing, so the test posts the update itself to let the
    // open editor react as it would to a change made in another screen.
    foundation::NotificationCenter::defaultCenter().post(MNMoodDidUpdate);
    ASSERT_TRUE(ok(driver.tap("Notes")));
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    // The remark gives the save a change to write, made on a tab that has nothing to do with the
    // hidden entries.
    ASSERT_TRUE(ok(driver.type("tired")));
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_FALSE(editorOpen());
    // The editor must carry entries that it no longer shows; writing back only the visible rows
    // would lose this level.
    EXPECT_EQ(column("symptoms", Key(2018, 3, 3)), std::to_string(cramps) + ":1");
    EXPECT_NE(column("moods", Key(2018, 3, 3)), "");

    // Shown again, the row shows the level.
    ASSERT_TRUE(db().executeUpdate("UPDATE symptoms SET hidden=0"));
    Symptom::preload();
    open(LocalDate(2018, 3, 3, 9));
    ASSERT_TRUE(ok(driver.tap("Symptoms")));
    std::shared_ptr<ImageSegmentedControl> control;
    // Several views can answer to "Cramps", the row's label among them, so the cast picks out the
    // segmented control, which alone knows the selected level.
    for (auto& v : driver.findAll("Cramps"))
        if (auto c = std::dynamic_pointer_cast<ImageSegmentedControl>(v)) control = c;
    ASSERT_TRUE(control);
    EXPECT_EQ(control->selectedIndex(), 1);
}

// ---- The editors --------------------------------------------------------------------------------------

TEST_F(CatalogueScreensTest, NamesAreRefusedOrTakenIgnoringCase) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tap("Symptoms")));
    ASSERT_TRUE(ok(driver.tap("add symptom")));
    ASSERT_TRUE(ok(driver.tap("Add New Symptom")));
    EXPECT_FALSE(saveEnabled());
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    // With settling off, time moves only through advance(). The first check comes at 0.4 s, before
    // the half-second delay is over, and the second at 0.4 + 0.2 = 0.6 s, after it.
    driver.setSettles(false);
    ASSERT_TRUE(ok(driver.type("flow notes")));
    advance(0.4);
    EXPECT_FALSE(saveEnabled()); // checked half a second after the last change
    advance(0.2);
    // "flow notes" clashes with the standard "Flow Notes", yet Save is enabled: the delayed check
    // does not look for duplicates, which are refused only when Save is tapped.
    EXPECT_TRUE(saveEnabled());
    driver.setSettles(true);
    const auto before = Symptom::allSymptoms().size();
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_EQ(alertTitle(), "Symptom with the same name already exists.");
    ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
    EXPECT_EQ(Symptom::allSymptoms().size(), before);
    EXPECT_TRUE(dynamic_cast<AddCustomSymptomViewController*>(top()));

    // Emptied, Save goes off again.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(ok(driver.type("\b")));
    // Ten backspaces have removed the ten characters of "flow notes"; the wait lets the delayed
    // check see the empty field.
    advance(0.6);
    EXPECT_FALSE(saveEnabled());

    // A custom entry renamed to its own name in another case passes.
    const std::int64_t pk = addCustomSymptom("Hot flushes");
    // Back from the editor to the list, then from the list to the tab. The list opened next is a
    // new one and includes the symptom just added behind the screens.
    ASSERT_TRUE(ok(driver.back()));
    ASSERT_TRUE(ok(driver.back()));
    driver.scroll(-1000);
    ASSERT_TRUE(ok(driver.tap("add symptom")));
    ASSERT_TRUE(ok(driver.tap("Hot flushes")));
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(ok(driver.type("\b")));
    ASSERT_TRUE(ok(driver.type("HOT FLUSHES")));
    advance(0.6);
    Posts updates(MNSymptomDidUpdate);
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_FALSE(driver.alert());
    EXPECT_EQ(updates.infos.size(), 1u);
    // Looking it up by the old key shows that the record was renamed in place and not replaced by
    // a new one.
    EXPECT_EQ(Symptom::symptomWithId(pk)->name(), "HOT FLUSHES");
    EXPECT_EQ(Symptom::symptomWithId(pk)->image_name(), "symptom03-");

    // A pill renamed the same way also changes its picture name.
    MNPill pill;
    pill.setName("Folic acid");
    pill.setImage_name("Folic acid");
    ASSERT_TRUE(pill.save());
    ASSERT_TRUE(ok(driver.back()));
    ASSERT_TRUE(ok(driver.tap("Lifestyle")));
    ASSERT_TRUE(ok(driver.tap("Add/Edit Pills")));
    ASSERT_TRUE(ok(driver.tap("Folic acid")));
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(ok(driver.type("\b")));
    ASSERT_TRUE(ok(driver.type("folic Acid")));
    advance(0.6);
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_EQ(MNPill::pillWithId(pill.primaryKey())->name(), "folic Acid");
    // A pill's picture name follows its name, whereas the symptom renamed above kept the icon it
    // had.
    EXPECT_EQ(MNPill::pillWithId(pill.primaryKey())->image_name(), "folic Acid");
}

TEST_F(CatalogueScreensTest, AnEmptyPillCatalogueShowsOnlyTheAddRow) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tap("Lifestyle")));
    ASSERT_TRUE(ok(driver.tap("Add/Edit Pills")));
    auto* list = dynamic_cast<MNPillsViewController*>(top());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "Add/Edit Pills");
    // The add row belongs to the same section as the pills, so an empty catalogue gives 1 row, not
    // 0.
    ASSERT_EQ(list->pillsTableView()->numberOfRows(0), 1);
    EXPECT_TRUE(driver.find("Add New Pill"));
}

// ---- Deletions ----------------------------------------------------------------------------------------

// Each catalogue's deletion: the entry leaves every stored note, its key is posted, and an open
// tab takes it off the edited note so that Save does not write it back.
TEST_F(CatalogueScreensTest, ADeletionLeavesNoNoteHoldingTheEntry) {
    launchAt(LocalDate(2018, 4, 2, 9));
    // The fixed key lets the notes' lists below be written out as "42:1", level 1 of symptom 42.
    const std::int64_t symptom = addCustomSymptom("Hot flushes", 42);
    Mood mood;
    mood.setName("Wistful");
    mood.setCustom(true);
    mood.setImage_name("mood02");
    ASSERT_TRUE(mood.save());
    Mood::preload();
    MNPill pill;
    pill.setName("Folic acid");
    pill.setImage_name("Folic acid");
    ASSERT_TRUE(pill.save());
    MNPill::preload();
    const std::string cramps = std::to_string(symptomKey("Cramps")) + ":0";
    const std::string m = std::to_string(mood.primaryKey()), p = std::to_string(pill.primaryKey());
    // Two earlier days exist only in the store, while 2 April is also the day open in the editor,
    // so its entries must leave both the stored row and the copy being edited. Cramps is in each
    // list to show that other entries survive.
    for (DayKey key : {Key(2018, 3, 1), Key(2018, 3, 2), Key(2018, 4, 2)}) storeNote(key, "42:1," + cramps, m, p);

    // The field called key is the name under which the notification carries the deleted entry's
    // pk; deleteSection is the table section of the delete row, which differs between the editors.
    struct Case {
        const char* tab;
        const char* opener;
        const char* name;
        const char* notification;
        const char* key;
        std::int64_t pk;
        const char* column;
        int deleteSection;
    };
    const Case cases[] = {
        {"Symptoms", "add symptom", "Hot flushes", MNCustomSymptomDidRemove, "symptomIDKey", symptom, "symptoms", 2},
        {"Moods", "add mood", "Wistful", CustomMoodDidRemove, "moodIDKey", mood.primaryKey(), "moods", 2},
        {"Lifestyle", "Add/Edit Pills", "Folic acid", MNPillDidRemove, "pillIDKey", pill.primaryKey(), "pills", 1},
    };
    open(foundation::Clock::now());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Posts posts(c.notification);
        openCustomEditor(c.tab, c.opener, c.name);
        ASSERT_TRUE(ok(driver.tapRow(c.deleteSection, 0)));
        ASSERT_TRUE(driver.alert());
        EXPECT_EQ(alertTitle(), "Warning");
        ASSERT_TRUE(ok(driver.pressAlertButton("Delete")));
        // The rewrite runs on a worker; the screen answers once it is stored.
        ASSERT_TRUE(waitForOutsideWork());
        // The worker's result is answered on the main loop, so the loop has to run before the post
        // and the closed editor can be seen.
        driver.settle();
        ASSERT_EQ(posts.infos.size(), 1u);
        EXPECT_EQ(posts.infos[0], nlohmann::json({{c.key, c.pk}}));
        ASSERT_TRUE(ok(driver.back())); // from the list to the tab
        EXPECT_FALSE(driver.find(c.name));
    }
    // Checked before Save on purpose: an entry still held here would be written back to 2 April.
    // The one symptom left is Cramps.
    EXPECT_TRUE(editor_->note().symptoms().size() == 1 && editor_->note().moods().empty() && editor_->note().pills().empty());
    ASSERT_TRUE(ok(driver.tap("Save")));
    for (DayKey key : {Key(2018, 3, 1), Key(2018, 3, 2), Key(2018, 4, 2)}) {
        EXPECT_EQ(column("symptoms", key), cramps);
        // An empty string and not "(no note)", since the remark keeps each row alive.
        EXPECT_EQ(column("moods", key), "");
        EXPECT_EQ(column("pills", key), "");
    }
    EXPECT_FALSE(Symptom::symptomWithId(42));
    EXPECT_FALSE(MNPill::pillWithId(pill.primaryKey()));
}

TEST_F(CatalogueScreensTest, AFailedDeletionChangesNothing) {
    launchAt(LocalDate(2018, 4, 2, 9));
    addCustomSymptom("Hot flushes", 42);
    for (DayKey key : {Key(2018, 3, 1), Key(2018, 3, 2), Key(2018, 3, 3)}) storeNote(key, "42:1");
    // The trigger refuses the deletion of the symptom's own record and leaves updates of notes
    // alone. The notes can therefore stay as they were only if their rewriting and the deletion
    // succeed or fail together.
    ASSERT_TRUE(db().executeUpdate(
        "CREATE TRIGGER refuse_removal BEFORE DELETE ON symptoms BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    open(foundation::Clock::now());
    Posts posts(MNCustomSymptomDidRemove);
    openCustomEditor("Symptoms", "add symptom", "Hot flushes");
    ASSERT_TRUE(ok(driver.tapRow(2, 0)));
    ASSERT_TRUE(ok(driver.pressAlertButton("Delete")));
    ASSERT_TRUE(waitForOutsideWork());
    driver.settle();
    EXPECT_EQ(alertTitle(), "The entry could not be deleted.");
    ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
    EXPECT_TRUE(posts.infos.empty());
    // After a failure the editor stays open, as the entry it shows still exists.
    EXPECT_TRUE(dynamic_cast<AddCustomSymptomViewController*>(top()));
    for (DayKey key : {Key(2018, 3, 1), Key(2018, 3, 2), Key(2018, 3, 3)}) EXPECT_EQ(column("symptoms", key), "42:1");
    EXPECT_TRUE(Symptom::symptomWithId(42));
    EXPECT_TRUE(MNNote2::removeAllNotesWithSymptomID(999)); // nothing to take off is no failure
}

TEST_F(CatalogueScreensTest, AFailedWriteIsToldAndAnnouncesNothing) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tap("Symptoms")));
    ASSERT_TRUE(ok(driver.tap("add symptom")));
    // The triggers are added once the list is on screen, so that launching and filling the
    // catalogue are not refused as well.
    ASSERT_TRUE(db().executeUpdate(
        "CREATE TRIGGER refuse_change BEFORE UPDATE ON symptoms BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    ASSERT_TRUE(db().executeUpdate(
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON symptoms BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Lives through both failed writes, the switch and the new entry, and must have heard nothing
    // by the end.
    Posts updates(MNSymptomDidUpdate);
    // A show/hide that cannot be written turns the switch back.
    ASSERT_TRUE(ok(driver.toggle("Cramps")));
    // The switch does not have to carry the name itself: from each view found under "Cramps" the
    // search climbs to the enclosing cell and takes its accessory, stopping at the first switch.
    ui::Switch* sw = nullptr;
    for (auto& v : driver.findAll("Cramps"))
        for (ui::View* p = v.get(); p && !sw; p = p->superview())
            if (auto* cell = dynamic_cast<ui::TableViewCell*>(p)) sw = dynamic_cast<ui::Switch*>(cell->accessoryView().get());
    ASSERT_TRUE(sw);
    // On means shown, so the switch has to agree with hidden() being false in the catalogue
    // checked next.
    EXPECT_TRUE(sw->isOn());
    EXPECT_FALSE(Symptom::symptomWithName("Cramps")->hidden());
    // A new entry that cannot be written keeps the editor open.
    ASSERT_TRUE(ok(driver.tap("Add New Symptom")));
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    ASSERT_TRUE(ok(driver.type("Hot flushes")));
    // Longer than the half-second delay, so Save is enabled and the failure comes from the write
    // itself.
    advance(0.6);
    ASSERT_TRUE(ok(driver.tap("Save")));
    EXPECT_EQ(alertTitle(), "The change could not be saved.");
    ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
    EXPECT_TRUE(dynamic_cast<AddCustomSymptomViewController*>(top()));
    EXPECT_TRUE(updates.infos.empty());
    EXPECT_FALSE(Symptom::symptomWithName("Hot flushes"));
}

// The whole road: a level, a new symptom with its level, a mood and a new pill switched on.
TEST_F(CatalogueScreensTest, TheDayHoldsWhatEveryTabAdded) {
    launchAt(LocalDate(2018, 4, 2, 9));
    open(foundation::Clock::now());
    ASSERT_TRUE(ok(driver.tap("Symptoms")));
    ASSERT_TRUE(ok(driver.chooseSegment("Cramps", 1)));
    ASSERT_TRUE(ok(driver.tap("add symptom")));
    ASSERT_TRUE(ok(driver.tap("Add New Symptom")));
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    ASSERT_TRUE(ok(driver.type("Hot flushes")));
    advance(1);
    ASSERT_TRUE(ok(driver.tap("Save")));
    ASSERT_TRUE(ok(driver.back()));
    // The row exists only if the tab took up the new symptom on return. Segment 2 is the third
    // level, "heavy" in the value map checked at the end.
    ASSERT_TRUE(ok(driver.chooseSegment("Hot flushes", 2)));
    ASSERT_TRUE(ok(driver.tap("Moods")));
    ASSERT_TRUE(ok(driver.tap("Happy")));
    ASSERT_TRUE(ok(driver.tap("Lifestyle")));
    ASSERT_TRUE(ok(driver.tap("Add/Edit Pills")));
    ASSERT_TRUE(ok(driver.tap("Add New Pill")));
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    ASSERT_TRUE(ok(driver.type("Folic acid")));
    advance(1);
    ASSERT_TRUE(ok(driver.tap("Save")));
    ASSERT_TRUE(ok(driver.back()));
    // Adding a pill to the catalogue does not put it into the day's note; switching it on does.
    ASSERT_TRUE(ok(driver.toggle("Folic acid")));
    // The pill section came back with a row more.
    EXPECT_EQ(editor_->lifestyleTab()->tableView()->inconsistentUpdates(), 0);
    ASSERT_TRUE(ok(driver.tap("Save")));
    const std::int64_t hot = symptomKey("Hot flushes");
    // Symptoms are stored as key:level pairs joined by commas, while moods and pills are bare
    // keys.
    EXPECT_EQ(column("symptoms", Key(2018, 4, 2)),
              std::to_string(symptomKey("Cramps")) + ":1," + std::to_string(hot) + ":2");
    EXPECT_EQ(column("moods", Key(2018, 4, 2)), std::to_string(Mood::moodWithName("Happy")->primaryKey()));
    EXPECT_EQ(column("pills", Key(2018, 4, 2)), std::to_string(MNPill::pillWithName("Folic acid")->primaryKey()));
    // No icon was touched in the editor, so the entry is saved with the first one, which is
    // selected from the start.
    EXPECT_EQ(Symptom::symptomWithId(hot)->image_name(), "symptom01-");
    EXPECT_EQ(Symptom::symptomWithId(hot)->value_map(), "light,medium,heavy");
}

} // namespace
