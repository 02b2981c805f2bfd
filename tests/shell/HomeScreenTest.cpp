// The home screen as a person meets it: the countdown in each mode, the tabs, a period start or
// end through the date panel, the period-start handler's questions, the temperature repair and
// a picture of the fresh screen.

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "fertility/AddPeriodStartHandler.h"
#include "charts/MNChartsSummaryViewController.h"
#include "model/DBInfo.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/ReadyAhead.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "shell/PasscodeStore.h"
#include "shell/PasscodeViewController.h"
#include "views/MNDatePickerView.h"
#include "tests/shell/ShellFixture.h"

using testsupport::LocalDate;

namespace {

// Shared ground for these tests: launchAt sets the clock, optionally writes records through a
// store of its own, and starts the app. The helpers below write period events, pick the period
// events out of an analytics client's calls, and reach the date panel. The tests then act through
// the driver or on the home screen directly. Since the countdown depends on the wall clock, no
// test should launch without setting it.
class HomeScreenTest : public shelltest::ShellTest {
protected:
    // Records made before the launch, as an earlier run left them; then the launch at `now`.
    MainViewController& launchAt(foundation::Date now, const std::function<void()>& records = {}) {
        // The clock is set before the records and the launch, so both meet the same "today".
        foundation::Clock::setWall(now);
        RegisterDefaultSettings();
        // An empty function, such as the nullptr in the tables below, skips this block and leaves
        // opening the store to the launch. A lambda with an empty body is not an empty function:
        // it still opens and migrates the store.
        if (records) {
            EXPECT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
            EXPECT_TRUE(MNDataStore::defaultStore().migrateDB());
            records();
            // The store used for writing is dropped here, so the launch has to open its own and
            // find the records as a new run would.
            MNDataStore::resetForTesting();
        }
        // Only after the launch is there a home screen to return. The one second that follows lets
        // the first work on the screen run before a test looks at it.
        launch();
        advance(1);
        return *home();
    }
    // The ASSERT in here leaves only this helper, not the test that called it. A failed save marks
    // the test as failed, but its later lines still run.
    static void addEvent(Period::PeriodType type, foundation::Date day) {
        Period p;
        p.setType(type);
        p.setDate(day);
        ASSERT_TRUE(p.save());
    }
    static void addStartAndEnd(foundation::Date start, foundation::Date end) {
        addEvent(Period::PeriodStart, start);
        addEvent(Period::PeriodEnd, end);
    }
    // Keeps the order of the calls and drops everything that is not a period event. The 9
    // characters cut off are "logEvent " with its space, so "logEvent add_period_start" becomes
    // "add_period_start".
    std::vector<std::string> events(analytics::AnalyticsClient& client) {
        std::vector<std::string> out;
        for (const std::string& call : client.calls())
            if (call.starts_with("logEvent add_period")) out.push_back(call.substr(9));
        return out;
    }
    // Asked afresh each time, because the panel comes and goes: the result is null while no panel
    // is open.
    MNDatePickerView* panel() { return home()->datePickerView(); }
};

// Each row goes through a whole launch on an emptied folder, then the labels, the button, the
// strip and the layout are compared with the row. A null text in the row means hidden, so hiding
// and wording are checked from the same field.
TEST_F(HomeScreenTest, TheCountdownInEachMode) {
    struct Case {
        const char* name;
        const char* zone;
        foundation::Date now;
        std::function<void()> records;
        std::function<void()> after; // settings changed once the screen is up
        const char* dayText;
        const char* projected; // null: the line and its plate are hidden
        const char* button;    // null: the button is hidden
        bool stripShown;
    };
    const auto now = [] { return LocalDate(2019, 3, 3, 9); };
    // With no other history the prediction is the last start plus 28 days. A start on 1 March
    // gives 29 March, which is 26 days from 3 March; a start on 2 February gives 2 March, which is
    // one day late. The start day itself is day 1, so 1 March makes 3 March "Period Day 3". The
    // `now` values are made while this table is built, before any row's time zone is set, whereas
    // the records are written under the row's zone.
    const Case cases[] = {
        {"no periods", "America/New_York", now(), nullptr, nullptr, "0 Days Left", "projected start date is none",
         "period just started!", false},
        {"running period", "America/New_York", now(), [] { addEvent(Period::PeriodStart, LocalDate(2019, 3, 1)); },
         nullptr, "Period Day 3", nullptr, "period ended!", true},
        {"period ended today", "America/New_York", now(),
         [] {
             addEvent(Period::PeriodStart, LocalDate(2019, 3, 1));
             addEvent(Period::PeriodEnd, LocalDate(2019, 3, 3));
         },
         nullptr, "26 Days Left", "projected start date is Mar 29", "period just started!", true},
        {"a day late", "America/New_York", now(), [] { addEvent(Period::PeriodStart, LocalDate(2019, 2, 2)); }, nullptr,
         "1 Day Late", "projected start date was Mar 2", "period just started!", true},
        // Across the spring change of the clocks the predicted day stays the local day.
        {"Berlin", "Europe/Berlin", LocalDate(2021, 3, 10, 9), [] { addStartAndEnd(LocalDate(2021, 3, 1), LocalDate(2021, 3, 5)); },
         nullptr, "19 Days Left",
         "projected start date is Mar 29", "period just started!", true},
        {"pregnancy mode without a pregnancy", "America/New_York", now(),
         [] {
             // This start has no end, yet 11 days later it no longer counts as a period under way:
             // the button offers a new start and the countdown runs to 20 March.
             addEvent(Period::PeriodStart, LocalDate(2019, 2, 20));
             // Only the flag is raised and no pregnancy is recorded. The launch has to lower it
             // again, which the check of this key at the end of the loop body confirms.
             defaults().setBool(PregnancyModeEnabledKey, true);
         },
         nullptr, "17 Days Left", "projected start date is Mar 20", "period just started!", true},
        {"partner on her period", "America/New_York", now(),
         [] { addEvent(Period::PeriodStart, LocalDate(2019, 3, 1)); },
         [] {
             // Nothing here asks the home screen to update, so the changed texts show that it
             // follows the switch of mode on its own.
             defaults().setString(lastSharedDataRestoredNameKey, "partner.backup");
             MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
         },
         // The strip follows at the next appearance.
         "Period Day 3", "Your partner is on her period.", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedTimeZone zone(c.zone);
        // Each case starts from an empty data folder.
        std::filesystem::remove_all(documents());
        std::filesystem::create_directories(documents());
        // The partner row changes these two settings. Putting them back at the top of the loop
        // keeps the rows independent of their order.
        defaults().removeObjectForKey(lastSharedDataRestoredNameKey);
        MNApplicationConfiguration::setMode(MNApplicationModeStandard);
        MainViewController& screen = launchAt(c.now, c.records);
        if (c.after) c.after();
        // Lets the work set off by the launch and by `after` finish before the labels are read.
        driver.settle();
        EXPECT_EQ(screen.dayLeftLabel()->text(), c.dayText);
        EXPECT_EQ(screen.dayLeftLabel()->font().name(), "Georgia-Bold");
        EXPECT_EQ(screen.dayLeftLabel()->font().pointSize(), 34);
        EXPECT_EQ(screen.estimatedDateLabel()->isHidden(), c.projected == nullptr);
        // The line with the projected date and its plate belong together, so both are held against
        // the same field.
        EXPECT_EQ(screen.daysLeftImageView()->isHidden(), c.projected == nullptr);
        if (c.projected) {
            EXPECT_EQ(screen.estimatedDateLabel()->text(), c.projected);
        }
        EXPECT_EQ(screen.startPeriodButton()->isHidden(), c.button == nullptr);
        if (c.button) {
            EXPECT_EQ(screen.periodStartLabel()->text(), c.button);
        }
        EXPECT_EQ(screen.cycleDayBarChartView()->isHidden(), !c.stripShown);
        // The countdown picture hangs 15 points below the projected line, and this holds in the
        // rows where that line is hidden too.
        EXPECT_EQ(screen.countdownImageView()->frame().y, screen.estimatedDateLabel()->frame().maxY() + 15);
        EXPECT_FALSE(defaults().boolForKey(PregnancyModeEnabledKey));
        // The application goes first and the store it reads from second; both are gone before the
        // next row deletes the folder.
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
    }
}

// In a window the skin's full-screen pictures are decoded on workers once the screen is made,
// not on its first drawing (nothing has drawn the screen here); without one they never are.
TEST_F(HomeScreenTest, TheSkinPicturesAreDecodedBeforeTheFirstDrawingOnlyInAWindow) {
    // The flag is global to the program, so its value is kept here and put back at the end for the
    // tests that follow.
    const bool before = gfx::framesWillBeDrawn();
    gfx::setFramesWillBeDrawn(false);
    // An image left in the cache by an earlier test could already be decoded, which would spoil
    // the check that nothing decodes without a window.
    gfx::Image::clearCache();
    {
        launchAt(LocalDate(2018, 4, 2, 9, 0, 0));
        // Waiting for the workers gives the negative check its meaning: a picture that is still
        // undecoded now was never handed to them, rather than just not finished yet.
        foundation::waitForBackgroundIdle();
        const auto* navbar = home()->navbarImageView()->image().get();
        ASSERT_TRUE(navbar);
        EXPECT_FALSE(navbar->isDecoded());
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
    }
    // The first half has put the same pictures into the cache, so the second half needs it emptied
    // again to start from undecoded ones.
    gfx::Image::clearCache();
    gfx::setFramesWillBeDrawn(true);
    MainViewController& screen = launchAt(LocalDate(2018, 4, 2, 9, 0, 0));
    // The references are gathered first and then watched together, since the workers may finish
    // them in any order.
    std::vector<gfx::ImageRef> pictures;
    for (const auto* view : {&screen.backgroundImageView(), &screen.navbarImageView(), &screen.titleImageView(),
                             &screen.topBorderImageView(), &screen.bottomBorderImageView(),
                             &screen.bottomBarImageView(), &screen.countdownImageView()}) {
        ASSERT_TRUE((*view)->image());
        pictures.push_back((*view)->image());
    }
    ASSERT_TRUE(screen.startPeriodButton()->image(ui::ControlState::Normal));
    // The button keeps its picture per control state and is no image view, so it cannot join the
    // loop above.
    pictures.push_back(screen.startPeriodButton()->image(ui::ControlState::Normal));
    // Decoding happens on other threads, so the test waits for it instead of checking once.
    // Nothing is drawn meanwhile, so a drawing cannot be what decoded them.
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(pictures.begin(), pictures.end(), [](const gfx::ImageRef& p) { return p->isDecoded(); });
    }));
    gfx::setFramesWillBeDrawn(before);
}

