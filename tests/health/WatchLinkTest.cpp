// The watch link through the watch-session stand-in: the watch's requests, their replies and
// changes, the countdown push and the link's life beside the application.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "health/MNWatchAppConnection.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNDataStore.h"
#include "model/MNNote2.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Symptom.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/watch/Session.h"
#include "tests/model/PeriodTestFixture.h"

namespace {

using nlohmann::json;
using periodtest::Key;

// Adds nothing to the base; the tests create connections of their own through it, one of which the
// fixture installs as the shared connection.
struct Connection : MNWatchAppConnection {};

// Runs each test against the process-wide session and application, with a fresh connection
// installed as the shared one. Service calls and notifications end up as lines of text in one log,
// so a test can compare both what happened and in which order. The tests take 2 April 2018 as
// today.
class WatchLinkTest : public periodtest::PeriodTest {
protected:
    // The session is a shared object that outlives a test, so pairing, reachability and sent
    // messages of an earlier test are dropped before SetUp builds on it.
    WatchLinkTest() { session().reset(); }
    // The service hook captures this and writes to log. The destructor body runs before the
    // members are destroyed, so the hook is taken out while log still exists.
    ~WatchLinkTest() override {
        session().reset();
        MNWatchAppConnection::setSharedConnectionForTesting(nullptr);
        MNWatchAppConnection::setServiceCallForTesting(nullptr);
    }

    // The hook and the observers are in place before the link is activated and the application
    // launched; what those steps log is thrown away at the end, so a test's log starts empty with
    // a paired watch and an active application.
    void SetUp() override {
        PeriodTest::SetUp();
        connection = std::make_shared<Connection>();
        MNWatchAppConnection::setSharedConnectionForTesting(connection);
        // Recording doubles of the reminder and TTC services; each start notes whether today's
        // period start is there yet.
        MNWatchAppConnection::setServiceCallForTesting([this](const char* service, bool start) {
            // The suffix is worked out at the moment of the call. That makes the log show whether
            // a service was started before or after the request changed today's period start,
            // which the bare name could not tell.
            log.push_back(std::string(start ? "start " : "stop ") + service +
                          (Period::containsPeriodStartDate(foundation::Clock::now()) ? " with today's start" : ""));
        });
        // Both notifications share one handler, and the name in the logged line tells them apart.
        for (const char* name : {MNWatchAppInitiatedPeriodUpdateNotification, MNWatchAppInitiatedNoteUpdateNotification})
            tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                name, [this](const foundation::Notification& n) {
                    // Observers may touch the user interface, so a post made directly from another
                    // thread would be a failure even if its name and order were right.
                    EXPECT_TRUE(foundation::RunLoop::main().isMainThread());
                    log.push_back("post " + n.name);
                }));
        connection->activate();
        session().pair();
        // Delegate callbacks are finished first and the main loop is drained afterwards by
        // runLoop, because a callback may leave work for the main loop. Tests that change the
        // session's state directly repeat this pair of steps.
        session().waitForDelegateIdle();
        ui::Application::shared().launch();
        runLoop();
        log.clear();
    }

    static watch::Session& session() { return watch::Session::defaultSession(); }

    // Delivers one message and waits for its outcome; an empty optional means that no reply came.
    // The main loop is drained before returning, so notifications and pushes that the request
    // queued are visible to the caller's checks.
    std::optional<json> send(const json& message) {
        auto reply = session().deliverMessage(message, 10);
        runLoop();
        return reply;
    }

    // Filters the stored period ends down to one day. Duplicates stay in the result, so its size
    // shows whether a day holds one end row or several.
    static std::vector<Period> endsOn(DayKey key) {
        auto ends = Period::allPeriodEndDates();
        std::erase_if(ends, [key](const Period& p) { return p.yyyymmdd() != key; });
        return ends;
    }

    // Creates the note if the day has none, so it cannot be used to test that no note exists;
    // those checks call MNNote2::todayNote() instead.
    static MNNote2 today() { return MNNote2::createTodayNoteOrUseExisting(); }

    std::shared_ptr<Connection> connection;
    std::vector<std::string> log;
    // Declared after log and therefore destroyed before it, since members go in reverse order; the
    // observers behind these tokens write to log.
    std::vector<foundation::ObserverToken> tokens;
};

// Tests just the two keys that the period form and the pregnancy form of the countdown share. The
// keys type and value are left out on purpose, as the pregnancy form has neither, while an error
// reply or a plain status lacks both tested keys.
bool isCountdown(const std::optional<json>& reply) {
    return reply && reply->contains("countdown_display_mode") && reply->contains("companion_mode");
}

