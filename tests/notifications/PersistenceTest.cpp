// The centre's state kept in a file across runs.
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/notifications/Center.h"
#include "tests/notifications/Requests.h"
#include "tests/support/TestEnvironment.h"

using foundation::Clock;
using foundation::Date;
using namespace notifications;
using testsupport::LocalDate;
using testsupport::requestAt;
namespace fs = std::filesystem;

namespace {

constexpr double kOneHour = 3600;

// A delegate that counts how often the centre asks it about a delivery. Its fixed answer,
// kPresentAlert, is what a test can then look for in Delivery::presentation.
struct Counter : Delegate {
    int presented = 0;
    unsigned willPresent(const Delivery&) override {
        ++presented;
        return kPresentAlert;
    }
};

// Gives each test the shared centre with a file of its own in the test's folder. The centre is one
// object for the whole process, so a new run of the program is played by resetting it and the main
// loop and then calling setFile again: whatever is there afterwards can only have come from the
// file.
class PersistenceTest : public testsupport::AppTest {
protected:
    // setFile returns an error only when there is something to report. A file that does not exist
    // yet is no error, so the fixture expects none here.
    PersistenceTest() : file(folder_.path() / "notifications.json") { EXPECT_FALSE(center.setFile(file)); }

    // The process ends after its last turn of the loop and starts again on the same folder.
    // The program ends after its last turn of the loop and starts again, at `at` when given
    // (the running program would have heard of a clock moved before its end).
    std::optional<foundation::Error> restart(foundation::OptionalDate at = std::nullopt) {
        // The turn of the loop has to come first, because changes are written on it and not when
        // they are made; with the reset before it, the latest changes would be missing from the
        // file. The clock is set while the centre is empty, so the requests read by setFile meet a
        // time that has already passed and no clock moving over them.
        runLoop();
        center.reset();
        foundation::RunLoop::main().reset();
        if (at) Clock::useVirtual(*at);
        return center.setFile(file);
    }

    // Bodies in the order pending() gives them. The tests compare whole lists, so they check that
    // order too unless they sort first.
    std::vector<std::string> pendingBodies() const {
        std::vector<std::string> out;
        for (const auto& r : center.pending()) out.push_back(r.alertBody);
        return out;
    }
    std::vector<std::string> deliveredBodies() const {
        std::vector<std::string> out;
        for (const auto& d : center.delivered()) out.push_back(d.request.alertBody);
        return out;
    }

    Center& center = Center::shared();
    const fs::path file;
};

} // namespace

