// The fitness-tracker import against the tracker's and the maker's loopback stand-ins: from
// dates, paged lists, series, the savers' edge cases, the return address, switching kinds on
// and off, the log-in's link status, and the whole way through the browser.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "health/MNFitbitService.h"
#include "health/MNImportNoteBatch.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNDataStore.h"
#include "model/MNExerciseNote.h"
#include "model/MNNote2.h"
#include "online/MNAccountService.h"
#include "online/MNDataShareService.h"
#include "online/MNWebService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemBrowser.h"
#include "tests/model/PeriodTestFixture.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/TrackerStandIn.h"

namespace {

using nlohmann::json;
using periodtest::Day;
using periodtest::Key;
using testsupport::LocalDate;
using testsupport::TrackerStandIn;
using Fault = TrackerStandIn::Fault;
using Kind = MNFitbitService::Kind;

// Adds nothing to the service, so the tests drive the service's own code on an instance that the
// fixture holds as a member.
struct TrackerService : MNFitbitService {};

// Counts the notices of changed data. The override does not call the base class, so a notice runs
// none of the real sharing work; StopTellsTheSharedCopyOnce reads the count.
struct CountingDataShare : MNDataShareService {
    void dataHasChanged() override { ++changes; }
    int changes = 0;
};

// An activity of the stand-in, started on that local day at 07:00 New York time.
json activity(int id, const std::string& day, double calories = 250) {
    // The id fixes the log id, so activity(3, ...) built twice carries log 5003 both times and
    // stands for the same activity read again. The duration is in milliseconds: 1800000 is the 30
    // minutes the tests expect. The start keeps a fixed offset of -05:00 whatever the day, and the
    // expected last-read dates are built from the same text, so change both together.
    return {{"logId", 5000 + id},       {"activityTypeId", 90013},
            {"activityName", "Walk"},    {"calories", calories},
            {"duration", 1800000},       {"startTime", day + "T07:00:00.000-05:00"}};
}

// Counts from 5 January 2018: dayText(0) is 2018-01-05, dayText(43) is 2018-02-17 and dayText(79)
// is 2018-03-25. Days are added in local calendar time, so a clock change between the two dates
// does not move the result to a neighbouring day.
std::string dayText(int daysAfterFirstOfJanuary) {
    const auto date = DateByAddingDaysKeepingLocalTime(Day(2018, 1, 5), daysAfterFirstOfJanuary);
    return YearMonthDayStringFromDate(date);
}

// Each test gets two local servers, a tracker and a maker's service, plus a service object, a
// counter of data changes and a counter of status notifications. The web and account services are
// shared by the whole process, so the constructor resets them and the destructor detaches them
// again.
class FitbitImportTest : public periodtest::PeriodTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    FitbitImportTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        configuration->setFitbitHost(tracker.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        api.linkTracker(tracker);
        api.addAccount({"ann@example.com", "secret1", 200, 7, {{"first_name", "Ann"}, {"language", "en"}}});
        // Nobody signed in yet, whatever an earlier test of this process left.
        MNAccountService::sharedService().clearAllAccountInfo();
        // The status is set back as well as the account data, so that the log-in of a test counts
        // as a change of status and starts what the service does on signing in.
        MNAccountService::sharedService().setAccountStatusForTesting(MNAccountStatusNotStarted);
        share = std::make_shared<CountingDataShare>();
        MNDataShareService::setSharedServiceForTesting(share);
        // Counts every posting of the import status notification. Tests either wait for the count
        // to rise, to learn that a request to the maker's service has ended, or check that it
        // stayed at 0 where no posting is expected.
        posted = foundation::NotificationCenter::defaultCenter().addObserver(
            MNFitbitImportStatusChangedNotification, [this](const foundation::Notification&) { ++posts; });
    }
    // The order matters. The service stops first, while the web service and the counting share are
    // still in place, because stopping may report changed data. The web service stops next, before
    // the member servers are destroyed. The saved web settings are the first member declared and
    // so are restored last, after the configuration was cleared here.
    ~FitbitImportTest() override {
        service.stop();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        MNDataShareService::setSharedServiceForTesting(nullptr);
        ui::AlertBox::dismissAllForTests();
    }
    // Runs the base set-up first and then marks the data store as ready, so a read pass started by
    // a test finds a store it can write to.
    void SetUp() override {
        PeriodTest::SetUp();
        MNDataStore::defaultStore().setStatus(DataStoreStatusReady);
    }