// In a window, once home has shown and nobody has touched it, a charts screen is made, filled and
// drawn out of sight, so that the charts tab's first opening finds its pictures decoded; nothing
// is shown. Without a window nothing is readied, nor behind the lock.
TEST_F(HomeScreenTest, TheChartsAreReadiedOutOfSightOnlyInAWindowAndNotBehindTheLock) {
    struct Case {
        const char* name;
        bool window, locked, readied;
    };
    // As in the test above, the global flag is kept and put back after the last case.
    const bool before = gfx::framesWillBeDrawn();
    for (const Case& c : {Case{"in a window", true, false, true}, Case{"without one", false, false, false},
                          Case{"behind the lock", true, true, false}}) {
        SCOPED_TRACE(c.name);
        gfx::setFramesWillBeDrawn(c.window);
        // The chart icons must start undecoded in each case, or the case before would decide the
        // result of this one.
        gfx::Image::clearCache();
        if (c.locked) {
            // Few iterations keep storing a passcode quick in a test. The default number is put
            // back at the end of each case.
            PasscodeStore::setIterations(10);
            ASSERT_TRUE(PasscodeStore::store({2, 0, 1, 8}));
            // Both the passcode and the switch are in place before the launch, so the app comes up
            // locked.
            defaults().setBool(PasscodeEnabledKey, true);
        }
        launchAt(LocalDate(2018, 4, 2, 9, 0, 0), [] { addStartAndEnd(LocalDate(2018, 3, 20), LocalDate(2018, 3, 24)); });
        // Readying starts only after the prompt delay and a quiet spell without input, so the
        // clock is moved past the sum of the two, with one second to spare.
        advance(MainViewController::kPromptDelay + ui::ReadyAhead::kQuietAfterInput + 1);
        // With nothing left waiting, an undecoded icon below means that nobody readied it, not
        // that its turn had yet to come.
        EXPECT_EQ(ui::ReadyAhead::waiting(), 0u);
        for (int i = 0; i < MNChartsSummaryViewController::kRowCount; ++i) {
            auto icon = gfx::Image::named("chart_summary_icon" + std::to_string(i));
            ASSERT_TRUE(icon);
            // In the cases without readying, the lookup just above is what brings the icon in, and
            // it must come back undecoded.
            EXPECT_EQ(icon->isDecoded(), c.readied) << i;
        }
        // The readied charts screen must not appear among what is on show, even in the case where
        // it was made.
        EXPECT_EQ(driver.dump().find("MNChartsSummaryViewController"), std::string::npos);
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
        PasscodeStore::setIterations(PasscodeStore::kDefaultIterations);
        defaults().setBool(PasscodeEnabledKey, false);
    }
    gfx::setFramesWillBeDrawn(before);
}

