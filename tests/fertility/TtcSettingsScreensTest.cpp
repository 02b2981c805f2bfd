// The TTC settings screen, the method list and method screens, and the luteal-length screen.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fertility/MNTtcService.h"
#include "fertility/TTCLearnMoreViewController.h"
#include "fertility/TTCMethodsTableViewController.h"
#include "fertility/TTCPredictUsingLutealLengthTableViewController.h"
#include "fertility/TTCSettingsTableViewController.h"
#include "model/DBInfo.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNModelNotifications.h"
#include "model/SettingKeys.h"
#include "model/TTCMethods.h"
#include "model/UIFunctions.h"
#include "online/MNAccountService.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNSettingsAccountSetupTableViewController.h"
#include "online/MNWebService.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "views/QVBlogViewController.h"
#include "shell/SettingsViewController.h"
#include "views/MNTextHeaderView.h"
#include "tests/reminders/ReminderScreenFixture.h"
#include "tests/support/LocalHttpServer.h"

namespace {

using remindertest::ReminderScreenTest;

// The tests compare these texts in full with the alert on screen, so a change of wording in the
// settings screen has to be made here too.
constexpr const char* kSignInMessage = "To turn on TTC Mode, you must be signed in with a Menolia account.";
constexpr const char* kPregnancyMessage = "To turn on TTC Mode, turn off Pregnancy Mode.";
constexpr const char* kFirstTimeMessage =
    "You will be receiving a free 7-part email series on how to conceive and other additional TTC resources. You can "
    "manage your email subscriptions from your Account Settings page.";

// Runs the TTC screens through the driver, with the web service pointed at a local server and web
// views on a fake engine. The TTC service, account status, screen size, analytics clients and web
// view factory are shared by the whole process. SetUp and TearDown therefore put them into a known
// state, so that no test depends on the one before it.
class TtcSettingsScreensTest : public ReminderScreenTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    // The base fixture goes first, because the rest builds on it. The TTC service is reset before
    // its defaults are registered, and the row tests count on those defaults, for example a
    // Homepage Tips switch that starts on.
    void SetUp() override {
        ReminderScreenTest::SetUp();
        MNTtcService::sharedService().resetForTesting();
        MNTtcService::sharedService().registerDefaults();
        // The Learn More page asks for its video; the in-app browser loads on the fake engine.
        auto configuration = MNServiceConfiguration::testConfiguration();
        // The host is set before the configuration is handed over, so the shared service sends its
        // requests to the local server.
        configuration->setHost(server.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        server.serve("/api/v2/ttc/about_video_url.json", R"({"about_video_url":"https://example.invalid/v.mp4"})");
        // The factory makes a new fake engine for each call, so two web views never share one.
        ui::WebView::setEngineFactory([](ui::Size) { return std::make_shared<web::FakeWebView>(); });
        analytics::AnalyticsClient::first().reset();
        analytics::AnalyticsClient::second().reset();
    }
    // Undoes what single tests change as well as what SetUp did: the account status set by the
    // sign-in cases and the 320-point screen of the width test would otherwise reach later tests.
    // The web service is stopped before the server it talks to is released.
    void TearDown() override {
        MNTtcService::sharedService().resetForTesting();
        MNAccountService::sharedService().setAccountStatusForTesting(MNAccountStatusNotStarted);
        ui::Screen::setSize({375, 667});
        MNWebService::sharedService().stop();
        server.release();
        ui::WebView::setEngineFactory(nullptr);
    }
    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

    // Makes a new screen on each call and keeps it in settings_, so the returned reference is good
    // only until settings_ is assigned again. The sign-in option is set before the screen is
    // shown. With it disabled, the signed-out alert offers just "OK" in place of "Cancel" and
    // "Sign in".
    TTCSettingsTableViewController& openSettings(bool disableSignin = false) {
        settings_ = std::make_shared<TTCSettingsTableViewController>();
        settings_->setDisableSigninOption(disableSignin);
        show(settings_);
        return *settings_;
    }
    // Gives null both when there is no cell at that place and when its accessory is not a switch.
    // Callers that use the result directly rely on the row having one.
    std::shared_ptr<ui::Switch> switchAt(int section, int row) const {
        auto cell = driver.table()->cellForRow({section, row});
        return cell ? std::dynamic_pointer_cast<ui::Switch>(cell->accessoryView()) : nullptr;
    }
    // "(none)" stands for a missing cell or label, so an expected "" proves that the label is
    // there and empty.
    std::string detail(int section, int row) const {
        auto cell = driver.table()->cellForRow({section, row});
        return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : "(none)";
    }
    // Without an alert the list is empty, which is what the case that expects no question compares
    // with.
    std::vector<std::string> alertButtons() const {
        std::vector<std::string> titles;
        if (auto* alert = driver.alert())
            for (int i = 0; i < alert->numberOfButtons(); ++i) titles.push_back(alert->buttonTitle(i));
        return titles;
    }
    // Looks at the first analytics client only. Each comparison adds 1 for an equal name and 0
    // otherwise.
    static int eventCount(const std::string& event) {
        int count = 0;
        for (const auto& e : analytics::AnalyticsClient::first().events()) count += e == event;
        return count;
    }
    // A method reminder stored on and scheduled, as the reminder screens leave it.
    void scheduleBBTReminder() {
        // The mode is written straight to the defaults, so no switch is toggled and no alert has
        // to be answered.
        defaults().setBool(TTCModeKey, true);
        addTwoStarts();
        // A failed assertion here leaves only this helper and the calling test runs on. The caller
        // therefore checks for itself that exactly one "bbt" reminder is pending.
        ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(
            {{remindertest::ni::Type, 2}, {remindertest::ni::Key, "bbt"}, {remindertest::ni::Enabled, true},
             {remindertest::ni::StartDay, 6}, {remindertest::ni::EndDay, -1}, {remindertest::ni::Time, timeAt(7)}}));
        service().start();
        // The rescheduling follows the recorded reminder and the start of the service, and the run
        // loop turns once more before a test reads the pending list.
        service().rescheduleTTCNotifications();
        runLoop();
    }
    // Matches on the key inside each pending request's user info, so the reminders of other
    // methods are not counted.
    static int pendingWithKey(const std::string& key) {
        int count = 0;
        for (const auto& r : pending()) count += remindertest::ni::string(r.userInfo, remindertest::ni::Key) == key;
        return count;
    }

    testsupport::LocalHttpServer server;
    std::shared_ptr<TTCSettingsTableViewController> settings_;
};

// ---- The mode switch ---------------------------------------------------------------------------

TEST_F(TtcSettingsScreensTest, TurningTheModeOnAsksWhatTheAccountAndModesAllow) {
    // One row is a starting state, the alert it should raise, the button to press and the mode
    // afterwards. A row without an alert has an empty message, no buttons, tag -1 and a null
    // press. The pregnancy alert has tag 0, so 0 does not mean that there is no alert.
    struct Case {
        const char* name;
        std::uint64_t status;
        bool pregnancy, enabledBefore, disableSignin;
        std::string message;  // "" for no alert
        std::vector<std::string> buttons;
        long tag;
        const char* press;
        bool modeAfter;
    } cases[] = {
        {"signed out", MNAccountStatusLoggedOut, false, false, false, kSignInMessage, {"Cancel", "Sign in"}, 400, "Cancel", false},
        {"not started", MNAccountStatusNotStarted, false, true, false, kSignInMessage, {"Cancel", "Sign in"}, 400, "Cancel", false},
        {"from the lifestyle tab", MNAccountStatusLoggedOut, false, false, true, kSignInMessage, {"OK"}, 400, "OK", false},
        {"pregnant", MNAccountStatusActive, true, true, false, kPregnancyMessage, {"OK"}, 0, "OK", false},
        {"first time, cancelled", MNAccountStatusActive, false, false, false, kFirstTimeMessage, {"Cancel", "OK"}, 401, "Cancel", false},
        {"first time, accepted", MNAccountStatusActive, false, false, false, kFirstTimeMessage, {"Cancel", "OK"}, 401, "OK", true},
        {"again", MNAccountStatusActive, false, true, false, "", {}, -1, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is removed rather than set to false, so that the check below can tell a refused
        // switch, which stores nothing, from one that stored false.
        defaults().removeObjectForKey(TTCModeKey);
        defaults().removeObjectForKey(enableCDNumberKey);
        defaults().setBool(hasEnabledTTCKey, c.enabledBefore);
        defaults().setBool(PregnancyModeEnabledKey, c.pregnancy);
        MNTtcService::sharedService().resetForTesting();
        // Cleared for each case: the event from "first time, accepted" would otherwise still be
        // counted in "again", which expects none.
        analytics::AnalyticsClient::first().reset();
        MNAccountService::sharedService().setAccountStatusForTesting(c.status);
        openSettings(c.disableSignin);

        ASSERT_TRUE(driver.toggle("Trying to Conceive Mode"));
        // alertMessage() reports "(no alert)" when nothing is shown, so the empty message of a
        // case is translated before the comparison.
        EXPECT_EQ(alertMessage(), c.message.empty() ? "(no alert)" : c.message);
        EXPECT_EQ(alertButtons(), c.buttons);
        EXPECT_EQ(alertTag(), c.tag);
        if (c.press) {
            ASSERT_TRUE(driver.pressAlertButton(c.press));
        }
        // Lets the dismissal and whatever the button started finish before the state is read.
        driver.settle();
        EXPECT_EQ(driver.alert(), nullptr);

        // The toggle has already moved the switch, so a refused or cancelled case also proves that
        // it was moved back.
        EXPECT_EQ(switchAt(0, 0)->isOn(), c.modeAfter) << driver.dump();
        EXPECT_EQ(MNTtcService::sharedService().enabledTTCMode(), c.modeAfter);
        if (!c.modeAfter) {
            EXPECT_TRUE(defaults().objectForKey(TTCModeKey).is_null());
        }
        // Cancelling the first-time message must not count as having enabled the mode. "First
        // time, cancelled" gives false || false, so the flag stays false, while "not started"
        // keeps the true it began with.
        EXPECT_EQ(MNTtcService::sharedService().hasEnabledTTC(), c.modeAfter || c.enabledBefore);
        EXPECT_EQ(MNTtcService::sharedService().activeUpdater() != nullptr, c.modeAfter);
        // Only turning the mode on through an alert logs the event. "First time, accepted" has a
        // button and ends on, giving 1; "again" ends on but has no button, giving 0.
        EXPECT_EQ(eventCount("add_ttcmode"), c.press && c.modeAfter ? 1 : 0);
        if (c.modeAfter) {
            EXPECT_TRUE(defaults().boolForKey(enableCDNumberKey));
        }
        EXPECT_EQ(driver.visibleViewController(), settings_.get());
    }

    // Off again: at once, without asking.
    ASSERT_TRUE(driver.toggle("Trying to Conceive Mode"));
    // This part carries on from the last case of the table, which leaves the mode on. A case added
    // after it that ends with the mode off would turn this toggle into another attempt to switch
    // on.
    EXPECT_EQ(driver.alert(), nullptr);
    EXPECT_FALSE(MNTtcService::sharedService().enabledTTCMode());
    EXPECT_EQ(MNTtcService::sharedService().activeUpdater(), nullptr);
    EXPECT_FALSE(switchAt(0, 0)->isOn());
}

TEST_F(TtcSettingsScreensTest, SignInLeadsToTheSignInScreenOrBack) {
    // Being logged out is what makes the toggle raise the alert with the "Sign in" button, in both
    // halves of the test.
    MNAccountService::sharedService().setAccountStatusForTesting(MNAccountStatusLoggedOut);
    // From the settings list: the TTC screen gives way to the sign-in screen.
    auto list = std::make_shared<SettingsViewController>();
    show(list);
    ASSERT_TRUE(driver.tap("Trying to Conceive"));
    ASSERT_NE(dynamic_cast<TTCSettingsTableViewController*>(driver.visibleViewController()), nullptr);
    ASSERT_TRUE(driver.toggle("Trying to Conceive Mode"));
    ASSERT_TRUE(driver.pressAlertButton("Sign in"));
    driver.settle();
    EXPECT_NE(dynamic_cast<MNSettingsAccountSetupTableViewController*>(driver.visibleViewController()), nullptr)
        << driver.dump();
    // Two controllers, the list and the sign-in screen, show that the TTC screen was replaced. Had
    // the sign-in screen been pushed on top of it, there would be three.
    ASSERT_EQ(nav_->viewControllers().size(), 2u);
    EXPECT_EQ(nav_->viewControllers()[0].get(), list.get());

    // Without a delegate the screen only goes back.
    auto root = std::make_shared<ui::TableViewController>(ui::TableViewStyle::Grouped);
    show(root);
    settings_ = std::make_shared<TTCSettingsTableViewController>();
    // The screen is pushed by hand instead of through the settings list, so nothing has given it a
    // delegate. The plain root below it gives it somewhere to go back to.
    nav_->pushViewController(settings_, false);
    driver.settle();
    ASSERT_TRUE(driver.toggle("Trying to Conceive Mode"));
    ASSERT_TRUE(driver.pressAlertButton("Sign in"));
    driver.settle();
    EXPECT_EQ(driver.visibleViewController(), root.get());
    // Going to sign in is no consent to the mode, so it has to be off still.
    EXPECT_FALSE(MNTtcService::sharedService().enabledTTCMode());
}

// ---- The rows ----------------------------------------------------------------------------------

TEST_F(TtcSettingsScreensTest, RowsShowTheSettingsAndFollowThePushedScreens) {
    auto& screen = openSettings();
    EXPECT_EQ(screen.title(), "Trying to Conceive");
    EXPECT_EQ(driver.table()->numberOfRows(0), 2);
    EXPECT_EQ(driver.table()->numberOfRows(1), 5);
    EXPECT_EQ(driver.table()->backgroundColor(), ui::Color::rgb(239, 239, 244));
    EXPECT_TRUE(shows("Label \"Turn on Trying to Conceive Mode to activate special features like daily tips and "
                      "advanced BBT charts to help you get pregnant.\""))
        << driver.dump();
    EXPECT_EQ(screen.headerView().textLabel().font(), ui::Font::systemFont(15));
    // The tags tell the two switches of the screen apart: 300 for the mode, 301 for the homepage
    // tips.
    EXPECT_EQ(switchAt(0, 0)->tag(), 300);
    EXPECT_EQ(switchAt(1, 4)->tag(), 301);
    EXPECT_TRUE(switchAt(1, 4)->isOn()); // registered default

    // Summary of the methods: the registered ones, then none.
    EXPECT_EQ(detail(1, 0), "BBT, Cervix, OPK");
    // An explicit false is stored for each method, because removing a key would let its registered
    // default show through again.
    for (const auto& key : TTCMethods::defaultMethods().allKeys()) defaults().setBool(key, false);
    // The defaults were changed behind the screen's back, so the table is made to ask for its rows
    // again before the summary is read.
    driver.table()->reloadData();
    EXPECT_EQ(detail(1, 0), "");

    // Values changed elsewhere show when the screen shows again.
    EXPECT_EQ(detail(1, 1), "Off");
    // The setting is recorded through the service while the settings screen is open. Row 1 is read
    // again only after another screen has been pushed and popped.
    NotificationInfo medicine = service().defaultNotificationInfoForFertilityMedicine();
    medicine[remindertest::ni::Enabled] = true;
    ASSERT_TRUE(service().recordNotificationWithTypeWithNotificationInfo(medicine));
    ASSERT_TRUE(driver.tap("Predict Periods Using Luteal Length"));
    ASSERT_TRUE(driver.toggle("Predict Periods Using Luteal Length"));
    // Coming back is the step under test: it has to refresh row 1, changed through the service, as
    // well as row 3, changed on the pushed screen.
    ASSERT_TRUE(driver.back());
    EXPECT_EQ(detail(1, 1), "On");
    EXPECT_EQ(detail(1, 3), "On");

    ASSERT_TRUE(driver.toggle("Homepage Tips"));
    EXPECT_FALSE(defaults().boolForKey(TTCHomePageTipsKey));
    // boolForKey also gives false for a missing value, so this second check proves that the false
    // was really stored over the default of on.
    EXPECT_FALSE(defaults().objectForKey(TTCHomePageTipsKey).is_null());

    // Every row of section 1 opens its screen whatever the mode is.
    ASSERT_TRUE(driver.tap("About TTC Mode"));
    EXPECT_NE(dynamic_cast<TTCLearnMoreViewController*>(driver.visibleViewController()), nullptr);
    ASSERT_TRUE(driver.back());
    ASSERT_TRUE(driver.tap("TTC Method"));
    EXPECT_NE(dynamic_cast<TTCMethodsTableViewController*>(driver.visibleViewController()), nullptr);
    ASSERT_TRUE(driver.back());
    // After coming back no row may stay highlighted.
    EXPECT_FALSE(driver.table()->indexPathForSelectedRow());
}

TEST_F(TtcSettingsScreensTest, TheLutealRowNarrowsOnNarrowScreensAndDoneFinishes) {
    struct Case {
        double width;
        double points;
    } cases[] = {{320, 14}, {375, 17}};
    for (const auto& c : cases) {
        // The size is set before the screen is made, so the rows are laid out for the width of the
        // case: 14 points at 320 and the normal 17 at 375.
        ui::Screen::setSize({c.width, 568});
        openSettings();
        auto cell = driver.table()->cellForRow({1, 3});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->font().pointSize(), c.points) << c.width;
        // The same cell reused for another row goes back to the normal size.
        EXPECT_EQ(driver.table()->cellForRow({1, 2})->textLabel()->font().pointSize(), 17);
    }

    // Shown modally: "Done" tells the delegate, or closes the screen without one.
    struct Delegate : TTCSettingsTableViewControllerDelegate {
        int finished = 0;
        void ttcSettingsTableViewControllerDidFinish(TTCSettingsTableViewController&) override { ++finished; }
    };
    auto delegate = std::make_shared<Delegate>();
    settings_ = std::make_shared<TTCSettingsTableViewController>();
    // Set before the screen is shown, since the "Done" button tapped below belongs to the modal
    // form.
    settings_->setIsPresented(true);
    settings_->setDelegate(delegate.get());
    show(settings_);
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(delegate->finished, 1);
}

// ---- Methods -----------------------------------------------------------------------------------

TEST_F(TtcSettingsScreensTest, MethodListShowsEveryMethodAndItsSwitch) {
    openSettings();
    ASSERT_TRUE(driver.tap("TTC Method"));
    auto* list = dynamic_cast<TTCMethodsTableViewController*>(driver.visibleViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "TTC Method");
    EXPECT_TRUE(shows("Header \"Choose Your Preferred TTC Method\"")) << driver.dump();
    const auto& all = TTCMethods::defaultMethods().all();
    // Pins the number of methods, as the loop takes its expected titles and states from the same
    // registry and could not notice a missing one. It also keeps the indexing of rows 0 to 9
    // within the list.
    ASSERT_EQ(all.size(), 10u);
    ASSERT_EQ(driver.table()->numberOfRows(0), 10);
    for (int row = 0; row < 10; ++row) {
        auto cell = driver.table()->cellForRow({0, row});
        EXPECT_EQ(cell->textLabel()->text(), all[static_cast<size_t>(row)].title);
        // The registry's default is the right expectation only while no method key has been
        // stored, so this loop has to run before the toggle further down.
        const bool on = all[static_cast<size_t>(row)].enabledByDefault;
        EXPECT_EQ(cell->detailTextLabel()->text(), on ? "On" : "Off") << row;
        EXPECT_EQ(cell->detailTextLabel()->textColor(), on ? ui::Color::rgb(0, 122, 255) : ui::Color::lightGray());
    }

    ASSERT_TRUE(driver.tap("Fertility Monitor"));
    auto* method = dynamic_cast<TTCMethodSettingTableViewController*>(driver.visibleViewController());
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->title(), "Fertility Monitor");
    EXPECT_EQ(method->methodKey(), TTCMethods::defaultMethods().methodFor("fm")->key);
    ASSERT_TRUE(driver.toggle("Fertility Monitor"));
    // The method starts off, so one toggle has to store true, under the key that the screen itself
    // reports.
    EXPECT_TRUE(defaults().boolForKey(method->methodKey()));
    // The description under the switch: 20 from the left, the text's measured height plus 1.
    const double W = driver.table()->bounds().width;
    auto label = method->methodDescriptionLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), method->methodDescription());
    // The label leaves 20 points on both sides, so a table 375 wide gives a text width of 335. The
    // height is measured at that same width, as the line breaks depend on it.
    EXPECT_EQ(label->frame(), (ui::Rect{20, 0, W - 40,
                                        TextSizeForLinkLabel(label->text(), ui::Font::systemFont(15), 1000, W - 40).height + 1}));
    // The label starts at 0, so the footer is exactly as high as the label, with no space added
    // below.
    EXPECT_EQ(method->footerView()->frame().height, label->frame().maxY());
    EXPECT_EQ(label->textColor(), ui::Color::gray());
    ASSERT_TRUE(driver.back());
    // Row 3 is the Fertility Monitor. It showed "Off" in the loop above, so "On" proves that the
    // list is refreshed on return.
    auto cell = driver.table()->cellForRow({0, 3});
    EXPECT_EQ(cell->detailTextLabel()->text(), "On");
    EXPECT_EQ(cell->detailTextLabel()->textColor(), ui::Color::rgb(0, 122, 255));
}