    // Until the service has no read under way and neither stand-in has been asked anything for a
    // while, the main loop running.
    void settle() {
        // Counts the requests that both servers have received. A new request, a network call in
        // progress or a read under way restarts the quiet time, and the wait ends once 150 ms pass
        // with none of these. The quiet time bridges the gap between one reply and the request
        // that follows it, as between two pages of a list.
        std::size_t seen = 0;
        auto quietSince = std::chrono::steady_clock::now();
        waitFor([&] {
            const std::size_t now = tracker.server().requests().size() + api.server().requests().size();
            if (now != seen || MNWebService::sharedService().networkActivityCount() != 0 || service.readsUnderWay() != 0) {
                seen = now;
                quietSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(150);
        });
    }
    // Succeeds when the first callback, the one that receives the user, ran before the wait gave
    // up. The other three callbacks end the wait but leave ok false, so a refused log-in returns
    // false at once instead of using up the waiting time.
    bool login() {
        bool done = false, ok = false;
        MNAccountService::sharedService().loginWithEmail(
            "ann@example.com", "secret1", [&](const MNUserInfo&) { done = ok = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        return waitFor([&] { return done; }) && ok;
    }
    // A signed-in account whose tracker is linked, with the token of that log-in.
    void linkedAndSignedIn(const std::string& types = "exercise,nutrition,sleep,step") {
        // The link has to exist before the log-in, because the log-in's answer is what brings the
        // tracker's token to the account service.
        api.setTrackerLink("ann@example.com", types);
        ASSERT_TRUE(login());
        ASSERT_FALSE(MNAccountService::sharedService().fitbitAccessToken().empty());
    }
    // One read pass, as after a start.
    void pass() {
        // Stopping clears the mark that this start's pass has run; without it a second call in the
        // same test would not read again. The call returns before the replies arrive, so settle()
        // has to follow before any result is checked.
        service.stop();
        service.readDataFromFitbit();
        settle();
    }
    // Sets the four switches directly, without asking the maker's service. Distance has no switch
    // of its own: it is read and cleared together with steps.
    void allOn() {
        service.setEnabledExerciseImport(true);
        service.setEnabledNutritionImport(true);
        service.setEnabledSleepImport(true);
        service.setEnabledStepImport(true);
    }

    // Gathers the exercises of every note into one list, so that a test can count entries whatever
    // day they fall on. A store that returns no notes gives an empty list rather than a failure.
    static std::vector<MNExerciseNote> allExercises() {
        std::vector<MNExerciseNote> all;
        for (const MNNote2& note : MNNote2::allNotes().value_or(std::vector<MNNote2>{}))
            all.insert(all.end(), note.exercises().begin(), note.exercises().end());
        return all;
    }
    // Gives an empty text both when no alert is shown and when the alert has an empty title. A
    // test that expects an empty text therefore needs another check that an alert is there; the
    // same goes for the message below.
    static std::string alertTitle() { return ui::AlertBox::current() ? ui::AlertBox::current()->title() : ""; }
    static std::string alertMessage() { return ui::AlertBox::current() ? ui::AlertBox::current()->message() : ""; }

    testsupport::TrackerStandIn tracker;
    testsupport::MakerApiStandIn api;
    TrackerService service;
    std::shared_ptr<CountingDataShare> share;
    foundation::ObserverToken posted;
    int posts = 0;
};

// With the clock at 2 April 2018, a missing date goes back 93 days to 30 December 2017. Otherwise
// the start is the earlier of the last-read date and 30 days ago: a date ten days old gives 3
// March, one 45 days old stays at 16 February. The overlap lets late changes on the tracker be
// read again.
TEST_F(FitbitImportTest, FromDatesOfTheListsAndTheSeries) {
    const foundation::Date now = foundation::Clock::now();
    const struct {
        const char* what;
        foundation::OptionalDate lastRead;
        const char* from;
    } cases[] = {
        {"no last-read date: 93 days back", std::nullopt, "2017-12-30"},
        {"ten days old: 30 days back", DateByAddingDaysKeepingLocalTime(now, -10), "2018-03-03"},
        {"45 days old: that date", DateByAddingDaysKeepingLocalTime(now, -45), "2018-02-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string from = c.from;
        // Activities and sleeps are paged lists, so their address carries a start date, ascending
        // order, a limit of 20 and an offset. Ascending order is what allows a list that breaks
        // off to be resumed from the last saved day.
        for (Kind kind : {MNFitbitService::Exercise, MNFitbitService::Sleep}) {
            service.setLastReadDate(kind, c.lastRead);
            EXPECT_EQ(service.readLaterURLForType(kind),
                      tracker.baseURL() + (kind == MNFitbitService::Exercise ? TrackerStandIn::ActivitiesPath
                                                                             : TrackerStandIn::SleepPath) +
                          "?afterDate=" + from + "&sort=asc&limit=20&offset=0");
        }
        // A series is asked for as a span of days in the path, from the start date to today, and
        // has no pages.
        service.setLastReadDate(MNFitbitService::Distance, c.lastRead);
        EXPECT_EQ(service.readTimeSeriesURLForType(MNFitbitService::Distance),
                  tracker.baseURL() + TrackerStandIn::DistancePath + from + "/2018-04-02.json");
    }
}

TEST_F(FitbitImportTest, FortyFiveActivitiesComeInThreePages) {
    linkedAndSignedIn("exercise");
    // Day by day from 5 January to 18 February, one activity each. The first lies after 30
    // December, so a read without a last-read date covers all 45, in pages of 20, 20 and 5.
    for (int i = 0; i < 45; ++i) tracker.addActivity(activity(i, dayText(i)));
    // A refusal at offset 20 leaves the first page, whose last activity is number 19, started on
    // 24 January. A refusal at offset 40 leaves two pages, ending with number 39 on 13 February.
    // The negative offset of the last case selects no fault at all.
    const struct {
        const char* what;
        int failingOffset; // a 429 there ends the list
        std::size_t saved;
        std::string lastReadDay; // empty: now
    } cases[] = {
        {"the second page refused", 20, 20, dayText(19)},
        {"the third page refused", 40, 40, dayText(39)},
        {"all three pages", -2, 45, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the date makes each case read from the beginning again. Notes from the case
        // before stay in the store, so the expected counts also show that a second reading adds no
        // duplicates.
        service.setLastReadDate(MNFitbitService::Exercise, std::nullopt);
        service.setEnabledExerciseImport(true);
        tracker.setFault(TrackerStandIn::ActivitiesPath, c.failingOffset >= 0 ? Fault::TooMany : Fault::None,
                         c.failingOffset);
        pass();
        // Each activity is there once, however often it was read.
        EXPECT_EQ(allExercises().size(), c.saved);
        const auto date = service.lastReadDate(MNFitbitService::Exercise);
        ASSERT_TRUE(date.has_value());
        // A list read to its end sets the date to now. A list that broke off sets it to the start
        // of the last saved activity, so that the next read picks up from there and loses nothing.
        if (c.lastReadDay.empty()) EXPECT_EQ(*date, foundation::Clock::now());
        else EXPECT_EQ(*date, *DateFromISO8601MillisString(c.lastReadDay + "T07:00:00.000-05:00"));
        EXPECT_TRUE(service.hasSavedLocallyReadDataFromFitbit());
    }
    for (const MNExerciseNote& entry : allExercises()) {
        EXPECT_EQ(entry.type(), 3u);
        EXPECT_EQ(entry.fbActID(), "90013");
        EXPECT_FLOAT_EQ(entry.minutes(), 30);
    }
}

// A reply that cannot be read is a failed read; only what was saved moves a date, and the
// bearer token goes to no other server.
TEST_F(FitbitImportTest, UnreadableRepliesMoveNoDate) {
    linkedAndSignedIn("exercise,step");
    // The days run from 6 to 30 March, and number 14 falls on 20 March, the day that also has the
    // steps. A single look at the note of that day thus shows whether anything of either kind was
    // written.
    for (int i = 0; i < 25; ++i) tracker.addActivity(activity(i, dayText(60 + i)));
    tracker.setSteps("2018-03-20", 8042);
    const struct {
        const char* what;
        const char* path;
        Fault fault;
        std::size_t exercises;
        bool dateMoved;
    } cases[] = {
        {"an HTML page", TrackerStandIn::ActivitiesPath, Fault::NotJSON, 0, false},
        {"a body cut short", TrackerStandIn::ActivitiesPath, Fault::CutShort, 0, false},
        {"an object where the list belongs", TrackerStandIn::ActivitiesPath, Fault::WrongShape, 0, false},
        {"an expired token", TrackerStandIn::ActivitiesPath, Fault::Expired, 0, false},
        {"a server failure", TrackerStandIn::ActivitiesPath, Fault::Http500, 0, false},
        {"too many requests", TrackerStandIn::ActivitiesPath, Fault::TooMany, 0, false},
        {"steps as an HTML page", TrackerStandIn::StepsPath, Fault::NotJSON, 0, false},
        {"steps as an object", TrackerStandIn::StepsPath, Fault::WrongShape, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Just one of the two kinds is on in each case, so the state that is checked can come from
        // nowhere but the faulty reply. The step switch also brings in the distance series, which
        // is answered normally here.
        const bool steps = std::string(c.path) == TrackerStandIn::StepsPath;
        service.setEnabledExerciseImport(!steps);
        service.setEnabledStepImport(steps);
        tracker.setFault(c.path, c.fault);
        pass();
        EXPECT_EQ(allExercises().size(), c.exercises);
        EXPECT_FALSE(service.lastReadDate(steps ? MNFitbitService::Step : MNFitbitService::Exercise).has_value());
        EXPECT_FALSE(MNNote2::noteOnMonth(3, 20, 2018).has_value());
        // A distance series of zeros still counts as saved.
        if (!steps) {
            EXPECT_FALSE(service.hasSavedLocallyReadDataFromFitbit());
        }
        // The fault is lifted so that it does not carry over into the next case, which may put its
        // fault on another path.
        tracker.setFault(c.path, Fault::None);
    }
    // The next pass reads from 93 days back again.
    service.setEnabledStepImport(false);
    service.setEnabledExerciseImport(true);
    tracker.setFault(TrackerStandIn::ActivitiesPath, Fault::NotJSON);
    pass();
    // None of the failed reads left a date behind, so the request has to start 93 days before 2
    // April again. A date moved by a failed read would show up here as a later start, and the days
    // between would be lost.
    const auto asked = tracker.server().lastRequest(TrackerStandIn::ActivitiesPath);
    ASSERT_TRUE(asked);
    EXPECT_NE(asked->query.find("afterDate=2017-12-30"), std::string::npos) << asked->query;
}

TEST_F(FitbitImportTest, ANextOnAnotherPortIsNotFollowed) {
    linkedAndSignedIn("exercise");
    // With 25 activities the list needs a second page, so the first reply has to name a next
    // address. The fault makes that address point to another server, and the reading has to end
    // there after one request.
    for (int i = 0; i < 25; ++i) tracker.addActivity(activity(i, dayText(60 + i)));
    tracker.setFault(TrackerStandIn::ActivitiesPath, Fault::ForeignNext, 0);
    service.setEnabledExerciseImport(true);
    pass();
    EXPECT_EQ(allExercises().size(), 20u) << "the first page is saved";
    EXPECT_EQ(tracker.server().requestCount(TrackerStandIn::ActivitiesPath), 1u);
    // The date stays where the saved page put it.
    EXPECT_EQ(service.lastReadDate(MNFitbitService::Exercise),
              DateFromISO8601MillisString(dayText(79) + "T07:00:00.000-05:00"));
    const std::string base = tracker.baseURL();
    EXPECT_TRUE(MNFitbitService::isTrackerAddress(base + "/1/user/-/x?offset=20", base));
    for (const std::string& other : {std::string("http://127.0.0.1:1/x"), std::string("https://127.0.0.1") + base.substr(16),
                                    std::string("http://localhost") + base.substr(16) + "/x", std::string("ftp://x/"),
                                    std::string("not an address")})
        EXPECT_FALSE(MNFitbitService::isTrackerAddress(other, base)) << other;
}

TEST_F(FitbitImportTest, AnEmptyListSetsNowAndLeavesTheSavedFlag) {
    linkedAndSignedIn("exercise");
    service.setEnabledExerciseImport(true);
    // Clears the flag before the pass, so that a true value afterwards could come from this pass
    // alone. An empty list is a successful read and moves the date, but it saved nothing and must
    // not set the flag.
    service.setHasSavedLocallyReadDataFromFitbit(false);
    pass();
    EXPECT_EQ(service.lastReadDate(MNFitbitService::Exercise), foundation::Clock::now());
    EXPECT_FALSE(service.hasSavedLocallyReadDataFromFitbit());
    EXPECT_TRUE(allExercises().empty());
}

TEST_F(FitbitImportTest, TheSaversEdgeCases) {
    // Activities: the skipped ones, and one read again with new calories.
    {
        // One batch takes both the refused and the accepted entries. A refused entry returns false
        // and must not spoil the batch, which still has to commit the one good activity. The note
        // of 10 March is checked later for exactly that one.
        MNImportNoteBatch batch;
        EXPECT_FALSE(MNFitbitService::saveActivityFromLog(activity(1, "2018-03-10", 0), batch)) << "0 calories";
        json noLog = activity(2, "2018-03-10");
        noLog.erase("logId");
        EXPECT_FALSE(MNFitbitService::saveActivityFromLog(noLog, batch));
        json badStart = activity(3, "2018-03-10");
        badStart["startTime"] = "10 March";
        EXPECT_FALSE(MNFitbitService::saveActivityFromLog(badStart, batch));
        // A log id has to be a whole number, since it is the key by which a later read finds its
        // entry; 1.5 is refused rather than cut to 1.
        json fractionalLog = activity(4, "2018-03-10");
        fractionalLog["logId"] = 1.5;
        EXPECT_FALSE(MNFitbitService::saveActivityFromLog(fractionalLog, batch));
        EXPECT_FALSE(MNFitbitService::saveActivityFromLog(json::array({1, 2}), batch));
        // Numbers that arrive as texts are accepted. The log id 98765432101 does not fit into 32
        // bits, so it also shows that ids are kept at full length.
        json asTexts = activity(5, "2018-03-10");
        asTexts["calories"] = "310";
        asTexts["logId"] = "98765432101";
        asTexts["activityTypeId"] = "1071";
        EXPECT_TRUE(MNFitbitService::saveActivityFromLog(asTexts, batch));
        ASSERT_TRUE(batch.commit());
    }
    // Two separate commits of log 5006, first with 120 and then with 180 calories. The second has
    // to find the stored entry by its log id and change it, which leaves one exercise with 180.
    for (double calories : {120.0, 180.0}) {
        MNImportNoteBatch batch;
        EXPECT_TRUE(MNFitbitService::saveActivityFromLog(activity(6, "2018-03-11", calories), batch));
        ASSERT_TRUE(batch.commit());
    }
    {
        const auto first = MNNote2::noteOnMonth(3, 10, 2018);
        ASSERT_TRUE(first);
        ASSERT_EQ(first->exercises().size(), 1u);
        EXPECT_EQ(first->exercises()[0].fbLogID(), "98765432101");
        EXPECT_EQ(first->exercises()[0].fbActID(), "1071");
        EXPECT_FLOAT_EQ(first->exercises()[0].calories(), 310);
        const auto second = MNNote2::noteOnMonth(3, 11, 2018);
        ASSERT_TRUE(second);
        ASSERT_EQ(second->exercises().size(), 1u) << "updated in place";
        EXPECT_FLOAT_EQ(second->exercises()[0].calories(), 180);
    }

    // Series: distance in miles, a day whose steps drop to 0 keeps its count, no real day.
    {
        MNImportNoteBatch batch;
        // Steps and distance of one day share a single step entry, although they come from two
        // series: the distance saved first must be found again when the steps arrive. The
        // tracker's 5 is in kilometres and is stored as 5 × 0.621371 = 3.106855 miles.
        EXPECT_TRUE(MNFitbitService::saveDistanceFromLog({{"dateTime", "2018-03-12"}, {"value", "5"}}, batch));
        EXPECT_TRUE(MNFitbitService::saveStepFromLog({{"dateTime", "2018-03-12"}, {"value", "8042"}}, batch));
        EXPECT_TRUE(MNFitbitService::saveNutritionFromFoodLog({{"dateTime", "2018-03-12"}, {"value", 1830.5}}, batch));
        // A date has to exist and to be written with two digits for month and day: 30 February and
        // "2018-3-1" are both refused, as is a value that is no number.
        EXPECT_FALSE(MNFitbitService::saveStepFromLog({{"dateTime", "2018-02-30"}, {"value", "100"}}, batch));
        EXPECT_FALSE(MNFitbitService::saveStepFromLog({{"dateTime", "2018-3-1"}, {"value", "100"}}, batch));
        EXPECT_FALSE(MNFitbitService::saveNutritionFromFoodLog({{"dateTime", "2018-03-12"}, {"value", "many"}}, batch));
        ASSERT_TRUE(batch.commit());
    }
    {
        // A saver returns true for a real change. Zero steps, and values equal to the stored ones
        // whether sent as text or as number, leave the batch empty, so a repeated read causes no
        // writing. The distance is compared after conversion, so 5 kilometres equal the stored
        // 3.106855 miles.
        MNImportNoteBatch batch;
        EXPECT_FALSE(MNFitbitService::saveStepFromLog({{"dateTime", "2018-03-12"}, {"value", "0"}}, batch));
        // A day read again with the same values is not written again.
        EXPECT_FALSE(MNFitbitService::saveStepFromLog({{"dateTime", "2018-03-12"}, {"value", 8042}}, batch));
        EXPECT_FALSE(MNFitbitService::saveDistanceFromLog({{"dateTime", "2018-03-12"}, {"value", 5}}, batch));
        EXPECT_FALSE(MNFitbitService::saveNutritionFromFoodLog({{"dateTime", "2018-03-12"}, {"value", "1830.5"}}, batch));
        EXPECT_TRUE(batch.empty());
        EXPECT_FALSE(MNFitbitService::saveDistanceFromLog({{"dateTime", "2018-03-12"}, {"value", 0}}, batch));
        ASSERT_TRUE(batch.commit());
    }
    const auto day = MNNote2::noteOnMonth(3, 12, 2018);
    ASSERT_TRUE(day);
    ASSERT_EQ(day->steps().size(), 1u);
    EXPECT_EQ(day->steps()[0].type(), 3u);
    EXPECT_EQ(day->steps()[0].count(), 8042);
    EXPECT_NEAR(day->steps()[0].distance(), 3.106855, 1e-5);
    ASSERT_EQ(day->nutritions().size(), 1u);
    EXPECT_FLOAT_EQ(day->nutritions()[0].calories(), 1830.5f);
    // A refused 30 February must not be moved to the last real day of that month.
    EXPECT_FALSE(MNNote2::noteOnMonth(2, 28, 2018).has_value());
}

// The tracker sends sleep times without an offset, so they are kept as the day and time of the
// wall clock and not converted through the zone of the device. A start at 23:30 is stored as
// 233000 on 14 March, an end at 07:10 as 71000 on 15 March.
TEST_F(FitbitImportTest, ASleepKeepsItsWallClockTimesInEveryZone) {
    const json night = {{"logId", 77001},          {"dateOfSleep", "2018-03-15"},
                        {"startTime", "2018-03-14T23:30:00.000"}, {"endTime", "2018-03-15T07:10:00.000"},
                        {"minutesAsleep", 431}};
    for (const char* zone : {"Asia/Tokyo", "America/New_York"}) {
        SCOPED_TRACE(zone);
        testsupport::ScopedTimeZone inZone(zone);
        MNImportNoteBatch batch;
        ASSERT_TRUE(MNFitbitService::saveSleepFromSleepLog(night, batch));
        ASSERT_TRUE(batch.commit());
        // The note is the one of dateOfSleep, which is the morning of waking, not the evening on
        // which the sleep began.
        const auto note = MNNote2::noteOnMonth(3, 15, 2018);
        ASSERT_TRUE(note);
        ASSERT_EQ(note->sleeps().size(), 1u) << "the same log again updates its entry";
        const auto& sleep = note->sleeps()[0];
        EXPECT_EQ(sleep.type(), 3u);
        EXPECT_EQ(sleep.startYYYYMMDD(), Key(2018, 3, 14));
        EXPECT_EQ(sleep.startHHMMSS(), 233000);
        EXPECT_EQ(sleep.endYYYYMMDD(), Key(2018, 3, 15));
        EXPECT_EQ(sleep.endHHMMSS(), 71000);
        // The duration is the time asleep in seconds, 431 × 60 = 25860. It is not the span from
        // start to end, which would be 460 minutes here.
        EXPECT_EQ(sleep.fbDuration(), 431 * 60);
        EXPECT_EQ(sleep.fbLogID(), "77001");
    }
}

TEST_F(FitbitImportTest, SeriesOfZerosWriteNothingButMoveTheirDates) {
    linkedAndSignedIn("nutrition,step");
    service.setEnabledNutritionImport(true);
    service.setEnabledStepImport(true);
    pass();
    // A series that was read counts as saved even when each value is 0, unlike an empty list,
    // which leaves the flag alone. The distance date moves too, though steps is the switch that
    // was set.
    EXPECT_TRUE(service.hasSavedLocallyReadDataFromFitbit());
    for (Kind kind : {MNFitbitService::Nutrition, MNFitbitService::Step, MNFitbitService::Distance})
        EXPECT_EQ(service.lastReadDate(kind), foundation::Clock::now());
    EXPECT_FALSE(MNNote2::allNotes().has_value() && !MNNote2::allNotes()->empty());
    EXPECT_EQ(tracker.servedCount(TrackerStandIn::CaloriesPath), 1u);
}

TEST_F(FitbitImportTest, TheReturnAddress) {
    linkedAndSignedIn("nutrition,step");
    tracker.setSteps("2018-03-30", 4100);
    const std::string base = "tovanimenoliafitbit://fitbit?";
    // Status 1 sets the switches to exactly the kinds named and starts a pass. Statuses 2 and 3
    // turn everything off, drop the dates and show an alert. Status 0 or a missing status changes
    // nothing. The list of kinds is not decoded, so "nutrition%2Cstep" matches no kind and leaves
    // all four off, though the pass still counts as run.
    const struct {
        const char* what;
        std::string query;
        std::vector<bool> switches; // exercise, nutrition, sleep, step
        bool datesKept;
        bool readPass;
        const char* alert;
    } cases[] = {
        {"authorised", "status=1&enabled_types=nutrition,step", {false, true, false, true}, true, true, nullptr},
        {"an encoded comma", "status=1&enabled_types=nutrition%2Cstep", {false, false, false, false}, true, true, nullptr},
        {"account taken", "status=3&enabled_types=nutrition", {false, false, false, false}, false, false,
         "Fitbit account already taken"},
        {"access denied", "status=2", {false, false, false, false}, false, false, "Access Denied"},
        {"nothing", "status=0", {true, true, true, true}, true, false, nullptr},
        {"no status", "enabled_types=sleep", {true, true, true, true}, true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same state: no pass run, four switches on, a sleep date and no
        // alert. Without this, an alert or a finished pass of the case before would pass for a
        // result of this one.
        service.stop();
        allOn();
        service.setLastReadDate(MNFitbitService::Sleep, LocalDate(2018, 3, 1));
        ui::AlertBox::dismissAllForTests();
        const int before = posts;
        service.resumeAuthorization(base + c.query);
        // Each return posts exactly one notification, even one that changes nothing, so that a
        // screen waiting for the answer can go on.
        EXPECT_EQ(posts, before + 1);
        EXPECT_EQ((std::vector<bool>{service.enabledExerciseImport(), service.enabledNutritionImport(),
                                     service.enabledSleepImport(), service.enabledStepImport()}),
                  c.switches);
        EXPECT_EQ(service.lastReadDate(MNFitbitService::Sleep).has_value(), c.datesKept);
        EXPECT_EQ(service.hasReadDataFromFitbit(), c.readPass);
        if (c.alert) {
            EXPECT_EQ(alertTitle(), "Fitbit Import Failed");
            EXPECT_EQ(alertMessage(), c.alert);
        } else {
            EXPECT_EQ(ui::AlertBox::current(), nullptr);
        }
        // Lets the reads of an authorised return finish before the next case stops the service.
        // The steps of 30 March checked at the end come from the first case, the one with steps
        // on.
        settle();
    }
    const auto day = MNNote2::noteOnMonth(3, 30, 2018);
    ASSERT_TRUE(day) << "the authorised return ran a pass";
    EXPECT_EQ(day->totalSteps(), 4100);
}

// The request names the kinds already on together with the new one, in the service's own order,
// because the answer replaces the whole set of switches. The sleep switch stays off and nothing is
// posted until the return address arrives.
TEST_F(FitbitImportTest, SwitchingOnAsksForTheKindsInOrder) {
    ASSERT_TRUE(login());
    service.setEnabledNutritionImport(true);
    service.enableSleepImport();
    ASSERT_TRUE(waitFor([&] { return !ui::Application::shared().openedURLs().empty(); }));
    const auto request = api.server().lastRequest("/api/v2/fitbit/authorize.json");
    ASSERT_TRUE(request);
    auto fields = testsupport::MakerApiStandIn::formFields(*request);
    EXPECT_EQ(fields["fitbit[enabled_types]"], "nutrition,sleep");
    EXPECT_EQ(fields["fitbit[operating_system]"], "ios");
    EXPECT_EQ(ui::Application::shared().openedURLs().back().rfind(tracker.server().baseURL() + "oauth2/authorize?", 0), 0u);
    EXPECT_FALSE(service.enabledSleepImport()) << "the return address sets it";
    EXPECT_EQ(posts, 0);
}

// A failed request has to leave the switches true to what the maker's service knows: a failed
// authorisation turns the kind off again, while a failed disable leaves it on and keeps its date.
TEST_F(FitbitImportTest, FailedRequestsToTheMakersService) {
    ASSERT_TRUE(login());
    const struct {
        const char* what;
        testsupport::MakerApiStandIn::Fault fault;
        const char* title;
        std::string messageStart;
    } authorise[] = {
        {"not signed in", testsupport::MakerApiStandIn::Fault::Http401, "Error",
         "To import from Fitbit, you must be signed in with a Menolia account."},
        {"a server failure", testsupport::MakerApiStandIn::Fault::Http500, "Error 500",
         "There was a problem communicating with the server.  Please try again.\n\n"},
    };
    for (const auto& c : authorise) {
        SCOPED_TRACE(c.what);
        ui::AlertBox::dismissAllForTests();
        api.setFault("api/v2/fitbit/authorize.json", c.fault);
        // The switch is set beforehand so that the check for false shows the failure switching it
        // off, and not just a switch that was never on.
        service.setEnabledStepImport(true);
        const int before = posts;
        service.enableStepImport();
        ASSERT_TRUE(waitFor([&] { return posts > before; }));
        EXPECT_FALSE(service.enabledStepImport());
        EXPECT_EQ(alertTitle(), c.title);
        // Compares the beginning of the message, since the text for a server failure goes on after
        // the blank line.
        EXPECT_EQ(alertMessage().rfind(c.messageStart, 0), 0u) << alertMessage();
    }

    // Step off removes the step and distance dates; a failed disable keeps the switch.
    api.setTrackerLink("ann@example.com", "step,sleep");
    ui::AlertBox::dismissAllForTests();
    service.setEnabledStepImport(true);
    service.setEnabledSleepImport(true);
    // The sleep date is there as a control: switching steps off has to remove the step and
    // distance dates and leave this one.
    for (Kind kind : {MNFitbitService::Step, MNFitbitService::Distance, MNFitbitService::Sleep})
        service.setLastReadDate(kind, LocalDate(2018, 3, 1));
    int before = posts;
    service.disableStepImport();
    ASSERT_TRUE(waitFor([&] { return posts > before; }));
    EXPECT_FALSE(service.enabledStepImport());
    EXPECT_FALSE(service.lastReadDate(MNFitbitService::Step));
    EXPECT_FALSE(service.lastReadDate(MNFitbitService::Distance));
    EXPECT_TRUE(service.lastReadDate(MNFitbitService::Sleep));
    EXPECT_EQ(api.trackerLink("ann@example.com")->enabledTypes, "sleep");

    api.setFault("api/v2/fitbit/disable.json", testsupport::MakerApiStandIn::Fault::Http500);
    before = posts;
    service.disableSleepImport();
    ASSERT_TRUE(waitFor([&] { return posts > before; }));
    EXPECT_TRUE(service.enabledSleepImport());
    EXPECT_TRUE(service.lastReadDate(MNFitbitService::Sleep));
    EXPECT_EQ(alertTitle(), "Fitbit Disable Failed");
    // The title checked just before shows that an alert is present, so the empty text here is
    // really the alert's message.
    EXPECT_EQ(alertMessage(), "");

    ui::AlertBox::dismissAllForTests();
    service.showSignInRequiredAlert();
    EXPECT_EQ(alertTitle(), "Error");
    EXPECT_EQ(alertMessage(), "To import from Fitbit, you must be signed in with a Menolia account.");
}

// A log-in can report that the link needs a new authorisation: status 5 with no token. The
// service, started before the log-in so that it hears of it, then offers to disable the import or
// to continue. This test takes the first button, ContinuingAsksForTheKindsAlreadyOn the second.
TEST_F(FitbitImportTest, ALoginThatAsksForTheTrackerAgain) {
    api.setTrackerLink("ann@example.com", "step");
    // The tracker no longer takes the refresh token either: the maker's service answers 5.
    tracker.expireAccessTokens();
    ASSERT_TRUE(api.trackerLink("ann@example.com"));
    {
        // Spend the refresh token so the log-in cannot renew the link.
        auto link = *api.trackerLink("ann@example.com");
        // A refresh token works once. Using it here directly at the tracker leaves the maker's
        // service with a spent one, so its attempt to renew the link during the log-in fails.
        tracker.tokenGrant({{"grant_type", "refresh_token"}, {"refresh_token", link.refreshToken}},
                           "Basic MjNNTkxBOnN0YW5kLWluLWNsaWVudC1zZWNyZXQ=");
    }
    allOn();
    for (Kind kind : {MNFitbitService::Exercise, MNFitbitService::Step}) service.setLastReadDate(kind, LocalDate(2018, 3, 1));
    service.start();
    ASSERT_TRUE(login());
    EXPECT_EQ(MNAccountService::sharedService().fitbitStatus(), 5);
    EXPECT_TRUE(MNAccountService::sharedService().fitbitAccessToken().empty());
    auto* alert = dynamic_cast<ui::AlertView*>(ui::AlertBox::current());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(),
              "You need to login into your Fitbit account again to continue importing data from Fitbit.");
    ASSERT_EQ(alert->buttonTitle(0), "Disable");
    ASSERT_EQ(alert->buttonTitle(1), "Continue");
    alert->pressButton(0);
    // The button's action follows when the alert has gone, so the clock is moved a little past the
    // dismissal time before the request is expected. ContinuingAsksForTheKindsAlreadyOn needs the
    // same step.
    advance(ui::AlertBox::kDismissDuration + 0.05);
    ASSERT_TRUE(waitFor([&] { return api.server().requestCount("/api/v2/fitbit/disable/all.json") == 1; }));
    ASSERT_TRUE(waitFor([&] { return !service.enabledStepImport(); }));
    settle();
    // Disabling turns all kinds off, removes their dates and ends the link at the maker's service,
    // yet posts no status notification, unlike the switching off of a single kind.
    EXPECT_EQ(service.currentEnabledTypes(), std::vector<std::string>{});
    EXPECT_FALSE(service.lastReadDate(MNFitbitService::Exercise));
    EXPECT_FALSE(api.trackerLink("ann@example.com"));
    EXPECT_EQ(posts, 0);
}

// Continuing asks for the kinds that are on at that moment, here exercise and step. The switches
// stay on while the browser is open and nothing is disabled, so the user's choice is not lost if
// the return never comes.
TEST_F(FitbitImportTest, ContinuingAsksForTheKindsAlreadyOn) {
    ASSERT_TRUE(login());
    service.setEnabledExerciseImport(true);
    service.setEnabledStepImport(true);
    service.showReauthorizeAlert();
    auto* alert = dynamic_cast<ui::AlertView*>(ui::AlertBox::current());
    ASSERT_TRUE(alert);
    alert->pressButton(1);
    advance(ui::AlertBox::kDismissDuration + 0.05);
    ASSERT_TRUE(waitFor([&] { return !ui::Application::shared().openedURLs().empty(); }));
    const auto request = api.server().lastRequest("/api/v2/fitbit/authorize.json");
    ASSERT_TRUE(request);
    EXPECT_EQ(testsupport::MakerApiStandIn::formFields(*request)["fitbit[enabled_types]"], "exercise,step");
    EXPECT_EQ(api.server().requestCount("/api/v2/fitbit/disable/all.json"), 0u);
    EXPECT_TRUE(service.enabledStepImport());
    EXPECT_EQ(posts, 0);
}

TEST_F(FitbitImportTest, ACompanionImportsNothing) {
    // The mode has to be set before start(), which in a companion clears the switches and the
    // dates. The two status notices that follow would start a pass in the standard mode; here no
    // request may reach the tracker.
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    allOn();
    service.setLastReadDate(MNFitbitService::Step, LocalDate(2018, 3, 1));
    service.start();
    EXPECT_EQ(service.currentEnabledTypes(), std::vector<std::string>{});
    EXPECT_FALSE(service.lastReadDate(MNFitbitService::Step));
    service.accountStatusChanged({{"accountStatus", 2}});
    service.dataStoreStatusChanged({{"status", 1}});
    settle();
    EXPECT_TRUE(tracker.server().requests().empty());
    // The mode belongs to the whole process and not to the fixture, so it is put back for the
    // tests that follow.
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
}

TEST_F(FitbitImportTest, StopTellsTheSharedCopyOnce) {
    linkedAndSignedIn("step");
    MNUserInfo user = *MNAccountService::sharedService().currentUserInfo();
    // The sharing mode and a user with shared data types are set up before start(), so that there
    // is a shared copy to tell when the service stops.
    user.sharedDataTypes = {"Period", "Lifestyle"};
    MNAccountService::sharedService().setCurrentUserInfo(user);
    MNApplicationConfiguration::setMode(MNApplicationModeSharing);
    tracker.setSteps("2018-03-28", 5000);
    service.setEnabledStepImport(true);
    service.start();
    settle();
    ASSERT_TRUE(service.hasSavedLocallyReadDataFromFitbit());
    service.stop();
    EXPECT_EQ(share->changes, 1);
    EXPECT_FALSE(service.hasSavedLocallyReadDataFromFitbit());
    // The first stop() tells the share and clears the saved flag. With the flag cleared a second
    // stop() has nothing to report, and the count stays at 1.
    service.stop();
    EXPECT_EQ(share->changes, 1);
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
}

// A kind switched on after this start's pass ran is read at once, without waiting for the next
// activation; the kinds that pass read are not asked again. The same holds for kinds a later
// log-in turns on.
TEST_F(FitbitImportTest, AKindSwitchedOnAfterThePassIsReadAtOnce) {
    tracker.setCalories("2018-03-20", 2100);
    tracker.setSteps("2018-03-20", 9100);
    tracker.setDistance("2018-03-20", 5);
    tracker.addSleep({{"logId", 88001}, {"dateOfSleep", "2018-03-20"}, {"startTime", "2018-03-19T23:30:00.000"},
                      {"endTime", "2018-03-20T07:10:00.000"}, {"minutesAsleep", 420}});
    // Counts requests by the beginning of their path, because the address of a series continues
    // with its dates. Failed requests count as well, so a repeated read shows up whatever its
    // answer was.
    auto reads = [&](const char* path) {
        std::size_t n = 0;
        for (const auto& request : tracker.server().requests()) n += request.path.rfind(path, 0) == 0;
        return n;
    };
    // Gives an empty note when the day has none, so that a total before the import reads as 0.
    auto day = [] { return MNNote2::noteOnMonth(3, 20, 2018).value_or(MNNote2()); };

    api.setTrackerLink("ann@example.com", "nutrition");
    service.start();
    ASSERT_TRUE(login());
    settle();
    ASSERT_TRUE(service.hasReadDataFromFitbit());
    ASSERT_EQ(reads(TrackerStandIn::CaloriesPath), 1u);
    EXPECT_EQ(day().totalSteps(), 0);

    // Steps through the maker's page and the browser, while the application stays active.
    service.enableStepImport();
    ASSERT_TRUE(waitFor([&] { return !ui::Application::shared().openedURLs().empty(); }));
    std::string error;
    const auto back = ui::SystemBrowser::follow(ui::Application::shared().openedURLs().back(), &error);
    ASSERT_TRUE(back) << error;
    // The service is not stopped before the return, so this start's pass still counts as run.
    // Steps and distance have to be read all the same, while the count for calories stays at 1.
    service.resumeAuthorization(*back);
    settle();
    EXPECT_EQ(day().totalSteps(), 9100);
    EXPECT_NEAR(day().totalDistance(), 3.1, 0.01);
    EXPECT_EQ(reads(TrackerStandIn::CaloriesPath), 1u) << "nutrition was read by this start's pass";
    EXPECT_EQ(reads(TrackerStandIn::SleepPath), 0u);

    // A later log-in whose link adds sleep reads sleep alone.
    api.setTrackerLink("ann@example.com", "nutrition,sleep,step");
    // Without going back to this status the second log-in would be no change of status. The link
    // now names three kinds, of which nutrition and steps were already read, so sleep alone is
    // left.
    MNAccountService::sharedService().setAccountStatusForTesting(MNAccountStatusNotStarted);
    ASSERT_TRUE(login());
    settle();
    EXPECT_EQ(day().sleeps().size(), 1u);
    EXPECT_EQ(reads(TrackerStandIn::CaloriesPath), 1u);
    EXPECT_EQ(reads(TrackerStandIn::StepsPath), 1u);
}

// The whole way: the log-in's link, the maker's page, the browser, the return, the reads with
// the issued token, an expired token, a renewed one at the next log-in, and a refused page in
// the middle of a list.
TEST_F(FitbitImportTest, ThroughTheBrowserAndBack) {
    // Logs 5000 to 5044, one a day from 14 February to 30 March, which makes three pages. Number 3
    // falls on 17 February, the day that the later checks of changed calories look at.
    for (int i = 0; i < 45; ++i) tracker.addActivity(activity(i, dayText(40 + i)));
    tracker.addSleep({{"logId", 88001}, {"dateOfSleep", "2018-03-20"}, {"startTime", "2018-03-19T23:30:00.000"},
                      {"endTime", "2018-03-20T07:10:00.000"}, {"minutesAsleep", 420}});
    tracker.setSteps("2018-03-20", 9100);
    tracker.setDistance("2018-03-20", 6.5);
    tracker.setCalories("2018-03-20", 2100);
    // What the user entered by hand stays as it is.
    {
        // An entry of type 0 on the same day as the imported calories. The import writes entries
        // of type 3, and the last checks expect both side by side, 450 and 2100.
        MNNote2 note = MNNote2::createNoteOrUseExistingOnDate(Day(2018, 3, 20));
        note.addNutritionWithType(0, 450);
        ASSERT_TRUE(note.save());
    }
    // Goes through stop and start, then hands over the notice that the data store is ready, as a
    // new start of the application would, and waits for the reads to end.
    auto passAfterStart = [&] {
        service.stop();
        service.start();
        service.dataStoreStatusChanged({{"status", 1}});
        settle();
    };

    // The log-in brings the link's kinds and token; its pass reads with that token.
    api.setTrackerLink("ann@example.com", "exercise,nutrition,sleep");
    service.start();
    ASSERT_TRUE(login());
    settle();
    const std::string token = MNAccountService::sharedService().fitbitAccessToken();
    ASSERT_TRUE(tracker.isAcceptedToken(token));
    // The kinds come back in the service's own order, with nutrition first, and not in the order
    // of the link. The return address further down lists them in the same order.
    EXPECT_EQ(service.currentEnabledTypes(), (std::vector<std::string>{"nutrition", "exercise", "sleep"}));
    EXPECT_EQ(allExercises().size(), 45u);
    const auto bearer = tracker.server().lastRequest(TrackerStandIn::SleepPath);
    ASSERT_TRUE(bearer);
    EXPECT_EQ(bearer->header("Authorization"), "Bearer " + token);

    // Steps switched on through the maker's page and the browser.
    service.enableStepImport();
    ASSERT_TRUE(waitFor([&] { return !ui::Application::shared().openedURLs().empty(); }));
    std::string error;
    const auto back = ui::SystemBrowser::follow(ui::Application::shared().openedURLs().back(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, "tovanimenoliafitbit://fitbit?status=1&enabled_types=nutrition,exercise,sleep,step");
    service.resumeAuthorization(*back);
    EXPECT_TRUE(service.enabledStepImport());
    passAfterStart();
    auto day = MNNote2::noteOnMonth(3, 20, 2018);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->totalSteps(), 9100);

    // An expired token: nothing changes.
    tracker.expireAccessTokens();
    // The same log 5003 with 999 calories instead of 250. As the token has expired, the pass must
    // neither take over the new value nor move the exercise date.
    tracker.addActivity(activity(3, dayText(43), 999));
    const auto exerciseDate = service.lastReadDate(MNFitbitService::Exercise);
    passAfterStart();
    EXPECT_EQ(service.lastReadDate(MNFitbitService::Exercise), exerciseDate);
    auto updated = MNNote2::noteOnMonth(2, 17, 2018);
    ASSERT_TRUE(updated);
    ASSERT_EQ(updated->exercises().size(), 1u);
    EXPECT_FLOAT_EQ(updated->exercises()[0].calories(), 250);

    // Background, foreground: the log-in renews the token; a refused second page keeps the
    // first, and the next pass reads each activity once, updating in place.
    for (Kind kind : {MNFitbitService::Exercise, MNFitbitService::Sleep}) service.setLastReadDate(kind, std::nullopt);
    tracker.setFault(TrackerStandIn::ActivitiesPath, Fault::TooMany, 20);
    service.stop();
    // The account service starts again with the application: no one is signed in until the
    // log-in answers.
    MNAccountService::sharedService().setAccountStatusForTesting(MNAccountStatusNotStarted);
    service.start();
    ASSERT_TRUE(login());
    settle();
    const std::string renewed = MNAccountService::sharedService().fitbitAccessToken();
    EXPECT_NE(renewed, token);
    EXPECT_TRUE(tracker.isAcceptedToken(renewed));
    updated = MNNote2::noteOnMonth(2, 17, 2018);
    ASSERT_TRUE(updated);
    ASSERT_EQ(updated->exercises().size(), 1u);
    EXPECT_FLOAT_EQ(updated->exercises()[0].calories(), 999);
    tracker.setFault(TrackerStandIn::ActivitiesPath, Fault::None);
    // With the fault gone the list is read to its end. Having 45 entries with 45 different log ids
    // shows that the repeated first page was updated in place and the later pages added no
    // duplicates.
    passAfterStart();
    const auto exercises = allExercises();
    EXPECT_EQ(exercises.size(), 45u);
    std::set<std::string> ids;
    for (const auto& entry : exercises) ids.insert(entry.fbLogID().value_or(""));
    EXPECT_EQ(ids.size(), 45u);
    day = MNNote2::noteOnMonth(3, 20, 2018);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->sleeps().size(), 1u);
    ASSERT_EQ(day->steps().size(), 1u);
    EXPECT_EQ(day->steps()[0].count(), 9100);
    // 6.5 kilometres are stored as about 4.0389 miles, in the same entry as the 9100 steps.
    EXPECT_NEAR(day->steps()[0].distance(), 6.5 * 0.621371, 1e-4);
    ASSERT_EQ(day->nutritions().size(), 2u);
    EXPECT_EQ(day->nutritions()[0].type(), 0u);
    EXPECT_FLOAT_EQ(day->nutritions()[0].calories(), 450);
    EXPECT_EQ(day->nutritions()[1].type(), 3u);
    EXPECT_FLOAT_EQ(day->nutritions()[1].calories(), 2100);

    // No token is kept anywhere in the data folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(token), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(renewed), std::string::npos) << entry.path();
    }
}

} // namespace



