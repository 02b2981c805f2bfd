// The reminders list, the period/fertility/ovulation alert screen and the custom alert screen,
// driven as a person would from the list.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/ui/BarItems.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "reminders/AlertCustomViewController.h"
#include "reminders/AlertDaysSettingsViewController.h"
#include "reminders/AlertDaysViewController.h"
#include "tests/reminders/ReminderScreenFixture.h"

namespace remindertest {
namespace {

constexpr const char* kLimitMessage =
    "You have used up your allotment of 64 notifications. To turn on this alert, please turn off a different alert.";
constexpr const char* kNotSavedMessage = "The alert could not be saved.";

// The helpers use ASSERT macros, which leave only the function they stand in. After a failed step
// in a helper the test itself goes on, so its own checks must still hold up.
class AlertScreensTest : public ReminderScreenTest {
protected:
    // Builds a new controller on each call, so a test can open the list again under other
    // conditions.
    void openList() {
        list_ = std::make_shared<AlertDaysSettingsViewController>();
        show(list_);
    }
    void openPeriodAlerts() {
        openList();
        auto r = driver.tap("Period Alert");
        ASSERT_TRUE(r) << r.error;
        ASSERT_NE(periodScreen(), nullptr);
    }
    // Gives null when another kind of screen is in front, so it also serves to check which screen
    // is showing.
    AlertDaysViewController* periodScreen() const {
        return dynamic_cast<AlertDaysViewController*>(driver.visibleViewController());
    }
    AlertCustomViewController* customScreen() const {
        return dynamic_cast<AlertCustomViewController*>(driver.visibleViewController());
    }
    // Also false when no custom alert screen is in front, so a false result proves something only
    // once the screen is known to be up.
    bool saveEnabled() const {
        auto* screen = customScreen();
        return screen && screen->navigationItem().rightBarButtonItem()->isEnabled();
    }
    // Opens a new custom alert with a text and a frequency whose panel is closed again.
    void newCustomAlert(const std::string& text, const std::string& frequency) {
        // Nothing taps the text field before typing, so this relies on the field having the focus
        // as soon as the screen opens.
        ASSERT_TRUE(driver.tap("Add Custom Alert"));
        ASSERT_TRUE(driver.type(text));
        ASSERT_TRUE(driver.tap(frequency));
        ASSERT_TRUE(driver.tap("Done"));
        // Save is judged again only after this delay from the typing; a tap on it straight away
        // would find it disabled.
        advance(AlertCustomViewController::kSaveReevaluationDelay);
    }
    // Type 1 is the custom reminders; the period, fertility and ovulation ones are stored under
    // type 0.
    std::vector<MNNotification> customRecords() const { return MNNotification::notificationsWithType(1); }
    // Fills the budget to exactly 64 with every-x-days reminders.
    static void fillBudget() {
        // Nine reminders of 7 make 63 and the last one of 1 makes 64. Each has its own name, so
        // none replaces another.
        for (int i = 0; i < 9; ++i) chargeBudget(7, "f" + std::to_string(i));
        chargeBudget(1, "last");
        ASSERT_EQ(MNNotification::notificationsTotalCount(), 64);
    }