TEST_F(TtcSettingsScreensTest, AnAddressInADescriptionOpensTheBrowser) {
    const std::filesystem::path file = folder_.path() / "methods.plist";
    {
        // The inner block closes the stream, so the whole plist is on disk before the registry
        // below reads it.
        std::ofstream out(file);
        out << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array>
            <dict><key>id</key><string>x</string><key>key</key><string>XTTCMethodKey</string>
            <key>title</key><string>Plain</string><key>description</key><string>No address here.</string></dict>
            <dict><key>id</key><string>y</string><key>key</key><string>YTTCMethodKey</string>
            <key>title</key><string>Linked</string>
            <key>description</key><string>Read more at https://example.invalid/fern today.</string></dict>
            </array></plist>)";
    }
    TTCMethods registry(file);
    auto list = std::make_shared<TTCMethodsTableViewController>();
    list->setMethods(&registry);
    show(list);
    ASSERT_EQ(driver.table()->numberOfRows(0), 2);

    ASSERT_TRUE(driver.tap("Plain"));
    auto* plain = dynamic_cast<TTCMethodSettingTableViewController*>(driver.visibleViewController());
    ASSERT_NE(plain, nullptr);
    // The counterpart of the linked case: text without an address must yield no links at all.
    EXPECT_TRUE(plain->methodDescriptionLabel()->allLinks().empty());
    ASSERT_TRUE(driver.back());

    ASSERT_TRUE(driver.tap("Linked"));
    auto* linked = dynamic_cast<TTCMethodSettingTableViewController*>(driver.visibleViewController());
    ASSERT_NE(linked, nullptr);
    auto targets = linked->methodDescriptionLabel()->links();
    ASSERT_EQ(targets.size(), 1u);
    // The address ends at the space, so " today." is not part of the link.
    EXPECT_EQ(targets[0].url, "https://example.invalid/fern");
    // The rectangle is in the label's own coordinates. Its centre is converted with a null target,
    // as tapAt needs a point outside the label's system, so the tap lands on the address and not
    // just somewhere in the text.
    const ui::Rect r = targets[0].rect;
    ASSERT_TRUE(driver.tapAt(linked->methodDescriptionLabel()->convert(ui::Point{r.midX(), r.midY()}, nullptr)));
    driver.settle();
    auto* page = dynamic_cast<QVBlogViewController*>(driver.visibleViewController());
    ASSERT_NE(page, nullptr) << driver.dump();
    EXPECT_EQ(page->URLString(), "https://example.invalid/fern");
    EXPECT_EQ(page->title(), "https://example.invalid/fern");
}