// Looks for the countdown's texts in the whole dump rather than at single labels, so a label left
// underneath the pregnancy view is found as well.
TEST_F(HomeScreenTest, ThePregnancyViewLeavesNoCountdownTextsBehindIt) {
    launchAt(LocalDate(2019, 3, 3, 9), [] {
        addEvent(Period::PeriodStart, LocalDate(2019, 1, 10));
        // The date of a pregnancy record lies ahead while the pregnancy lasts: 17 October is 280
        // days after the period start of 10 January.
        addEvent(Period::Pregnancy, LocalDate(2019, 10, 17));
        // The mode is written through DBInfo here, together with a matching pregnancy record, and
        // the launch shows the pregnancy view.
        EXPECT_TRUE(DBInfo::setBool(1, PregnancyModeEnabledKey));
    });
    driver.settle();
    ASSERT_NE(home()->pregnancyTodayView(), nullptr);
    const std::string dump = driver.dump();
    for (const char* text : {"Menolia is in partner mode.", "Until Her Next Period", "tap here", "period just started!"})
        EXPECT_EQ(dump.find(text), std::string::npos) << text << "\n" << dump;

    // Out of pregnancy mode the countdown comes back.
    defaults().setBool(PregnancyModeEnabledKey, false);
    // After the change of the setting the screen is told to update, which removes the pregnancy
    // view and brings the countdown texts back.
    home()->updateMainPageDisplay();
    EXPECT_EQ(home()->pregnancyTodayView(), nullptr);
    EXPECT_TRUE(driver.shows("period just started!"));
    EXPECT_FALSE(driver.shows("Menolia is in partner mode."));
}