    std::shared_ptr<AlertDaysSettingsViewController> list_;
};

// ---- The list ----------------------------------------------------------------------------------

TEST_F(AlertScreensTest, ListShowsTheThreeKindsThenTheCustomAlertsFreshOnEachReturn) {
    // The fixture's text for this reminder would be "Message p"; a text of its own makes the row
    // easy to tell apart.
    NotificationInfo pills = custom("Daily", "p");
    pills[ni::Message] = "Pills";
    ASSERT_EQ(service().scheduleNotificationWithInfo(pills), MNScheduleAccepted);
    openList();
    // Section 0 holds the three kinds. In section 1 row 0 adds a reminder, so the stored ones
    // begin at row 1.
    for (const char* line : {"Cell [0,0] \"Period Alert\" >", "Cell [0,1] \"Fertility Alert\" >", "Cell [0,2] \"Ovulation Alert\" >",
                             "Header \"Custom Alerts\"", "Cell [1,0] \"Add Custom Alert\" >", "Cell [1,1] \"Pills\" >"})
        EXPECT_TRUE(shows(line)) << line << "\n" << driver.dump();
    EXPECT_EQ(list_->title(), "Notifications");

    // Saving returns to the same list object, which must have read the store again to show the new
    // reminder below "Pills".
    newCustomAlert("Stretch", "Weekly");
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(driver.visibleViewController(), list_.get());
    EXPECT_TRUE(shows("Cell [1,2] \"Stretch\" >")) << driver.dump();

    // Each kind opens its own screen with its own header.
    struct Case {
        const char* row;
        int type;
        const char* header;
    };
    const Case cases[] = {{"Period Alert", 0, "Choose when period alert should appear"},
                          {"Fertility Alert", 1, "Choose when fertility alert should appear"},
                          {"Ovulation Alert", 2, "Choose when ovulation alert should appear"}};
    for (const auto& c : cases) {
        // The row's text is also the title expected on the screen it opens.
        ASSERT_TRUE(driver.tap(c.row));
        auto* screen = periodScreen();
        ASSERT_NE(screen, nullptr) << c.row;
        EXPECT_EQ(screen->alertType(), c.type);
        EXPECT_EQ(screen->title(), c.row);
        EXPECT_TRUE(shows(std::string("Header \"") + c.header + "\"")) << driver.dump();
        // Back to the list, or the next round would look for its row on the wrong screen.
        ASSERT_TRUE(driver.back());
    }
}

TEST_F(AlertScreensTest, OpeningWithNoNotificationTypeAllowedAsksForAlertsAndSounds) {
    struct Case {
        unsigned allowed;
        size_t requests;
    };
    for (const Case c : {Case{notifications::kTypeNone, 1}, Case{notifications::kTypeAlert, 0}}) {
        // Clears the requests counted in the round before. The allowed types must be set before
        // the list opens, because opening is what asks.
        center().reset();
        center().setAllowedTypes(c.allowed);
        openList();
        const auto requests = center().settingsRequests();
        // With nothing allowed there is one request. Alerts alone are enough to ask for nothing
        // more, even though sounds are missing.
        ASSERT_EQ(requests.size(), c.requests) << c.allowed;
        if (c.requests) {
            EXPECT_EQ(requests[0].types, 6u);
        }
    }
}

// ---- The alert screen --------------------------------------------------------------------------

TEST_F(AlertScreensTest, RowTapsSwitchAReminderAndTheDetailButtonMovesItsTime) {
    // The two starts lead to a next period on 2019-03-29, so a reminder two days before falls on
    // 2019-03-27.
    addTwoStarts();
    openPeriodAlerts();
    // A row that is off has a single space as its detail. The line break in the expected text pins
    // the end of the line, so an (i) button after the detail would fail the check.
    for (const char* line : {"Cell [0,0] \"on the day\" detail=\" \"\n", "Cell [0,1] \"1 day before\" detail=\" \"\n",
                             "Cell [0,2] \"2 days before\" detail=\" \"\n", "Cell [0,5] \"5 days before\" detail=\" \"\n"})
        EXPECT_TRUE(shows(line)) << line << driver.dump();

    ASSERT_TRUE(driver.tap("2 days before"));
    // Days before are stored as a negative offset, so "2 days before" is found under -2.
    auto record = MNNotification::notificationWithType(0, "Period", -2);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->enabled());
    // The time is one number, hours * 10000 + minutes * 100 + seconds: 7:00:00 is 70000, and
    // 8:30:00 further down is 83000.
    EXPECT_EQ(record->hhmmss(), 70000);
    EXPECT_EQ(pendingTimes(pending()), std::vector<std::string>{"2019-03-27 07:00"});
    EXPECT_TRUE(shows("Cell [0,2] \"2 days before\" detail=\"7:00 AM\" (i)>\n          Image \"checkmark\"")) << driver.dump();

    // The second tap switches the reminder off: the pending notification goes, while the record
    // stays with its time.
    ASSERT_TRUE(driver.tap("2 days before"));
    record = MNNotification::notificationWithType(0, "Period", -2);
    ASSERT_TRUE(record) << "switching off keeps the record";
    EXPECT_FALSE(record->enabled());
    EXPECT_EQ(record->hhmmss(), 70000);
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(shows("Cell [0,2] \"2 days before\" detail=\" \"\n")) << driver.dump();