// A table of independent cases: arrange prepares the store, the message is sent, and check looks
// at the reply and at what was stored.
TEST_F(WatchLinkTest, RequestsGetTheRepliesAndChangesOfTheirCodes) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        json message;
        std::function<void(const std::optional<json>& reply)> check;
    };
    // Taken straight from the handler while no period is recorded. The cases compare with it after
    // their own reset, so they rely on that reset leading back to the same empty state.
    const json countdownNow = connection->handleGetCountdown();
    const std::vector<Case> cases = {
        {"no function is the countdown", [] {}, json{{"data", json::object()}},
         [&](const std::optional<json>& reply) { EXPECT_EQ(reply, countdownNow); }},
        {"a function of the wrong type reads as 0", [] {}, json{{"function", "2"}},
         [&](const std::optional<json>& reply) {
             // Had the text "2" been converted to a number, this would have been a request to
             // start a period; the empty list of starts shows that it was not.
             EXPECT_EQ(reply, countdownNow);
             EXPECT_TRUE(Period::allPeriodStartDates().empty());
         }},
        {"code 1 gets no reply", [] {}, json{{"function", 1}},
         [](const std::optional<json>& reply) { EXPECT_FALSE(reply); }},
        {"code 19 gets no reply", [] {}, json{{"function", 19}},
         [](const std::optional<json>& reply) { EXPECT_FALSE(reply); }},
        {"code -1 gets no reply", [] {}, json{{"function", -1}},
         [](const std::optional<json>& reply) { EXPECT_FALSE(reply); }},
        {"while the store opens the countdown is the error 1",
         [] { MNDataStore::defaultStore().setStatus(DataStoreStatusOpening); }, json{{"function", 0}},
         [](const std::optional<json>& reply) {
             // The status goes back before the first ASSERT, because a failing ASSERT leaves the
             // lambda at once and would hand the opening status on to the following cases.
             MNDataStore::defaultStore().setStatus(DataStoreStatusReady);
             ASSERT_TRUE(reply);
             EXPECT_EQ(reply->dump(), R"({"error":1})"); // an integer, and nothing else
         }},
        {"code 2 without type starts a period", [] {}, json{{"function", 2}},
         [](const std::optional<json>& reply) {
             ASSERT_TRUE(isCountdown(reply));
             // The day of the start itself counts as 1, so a period begun today reads as day 1 and
             // not as day 0.
             EXPECT_EQ((*reply)["type"], "periodDay");
             EXPECT_EQ((*reply)["value"], 1);
             EXPECT_EQ(keysOf(Period::allPeriodStartDates()), std::vector<DayKey>{Key(2018, 4, 2)});
         }},
        {"code 2 with type 1 ends a period even when none is open", [] {}, json{{"function", 2}, {"type", 1}},
         [](const std::optional<json>& reply) {
             EXPECT_TRUE(isCountdown(reply));
             EXPECT_EQ(endsOn(Key(2018, 4, 2)).size(), 1u);
             EXPECT_TRUE(Period::allPeriodStartDates().empty());
         }},
        {"code 2 on a day with a start is the error 1", [] { start(2018, 4, 2); }, json{{"function", 2}, {"type", 0}},
         [](const std::optional<json>& reply) {
             ASSERT_TRUE(reply);
             // Here error is a boolean with a code beside it, unlike the integer sent while the
             // store opens. Comparing the dumped text tells the two forms apart; the text is
             // stable because nlohmann's default object sorts its keys.
             EXPECT_EQ(reply->dump(), R"({"error":true,"error_code":1})");
             EXPECT_EQ(Period::allPeriodStartDates().size(), 1u);
         }},
        {"code 3 on a day without a start changes nothing", [] { start(2018, 3, 30); }, json{{"function", 3}},
         [](const std::optional<json>& reply) {
             // The request concerns today alone: the start of 30 March stays, and finding nothing
             // to remove is answered with a normal countdown instead of an error.
             EXPECT_TRUE(isCountdown(reply));
             EXPECT_EQ(keysOf(Period::allPeriodStartDates()), std::vector<DayKey>{Key(2018, 3, 30)});
         }},
        {"code 3 removes today's start", [] { start(2018, 4, 2); }, json{{"function", 3}},
         [](const std::optional<json>& reply) {
             EXPECT_TRUE(isCountdown(reply));
             EXPECT_TRUE(Period::allPeriodStartDates().empty());
         }},
        {"code 15 with an ovulation recorded adds none", [] { ovulation(2018, 4, 2); },
         json{{"function", 15}, {"data", {{"cm", 5}, {"ovulated_today", true}}}},
         [](const std::optional<json>& reply) {
             // The extra parentheses are needed: the preprocessor splits macro arguments at commas
             // inside braces, but not at commas inside parentheses.
             EXPECT_EQ(reply, (json{{"status", "ok"}}));
             // One entry, not two: the ovulation that is already there satisfies the request,
             // while the mucus value from the same message is still stored.
             EXPECT_EQ(keysOf(Period::allOvulationDates()), std::vector<DayKey>{Key(2018, 4, 2)});
             EXPECT_EQ(today().cm(), 5);
         }},
        {"code 15 with false and no ovulation changes only the mucus",
         [] {
             MNNote2 note = today();
             // The remark and the intimacy flag are not part of the request. They are stored first
             // to show that the request updates the existing note field by field and does not
             // replace it.
             note.setRemark("kept");
             note.setIntimate(true);
             ASSERT_TRUE(note.save());
         },
         json{{"function", 15}, {"data", {{"cm", 3}, {"ovulated_today", false}}}},
         [](const std::optional<json>& reply) {
             EXPECT_EQ(reply, (json{{"status", "ok"}}));
             EXPECT_TRUE(Period::allOvulationDates().empty());
             MNNote2 note = today();
             EXPECT_EQ(note.cm(), 3);
             EXPECT_EQ(note.remark(), "kept");
             EXPECT_TRUE(note.intimate());
         }},
        {"code 15 with true adds today's ovulation", [] {}, json{{"function", 15}, {"data", {{"ovulated_today", true}}}},
         [](const std::optional<json>&) {
             EXPECT_EQ(keysOf(Period::allOvulationDates()), std::vector<DayKey>{Key(2018, 4, 2)});
         }},
        {"code 18 appends the text on a line of its own",
         [] {
             MNNote2 note = today();
             // With "a" stored and "b" sent the remark becomes "a\nb". The next case starts
             // without a remark and expects plain "b", so the line break is a separator and not a
             // fixed prefix.
             note.setRemark("a");
             ASSERT_TRUE(note.save());
         },
         json{{"function", 18}, {"data", {{"text", "b"}}}},
         [](const std::optional<json>& reply) {
             EXPECT_EQ(reply, (json{{"status", "ok"}}));
             EXPECT_EQ(today().remark(), "a\nb");
         }},
        {"code 18 on a note without a remark sets the text", [] {}, json{{"function", 18}, {"data", {{"text", "b"}}}},
         [](const std::optional<json>&) { EXPECT_EQ(today().remark(), "b"); }},
        {"code 10 converts a stored temperature to Fahrenheit",
         [] {
             // Unit 1 selects Fahrenheit for the reply, while the note below keeps its temperature
             // in Celsius.
             defaults().setInteger(TempUnitKey, 1);
             MNNote2 note = today();
             note.setTemperature(36.5f);
             ASSERT_TRUE(note.save());
         },
         json{{"function", 10}},
         [](const std::optional<json>& reply) {
             ASSERT_TRUE(reply);
             EXPECT_TRUE((*reply)["temp"].is_number_float());
             // 36.5 * 9 / 5 + 32 = 97.7. The comparison is exact and in double, so a result that
             // had passed through float would fail, as 97.7f widened to double is a different
             // number.
             EXPECT_EQ((*reply)["temp"], 97.7);
             EXPECT_EQ((*reply)["latest_temp"], 97.7);
             EXPECT_EQ((*reply)["temp_unit"], 1);
         }},
        {"code 10 leaves a stored 0 at 0", [] { defaults().setInteger(TempUnitKey, 1); }, json{{"function", 10}},
         [](const std::optional<json>& reply) {
             ASSERT_TRUE(reply);
             // A 0 passed through the conversion would come out as 32, which the watch would show
             // as a real reading.
             EXPECT_EQ((*reply)["temp"], 0.0);
             EXPECT_EQ((*reply)["latest_temp"], 0.0);
         }},
        {"code 16 in kilograms stores pounds", [] {},
         json{{"function", 16}, {"data", {{"weight", 50}, {"weight_unit", 1}}}},
         [](const std::optional<json>& reply) {
             EXPECT_EQ(reply, (json{{"status", "ok"}}));
             // 50 kg * 2.20462262 = 110.231131 lb. The note holds pounds whatever unit the watch
             // sends, as the next case shows by storing 50 unchanged for unit 0.
             EXPECT_FLOAT_EQ(today().weight(), 110.231131f);
         }},
        {"code 16 in pounds stores the number", [] {},
         json{{"function", 16}, {"data", {{"weight", 50}, {"weight_unit", 0}}}},
         [](const std::optional<json>&) { EXPECT_FLOAT_EQ(today().weight(), 50.0f); }},
        {"code 16 without a weight clears it",
         [] {
             MNNote2 note = today();
             // The message carries the text "heavy" as its weight. Text is not a number, so it
             // counts as no weight and the stored 120 becomes 0.
             note.setWeight(120);
             note.setRemark("kept");
             ASSERT_TRUE(note.save());
         },
         json{{"function", 16}, {"data", {{"weight", "heavy"}, {"weight_unit", 1}}}},
         [](const std::optional<json>&) { EXPECT_EQ(today().weight(), 0.0f); }},
        {"code 11 without selected symptoms keeps them",
         [] {
             MNNote2 note = today();
             // The message has a data object without the key selected_symptoms. An absent key must
             // not be read as an empty selection, or this symptom would be lost.
             note.addSymptom(Symptom::allVisibleSymptoms().front(), 2);
             ASSERT_TRUE(note.save());
         },
         json{{"function", 11}, {"data", json::object()}},
         [](const std::optional<json>& reply) {
             EXPECT_EQ(reply, (json{{"status", "ok"}}));
             EXPECT_EQ(today().symptoms().size(), 1u);
         }},
        {"code 14 sets the intimacy fields, a real read with its integer value", [] {},
         json{{"function", 14},
              {"data", {{"intimate", true}, {"intimate_protected", 2}, {"intimate_orgasm", 1.0}, {"intimate_position", true}}}},
         [](const std::optional<json>&) {
             MNNote2 note = today();
             EXPECT_TRUE(note.intimate());
             EXPECT_EQ(note.intimateProtected(), 2);
             // The message sends 1.0 here, which reads as the integer 1, but true for the
             // position, which falls back to 0. nlohmann keeps booleans and numbers apart as
             // types, so no silent conversion from true to 1 is expected.
             EXPECT_EQ(note.intimateOrgasm(), 1);
             EXPECT_EQ(note.intimatePosition(), 0); // a boolean is no integer
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store. The notes and the two unit settings are cleared
        // explicitly as well, since a Fahrenheit setting left by one case would change the numbers
        // of the next.
        resetData();
        ASSERT_TRUE(MNNote2::removeAll());
        defaults().removeObjectForKey(TempUnitKey);
        defaults().removeObjectForKey(WeightUnitKey);
        runLoop();
        // An ASSERT that fails inside arrange or check ends that lambda and not this loop, so the
        // cases after it still run. The main loop is drained on both sides of arrange, so that
        // work queued by the preparation is done before the request arrives.
        c.arrange();
        runLoop();
        c.check(send(c.message));
    }
}

TEST_F(WatchLinkTest, ListsHoldTheVisibleEntriesByNameWithIntegerIds) {
    // Hiding the first visible symptom makes the next one the front of the list, so the later
    // calls to front() return a different entry from this one.
    Symptom hidden = Symptom::allVisibleSymptoms().front();
    hidden.setHidden(true);
    ASSERT_TRUE(hidden.save());
    MNNote2 note = today();
    note.addSymptom(Symptom::allVisibleSymptoms().front(), 1);
    ASSERT_TRUE(note.save());

    auto check = [](const json& list, const auto& visible) {
        ASSERT_TRUE(list.is_array());
        ASSERT_EQ(list.size(), visible.size());
        // Without this an empty list on both sides would pass, as the loop below would check
        // nothing.
        ASSERT_FALSE(visible.empty());
        for (std::size_t i = 0; i < visible.size(); ++i) {
            // The type is tested separately because nlohmann treats 3 and 3.0 as equal; the
            // comparison of values alone would let a real number through.
            EXPECT_TRUE(list[i]["id"].is_number_integer());
            // Entries are compared by position, so the reply has to keep the order in which the
            // model returns its visible entries.
            EXPECT_EQ(list[i]["id"], visible[i].primaryKey());
            EXPECT_EQ(list[i]["name"], visible[i].name());
        }
    };
    auto symptoms = send({{"function", 4}});
    ASSERT_TRUE(symptoms);
    check((*symptoms)["symptoms"], Symptom::allVisibleSymptoms());
    for (const json& entry : (*symptoms)["symptoms"]) EXPECT_NE(entry["id"], hidden.primaryKey());
    // Selected symptoms are an object from id to strength, and JSON keys are text: a symptom with
    // id 7 and strength 1 gives {"7":1}. Moods and pills have no strength and come as plain
    // arrays, empty here.
    EXPECT_EQ((*symptoms)["selected_symptoms"],
              (json{{std::to_string(Symptom::allVisibleSymptoms().front().primaryKey()), 1}}));

    auto moods = send({{"function", 5}});
    ASSERT_TRUE(moods);
    check((*moods)["moods"], Mood::allVisibleMoods());
    EXPECT_EQ((*moods)["selected_moods"], json::array());

    auto pills = send({{"function", 6}});
    ASSERT_TRUE(pills);
    EXPECT_EQ((*pills)["pills"].size(), MNPill::allVisiblePills().size());
    EXPECT_EQ((*pills)["selected_pills"], json::array());
}

// Walks one store through the states of the countdown in turn; each step builds on the records
// left by the one before.
TEST_F(WatchLinkTest, CountdownFollowsThePeriodThePregnancyAndTheMode) {
    start(2018, 3, 29);
    auto countdown = send({{"function", 0}});
    ASSERT_TRUE(countdown);
    EXPECT_EQ((*countdown)["type"], "periodDay");
    // Both ends count: 29, 30 and 31 March and 1 and 2 April make day 5.
    EXPECT_EQ((*countdown)["value"], 5);
    EXPECT_EQ((*countdown)["countdown_display_mode"], 0);
    EXPECT_EQ((*countdown)["companion_mode"], false);

    // The end is put on today. The countdown then switches to the days left at once, although
    // today still belongs to the period that has just ended.
    end(2018, 4, 2);
    countdown = send({{"function", 0}});
    ASSERT_TRUE(countdown);
    EXPECT_EQ((*countdown)["type"], "periodDaysLeft");
    // Compared with the model's own calculation, so this checks that the link passes the number
    // on, not how the prediction is made.
    EXPECT_EQ((*countdown)["value"], Period::daysLeftUntilNextPeriod());

    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    runLoop();
    ASSERT_TRUE(MNApplicationConfiguration::isCompanionMode());
    countdown = send({{"function", 0}});
    ASSERT_TRUE(countdown);
    EXPECT_EQ((*countdown)["companion_mode"], true);
    // Back to the standard mode before the pregnancy step, whose expected reply has companion_mode
    // false.
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
    runLoop();

    defaults().setBool(PregnancyModeEnabledKey, true);
    pregnancy(2018, 3, 1);
    auto info = Period::pregnancyDueInfo();
    ASSERT_TRUE(info);
    countdown = send({{"function", 0}});
    ASSERT_TRUE(countdown);
    // The whole object is compared, so the keys type and value must be gone: day and week take
    // their place and the display mode changes from 0 to 1.
    EXPECT_EQ(*countdown, (json{{"countdown_display_mode", 1},
                                {"day", info->day},
                                {"week", info->week},
                                {"companion_mode", false}}));
}

TEST_F(WatchLinkTest, WhileTheStoreOpensChangesAreRefusedAndNothingIsWritten) {
    // The schema may still be brought up to date on a worker: a change now could be lost or land
    // in a table about to be rebuilt, so none is made and none is reported made.
    start(2018, 4, 2);
    // Today already has a start. A ready store would answer the first message with error code 1,
    // so getting the plain error 1 shows that the state of the store is looked at before the
    // request itself. The same start gives code 3 something it could wrongly remove.
    const std::vector<json> changes = {
        {{"function", 2}},
        {{"function", 2}, {"type", 1}},
        {{"function", 3}},
        {{"function", 11}, {"data", {{"selected_symptoms", {{"1", 2}}}}}},
        {{"function", 12}, {"data", {{"selected_moods", json::array({1})}}}},
        {{"function", 13}, {"data", {{"selected_pills", json::array({1})}}}},
        {{"function", 14}, {"data", {{"intimate", true}}}},
        {{"function", 15}, {"data", {{"cm", 2}, {"ovulated_today", true}}}},
        {{"function", 16}, {"data", {{"weight", 50}}}},
        {{"function", 17}, {"data", {{"temp", 36.6}}}},
        {{"function", 18}, {"data", {{"text", "x"}}}},
    };
    for (const json& message : changes) {
        SCOPED_TRACE(message.dump());
        // Set anew for each message, since the status is put back to ready after every reply so
        // that the checks read from a ready store.
        MNDataStore::defaultStore().setStatus(DataStoreStatusOpening);
        log.clear();
        auto reply = send(message);
        MNDataStore::defaultStore().setStatus(DataStoreStatusReady);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->dump(), R"({"error":1})");
        EXPECT_EQ(keysOf(Period::allPeriodStartDates()), std::vector<DayKey>{Key(2018, 4, 2)});
        EXPECT_TRUE(endsOn(Key(2018, 4, 2)).empty());
        EXPECT_TRUE(Period::allOvulationDates().empty());
        // Asks for the note without creating one, so even an empty note left behind by a refused
        // change would be noticed.
        EXPECT_FALSE(MNNote2::todayNote());
        // Lines about services are let through; what must not appear is a notification that
        // announces a change that was not made.
        for (const std::string& line : log) EXPECT_FALSE(line.starts_with("post ")) << line;
    }
}