// The start of 1 March predicts 29 March, so 9 March has 20 days left and 10 March has 19. The two
// days lie on either side of the point where the flower appears.
TEST_F(HomeScreenTest, TheFlowerShowsFromNineteenDaysLeftAndNotAtTwenty) {
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    MainViewController& screen =
        launchAt(LocalDate(2021, 3, 9, 9), [] { addStartAndEnd(LocalDate(2021, 3, 1), LocalDate(2021, 3, 5)); });
    EXPECT_EQ(screen.dayLeftLabel()->text(), "20 Days Left");
    EXPECT_EQ(screen.flowerImageView()->image(), nullptr);
    // The same screen is kept and only the clock moves on by a day, so the update has to work out
    // the days again and add the flower by itself.
    foundation::Clock::setWall(LocalDate(2021, 3, 10, 9));
    screen.updateMainPageDisplay();
    EXPECT_EQ(screen.dayLeftLabel()->text(), "19 Days Left");
    ASSERT_NE(screen.flowerImageView()->image(), nullptr);
    EXPECT_NE(screen.flowerImageView()->image()->name().find("ovulation@2x.png"), std::string::npos);
}

TEST_F(HomeScreenTest, AfterAPregnancyTheCountdownWaitsForTheFirstPeriod) {
    // The pregnancy's date, 1 February, is past and no start follows it. The start of May 2018
    // lies before it and must not be used for a prediction.
    MainViewController& screen = launchAt(LocalDate(2019, 3, 3, 9), [] {
        addEvent(Period::PeriodStart, LocalDate(2018, 5, 1));
        addEvent(Period::Pregnancy, LocalDate(2019, 2, 1));
    });
    EXPECT_EQ(screen.dayLeftLabel()->text(),
              "Projection will resume after you enter your first period after pregnancy ended.");
    // The sentence takes the place of the short day count, so the same label gets three lines and
    // half the usual size, 17 points instead of 34.
    EXPECT_EQ(screen.dayLeftLabel()->numberOfLines(), 3);
    EXPECT_EQ(screen.dayLeftLabel()->font().name(), "Georgia-Bold");
    EXPECT_EQ(screen.dayLeftLabel()->font().pointSize(), 17);
    EXPECT_TRUE(screen.estimatedDateLabel()->isHidden());
    EXPECT_EQ(screen.periodStartLabel()->text(), "period just started!");
}

TEST_F(HomeScreenTest, TheTabsFollowTheLocaleTheSocialSettingAndCompanionMode) {
    // Reads the labels from the screen at each call, so one lambda serves before and after every
    // change of locale or mode.
    auto labels = [this] {
        std::vector<std::string> out;
        for (int i = 0; i < 5; ++i) out.push_back(home()->tabLabel(i)->text());
        return out;
    };
    launchAt(LocalDate(2019, 3, 3, 9));
    EXPECT_EQ(labels(), (std::vector<std::string>{"add note", "calendar", "log/charts", "social", "settings"}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(home()->tabExtendedButton(i)->accessibilityLabel(), labels()[i]);
        // Five equal columns of 75 points fill a width of 375.
        EXPECT_EQ(home()->tabButton(i)->frame().x, 75.0 * i);
        EXPECT_EQ(home()->tabButton(i)->frame().width, 75.0);
    }
    // The community's pages on the fake engine: this program runs without a display.
    ui::WebView::setEngineFactory([](ui::Size) { return std::make_shared<web::FakeWebView>(); });
    ASSERT_TRUE(driver.tap("social"));
    EXPECT_EQ(driver.visibleViewController()->className(), "WebSocialController");
    ASSERT_TRUE(driver.tap("Home"));
    // The fake engine is taken out again, so it does not reach into later tests.
    ui::WebView::setEngineFactory(nullptr);

    foundation::Locale::setCurrentIdentifier("de_DE");
    // A change of locale does not lay out the tabs here by itself; the call does. The switch to
    // companion mode further down needs no such call.
    home()->displayTabItems();
    EXPECT_EQ(labels(), (std::vector<std::string>{"add note", "calendar", "period log", "charts", "settings"}));
    ASSERT_TRUE(driver.tap("charts"));
    auto* charts = dynamic_cast<MNChartsSummaryViewController*>(driver.visibleViewController());
    ASSERT_NE(charts, nullptr);
    // In this layout the period log has a tab of its own, and the charts screen opens with its log
    // button disabled.
    EXPECT_TRUE(charts->disableLogButtonSelection());
    ASSERT_TRUE(driver.tap("Home"));
    ASSERT_TRUE(driver.tap("period log"));
    EXPECT_EQ(driver.visibleViewController()->title(), "Period Log");
    ASSERT_TRUE(driver.tap("Home"));

    // Back in the locale that had the social tab, companion mode still shows the log and the
    // charts apart and puts messages first: the mode outweighs the locale.
    foundation::Locale::setCurrentIdentifier("en_US");
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    EXPECT_EQ(labels(), (std::vector<std::string>{"messages", "calendar", "period log", "charts", "settings"}));
    ASSERT_TRUE(driver.tap("messages"));
    EXPECT_EQ(driver.visibleViewController()->className(), "MNCompanionMessagesViewController");
}

TEST_F(HomeScreenTest, ANarrowScreenGetsNarrowerColumns) {
    // The size must be set before the launch, because the columns are laid out from it: 320 points
    // over five tabs gives 64 each.
    ui::Screen::setSize({320, 568});
    launchAt(LocalDate(2019, 3, 3, 9));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(home()->tabButton(i)->frame().x, 64.0 * i);
        EXPECT_EQ(home()->tabLabel(i)->frame().width, 64.0);
        EXPECT_EQ(home()->tabExtendedButton(i)->frame().width, 64.0);
    }
}