    // Switched on again first, because the (i) button shows only on a row that is on.
    ASSERT_TRUE(driver.tap("2 days before"));
    ASSERT_TRUE(driver.tapAccessory(0, 2));
    auto picker = driver.first<ui::DatePicker>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->minuteInterval(), 5);
    EXPECT_EQ(picker->datePickerMode(), ui::DatePickerMode::Time);
    EXPECT_TRUE(shows("choose your alert time:"));
    EXPECT_FALSE(periodScreen()->tbView().isUserInteractionEnabled()) << "the table rests while the panel is up";
    // 30 is a multiple of the picker's step of 5 minutes, so the wheels can stop on it.
    ASSERT_TRUE(driver.pickTime(8, 30));
    EXPECT_TRUE(shows("\"2 days before\" detail=\"8:30 AM\"")) << "the row follows the wheels";
    EXPECT_EQ(pendingTimes(pending()), std::vector<std::string>{"2019-03-27 07:00"}) << "saved only on Done";
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_TRUE(periodScreen()->tbView().isUserInteractionEnabled());
    // One entry and not two: the new time replaces the pending 07:00 instead of joining it.
    EXPECT_EQ(pendingTimes(pending()), std::vector<std::string>{"2019-03-27 08:30"});
    EXPECT_EQ(MNNotification::notificationWithType(0, "Period", -2)->hhmmss(), 83000);
}

TEST_F(AlertScreensTest, WithoutAPeriodASwitchedOnReminderIsStoredButNotScheduled) {
    // No period start was added, so there is no date to count from. The reminder is still recorded
    // as switched on, but nothing is pending.
    openPeriodAlerts();
    ASSERT_TRUE(driver.tap("on the day"));
    auto record = MNNotification::notificationWithType(0, "Period", 0);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->enabled());
    EXPECT_TRUE(pending().empty());
}

TEST_F(AlertScreensTest, ARefusedSwitchOnShowsWhyAndLeavesTheRowOffWithNothingStored) {
    struct Case {
        const char* name;
        bool readOnly; // else the budget is full
        // The tag tells the two refusals apart: 302 for the failed write, 300 for the full budget.
        long tag;
        const char* message;
    };
    // The write case first: the budget case leaves its fillers in the store.
    const Case cases[] = {{"write", true, 302, kNotSavedMessage}, {"budget", false, 300, kLimitMessage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Store, service and center are all renewed, so neither the read-only records nor anything
        // pending carries over from one case to the next. The store has to be opened again before
        // anything is added.
        MNDataStore::resetForTesting();
        service().resetForTesting();
        center().reset();
        openStore();
        addTwoStarts();
        if (c.readOnly) makeRecordsReadOnly();
        else fillBudget();
        // Taken after the setup, so the comparison at the end covers just what the refused tap
        // did.
        const std::string rows = recordRows(), before = pendingList();
        openPeriodAlerts();
        ASSERT_TRUE(driver.tap("3 days before"));
        EXPECT_EQ(alertMessage(), c.message);
        EXPECT_EQ(alertTag(), c.tag);
        EXPECT_EQ(driver.alert()->title(), "");
        EXPECT_TRUE(shows("Cell [0,3] \"3 days before\" detail=\"7:00 AM\" (i)>")) << "on until OK";
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        // The row goes back to off when the message is closed, not when the refusal happens.
        EXPECT_TRUE(shows("Cell [0,3] \"3 days before\" detail=\" \"\n")) << driver.dump();
        EXPECT_EQ(recordRows(), rows);
        EXPECT_EQ(pendingList(), before);
    }
}

TEST_F(AlertScreensTest, ARefusedTimeChangeAboveTheBudgetKeepsTheRowOnAtItsStoredTime) {
    addTwoStarts();
    // This reminder is charged 1, the nine fillers 63 and the last step 6, which makes 70.
    ASSERT_EQ(service().scheduleNotificationWithInfo(pfo("Period", 2)), MNScheduleAccepted);
    for (int i = 0; i < 9; ++i) chargeBudget(7, "f" + std::to_string(i));
    // A total above 64 cannot be reached through the checked path, which would refuse it.
    chargeWithoutCheck(6);
    ASSERT_EQ(MNNotification::notificationsTotalCount(), 70);
    const std::string rows = recordRows(), before = pendingList();

    openPeriodAlerts();
    ASSERT_TRUE(driver.tapAccessory(0, 2));
    ASSERT_TRUE(driver.pickTime(8, 30));
    // Moving the time does not raise the charge, but 70 - 1 + 1 is still 70 and above 64, so the
    // change is refused.
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(alertMessage(), kLimitMessage);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_TRUE(shows("Cell [0,2] \"2 days before\" detail=\"7:00 AM\" (i)>")) << driver.dump();
    EXPECT_EQ(recordRows(), rows);
    EXPECT_EQ(pendingList(), before);
    // Two empty lists would be equal too; this makes sure that the reminder at its old time is
    // really among them.
    EXPECT_NE(pendingList().find("2019-03-27 07:00"), std::string::npos);
}

// ---- The custom alert screen -------------------------------------------------------------------

TEST_F(AlertScreensTest, SaveWaitsForAFrequencyAndTextReevaluatedHalfASecondAfterTyping) {
    openList();
    ASSERT_TRUE(driver.tap("Add Custom Alert"));
    auto* screen = customScreen();
    // Checked first, because saveEnabled() would also be false if the screen had not opened.
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), "Custom Alert");
    EXPECT_FALSE(saveEnabled());
    EXPECT_FALSE(shows("Delete Alert"));

    ASSERT_TRUE(driver.tap("Daily"));
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_FALSE(saveEnabled()) << "no text yet";
    // The frequency panel was used in between, so the field is tapped again before typing.
    ASSERT_TRUE(driver.tap(screen->alertTextField()));
    // The half second must be counted by the advance calls alone: after 0.4 Save is still
    // disabled, and 0.4 + 0.1 reaches the delay.
    driver.setSettles(false);
    ASSERT_TRUE(driver.type(" "));
    advance(0.4);
    EXPECT_FALSE(saveEnabled());
    advance(0.1);
    EXPECT_TRUE(saveEnabled()) << "a text of spaces counts";
    driver.setSettles(true);
}

