// The band above the TTC chart, the cycle list that chooses what it charts, and the editor
// that moves the crosshairs through the TTC updater.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fertility/MNTTCChartHeaderView.h"
#include "fertility/TTCChartCycleSelectTableViewController.h"
#include "fertility/TTCMoveCoverlineTableViewController.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "platform/web/HiddenWebView.h"
#include "tests/fertility/TtcFixture.h"
#include "tests/support/PeriodEvents.h"

namespace ttctest {
namespace {

using testsupport::LocalDate;

// Shared base for the band, list and editor tests. It hosts a screen in a real window and
// navigation controller, so that taps, leaving and pictures go through the same path as in use,
// and it reads table rows back as text.
class TtcChartControlsTest : public TtcStoreTest {
protected:
    // One test changes the current locale, which outlives the test object. Resetting it in the
    // destructor covers failed tests too.
    ~TtcChartControlsTest() override { foundation::Locale::reset(); }

    static Period cycle(DayKey key) { return testsupport::periodEvent(Period::PeriodStart, key); }

    // The screen on top of a plain root, so that it can be left again.
    void push(std::shared_ptr<ui::ViewController> screen) {
        // The empty controller at the bottom gives popViewController something to return to. A new
        // window and controller are built on every call, so tests may push one screen after
        // another in a loop without leaving the earlier one.
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        nav_->navigationBar().setTranslucent(false);
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(nav_);
        window_->makeKeyAndVisible();
        // The root settles on screen before the push, and the pushed screen settles again below,
        // so callers can read rows and tap as soon as push returns.
        driver.settle();
        nav_->pushViewController(std::move(screen), false);
        driver.settle();
    }
    void leave() {
        // The pop is not animated, and settling lets the work tied to leaving finish before a test
        // looks at what the delegate received.
        nav_->popViewController(false);
        driver.settle();
    }
    ui::ViewController* top() const { return nav_->topViewController(); }

    // Keeps the picture in MENOLIA_SNAPSHOT_DIR when set.
    void keepScreen(const std::string& name) {
        driver.settle();
        const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
        // An unset or empty variable falls back to the test's own temporary folder, so the drawing
        // and writing of the picture are exercised in either case.
        const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : folder_.path();
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(driver.snapshot(folder / (name + ".png")));
    }

    // Looks in section 0. A missing row or label gives "(none)", so a wrong table fails a text
    // comparison instead of dereferencing null.
    std::string rowText(int row, bool detail = false) const {
        auto cell = driver.table()->cellForRow({0, row});
        if (!cell) return "(none)";
        ui::Label* label = detail ? cell->detailTextLabel() : cell->textLabel();
        return label ? label->text() : "(none)";
    }
    // A row that does not exist counts as unchecked, so an EXPECT_FALSE on this alone does not
    // prove that the row is there.
    bool checked(int row) const {
        auto cell = driver.table()->cellForRow({0, row});
        return cell && cell->accessoryType() == ui::TableViewCellAccessory::Checkmark;
    }