TEST_F(HomeScreenTest, AStartSavedThroughThePanelIsStoredLoggedAndShown) {
    // The empty body still makes launchAt create and migrate the store, so the database exists
    // before the launch.
    launchAt(LocalDate(2019, 3, 3, 9), [] {});
    ASSERT_TRUE(driver.tap("period just started!"));
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->titleLabel().text(), "choose your period start date");
    // While the panel is open the button behind it is hidden; after saving it has to come back.
    EXPECT_TRUE(home()->startPeriodButton()->isHidden());
    ASSERT_TRUE(driver.pickDate(2019, 3, 1));
    ASSERT_TRUE(driver.tap("Save"));
    // Counted in the database file itself, so the row is known to have been written and not merely
    // held by the model.
    EXPECT_EQ(count(liveFile(), "periods"), 1);
    EXPECT_EQ(Period::allPeriodStartDates().size(), 1u);
    // The two clients are told different things: the first hears only where the start came from,
    // the second hears that and the start itself.
    EXPECT_EQ(events(analytics::AnalyticsClient::first()), (std::vector<std::string>{"add_period_start_fromhome"}));
    EXPECT_EQ(events(analytics::AnalyticsClient::second()),
              (std::vector<std::string>{"add_period_start_fromhome", "add_period_start"}));
    EXPECT_EQ(home()->dayLeftLabel()->text(), "Period Day 3");
    EXPECT_FALSE(home()->startPeriodButton()->isHidden());
    EXPECT_FALSE(home()->cycleDayBarChartView()->isHidden());

    // An end: the countdown follows, the strip waits for the next appearance.
    const int redraws = home()->cycleDayBarChartView()->redrawCount();
    ASSERT_TRUE(driver.tap("period ended!"));
    EXPECT_EQ(panel()->titleLabel().text(), "choose your period end date");
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(home()->periodStartLabel()->text(), "period just started!");
    EXPECT_EQ(home()->cycleDayBarChartView()->redrawCount(), redraws);
    EXPECT_EQ(Period::allPeriodEndDates().size(), 1u);
}

// The panel allows only the days from the start of the period up to today. A pick outside stops at
// the nearer edge, and that edge is what gets saved: 1 March becomes 8 March, and 20 May becomes
// 10 March.
TEST_F(HomeScreenTest, AnEndFromThePanelStaysWithinThePeriodUnderWay) {
    struct Case {
        const char* name;
        int month, day;    // picked
        DayKey stored;     // where the panel stopped
        bool pickerStops;
    };
    // The period started on 8 March; today is 10 March.
    const Case cases[] = {
        {"before the start", 3, 1, 20190308, true},
        {"71 days ahead", 5, 20, 20190310, true},
        {"within the period", 3, 9, 20190309, false},
    };
    launchAt(LocalDate(2019, 3, 10, 9), [] { addEvent(Period::PeriodStart, LocalDate(2019, 3, 8)); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(driver.tap("period ended!"));
        ASSERT_NE(panel(), nullptr);
        EXPECT_EQ(panel()->titleLabel().text(), "choose your period end date");
        // The driver reports failure when the picker does not reach the requested day, which is
        // the expected outcome in the first two cases.
        EXPECT_EQ(static_cast<bool>(driver.pickDate(2019, c.month, c.day)), !c.pickerStops);
        ASSERT_TRUE(driver.tap("Save"));
        const std::vector<Period> ends = Period::allPeriodEndDates();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends.front().yyyymmdd(), c.stored);
        Period end = ends.front();
        // Without its end the period is under way again, so the next case finds the "period
        // ended!" button once the screen has updated.
        ASSERT_TRUE(end.remove());
        home()->updateMainPageDisplay();
    }
}

// The "Add Period End" quick action offers what the home screen's own button offers: the end of
// the period under way, within its days; with none under way it says so and stores nothing.
TEST_F(HomeScreenTest, TheEndQuickActionEndsOnlyThePeriodUnderWay) {
    // One launch serves all the steps, and the records build up from one step to the next.
    launchAt(LocalDate(2019, 3, 10, 9));
    auto endAction = [] {
        return ui::Application::shared().performShortcutItem(ui::ShortcutItem{"x.addperiodend", "", "", ui::ShortcutIconType::None, nullptr});
    };
    struct Case {
        const char* name;
        std::function<void()> records; // added to what the cases before left
    };
    const Case nothingToEnd[] = {
        {"no period recorded", [] {}},
        {"the last period ended on 5 March", [] { addStartAndEnd(LocalDate(2019, 3, 1), LocalDate(2019, 3, 5)); }},
    };
    for (const Case& c : nothingToEnd) {
        SCOPED_TRACE(c.name);
        c.records();
        // The records were written behind the screen's back, so it has to be told before the
        // action is tried.
        home()->updateMainPageDisplay();
        ASSERT_TRUE(endAction());
        driver.settle();
        EXPECT_EQ(panel(), nullptr);
        EXPECT_NE(driver.dump().find("There is no period under way to end."), std::string::npos) << driver.dump();
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        EXPECT_FALSE(home()->startPeriodButton()->isHidden());
        // One bound fits both cases: the first has no end at all and the second has the one it
        // recorded, so the refused action cannot have added another.
        EXPECT_LE(Period::allPeriodEndDates().size(), 1u);
    }

    // A period under way since 8 March: the panel of the home screen's "period ended!".
    addEvent(Period::PeriodStart, LocalDate(2019, 3, 8));
    home()->updateMainPageDisplay();
    ASSERT_TRUE(endAction());
    driver.settle();
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->titleLabel().text(), "choose your period end date");
    // 5 March lies before the start of 8 March, so the picker stops at the 8th and Save stores
    // that day. The result is two ends, the 5th and the 8th, with the newer one last.
    EXPECT_FALSE(driver.pickDate(2019, 3, 5)) << "before the period under way";
    ASSERT_TRUE(driver.tap("Save"));
    const std::vector<Period> ends = Period::allPeriodEndDates();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends.back().yyyymmdd(), 20190308);
}