TEST_F(AlertScreensTest, ChoosingAnotherFrequencyStartsFromItsDefaults) {
    openList();
    ASSERT_TRUE(driver.tap("Add Custom Alert"));
    ASSERT_TRUE(driver.tap("Monthly"));
    ASSERT_TRUE(driver.tap("Done"));
    // Day 1 at 7:00 AM is what Monthly starts from when nothing is picked.
    EXPECT_TRUE(shows("Cell [1,2] \"Monthly\" detail=\"Day 1, 7:00 AM\"")) << driver.dump();
    // The chosen frequency carries a checkmark. It is checked here so that its absence later, once
    // Weekly is chosen, means something.
    auto cell = customScreen()->tbView().cellForRow({1, 2});
    ASSERT_TRUE(cell && cell->accessoryView());
    EXPECT_EQ(cell->accessoryView()->describe(), "Image \"checkmark\"");

    ASSERT_TRUE(driver.tap("Weekly"));
    // Wheel 1 holds the hour. Day and half of the day stay at their defaults, which gives "Sunday,
    // 9:00 AM".
    ASSERT_TRUE(driver.pick(1, "9"));
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_TRUE(shows("Cell [1,1] \"Weekly\" detail=\"Sunday, 9:00 AM\"")) << driver.dump();
    // The line ends right after the title: the row that is no longer chosen loses its detail as
    // well as its checkmark.
    EXPECT_TRUE(shows("Cell [1,2] \"Monthly\"\n")) << driver.dump();
    EXPECT_FALSE(customScreen()->tbView().cellForRow({1, 2})->accessoryView());

    // Back to Monthly: the weekly time is dropped with the rest.
    ASSERT_TRUE(driver.tap("Monthly"));
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_TRUE(shows("Cell [1,2] \"Monthly\" detail=\"Day 1, 7:00 AM\"")) << driver.dump();

    // The daily time is written in the fixed English style whatever the device's language.
    ASSERT_TRUE(driver.tap("Daily"));
    // 18:05 must read "6:05 PM", with the minutes in two digits.
    ASSERT_TRUE(driver.pickTime(18, 5));
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_TRUE(shows("Cell [1,0] \"Daily\" detail=\"6:05 PM\"")) << driver.dump();
}

TEST_F(AlertScreensTest, SavedRemindersKeepTheirOwnIdentity) {
    openList();
    // Both reminders have the same text and frequency, so a name made from these alone would let
    // the second replace the first.
    for (int i = 0; i < 2; ++i) {
        newCustomAlert("Vitamins", "Weekly");
        ASSERT_TRUE(driver.tap("Save"));
    }
    auto records = customRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].name(), records[1].name());
    for (auto& r : records) {
        EXPECT_EQ(r.message(), "Vitamins");
        EXPECT_TRUE(r.enabled());
    }

    // A stored reminder whose frequency changes is one record under a new name.
    const std::string oldName = records[0].name().value_or("");
    // Row 1 is the first stored reminder, taken to be records[0], whose old name is looked for
    // afterwards.
    ASSERT_TRUE(driver.tapRow(1, 1));
    ASSERT_TRUE(shows("Delete Alert"));
    ASSERT_TRUE(driver.tap("Every x Days"));
    ASSERT_TRUE(driver.pick(0, "Every 4 Days"));
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(driver.tap("Save"));
    records = customRecords();
    // Still two: together with the missing old name this shows that the record was replaced and
    // not added beside the old one.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [&](auto& r) { return r.name() == oldName; }), 0);
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](auto& r) { return r.key() == "EveryXDays"; }), 1);
}