TEST_F(PersistenceTest, PendingDeliveredAndBadgeComeBackAfterARestart) {
    Request once = requestAt(LocalDate(2018, 4, 5, 7, 30), Repeat::None, "Période: 2 jours");
    once.badgeNumber = 2;
    once.sound.clear();
    // Nested objects, a list, whole and fractional numbers and a null, so that a kind of value the
    // file cannot hold shows up when userInfo is compared after the restart.
    once.userInfo = {{"type", 0}, {"key", "Period"}, {"time", {{"$date", 946728000.0}}}, {"list", {1, 2.5, nullptr}}};
    const auto onceId = center.schedule(once);
    // The first date is a month past, yet nothing is shown for it: a repeating request scheduled
    // late waits for its next occurrence. From 2 April 10:00 that is 3 April 08:00, the date
    // checked after the restart.
    const auto dailyId = center.schedule(requestAt(LocalDate(2018, 3, 1, 8, 0), Repeat::Day, "daily"));
    center.schedule(requestAt(LocalDate(2018, 4, 2, 9, 30), Repeat::None, "soon"));
    advance(kOneHour); // "soon" is delivered
    center.setApplicationIconBadgeNumber(9);
    // Taken before the restart, as the reset empties the centre and there would be nothing left to
    // compare with.
    const auto before = center.pending();
    const auto deliveredBefore = center.delivered();
    ASSERT_EQ(deliveredBodies(), (std::vector<std::string>{"soon"}));

    ASSERT_FALSE(restart());

    const auto after = center.pending();
    // Has to stop the test on a mismatch, since the loop below uses the same index in both lists.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].alertBody);
        EXPECT_EQ(after[i].identifier, before[i].identifier);
        EXPECT_EQ(after[i].fireDate, before[i].fireDate);
        EXPECT_EQ(after[i].repeat, before[i].repeat);
        EXPECT_EQ(after[i].alertBody, before[i].alertBody);
        EXPECT_EQ(after[i].sound, before[i].sound);
        EXPECT_EQ(after[i].badgeNumber, before[i].badgeNumber);
        EXPECT_EQ(after[i].userInfo, before[i].userInfo);
    }
    EXPECT_EQ(center.nextDelivery(onceId), LocalDate(2018, 4, 5, 7, 30));
    EXPECT_EQ(center.nextDelivery(dailyId), LocalDate(2018, 4, 3, 8, 0)) << "not its first date";
    ASSERT_EQ(center.delivered().size(), 1u);
    EXPECT_EQ(center.delivered()[0].fireDate, deliveredBefore[0].fireDate);
    EXPECT_EQ(center.delivered()[0].request.identifier, deliveredBefore[0].request.identifier);
    EXPECT_EQ(center.applicationIconBadgeNumber(), 9);

    // Identifiers go on from where they were, and the loop delivers again after the restart.
    const auto next = center.schedule(requestAt(LocalDate(2018, 4, 2, 11, 0), Repeat::None, "new"));
    // Compared with the requests still pending before the restart. An identifier given out twice
    // would let cancel or nextDelivery reach the wrong request.
    for (const auto& r : before) EXPECT_GT(next, r.identifier);
    // Runs from 2 April 10:00 to 5 April 10:00. "new" comes at 11:00 on the 2nd, "daily" at 08:00
    // on the 3rd and 4th, then on the 5th the one-shot at 07:30 and "daily" at 08:00, which gives
    // the order expected below.
    advance(3 * 24 * kOneHour);
    EXPECT_EQ(deliveredBodies(),
              (std::vector<std::string>{"soon", "new", "daily", "daily", "Période: 2 jours", "daily"}));
    // Delivering the one-shot put its badgeNumber, 2, in place of the 9 set by hand. The "daily"
    // delivered after it, which sets no badge number of its own, left the 2 alone.
    EXPECT_EQ(center.applicationIconBadgeNumber(), 2);

    // Cancelled is cancelled after a restart too.
    center.cancelAll();
    ASSERT_FALSE(restart());
    EXPECT_TRUE(center.pending().empty());

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: 0600 is read and
    // write for the owner and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the reminders' texts are the user's";
}