TEST_F(HomeScreenTest, AStartTooFarAheadIsRefusedAndNothingIsLogged) {
    launchAt(LocalDate(2019, 3, 3, 9), [] {});
    ASSERT_TRUE(driver.tap("period just started!"));
    // The date goes straight to the method the panel calls on saving, so the check made there is
    // tested whatever days the picker would offer. It is 31 days after today.
    home()->datePickerView(*panel(), LocalDate(2019, 4, 3, 9));
    driver.settle();
    EXPECT_EQ(alertTitle(), "Alert");
    EXPECT_EQ(alertMessage(), "That date cannot be saved because it is too far in the future.");
    EXPECT_EQ(count(liveFile(), "periods"), 0);
    EXPECT_TRUE(events(analytics::AnalyticsClient::first()).empty());
    // The refusal has to come before the logging as well as before the save, so neither client may
    // have heard of a start.
    EXPECT_TRUE(events(analytics::AnalyticsClient::second()).empty());
}

// TTC mode with luteal prediction; starts of 6 January and 3 February with the February cycle's
// ovulation on the 19th, so a start on 3 March measures a luteal length of 12 days.
class PeriodStartHandlerTest : public HomeScreenTest {
protected:
    void SetUp() override {
        launchAt(LocalDate(2019, 3, 3, 9), [] {
            addEvent(Period::PeriodStart, LocalDate(2019, 1, 6));
            addEvent(Period::PeriodStart, LocalDate(2019, 2, 3));
            MNOvulation record;
            // An ovulation record belongs to the cycle named by the day key of its period start,
            // here 3 February. From the 19th to 3 March is 9 + 3 = 12 days.
            record.setCycle(20190203);
            record.setOvMaster(20190219);
            ASSERT_TRUE(record.save());
        });
        // Set after the launch and before any date is added, because the question about the luteal
        // length belongs to these settings.
        defaults().setBool(TTCModeKey, true);
        defaults().setBool(TTCPredictUsingLutealKey, true);
        // The handler is given the navigation controller, which exists only once the app has
        // launched.
        handler = std::make_unique<AddPeriodStartHandler>(app().mainNavController());
    }
    // Whether the completion ran before the method returned, and its answer.
    std::optional<bool> add(foundation::Date day) {
        std::optional<bool> result;
        // The completion writes into a local variable, so it has to run before addDate returns. An
        // empty result means that it did not.
        handler->addDate(day, [&](bool ok) { result = ok; });
        return result;
    }
    std::unique_ptr<AddPeriodStartHandler> handler;
};

TEST_F(PeriodStartHandlerTest, TheMeasuredLutealLengthIsOfferedAsTheOvulationSetting) {
    EXPECT_EQ(DBInfo::defaultOvulationDays(), 14);
    // The start counts as added before the question is answered, so the answer affects only the
    // setting.
    EXPECT_EQ(add(LocalDate(2019, 3, 3)), true); // before the answer
    driver.settle();
    EXPECT_EQ(alertMessage(),
              "Your last cycle's luteal length (the number of days between ovulation and period start) was 12 days. "
              "Would you like to change your ovulation setting to 12 days?");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // The stored setting is not the number of days itself: after accepting 12 days the key holds
    // 18, while defaultOvulationDays gives 12. Code that reads the key directly must allow for
    // this.
    EXPECT_EQ(defaults().integerForKey(DefaultOvulationKey), 18);
    EXPECT_EQ(DBInfo::defaultOvulationDays(), 12);
}