// A method switched off through its screen takes its reminder with it; on again, nothing is
// scheduled until its reminder is set again.
TEST_F(TtcSettingsScreensTest, SwitchingAMethodOffEndsItsReminder) {
    scheduleBBTReminder();
    // Makes sure there is a reminder to lose; without this the later count of 0 would prove
    // nothing.
    ASSERT_EQ(pendingWithKey("bbt"), 1) << pendingList();
    ASSERT_TRUE(service().notificationEnabledForTTCMethodWithID("bbt"));

    show(std::make_shared<TTCMethodsTableViewController>());
    ASSERT_TRUE(driver.tap("Basal Body Temperature"));
    ASSERT_TRUE(driver.toggle("Basal Body Temperature"));
    driver.settle();
    EXPECT_EQ(pendingWithKey("bbt"), 0) << pendingList();
    // The reminder's own setting has to go off too, not just the pending request, or the next
    // rescheduling could bring it back.
    EXPECT_FALSE(service().notificationEnabledForTTCMethodWithID("bbt"));
    auto row = DBInfo::infoForKey("BBTTTCMethodKey");
    ASSERT_TRUE(row.has_value());
    // The method's state is kept twice, as text in the database row and as a flag in the defaults.
    // Both have to follow the switch.
    EXPECT_EQ(row->value(), "0");
    EXPECT_FALSE(defaults().boolForKey("BBTTTCMethodKey"));

    ASSERT_TRUE(driver.toggle("Basal Body Temperature"));
    driver.settle();
    EXPECT_EQ(DBInfo::infoForKey("BBTTTCMethodKey")->value(), "1");
    // The method is on again, but its reminder was switched off with it and stays off, so the
    // count remains 0.
    EXPECT_EQ(pendingWithKey("bbt"), 0) << pendingList();
    ASSERT_TRUE(driver.back());
    EXPECT_EQ(driver.table()->cellForRow({0, 0})->detailTextLabel()->text(), "On");
}

