// The older day-note tab over a host that owns the note: weight and temperature typed on its own
// keypad, the rows per mode and unit, the fertility detail, the pill switches and the catalogue
// notifications, and the chart and settings shortcuts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "calendar/OtherViewController.h"
#include "charts/MNLogChartsViewController.h"
#include "health/CervicalMucusViewController.h"
#include "health/MNPillsViewController.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/MNPill.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/web/FakeWebView.h"
#include "shell/GeneralSettingsViewController.h"
#include "shell/SettingsViewController.h"
#include "tests/shell/ShellFixture.h"

namespace {

using testsupport::LocalDate;

using testsupport::ok;

// A host as the tab expects one: it owns the note and the ovulation flag, embeds the tab's
// view under its navigation bar and would save the note itself.
class TabHost : public ui::ViewController {
public:
    // The tab receives everything before its view is first asked for, so it loads with its note,
    // flag and mode in place. It is created here, so tab stays null until the host's view has
    // loaded, and the host must already be in a navigation controller.
    void viewDidLoad() override {
        setTitle("Day");
        tab = std::make_shared<OtherViewController>();
        // The tab gets the address of the host's own note, so each key press or switch shows at
        // once in the host's copy.
        tab->setNote(&note);
        tab->setNavController(navigationController());
        tab->setNavItemOwner(this);
        // The flag is shared, so a test can change its value after opening and the tab sees it.
        tab->setIsOvulationToday(flag);
        tab->setTodayDate(note.date());
        tab->setTtcMode(ttcMode);
        addChildViewController(tab);
        view()->addSubview(tab->view());
    }
    void viewWillLayoutSubviews() override {
        // Starts the tab below the navigation bar and takes the same amount off its height, so its
        // bottom edge, where the keypad sits, meets the host's.
        const ui::Rect b = view()->bounds();
        const double top = topLayoutGuideLength();
        tab->view()->setFrame({0, top, b.width, b.height - top});
    }

    MNNote2 note;
    bool ttcMode = false;
    std::shared_ptr<OvulatedTodayFlag> flag = std::make_shared<OvulatedTodayFlag>();
    std::shared_ptr<OtherViewController> tab;
};

class OtherTabTest : public shelltest::ShellTest {
protected:
    // The base set-up comes first, then the clock, then the launch, so that start-up already runs
    // on 3 March 2019.
    void SetUp() override {
        shelltest::ShellTest::SetUp();
        foundation::Clock::setWall(LocalDate(2019, 3, 3, 9));
        launch();
        // Web views made during these tests get a fake engine, so the chart screens open without a
        // real browser. The factory is set through a static call, which is why TearDown clears it.
        ui::WebView::setEngineFactory([](ui::Size) { return std::make_shared<web::FakeWebView>(); });
    }
    void TearDown() override { ui::WebView::setEngineFactory(nullptr); }