TEST_F(WatchLinkTest, ChangesTheStoreRefusesAreAnsweredWithAnErrorAndLeaveNothingHalfWritten) {
    // The store refuses writes to the named tables (a full disk, a damaged file): the watch must
    // hear the failed write's error, not "ok", and keep showing what is really stored.
    auto refuse = [](const std::vector<std::string>& tables) {
        // Makes one trigger for each kind of write, for example refuse_periods_INSERT. In SQLite,
        // RAISE(ABORT) undoes the failing statement but leaves an open transaction and its earlier
        // statements alone, so undoing those is left to the code under test.
        for (const std::string& table : tables)
            for (const char* change : {"INSERT", "UPDATE", "DELETE"})
                ASSERT_TRUE(db().executeUpdate("CREATE TRIGGER refuse_" + table + "_" + change + " BEFORE " + change +
                                               " ON " + table + " BEGIN SELECT RAISE(ABORT, 'full'); END"));
    };
    // Covers both tables whatever the case had blocked; IF EXISTS lets the drops for the other
    // table succeed.
    auto allow = [] {
        for (const char* table : {"periods", "ptnotes2"})
            for (const char* change : {"INSERT", "UPDATE", "DELETE"})
                ASSERT_TRUE(db().executeUpdate(std::string("DROP TRIGGER IF EXISTS refuse_") + table + "_" + change));
    };
    // Today's stored note before each request; a refused change leaves every field of it.
    auto storedNote = [] {
        // Gives a value to the fields that a request could overwrite or clear. Moods, pills and
        // intimacy stay unset, because the requests for those try to add something.
        MNNote2 note = today();
        note.setRemark("kept");
        note.setCm(1);
        note.setWeight(120);
        note.setTemperature(36.5f);
        note.addSymptom(Symptom::allVisibleSymptoms().front(), 2);
        ASSERT_TRUE(note.save());
    };
    // Compares field by field with what storedNote wrote. If the note had been lost, today() would
    // create an empty one and the remark would already differ.
    auto noteKept = [] {
        MNNote2 note = today();
        EXPECT_EQ(note.remark(), "kept");
        EXPECT_EQ(note.cm(), 1);
        EXPECT_FLOAT_EQ(note.weight(), 120.0f);
        EXPECT_FLOAT_EQ(note.temperature(), 36.5f);
        EXPECT_EQ(note.symptoms().size(), 1u);
        EXPECT_TRUE(note.moodsIDArray().empty());
        EXPECT_TRUE(note.pillsIDArray().empty());
        EXPECT_FALSE(note.intimate());
    };
    // The check takes no reply because every case expects the same one; it looks only at what is
    // left in the store.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> refused;
        json message;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"code 2 start", [] {}, {"periods"}, {{"function", 2}},
         [] { EXPECT_TRUE(Period::allPeriodStartDates().empty()); }},
        {"code 2 end", [] {}, {"periods"}, {{"function", 2}, {"type", 1}},
         [] { EXPECT_TRUE(endsOn(Key(2018, 4, 2)).empty()); }},
        {"code 3 removal", [] { start(2018, 4, 2); }, {"periods"}, {{"function", 3}},
         [] { EXPECT_EQ(keysOf(Period::allPeriodStartDates()), std::vector<DayKey>{Key(2018, 4, 2)}); }},
        {"code 11 symptoms", storedNote, {"ptnotes2"}, {{"function", 11}, {"data", {{"selected_symptoms", json::object()}}}},
         noteKept},
        {"code 12 moods", storedNote, {"ptnotes2"}, {{"function", 12}, {"data", {{"selected_moods", json::array({1})}}}},
         noteKept},
        {"code 13 pills", storedNote, {"ptnotes2"}, {{"function", 13}, {"data", {{"selected_pills", json::array({1})}}}},
         noteKept},
        {"code 14 intimacy", storedNote, {"ptnotes2"}, {{"function", 14}, {"data", {{"intimate", true}}}}, noteKept},
        {"code 15 mucus", storedNote, {"ptnotes2"}, {{"function", 15}, {"data", {{"cm", 4}}}}, noteKept},
        {"code 16 weight", storedNote, {"ptnotes2"}, {{"function", 16}, {"data", {{"weight", 50}}}}, noteKept},
        {"code 17 temperature", storedNote, {"ptnotes2"}, {{"function", 17}, {"data", {{"temp", 37.2}}}}, noteKept},
        {"code 18 text", storedNote, {"ptnotes2"}, {{"function", 18}, {"data", {{"text", "lost"}}}}, noteKept},
        {"code 15 on a new note", [] {}, {"ptnotes2"}, {{"function", 15}, {"data", {{"cm", 4}}}},
         [] { EXPECT_FALSE(MNNote2::todayNote()); }},
        // The mucus is written, then the ovulation is refused: the mucus goes back too.
        {"code 15 whose ovulation is refused", storedNote, {"periods"},
         {{"function", 15}, {"data", {{"cm", 4}, {"ovulated_today", true}}}},
         [&] {
             // The notes table accepts writes in this case, so a mucus value of 1 here means that
             // the 4 already written was taken back when the insert into periods failed.
             noteKept();
             EXPECT_TRUE(Period::allOvulationDates().empty());
         }},
        {"code 15 whose ovulation removal is refused",
         [&] {
             // With an ovulation recorded, false asks for its removal, so this time the refused
             // write is a deletion. The mucus value must go back to 1 and the ovulation must still
             // stand.
             storedNote();
             ovulation(2018, 4, 2);
         },
         {"periods"}, {{"function", 15}, {"data", {{"cm", 4}, {"ovulated_today", false}}}},
         [&] {
             noteKept();
             EXPECT_EQ(keysOf(Period::allOvulationDates()), std::vector<DayKey>{Key(2018, 4, 2)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetData();
        ASSERT_TRUE(MNNote2::removeAll());
        c.arrange();
        // Work queued by arrange has to finish before the triggers exist, or its own writes could
        // be refused.
        runLoop();
        refuse(c.refused);
        auto reply = send(c.message);
        // The triggers go before the first ASSERT: one that failed earlier would leave the test
        // with them still in place, and the reset of the next case needs to delete rows.
        allow();
        ASSERT_TRUE(reply);
        // Code 3 reports a failed write and so differs from code 1, which answers a start on a day
        // that already has one.
        EXPECT_EQ(reply->dump(), R"({"error":true,"error_code":3})");
        c.check();
    }
}

TEST_F(WatchLinkTest, RepeatedEndStoresOneEndRow) {
    start(2018, 3, 29);
    auto first = send({{"function", 2}, {"type", 1}});
    auto again = send({{"function", 2}, {"type", 1}});
    EXPECT_TRUE(isCountdown(first));
    // A repeated end is answered like the first one, whereas a repeated start is an error. A watch
    // that sends its request twice therefore sees the same countdown both times.
    EXPECT_EQ(again, first);
    ASSERT_EQ(endsOn(Key(2018, 4, 2)).size(), 1u);
    // Removing that end leaves none standing.
    ASSERT_TRUE(endsOn(Key(2018, 4, 2)).front().remove());
    EXPECT_TRUE(endsOn(Key(2018, 4, 2)).empty());
}

TEST_F(WatchLinkTest, NotificationsOnlyWhileTheApplicationIsActive) {
    // With this start in place the service lines carry the suffix from the first request on.
    start(2018, 4, 2);
    send({{"function", 2}});
    send({{"function", 18}, {"data", {{"text", "x"}}}});
    send({{"function", 4}});
    // The four lines belong to two requests: code 2 starts both services and posts the period
    // update, code 18 posts the note update and starts no service. Code 4 just reads and adds
    // nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"start notification with today's start", "start ttc with today's start",
                                             "post " + std::string(MNWatchAppInitiatedPeriodUpdateNotification),
                                             "post " + std::string(MNWatchAppInitiatedNoteUpdateNotification)}));
    // Goes from active to inactive and then on to the background without returning to the front,
    // so both states are shown to suppress the posts.
    for (auto leave : {&ui::Application::resignActive, &ui::Application::enterBackground}) {
        (ui::Application::shared().*leave)();
        log.clear();
        // Removes today's start. The services are started before that, so their lines still carry
        // the suffix, and the post that would follow in an active application is absent.
        send({{"function", 3}});
        send({{"function", 12}, {"data", {{"selected_moods", json::array()}}}});
        EXPECT_EQ(log, (std::vector<std::string>{"start notification with today's start", "start ttc with today's start"}));
        // The start was removed by code 3 above; without putting it back the second pass would log
        // the services without the suffix.
        start(2018, 4, 2);
    }
}

