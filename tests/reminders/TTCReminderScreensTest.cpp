// The TTC reminder list, the settings of one TTC reminder and the intimacy reminder screen.
#include "fertility/TTCSettingsTableViewController.h"
#include "model/SettingKeys.h"
#include "model/TTCMethods.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "reminders/TTCIntimateDaysAlertViewController.h"
#include "reminders/TTCNotificationSettingsViewController.h"
#include "reminders/TTCNotificationsTableViewController.h"
#include "views/MNValuePickerView.h"
#include "platform/foundation/Locale.h"
#include "tests/reminders/ReminderScreenFixture.h"

namespace remindertest {
namespace {

// The settings screen and the intimacy screen both refuse with this text. The tests reach the
// limit by charging the budget beforehand: nine sevens and a one make 64, and 58 leaves too little
// room for the seven intimacy notifications, as 58 + 7 = 65.
constexpr const char* kTtcLimitMessage =
    "You have used up your allotment of 64 notifications. To turn on this alert, please turn off a different alert.";

// Works the TTC reminder screens as a user would, tapping rows, picking values and pressing Save,
// and then compares what the rows show, what the reminder's record holds and which requests are
// pending. A settings screen edits its own info; the record and the requests change when Save
// hands that info to the service, which can refuse it for lack of budget. With the two periods
// added, on 1 February and 1 March 2019, the current cycle began on 1 March and the average is 28
// days.
class TTCReminderScreensTest : public ReminderScreenTest {
protected:
    void SetUp() override {
        ReminderScreenTest::SetUp();
        // Only the methods a test switches on.
        for (const auto& key : TTCMethods::defaultMethods().allKeys()) defaults().setBool(key, false);
    }
    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
    // The id must be one of the default methods, as the result is dereferenced unchecked.
    static const TTCMethod& method(const std::string& id) { return *TTCMethods::defaultMethods().methodFor(id); }

    // Makes a new controller each time, because a list reads the switched-on methods once and
    // keeps them.
    void openList() {
        list_ = std::make_shared<TTCNotificationsTableViewController>();
        show(list_);
    }
    TTCNotificationSettingsViewController* settings() const {
        return dynamic_cast<TTCNotificationSettingsViewController*>(driver.visibleViewController());
    }
    // The settings screen of a kind (2 with a method id, 3 or 4) on its own.
    TTCNotificationSettingsViewController& openSettings(std::uint64_t kind, const std::string& methodID = "") {
        auto screen = std::make_shared<TTCNotificationSettingsViewController>();
        // Kind and method are set before the screen is shown, so that it loads with them.
        screen->setNotificationType(kind);
        if (kind == 2) screen->setTtcMethod(method(methodID));
        show(screen);
        // The caller gets a reference without ownership. It holds as long as the shown screen is
        // kept, so it has to be used before the next screen is opened.
        return *screen;
    }
    bool saveEnabled() const {
        auto* screen = driver.visibleViewController();
        return screen && screen->navigationItem().rightBarButtonItem()->isEnabled();
    }
    std::string detail(int section, int row) const {
        auto cell = driver.table()->cellForRow({section, row});
        // "(none)" marks a missing cell or label and so differs from an empty text, which a
        // one-time reminder without a moment really shows.
        return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : "(none)";
    }
    std::vector<std::string> details(int section) const {
        std::vector<std::string> texts;
        for (int row = 0; row < driver.table()->numberOfRows(section); ++row) texts.push_back(detail(section, row));
        return texts;
    }
    // Reads the control in the first row's accessory view; a missing cell or switch reads as off.
    bool switchOn() const {
        auto cell = driver.table()->cellForRow({0, 0});
        auto control = cell ? std::dynamic_pointer_cast<ui::Switch>(cell->accessoryView()) : nullptr;
        return control && control->isOn();
    }