// ---- Luteal length -----------------------------------------------------------------------------

TEST_F(TtcSettingsScreensTest, LutealSwitchStoresTheSettingOfTheModeAndPredictsAgain) {
    // A companion keeps the partner's copy out of the rows of the shown data, which a restore
    // replaces.
    struct Case {
        // The fields are the mode, the key the switch must write in that mode, whether an upload
        // is asked for (1) or not (0), and whether a database row appears.
        MNApplicationMode mode;
        const char* key;
        int uploads;
        bool row;
    } cases[] = {
        {MNApplicationModeStandard, TTCPredictUsingLutealKey, 0, true},
        {MNApplicationModeSharing, TTCPredictUsingLutealKey, 1, true},
        {MNApplicationModeCompanion, CompanionTTCPredictUsingLutealKey, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The mode is set before the screen is made, because it decides which of the two keys the
        // switch reads and writes.
        MNApplicationConfiguration::setMode(c.mode);
        // Both keys are cleared for each case, since the standard and sharing cases share one
        // setting key and the switch has to start off each time.
        defaults().removeObjectForKey(uploadDataRequestCountKey);
        defaults().removeObjectForKey(c.key);
        int posted = 0;
        // The observer adds to a counter local to this pass, and it is registered before the
        // toggle so that the notification is not missed.
        auto token = foundation::NotificationCenter::defaultCenter().addObserver(
            MNNextCycleChangedNotification, [&](const foundation::Notification&) { ++posted; });
        auto screen = std::make_shared<TTCPredictUsingLutealLengthTableViewController>();
        show(screen);
        EXPECT_EQ(screen->title(), "");
        ASSERT_TRUE(switchAt(0, 0));
        EXPECT_FALSE(switchAt(0, 0)->isOn());
        ASSERT_TRUE(driver.toggle("Predict Periods Using Luteal Length"));
        driver.settle();
        EXPECT_TRUE(defaults().boolForKey(c.key));
        auto row = DBInfo::infoForKey(c.key);
        // Also asserts that the row is absent for a companion, and guards the use of the row just
        // below.
        ASSERT_EQ(row.has_value(), c.row);
        if (c.row) {
            EXPECT_EQ(row->value(), "1");
            // Exactly one notification is expected: a second would mean that the prediction was
            // announced twice for one toggle.
            EXPECT_EQ(posted, 1);
        }
        // Compares yes with yes and no with no: with uploads at 1 any count from 1 up passes, with
        // uploads at 0 the count must still be 0.
        EXPECT_EQ(defaults().integerForKey(uploadDataRequestCountKey) >= 1, c.uploads == 1);
        // The service is asked while the mode of the case is still set, so for a companion this
        // covers the companion's key.
        EXPECT_TRUE(MNTtcService::sharedService().ttcPredictPeriodsUsingLutealLengthEnabledSettingValue());
    }
    // The last case leaves companion mode set, and the mode is shared by the whole process.
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
}

TEST_F(TtcSettingsScreensTest, LutealFooterExplainsInThreeParagraphs) {
    auto screen = std::make_shared<TTCPredictUsingLutealLengthTableViewController>();
    show(screen);
    auto label = screen->explanationFooterLabel();
    ASSERT_TRUE(label);
    const std::string& text = label->text();
    std::vector<std::string> paragraphs;
    // Splits the text at blank lines. "a\n\nb" gives "a" with end at 1, moves start to 3, finds no
    // further break and adds "b". In that last pass end is npos, and substr cuts the oversized
    // length down to the rest of the text, so the final paragraph is added before the loop stops.
    for (size_t start = 0;;) {
        const size_t end = text.find("\n\n", start);
        paragraphs.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    ASSERT_EQ(paragraphs.size(), 3u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the paragraph begins with these words.
    EXPECT_EQ(paragraphs[0].rfind("Menolia normally predicts your next period start date", 0), 0u);
    EXPECT_EQ(paragraphs[1].rfind("Predict Periods Using Luteal Length overrides", 0), 0u);
    // The apostrophe is the curly one, so text with a straight apostrophe would not match.
    EXPECT_NE(paragraphs[1].find("you\u2019ve ovulated"), std::string::npos);
    EXPECT_EQ(paragraphs[2].rfind("By default, Menolia sets your luteal length as 14 days.", 0), 0u);
    const double W = driver.table()->bounds().width;
    // Unlike the description on a method's screen, this label gets the measured height without an
    // extra point.
    EXPECT_EQ(label->frame(), (ui::Rect{20, 0, W - 40, TextSizeForLabel(text, ui::Font::systemFont(15), 1000, W - 40).height}));
    // Compares the pointers, so the table must hold the very view that the screen reports as its
    // footer.
    EXPECT_EQ(driver.table()->tableFooterView().get(), screen->footerView().get());
    EXPECT_EQ(screen->footerView()->frame().height, label->frame().maxY());
    // The frame check measures with the same function as its expectation, so a measurement that
    // came out as 0 would pass there. This lower bound catches it.
    EXPECT_GT(label->frame().height, 200);
}

} // namespace