TEST_F(WatchLinkTest, ServicesStartBeforeTheChangesThatNeedThem) {
    // The services are started for requests in the background too, and the stop at the end of this
    // test depends on the application being there.
    ui::Application::shared().enterBackground();
    const std::vector<std::string> started = {"start notification", "start ttc"};
    const std::vector<std::string> startedWithStart = {"start notification with today's start",
                                                       "start ttc with today's start"};
    // Code 2 finds no start yet when the services start, code 3 still finds it.
    const std::vector<std::pair<json, std::vector<std::string>>> requests = {
        {{{"function", 2}}, started},
        {{{"function", 3}}, startedWithStart},
        {{{"function", 15}, {"data", {{"cm", 1}}}}, started},
        {{{"function", 17}, {"data", {{"temp", 98.6}, {"temp_unit", 1}}}}, started},
        {{{"function", 16}, {"data", {{"weight", 50}}}}, {}},
        {{{"function", 11}, {"data", json::object()}}, {}},
        {{{"function", 0}}, {}},
    };
    // The order of the requests matters: code 2 creates the start that code 3 finds and removes,
    // so the codes after it see a day without a start again.
    for (const auto& [message, expected] : requests) {
        SCOPED_TRACE(message.dump());
        log.clear();
        ASSERT_TRUE(send(message));
        EXPECT_EQ(log, expected);
    }
    // (98.6 - 32) * 5 / 9 = 37.0: unit 1 in the message marks Fahrenheit, and the note stores
    // Celsius.
    EXPECT_FLOAT_EQ(today().temperature(), 37.0f);

    // In the background a watch that stops being reachable stops them again; in front not.
    log.clear();
    // The watch has to become reachable first so that losing it is a change. Each step is waited
    // for separately, and the expected log holds only the stops, so becoming reachable in the
    // background logs nothing.
    session().setReachable(true);
    session().waitForDelegateIdle();
    runLoop();
    session().setReachable(false);
    session().waitForDelegateIdle();
    runLoop();
    EXPECT_EQ(log, (std::vector<std::string>{"stop notification", "stop ttc"}));
    ui::Application::shared().enterForeground();
    log.clear();
    session().setReachable(true);
    session().setReachable(false);
    session().waitForDelegateIdle();
    runLoop();
    EXPECT_TRUE(log.empty());
}

