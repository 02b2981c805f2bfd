/*
 * Drives the four-digit passcode through the real screens: storing its hash, unlocking, counting
 * failures, waiting them out, and switching the lock on and off. The base fixture builds a lock
 * screen, types on its keypad and plants failure records in the defaults; a second fixture on top
 * of it opens the security screen instead. The stored record, the defaults and the test clock are
 * the state these tests share with the screens, so a test usually prepares them first, then shows
 * the screen, then reads back both. Time passes by advancing the clock, except where a server's
 * answer is awaited in real time.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "partner/CompanionSettingsViewController.h"
#include "platform/biometrics/Biometrics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/PasscodeEntryViewController.h"
#include "shell/PasscodeGuideViewController.h"
#include "shell/PasscodeStore.h"
#include "shell/PasscodeTransitionView.h"
#include "shell/PasscodeViewController.h"
#include "shell/SecurityViewController.h"
#include "shell/SettingsViewController.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/LocalHttpServer.h"

namespace shelltest {
namespace {

using foundation::Clock;
using foundation::Date;

// The next write of the passcode's file fails as on a full disk; every other write goes through.
void failNextPasscodeWrite() {
    // Static because the hook below has to be a plain function pointer and so can capture nothing.
    // Each call arms it anew.
    static std::atomic<bool> armed;
    armed = true;
    // The hook stays installed after the one failure and passes writes through; the fixture's
    // destructor takes it out.
    foundation::setWriteCallForTesting(+[](int fd, const void* data, std::size_t size) -> long {
        char target[4096];
        // A write call is given only a descriptor, so the path is read back from the link the
        // system keeps for it. readlink adds no terminator, hence the length is passed on; if it
        // fails, the path is empty, matches nothing and the write goes through.
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const auto n = ::readlink(link.c_str(), target, sizeof target - 1);
        const std::string path(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        // The path is tested first, so a write to some other file does not use up the failure.
        // exchange disarms in the same step, so exactly one write fails even with several threads
        // writing.
        if (path.find("/passcode.json.tmp-") != std::string::npos && armed.exchange(false)) {
            // A failing write returns -1 and gives its reason in errno, so both are set, as the
            // system would.
            errno = ENOSPC;
            return -1;
        }
        // Reached for other files, and for the passcode's own file once the failure is spent.
        return ::write(fd, data, size);
    });
}

// Base fixture for the lock. The title, message and keypad helpers read lock_, so lock() has to
// run before them; type() needs only some keypad on screen and serves the security tests as well.
class PasscodeTest : public ShellTest {
protected:
    // Few iterations keep each hash quick to derive. The count is shared by the whole process, so
    // the destructor puts the default back for the tests that follow.
    PasscodeTest() { PasscodeStore::setIterations(10); }
    ~PasscodeTest() override {
        // Without this, the write hook would stay in place for later tests.
        foundation::setWriteCallForTesting(nullptr);
        PasscodeStore::setIterations(PasscodeStore::kDefaultIterations);
    }

    // A lock screen in unlock mode, shown as the delegate shows it.
    PasscodeViewController& lock() {
        // Kept in a member so the reference returned here stays good and the helpers can reach the
        // screen. A second call replaces the earlier lock.
        lock_ = std::make_shared<PasscodeViewController>();
        lock_->setOperationMode(0);
        auto nav = std::make_shared<ui::NavigationController>(lock_);
        nav->setNavigationBarHidden(true);
        window_ = show(nav);
        driver.settle();
        return *lock_;
    }
    void type(const std::string& digits) {
        // A failed ASSERT leaves this helper only; the calling test runs on and fails at its own
        // checks.
        for (char c : digits) ASSERT_TRUE(driver.tap(std::string(1, c))) << c;
        // The code is judged a short delay after the last digit, so the clock has to pass that
        // delay before a result can be seen.
        advance(PasscodeViewController::kCheckDelay);
        driver.settle();
    }
    // n failed attempts recorded now, at the current boot time.
    void recordFailures(long n, long reboots = 0) {
        defaults().setInteger(PasscodeAttempts, n);
        defaults().setDate(LastPasscodeAttemptDate, Clock::now());
        // Stored beside the wall date because the two clocks fail differently: the wall clock can
        // be set by hand, the uptime starts again at a restart. Some tests overwrite this value
        // with a later uptime to play a restart.
        defaults().setInteger(LastPasscodeAttemptDateInSeconds, static_cast<long>(PasscodeViewController::uptime()));
        defaults().setInteger(PasscodeRebootCount, reboots);
    }
    std::string title() { return lock_->passcodeEntryViewController()->titleView().text(); }
    std::string message() { return lock_->passcodeEntryViewController()->messageView().text(); }
    bool keypadOn() { return lock_->numbersContainer()->isUserInteractionEnabled(); }
    // Looks for the four keys that held the digits themselves; a key that is absent reads as null.
    static bool anyLegacyKey() {
        for (const char* k : {PasscodeKey0, PasscodeKey1, PasscodeKey2, PasscodeKey3})
            if (!defaults().objectForKey(k).is_null()) return true;
        return false;
    }

    // Waits in real time for an answer from another thread, running the main loop.
    template <class Condition>
    bool waitUntil(Condition done, double seconds = 10) {
        // Measured on the steady clock, since the test clock moves only when a test moves it and
        // would never reach the deadline.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The loop runs before each check, because an answer from another thread takes effect
            // on the main loop.
            runLoop();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last look, for a condition that came true during the final sleep.
        return done();
    }

    std::shared_ptr<PasscodeViewController> lock_;
    std::shared_ptr<ui::Window> window_;
};

// Sixty-four bytes are two SHA-256 blocks, so the vector also covers the step from the first block
// to the second, which a 32-byte hash would never reach.
TEST_F(PasscodeTest, PBKDF2MatchesTheKnownVector) {
    // PBKDF2-HMAC-SHA256, "passwd", "salt", one iteration, 64 bytes.
    auto out = PasscodeStore::derive("passwd", {'s', 'a', 'l', 't'}, 1, 64);
    ASSERT_TRUE(out);
    const unsigned char expected[] = {0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f, 0xec, 0x16, 0x91, 0xc2,
                                      0x25, 0x44, 0xb6, 0x05, 0xf9, 0x41, 0x85, 0x21, 0x6d, 0xde, 0x04, 0x65,
                                      0xe6, 0x8b, 0x9d, 0x57, 0xc2, 0x0d, 0xac, 0xbc, 0x49, 0xca, 0x9c, 0xcc,
                                      0xf1, 0x79, 0xb6, 0x45, 0x99, 0x16, 0x64, 0xb3, 0x9d, 0x77, 0xef, 0x31,
                                      0x7c, 0x71, 0xb8, 0x45, 0xb1, 0xe3, 0x0b, 0xd5, 0x09, 0x11, 0x20, 0x41,
                                      0xd3, 0xa1, 0x97, 0x83};
    EXPECT_EQ(*out, std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));
}

// Follows one record through its life: its contents and file mode, matching, storing again, a
// changed iteration count, a failed write and a digit out of range.
TEST_F(PasscodeTest, TheStoreKeepsASaltedHashInAPrivateFileOfTheDataFolder) {
    ASSERT_TRUE(PasscodeStore::store({1, 2, 3, 4}));
    EXPECT_EQ(PasscodeStore::file(), foundation::Folders::data() / "passcode.json");
    EXPECT_FALSE(keychain::Keychain::shared().value(PasscodeStore::kKeychainItem)) << "nothing of it in the keychain";
    auto first = foundation::readFile(PasscodeStore::file());
    ASSERT_TRUE(first);
    auto record = nlohmann::json::parse(*first);
    EXPECT_EQ(record["iterations"], 10);
    // Two hex characters stand for a byte: 32 are a salt of 16 bytes, and the 64 below a hash of
    // 32.
    EXPECT_EQ(record["salt"].get<std::string>().size(), 32u);
    EXPECT_EQ(record["hash"].get<std::string>().size(), 64u);
    EXPECT_EQ(first->find("1234"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(PasscodeStore::file().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_TRUE(PasscodeStore::matches({1, 2, 3, 4}));
    EXPECT_FALSE(PasscodeStore::matches({1, 2, 4, 3}));
    // -1 marks an empty box, as in the lock's code(), so an entry that is not complete must not
    // match.
    EXPECT_FALSE(PasscodeStore::matches({1, 2, 3, -1}));
    // The same passcode again gets a new salt.
    ASSERT_TRUE(PasscodeStore::store({1, 2, 3, 4}));
    // A file that cannot be read becomes an empty text, which the parser rejects with an
    // exception, so the test fails instead of comparing nothing.
    auto second = nlohmann::json::parse(foundation::readFile(PasscodeStore::file()).value_or(""));
    EXPECT_NE(second["salt"], record["salt"]);
    // A count changed later still checks what was stored with the old one.
    PasscodeStore::setIterations(20);
    EXPECT_TRUE(PasscodeStore::matches({1, 2, 3, 4}));
    // A failed write keeps the passcode that was there.
    failNextPasscodeWrite();
    // The failure hits the temporary file, before anything takes the place of the real one; that
    // is why the old record still matches on the next line.
    EXPECT_FALSE(PasscodeStore::store({5, 5, 5, 5}));
    EXPECT_TRUE(PasscodeStore::matches({1, 2, 3, 4}));
    // A digit runs from 0 to 9, so 10 is refused and not stored.
    EXPECT_FALSE(PasscodeStore::store({1, 2, 3, 10}));
}

// Walks through every step of the waiting scheme. Each row plants one failure fewer than it names
// and lets a wrong code add the last: for the row of 6, five are recorded, 9999 makes it six, and
// the wait of one minute begins.
TEST_F(PasscodeTest, AttemptsTable) {
    ASSERT_TRUE(PasscodeStore::store({1, 2, 3, 4}));
    lock();
    EXPECT_EQ(title(), "Enter your passcode");
    // With no failure recorded there is nothing to tell, so the message is hidden rather than
    // shown empty.
    EXPECT_TRUE(lock_->passcodeEntryViewController()->messageView().isHidden());
    struct Row {
        long attempts;
        const char* title;
        const char* message;
    };
    const Row rows[] = {
        {1, "Enter your passcode", "1 Failed Passcode Attempt"},
        {2, "Enter your passcode", "2 Failed Passcode Attempts"},
        {5, "Enter your passcode", "5 Failed Passcode Attempts"},
        {6, "Try again in 1 minute", "6 Failed Passcode Attempts"},
        {7, "Try again in 5 minutes", "7 Failed Passcode Attempts"},
        {8, "Try again in 15 minutes", "8 Failed Passcode Attempts"},
        {9, "Try again in 60 minutes", "9 Failed Passcode Attempts"},
        {10, "Try again in 12 hours", "10 Failed Passcode Attempts"},
        {11, "Try again in 12 hours", "11 Failed Passcode Attempts"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.attempts);
        // The screen is not refreshed here, so the keypad still takes touches even in the rows
        // where the planted count alone would call for a wait.
        recordFailures(r.attempts - 1);
        // Wrong digits through the keypad.
        type("9999");
        EXPECT_EQ(defaults().integerForKey(PasscodeAttempts), r.attempts);
        EXPECT_EQ(title(), r.title);
        EXPECT_EQ(message(), r.message);
        EXPECT_FALSE(lock_->passcodeEntryViewController()->messageView().isHidden());
        // Five failures are free; from the sixth on, the keypad is off and the timer runs, both
        // together.
        EXPECT_EQ(keypadOn(), r.attempts <= 5);
        EXPECT_EQ(lock_->passcodeAttemptTimerRunning(), r.attempts > 5);
        // A wrong code empties all four boxes, ready for the next try.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(lock_->code()[static_cast<std::size_t>(i)], -1);
        // Ends the row's wait and redraws with no failures. Without this the keypad would stay off
        // after the row of 6, and the taps of the next row would be refused.
        lock_->stopPasscodeAttemptTimer();
        recordFailures(0);
        lock_->updatePasscodeAttemptUI();
    }
}

// Runs one wait from its start to its end: five planted failures and one typed make six, which is
// one minute.
TEST_F(PasscodeTest, TheKeypadComesBackWhenTheWaitIsOverAndACorrectEntryClearsTheRecords) {
    ASSERT_TRUE(PasscodeStore::store({1, 2, 3, 4}));
    recordFailures(5);
    lock();
    int unlocked = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNEnteredCorrectPasscodeNotification, [&](const foundation::Notification&) { ++unlocked; });
    type("1243");
    EXPECT_EQ(title(), "Try again in 1 minute");
    EXPECT_FALSE(keypadOn());
    EXPECT_FALSE(driver.tap("1")) << "the keypad takes no touches";
    // Checked on both sides of the limit: after 59 seconds the keypad is still off, and the
    // sixtieth brings it back with no touch needed.
    advance(59);
    EXPECT_FALSE(keypadOn());
    advance(1);
    EXPECT_TRUE(keypadOn());
    EXPECT_EQ(title(), "Enter your passcode");
    EXPECT_FALSE(lock_->passcodeAttemptTimerRunning());
    type("1234");
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(defaults().integerForKey(PasscodeAttempts), 0);
    // The date is gone altogether, while the counters around it read zero.
    EXPECT_FALSE(defaults().dateForKey(LastPasscodeAttemptDate));
    EXPECT_EQ(defaults().integerForKey(LastPasscodeAttemptDateInSeconds), 0);
    EXPECT_EQ(defaults().integerForKey(PasscodeRebootCount), 0);
}

// Boxes are counted from 0, so after 4 and 7 the code is {4, 7, -1, -1} and box 1 is the one
// Delete empties.
TEST_F(PasscodeTest, TheBackKeyEmptiesTheLastFilledBox) {
    lock();
    ASSERT_TRUE(driver.tap("Delete")); // nothing to empty
    ASSERT_TRUE(driver.tap("4"));
    ASSERT_TRUE(driver.tap("7"));
    EXPECT_EQ(lock_->passcodeEntryViewController()->codeView(1).image(), ui::Image::named("passcode_box_set.png"));
    ASSERT_TRUE(driver.tap("Delete"));
    EXPECT_EQ(lock_->code(), (std::array<std::int64_t, 4>{4, -1, -1, -1}));
    EXPECT_EQ(lock_->passcodeEntryViewController()->codeView(1).image(), ui::Image::named("passcode_box.png"));
}

// Ten failures mean 12 hours, or 43200 seconds. setWall moves the wall clock alone, whereas
// advance lets the uptime pass too, so the two can be set against each other.
TEST_F(PasscodeTest, TheWallClockNeverShortensNorLengthensTheWait) {
    recordFailures(10);
    lock();
    // Forward a day: the boot clock says the wait goes on.
    Clock::setWall(Clock::now().addingTimeInterval(86400));
    lock_->updatePasscodeAttemptUI();
    EXPECT_EQ(title(), "Try again in 12 hours");
    EXPECT_EQ(lock_->secondsLeftUntilNextPasscodeAttempt(), 43200);
    // Back a year: never more than the scheduled wait.
    Clock::setWall(Clock::now().addingTimeInterval(-86400 - 365 * 86400.0));
    lock_->updatePasscodeAttemptUI();
    EXPECT_EQ(title(), "Try again in 12 hours");
    EXPECT_EQ(lock_->secondsLeftUntilNextPasscodeAttempt(), 43200);
    // Three hours really pass: 43200 - 10800 = 32400 seconds, which is the 9 hours shown, although
    // the wall clock is still a year behind.
    advance(3 * 3600);
    EXPECT_EQ(title(), "Try again in 9 hours");
}

// Starts at four counted restarts, one below the number at which a restart no longer helps.
TEST_F(PasscodeTest, ARestartEndsTheWaitUntilFiveAreCounted) {
    ASSERT_TRUE(PasscodeStore::store({1, 2, 3, 4}));
    recordFailures(10, 4);
    // A recorded uptime 500 seconds beyond the present one can only come from before a restart.
    // The wall clock, put a day ahead on the next line, is then past the 12 hours.
    defaults().setInteger(LastPasscodeAttemptDateInSeconds, static_cast<long>(PasscodeViewController::uptime()) + 500);
    Clock::setWall(Clock::now().addingTimeInterval(86400));
    lock();
    EXPECT_TRUE(lock_->canAttemptPasscodeEntry());
    EXPECT_TRUE(keypadOn());
    type("0000");
    // The wrong code is what counts the restart, from 4 to 5. It also records a new failure, so a
    // full wait of 43200 seconds begins.
    EXPECT_EQ(defaults().integerForKey(PasscodeRebootCount), 5);
    EXPECT_EQ(lock_->secondsLeftUntilNextPasscodeAttempt(), 43200);
    EXPECT_EQ(title(), "Try again in 12 hours");
}

// With five restarts counted, neither the uptime nor the wall clock is believed, and the Date
// header of a server's answer takes their place.
TEST_F(PasscodeTest, AfterFiveRestartsTheServerTimeDecides) {
    testsupport::LocalHttpServer server;
    // Points the service at the local server, before the lock exists and can ask it anything.
    ASSERT_TRUE(foundation::writeFileAtomically(MNServiceConfiguration::servicesFile(),
                                                nlohmann::json{{"host", server.baseURL()}}.dump()));
    // Every server date below is an offset from this moment, the one the failure is recorded at.
    const Date failed = Clock::now();
    recordFailures(10, 5);
    defaults().setInteger(LastPasscodeAttemptDateInSeconds, static_cast<long>(PasscodeViewController::uptime()) + 500);
    Clock::setWall(failed.addingTimeInterval(86400));
    lock();
    // The wall clock is a day on, as in the test before, but at five restarts that no longer ends
    // the wait.
    EXPECT_EQ(title(), "Try again in 12 hours") << "no server time: the full wait";

    auto httpDate = [](Date d) {
        std::time_t t = static_cast<std::time_t>(d.timeIntervalSince1970());
        std::tm tm{};
        // HTTP dates are given in GMT, so the local time zone must not enter here.
        gmtime_r(&t, &tm);
        char buffer[64];
        std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        return std::string(buffer);
    };
    struct Case {
        const char* name;
        int status;
        std::string date;
        const char* title;
    };
    // The wait is 43200 seconds from the failure. A server time 50000 seconds later is past it;
    // 3600 later leaves 39600, or 11 hours; one before the failure leaves the whole wait, not
    // more. The status does not matter, as the header is present on a 503 too.
    const Case cases[] = {
        {"long after", 200, httpDate(failed.addingTimeInterval(50000)), "Enter your passcode"},
        {"an hour after", 200, httpDate(failed.addingTimeInterval(3600)), "Try again in 11 hours"},
        {"before the failure", 200, "Sun, 06 Nov 1994 08:49:37 GMT", "Try again in 12 hours"},
        {"any status", 503, httpDate(failed.addingTimeInterval(50000)), "Enter your passcode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LocalHttpServer::Reply reply;
        reply.status = c.status;
        reply.headers = {{"Date", c.date}};
        server.serve("/timecheck", reply);
        // Going to the background drops the server's date, so each case has to ask again and
        // cannot pass on the answer of the one before.
        ui::Application::shared().enterBackground();
        EXPECT_FALSE(lock_->serverDate());
        ui::Application::shared().enterForeground();
        lock_->resume();
        // Waits for the request to end rather than for a title, since one case expects the title
        // that was there already.
        ASSERT_TRUE(waitUntil([&] { return !lock_->serverTimeRequestRunning(); }));
        EXPECT_EQ(title(), c.title);
    }
    // Only the header is wanted, so the request asks for no body.
    EXPECT_EQ(server.lastRequest("/timecheck")->method, "HEAD");

    // Fewer restarts: resume does not ask.
    const auto asked = server.requestCount("/timecheck");
    // One restart below the limit, where the device's own clocks still decide.
    defaults().setInteger(PasscodeRebootCount, 4);
    lock_->resume();
    EXPECT_FALSE(lock_->serverTimeRequestRunning());
    EXPECT_EQ(server.requestCount("/timecheck"), asked);

    // The background cancels a request in flight.
    defaults().setInteger(PasscodeRebootCount, 5);
    testsupport::LocalHttpServer::Reply held;
    // The server holds this answer back until release(), so the request is certain to be under way
    // when the background comes.
    held.held = true;
    held.headers = {{"Date", httpDate(failed.addingTimeInterval(50000))}};
    server.serve("/timecheck", held);
    lock_->resume();
    EXPECT_TRUE(lock_->serverTimeRequestRunning());
    lock_->stopPasscodeAttemptTimer();
    foundation::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(lock_->serverTimeRequestRunning());
    // The answer is let go only after the cancel. The loop then runs for 0.3 seconds, with a
    // condition that is never met, to show that a late answer sets no date.
    server.release();
    waitUntil([] { return false; }, 0.3);
    EXPECT_FALSE(lock_->serverDate());
}

// ---- Setting a passcode and the security screen ------------------------------------------------

class SecurityTest : public PasscodeTest {
protected:
    // Builds a new screen on each call. The rows depend on the device's biometry, so a test sets
    // that first and calls this again after changing it.
    SecurityViewController& security() {
        security_ = std::make_shared<SecurityViewController>();
        window_ = show(std::make_shared<ui::NavigationController>(security_));
        driver.settle();
        return *security_;
    }
    // Null when some other screen is on top, so asserting it also proves that the keypad was
    // opened. Ask again after each step instead of keeping the pointer.
    PasscodeViewController* keypad() { return dynamic_cast<PasscodeViewController*>(driver.visibleViewController()); }
    std::shared_ptr<SecurityViewController> security_;
};

// Goes through the two entries twice, first with a mismatch and then with a match, to show that
// nothing is stored or switched on before both entries agree.
TEST_F(SecurityTest, SettingAPasscodeStoresOnlyItsHashAndSwitchesTheLockOn) {
    security();
    EXPECT_NE(driver.dump().find("Your device does not support Touch ID"), std::string::npos);
    EXPECT_FALSE(security_->touchIDSwitch());
    ASSERT_TRUE(driver.toggle("Passcode"));
    ASSERT_TRUE(keypad());
    EXPECT_EQ(keypad()->title(), "Set Passcode");
    EXPECT_EQ(keypad()->operationMode(), 1);
    EXPECT_EQ(keypad()->passcodeEntryViewController()->titleView().text(), "Enter your new passcode");
    EXPECT_EQ(analytics::AnalyticsClient::second().calls().back(), "logEvent add_passcode");

    // A mismatch starts again on a fresh first-entry view and stores nothing.
    type("1234");
    auto* confirmation = keypad()->passcodeEntryViewController();
    EXPECT_EQ(confirmation->titleView().text(), "Enter your new passcode again");
    type("1243");
    EXPECT_NE(keypad()->passcodeEntryViewController(), confirmation);
    EXPECT_EQ(keypad()->passcodeEntryViewController()->messageView().text(), "Passcodes did not match.");
    EXPECT_EQ(keypad()->passcodeEntryViewController()->titleView().text(), "Enter your new passcode");
    // Back at the first of the two entries, so two more codes are needed, not one.
    EXPECT_EQ(keypad()->setPassMode(), 0);
    EXPECT_FALSE(PasscodeStore::hasPasscode());
    EXPECT_FALSE(defaults().boolForKey(PasscodeEnabledKey));

    type("1234");
    type("1234");
    EXPECT_EQ(driver.visibleViewController(), security_.get()) << "popped";
    EXPECT_TRUE(defaults().boolForKey(PasscodeEnabledKey));
    EXPECT_FALSE(defaults().boolForKey(TouchIDEnabledKey));
    EXPECT_TRUE(security_->passcodeSwitch()->isOn());
    EXPECT_TRUE(PasscodeStore::matches({1, 2, 3, 4}));
    // The settings are written out first, so that the search below sees on disk what is held in
    // memory.
    defaults().synchronize();
    auto file = foundation::readFile(foundation::Folders::data() / "defaults.json");
    ASSERT_TRUE(file);
    // The setting PasscodeEnabledKey does not contain this text, so a hit could not come from the
    // switch itself.
    EXPECT_EQ(file->find("PasscodeKey"), std::string::npos);
    EXPECT_FALSE(anyLegacyKey());

    // Off again: both keys off.
    ASSERT_TRUE(driver.toggle("Passcode"));
    EXPECT_FALSE(defaults().boolForKey(PasscodeEnabledKey));
    EXPECT_FALSE(defaults().boolForKey(TouchIDEnabledKey));
}

TEST_F(SecurityTest, AFailedWriteLeavesTheLockOffAndSaysSo) {
    security();
    ASSERT_TRUE(driver.toggle("Passcode"));
    type("2580");
    // Armed after the first entry, because the passcode is written when the second one matches.
    failNextPasscodeWrite();
    type("2580");
    EXPECT_FALSE(defaults().boolForKey(PasscodeEnabledKey));
    EXPECT_FALSE(PasscodeStore::hasPasscode());
    EXPECT_EQ(alertMessage(), "The passcode could not be saved.");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(driver.visibleViewController(), security_.get());
    // The switch was moved by the tap that opened the keypad, so it has to go back when nothing
    // was saved.
    EXPECT_FALSE(security_->passcodeSwitch()->isOn());
}

// Shows how the two switches share the lock: biometry never stands alone, a passcode is set with
// it as the fallback, and switching it off clears both settings.
TEST_F(SecurityTest, BiometricRowsAndSwitches) {
    ASSERT_TRUE(biometrics::Context::setState(biometrics::BiometryType::TouchID));
    defaults().setBool(TouchIDEnabledKey, true);
    defaults().setBool(PasscodeEnabledKey, true);
    security();
    ASSERT_TRUE(security_->touchIDSwitch());
    EXPECT_TRUE(security_->touchIDSwitch()->isOn());
    // The lock is on, yet this switch reads off: while Touch ID is on, the passcode counts as its
    // fallback and not as a choice of its own.
    EXPECT_FALSE(security_->passcodeSwitch()->isOn());
    EXPECT_NE(driver.dump().find("Cell [0,0] \"Touch ID\""), std::string::npos);
    ASSERT_TRUE(driver.toggle("Touch ID"));
    EXPECT_FALSE(defaults().boolForKey(PasscodeEnabledKey));
    EXPECT_FALSE(defaults().boolForKey(TouchIDEnabledKey));

    // Face ID changes the words; switching it on sets a fallback passcode.
    ASSERT_TRUE(biometrics::Context::setState(biometrics::BiometryType::FaceID));
    security();
    EXPECT_TRUE(security_->isFaceID());
    ASSERT_TRUE(driver.toggle("Face ID"));
    ASSERT_TRUE(keypad());
    EXPECT_TRUE(keypad()->forTouchIDFallback());
    EXPECT_EQ(keypad()->passcodeEntryViewController()->titleView().text(),
              "Enter a passcode to use in case Face ID fails");
    type("1111");
    type("1111");
    EXPECT_TRUE(defaults().boolForKey(TouchIDEnabledKey));
    EXPECT_TRUE(defaults().boolForKey(PasscodeEnabledKey));

    // The help row.
    ASSERT_TRUE(driver.tap("Passcode Help"));
    EXPECT_EQ(driver.visibleViewController()->title(), "Passcode Help");
    EXPECT_TRUE(driver.shows("If you forget your passcode, go to your device settings in the home screen. Select "
                             "Settings/Menolia, then switch delete passcode to ON."));
}

// Three screens can switch the lock off, and each must remove the record along with the setting. A
// record left behind would switch the lock on again at a launch with the setting lost.
TEST_F(SecurityTest, EveryWayOfSwitchingTheLockOffRemovesThePasscode) {
    struct Case {
        const char* name;
        biometrics::BiometryType device;
        bool touchID;
        std::function<void()> switchOff;
    };
    const Case cases[] = {
        {"the passcode switch", biometrics::BiometryType::None, false,
         [this] {
             // An ASSERT that fails in here ends only the lambda; the checks after the call still
             // run and report the row.
             security();
             ASSERT_TRUE(driver.toggle("Passcode"));
         }},
        {"the Touch ID switch", biometrics::BiometryType::TouchID, true,
         [this] {
             security();
             ASSERT_TRUE(driver.toggle("Touch ID"));
         }},
        {"the partner mode's settings", biometrics::BiometryType::None, false,
         [this] {
             // The screen switches the lock off through the application, which need not launch.
             delegate_ = std::make_shared<MenoliaAppDelegate>();
             ui::Application::shared().setDelegate(delegate_);
             window_ = show(std::make_shared<ui::NavigationController>(std::make_shared<CompanionSettingsViewController>()));
             driver.settle();
             ASSERT_TRUE(driver.toggle("Passcode"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the screen is built, since the Touch ID row exists only on a device that
        // has it.
        ASSERT_TRUE(biometrics::Context::setState(c.device));
        ASSERT_TRUE(PasscodeStore::store({1, 2, 3, 4}));
        defaults().setBool(PasscodeEnabledKey, true);
        defaults().setBool(TouchIDEnabledKey, c.touchID);
        c.switchOff();
        EXPECT_FALSE(defaults().boolForKey(PasscodeEnabledKey));
        EXPECT_FALSE(defaults().boolForKey(TouchIDEnabledKey));
        // Both places are checked, the keychain and the data folder, as a record may lie in
        // either.
        EXPECT_FALSE(keychain::Keychain::shared().value(PasscodeStore::kKeychainItem));
        EXPECT_FALSE(std::filesystem::exists(PasscodeStore::file()));
    }
}

// A missing setting follows the record: a stored passcode means the lock is on. A setting that
// says off wins over the record, which is then removed.
TEST_F(PasscodeTest, TheStoredPasscodeAndTheLocksSettingAreMadeToAgree) {
    struct Case {
        const char* name;
        std::optional<bool> setting; // none: not in the settings
        bool stored;
        bool lockOn;
        bool kept;
    };
    const Case cases[] = {
        {"settings lost with a passcode stored", std::nullopt, true, true, true},
        {"settings lost, no passcode", std::nullopt, false, false, false},
        {"the lock on", true, true, true, true},
        {"switched off, a passcode left behind", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before left, so that a row with no setting really has none.
        defaults().removeObjectForKey(PasscodeEnabledKey);
        if (c.setting) defaults().setBool(PasscodeEnabledKey, *c.setting);
        ASSERT_TRUE(c.stored ? PasscodeStore::store({4, 3, 2, 1}) : PasscodeStore::remove());
        PasscodeStore::reconcileWithSettings();
        EXPECT_EQ(defaults().boolForKey(PasscodeEnabledKey), c.lockOn);
        EXPECT_EQ(PasscodeStore::hasPasscode(), c.kept);
    }
}

// A failed or cancelled scan is not a wrong passcode: the three planted failures stay three. A
// successful one counts as a right entry and clears them.
TEST_F(PasscodeTest, BiometricSuccessUnlocksAndFailureLeavesTheKeypad) {
    defaults().setBool(TouchIDEnabledKey, true);
    recordFailures(3);
    lock();
    int unlocked = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNEnteredCorrectPasscodeNotification, [&](const foundation::Notification&) { ++unlocked; });
    for (auto result : {biometrics::EvaluationResult::Failure, biometrics::EvaluationResult::Cancel}) {
        ASSERT_TRUE(biometrics::Context::setState(biometrics::BiometryType::TouchID, result));
        // Resuming starts the scan, which answers in the background. The order of the next two
        // lines matters: first that work has to finish, then the main loop has to deliver its
        // result.
        lock_->resume();
        foundation::waitForBackgroundIdle();
        runLoop();
        EXPECT_EQ(unlocked, 0);
        EXPECT_EQ(defaults().integerForKey(PasscodeAttempts), 3);
    }
    ASSERT_TRUE(biometrics::Context::setState(biometrics::BiometryType::TouchID, biometrics::EvaluationResult::Success));
    lock_->resume();
    foundation::waitForBackgroundIdle();
    runLoop();
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(defaults().integerForKey(PasscodeAttempts), 0);
}

// Three keys of 125 points fill a width of 375. A key keeps the proportion 56 to 108, so its
// height is 125 * 56 / 108 = 64.81, and the container is four such rows high.
TEST_F(PasscodeTest, KeypadAndBoxesFollowTheScreenWidth) {
    lock();
    auto* one = lock_->key(1);
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->frame().width, 125);
    EXPECT_NEAR(one->frame().height, 64.81, 0.01);
    EXPECT_NEAR(lock_->numbersContainer()->frame().height, 4 * 125 * 56.0 / 108, 1e-9);
    auto* entry = lock_->passcodeEntryViewController();
    const ui::Rect box0 = entry->codeView(0).frame(), box1 = entry->codeView(1).frame();
    EXPECT_EQ(box0, (ui::Rect{25, 67, 77, 86}));
    // The first box ends at 25 + 77 = 102, so the gap between boxes is 8 points.
    EXPECT_DOUBLE_EQ(box1.x, 110);
    EXPECT_NEAR(box1.height, 88.55, 1e-9);
    EXPECT_EQ(lock_->key(PasscodeViewController::kBackKeyTag)->accessibilityLabel(), "Delete");
    // The lock's message: white on red.
    recordFailures(1);
    lock_->updatePasscodeAttemptUI();
    EXPECT_EQ(entry->messageView().backgroundColor(), ui::Color::rgb(190, 29, 40));
    EXPECT_EQ(entry->messageView().textColor(), ui::Color::whiteColor());
}

// A replaced view is swapped at once and the animation runs after it, so the subviews alone do not
// tell whether a transition is over; isTransitioning and the delegate do.
TEST_F(PasscodeTest, TransitionsReportTheirEndsAndRefuseASecondOneMeanwhile) {
    struct Listener : PasscodeTransitionViewDelegate {
        std::vector<std::string> heard;
        void passcodeTransitionViewDidStart(PasscodeTransitionView&) override { heard.push_back("start"); }
        void passcodeTransitionViewDidFinish(PasscodeTransitionView&) override { heard.push_back("finish"); }
        void passcodeTransitionViewDidCancel(PasscodeTransitionView&) override { heard.push_back("cancel"); }
    } listener;
    // Made after the listener and so destroyed before it; the area is handed a bare pointer that
    // must stay good as long as it may report.
    auto area = std::make_shared<PasscodeTransitionView>(ui::Rect{0, 0, 375, 300});
    area->setDelegate(&listener);
    auto a = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    auto b = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    auto c = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    area->addSubview(a);
    area->replaceSubview(a, b, ui::TransitionType::Push, ui::TransitionSubtype::FromRight, 0.25);
    EXPECT_EQ(area->subviews().front(), b);
    // The new view is stretched from its own 10 by 10 to the whole area.
    EXPECT_EQ(b->frame(), area->bounds());
    EXPECT_EQ(area->animationForKey(PasscodeTransitionView::kAnimationKey)->subtype, ui::TransitionSubtype::FromRight);
    // The transition counts as running once the loop has turned, and until it ends the area takes
    // no touches.
    runLoop();
    EXPECT_TRUE(area->isTransitioning());
    EXPECT_FALSE(area->isUserInteractionEnabled());
    area->replaceSubview(b, c, ui::TransitionType::Fade, ui::TransitionSubtype::FromLeft, 0.25);
    EXPECT_EQ(area->subviews().front(), b) << "refused while one runs";
    advance(0.25);
    EXPECT_FALSE(area->isTransitioning());
    EXPECT_TRUE(area->isUserInteractionEnabled());
    area->replaceSubview(b, c, ui::TransitionType::Fade, ui::TransitionSubtype::FromLeft, 0.25);
    // A fade has no direction, so the FromLeft passed in is dropped.
    EXPECT_EQ(area->animationForKey(PasscodeTransitionView::kAnimationKey)->subtype, ui::TransitionSubtype::None);
    runLoop();
    area->cancelTransition();
    // The refused replacement left no trace here: two transitions ran, one to its end and one
    // cancelled, and each start has exactly one end.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"start", "finish", "start", "cancel"}));
    EXPECT_TRUE(area->isUserInteractionEnabled());
}

// ---- The application around the lock ------------------------------------------------------------

TEST_F(PasscodeTest, LegacyDigitsBecomeTheHashAtLaunch) {
    // An older form of the passcode, its four digits in plain settings and no hash. Launching has
    // to turn them into a record and erase them, and the same code must still open the lock.
    defaults().setBool(PasscodeEnabledKey, true);
    for (auto [key, digit] : {std::pair{PasscodeKey0, 1}, {PasscodeKey1, 2}, {PasscodeKey2, 3}, {PasscodeKey3, 4}})
        defaults().setInteger(key, digit);
    auto& app = launch();
    EXPECT_FALSE(anyLegacyKey());
    ASSERT_TRUE(app.passcodeViewController());
    for (const char* d : {"1", "2", "3", "4"}) ASSERT_TRUE(driver.tap(d));
    advance(PasscodeViewController::kCheckDelay);
    driver.settle();
    EXPECT_EQ(app.passcodeViewController(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
}

// With the settings damaged, the stored record is the remaining sign that a lock was set, and
// launching switches the setting on again from it.
TEST_F(PasscodeTest, TheLockSurvivesADamagedSettingsFile) {
    ASSERT_TRUE(PasscodeStore::store({1, 2, 3, 4}));
    defaults().setBool(PasscodeEnabledKey, true);
    ASSERT_TRUE(defaults().synchronize());
    {
        // The inner block closes the stream, so the cut-off text is on disk before the file is
        // read again.
        std::ofstream damaged(defaults().file(), std::ios::trunc);
        damaged << "{\"PasscodeEnabledKey\": tru";
    }
    // Setting the same path again makes the defaults read the file anew; otherwise the good values
    // in memory would hide the damage.
    defaults().setFile(defaults().file());
    ASSERT_FALSE(defaults().boolForKey(PasscodeEnabledKey));
    auto& app = launch();
    ASSERT_TRUE(app.passcodeViewController());
    EXPECT_EQ(driver.visibleViewController()->className(), "PasscodeViewController");
    EXPECT_TRUE(defaults().boolForKey(PasscodeEnabledKey));
    for (const char* d : {"1", "2", "3", "4"}) ASSERT_TRUE(driver.tap(d));
    advance(PasscodeViewController::kCheckDelay);
    driver.settle();
    EXPECT_EQ(app.passcodeViewController(), nullptr);
}

// Anything but a true boolean false leaves the lock on, even values that look like off, such as 0
// or "NO". The delete switch is held to the same rule: 2 or the text "1" does not delete the
// passcode.
TEST_F(PasscodeTest, OnlyTheApplicationsOwnOffTurnsTheLockOffNeverDamage) {
    struct Case {
        const char* name;
        std::optional<std::string> settingsFile; // none: no settings file at all
        bool lockOn;
    };
    const Case cases[] = {
        {"null", R"({"PasscodeEnabledKey": null})", true},
        {"a text", R"({"PasscodeEnabledKey": "NO"})", true},
        {"an empty text", R"({"PasscodeEnabledKey": ""})", true},
        {"the number 0", R"({"PasscodeEnabledKey": 0})", true},
        {"the number 1", R"({"PasscodeEnabledKey": 1})", true},
        {"a list", R"({"PasscodeEnabledKey": [false]})", true},
        {"an object", R"({"PasscodeEnabledKey": {"on": false}})", true},
        {"no such setting", R"({"SomethingElse": true})", true},
        {"a file that is no JSON", R"({"PasscodeEnabledKey": fal)", true},
        {"an empty file", "", true},
        {"no settings file", std::nullopt, true},
        {"a damaged delete-passcode switch (a number)", R"({"PasscodeEnabledKey": true, "DeletePassCodeKey": 2})", true},
        {"a damaged delete-passcode switch (a text)", R"({"PasscodeEnabledKey": true, "DeletePassCodeKey": "1"})", true},
        {"the application's own off", R"({"PasscodeEnabledKey": false})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PasscodeStore::store({1, 2, 3, 4}));
        const auto file = defaults().file();
        // Removed first, so that the row without a settings file has none. An empty text is a
        // different case: the file exists with nothing in it.
        std::filesystem::remove(file);
        if (c.settingsFile) std::ofstream(file, std::ios::trunc) << *c.settingsFile;
        defaults().setFile(file);
        auto& app = launch();
        EXPECT_EQ(app.passcodeViewController() != nullptr, c.lockOn);
        EXPECT_EQ(PasscodeStore::hasPasscode(), c.lockOn);
        // Written again as the application writes it.
        EXPECT_EQ(defaults().objectForKey(PasscodeEnabledKey), nlohmann::json(c.lockOn));
        // Takes down the application and its data store, so that the next row launches from its
        // own files.
        ui::Application::resetForTests();
        MNDataStore::resetForTesting();
    }
}

// The delete switch works once: launching removes the passcode and the failure records, and turns
// the switch itself off so that a passcode set later survives the next launch.
TEST_F(PasscodeTest, DeletingThePasscodeFromTheDeviceSettingsRemovesIt) {
    ASSERT_TRUE(PasscodeStore::store({1, 2, 3, 4}));
    defaults().setBool(PasscodeEnabledKey, true);
    defaults().setBool(DeletePassCodeKey, true);
    recordFailures(7);
    auto& app = launch();
    EXPECT_EQ(app.passcodeViewController(), nullptr);
    EXPECT_EQ(driver.visibleViewController()->className(), "MainViewController");
    EXPECT_FALSE(defaults().boolForKey(PasscodeEnabledKey));
    EXPECT_FALSE(defaults().boolForKey(DeletePassCodeKey));
    // Asks whether a value is stored at all, since reading the number would give 0 for a stored
    // zero as well.
    EXPECT_FALSE(defaults().hasStoredValue(PasscodeAttempts));
    EXPECT_FALSE(keychain::Keychain::shared().value(PasscodeStore::kKeychainItem));
    EXPECT_FALSE(std::filesystem::exists(PasscodeStore::file()));
}

TEST_F(PasscodeTest, TheSettingsListShowsTheSecurityRow) {
    auto settings = std::make_shared<SettingsViewController>();
    window_ = show(std::make_shared<ui::NavigationController>(settings));
    driver.settle();
    EXPECT_NE(driver.dump().find("\"Security\" detail=\"Off\" >"), std::string::npos) << driver.dump();
    ASSERT_TRUE(driver.tap("Security"));
    EXPECT_EQ(driver.visibleViewController()->className(), "SecurityViewController");
    // Changed while the security screen covers the list, so the list must read the setting again
    // on the way back to show On.
    defaults().setBool(PasscodeEnabledKey, true);
    ASSERT_TRUE(driver.back());
    EXPECT_NE(driver.dump().find("\"Security\" detail=\"On\" >"), std::string::npos);
}

} // namespace
} // namespace shelltest