// What came due while the program was closed is shown once the application is in front, as
// arriving then: the delegate decides how, and the host hears of it.
TEST_F(PersistenceTest, WhatCameDueWhileNotRunningIsShownOnceInFrontAtStart) {
    auto recorder = std::make_shared<Counter>();
    Request once = requestAt(LocalDate(2018, 4, 2, 10, 0), Repeat::None, "once");
    center.schedule(once);
    const auto weeklyId = center.schedule(requestAt(LocalDate(2018, 4, 2, 11, 0), Repeat::Week, "weekly"));
    center.schedule(requestAt(LocalDate(2018, 4, 20, 7, 0), Repeat::None, "later"));
    // Lets the three requests reach the file; the reset that follows would otherwise lose them.
    runLoop();

    // Off for eleven days.
    center.reset();
    foundation::RunLoop::main().reset();
    Clock::useVirtual(LocalDate(2018, 4, 13, 12, 0));
    ASSERT_FALSE(center.setFile(file));
    std::vector<Delivery> heard;
    // Observer and delegate are in place before the loop first turns after the start, so a
    // delivery made too early would be counted as well.
    center.setDeliveryObserver([&](const Delivery& d) { heard.push_back(d); });
    center.setDelegate(recorder);
    runLoop();
    EXPECT_TRUE(center.delivered().empty()) << "not before the application is in front";
    // Requests that came due stay in the pending list until they are shown. That is what keeps
    // them in the file if the program ends first.
    EXPECT_EQ(pendingBodies(), (std::vector<std::string>{"once", "weekly", "later"}));

    center.setApplicationActive(true);
    EXPECT_TRUE(center.delivered().empty()) << "not inside the change of state";
    runLoop();
    ASSERT_EQ(deliveredBodies(), (std::vector<std::string>{"once", "weekly"}));
    const Delivery shown = center.delivered()[0];
    EXPECT_EQ(shown.fireDate, LocalDate(2018, 4, 2, 10, 0)) << "when it came due";
    EXPECT_TRUE(shown.inForeground);
    EXPECT_EQ(shown.presentation, kPresentAlert);
    const Delivery weekly = center.delivered()[1];
    // Due on 2 and 9 April at 11:00 and reopened on the 13th: only the 9th is shown, and the
    // request then waits for the 16th.
    EXPECT_EQ(weekly.fireDate, LocalDate(2018, 4, 9, 11, 0)) << "once, for its latest occurrence";
    EXPECT_TRUE(weekly.inForeground);
    // One question to the delegate and one call of the observer for each request shown, not for
    // each occurrence missed; the weekly request missed two.
    EXPECT_EQ(recorder->presented, 2);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(center.nextDelivery(weeklyId), LocalDate(2018, 4, 16, 11, 0)) << "then re-armed";
    EXPECT_EQ(pendingBodies(), (std::vector<std::string>{"weekly", "later"}));
    runLoop();
    EXPECT_EQ(center.delivered().size(), 2u);

    // The next start does not show them again.
    ASSERT_FALSE(restart());
    center.setApplicationActive(true);
    runLoop();
    EXPECT_EQ(deliveredBodies(), (std::vector<std::string>{"once", "weekly"}));
    EXPECT_EQ(pendingBodies(), (std::vector<std::string>{"weekly", "later"}));
    // The observer holds a reference to the local `heard`, while the shared centre outlives this
    // test, so it must not keep the observer.
    center.setDeliveryObserver(nullptr);
}

// A program closed again before it came to the front has still shown nothing: the next start
// shows it.
TEST_F(PersistenceTest, WhatWasMissedWaitsForTheFrontAcrossStarts) {
    center.schedule(requestAt(LocalDate(2018, 4, 2, 10, 0), Repeat::Day, "pill"));
    runLoop();
    ASSERT_FALSE(restart(LocalDate(2018, 4, 3, 12, 0)));
    // Makes the centre write its file while "pill" is missed but not yet shown. The write must
    // keep it as still to be shown, or the next start would have nothing to show.
    center.schedule(requestAt(LocalDate(2018, 4, 9, 10, 0), Repeat::None, "other")); // a write
    runLoop();
    ASSERT_TRUE(center.delivered().empty());

    ASSERT_FALSE(restart());
    center.setApplicationActive(true);
    runLoop();
    ASSERT_EQ(center.delivered().size(), 1u);
    // "pill" was due at 10:00 on both 2 and 3 April before the restart at 12:00 on the 3rd, so the
    // later one counts.
    EXPECT_EQ(center.delivered()[0].fireDate, LocalDate(2018, 4, 3, 10, 0));
    EXPECT_TRUE(center.delivered()[0].inForeground);
}