    std::shared_ptr<TTCNotificationsTableViewController> list_;
};

// ---- The list ----------------------------------------------------------------------------------

TEST_F(TTCReminderScreensTest, ListShowsTheSwitchedOnMethodsAndTheirStates) {
    openList();
    EXPECT_EQ(list_->title(), "TTC Notifications");
    // The first section holds the methods switched on in the settings, none as yet; the second has
    // its two rows regardless of them.
    EXPECT_EQ(driver.table()->numberOfRows(0), 0);
    EXPECT_TRUE(shows("Header \"TTC Alerts\"")) << driver.dump();
    EXPECT_TRUE(shows("Cell [1,0] \"Pregnancy Test Alert\" detail=\"Off\" >")) << driver.dump();
    EXPECT_TRUE(shows("Cell [1,1] \"Fertility Medicine Alert\" detail=\"Off\" >")) << driver.dump();

    defaults().setBool("BBTTTCMethodKey", true);
    openList();
    ASSERT_TRUE(shows("Cell [0,0] \"Basal Body Temperature Alert\" detail=\"Off\" >")) << driver.dump();
    EXPECT_EQ(driver.table()->cellForRow({0, 0})->detailTextLabel()->textColor(), ui::Color::lightGray());

    // The method list is read once per screen.
    defaults().setBool("OPKTTCMethodKey", true);
    ASSERT_TRUE(driver.tap("Basal Body Temperature Alert"));
    ASSERT_TRUE(driver.toggle("Basal Body Temperature Alert"));
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(driver.visibleViewController(), list_.get());
    EXPECT_TRUE(shows("Cell [0,0] \"Basal Body Temperature Alert\" detail=\"On\" >")) << driver.dump();
    EXPECT_EQ(driver.table()->cellForRow({0, 0})->detailTextLabel()->textColor(), ui::Color::rgb(0, 122, 255));
    // The ovulation test was switched on while the list was open, and the list still has its one
    // row.
    EXPECT_EQ(driver.table()->numberOfRows(0), 1);

    // A record that exists but is off.
    ASSERT_TRUE(driver.tap("Basal Body Temperature Alert"));
    ASSERT_TRUE(driver.toggle("Basal Body Temperature Alert"));
    ASSERT_TRUE(driver.tap("Save"));
    // Saving in the off state keeps the record, so the list has to look at its enabled state and
    // not just at its existence.
    ASSERT_TRUE(MNNotification::notificationWithType(2, "bbt"));
    EXPECT_TRUE(shows("Cell [0,0] \"Basal Body Temperature Alert\" detail=\"Off\" >")) << driver.dump();
}

TEST_F(TTCReminderScreensTest, TheTTCSettingsRowsShowTheStatesAndOpenTheScreens) {
    auto ttc = std::make_shared<TTCSettingsTableViewController>();
    show(ttc);
    EXPECT_TRUE(shows("Cell [1,1] \"TTC Notifications\" detail=\"Off\" >")) << driver.dump();
    EXPECT_TRUE(shows("Cell [1,2] \"Intimate Days Alert\" detail=\"Off\" >")) << driver.dump();
    ASSERT_TRUE(driver.tap("Intimate Days Alert"));
    ASSERT_TRUE(driver.toggle("Intimacy Alert"));
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_TRUE(shows("Cell [1,2] \"Intimate Days Alert\" detail=\"On\" >")) << driver.dump();
    ASSERT_TRUE(driver.tap("TTC Notifications"));
    ASSERT_TRUE(driver.tap("Pregnancy Test Alert"));
    ASSERT_TRUE(driver.toggle("Pregnancy Test Alert"));
    ASSERT_TRUE(driver.tap("Save"));
    // Save leads back to the list, which lies on top of the TTC settings, hence the extra step
    // back. The settings screen is the one opened at the start, so its row must have been brought
    // up to date on the return.
    ASSERT_TRUE(driver.back());
    EXPECT_TRUE(shows("Cell [1,1] \"TTC Notifications\" detail=\"On\" >")) << driver.dump();
}

// ---- The settings screen -----------------------------------------------------------------------

TEST_F(TTCReminderScreensTest, EachKindOpensOffAndShowsItsDefaultsWhenSwitchedOn) {
    addTwoStarts();
    // Kind 2 needs a method id, the others take none. The values are the rows of the second
    // section from top to bottom, for the daily reminders start day, end day and time.
    struct Case {
        std::uint64_t kind;
        const char* method;
        const char* row; // the switch row's text
        std::vector<std::string> values;
        // False for the one-time reminder alone: it has no default moment, so its row is empty and
        // there is nothing to save yet.
        bool canSave;
    };
    const Case cases[] = {
        {4, "", "Fertility Medicine Alert", {"Cycle Day 6", "Cycle Day 10", "7:00 AM"}, true},
        {2, "bbt", "Basal Body Temperature Alert", {"Cycle Day 6", "Until Ovulation Confirmed", "7:00 AM"}, true},
        {2, "opk", "Ovulation Test Alert", {"Cycle Day 6", "Until Ovulation Confirmed", "7:00 AM"}, true},
        {3, "", "Pregnancy Test Alert", {"9 Days Past Ovulation", "7:00 AM"}, true},
        {2, "ai", "Artificial Insemination Alert", {""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        openSettings(c.kind, c.method);
        // Switched off, the screen is the switch section alone; the value rows come and go with
        // the switch.
        EXPECT_EQ(driver.table()->numberOfSections(), 1);
        EXPECT_FALSE(switchOn());
        ASSERT_TRUE(driver.toggle(c.row));
        ASSERT_EQ(driver.table()->numberOfSections(), 2);
        EXPECT_TRUE(shows("Header \"Choose alert settings\""));
        EXPECT_EQ(details(1), c.values);
        EXPECT_EQ(saveEnabled(), c.canSave);
        EXPECT_TRUE(pending().empty()) << "nothing is stored before Save";
    }
}

TEST_F(TTCReminderScreensTest, TheDayListsFollowTheCycleAndTheStoredDays) {
    struct Case {
        const char* name;
        bool periods;          // starts on 1 Feb and 1 Mar: an average of 28
        std::int64_t endDay;   // stored; 0 for no record
        int days;              // cycle days offered
    };
    const Case cases[] = {{"average", true, 0, 28}, {"stored end day", true, 35, 35}, {"default cycle", false, 0, 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MNDataStore::resetForTesting();
        service().resetForTesting();
        openStore();
        EXPECT_TRUE(MNNotification::database()->executeUpdate("DELETE FROM notifications"));
        EXPECT_TRUE(MNNotification::database()->executeUpdate("DELETE FROM periods"));
        // The periods were deleted in the database without the store taking part, so it has to
        // read them again before the case adds its own.
        store().updateData();
        if (c.periods) addTwoStarts();
        if (c.endDay) {
            NotificationInfo info = service().defaultNotificationInfoForFertilityMedicine();
            info[ni::Enabled] = true;
            // With an average of 28, a stored end day of 35 would have no entry, so the lists are
            // expected to grow to 35.
            info[ni::EndDay] = c.endDay;
            ASSERT_EQ(service().scheduleNotificationWithInfo(info), MNScheduleAccepted);
        }
        auto& screen = openSettings(4);
        ASSERT_EQ(screen.alertStartDays().size(), static_cast<size_t>(c.days));
        EXPECT_EQ(screen.alertStartDays().back(), "Cycle Day " + std::to_string(c.days));
        // Two entries follow the numbered days: "Until Ovulation Confirmed" and, at the very end,
        // "Last Day of Cycle". For 28 days that makes 30 entries, with "Cycle Day 28" at index 27.
        EXPECT_EQ(screen.alertEndDays().size(), static_cast<size_t>(c.days + 2));
        EXPECT_EQ(screen.alertEndDays()[static_cast<size_t>(c.days) - 1], "Cycle Day " + std::to_string(c.days));
    }
    // The default cycle setting counts one less than the days it stands for: it is 27 here, and 28
    // days are offered in the case without periods.
    EXPECT_EQ(defaults().integerForKey(DefaultCycleKey), 27);
}

TEST_F(TTCReminderScreensTest, ChosenEntriesAreStoredAsTheirDays) {
    addTwoStarts();
    defaults().setBool("BBTTTCMethodKey", true);
    openSettings(2, "bbt");
    ASSERT_TRUE(driver.toggle("Basal Body Temperature Alert"));
    ASSERT_TRUE(driver.tap("Alert End Day"));
    // The two entries after the numbered days are stored as negative numbers: this one as -1,
    // "Until Ovulation Confirmed" as -2.
    ASSERT_TRUE(driver.pick(0, "Last Day of Cycle"));
    ASSERT_TRUE(driver.tap("Done"));
    // An end before the start is kept as chosen.
    ASSERT_TRUE(driver.tap("Alert Start Day"));
    ASSERT_TRUE(driver.pick(0, "Cycle Day 12"));
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(driver.tap("Daily Alert Time"));
    ASSERT_TRUE(driver.pickTime(6, 45));
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(details(1), (std::vector<std::string>{"Cycle Day 12", "Last Day of Cycle", "6:45 AM"}));
    ASSERT_TRUE(driver.tap("Save"));
    auto record = MNNotification::notificationWithType(2, "bbt");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->startDay(), 12);
    EXPECT_EQ(record->endDay(), -1);
    // The time is kept as one number, hhmmss: 6 * 10000 + 45 * 100 = 64500.
    EXPECT_EQ(record->hhmmss(), 64500);
    EXPECT_TRUE(record->enabled());

    // The end list's second to last entry and the pregnancy test's days.
    auto& again = openSettings(2, "bbt");
    ASSERT_TRUE(driver.tap("Alert End Day"));
    ASSERT_TRUE(driver.pick(0, "Until Ovulation Confirmed"));
    EXPECT_EQ(ni::integer(again.notificationInfo(), ni::EndDay), -2);
    auto& pregnancy = openSettings(3);
    // One entry for each day from 1 to 15, so day 9, the default, sits at index 8.
    EXPECT_EQ(pregnancy.alertDaysPastOvulation().size(), 15u);
    EXPECT_EQ(pregnancy.alertDaysPastOvulation().front(), "1 Day Past Ovulation");
}

TEST_F(TTCReminderScreensTest, ADamagedStoredValueShowsTheNearestEntry) {
    addTwoStarts();
    struct Case {
        std::uint64_t kind;
        const char* key;
        std::int64_t value;
        // The row within the second section: the pregnancy test has its days in row 0, fertility
        // medicine its start day in row 0 and its end day in row 1.
        int row;
        const char* shown;
    };
    // Values off the list go to the closest entry. A start day below 1 becomes day 1, and 40 days
    // past ovulation become 15. In the end list -2 and -1 are entries of their own, so -7 lands on
    // -2, "Until Ovulation Confirmed", while 0 goes up to day 1 and not down to -1.
    const Case cases[] = {
        {4, ni::StartDay, 0, 0, "Cycle Day 1"},          {4, ni::StartDay, -4, 0, "Cycle Day 1"},
        {4, ni::EndDay, -7, 1, "Until Ovulation Confirmed"}, {4, ni::EndDay, 0, 1, "Cycle Day 1"},
        {3, ni::DaysPastOvulation, 0, 0, "1 Day Past Ovulation"}, {3, ni::DaysPastOvulation, 40, 0, "15 Days Past Ovulation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        NotificationInfo info = c.kind == 4 ? service().defaultNotificationInfoForFertilityMedicine()
                                            : service().defaultNotificationInfoForPregnancyTest();
        info[ni::Enabled] = true;
        // The service is given ordinary values first, so that there is a record for the update to
        // damage.
        ASSERT_EQ(service().scheduleNotificationWithInfo(info), MNScheduleAccepted);
        // The pregnancy test keeps its days past ovulation as its start day.
        const char* column = c.key == std::string(ni::EndDay) ? "end_day" : "start_day";
        // Written past the service, as only a damaged record holds such a value.
        ASSERT_TRUE(MNNotification::database()->executeUpdate("UPDATE notifications SET " + std::string(column) + " = ? WHERE type = ?",
                                                              {c.value, static_cast<std::int64_t>(c.kind)}));
        auto& screen = openSettings(c.kind);
        // The damaged value stays in the info as it was read; the nearest entry is a matter of
        // display.
        ASSERT_EQ(ni::integer(screen.notificationInfo(), c.key), c.value);
        EXPECT_EQ(detail(1, c.row), c.shown);
        ASSERT_TRUE(driver.tapRow(1, c.row));
        auto panel = driver.first<MNValuePickerView>();
        ASSERT_TRUE(panel);
        // The picker must open on the entry the row shows, so both have to settle on the same
        // nearest one.
        EXPECT_EQ(panel->pickerView().titleForRow(panel->pickerView().selectedRow(0), 0), c.shown);
        ASSERT_TRUE(driver.tap("Done"));
    }
}

TEST_F(TTCReminderScreensTest, AOneTimeReminderNeedsAMomentFromNowOn) {
    addTwoStarts();
    defaults().setBool("AITTCMethodKey", true);
    openSettings(2, "ai");
    ASSERT_TRUE(driver.toggle("Artificial Insemination Alert"));
    EXPECT_FALSE(saveEnabled());
    // Taken before the tap, because the row proposes a moment one hour after it is tapped. The
    // second of tolerance covers the time that passes in between.
    const foundation::Date tapped = foundation::Clock::now();
    ASSERT_TRUE(driver.tap("Alert Day and Time"));
    const auto date = ni::date(settings()->notificationInfo(), ni::Date);
    ASSERT_TRUE(date);
    EXPECT_NEAR(date->timeIntervalSince(tapped), 3600, 1);
    // Opening the row is enough to make Save possible: the proposed moment is already in the info.
    EXPECT_TRUE(saveEnabled());
    auto picker = driver.first<ui::DatePicker>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->datePickerMode(), ui::DatePickerMode::DateAndTime);
    ASSERT_TRUE(picker->minimumDate());
    EXPECT_NEAR(picker->minimumDate()->timeIntervalSince(tapped), 0, 1) << "nothing before now";
    EXPECT_TRUE(settings()->tableView().isUserInteractionEnabled());
    ASSERT_TRUE(driver.pickDateAndTime(2019, 3, 20, 8, 30));
    EXPECT_EQ(detail(1, 0), "3/20/19, 8:30 AM");
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(pendingTimes(pending()), std::vector<std::string>{"2019-03-20 08:30"});

    // Once that moment has passed the reminder opens without one, also to be switched off.
    foundation::Clock::setWall(LocalDate(2019, 3, 21, 9, 0));
    openSettings(2, "ai");
    EXPECT_TRUE(switchOn());
    // The stored moment, 20 March at 8:30, is a day old by now. The switch still shows on, but the
    // row is empty and Save waits for a new moment.
    EXPECT_EQ(detail(1, 0), "");
    EXPECT_FALSE(saveEnabled());
    ASSERT_TRUE(driver.toggle("Artificial Insemination Alert"));
    EXPECT_FALSE(saveEnabled());
}

// Every value of the settings rows is read whole, the end day "Until Ovulation Confirmed" too,
// in English and in German.
TEST_F(TTCReminderScreensTest, EveryValueIsReadWhole) {
    addTwoStarts();
    defaults().setBool("AITTCMethodKey", true);
    struct Case {
        std::uint64_t kind;
        const char* method;
        const char* row;
    };
    const Case cases[] = {
        {2, "bbt", "Basal Body Temperature Alert"},
        {4, "", "Fertility Medicine Alert"},
        {3, "", "Pregnancy Test Alert"},
        {2, "ai", "Artificial Insemination Alert"},
    };
    for (const char* locale : {"en_US", "de_DE"}) {
        foundation::Locale::setCurrentIdentifier(locale);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.row);
            openSettings(c.kind, c.method);
            ASSERT_TRUE(driver.toggle(c.row));
            // This row is empty until it has been tapped; the tap puts in a moment and so gives
            // the loop below a text to measure.
            if (c.kind == 2 && std::string(c.method) == "ai") {
                ASSERT_TRUE(driver.tap("Alert Day and Time"));
            }
            for (int row = 0; row < driver.table()->numberOfRows(1); ++row) {
                auto cell = driver.table()->cellForRow({1, row});
                ASSERT_TRUE(cell);
                // Brings the label's bounds up to date, as the width compared below comes from
                // them.
                cell->layoutIfNeeded();
                const ui::Label& value = *cell->detailTextLabel();
                ASSERT_FALSE(value.text().empty());
                // Measured in the label's effective font, so a long text may pass by being set
                // smaller than usual; the check for 12 points sets the limit to that.
                const double needed = gfx::measureText(gfx::AttributedString(value.text()), value.textStyle(value.effectiveFont())).width;
                EXPECT_LE(needed, value.bounds().width + 0.5) << value.text();
                EXPECT_GE(value.effectiveFont().pointSize(), 12) << value.text();
            }
        }
    }
    // The locale is global state, so it goes back to English for the tests that follow.
    foundation::Locale::setCurrentIdentifier("en_US");
}

TEST_F(TTCReminderScreensTest, SwitchingAStoredReminderOffKeepsItsDaysAndTime) {
    addTwoStarts();
    NotificationInfo info = service().defaultNotificationInfoForFertilityMedicine();
    info[ni::Enabled] = true;
    // Not the default of 6, so that a record put back to its defaults would be noticed.
    info[ni::StartDay] = 3;
    ASSERT_EQ(service().scheduleNotificationWithInfo(info), MNScheduleAccepted);
    // Something must be pending at the start, or the empty list at the end would prove nothing.
    ASSERT_FALSE(pending().empty());
    openSettings(4);
    EXPECT_TRUE(switchOn());
    ASSERT_TRUE(driver.toggle("Fertility Medicine Alert"));
    EXPECT_EQ(driver.table()->numberOfSections(), 1);
    ASSERT_TRUE(driver.tap("Save"));
    auto record = MNNotification::notificationWithType(4, "");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->enabled());
    EXPECT_EQ(record->startDay(), 3);
    EXPECT_EQ(record->endDay(), 10);
    EXPECT_EQ(record->hhmmss(), 70000);
    EXPECT_TRUE(pending().empty());
}

TEST_F(TTCReminderScreensTest, ABudgetRefusalReturnsToTheOpeningValues) {
    addTwoStarts();
    // Nine times seven and one more make 64: the budget is used up and no further reminder fits.
    for (int i = 0; i < 9; ++i) chargeBudget(7, "f" + std::to_string(i));
    chargeBudget(1, "last");
    const std::string rows = recordRows(), before = pendingList();
    auto& screen = openSettings(4);
    ASSERT_TRUE(driver.toggle("Fertility Medicine Alert"));
    ASSERT_TRUE(driver.tap("Alert Start Day"));
    // A changed day shows that the refusal takes back the values too, not just the switch.
    ASSERT_TRUE(driver.pick(0, "Cycle Day 4"));
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(alertMessage(), kTtcLimitMessage);
    EXPECT_EQ(alertTag(), 300);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_FALSE(switchOn());
    EXPECT_EQ(driver.table()->numberOfSections(), 1);
    EXPECT_EQ(screen.notificationInfo(), screen.originalNotificationInfo());
    EXPECT_EQ(recordRows(), rows);
    EXPECT_EQ(pendingList(), before);
}

TEST_F(TTCReminderScreensTest, AMethodsExplanationStandsUnderTheTable) {
    auto& screen = openSettings(2, "bbt");
    ASSERT_NE(screen.explanationFooterLabel(), nullptr);
    EXPECT_EQ(screen.explanationFooterLabel()->text(), method("bbt").alert_explanation);
    auto footer = screen.tableView().tableFooterView();
    ASSERT_TRUE(footer);
    const ui::Rect label = screen.explanationFooterLabel()->frame();
    const double width = screen.tableView().bounds().width;
    EXPECT_EQ(label.x, 20);
    // The label keeps a margin of 20 on either side, hence the width less 40.
    EXPECT_EQ(label.width, width - 40);
    EXPECT_GT(label.height, 30) << "more than one line";
    // The footer takes its height from the wrapped label, so a longer explanation makes room for
    // itself.
    EXPECT_EQ(footer->frame().height, label.height);
    EXPECT_EQ(footer->frame().width, width);
    EXPECT_EQ(openSettings(4).explanationFooterLabel(), nullptr) << "only a method's reminder explains itself";
}

// ---- Intimacy ----------------------------------------------------------------------------------

TEST_F(TTCReminderScreensTest, IntimacyReminderSwitchesOnWithItsTimeWithinTheBudget) {
    addTwoStarts();
    // Eight sevens and a two make 58, which leaves room for six notifications; intimacy needs
    // seven.
    for (int i = 0; i < 8; ++i) chargeBudget(7, "f" + std::to_string(i));
    chargeBudget(2, "last");
    ASSERT_EQ(MNNotification::notificationsTotalCount(), 58);
    const std::string rows = recordRows(), before = pendingList();
    show(std::make_shared<TTCIntimateDaysAlertViewController>());
    EXPECT_EQ(driver.visibleViewController()->title(), "Intimate Days Alert");
    EXPECT_EQ(driver.table()->numberOfRows(0), 1);
    EXPECT_FALSE(switchOn());
    // Save is available from the start here, even with the switch off and nothing changed.
    EXPECT_TRUE(saveEnabled());
    ASSERT_TRUE(driver.toggle("Intimacy Alert"));
    EXPECT_TRUE(shows("Cell [0,1] \"Alert Time\" detail=\"7:00 AM\" >")) << driver.dump();
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(alertMessage(), kTtcLimitMessage) << "charged 7 on top of 58";
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_FALSE(switchOn());
    EXPECT_EQ(driver.table()->numberOfRows(0), 1);
    EXPECT_EQ(recordRows(), rows);
    EXPECT_EQ(pendingList(), before);
    EXPECT_NE(driver.dump().find("Intimacy Alerts sends you a notification"), std::string::npos);
}

TEST_F(TTCReminderScreensTest, AStoredIntimacyReminderSavesAgainOrSwitchesOff) {
    addTwoStarts();
    NotificationInfo info = service().defaultNotificationInfoForIntimacy();
    info[ni::Enabled] = true;
    info[ni::Time] = timeAt(21);
    ASSERT_EQ(service().scheduleNotificationWithInfo(info), MNScheduleAccepted);
    // Compared after the second save, which must produce the same list and neither add nor lose a
    // request.
    const std::string before = pendingList();
    ASSERT_EQ(pendingOfType(5).size(), 7u);

    center().cancelAll(); // so that only the save schedules them
    show(std::make_shared<TTCIntimateDaysAlertViewController>());
    EXPECT_TRUE(shows("Cell [0,1] \"Alert Time\" detail=\"9:00 PM\" >")) << driver.dump();
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(pendingList(), before) << "the same seven again";

    show(std::make_shared<TTCIntimateDaysAlertViewController>());
    ASSERT_TRUE(driver.toggle("Intimacy Alert"));
    EXPECT_EQ(driver.table()->numberOfRows(0), 1);
    ASSERT_TRUE(driver.tap("Save"));
    auto record = MNNotification::notificationWithType(5, "");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->enabled());
    // Switched off, the record keeps its 9:00 PM: 21 * 10000 = 210000.
    EXPECT_EQ(record->hhmmss(), 210000);
    EXPECT_TRUE(pendingOfType(5).empty());
}