    testsupport::TempFolder folder_;
    ui::Driver driver;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

// ---- The header band ---------------------------------------------------------------------

class HeaderDelegate : public MNTTCChartHeaderViewDelegate {
public:
    // The three messages go into one list, so a test can check their order and that no extra one
    // arrived.
    void ttcChartHeaderViewDidTapPreviousCycle(MNTTCChartHeaderView&) override { taps.push_back("previous"); }
    void ttcChartHeaderViewDidTapNextCycle(MNTTCChartHeaderView&) override { taps.push_back("next"); }
    void ttcChartHeaderViewDidTapCurrentCycle(MNTTCChartHeaderView&) override { taps.push_back("current"); }
    std::vector<std::string> taps;
};

// Answers only the choice of a cycle.
class ChooseOnlyDelegate : public MNTTCChartHeaderViewDelegate {
public:
    // The other two messages keep the base class's default bodies, which is how a delegate can
    // leave them unanswered.
    void ttcChartHeaderViewDidTapCurrentCycle(MNTTCChartHeaderView&) override { ++chosen; }
    int chosen = 0;
};

constexpr double kWidth = 375;
const std::string kTwoLines = "Chart your temperature at the same time each morning, before you get up.";

TEST_F(TtcChartControlsTest, HeaderHeightFollowsCyclesAndMessage) {
    // Measured with the same helper at 375 - 40 = 335 points of width, so the expected heights
    // below follow the font's metrics instead of a fixed number.
    const double messageHeight =
        TextSizeForLabel(kTwoLines, ui::Font::systemFont(17), 100, kWidth - 40).height;
    // Guards the test's own premise: if the text fitted on one line, the cases below would no
    // longer show that the band grows with wrapped text.
    ASSERT_GT(messageHeight, 30) << "the message takes two lines";
    struct Case {
        const char* name;
        bool twoCycles;
        std::optional<std::string> message;
        double height;
    };
    // A band with one cycle and no message is 61 high, and the second cycle adds 24 to make 85. A
    // message adds its measured height on top; an empty one counts like none.
    const Case cases[] = {
        {"one cycle, no message", false, std::nullopt, 61},
        {"one cycle, empty message", false, std::string(), 61},
        {"two cycles, no message", true, std::nullopt, 85},
        {"one cycle, two lines", false, kTwoLines, 61 + messageHeight},
        {"two cycles, two lines", true, kTwoLines, 85 + messageHeight},
    };
    for (const Case& c : cases) {
        // The message first and the cycles after: each setter brings the band up to date.
        MNTTCChartHeaderView header({0, 0, kWidth, 100});
        header.setMessage(c.message);
        header.setCycle1(cycle(Key(2024, 1, 29)));
        if (c.twoCycles) header.setCycle2(cycle(Key(2024, 1, 1)));
        EXPECT_NEAR(header.contentHeight(), c.height, 1e-3) << c.name;
        EXPECT_DOUBLE_EQ(header.messageLabel().frame().width, kWidth - 40) << c.name;
    }
}

TEST_F(TtcChartControlsTest, HeaderComparingHidesNavigationAndClearingRestoresIt) {
    MNTTCChartHeaderView header({0, 0, kWidth, 100});
    const ui::Color highlight = ui::Color::rgb(200, 30, 90);
    header.setHighlightColor(highlight);
    // One direction is enabled and the other is not, set before comparing starts, so the end of
    // the test can tell whether both states survive being hidden.
    header.setEnabledPreviousCycleSelection(true);
    header.setEnabledNextCycleSelection(false);
    header.setCycle1(cycle(Key(2024, 1, 29)));
    EXPECT_EQ(header.cycleLabel().text(), "JANUARY 29, 2024");
    EXPECT_EQ(header.cycleLabel().textColor(), highlight);
    EXPECT_TRUE(header.cycle2Label().isHidden());

    header.setCycle2(cycle(Key(2024, 1, 1)));
    for (ui::View* control : {static_cast<ui::View*>(&header.prevLabel()), static_cast<ui::View*>(&header.prevButton()),
                              static_cast<ui::View*>(&header.nextLabel()), static_cast<ui::View*>(&header.nextButton()),
                              static_cast<ui::View*>(&header.cycleButton())})
        EXPECT_TRUE(control->isHidden()) << control->describe();
    // While two cycles are compared, fixed blue and orange replace the highlight colour, giving
    // each title its own.
    EXPECT_EQ(header.cycleLabel().textColor(), ui::Color::rgb(0, 155, 221));
    EXPECT_FALSE(header.cycle2Label().isHidden());
    EXPECT_EQ(header.cycle2Label().text(), "JANUARY 1, 2024");
    EXPECT_EQ(header.cycle2Label().textColor(), ui::Color::orange());

    // Passing no second cycle ends the comparison. Nothing else is set again, so the checks below
    // show that the band remembers its enabled flags and highlight colour.
    header.setCycle2(std::nullopt);
    EXPECT_FALSE(header.prevButton().isHidden());
    EXPECT_FALSE(header.cycleButton().isHidden());
    EXPECT_TRUE(header.prevButton().isEnabled());
    EXPECT_FALSE(header.nextButton().isEnabled());
    // A disabled direction is dimmed to half opacity instead of being hidden.
    EXPECT_DOUBLE_EQ(header.prevLabel().alpha(), 1.0);
    EXPECT_DOUBLE_EQ(header.nextLabel().alpha(), 0.5);
    EXPECT_EQ(header.nextLabel().textColor(), highlight);
    EXPECT_EQ(header.cycleLabel().textColor(), highlight);
    EXPECT_TRUE(header.cycle2Label().isHidden());
}

TEST_F(TtcChartControlsTest, HeaderTapsReachTheDelegateOnlyWhereEnabled) {
    auto root = std::make_shared<ui::ViewController>();
    push(root);
    auto header = std::make_shared<MNTTCChartHeaderView>(ui::Rect{0, 0, kWidth, 100});
    header->setCycle1(cycle(Key(2024, 1, 29)));
    header->setEnabledPreviousCycleSelection(false);
    header->setEnabledNextCycleSelection(true);
    // The driver taps through the window, so the band has to sit in the view of a screen that is
    // already showing.
    top()->view()->addSubview(header);
    auto delegate = std::make_shared<HeaderDelegate>();
    // The band is given a plain pointer, so the test holds the delegate in a shared_ptr for as
    // long as taps are sent.
    header->setDelegate(delegate.get());
    driver.settle();

    // The result is not asserted here, unlike for the enabled buttons below; what matters is that
    // no message arrives.
    driver.tap(header->prevButton());
    EXPECT_TRUE(delegate->taps.empty()) << "a disabled direction ignores the tap";
    ASSERT_TRUE(driver.tap(header->nextButton()).ok);
    ASSERT_TRUE(driver.tap(header->cycleButton()).ok);
    EXPECT_EQ(delegate->taps, (std::vector<std::string>{"next", "current"}));

    // A delegate answering one message gets that one; the other taps go nowhere.
    auto partial = std::make_shared<ChooseOnlyDelegate>();
    header->setDelegate(partial.get());
    // Next is still enabled, so this tap does reach the band, but the new delegate does not
    // override that message. The count of 1 below therefore comes from the cycle button alone.
    driver.tap(header->nextButton());
    driver.tap(header->cycleButton());
    EXPECT_EQ(partial->chosen, 1);
}

TEST_F(TtcChartControlsTest, HeaderTapAreasGlowWhileTouched) {
    MNTTCChartHeaderView header({0, 0, kWidth, 100});
    header.setEnabledPreviousCycleSelection(true);
    ui::Button& area = header.prevButton();
    const auto centreAlpha = [&] {
        // Draws the button by itself at scale 1 and reads the alpha of the middle pixel, so
        // nothing behind it can add to the result.
        auto picture = gfx::renderView(area, 1);
        return picture->pixelAt(picture->pixelWidth() / 2, picture->pixelHeight() / 2).alpha;
    };
    EXPECT_DOUBLE_EQ(centreAlpha(), 0.0) << "an untouched tap area is invisible";
    area.setHighlighted(true);
    EXPECT_GT(centreAlpha(), 0.5);
    area.setShowsTouchWhenHighlighted(false);
    EXPECT_DOUBLE_EQ(centreAlpha(), 0.0) << "only areas asking for it glow";
}

TEST_F(TtcChartControlsTest, HeaderTitleFollowsTheLocaleButKeepsThePattern) {
    const struct {
        const char* locale;
        const char* title;
    } cases[] = {{"en_US", "JANUARY 29, 2024"}, {"de_DE", "JANUAR 29, 2024"}};
    for (const auto& c : cases) {
        // Set before the band gets its cycle, because the title is formed from the locale in force
        // by then. The German case changes the month's name but keeps the order of month, day and
        // year.
        foundation::Locale::setCurrentIdentifier(c.locale);
        MNTTCChartHeaderView header({0, 0, kWidth, 100});
        header.setCycle1(cycle(Key(2024, 1, 29)));
        EXPECT_EQ(header.cycleLabel().text(), c.title) << c.locale;
    }
}

TEST_F(TtcChartControlsTest, HeaderSnapshots) {
    auto root = std::make_shared<ui::ViewController>();
    push(root);
    auto one = std::make_shared<MNTTCChartHeaderView>(ui::Rect{0, 80, kWidth, 100});
    one->setHighlightColor(ui::Color::rgb(200, 30, 90));
    one->setEnabledPreviousCycleSelection(true);
    one->setCycle1(cycle(Key(2024, 1, 29)));
    one->setMessage(kTwoLines);
    // The height is known once cycle, message and font have been applied, so the frame is set a
    // second time from contentHeight(); the 100 above is a placeholder.
    one->setFrame({0, 80, kWidth, one->contentHeight()});
    auto two = std::make_shared<MNTTCChartHeaderView>(ui::Rect{0, 280, kWidth, 100});
    two->setHighlightColor(ui::Color::rgb(200, 30, 90));
    two->setCycle1(cycle(Key(2024, 1, 29)));
    two->setCycle2(cycle(Key(2024, 1, 1)));
    two->setFrame({0, 280, kWidth, two->contentHeight()});
    top()->view()->setBackgroundColor(ui::Color::groupTableBackground());
    top()->view()->addSubview(one);
    top()->view()->addSubview(two);
    // No pixels are compared. The test fails if the picture cannot be written, and the rest is
    // left to someone looking at it.
    keepScreen("ttc_chart_header");
}

// ---- The cycle list ----------------------------------------------------------------------

class SelectDelegate : public TTCChartCycleSelectTableViewControllerDelegate {
public:
    // Every call adds one list of day keys, so a test sees how often the choice was handed back as
    // well as what it held.
    void ttcChartCycleSelectTableViewController(TTCChartCycleSelectTableViewController&,
                                                const std::vector<Period>& cycles) override {
        std::vector<DayKey> keys;
        for (const Period& p : cycles) keys.push_back(p.yyyymmdd());
        handedBack.push_back(keys);
    }
    std::vector<std::vector<DayKey>> handedBack;
};

using Keys = std::vector<DayKey>;

class CycleSelectTest : public TtcChartControlsTest {
protected:
    std::shared_ptr<TTCChartCycleSelectTableViewController> open(const Keys& initial) {
        auto screen = std::make_shared<TTCChartCycleSelectTableViewController>();
        // The cycles go in oldest first, while the list shows them newest first, so the order of
        // the rows is the screen's own work.
        screen->setCycles({cycle(Key(2024, 1, 1)), cycle(Key(2024, 1, 29)), cycle(Key(2024, 2, 26))});
        std::vector<Period> chosen;
        for (DayKey k : initial) chosen.push_back(cycle(k));
        screen->setInitialSelectedCycles(chosen);
        screen->setDelegate(delegate.get());
        // Cycles, initial choice and delegate are all set before the screen is shown, so the first
        // rows already carry their checkmarks.
        push(screen);
        return screen;
    }
    static Keys keys(const std::vector<Period>& cycles) {
        Keys k;
        for (const Period& p : cycles) k.push_back(p.yyyymmdd());
        return k;
    }
    std::shared_ptr<SelectDelegate> delegate = std::make_shared<SelectDelegate>();
};

TEST_F(CycleSelectTest, TapsKeepOneOrTwoCyclesNewestFirst) {
    auto screen = open({Key(2024, 2, 26)});
    EXPECT_EQ(top()->title(), "Change/Compare Charts");
    // Accepts the section header as written or in capitals, since the table may display it in
    // either form.
    EXPECT_TRUE(driver.shows("Select up to two cycles") || driver.shows("SELECT UP TO TWO CYCLES"));
    EXPECT_EQ(rowText(0), "February 26, 2024");
    EXPECT_EQ(rowText(1), "January 29, 2024");
    EXPECT_EQ(rowText(2), "January 1, 2024");
    EXPECT_TRUE(checked(0));
    EXPECT_FALSE(checked(1));

    // The steps build on one another, starting from February 26 alone. Tapping January 1 makes a
    // pair, January 29 is then refused, tapping February 26 removes it, and tapping January 1
    // again changes nothing because one cycle must remain.
    const struct {
        int row;
        Keys choice;
        const char* why;
    } steps[] = {
        {2, {Key(2024, 2, 26), Key(2024, 1, 1)}, "an older cycle joins behind the newer"},
        {1, {Key(2024, 2, 26), Key(2024, 1, 1)}, "no third cycle"},
        {0, {Key(2024, 1, 1)}, "one of two goes"},
        {2, {Key(2024, 1, 1)}, "the only cycle stays"},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(driver.tapRow(0, s.row).ok) << s.why;
        EXPECT_EQ(keys(screen->selectedCycles()), s.choice) << s.why;
        for (int row = 0; row < 3; ++row) {
            // Maps a row to its cycle in display order, so checkmarks are compared with the
            // expected choice for chosen and unchosen rows alike.
            const DayKey key = row == 0 ? Key(2024, 2, 26) : row == 1 ? Key(2024, 1, 29) : Key(2024, 1, 1);
            const bool chosen = std::find(s.choice.begin(), s.choice.end(), key) != s.choice.end();
            EXPECT_EQ(checked(row), chosen) << s.why << ", row " << row;
        }
    }
    // A newer cycle added to an older one goes in front.
    ASSERT_TRUE(driver.tapRow(0, 1).ok);
    // January 29 was tapped after January 1 but comes first, so the choice is ordered by date and
    // not by the order of taps.
    EXPECT_EQ(keys(screen->selectedCycles()), (Keys{Key(2024, 1, 29), Key(2024, 1, 1)}));
    EXPECT_TRUE(delegate->handedBack.empty()) << "nothing is handed back before leaving";
    leave();
    // The outer list has one entry: leaving hands the choice back exactly once.
    EXPECT_EQ(delegate->handedBack, (std::vector<Keys>{{Key(2024, 1, 29), Key(2024, 1, 1)}}));
}

TEST_F(CycleSelectTest, LeavingUnchangedHandsBackTheInitialChoice) {
    open({Key(2024, 2, 26), Key(2024, 1, 1)});
    leave();
    // Even without a tap the delegate is called, so a receiver cannot take the call as a sign that
    // something changed.
    EXPECT_EQ(delegate->handedBack, (std::vector<Keys>{{Key(2024, 2, 26), Key(2024, 1, 1)}}));
}

TEST_F(CycleSelectTest, SnapshotWithTwoCycles) {
    open({Key(2024, 2, 26)});
    ASSERT_TRUE(driver.tapRow(0, 2).ok);
    keepScreen("ttc_chart_cycle_select");
}

// ---- Moving the crosshairs ---------------------------------------------------------------

class EditorDelegate : public TTCMoveCoverlineTableViewControllerDelegate {
public:
    void ttcMoveCoverlineTableViewControllerDidUpdate(TTCMoveCoverlineTableViewController&) override { ++updates; }
    int updates = 0;
};

class MoveCrosshairsTest : public TtcChartControlsTest {
protected:
    // Builds a record without saving it. A zero day or coverline stands for a value that is not
    // there, both for the computed pair and for the moved one.
    static MNOvulation record(DayKey cycle, DayKey ovTemp, float coverline, DayKey manualDay, float manualCoverline) {
        MNOvulation r;
        r.setCycle(cycle);
        r.setOvTemp(ovTemp);
        r.setOvTempCoverline(coverline);
        r.setOvTempManual(manualDay);
        r.setOvTempManualCoverline(manualCoverline);
        return r;
    }
    std::shared_ptr<TTCMoveCoverlineTableViewController> open(std::optional<MNOvulation> ovulation) {
        auto screen = std::make_shared<TTCMoveCoverlineTableViewController>();
        screen->setOvulation(std::move(ovulation));
        screen->setDelegate(delegate.get());
        push(screen);
        return screen;
    }
    // The unit is stored as an integer: 1 for Fahrenheit, 0 for Celsius.
    static void useFahrenheit(bool on) { foundation::UserDefaults::standard().setInteger(TempUnitKey, on ? 1 : 0); }
    // Replaces the keypad's text key by key, then Done.
    static void typeOnKeypad(MNNumericKeyboardView& keypad, const std::string& text) {
        // A text the keys cannot make (a lone point) is set as it stands.
        if (text == ".") return keypad.setStringValue(text);
        while (keypad.stringValue() != "0") keypad.typeBackspace();
        // The keypad reads "0" by now, which is what remains after the last backspace. Subtracting
        // '0' turns a character into its digit, so the text may hold nothing but digits and
        // points. Saving is left to the caller.
        for (char c : text) {
            if (c == '.') keypad.typeDecimalPoint();
            else keypad.typeDigit(c - '0');
        }
    }