    // The default note is created at each call, not once, so it is looked up after SetUp has set
    // the clock and launched. Tests that need a blank starting point pass MNNote2() instead.
    OtherViewController& open(MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(LocalDate(2019, 3, 3, 9)),
                              bool ttcMode = false) {
        host_ = std::make_shared<TabHost>();
        // Note and mode have to be set before show, because viewDidLoad reads them when the window
        // loads the host.
        host_->note = std::move(note);
        host_->ttcMode = ttcMode;
        nav_ = std::make_shared<ui::NavigationController>(host_);
        // An opaque bar with a colour of its own; the shortcuts test checks that the presented
        // charts take this tint over.
        nav_->navigationBar().setTranslucent(false);
        nav_->navigationBar().setBarTintColor(ui::Color::rgb(90, 40, 120));
        window_ = show(nav_);
        driver.settle();
        return *host_->tab;
    }
    OtherViewController& tab() { return *host_->tab; }
    MNNote2& note() { return host_->note; }
    ui::TableView& table() { return *tab().otherTableView(); }
    std::shared_ptr<ui::TableViewCell> cell(int section, int row) { return tab().cellForRow(table(), {section, row}); }
    // Calls the key's handler directly instead of tapping it on screen. The digits' tags are the
    // digits themselves, and the row must have been tapped first so that the entry has a target.
    void press(long tag) { tab().enteredCode(*tab().key(tag)); }
    // 1 means kilograms or Fahrenheit; any other value, even a stored 2, reads as pounds or
    // Celsius. Call it before open.
    static void units(int weight, int temperature) {
        defaults().setInteger(WeightUnitKey, weight);
        defaults().setInteger(TempUnitKey, temperature);
    }
    static int logged(const std::string& event, analytics::AnalyticsClient& client = analytics::AnalyticsClient::first()) {
        int n = 0;
        // Counts exact matches of the whole call text, adding 1 for each. Without a second
        // argument it looks at the first client; events are expected in both.
        for (const std::string& c : client.calls()) n += c == "logEvent " + event;
        return n;
    }
    // Returns the pill after saving, so that its primary key can be used by the caller.
    static MNPill savedPill(const std::string& name, bool hidden = false) {
        MNPill pill;
        pill.setName(name);
        pill.setImage_name(name);
        pill.setHidden(hidden);
        EXPECT_TRUE(pill.save());
        return pill;
    }
    static std::filesystem::path shot(const std::string& name) {
        // An empty variable counts as unset; the picture then goes to the test framework's
        // temporary folder.
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return std::filesystem::path(keep && *keep ? keep : testing::TempDir()) / name;
    }

