// The lock at every door: whatever arrives from outside while the lock is up leaves the lock the
// only screen and the store and the secret store as they were, and is carried out after the
// right code. Also what the lock does to the screens beneath it: their alerts, editing and
// dismissals.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/MNNote2.h"
#include "online/MNAccountService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/keychain/Keychain.h"
#include "platform/notifications/Center.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "shell/PasscodeStore.h"
#include "shell/PasscodeViewController.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/DayKeys.h"
#include "tests/support/DayNotes.h"

namespace shelltest {
namespace {

using testsupport::ok;
using ui::Application;

// The digits that earlierRun() stores. enterCode() types the same four as the string "2018" by
// default, so the two have to change together.
const std::array<std::int64_t, 4> kDoorCode{2, 0, 1, 8};

// Prepares the files of an earlier run, starts the application on them and compares the stores
// before and after. Its members are public because the doors of the table are free lambdas that
// reach the running test through a reference to this class.
class PasscodeDoorsTest : public ShellTest {
public:
    PasscodeDoorsTest() {
        // Ten rounds of hashing keep the storing and checking of codes quick. The count is static
        // and outlives the test, so the destructor puts the default back.
        PasscodeStore::setIterations(10);
        // Counts the companion messages that reach their observers. A push held behind the lock
        // leaves the count at 0, and one carried out after the code makes it 1.
        token_ = foundation::NotificationCenter::defaultCenter().addObserver(
            MNCompanionMessageReceivedNotification, [this](const foundation::Notification&) { ++pushesDelivered_; });
    }
    ~PasscodeDoorsTest() override { PasscodeStore::setIterations(PasscodeStore::kDefaultIterations); }

    // An earlier run's store: a period, a backup file of it, then a note the backup does not
    // hold; the passcode 2018 is on.
    void earlierRun() {
        // A fixed now, five days after the period start and four after the note, so the dates do
        // not depend on the day of the run.
        foundation::Clock::setWall(testsupport::LocalDate(2018, 3, 25, 9));
        ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
        ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
        // The order matters from here: the period goes in, the file is copied, then the note is
        // saved. The copy therefore holds the period without the note, and a restore from it shows
        // as noteKept() turning false.
        addPeriodStarts({testsupport::LocalDate(2018, 3, 20)});
        backupFile_ = foundation::Folders::temporary() / "doors.backup";
        fs::copy_file(liveFile(), backupFile_, fs::copy_options::overwrite_existing);
        MNNote2 n = testsupport::dayNote(testsupport::Key(2018, 3, 21), [](MNNote2& note) { note.setRemark("Kept"); });
        ASSERT_TRUE(n.save());
        MNDataStore::resetForTesting();
        ASSERT_TRUE(PasscodeStore::store(kDoorCode));
        defaults().setBool(PasscodeEnabledKey, true);
        defaults().setBool(donePromptingOnlineBackupKey, true);
    }
    // Looks the note up by its day, 21 March 2018. False means it is gone or that its remark is no
    // longer "Kept", which is how a restore or a deletion shows itself.
    static bool noteKept() {
        auto n = MNNote2::noteOnYYYYMMDD(testsupport::Key(2018, 3, 21));
        return n && n->remark().value_or("") == "Kept";
    }
    // The application running with the passcode on, back from the background behind the lock.
    void lockedAfterAReturn() {
        earlierRun();
        // A launch with the passcode on already puts the lock up, as the tests that type the code
        // right after launch() rely on. The trip to the background and back then tries the doors
        // on a lock that has also been through a return.
        launch();
        Application::shared().enterBackground();
        Application::shared().enterForeground();
        driver.settle();
        ASSERT_NE(app().passcodeViewController(), nullptr);
    }
    std::string backupURL() const { return "file://" + backupFile_.string(); }
    const fs::path& backupFile() const { return backupFile_; }
    int pushesDelivered() const { return pushesDelivered_; }