TEST_F(WatchLinkTest, RequestsAreAnsweredInTheOrderTheyArrived) {
    std::vector<std::string> order;
    std::vector<json> messages = {{{"function", 2}}, {{"function", 18}, {"data", {{"text", "one"}}}},
                                  {{"function", 18}, {"data", {{"text", "two"}}}}, {{"function", 3}}};
    // This form takes a callback and does not wait for the reply, so all four messages are handed
    // over before the wait below. The vector order is read after both the delegate and the main
    // loop have finished.
    for (std::size_t i = 0; i < messages.size(); ++i)
        session().deliverMessage(messages[i], [&order, i](std::optional<json> reply) {
            order.push_back(std::to_string(i) + (reply ? " replied" : " none"));
        });
    session().waitForDelegateIdle();
    runLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"0 replied", "1 replied", "2 replied", "3 replied"}));
    // The result depends on the order: the texts swapped would give "two\none", and the removal
    // handled before the start would leave a start behind.
    EXPECT_EQ(today().remark(), "one\ntwo");
    EXPECT_TRUE(Period::allPeriodStartDates().empty());
}

TEST_F(WatchLinkTest, PushesGoAsMessageOrContextOnlyToAPairedWatch) {
    start(2018, 3, 29);
    runLoop();
    // Not reachable: the saved start left its countdown in the context.
    json context = session().applicationContext();
    // The push uses function 1 with the countdown under data. In the other direction the same code
    // gets no reply, as the table of requests shows.
    EXPECT_EQ(context, (json{{"function", 1}, {"data", connection->handleGetCountdown()}}));
    EXPECT_TRUE(session().sentMessages().empty());

    session().setReachable(true);
    session().waitForDelegateIdle();
    end(2018, 4, 1);
    runLoop();
    // Exactly one message: becoming reachable sent none by itself, and saving the end sent one.
    ASSERT_EQ(session().sentMessages().size(), 1u);
    EXPECT_EQ(session().sentMessages().back()["function"], 1);
    // While the watch is reachable the push goes out as a message, and the context keeps the older
    // countdown.
    EXPECT_EQ(session().applicationContext(), context);

    // The store becoming ready and a mode change push too.
    foundation::NotificationCenter::defaultCenter().post(MNDataStoreStatusChangedNotification, {{"status", 0}});
    // Status 0 sends nothing and status 1 sends one message. Both counts are read without draining
    // the main loop, so the push has to happen while the notification is being posted.
    EXPECT_EQ(session().sentMessages().size(), 1u);
    foundation::NotificationCenter::defaultCenter().post(MNDataStoreStatusChangedNotification, {{"status", 1}});
    EXPECT_EQ(session().sentMessages().size(), 2u);
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    runLoop();
    ASSERT_EQ(session().sentMessages().size(), 3u);
    EXPECT_EQ(session().sentMessages().back()["data"]["companion_mode"], true);
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
    runLoop();

    session().unpair();
    session().waitForDelegateIdle();
    // Counted after the switch back to the standard mode, so that any push it caused is not
    // mistaken for one to the unpaired watch.
    const auto sent = session().sentMessages().size();
    connection->sendCountdownUpdate();
    EXPECT_EQ(session().sentMessages().size(), sent);
    // The context filled earlier is gone with the pairing, and the update above must not have
    // written a new one.
    EXPECT_TRUE(session().applicationContext().is_null());
}

TEST_F(WatchLinkTest, ADeactivatedSessionIsActivatedAgain) {
    // Nothing in this test calls activate again, so the activation seen below has to come from the
    // link's reaction to the deactivation.
    session().deactivate();
    session().waitForDelegateIdle();
    EXPECT_EQ(session().activationState(), watch::ActivationState::Activated);
    EXPECT_TRUE(isCountdown(send({{"function", 0}})));
}

TEST_F(WatchLinkTest, WithoutWatchSessionsTheLinkStaysSilent) {
    // Clears what SetUp did to the session before support is switched off. A second connection is
    // used because the fixture's own was activated while sessions were still supported.
    session().reset();
    session().setSupported(false);
    auto silent = std::make_shared<Connection>();
    silent->activate();
    // Pairing comes after the refused activation, to show that a watch appearing later does not
    // activate the session either.
    session().pair();
    EXPECT_EQ(session().activationState(), watch::ActivationState::NotActivated);
    EXPECT_FALSE(send({{"function", 0}}));
    silent->sendCountdownUpdate();
    EXPECT_TRUE(session().applicationContext().is_null());
}

} // namespace