// ---- Roads -------------------------------------------------------------------------------------

TEST_F(TTCReminderScreensTest, RoadFertilityMedicineFromTheTTCSettings) {
    addTwoStarts();
    defaults().setBool("BBTTTCMethodKey", true);
    show(std::make_shared<TTCSettingsTableViewController>());
    ASSERT_TRUE(driver.tap("TTC Notifications"));
    ASSERT_TRUE(driver.tap("Fertility Medicine Alert"));
    ASSERT_TRUE(driver.toggle("Fertility Medicine Alert"));
    ASSERT_TRUE(driver.tap("Alert Start Day"));
    ASSERT_TRUE(driver.pick(0, "Cycle Day 5"));
    auto img = keepScreen("ttc-value-panel");
    // Sampled before Done, while the value panel is still open: 261 - 20 = 241 pixels up from the
    // bottom edge, where the panel must cover the table.
    EXPECT_EQ(img->pixelAt(20, static_cast<int>(img->pixelHeight()) - 261 + 20), ui::Color::rgb(191, 193, 199));
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(driver.tap("Save"));
    // The save leaves the other reminder alone: its method is on, so it is listed, but its alert
    // is still off.
    EXPECT_TRUE(shows("Cell [0,0] \"Basal Body Temperature Alert\" detail=\"Off\" >")) << driver.dump();
    EXPECT_TRUE(shows("Cell [1,1] \"Fertility Medicine Alert\" detail=\"On\" >")) << driver.dump();
    keepScreen("ttc-alerts");
    EXPECT_EQ(MNNotification::notificationWithType(4, "")->startDay(), 5);
    // The cycle began on 1 March, so day 5 is 5 March, at the default time of 7:00.
    EXPECT_EQ(pendingTimes(pendingOfType(4)).front(), "2019-03-05 07:00");
}

TEST_F(TTCReminderScreensTest, RoadIntimacyFromTheTTCSettings) {
    addTwoStarts();
    show(std::make_shared<TTCSettingsTableViewController>());
    ASSERT_TRUE(driver.tap("Intimate Days Alert"));
    ASSERT_TRUE(driver.toggle("Intimacy Alert"));
    keepScreen("intimacy");
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_TRUE(shows("Cell [1,2] \"Intimate Days Alert\" detail=\"On\" >")) << driver.dump();
    // One switch gives seven requests, the same seven that count against the budget when it is
    // saved.
    EXPECT_EQ(pendingOfType(5).size(), 7u);
}

} // namespace
} // namespace remindertest