// A repeating request missed while the program was closed is shown once, dated when its latest
// occurrence came due, and waits for its next occurrence.
TEST_F(PersistenceTest, ARepeatingRequestMissedWhileClosedIsShownOnceForItsLatestOccurrence) {
    struct Case {
        const char* what;
        Repeat repeat;
        Date first;
        Date reopened;
        foundation::OptionalDate shown; // none: nothing came due
        Date next;
    };
    // The edges are the point here. Reopened at 06:59, the 07:00 of that day is still to come, so
    // the day before is shown; reopened exactly at 11:00, that occurrence already counts as due. A
    // monthly request from 31 January falls on 30 June, the last day of that month, but goes back
    // to the 31st in July: the day is taken from the first date and not from the occurrence
    // before.
    const Case cases[] = {
        {"daily, closed three days", Repeat::Day, LocalDate(2018, 4, 2, 7, 0), LocalDate(2018, 4, 5, 12, 0),
         LocalDate(2018, 4, 5, 7, 0), LocalDate(2018, 4, 6, 7, 0)},
        {"daily, reopened just before today's", Repeat::Day, LocalDate(2018, 4, 2, 7, 0),
         LocalDate(2018, 4, 5, 6, 59), LocalDate(2018, 4, 4, 7, 0), LocalDate(2018, 4, 5, 7, 0)},
        {"weekly, reopened at its time", Repeat::Week, LocalDate(2018, 4, 2, 11, 0), LocalDate(2018, 4, 30, 11, 0),
         LocalDate(2018, 4, 30, 11, 0), LocalDate(2018, 5, 7, 11, 0)},
        {"monthly from the 31st", Repeat::Month, LocalDate(2018, 1, 31, 9, 0), LocalDate(2018, 7, 15, 8, 0),
         LocalDate(2018, 6, 30, 9, 0), LocalDate(2018, 7, 31, 9, 0)},
        {"daily, closed before its first", Repeat::Day, LocalDate(2018, 4, 3, 7, 0), LocalDate(2018, 4, 3, 6, 0),
         std::nullopt, LocalDate(2018, 4, 3, 7, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        center.reset();
        foundation::RunLoop::main().reset();
        // Without this, setFile would read back the requests of the case before.
        fs::remove(file);
        Clock::useVirtual(LocalDate(2018, 4, 2, 9, 0));
        ASSERT_FALSE(center.setFile(file));
        Request request = requestAt(c.first, c.repeat, "pill");
        request.badgeNumber = 3;
        const auto id = center.schedule(request);
        runLoop();

        center.reset();
        foundation::RunLoop::main().reset();
        Clock::useVirtual(c.reopened);
        ASSERT_FALSE(center.setFile(file));
        center.setApplicationActive(true);
        runLoop();

        const auto delivered = center.delivered();
        if (c.shown) {
            ASSERT_EQ(delivered.size(), 1u);
            EXPECT_EQ(delivered[0].fireDate, *c.shown);
            EXPECT_EQ(delivered[0].request.identifier, id);
            EXPECT_TRUE(delivered[0].inForeground);
        } else {
            EXPECT_TRUE(delivered.empty());
        }
        EXPECT_EQ(center.nextDelivery(id), c.next);

        // Shown once: the next start finds it waiting for its next occurrence.
        ASSERT_FALSE(restart());
        center.setApplicationActive(true);
        runLoop();
        // Deliveries already shown are read back from the file, so the count stays the same;
        // showing the request a second time would add one.
        EXPECT_EQ(center.delivered().size(), delivered.size());
        EXPECT_EQ(center.nextDelivery(id), c.next);
    }
}

// One reminder's requests (a thread: the one-shots of a run of days, or several repeating ones)
// missed while the program was closed are shown once, for the latest time missed, whether its
// run has ended or not; the rest of the run still comes. Other reminders are shown each.
TEST_F(PersistenceTest, OneReminderMissedWhileClosedIsShownOnceForItsLatestTime) {
    struct Planned {
        const char* thread;
        Date first;
        Repeat repeat;
    };
    struct Case {
        const char* what;
        std::vector<Planned> requests;
        Date reopened;
        std::vector<std::pair<std::string, Date>> shown; // thread, the time it is shown for
        std::size_t stillPending;
    };
    // Days 6 to 10 of a cycle that started on 2018-04-02, at 09:00.
    std::vector<Planned> medicine;
    for (int day = 7; day <= 11; ++day) medicine.push_back({"medicine", LocalDate(2018, 4, day, 9, 0), Repeat::None});
    // Copied while it holds only the five medicine requests; the intimacy ones are added to the
    // copy, so the single-reminder cases stay as they are.
    std::vector<Planned> medicineAndIntimacy = medicine;
    for (int day = 8; day <= 10; ++day)
        medicineAndIntimacy.push_back({"intimacy", LocalDate(2018, 4, day, 21, 0), Repeat::None});
    // Worked through for "reopened inside the run": on 9 April at 12:00 the 7th, 8th and 9th are
    // missed, the 9th is shown, and the 10th and 11th stay pending. For the weekly pills, the
    // three requests last came due on 16, 19 and 15 April, so the 19th is shown, and all three
    // stay pending because they repeat.
    const Case cases[] = {
        {"one-shots, reopened after the run", medicine, LocalDate(2018, 4, 12, 8, 0),
         {{"medicine", LocalDate(2018, 4, 11, 9, 0)}}, 0},
        {"one-shots, reopened inside the run", medicine, LocalDate(2018, 4, 9, 12, 0),
         {{"medicine", LocalDate(2018, 4, 9, 9, 0)}}, 2},
        {"one-shots, reopened just before the last", medicine, LocalDate(2018, 4, 11, 8, 59),
         {{"medicine", LocalDate(2018, 4, 10, 9, 0)}}, 1},
        {"two reminders' runs", medicineAndIntimacy, LocalDate(2018, 4, 12, 8, 0),
         {{"intimacy", LocalDate(2018, 4, 10, 21, 0)}, {"medicine", LocalDate(2018, 4, 11, 9, 0)}}, 0},
        {"every third day, as weekly requests",
         {{"pill", LocalDate(2018, 4, 2, 8, 0), Repeat::Week},
          {"pill", LocalDate(2018, 4, 5, 8, 0), Repeat::Week},
          {"pill", LocalDate(2018, 4, 8, 8, 0), Repeat::Week}},
         LocalDate(2018, 4, 20, 12, 0), {{"pill", LocalDate(2018, 4, 19, 8, 0)}}, 3},
        {"a repeating and a one-shot of one reminder",
         {{"test", LocalDate(2018, 4, 3, 7, 0), Repeat::Day}, {"test", LocalDate(2018, 4, 4, 20, 0), Repeat::None}},
         LocalDate(2018, 4, 6, 12, 0), {{"test", LocalDate(2018, 4, 6, 7, 0)}}, 1},
        {"requests of no thread are each their own",
         {{"", LocalDate(2018, 4, 3, 7, 0), Repeat::None}, {"", LocalDate(2018, 4, 4, 7, 0), Repeat::None}},
         LocalDate(2018, 4, 6, 12, 0), {{"", LocalDate(2018, 4, 3, 7, 0)}, {"", LocalDate(2018, 4, 4, 7, 0)}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        center.reset();
        foundation::RunLoop::main().reset();
        fs::remove(file);
        // Earlier than the first date of any request in the table, the earliest being 2 April
        // 08:00, so each is scheduled ahead of its time and comes due only while the program is
        // closed.
        Clock::useVirtual(LocalDate(2018, 4, 2, 7, 0));
        ASSERT_FALSE(center.setFile(file));
        for (const Planned& p : c.requests) {
            Request request = requestAt(p.first, p.repeat, p.thread);
            request.thread = p.thread;
            center.schedule(request);
        }
        runLoop();

        center.reset();
        foundation::RunLoop::main().reset();
        Clock::useVirtual(c.reopened);
        ASSERT_FALSE(center.setFile(file));
        center.setApplicationActive(true);
        runLoop();

        std::vector<std::pair<std::string, Date>> shown;
        for (const Delivery& d : center.delivered()) shown.emplace_back(d.request.thread, d.fireDate);
        // Text makes a failed comparison readable. It keeps the order of the deliveries, so the
        // two-reminder case also checks that the one due on the 10th is listed before the one due
        // on the 11th.
        auto describe = [](const std::vector<std::pair<std::string, Date>>& list) {
            std::string out;
            for (const auto& [thread, date] : list) out += "[" + thread + " " + testsupport::wallText(date) + "] ";
            return out;
        };
        EXPECT_EQ(describe(shown), describe(c.shown));
        // Missed one-shots leave the pending list even when a later one of their thread was shown
        // in their place; otherwise they would come up at the next start.
        EXPECT_EQ(center.pending().size(), c.stillPending);

        // Shown once: the next start shows nothing more.
        ASSERT_FALSE(restart());
        center.setApplicationActive(true);
        runLoop();
        EXPECT_EQ(center.delivered().size(), c.shown.size());
    }
}

TEST_F(PersistenceTest, ADamagedFileIsKeptAsideAndTheCentreStartsEmpty) {
    // A valid file with one request, which most cases below damage in one place. They edit a copy:
    // 11 is the length of both "repeat": 0 and "format": 1 with their quotes, and the first "]}"
    // is the end of the pending list, where a second entry can be put in.
    const std::string good = R"({"format": 1, "nextIdentifier": 3, "badge": 0, "delivered": [], "pending": [)"
                             R"({"identifier": 1, "fireDate": 1523000000, "due": 1523000000, "repeat": 0,)"
                             R"( "alertBody": "a", "sound": "", "userInfo": null}]})";
    // What could be read is kept (a damaged entry costs itself alone, a damaged header field its
    // value), and identifiers go on from the file's when its header was read.
    struct Case {
        // The defaults describe a file of which nothing could be read: no request kept, and
        // identifiers starting at 1. A case whose header was read expects 3, the file's
        // nextIdentifier, even if its only entry was dropped, so that number is not given out
        // again.
        const char* name;
        std::string text;
        std::vector<std::string> kept = {};
        std::uint64_t next = 1;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2)},
        {"not an object", "[1, 2]"},
        {"empty", ""},
        {"binary", std::string("\x00\xff\x13\x37", 4)},
        {"a field missing", R"({"format": 1, "nextIdentifier": 3, "badge": 0, "pending": []})", {}, 3},
        {"a field mistyped", R"({"format": 1, "nextIdentifier": 3, "badge": "x", "pending": [], "delivered": []})", {}, 3},
        {"an unknown repetition", std::string(good).replace(good.find(R"("repeat": 0)"), 11, R"("repeat": 3)"), {}, 3},
        {"an identifier twice",
         std::string(good).replace(good.find("]}"), 2,
                                   R"(, {"identifier": 1, "fireDate": 1523000000, "due": 1523000000, "repeat": 0,)"
                                   R"( "alertBody": "b", "sound": "", "userInfo": null}]})"),
         {"a"}, 3},
        {"a newer format", std::string(good).replace(good.find(R"("format": 1)"), 11, R"("format": 2)")},
        {"a clock time out of range",
         std::string(good).replace(good.find(R"("repeat": 0)"), 11, R"("repeat": 0, "wallClock": [2018, 13, 1, 7, 0, 0])"),
         {}, 3},
        {"a clock time of no number",
         std::string(good).replace(good.find(R"("repeat": 0)"), 11, R"("repeat": 0, "wallClock": [1e300, 4, 1, 7, 0, 0])"),
         {}, 3},
        {"an occurrence below the first",
         std::string(good).replace(good.find(R"("repeat": 0)"), 11, R"("repeat": 16, "occurrence": -1)"), {}, 3},
        {"a later occurrence of a one-shot request",
         std::string(good).replace(good.find(R"("repeat": 0)"), 11, R"("repeat": 0, "occurrence": 2)"), {}, 3},
    };
    // The good text itself is read.
    ASSERT_TRUE(foundation::writeFileAtomically(file, good));
    // Shows that the undamaged text loads without an error, so the errors below come from the
    // damage and not from the text itself.
    ASSERT_FALSE(center.setFile(file));
    ASSERT_EQ(pendingBodies(), (std::vector<std::string>{"a"}));

    // Follows the names of the files kept aside. They pile up in the same folder through the
    // cases: the first ends in ".unreadable", the second in ".unreadable-2", and so on.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        ASSERT_TRUE(foundation::writeFileAtomically(file, c.text));
        // Called without a reset, so the centre still holds the requests of the case before;
        // setFile has to replace them with what this file gives.
        auto problem = center.setFile(file);
        ASSERT_TRUE(problem);
        const fs::path aside = file.string() + (n == 1 ? ".unreadable" : ".unreadable-" + std::to_string(n));
        EXPECT_NE(problem->localizedDescription().find(aside.filename().string()), std::string::npos)
            << problem->localizedDescription();
        EXPECT_EQ(pendingBodies(), c.kept);
        EXPECT_TRUE(center.delivered().empty());
        // The file was moved and not copied, which leaves the path free for the next write.
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(foundation::readFile(aside), c.text) << "kept as it was, beside the earlier ones";

        // The centre goes on, and keeps what it is given from then on.
        const auto id = center.schedule(requestAt(LocalDate(2018, 4, 3, 7, 0), Repeat::None, "fresh"));
        EXPECT_EQ(id, c.next);
        ASSERT_FALSE(restart());
        // Needs no sorting of its own, because "a", the only body ever kept, sorts before "fresh".
        // The pending list is sorted, as its order is not the point here.
        auto expected = c.kept;
        expected.push_back("fresh");
        auto bodies = pendingBodies();
        std::sort(bodies.begin(), bodies.end());
        EXPECT_EQ(bodies, expected);
    }
}

TEST_F(PersistenceTest, ABurstOfChangesIsWrittenOnceOnTheNextTurnOfTheLoop) {
    // Fifty requests on 3 to 22 April, with a cancel after every third from the first, 17 in all,
    // so the burst mixes both kinds of change.
    for (int i = 0; i < 50; ++i) {
        center.schedule(requestAt(LocalDate(2018, 4, 3 + i % 20, 7, 0), Repeat::None, std::to_string(i)));
        if (i % 3 == 0) center.cancel(center.pending().back());
    }
    EXPECT_FALSE(fs::exists(file)) << "nothing written inside the burst";
    runLoop();
    ASSERT_TRUE(fs::exists(file));

    // Termination does not wait for the loop.
    center.setApplicationIconBadgeNumber(1);
    // Writes at once, without a turn of the loop. The reset below follows with no turn in between,
    // so the badge can come back only if this call saved it.
    EXPECT_TRUE(center.synchronize());
    EXPECT_TRUE(center.synchronize()) << "nothing left to write";
    const auto pendingNow = pendingBodies();
    center.reset();
    ASSERT_FALSE(center.setFile(file));
    EXPECT_EQ(center.applicationIconBadgeNumber(), 1);
    EXPECT_EQ(pendingBodies(), pendingNow);

    // Without a file the centre keeps to memory, as every other test's does.
    center.reset();
    // The file written above is still there and would make the last check fail, whatever the
    // centre did.
    fs::remove(file);
    center.schedule(requestAt(LocalDate(2018, 4, 3, 7, 0), Repeat::None, "memory"));
    runLoop();
    // With no file set there is nowhere to write, and synchronize answers false, unlike the true
    // it gives when a file is set and nothing has changed.
    EXPECT_FALSE(center.synchronize());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(PersistenceTest, AFailedWriteIsTriedAgainWithNothingLost) {
    // A plain file where the folder should be: every write fails until it is gone.
    const fs::path folder = folder_.path() / "blocked";
    ASSERT_TRUE(foundation::writeFileAtomically(folder, "in the way"));
    const fs::path blockedFile = folder / "notifications.json";
    // Setting the file only tries to read it. The blocked folder is no error yet; it shows when
    // the centre writes.
    ASSERT_FALSE(center.setFile(blockedFile));
    center.schedule(requestAt(LocalDate(2018, 4, 3, 7, 0), Repeat::Day, "first"));
    runLoop();
    // The write on the loop's turn has failed already. This call tries again and reports the
    // failure, and the change must still be waiting after both.
    EXPECT_FALSE(center.synchronize());

    fs::remove(folder);
    // Only the file in the way was removed and the test makes no folder, so the write has to
    // create it.
    EXPECT_TRUE(center.synchronize()) << "the change still waited for its write";
    center.reset();
    ASSERT_FALSE(center.setFile(blockedFile));
    // Read back after a reset, so the request must have reached the file and not just stayed in
    // memory.
    EXPECT_EQ(pendingBodies(), (std::vector<std::string>{"first"}));
}