    // The records of the store (periods and notes, every column) and every byte of the secret
    // store. A launch may write its own bookkeeping into the database; the records stay.
    static std::map<std::string, std::string> stores() {
        std::map<std::string, std::string> out;
        // Read-only, so that taking the snapshot cannot change what it measures. If the file does
        // not open, both tables come out as empty text.
        DatabaseHandle db = Database::open(liveFile(), Database::OpenMode::ReadOnly);
        for (const char* table : {"periods", "ptnotes2"}) {
            std::string rows;
            // Ordering by rowid gives unchanged rows the same text each time. A row of three
            // columns a, b, c becomes "a|b|c|".
            ResultSet rs = db ? db->executeQuery(std::string("SELECT * FROM ") + table + " ORDER BY rowid") : ResultSet();
            while (db && rs.next())
                for (int i = 0; i < rs.columnCount(); ++i) rows += rs.stringForColumnIndex(i) + "|";
            out[table] = rows;
        }
        out["keychain"] = foundation::readFile(keychain::Keychain::file()).value_or("");
        out["passcode"] = foundation::readFile(PasscodeStore::file()).value_or("");
        return out;
    }
    // The lock is all there is: no alert, sheet or keyboard, no screen over it.
    void onlyTheLock() {
        // Pending work is let finish first, so that an alert or a screen a door has only queued
        // gets its chance to appear before the checks.
        driver.settle();
        ASSERT_NE(driver.visibleViewController(), nullptr);
        EXPECT_EQ(driver.visibleViewController()->className(), "PasscodeViewController");
        EXPECT_EQ(ui::AlertBox::current(), nullptr);
        EXPECT_FALSE(ui::Keyboard::isVisible());
        const std::string screen = driver.dump();
        EXPECT_EQ(screen.find("Alert"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("ActionSheet"), std::string::npos) << screen;
        EXPECT_TRUE(driver.shows("Enter your passcode")) << screen;
    }
    // Taps one key per digit, found by its label. The helper returns void because ASSERT_TRUE
    // needs that, and a failed tap leaves this helper, not the test that called it.
    void enterCode(const std::string& digits = "2018") {
        for (char c : digits) ASSERT_TRUE(ok(driver.tap(std::string(1, c)))) << c;
        // The code is checked kCheckDelay after the last digit, so the clock has to be moved on
        // before the result can be seen.
        advance(PasscodeViewController::kCheckDelay);
        driver.settle();
    }
public:
    // What the table's doors look at.
    using ShellTest::app;
    using ShellTest::launch;
    using ShellTest::home;
    using testsupport::UITest::driver;
    static notifications::Delivery companionPush() {
        notifications::Delivery push;
        push.remote = true;
        push.request.userInfo = {{"tag", "COMPANION_MESSAGE"}};
        return push;
    }

protected:
    fs::path backupFile_;
    int pushesDelivered_ = 0;
    foundation::ObserverToken token_;
};

// Gives a readable "(none)" when no box is up, so a failed comparison prints text and no null
// pointer is followed.
std::string currentAlertTitle() {
    auto* a = ui::AlertBox::current();
    return a ? a->title() : "(none)";
}

// ---- One table of doors ---------------------------------------------------------------------------

struct LockDoor {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores, as GoogleTest demands.
    const char* id;
    const char* name;
    // The door starts the application itself (a cold start with options).
    bool coldStart;
    // Runs with the lock up, or for a cold start with nothing launched yet, in which case it has
    // to call launch() itself.
    std::function<void(PasscodeDoorsTest&)> knock;
    // Runs once the right code has taken the lock down and checks that what was knocked for has
    // now happened.
    std::function<void(PasscodeDoorsTest&)> afterTheCode;
};

class PasscodeDoorTableTest : public PasscodeDoorsTest, public testing::WithParamInterface<LockDoor> {};

void homeInFront(PasscodeDoorsTest& t);

// GoogleTest finds this by argument lookup and prints the id in its messages; without it a door
// would be shown as raw bytes.
void PrintTo(const LockDoor& door, std::ostream* out) { *out << door.id; }

const LockDoor kLockDoors[] = {
    {"CommunityLink", "a community link", false,
     [](PasscodeDoorsTest&) { Application::shared().deliverURL("tovanimenoliasocial://groups/1"); }, homeInFront},
    {"BackupFile", "a backup file opened from another application", false,
     [](PasscodeDoorsTest& t) { Application::shared().deliverURL(t.backupURL()); },
     [](PasscodeDoorsTest&) { EXPECT_EQ(currentAlertTitle(), "Restore From Email"); }},
    {"CtrlO", "a backup file chosen with Ctrl+O: the window goes to the background, then the file opens it", false,
     [](PasscodeDoorsTest& t) {
         // No return to the foreground is made here: the URL arrives while the application is in
         // the background and has to bring it up behind the lock by itself.
         Application::shared().enterBackground();
         Application::shared().deliverURL(t.backupURL());
     },
     [](PasscodeDoorsTest&) { EXPECT_EQ(currentAlertTitle(), "Restore From Email"); }},
    {"TwoBackupFiles", "two backup files: the later one asks, once", false,
     [](PasscodeDoorsTest& t) {
         // The same bytes under another name, so that the URL kept at the end tells which of the
         // two files the question is about.
         const fs::path other = foundation::Folders::temporary() / "other.backup";
         fs::copy_file(t.backupFile(), other, fs::copy_options::overwrite_existing);
         Application::shared().deliverURL("file://" + other.string());
         Application::shared().deliverURL(t.backupURL());
     },
     [](PasscodeDoorsTest& t) {
         EXPECT_EQ(currentAlertTitle(), "Restore From Email");
         EXPECT_EQ(ui::AlertBox::shown().size(), 1u);
         EXPECT_EQ(t.app().restoreFromEmailURL(), t.backupURL());
     }},
    {"HandOver", "the hand-over from the free edition", false,
     [](PasscodeDoorsTest&) { Application::shared().deliverURL("tovanimenolia://import"); },
     [](PasscodeDoorsTest& t) { EXPECT_TRUE(t.app().launchedByLite()); }},
    {"TrackerReturn", "the activity tracker's return", false,
     [](PasscodeDoorsTest&) { Application::shared().deliverURL("tovanimenoliafitbit://auth?status=2"); },
     [](PasscodeDoorsTest&) { EXPECT_NE(ui::AlertBox::current(), nullptr); }},
    {"QuickAction", "a quick action", false,
     [](PasscodeDoorsTest& t) {
         // The action is accepted, hence true, but held: the picker must still be missing here and
         // appears after the code.
         EXPECT_TRUE(Application::shared().performShortcutItem(
             ui::ShortcutItem{"x.addperiodstart", "", "", ui::ShortcutIconType::None, nullptr}));
         EXPECT_EQ(t.home()->datePickerView(), nullptr);
     },
     [](PasscodeDoorsTest& t) { EXPECT_NE(t.home()->datePickerView(), nullptr); }},
    {"PushOpened", "a push message opened (also Ctrl+P's \"Receive and Open\")", false,
     [](PasscodeDoorsTest&) { notifications::Center::shared().open(PasscodeDoorsTest::companionPush()); },
     [](PasscodeDoorsTest& t) { EXPECT_EQ(t.pushesDelivered(), 1); }},
    {"PushInFront", "a push message arriving in front", false,
     [](PasscodeDoorsTest&) {
         notifications::Center::shared().receiveRemoteNotification({{"tag", "COMPANION_MESSAGE"}});
     },
     [](PasscodeDoorsTest& t) { EXPECT_EQ(t.pushesDelivered(), 1); }},
    {"ReminderOpened", "a reminder's notification opened on the desktop", false,
     [](PasscodeDoorsTest&) {
         Application::shared().enterBackground();
         notifications::Delivery reminder;
         reminder.request.alertBody = "Pill";
         Application::shared().openNotification(reminder);
     },
     homeInFront},
    {"CtrlBTwice", "Ctrl+B twice: to the background and back", false,
     [](PasscodeDoorsTest&) {
         Application::shared().enterBackground();
         Application::shared().enterForeground();
     },
     homeInFront},
    {"ColdBackupFile", "a start with a backup file", true,
     [](PasscodeDoorsTest& t) { t.launch({{ui::LaunchOptionsURLKey, t.backupURL()}}); },
     [](PasscodeDoorsTest&) { EXPECT_EQ(currentAlertTitle(), "Restore From Email"); }},
    {"ColdCommunityLink", "a start with a community link", true,
     [](PasscodeDoorsTest& t) { t.launch({{ui::LaunchOptionsURLKey, "tovanimenoliasocial://groups/1"}}); },
     homeInFront},
    {"ColdHandOver", "a start through the hand-over", true,
     [](PasscodeDoorsTest& t) { t.launch({{ui::LaunchOptionsURLKey, "tovanimenolia://import"}}); },
     [](PasscodeDoorsTest& t) { EXPECT_TRUE(t.app().launchedByLite()); }},
    {"ColdQuickAction", "a start with a quick action", true,
     [](PasscodeDoorsTest& t) {
         t.launch({{ui::LaunchOptionsShortcutItemKey,
                    ui::ShortcutItem{"x.addperiodstart", "", "", ui::ShortcutIconType::None, nullptr}.toJSON()}});
     },
     [](PasscodeDoorsTest& t) { EXPECT_NE(t.home()->datePickerView(), nullptr); }},
    {"ColdPush", "a start with a push message", true,
     [](PasscodeDoorsTest& t) {
         t.launch({{ui::LaunchOptionsRemoteNotificationKey, {{"tag", "COMPANION_MESSAGE"}}}});
     },
     [](PasscodeDoorsTest& t) { EXPECT_EQ(t.pushesDelivered(), 1); }},
};

void homeInFront(PasscodeDoorsTest& t) {
    ASSERT_NE(t.driver.visibleViewController(), nullptr);
    EXPECT_EQ(t.driver.visibleViewController()->className(), "MainViewController");
}

TEST_P(PasscodeDoorTableTest, TheDoorWaitsBehindTheLockAndOpensAfterTheRightCode) {
    const LockDoor& door = GetParam();
    SCOPED_TRACE(door.name);
    // A cold door launches by itself, so here only the files are laid out. Its snapshot below is
    // then taken before the launch, and the launch too must leave the records alone.
    if (door.coldStart) earlierRun();
    else lockedAfterAReturn();
    const auto before = stores();
    door.knock(*this);
    onlyTheLock();
    EXPECT_TRUE(noteKept());
    EXPECT_EQ(pushesDelivered(), 0);
    EXPECT_FALSE(app().launchedByLite());
    EXPECT_TRUE(stores() == before) << "the store or the secret store changed behind the lock";

    // One digit off. The lock stays, and so do the stores: the snapshot leaves out the user
    // defaults, where failed attempts are counted.
    enterCode("2017");
    onlyTheLock();
    EXPECT_TRUE(stores() == before);
    enterCode();
    EXPECT_EQ(app().passcodeViewController(), nullptr);
    door.afterTheCode(*this);
}

// Names each test after its door, as in
// "Doors/PasscodeDoorTableTest.TheDoorWaitsBehindTheLockAndOpensAfterTheRightCode/CtrlO".
INSTANTIATE_TEST_SUITE_P(Doors, PasscodeDoorTableTest, testing::ValuesIn(kLockDoors),
                         [](const testing::TestParamInfo<LockDoor>& info) { return std::string(info.param.id); });

// ---- What the lock does to the screens beneath it --------------------------------------------------

TEST_F(PasscodeDoorsTest, ACommunityLinkLeavesTheLockUpAndTheLockComesBackAfterEveryReturn) {
    lockedAfterAReturn();
    Application::shared().deliverURL("tovanimenoliasocial://x");
    driver.settle();
    onlyTheLock();
    // The settings with the passcode switch are out of reach.
    EXPECT_FALSE(driver.tap("settings"));
    EXPECT_TRUE(PasscodeStore::hasPasscode());

    // Nobody beneath takes the lock down without the code; it stays across returns.
    app().mainNavController()->dismissViewController(false);
    driver.settle();
    onlyTheLock();
    Application::shared().enterBackground();
    Application::shared().enterForeground();
    onlyTheLock();
    // One code is enough after two returns: the second return must not have put a second lock on
    // the first.
    enterCode();
    EXPECT_EQ(app().passcodeViewController(), nullptr);
    // And after the code, the next return brings it back.
    Application::shared().enterBackground();
    Application::shared().enterForeground();
    onlyTheLock();
}

TEST_F(PasscodeDoorsTest, ABackupFileOpenedOnTheLockRestoresOnlyAfterTheCode) {
    lockedAfterAReturn();
    Application::shared().deliverURL(backupURL());
    driver.settle();
    EXPECT_FALSE(driver.pressAlertButton("Restore"));
    EXPECT_FALSE(driver.tap("Restore"));
    driver.settle();
    EXPECT_TRUE(noteKept());
    onlyTheLock();

    enterCode();
    ASSERT_EQ(currentAlertTitle(), "Restore From Email");
    ASSERT_TRUE(ok(driver.pressAlertButton("Restore")));
    driver.settle();
    // The backup was made before the note.
    EXPECT_FALSE(noteKept());
}

TEST_F(PasscodeDoorsTest, AnAlertAnotherScreenLeftOpenCannotBeAnsweredBehindTheLock) {
    earlierRun();
    launch();
    enterCode();
    // The way to the delete question: the only note that earlierRun() saved is the first row of
    // the list.
    ASSERT_TRUE(ok(driver.tap("calendar")));
    ASSERT_TRUE(ok(driver.tap("Notes")));
    ASSERT_TRUE(ok(driver.tapRow(0, 0)));
    ASSERT_TRUE(ok(driver.tap("Delete Note")));
    ASSERT_EQ(ui::AlertBox::current()->message(), "Do you want to delete this note?");

    Application::shared().enterBackground();
    Application::shared().enterForeground();
    onlyTheLock();
    EXPECT_FALSE(driver.pressAlertButton("OK"));
    EXPECT_FALSE(driver.tap("OK"));
    // Not even a press the program makes on the hidden box.
    ASSERT_FALSE(ui::AlertBox::shown().empty());
    // shown() still lists the box while current() answers null behind the lock, so this press goes
    // straight to the box and past the driver. The note has to survive it all the same.
    ui::AlertBox::shown().back()->pressButton(1);
    driver.settle();
    EXPECT_TRUE(noteKept());

    enterCode();
    // The question is back as it was, and answers now.
    ASSERT_NE(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(ui::AlertBox::current()->message(), "Do you want to delete this note?");
    ASSERT_TRUE(ok(driver.pressAlertButton("OK")));
    driver.settle();
    EXPECT_FALSE(noteKept());
}

TEST_F(PasscodeDoorsTest, TextBeingEditedAndSheetsBeneathWaitWithoutAKeyboard) {
    earlierRun();
    launch();
    enterCode();
    // A screen with a field being edited and a sheet of its own over the home screen.
    auto screen = std::make_shared<ui::ViewController>();
    auto field = std::make_shared<ui::TextField>(ui::Rect{20, 100, 200, 30});
    screen->view()->addSubview(field);
    app().mainNavController()->presentViewController(screen, false);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(ok(driver.type("ab")));
    auto sheet = std::make_shared<ui::ActionSheet>("", nullptr, "Cancel", "Erase Everything", std::vector<std::string>{});
    sheet->show();
    // Checked before locking, since a keyboard that was never up would make its absence behind the
    // lock prove nothing.
    ASSERT_TRUE(ui::Keyboard::isVisible());

    Application::shared().enterBackground();
    Application::shared().enterForeground();
    onlyTheLock();
    EXPECT_EQ(ui::View::firstResponder(), nullptr);
    EXPECT_FALSE(driver.type("c"));
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_FALSE(driver.tap("Erase Everything"));
    // Nothing goes over the lock either.
    ui::ViewController::topMost()->presentViewController(std::make_shared<ui::ViewController>(), false);
    onlyTheLock();
    EXPECT_EQ(field->text(), "ab");

    enterCode();
    EXPECT_EQ(field->text(), "ab");
    EXPECT_TRUE(field->becomeFirstResponder());
    // Searched by address: this has to be the very sheet opened before the lock, not a new one
    // like it.
    const auto shown = ui::AlertBox::shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), sheet.get()), shown.end());
}

TEST_F(PasscodeDoorsTest, APickerOpenWhenTheLockComesCannotBeTurned) {
    earlierRun();
    launch();
    enterCode();
    ASSERT_TRUE(Application::shared().performShortcutItem(
        ui::ShortcutItem{"x.addperiodstart", "", "", ui::ShortcutIconType::None, nullptr}));
    driver.settle();
    ASSERT_NE(home()->datePickerView(), nullptr);
    // Turning the picker works before the lock, so the refusal behind it can be put down to the
    // lock.
    ASSERT_TRUE(ok(driver.pickDate(2018, 3, 22)));

    Application::shared().enterBackground();
    Application::shared().enterForeground();
    onlyTheLock();
    EXPECT_FALSE(driver.pickDate(2018, 3, 23));
    enterCode();
    EXPECT_TRUE(ok(driver.pickDate(2018, 3, 23)));
}

} // namespace
} // namespace shelltest