    std::shared_ptr<TabHost> host_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

// The note is written at every key, not on Done, so the label and the stored value are compared
// while the keypad is still up.
TEST_F(OtherTabTest, TheKeypadWritesTheLabelIntoTheNoteAtEveryKey) {
    constexpr long point = OtherViewController::kDecimalPointKeyTag;
    constexpr long del = OtherViewController::kDeleteKeyTag;
    struct Case {
        const char* name;
        int weightUnit, temperatureUnit;
        int row; // 0 weight, 1 temperature
        std::vector<long> keys;
        const char* label;
        // The note keeps pounds and Celsius whatever the display unit, so entries in other units
        // are converted before they are stored.
        float stored; // pounds or degrees Celsius
    };
    // 5 kg is 5 × 2.20462 = 11.0231 pounds, and 98.6 °F is (98.6 − 32) × 5 / 9 = 37 °C. A digit
    // replaces the initial "0" while the point is added to it, giving "0.5". Deleting the last
    // character leaves "0", not an empty label. A typed 0 °F would convert to −17.8, but the
    // expected 0 means that nothing is recorded.
    const Case cases[] = {
        {"kilograms, the first key already writes", 1, 0, 0, {5}, "5", 11.0231131f},
        {"kilograms", 1, 0, 0, {5, 5}, "55", 121.2542441f},
        {"pounds", 0, 0, 0, {7, 0}, "70", 70},
        {"Fahrenheit", 0, 1, 1, {9, 8, point, 6}, "98.6", 37.0f},
        {"Celsius", 0, 0, 1, {3, 6, point, 5}, "36.5", 36.5f},
        {"a zero writes no temperature", 0, 1, 1, {0}, "0", 0},
        {"the point on zero, then a digit", 0, 0, 0, {point, 5}, "0.5", 0.5f},
        {"a second point is refused", 0, 0, 0, {1, point, point, 5}, "1.5", 1.5f},
        {"delete on one character", 0, 0, 0, {7, del}, "0", 0},
        {"delete on two", 0, 0, 0, {1, 2, del}, "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        units(c.weightUnit, c.temperatureUnit);
        // A blank note in a new host for each case, so the label starts at "0".
        open(MNNote2());
        ASSERT_TRUE(ok(driver.tapRow(0, c.row)));
        // The tap must have brought the keypad up; the keys pressed below write to the row it
        // selected.
        ASSERT_NE(tab().customKeyboard()->superview(), nullptr);
        ui::Label* label = c.row == 0 ? tab().weightLabel() : tab().tempLabel();
        ASSERT_EQ(label->text(), "0");
        for (long key : c.keys) press(key);
        EXPECT_EQ(label->text(), c.label);
        EXPECT_NEAR(c.row == 0 ? note().weight() : note().temperature(), c.stored, 1e-4);
        EXPECT_TRUE(tab().isEdited());
    }
}

TEST_F(OtherTabTest, ALongNumberWritesNothingThatIsNotFinite) {
    for (int unit : {0, 1}) {
        SCOPED_TRACE(unit);
        units(unit, 0);
        open(MNNote2());
        ASSERT_TRUE(ok(driver.tapRow(0, 0)));
        // A float ends near 3.4e38. In pounds 38 nines, about 1e38, still fit and the 39th does
        // not, so the label goes on to 40 digits while the note keeps the last finite value.
        for (int i = 0; i < 40; ++i) press(9);
        EXPECT_EQ(tab().weightLabel()->text(), std::string(40, '9'));
        EXPECT_TRUE(std::isfinite(note().weight()));
        EXPECT_GT(note().weight(), 1e37f) << "the longest value that fits stays";
        // The same on the temperature row.
        ASSERT_TRUE(ok(driver.tapRow(0, 1)));
        // 400 digits pass the limit of a double as well, about 1.8e308, so a number read in the
        // wider type overflows too.
        for (int i = 0; i < 400; ++i) press(9);
        EXPECT_TRUE(std::isfinite(note().temperature()));
    }
}

// Two digits count as one entry, so add_weight is logged once in each analytics client; the
// temperature row has an event of its own. Here the keys are tapped on screen, not called
// directly.
TEST_F(OtherTabTest, TypingLogsTheFirstEntryOnceAndDoneClosesTheKeypad) {
    units(0, 0);
    open(MNNote2());
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    EXPECT_EQ(tab().selectedRow(), 0);
    ASSERT_TRUE(ok(driver.tap("1")));
    ASSERT_TRUE(ok(driver.tap("2")));
    EXPECT_EQ(logged("add_weight"), 1);
    EXPECT_EQ(logged("add_weight", analytics::AnalyticsClient::second()), 1);
    // Moves to the other row without closing the keypad; the weight typed so far stays at 12 while
    // the new digits go to the temperature.
    ASSERT_TRUE(ok(driver.tapRow(0, 1)));
    EXPECT_EQ(tab().selectedRow(), 1);
    ASSERT_TRUE(ok(driver.tap("4")));
    EXPECT_EQ(logged("add_temp"), 1);
    EXPECT_FLOAT_EQ(note().weight(), 12);
    EXPECT_FLOAT_EQ(note().temperature(), 4);

    // The rows under the keypad stay within reach.
    EXPECT_EQ(table().contentInset().bottom, tab().customKeyboard()->frame().height);
    // The keypad changes the bottom inset alone: it grows by the keypad's height and returns to 0
    // on Done, while the top stays at -30.
    EXPECT_EQ(table().contentInset().top, -30);
    ASSERT_TRUE(ok(driver.tap("Done")));
    // -1 stands for no row being edited.
    EXPECT_EQ(tab().selectedRow(), -1);
    EXPECT_EQ(tab().customKeyboard()->superview(), nullptr);
    EXPECT_EQ(table().contentInset().bottom, 0);
    EXPECT_FALSE(table().indexPathForSelectedRow());
    // Nothing is stored: the host saves.
    EXPECT_FALSE(MNNote2::todayNote());
}

TEST_F(OtherTabTest, RowsFollowTheModeTheFertilitySettingAndTheUnits) {
    struct Case {
        const char* name;
        bool ttc;
        // The setting stored under FertilityModeKey hides the row when it is true.
        bool hideFertility;
        int weightUnit, temperatureUnit;
        std::vector<std::string> titles;
        std::vector<std::string> values;
    };
    // 130 pounds / 2.20462 = 58.97, shown with one decimal as 59.0; 36.5 °C × 9 / 5 + 32 = 97.7,
    // shown with two as 97.70. Trying-to-conceive aside, the mode flag wins over the fertility
    // setting: its single row remains although that setting is off.
    const Case cases[] = {
        {"kilograms and Fahrenheit", false, false, 1, 1, {"Weight (kg)", "Temperature (°F)", "Fertility"}, {"59.0", "97.70"}},
        {"pounds and Celsius", false, false, 0, 0, {"Weight (lbs)", "Temperature (°C)", "Fertility"}, {"130.0", "36.50"}},
        {"a stored 2 is pounds and Celsius", false, false, 2, 2, {"Weight (lbs)", "Temperature (°C)", "Fertility"}, {"130.0", "36.50"}},
        {"fertility displays hidden", false, true, 0, 0, {"Weight (lbs)", "Temperature (°C)"}, {"130.0", "36.50"}},
        {"TTC mode: the weight only", true, false, 1, 1, {"Weight (kg)"}, {"59.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        units(c.weightUnit, c.temperatureUnit);
        defaults().setBool(FertilityModeKey, c.hideFertility);
        MNNote2 n;
        n.setWeight(130);
        n.setTemperature(36.5f);
        open(n, c.ttc);
        ASSERT_EQ(tab().numberOfRows(table(), 0), static_cast<int>(c.titles.size()));
        for (std::size_t r = 0; r < c.titles.size(); ++r) {
            auto row = cell(0, static_cast<int>(r));
            // Weight and temperature are found by their view tags inside the cell. The fertility
            // row has no entry in values, so it is checked by its title alone.
            if (r < 2) {
                auto title = std::dynamic_pointer_cast<ui::Label>(row->contentView().viewWithTag(r == 0 ? 20 : 30));
                auto value = std::dynamic_pointer_cast<ui::Label>(row->contentView().viewWithTag(r == 0 ? 10 : 40));
                EXPECT_EQ(row->reuseIdentifier(), r == 0 ? "weightID" : "TemperatureID");
                EXPECT_EQ(title->text(), c.titles[r]);
                EXPECT_EQ(value->text(), c.values[r]);
                EXPECT_EQ(value->font().pointSize(), 20);
                EXPECT_EQ(value->textAlignment(), ui::TextAlignment::Right);
            } else {
                EXPECT_EQ(row->reuseIdentifier(), "cervixMucusID");
                EXPECT_EQ(row->textLabel()->text(), c.titles[r]);
            }
        }
        EXPECT_EQ(tab().titleForHeader(table(), 0), std::nullopt);
        EXPECT_EQ(tab().titleForHeader(table(), 1), "Pills");
    }
}

TEST_F(OtherTabTest, TheFertilityRowDescribesTheSignsAndOpensTheirEditor) {
    struct Case {
        const char* name;
        bool ovulated;
        int cm, position, texture, opening;
        const char* detail;
    };
    // Texture 0 reads "None" when position or opening is recorded, but all three at 0 add nothing.
    // Mucus by itself keeps its leading space, as in " Dry".
    const Case cases[] = {
        {"everything", true, 1, 1, 0, 3, "Ovulated, Dry, Low, None, Open"},
        {"dry mucus alone", false, 1, 0, 0, 0, " Dry"},
        {"ovulated alone", true, 0, 0, 0, 0, "Ovulated"},
        {"nothing", false, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MNNote2 n;
        n.setCm(c.cm);
        n.setCoPosition(c.position);
        n.setCoTexture(c.texture);
        n.setCoOpening(c.opening);
        open(n);
        // Set after the tab has opened: the detail is worked out when the cell is built, so the
        // new value shows at once.
        host_->flag->value = c.ovulated;
        EXPECT_EQ(cell(0, 2)->detailTextLabel()->text(), c.detail);
    }

    // The editor works on the host's note and flag; coming back shows what it wrote.
    open(MNNote2());
    ASSERT_TRUE(ok(driver.tap("Fertility")));
    auto* editor = dynamic_cast<CervicalMucusViewController*>(driver.visibleViewController());
    ASSERT_NE(editor, nullptr);
    // Compares addresses: the editor must work on the host's own note, not on a copy, or its
    // changes would be lost on return.
    EXPECT_EQ(editor->note(), &note());
    EXPECT_EQ(editor->isOvulationToday(), host_->flag);
    EXPECT_EQ(editor->delegate(), &tab());
    // The back button sits on the host's navigation item, because the host is the controller on
    // the stack and the tab only a child of it.
    ASSERT_NE(host_->navigationItem().backBarButtonItem(), nullptr);
    EXPECT_EQ(host_->navigationItem().backBarButtonItem()->title(), "Back");
    // Row 3 of this section stores 4, since 0 is kept for nothing recorded.
    ASSERT_TRUE(ok(driver.tapRow(1, 3)));
    ASSERT_TRUE(ok(driver.back()));
    EXPECT_EQ(note().cm(), 4);
    EXPECT_EQ(cell(0, 2)->detailTextLabel()->text(), " Watery");
    // The cell read above was built for the check; the dump shows that the row on screen was
    // refreshed as well.
    EXPECT_NE(driver.dump().find("Watery"), std::string::npos) << driver.dump();
}

TEST_F(OtherTabTest, PillSwitchesAndTheCatalogueNotifications) {
    const MNPill a = savedPill("Aspirin");
    const MNPill b = savedPill("Biotin");
    const MNPill c = savedPill("Calcium");
    savedPill("Zinc", true);
    // The numbers below rest on this key: the switch tag 503 and the removal message with 3.
    ASSERT_EQ(c.primaryKey(), 3);
    MNNote2 n;
    n.addPill(b);
    open(n);
    // The visible pills by name, then the editor row.
    ASSERT_EQ(tab().numberOfRows(table(), 1), 4);
    EXPECT_EQ(cell(1, 0)->textLabel()->text(), "Aspirin");
    EXPECT_EQ(cell(1, 3)->textLabel()->text(), "Add/Edit Pills");
    EXPECT_EQ(cell(1, 3)->reuseIdentifier(), "AddEditPillsID");
    // Builds the cell again at each call, so the switch state comes from the note as it is now.
    auto switchOf = [&](int row) { return std::dynamic_pointer_cast<ui::Switch>(cell(1, row)->accessoryView()); };
    EXPECT_FALSE(switchOf(0)->isOn());
    EXPECT_TRUE(switchOf(1)->isOn());
    // The tag carries the pill's key plus an offset: 3 + 500.
    EXPECT_EQ(switchOf(2)->tag(), 503);

    ASSERT_TRUE(ok(driver.toggle("Calcium")));
    EXPECT_TRUE(note().hasPill(c));
    ASSERT_TRUE(ok(driver.toggle("Calcium")));
    EXPECT_FALSE(note().hasPill(c));

    // A switch whose pill was deleted meanwhile changes nothing.
    ui::Switch stray;
    // 999 is a key that no pill here has, so the handler finds nothing to add; Biotin stays the
    // only pill on the note.
    stray.setTag(999 + OtherViewController::kPillTagOffset);
    stray.setOn(true);
    tab().addRemovePill(stray);
    EXPECT_EQ(note().pills().size(), 1u);

    // Hidden in the catalogue: gone from the rows at the next update; the note keeps it.
    MNPill hidden = b;
    hidden.setHidden(true);
    ASSERT_TRUE(hidden.save());
    // Still four rows: saving alone does not refresh the list the tab has loaded. The notification
    // posted next does.
    EXPECT_EQ(tab().numberOfRows(table(), 1), 4);
    foundation::NotificationCenter::defaultCenter().post(MNPillDidUpdate);
    EXPECT_EQ(tab().numberOfRows(table(), 1), 3);
    EXPECT_TRUE(note().hasPill(b));

    // Deleted: off the note too.
    note().addPill(c);
    // The message drives the removal: Calcium itself is still in the catalogue, and the tab goes
    // by the key it is given.
    foundation::NotificationCenter::defaultCenter().post(MNPillDidRemove, {{"pillIDKey", 3}});
    EXPECT_FALSE(note().hasPill(c));
    EXPECT_TRUE(note().hasPill(b));
    // A malformed message only reloads.
    foundation::NotificationCenter::defaultCenter().post(MNPillDidRemove, {{"pillIDKey", "2"}});
    EXPECT_TRUE(note().hasPill(b));

    // The list of pills, with the tab as its delegate.
    ASSERT_TRUE(ok(driver.tap("Add/Edit Pills")));
    auto* list = dynamic_cast<MNPillsViewController*>(driver.visibleViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->delegate(), &tab());
    (void)a;
}

TEST_F(OtherTabTest, TheShortcutsOpenTheWeightChartAndTheGeneralSettings) {
    open();
    analytics::AnalyticsClient::first().clearCalls();
    ASSERT_TRUE(ok(driver.tap("Charts")));
    auto* presented = dynamic_cast<ui::NavigationController*>(nav_->presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto* charts = dynamic_cast<MNLogChartsViewController*>(presented->topViewController());
    ASSERT_NE(charts, nullptr);
    EXPECT_TRUE(charts->chartsOnly());
    EXPECT_EQ(charts->defaultChartType(), 1u);
    // The requested chart must be the one selected, not merely present in the list of charts.
    EXPECT_EQ(charts->viewControllers()[static_cast<std::size_t>(charts->selectedIndex())]->title(), "Weight");
    EXPECT_EQ(presented->navigationBar().barTintColor(), nav_->navigationBar().barTintColor());
    EXPECT_EQ(logged("view_charts_fromothers"), 1);
    EXPECT_EQ(logged("view_charts_fromothers", analytics::AnalyticsClient::second()), 1);
    ASSERT_TRUE(ok(driver.tap("Home")));
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
    // The picture button opens the same.
    ASSERT_TRUE(ok(driver.tap("Weight Chart")));
    EXPECT_NE(nav_->presentedViewController(), nullptr);
    // The count is cumulative: one for each of the two ways in.
    EXPECT_EQ(logged("view_charts_fromothers"), 2);
    ASSERT_TRUE(ok(driver.tap("Home")));

    // The general settings are on top as soon as the tap is taken, the list without Home under them.
    driver.setSettles(false);
    ASSERT_TRUE(ok(driver.tap("Settings")));
    driver.setSettles(true);
    EXPECT_NE(dynamic_cast<GeneralSettingsViewController*>(nav_->topViewController()), nullptr);
    const auto& stack = nav_->viewControllers();
    // Guards the index below, which is unsigned and would wrap around with fewer than two screens.
    ASSERT_GE(stack.size(), 2u);
    auto* settings = dynamic_cast<SettingsViewController*>(stack[stack.size() - 2].get());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->hideHomeAction());
    EXPECT_EQ(settings->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_EQ(logged("view_settings_fromothers"), 1);
    driver.settle();
    ASSERT_TRUE(ok(driver.back()));
    // Back leads to the settings list placed underneath, not straight to the day.
    EXPECT_EQ(nav_->topViewController(), settings);
}

// Uses stored values, visible pills and the open keypad together, so that one picture and one dump
// cover the whole tab.
TEST_F(OtherTabTest, SnapshotWithTheKeypadUp) {
    units(0, 0);
    savedPill("Folic Acid");
    const MNPill iron = savedPill("Iron");
    MNNote2 n;
    n.setWeight(132.4f);
    n.setTemperature(36.55f);
    n.setCm(3);
    n.addPill(iron);
    open(n);
    ASSERT_TRUE(ok(driver.tapRow(0, 1)));
    const std::string dump = driver.dump();
    for (const char* text : {"Weight (lbs)", "132.4", "Temperature (°C)", "36.55", "Fertility", "Folic Acid", "Iron",
                             "Add/Edit Pills", "Done", "Button \"7\""})
        EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
    const ui::Rect keypad = tab().customKeyboard()->frame();
    EXPECT_EQ(tab().key(OtherViewController::kDeleteKeyTag)->accessibilityLabel(), "Delete");
    // The tags run without a gap from 0 up to the decimal point's, and each must have its key.
    for (long tag = 0; tag <= OtherViewController::kDecimalPointKeyTag; ++tag) EXPECT_NE(tab().key(tag), nullptr) << tag;
    // The keypad's lower edge meets that of the tab's view.
    EXPECT_EQ(keypad.maxY(), tab().view()->bounds().height);
    EXPECT_EQ(tab().doneBarButtonItem()->tintColor(), ui::Color::whiteColor());
    EXPECT_TRUE(gfx::snapshotScreen(shot("other-tab.png")));
    // Leaving the tab takes the keypad away.
    ASSERT_TRUE(ok(driver.tap("Fertility")));
    EXPECT_EQ(tab().customKeyboard()->superview(), nullptr);
}

} // namespace