TEST_F(AlertScreensTest, ARefusedNewReminderStoresNothingAndKeepsTheChoices) {
    // The budget is at exactly 64, so even a daily reminder with its charge of 1 would make 65.
    fillBudget();
    const std::string rows = recordRows(), before = pendingList();
    openList();
    newCustomAlert("Walk", "Daily");
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(alertMessage(), kLimitMessage);
    EXPECT_EQ(alertTag(), 300);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // Closing the message leaves the person on the screen with text and frequency as chosen, ready
    // for another try.
    ASSERT_NE(customScreen(), nullptr);
    EXPECT_EQ(customScreen()->alertTextField().text(), "Walk");
    EXPECT_TRUE(shows("Cell [1,0] \"Daily\" detail=\"7:00 AM\"")) << driver.dump();
    EXPECT_EQ(recordRows(), rows);
    EXPECT_EQ(pendingList(), before);
}

TEST_F(AlertScreensTest, ARefusedChangeAboveTheBudgetLeavesTheStoredReminderAsItWas) {
    NotificationInfo weekly = custom("Weekly", "w");
    weekly[ni::Message] = "Water plants";
    ASSERT_EQ(service().scheduleNotificationWithInfo(weekly), MNScheduleAccepted);
    for (int i = 0; i < 9; ++i) chargeBudget(7, "f" + std::to_string(i));
    // 1 for the weekly reminder, 63 for the fillers and 6 past the check make 70.
    chargeWithoutCheck(6);
    ASSERT_EQ(MNNotification::notificationsTotalCount(), 70);
    const std::string rows = recordRows(), before = pendingList();

    openList();
    ASSERT_TRUE(driver.tap("Water plants"));
    ASSERT_TRUE(driver.tap(customScreen()->alertTextField()));
    // Typing adds to the stored text, which gives "Water plants daily".
    ASSERT_TRUE(driver.type(" daily"));
    ASSERT_TRUE(driver.tap("Every x Days"));
    ASSERT_TRUE(driver.pick(0, "Every 3 Days"));
    ASSERT_TRUE(driver.tap("Done"));
    // Without the reminder's own charge of 1 the rest is still 69, so any new charge passes 64 and
    // the change is refused.
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(alertMessage(), kLimitMessage);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(recordRows(), rows);
    EXPECT_EQ(pendingList(), before);
    auto* screen = customScreen();
    ASSERT_NE(screen, nullptr);
    // The edited values fall back to the stored ones, so the table shows Weekly again, while the
    // text field keeps what was typed. A refused new reminder differs: it keeps its frequency too.
    EXPECT_EQ(screen->editedNotificationInfo(), screen->currentNotificationInfo());
    EXPECT_EQ(screen->alertTextField().text(), "Water plants daily");
    EXPECT_TRUE(shows("Cell [1,1] \"Weekly\" detail=\"Sunday, 7:00 AM\"")) << driver.dump();
}

TEST_F(AlertScreensTest, AFailedWriteSaysSoAndChangesNothing) {
    NotificationInfo stored = custom("Daily", "d");
    ASSERT_EQ(service().scheduleNotificationWithInfo(stored), MNScheduleAccepted);
    const std::string rows = recordRows(), before = pendingList();
    openList();
    // Comes after the stored reminder was scheduled, since that step still has to write.
    makeRecordsReadOnly();

    // A new one, then a change of the stored one.
    newCustomAlert("Stretch", "Weekly");
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(alertMessage(), kNotSavedMessage);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_TRUE(shows("Cell [1,1] \"Weekly\" detail=\"Sunday, 7:00 AM\"")) << "the choices stay";
    // Leaves the unsaved new reminder, so that the stored one can be opened from the list.
    ASSERT_TRUE(driver.back());

    ASSERT_TRUE(driver.tap("Message d"));
    ASSERT_TRUE(driver.tap("Monthly"));
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(alertMessage(), kNotSavedMessage);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    // Unlike a refusal by the budget, a failed write leaves the newly chosen frequency of a stored
    // reminder in place.
    EXPECT_TRUE(shows("Cell [1,2] \"Monthly\" detail=\"Day 1, 7:00 AM\"")) << "the choices stay";
    EXPECT_EQ(recordRows(), rows);
    EXPECT_EQ(pendingList(), before);
}