    std::shared_ptr<EditorDelegate> delegate = std::make_shared<EditorDelegate>();
};

TEST_F(MoveCrosshairsTest, OpensWithTheMovedOrTheComputedCrosshairs) {
    start(Key(2024, 1, 1));
    start(Key(2024, 1, 29));
    // The moved coverline decides. If it is not zero it is shown, together with the moved day if
    // there is one; if it is zero, the computed coverline and day appear even when a moved day
    // exists. CD counts from 1, so January 14 in a cycle begun on January 1 is CD14.
    const struct {
        const char* name;
        MNOvulation ovulation;
        const char* coverline;
        const char* day;
    } cases[] = {
        {"moved coverline and day", record(Key(2024, 1, 1), Key(2024, 1, 12), 36.3f, Key(2024, 1, 14), 36.4f), "36.40",
         "January 14, 2024 (CD14)"},
        {"a moved day alone is not used", record(Key(2024, 1, 1), Key(2024, 1, 12), 36.3f, Key(2024, 1, 14), 0),
         "36.30", "January 12, 2024 (CD12)"},
        {"a moved coverline keeps the computed day", record(Key(2024, 1, 1), Key(2024, 1, 12), 36.3f, 0, 36.45f),
         "36.45", "January 12, 2024 (CD12)"},
        {"nothing computed", record(Key(2024, 1, 1), 0, 0, 0, 0), "0", "January 1, 2024 (CD1)"},
    };
    for (const auto& c : cases) {
        open(c.ovulation);
        EXPECT_EQ(top()->title(), "Move Crosshairs") << c.name;
        EXPECT_EQ(rowText(0), "Coverline (C)") << c.name;
        EXPECT_EQ(rowText(0, true), c.coverline) << c.name;
        EXPECT_EQ(rowText(1), "Ovulation") << c.name;
        EXPECT_EQ(rowText(1, true), c.day) << c.name;
    }
    // The chart never opens the editor without a record; then there is nothing to show.
    open(std::nullopt);
    // Without a record the coverline reads "0" but the day stays empty, whereas a record with
    // nothing computed falls back to the first day of its cycle.
    EXPECT_EQ(rowText(0, true), "0");
    EXPECT_EQ(rowText(1, true), "");
    driver.tap("Save");
    driver.settle();
    EXPECT_EQ(delegate->updates, 0);
    EXPECT_FALSE(dynamic_cast<TTCMoveCoverlineTableViewController*>(top())) << "Save only leaves";
}

TEST_F(MoveCrosshairsTest, CoverlineInTheUsersUnit) {
    start(Key(2024, 1, 1));
    // Storage is in Celsius: 36.5 × 9 / 5 + 32 = 97.7 for display, and (97.7 - 32) × 5 / 9 = 36.5
    // on the way back. A lone point counts as zero, which replaces the stored value in the last
    // case.
    const struct {
        bool fahrenheit;
        float stored;
        const char* shown;
        const char* typed;
        float kept;
    } cases[] = {
        {true, 36.5f, "97.70", "97.7", 36.5f},
        {false, 36.5f, "36.50", "36.62", 36.62f},
        {true, 0, "0", "0", 0},
        {false, 0, "0", ".", 0},
        {true, 36.5f, "97.70", ".", 0},
    };
    for (const auto& c : cases) {
        // The unit is chosen before the editor opens, since its rows and keypad text are built
        // from it.
        useFahrenheit(c.fahrenheit);
        auto screen = open(record(Key(2024, 1, 1), Key(2024, 1, 12), c.stored, 0, 0));
        EXPECT_EQ(rowText(0), c.fahrenheit ? "Coverline (F)" : "Coverline (C)");
        EXPECT_EQ(rowText(0, true), c.shown) << c.typed;
        ASSERT_TRUE(driver.tapRow(0, 0).ok);
        MNNumericKeyboardView* keypad = screen->keyboard();
        ASSERT_NE(keypad, nullptr);
        EXPECT_EQ(keypad->stringValue(), c.shown) << "the keypad starts from the row";
        EXPECT_TRUE(screen->showingModalControl());
        typeOnKeypad(*keypad, c.typed);
        // The lone point is set directly instead of typed, so nothing is expected of the row in
        // that case.
        if (std::string(c.typed) != ".") {
            EXPECT_EQ(rowText(0, true), c.typed) << "the row follows the typing";
        }
        keypad->save();
        driver.settle();
        EXPECT_FALSE(screen->showingModalControl());
        // Compared in Celsius whatever the unit on screen; the tolerance leaves room for float
        // rounding in the conversion.
        EXPECT_NEAR(screen->temperature(), c.kept, 1e-4) << c.typed;
    }
}

TEST_F(MoveCrosshairsTest, RowsWaitWhileAPanelIsUp) {
    start(Key(2024, 1, 1));
    start(Key(2024, 1, 29));
    auto screen = open(record(Key(2024, 1, 1), Key(2024, 1, 12), 36.3f, 0, 0));
    ASSERT_TRUE(driver.tapRow(0, 0).ok);
    ASSERT_NE(screen->keyboard(), nullptr);
    // The table is locked while a panel covers part of it and must be released once the panel is
    // saved, as checked below.
    EXPECT_FALSE(screen->tableView()->isScrollEnabled());
    driver.tapRow(0, 1);
    EXPECT_EQ(screen->datePanel(), nullptr) << "the date row does not react under the keypad";
    screen->keyboard()->save();
    driver.settle();
    EXPECT_TRUE(screen->tableView()->isScrollEnabled());

    ASSERT_TRUE(driver.tapRow(0, 1).ok);
    MNDatePickerView* panel = screen->datePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->datePicker().datePickerMode(), ui::DatePickerMode::Date);
    EXPECT_EQ(panel->saveLabel().text(), "Done");
    EXPECT_EQ(DayKeyFromDate(panel->datePicker().minimumDate()), Key(2024, 1, 1));
    // The last day on offer is the eve of the next start: the next cycle begins on January 29, so
    // the picker ends on January 28.
    EXPECT_EQ(DayKeyFromDate(panel->datePicker().maximumDate()), Key(2024, 1, 28));
    panel->datePicker().setDate(*DateFromDayKey(Key(2024, 1, 15)));
    panel->save();
    driver.settle();
    EXPECT_EQ(rowText(1, true), "January 15, 2024 (CD15)");
    EXPECT_FALSE(screen->showingModalControl());
}

// An answer the updater stores while the editor is open shows in it, as on the chart behind it;
// what the person has typed or picked, or a panel still up, is kept.
TEST_F(MoveCrosshairsTest, AnAnswerStoredWhileOpenShowsUnlessThePersonChangedARow) {
    const DayKey cycle = Key(2024, 1, 1);
    start(cycle);
    start(Key(2024, 1, 29));
    // What the person has done in the editor by the time the answer arrives.
    enum class Before { Nothing, TypedCoverline, PickedDay, KeypadUp };
    // Changing one row holds back the answer for both. With a typed coverline the day stays at
    // January 12, and with a picked day the coverline stays at 36.30, so the rows never mix the
    // person's value with a newer computed one.
    const struct {
        const char* name;
        Before before;
        const char* coverline;
        const char* day;
    } cases[] = {
        {"nothing changed", Before::Nothing, "36.50", "January 16, 2024 (CD16)"},
        {"a coverline typed", Before::TypedCoverline, "36.62", "January 12, 2024 (CD12)"},
        {"a day picked", Before::PickedDay, "36.30", "January 15, 2024 (CD15)"},
        {"the keypad up", Before::KeypadUp, "36.30", "January 12, 2024 (CD12)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (auto old = MNOvulation::ovulationWithCycle(cycle)) ASSERT_TRUE(old->remove());
        // Rows left by the previous case have just been removed, so the lookup by cycle can find
        // no other record than this one.
        MNOvulation stored = record(cycle, Key(2024, 1, 12), 36.3f, 0, 0);
        ASSERT_TRUE(stored.save());
        auto screen = open(MNOvulation::ovulationWithCycle(cycle));
        switch (c.before) {
        case Before::Nothing: break;
        case Before::TypedCoverline:
            ASSERT_TRUE(driver.tapRow(0, 0).ok);
            typeOnKeypad(*screen->keyboard(), "36.62");
            screen->keyboard()->save();
            driver.settle();
            break;
        case Before::PickedDay:
            ASSERT_TRUE(driver.tapRow(0, 1).ok);
            screen->datePanel()->datePicker().setDate(*DateFromDayKey(Key(2024, 1, 15)));
            screen->datePanel()->save();
            driver.settle();
            break;
        // The panel is deliberately left open, so the answer arrives in the middle of an edit.
        case Before::KeypadUp: ASSERT_TRUE(driver.tapRow(0, 0).ok); break;
        }

        // Plays the updater's part: the stored row is changed and saved apart from the record the
        // editor was given, and the notification posted afterwards is what tells the editor to
        // look again.
        auto answer = MNOvulation::ovulationWithCycle(cycle);
        answer->setOvTemp(Key(2024, 1, 16));
        answer->setOvTempCoverline(36.5f);
        ASSERT_TRUE(answer->save());
        foundation::NotificationCenter::defaultCenter().post(MNOvulationsChangedNotification, nullptr, nullptr);
        driver.settle();
        // Closing the keypad with its text untouched must not let the waiting answer in: the rows
        // still show 36.30 and January 12 afterwards.
        if (c.before == Before::KeypadUp) {
            EXPECT_EQ(screen->keyboard()->stringValue(), "36.30") << "the keypad's text stays";
            screen->keyboard()->save();
            driver.settle();
        }
        EXPECT_EQ(rowText(0, true), c.coverline);
        EXPECT_EQ(rowText(1, true), c.day);
    }
}

TEST_F(MoveCrosshairsTest, TheLastDayAcrossASpringClockChange) {
    // Clocks in Berlin went forward on March 31, 2024, so that day had 23 hours. Going back 24
    // hours from midnight on April 1 lands at 23:00 on March 30, a day too early; the eve has to
    // be found by calendar days.
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    start(Key(2024, 3, 1));
    start(Key(2024, 4, 1));
    // The screen is never shown here: the date limit follows from the record and the stored
    // periods alone.
    TTCMoveCoverlineTableViewController screen;
    screen.setOvulation(record(Key(2024, 3, 1), 0, 0, 0, 0));
    ASSERT_TRUE(screen.maximumDate());
    EXPECT_EQ(DayKeyFromDate(screen.maximumDate()), Key(2024, 3, 31));
}

TEST_F(MoveCrosshairsTest, TheCurrentCycleReachesTheLaterOfNowAndThePredictedEve) {
    start(Key(2024, 1, 1));
    start(Key(2024, 1, 29));
    start(Key(2024, 2, 26));
    // The prediction is read from the model instead of being written out, so the test does not
    // depend on how it is calculated, as long as it falls between the two moments used below.
    const foundation::OptionalDate predicted = Period::nextPeriodDate();
    ASSERT_TRUE(predicted);
    const foundation::Date eve = DateByAddingDaysKeepingLocalTime(*predicted, -1);
    const struct {
        const char* name;
        foundation::Date now;
        foundation::Date latest;
    } cases[] = {
        {"before the prediction", LocalDate(2024, 3, 1, 9), eve},
        {"past the prediction", LocalDate(2024, 4, 10, 9), LocalDate(2024, 4, 10, 9)},
    };
    for (const auto& c : cases) {
        // The clock is set before the limit is asked for, because the current cycle has no later
        // start to end it and the limit depends on the present moment.
        foundation::Clock::setWall(c.now);
        TTCMoveCoverlineTableViewController screen;
        screen.setOvulation(record(Key(2024, 2, 26), 0, 0, 0, 0));
        // Compares full moments, not just days: past the prediction, the limit is the current time
        // itself, 9 o'clock included.
        EXPECT_EQ(screen.maximumDate(), c.latest) << c.name;
    }
}

// Through the shipped module in the hidden page and the real updater.
TEST_F(MoveCrosshairsTest, SavingStoresTheCrosshairsThroughTheUpdater) {
    auto& service = MNTtcService::sharedService();
    service.setTtcjsWebView(std::make_shared<web::HiddenWebView>());
    start(Key(2024, 1, 1));
    start(Key(2024, 1, 29));
    // Twelve low readings alternate between 36.3 and 36.4, then three high ones follow from
    // January 13. The rise puts the computed day at January 12, the last low one.
    const float readings[] = {36.4f, 36.3f, 36.4f, 36.3f, 36.4f, 36.3f, 36.4f, 36.3f,
                              36.4f, 36.3f, 36.4f, 36.3f, 36.7f, 36.8f, 36.7f};
    for (int i = 0; i < 15; ++i) note(Key(2024, 1, 1 + i), readings[i]);
    service.start();
    runLoop();
    // Periods and readings are stored before TTC mode goes on, and the wait lets the module's
    // answer arrive, so the editor below opens on a row that was really computed.
    ASSERT_TRUE(service.enableTTC());
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_EQ(MNOvulation::ovulationWithCycle(Key(2024, 1, 1))->ovTemp(), Key(2024, 1, 12));

    auto screen = open(MNOvulation::ovulationWithCycle(Key(2024, 1, 1)));
    ASSERT_TRUE(driver.tapRow(0, 0).ok);
    typeOnKeypad(*screen->keyboard(), "36.55");
    screen->keyboard()->save();
    driver.settle();
    ASSERT_TRUE(driver.tapRow(0, 1).ok);
    screen->datePanel()->datePicker().setDate(*DateFromDayKey(Key(2024, 1, 14)));
    screen->datePanel()->save();
    driver.settle();
    ASSERT_TRUE(driver.tap("Save").ok);
    driver.settle();
    auto row = MNOvulation::ovulationWithCycle(Key(2024, 1, 1));
    EXPECT_EQ(row->ovTempManual(), Key(2024, 1, 14));
    EXPECT_NEAR(row->ovTempManualCoverline(), 36.55f, 1e-4);
    // ovMaster is the day in effect: it follows the moved day while there is one, although the
    // computed day was January 12.
    EXPECT_EQ(row->ovMaster(), Key(2024, 1, 14));
    EXPECT_EQ(delegate->updates, 1);
    EXPECT_FALSE(dynamic_cast<TTCMoveCoverlineTableViewController*>(top()));

    // No coverline: the day is dropped whatever the row shows, and the computed one returns.
    screen = open(row);
    ASSERT_TRUE(driver.tapRow(0, 0).ok);
    typeOnKeypad(*screen->keyboard(), "0");
    screen->keyboard()->save();
    driver.settle();
    // Clearing the coverline leaves the day on screen alone; it is dropped at Save and not before,
    // as the stored row shows below.
    EXPECT_EQ(rowText(1, true), "January 14, 2024 (CD14)");
    ASSERT_TRUE(driver.tap("Save").ok);
    driver.settle();
    row = MNOvulation::ovulationWithCycle(Key(2024, 1, 1));
    EXPECT_EQ(row->ovTempManual(), 0);
    EXPECT_FLOAT_EQ(row->ovTempManualCoverline(), 0.0f);
    // With the moved pair back at zero, the day in effect returns to the computed one, which
    // moving the crosshairs had not erased.
    EXPECT_EQ(row->ovMaster(), Key(2024, 1, 12));

    // TTC mode off: no updater, nothing stored, the screen still leaves.
    service.disableTTC();
    // Makes sure that the next Save really runs without an updater; otherwise the check for an
    // unchanged row would prove nothing.
    ASSERT_EQ(service.activeUpdater(), nullptr);
    screen = open(row);
    ASSERT_TRUE(driver.tapRow(0, 0).ok);
    typeOnKeypad(*screen->keyboard(), "36.9");
    screen->keyboard()->save();
    driver.settle();
    ASSERT_TRUE(driver.tap("Save").ok);
    driver.settle();
    // The typed 36.9 went nowhere: the row keeps the zero from the previous save.
    EXPECT_EQ(MNOvulation::ovulationWithCycle(Key(2024, 1, 1))->ovTempManualCoverline(), 0.0f);
    EXPECT_FALSE(dynamic_cast<TTCMoveCoverlineTableViewController*>(top()));
}

TEST_F(MoveCrosshairsTest, SnapshotWithTheKeypadUp) {
    start(Key(2024, 1, 1));
    start(Key(2024, 1, 29));
    auto screen = open(record(Key(2024, 1, 1), Key(2024, 1, 12), 36.3f, Key(2024, 1, 14), 36.4f));
    ASSERT_TRUE(driver.tapRow(0, 0).ok);
    // Taken with the keypad still open, so the picture shows the moved values in the rows together
    // with the panel.
    keepScreen("ttc_move_crosshairs_keypad");
}

} // namespace
} // namespace ttctest