TEST_F(PeriodStartHandlerTest, NoQuestionWithoutAFittingMeasurement) {
    struct Case {
        const char* name;
        std::function<void()> change;
        foundation::Date day;
    };
    const Case cases[] = {
        {"31 days", [] {
             MNOvulation record = *MNOvulation::ovulationWithCycle(20190203);
             // From 31 January to 3 March is 31 days, too long to be offered as a luteal length.
             record.setOvMaster(20190131);
             ASSERT_TRUE(record.save());
         },
         LocalDate(2019, 3, 3)},
        {"one start after the pregnancy", [] { addEvent(Period::Pregnancy, LocalDate(2019, 2, 10)); },
         LocalDate(2019, 3, 3)},
        {"not the newest start", [] {}, LocalDate(2019, 1, 20)},
    };
    // The cases share one store and one handler from SetUp, so what a case changes is still there
    // for the next. Only the start it added is taken out again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Saving succeeds in every case; it is only the question that must stay away.
        EXPECT_EQ(add(c.day), true);
        driver.settle();
        EXPECT_EQ(ui::AlertBox::current(), nullptr);
        EXPECT_EQ(DBInfo::defaultOvulationDays(), 14);
        for (const Period& p : Period::allPeriodStartDates())
            if (p.yyyymmdd() == DayKeyFromDate(c.day)) {
                // The list hands out constant periods, so a copy is made to call remove on.
                // Without the removal, 3 March would already be recorded when the second case adds
                // it.
                EXPECT_TRUE(Period(p).remove());
            }
    }
}

TEST_F(PeriodStartHandlerTest, InPregnancyModeOnlyThePregnancyAlertShowsAndOKGivesAWayBack) {
    defaults().setBool(PregnancyModeEnabledKey, true);
    // The day to be added is already recorded, so a second objection would be possible. The check
    // for exactly one alert shows that pregnancy mode is dealt with first and alone.
    addEvent(Period::PeriodStart, LocalDate(2019, 3, 5));
    EXPECT_EQ(add(LocalDate(2019, 3, 5)), false);
    driver.settle();
    EXPECT_EQ(ui::AlertBox::shown().size(), 1u);
    EXPECT_EQ(alertMessage(), "If your pregnancy is over, turn off pregnancy mode.");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(driver.visibleViewController()->className(), "PregnancyModeViewController");
    // The home screen hides the navigation bar, but the settings screen reached through OK needs
    // it for the way back. It must be hidden again on return.
    EXPECT_FALSE(app().mainNavController()->isNavigationBarHidden());
    ASSERT_TRUE(driver.back());
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
    EXPECT_TRUE(app().mainNavController()->isNavigationBarHidden());
}

// The repair runs at launch, so the test launches twice on the same data: first with two
// suspicious values, then with enough of them.
TEST_F(HomeScreenTest, TemperaturesStoredInTheWrongUnitAreRepairedOnceThreeShowIt) {
    auto note = [](int day, float value) {
        MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(LocalDate(2019, 2, day));
        std::vector<Temperature> t(1);
        t[0].setValue(value);
        n.setTemperatures(t);
        ASSERT_TRUE(n.save());
    };
    auto values = [] {
        std::vector<double> out;
        for (const auto& t : MNNote2::allFirstTemperatures()) out.push_back(t.value);
        return out;
    };
    // Two suspicious notes change nothing.
    launchAt(LocalDate(2019, 3, 3, 9), [&] {
        note(1, 98.6f);
        note(2, 97.9f);
        note(3, 36.5f);
    });
    // The expected values carry the f suffix because a float widened to double differs from the
    // double literal, and this comparison is exact.
    EXPECT_EQ(values(), (std::vector<double>{98.6f, 97.9f, 36.5f}));
    // Only the app and the store are reset and the folder stays, so the next launch adds its three
    // notes to the three already there.
    ui::Application::resetForTests();
    MNDataStore::resetForTesting();

    launchAt(LocalDate(2019, 3, 3, 9), [&] {
        note(4, 99.1f);
        note(5, 2.78f);
        note(6, 20.0f);
    });
    const std::vector<double> got = values();
    // Fahrenheit values become Celsius: 98.6 gives 37.0 and 99.1 gives 37.28. The 2.78 is the
    // reverse case, a Celsius figure converted once too often: 2.78 * 1.8 + 32 is 37.0. The 36.5
    // was right already, and 20.0 is left alone, since converting it back would give 68.
    const double want[] = {37.0, 36.61, 36.5, 37.28, 37.0, 20.0};
    ASSERT_EQ(got.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 0.01) << i;
    // The unit is set along with the values, in the defaults and in the stored settings alike, so
    // the two agree.
    EXPECT_EQ(defaults().integerForKey(TempUnitKey), 1);
    EXPECT_EQ(DBInfo::infoForKey(TempUnitKey)->value(), "1");
}