TEST_F(AlertScreensTest, DeletingAsksFirst) {
    ASSERT_EQ(service().scheduleNotificationWithInfo(custom("Weekly", "w")), MNScheduleAccepted);
    openList();
    ASSERT_TRUE(driver.tap("Message w"));
    ASSERT_TRUE(driver.tap("Delete Alert"));
    EXPECT_EQ(alertMessage(), "Do you want to delete this alert?");
    // Cancel must leave the record, the pending notification and the open screen as they were.
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    EXPECT_EQ(customRecords().size(), 1u);
    EXPECT_EQ(pending().size(), 1u);
    ASSERT_NE(customScreen(), nullptr);

    ASSERT_TRUE(driver.tap("Delete Alert"));
    // Here OK carries out the deletion, which takes the record and its pending notification and
    // then returns to the list.
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_TRUE(customRecords().empty());
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(driver.visibleViewController(), list_.get());
    EXPECT_FALSE(shows("Message w"));
}

// ---- Roads -------------------------------------------------------------------------------------

bool near(const gfx::Color& a, const gfx::Color& b, double tolerance = 0.06) {
    // Each channel is compared alone and alpha is not looked at. The tolerance allows for drawn
    // pixels that are slightly off the named colour.
    return std::abs(a.red - b.red) < tolerance && std::abs(a.green - b.green) < tolerance &&
           std::abs(a.blue - b.blue) < tolerance;
}

TEST_F(AlertScreensTest, RoadPeriodAlertAtHalfPastEight) {
    addTwoStarts();
    openList();
    ASSERT_TRUE(driver.tap("Period Alert"));
    ASSERT_TRUE(driver.tap("2 days before"));
    ASSERT_TRUE(driver.tapAccessory(0, 2));
    ASSERT_TRUE(driver.pickTime(8, 30));
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(pendingTimes(pending()), std::vector<std::string>{"2019-03-27 08:30"});
    auto img = keepScreen("period-alert");
    // The row of the reminder carries the blue tick at its left.
    auto cell = periodScreen()->tbView().cellForRow({0, 2});
    ASSERT_TRUE(cell);
    // Converted out of the cell's own coordinates, because the pixels are looked up in a picture
    // of the whole screen.
    const ui::Rect tick = cell->imageView()->convert(cell->imageView()->bounds(), nullptr);
    // One matching pixel is enough: the tick covers only part of its image view, so no fixed point
    // inside it can be relied on.
    bool blue = false;
    for (int x = static_cast<int>(tick.x); x < tick.x + tick.width; ++x)
        for (int y = static_cast<int>(tick.y); y < tick.y + tick.height; ++y)
            blue = blue || near(img->pixelAt(x, y), gfx::Color::rgb(0, 122, 255));
    EXPECT_TRUE(blue);
    // A point near the lower left corner, away from the rows, must show the grey background.
    EXPECT_TRUE(near(img->pixelAt(5, static_cast<int>(img->pixelHeight()) - 5), gfx::Color::rgb(239, 239, 244)));
}

TEST_F(AlertScreensTest, RoadCustomAlertEveryThreeDays) {
    addTwoStarts();
    openList();
    ASSERT_TRUE(driver.tap("Add Custom Alert"));
    ASSERT_TRUE(driver.type("Take vitamins"));
    ASSERT_TRUE(driver.tap("Every x Days"));
    ASSERT_TRUE(driver.pick(0, "Every 3 Days"));
    // Taken before Done, while the panel is still up.
    auto img = keepScreen("custom-panel");
    // The panel's grey bar above its four wheels.
    const int barY = static_cast<int>(img->pixelHeight()) - 261 + 20;
    EXPECT_TRUE(near(img->pixelAt(20, barY), gfx::Color::rgb(191, 193, 199)));
    ASSERT_TRUE(driver.tap("Done"));
    // Gives Save the half second it needs to take the typed text into account.
    driver.wait(0.5);
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_TRUE(shows("Cell [1,1] \"Take vitamins\" >")) << driver.dump();
    keepScreen("custom");
    auto records = customRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].key(), "EveryXDays");
    // Just the first pending moment is checked; its time is the default of 7:00 AM, as no other
    // was picked.
    EXPECT_EQ(pendingTimes(pending()).front(), "2019-03-06 07:00");
}

} // namespace
} // namespace remindertest