TEST_F(HomeScreenTest, TheFreshScreenShowsTheSkinPicturesTextsAndColours) {
    MainViewController& screen = launchAt(LocalDate(2019, 3, 3, 9));
    advance(1); // the cover is gone
    const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
    // An unset or empty variable sends the picture to the test's own folder. With a folder given,
    // the picture can be looked at after the run; it is not compared with anything here.
    const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : folder_.path();
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(gfx::snapshotScreen(folder / "home-fresh.png"));

    const std::pair<ui::ImageView*, const char*> pictures[] = {
        {screen.navbarImageView().get(), "navbar"},         {screen.titleImageView().get(), "title"},
        {screen.bottomBarImageView().get(), "bottombar"},   {screen.countdownImageView().get(), "countdown"},
        {screen.backgroundImageView().get(), "background"}, {screen.daysLeftImageView().get(), "daysleft"},
        {screen.topBorderImageView().get(), "topborder"},   {screen.bottomBorderImageView().get(), "bottomborder"},
    };
    // Each picture is the skin's own file at "@2x", drawn at twice its size in points.
    EXPECT_EQ(MNSkin::currentName(), "Nature Girl");
    // Compares the shown image with the skin's file loaded afresh: same name, scale 2 and the same
    // width in points. An ASSERT in the lambda leaves only the lambda, so the other pictures are
    // still checked.
    auto expectPicture = [](const gfx::ImageRef& image, const std::string& name) {
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->name(), name + "@2x.png");
        EXPECT_EQ(image->scale(), 2);
        const auto own = gfx::Image::fromFile(MNSkin::currentFolderPath() + "/" + name + "@2x.png");
        ASSERT_NE(own, nullptr) << name;
        EXPECT_EQ(image->size().width, own->size().width) << name;
    };
    for (const auto& [view, name] : pictures) expectPicture(view->image(), name);
    expectPicture(screen.startPeriodButton()->currentImage(), "periodstart");
    // The skin must define each key asked for, as the result is dereferenced without a check.
    const auto colour = [](const char* key) { return *MNSkin::settingsColor("Nature Girl", key); };
    EXPECT_EQ(screen.dayLeftLabel()->font().name(), "Georgia-Bold");
    EXPECT_EQ(screen.dayLeftLabel()->font().pointSize(), 34);
    EXPECT_EQ(screen.dayLeftLabel()->textColor(), colour(daysleftfontcolor_key));
    EXPECT_EQ(screen.dayLeftLabel()->shadowColor(), colour(daysleftshadowcolor_key));
    EXPECT_EQ(screen.estimatedDateLabel()->textColor(), colour(projectedfontcolor_key));
    EXPECT_EQ(screen.periodStartLabel()->textColor(), colour(periodstartfontcolor_key));
    EXPECT_EQ(screen.tapHereLabel()->shadowColor(), colour(periodstartshadowcolor_key));

    // The status-bar area shows the navigation-bar colour.
    auto img = gfx::renderScreen(1);
    // The screen was rendered at scale 1, so pixel positions equal points; 5 points from the top
    // lies within the status-bar area.
    const ui::Color bar = img->pixelAt(100, 5);
    EXPECT_NEAR(bar.red, 0.29, 0.03);
    EXPECT_NEAR(bar.green, 0.5, 0.03);
    EXPECT_NEAR(bar.blue, 0.0039, 0.03);
    // The countdown plate is green, the period button the skin's rose.
    const ui::Rect plate = screen.countdownImageView()->convert(screen.countdownImageView()->bounds(), nullptr);
    const ui::Color green = img->pixelAt(static_cast<int>(plate.x + 30), static_cast<int>(plate.y + 50));
    // The plate and the button are pictures with shading, so their main channel is compared with
    // another one instead of expecting an exact colour.
    EXPECT_GT(green.green, green.red + 0.1);
    const ui::Rect b = screen.startPeriodButton()->convert(screen.startPeriodButton()->bounds(), nullptr);
    const ui::Color rose = img->pixelAt(static_cast<int>(b.x + 60), static_cast<int>(b.maxY() - 12));
    EXPECT_GT(rose.red, rose.green + 0.2);
}

// The store is first asked for the values out of range only; values at the very edges of the
// ranges count exactly as the repair itself counts them.
TEST_F(HomeScreenTest, TheTemperatureRepairCountsValuesAtTheEdgesOfTheRanges) {
    // Below 30 counts and 30 does not; 90 and 105 both count, while 89.99 and 105.01 do not. The
    // first row therefore has three suspicious values, the second none, and the third only two,
    // one short of a repair.
    const struct {
        std::vector<float> stored;
        bool repaired;
    } cases[] = {
        {{29.99f, 90.0f, 105.0f}, true},
        {{30.0f, 89.99f, 105.01f}, false},
        {{29.99f, 90.0f, 36.5f}, false},
    };
    for (const auto& c : cases) {
        launchAt(LocalDate(2019, 3, 3, 9), [&] {
            for (std::size_t i = 0; i < c.stored.size(); ++i) {
                // The folder is not emptied between the cases. Each one uses the notes of 1 to 3
                // February again and overwrites their temperatures, so the number of values stays
                // at three.
                MNNote2 n = MNNote2::createNoteOrUseExistingOnDate(LocalDate(2019, 2, static_cast<int>(i) + 1));
                std::vector<Temperature> t(1);
                t[0].setValue(c.stored[i]);
                n.setTemperatures(t);
                ASSERT_TRUE(n.save());
            }
        });
        const auto temps = MNNote2::allFirstTemperatures();
        ASSERT_EQ(temps.size(), c.stored.size());
        bool changed = false;
        // One changed value is enough, because the repair can leave a value alone although it
        // counted, as with the 20.0 in the earlier test. Comparing as float avoids differences
        // that come only from widening to double.
        for (std::size_t i = 0; i < temps.size(); ++i) changed |= static_cast<float>(temps[i].value) != c.stored[i];
        EXPECT_EQ(changed, c.repaired) << c.stored[0] << " " << c.stored[1] << " " << c.stored[2];
        // The next case writes its values before its own launch, so this app and its store have to
        // be gone by then.
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
    }
}

} // namespace
