// The ovulation updater through the real change delegates: which cycles each change sends to
// the module, and what a module answer stores.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fertility/TtcBridge.h"
#include "model/DatabaseTesting.h"
#include "model/MNDataStore.h"
#include "model/MNOvulation.h"
#include "model/NotesToldTogether.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fertility/TtcFixture.h"

// The settings file replaced, seen where it is replaced: on which thread.
namespace settingswrites {
std::atomic<bool> watching{false};
std::string file; // set before watching starts
std::atomic<int> onMain{0}, elsewhere{0};
} // namespace settingswrites

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    if (settingswrites::watching && to && settingswrites::file == to)
        ++(foundation::onMainThread() ? settingswrites::onMain : settingswrites::elsewhere);
    return real(from, to);
}

namespace ttctest {
namespace {

class TtcUpdaterTest : public TtcStoreTest {
protected:
    void SetUp() override {
        TtcStoreTest::SetUp();
        module = useFakeModule();
    }

    // The cycle lists of the computing calls evaluated since the last look, in order; a full
    // recomputation shows as "all".
    std::vector<std::string> calls() {
        EXPECT_TRUE(waitForOutsideWork());
        std::vector<std::string> lists;
        for (const std::string& call : module->evaluations) {
            json arguments = callArguments(call);
            if (arguments.empty()) continue;
            const bool all = arguments.size() > 3 && arguments[3].value("all", 0) == 1;
            lists.push_back(arguments[0].get<std::string>() + (all ? " all" : " " + arguments[1].dump()));
        }
        module->evaluations.clear();
        return lists;
    }

    // The notes' days of the one call evaluated since the last look.
    std::vector<std::int64_t> noteDaysOfOnlyCall() {
        EXPECT_TRUE(waitForOutsideWork());
        EXPECT_EQ(module->evaluations.size(), 1u);
        std::vector<std::int64_t> days;
        if (module->evaluations.empty()) return days;
        const json arguments = callArguments(module->evaluations.front());
        for (const json& row : arguments[2]["notes"]) days.push_back(row["yyyymmdd"]);
        return days;
    }

    std::shared_ptr<FakeTtcModule> module;
};

using Calls = std::vector<std::string>;

TEST_F(TtcUpdaterTest, SavingANoteComputesItsCycleWithThatCyclesNotesOnly) {
    start(Key(2024, 1, 1));
    start(Key(2024, 1, 29));
    for (DayKey day : {Key(2023, 12, 31), Key(2024, 1, 1), Key(2024, 1, 28), Key(2024, 1, 29), Key(2024, 2, 3)})
        note(day);
    ASSERT_TRUE(waitForOutsideWork());
    module->evaluations.clear();

    note(Key(2024, 1, 10), 36.55f);
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_EQ(module->evaluations.size(), 1u);
    EXPECT_EQ(module->evaluations[0].rfind("TTCModule.get_ovulations([20240101], ", 0), 0u) << module->evaluations[0].substr(0, 60);
    std::vector<std::int64_t> days = noteDaysOfOnlyCall();
    EXPECT_EQ(days, (std::vector<std::int64_t>{Key(2024, 1, 1), Key(2024, 1, 10), Key(2024, 1, 28)}));

    json document = callArguments(module->evaluations[0])[2];
    for (const char* member : {"notes", "periods", "symptoms", "moods", "pills", "ovulations"})
        EXPECT_TRUE(document[member].is_array()) << member;
    EXPECT_TRUE(document["settings"].is_object());
    EXPECT_EQ(document["periods"].size(), 2u);
    for (const char* left : {"remark", "symptoms", "moods", "pills", "weight"})
        EXPECT_FALSE(document["notes"][0].contains(left)) << left;
    EXPECT_NEAR(document["notes"][1]["temp"].get<double>(), 36.55, 1e-4);
    EXPECT_EQ(callArguments(module->evaluations[0])[3], json({{"platform", "ios"}}));
}

TEST_F(TtcUpdaterTest, PeriodChangesRecomputeTheCyclesTheyTouch) {
    Period first = start(Key(2024, 1, 1));
    EXPECT_EQ(calls(), Calls{"get_ovulations [20240101]"}) << "a first start";
    Period second = start(Key(2024, 1, 29));
    EXPECT_EQ(calls(), (Calls{"get_ovulations [20240101,20240129]"})) << "a new start and its previous one";
    Period third = start(Key(2024, 2, 26));
    calls();
    for (DayKey cycle : {Key(2024, 1, 1), Key(2024, 1, 29), Key(2024, 2, 26)}) storedRow(cycle, 0);

    // Moved past the third start: its old cycle's row goes; the new cycle, the one before it
    // and the one before the old day are computed once each, ascending.
    second.setYyyymmdd(Key(2024, 3, 5));
    ASSERT_TRUE(second.save());
    EXPECT_EQ(calls(), (Calls{"get_ovulations [20240101,20240226,20240305]"}));
    EXPECT_EQ(storedCycles(), (std::set<std::int64_t>{Key(2024, 1, 1), Key(2024, 2, 26)}));

    // Saved again on the same day (as an editor loads it): its cycle and the previous one.
    second = *Period::startPeriodBeforeOrOnYYYYMMDD(Key(2024, 3, 5));
    ASSERT_TRUE(second.save());
    EXPECT_EQ(calls(), (Calls{"get_ovulations [20240226,20240305]"}));

    // Removing a start drops its row before the previous cycle is computed.
    storedRow(Key(2024, 3, 5), 0);
    ASSERT_TRUE(third.remove());
    EXPECT_EQ(calls(), Calls{"get_ovulations [20240101]"});
    EXPECT_EQ(storedCycles(), (std::set<std::int64_t>{Key(2024, 1, 1), Key(2024, 3, 5)}));

    // The oldest start: its row goes and nothing is computed.
    ASSERT_TRUE(first.remove());
    EXPECT_EQ(calls(), Calls{});
    EXPECT_EQ(storedCycles(), (std::set<std::int64_t>{Key(2024, 3, 5)}));

    // Ends and pregnancies compute nothing; a recorded ovulation computes its cycle.
    addPeriod(Period::PeriodEnd, Key(2024, 3, 9));
    addPeriod(Period::Pregnancy, Key(2024, 12, 1));
    EXPECT_EQ(calls(), Calls{});
    addPeriod(Period::Ovulation, Key(2024, 3, 19));
    EXPECT_EQ(calls(), Calls{"get_ovulations [20240305]"});
    addPeriod(Period::Ovulation, Key(2024, 3, 1));
    EXPECT_EQ(calls(), Calls{}) << "no start before it";
}

TEST_F(TtcUpdaterTest, MovedNotesRecomputeBothCyclesOlderFirst) {
    start(Key(2024, 1, 1));
    start(Key(2024, 1, 29));
    note(Key(2024, 2, 3));
    calls();
    // Each change on the note as the editor loads it.
    auto move = [](DayKey from, DayKey to) {
        MNNote2 n = *MNNote2::noteOnYYYYMMDD(from);
        n.setYyyymmdd(to);
        EXPECT_TRUE(n.save());
    };

    move(Key(2024, 2, 3), Key(2024, 1, 10));
    EXPECT_EQ(calls(), (Calls{"get_ovulations [20240101,20240129]"}));
    move(Key(2024, 1, 10), Key(2024, 1, 12));
    EXPECT_EQ(calls(), Calls{"get_ovulations [20240101]"}) << "within its cycle";
    move(Key(2024, 1, 12), Key(2023, 12, 20));
    EXPECT_EQ(calls(), Calls{"get_ovulations [20240101]"}) << "to a day before every start";
    ASSERT_TRUE(MNNote2::noteOnYYYYMMDD(Key(2023, 12, 20))->remove());
    EXPECT_EQ(calls(), Calls{}) << "removed where no cycle runs";
    note(Key(2024, 2, 1), 0);
    EXPECT_EQ(calls(), Calls{"get_ovulations [20240129]"});
}

// A computation asked while an earlier one has not begun to read the store is left to it, or
// joins it: that one reads the store as it is after the change. One already reading is followed
// by a computation of its own, as its answer may predate the change.
TEST_F(TtcUpdaterTest, AComputationAskedBeforeAnotherReadsJoinsIt) {
    const DayKey a = Key(2024, 1, 1), b = Key(2024, 1, 29), c = Key(2024, 2, 26);
    for (DayKey day : {a, b, c}) start(day);
    calls();
    auto list = [](std::vector<DayKey> cycles) {
        json days = json::array();
        for (DayKey day : cycles) days.push_back(day);
        return "get_ovulations " + days.dump();
    };
    struct Ask {
        std::vector<std::int64_t> cycles; // none: every start
        bool turnFirst = false;           // the loop runs first: what was asked reads
    };
    struct Case {
        const char* name;
        std::vector<Ask> asks;
        Calls expected;
    };
    const Case cases[] = {
        {"two cycles asked in one turn", {{{a}}, {{b}}}, {list({a, b})}},
        {"one cycle asked twice", {{{a}}, {{a}}}, {list({a})}},
        {"asked again while the first reads", {{{a}}, {{a}, true}}, {list({a}), list({a})}},
        {"asked behind one reading", {{{a}}, {{b}, true}, {{c}}, {{b}}}, {list({a}), list({b, c})}},
        {"asked behind every start", {{{}}, {{b}}, {{a, c}}}, {list({a, b, c})}},
    };
    auto updater = MNTtcService::sharedService().activeUpdater();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Ask& ask : c.asks) {
            if (ask.turnFirst) runLoop();
            if (ask.cycles.empty()) updater->updateOvulationsForAllPeriods();
            else updater->getOvulationForCycles(ask.cycles);
        }
        EXPECT_EQ(calls(), c.expected);
    }
}

TEST_F(TtcUpdaterTest, RepliesThatAreNotWellFormedResultsChangeNothing) {
    start(Key(2024, 1, 1));
    storedRow(Key(2024, 1, 1), Key(2024, 1, 14));
    const char* replies[] = {
        "",
        "oops",
        "[1]",
        "\"x\"",
        "null",
        R"({"ovulations": []})",
        R"({"status": "2", "ovulations": []})",
        R"({"status": 2})",
        R"({"status": 2, "ovulations": {}})",
        R"({"status": 1, "ovulations": [1]})",
        R"({"status": 1, "ovulations": [{"ov_master": 20240115}]})",
        R"({"status": 1, "ovulations": [{"cycle": "20240101", "ov_master": 20240115}]})",
        R"({"status": 2, "ovulations": [{"cycle": 20240101.5}]})",
        R"({"status": 2, "ovulations": [{"cycle": 20240101}, null]})",
        R"({"status": 2, "ovulations": [{"cycle": 99999999999999999999}]})",
        R"({"status": 3, "ovulations": []})",
    };
    auto updater = MNTtcService::sharedService().activeUpdater();
    for (const char* reply : replies) {
        updater->updateOvulationsWithTTCJSResult(reply);
        auto row = MNOvulation::ovulationWithCycle(Key(2024, 1, 1));
        ASSERT_TRUE(row) << reply;
        EXPECT_EQ(row->ovMaster(), Key(2024, 1, 14)) << reply;
        EXPECT_EQ(storedCycles().size(), 1u) << reply;
    }
    EXPECT_EQ(ovulationsChanged(), 0);

    // The module page answering nothing (not loaded, or a script error) is the same case.
    module->answer("TTCModule.get_ovulations(", "oops");
    updater->updateOvulationsForAllPeriods();
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_EQ(ovulationsChanged(), 0);
}

TEST_F(TtcUpdaterTest, ReplacingRepliesKeepMovedCrosshairsAndApplyAsAWhole) {
    MNOvulation moved = storedRow(Key(2024, 1, 1), Key(2024, 1, 14));
    moved.setOvTempManual(Key(2024, 1, 14));
    moved.setOvTempManualCoverline(36.5f);
    ASSERT_TRUE(moved.save());
    storedRow(Key(2023, 12, 1), Key(2023, 12, 15));
    auto updater = MNTtcService::sharedService().activeUpdater();

    updater->updateOvulationsWithTTCJSResult(R"({"status": 2, "ovulations": [
        {"cycle": 20240101, "ov_temp": 20240112, "ov_master": 20240114, "id": 999},
        {"cycle": 20240129, "ov_opk": 20240212, "ov_master": 20240212, "ov_temp_manual": null}]})");
    EXPECT_EQ(ovulationsChanged(), 1);
    EXPECT_EQ(storedCycles(), (std::set<std::int64_t>{Key(2024, 1, 1), Key(2024, 1, 29)}));
    auto row = MNOvulation::ovulationWithCycle(Key(2024, 1, 1));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ovTemp(), Key(2024, 1, 12));
    EXPECT_EQ(row->ovTempManual(), Key(2024, 1, 14)) << "carried over from the old row";
    EXPECT_FLOAT_EQ(row->ovTempManualCoverline(), 36.5f);
    EXPECT_NE(row->primaryKey(), 999);

    // A row that sends the crosshairs sets them; a status-1 row keeps what it leaves out.
    updater->updateOvulationsWithTTCJSResult(R"({"status": 1, "ovulations": [
        {"cycle": 20240101, "ov_temp_manual": 0, "ov_temp_manual_coverline": 0},
        {"cycle": 20240129, "ov_fm": 20240213}]})");
    EXPECT_EQ(ovulationsChanged(), 2);
    row = MNOvulation::ovulationWithCycle(Key(2024, 1, 1));
    EXPECT_EQ(row->ovTempManual(), 0);
    EXPECT_EQ(row->ovTemp(), Key(2024, 1, 12));
    auto other = MNOvulation::ovulationWithCycle(Key(2024, 1, 29));
    EXPECT_EQ(other->ovOpk(), Key(2024, 2, 12));
    EXPECT_EQ(other->ovFm(), Key(2024, 2, 13));

    // An empty replacing answer removes every row and still tells.
    updater->updateOvulationsWithTTCJSResult(R"({"status": 2, "ovulations": []})");
    EXPECT_EQ(storedCycles(), std::set<std::int64_t>{});
    EXPECT_EQ(ovulationsChanged(), 3);
}

TEST_F(TtcUpdaterTest, AReplyWithARowTheStoreRefusesIsTakenBackWhole) {
    // A replacing reply whose second row the store refuses: the first cycle's new row and the
    // removal of the old rows go back too, and nobody is told of a change.
    storedRow(Key(2024, 1, 1), Key(2024, 1, 14));
    storedRow(Key(2023, 12, 1), Key(2023, 12, 15));
    Database& db = *MNOvulation::database();
    ASSERT_TRUE(db.executeUpdate("CREATE TRIGGER refuse BEFORE INSERT ON ovulations WHEN NEW.cycle=20240129 "
                                 "BEGIN SELECT RAISE(ABORT, 'full'); END"));
    auto updater = MNTtcService::sharedService().activeUpdater();
    for (const char* reply : {R"({"status": 2, "ovulations": [{"cycle": 20240101, "ov_master": 20240116},
                                                              {"cycle": 20240129, "ov_master": 20240212}]})",
                              R"({"status": 1, "ovulations": [{"cycle": 20240101, "ov_master": 20240116},
                                                              {"cycle": 20240129, "ov_master": 20240212}]})"}) {
        SCOPED_TRACE(reply);
        updater->updateOvulationsWithTTCJSResult(reply);
        EXPECT_EQ(storedCycles(), (std::set<std::int64_t>{Key(2023, 12, 1), Key(2024, 1, 1)}));
        auto row = MNOvulation::ovulationWithCycle(Key(2024, 1, 1));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->ovMaster(), Key(2024, 1, 14));
        EXPECT_EQ(ovulationsChanged(), 0);
    }
    ASSERT_TRUE(db.executeUpdate("DROP TRIGGER refuse"));
}

TEST_F(TtcUpdaterTest, MatchingStartsDropsOrphansAndComputesMissingCyclesInOneCall) {
    start(Key(2024, 1, 1));
    start(Key(2024, 1, 29));
    start(Key(2024, 2, 26));
    storedRow(Key(2024, 1, 29), 0);
    storedRow(Key(2023, 6, 1), 0);
    calls();
    auto updater = MNTtcService::sharedService().activeUpdater();

    updater->matchStartPeriodsWithOvulations();
    EXPECT_EQ(calls(), (Calls{"get_ovulations [20240101,20240226]"}));
    EXPECT_EQ(storedCycles(), std::set<std::int64_t>{Key(2024, 1, 29)});
    EXPECT_EQ(ovulationsChanged(), 0) << "the removals are not told";

    storedRow(Key(2024, 1, 1), 0);
    storedRow(Key(2024, 2, 26), 0);
    updater->matchStartPeriodsWithOvulations();
    EXPECT_EQ(calls(), Calls{}) << "every start has its row";

    storedRow(Key(2023, 6, 1), 0);
    MNDataStore::defaultStore().setStatus(DataStoreStatusOpening);
    updater->matchStartPeriodsWithOvulations();
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_EQ(storedCycles().count(Key(2023, 6, 1)), 1u) << "nothing while the store is not ready";
}

TEST_F(TtcUpdaterTest, MovingTheCrosshairsSendsTheStoredRowAndTheNewPlace) {
    auto updater = MNTtcService::sharedService().activeUpdater();
    updater->moveOvulationTo(Key(2024, 1, 14), 36.6f, Key(2024, 1, 1));
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_TRUE(module->evaluations.empty()) << "no row, no call";

    storedRow(Key(2024, 1, 1), Key(2024, 1, 12));
    module->answer("TTCModule.get_ovulation_with_coverline(",
                 R"({"status": 1, "ovulations": [{"cycle": 20240101, "ov_temp_manual": 20240114, "ov_temp_manual_coverline": 36.6, "ov_master": 20240114}]})");
    updater->moveOvulationTo(Key(2024, 1, 14), 36.6f, Key(2024, 1, 1));
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_EQ(module->evaluations.size(), 1u);
    const std::string& call = module->evaluations[0];
    EXPECT_NE(call.find("}, 36.599998, 20240114, {\"platform\":\"ios\"})"), std::string::npos) << call;
    json arguments = callArguments(call);
    EXPECT_EQ(arguments[1]["cycle"], Key(2024, 1, 1));
    EXPECT_EQ(arguments[1]["ov_master"], Key(2024, 1, 12));
    EXPECT_EQ(ovulationsChanged(), 1);
    EXPECT_EQ(MNOvulation::ovulationWithCycle(Key(2024, 1, 1))->ovMaster(), Key(2024, 1, 14));
}

// The module as the shipped one answers, read from the call's text: a computed cycle's row
// carries the crosshairs the document holds for it, which then choose its ovulation day; its
// temperature shift is on its 12th day.
std::string answerAsTheModuleDoes(const std::string& call) {
    const std::string moving = "TTCModule.get_ovulation_with_coverline(";
    if (call.rfind(moving, 0) == 0) {
        const std::size_t rowEnd = call.find("}, ") + 1;
        json row = json::parse(call.substr(moving.size(), rowEnd - moving.size()));
        float coverline = 0;
        long day = 0;
        if (std::sscanf(call.c_str() + rowEnd + 2, "%f, %ld", &coverline, &day) != 2) return "";
        row.erase("id");
        row["ov_temp_manual"] = day;
        row["ov_temp_manual_coverline"] = coverline;
        row["ov_master"] = day ? day : row.value("ov_temp", 0);
        return json({{"status", 1}, {"ovulations", {row}}}).dump();
    }
    const std::size_t listEnd = call.find(']') + 1;
    const json cycles = json::parse(call.substr(call.find('('), listEnd - call.find('(')).substr(1));
    const std::size_t documentEnd = call.rfind(", {\"platform\"");
    const json document = json::parse(call.substr(listEnd + 2, documentEnd - listEnd - 2));
    json rows = json::array();
    for (const json& cycle : cycles) {
        json row = {{"cycle", cycle}, {"ov_temp", cycle.get<std::int64_t>() + 11}, {"ov_temp_manual", 0},
                    {"ov_temp_manual_coverline", 0.0}};
        for (const json& stored : document["ovulations"])
            if (stored["cycle"] == cycle) {
                row["ov_temp_manual"] = stored["ov_temp_manual"];
                row["ov_temp_manual_coverline"] = stored["ov_temp_manual_coverline"];
            }
        row["ov_master"] = row["ov_temp_manual"] != 0 ? row["ov_temp_manual"] : row["ov_temp"];
        rows.push_back(row);
    }
    return json({{"status", 1}, {"ovulations", rows}}).dump();
}

// The person moves the crosshairs while a computation of the same cycle, asked before, is in
// the module: the move is stored at once, and the answer, computed from the crosshairs as they
// were, leaves them; the cycle is then computed again with them.
TEST_F(TtcUpdaterTest, AMoveWhileItsCycleIsComputedIsStoredAtOnceAndKept) {
    const DayKey cycle = Key(2024, 1, 1), moved = Key(2024, 1, 14);
    start(cycle);
    start(Key(2024, 1, 29));
    storedRow(cycle, Key(2024, 1, 12));
    calls();
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    struct Opener {
        std::shared_ptr<std::promise<void>> gate;
        ~Opener() { gate->set_value(); } // never leaves the worker waiting
    } opener{gate};
    auto held = std::make_shared<std::atomic<int>>(0);
    module->evaluator = [opened, held](const std::string& call) {
        if (call.rfind("TTCModule.get_ovulations(", 0) == 0 && held->fetch_add(1) == 0) opened.wait();
        return answerAsTheModuleDoes(call);
    };
    auto updater = MNTtcService::sharedService().activeUpdater();

    note(Key(2024, 1, 10), 36.5f);
    ASSERT_TRUE(waitFor([&] { return held->load() == 1; }));
    updater->moveOvulationTo(moved, 36.6f, cycle);
    auto row = MNOvulation::ovulationWithCycle(cycle);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ovTempManual(), moved) << "stored before the move returned";
    EXPECT_EQ(ovulationsChanged(), 1);

    opener.gate->set_value();
    opener.gate = std::make_shared<std::promise<void>>();
    ASSERT_TRUE(waitForOutsideWork());
    row = MNOvulation::ovulationWithCycle(cycle);
    EXPECT_EQ(row->ovTempManual(), moved) << "the answer computed before the move leaves it";
    EXPECT_NEAR(row->ovTempManualCoverline(), 36.6f, 1e-4);
    EXPECT_EQ(row->ovMaster(), moved);
    EXPECT_EQ(row->ovTemp(), Key(2024, 1, 12)) << "and stores what it computed";
    EXPECT_EQ(held->load(), 2) << "the cycle computed again with the moved crosshairs";
    EXPECT_EQ(ovulationsChanged(), 3);
}

// A long answer is stored on a worker in one unit of work: once told, every cycle has its new
// row; a replacing answer drops the rows of the cycles it leaves out; an answer with a row the
// store refuses, or one whose updater ended before it began, leaves every row as it was.
TEST_F(TtcUpdaterTest, ALongAnswerIsStoredOffTheMainLoopWholeOrNotAtAll) {
    std::vector<DayKey> cycles;
    for (int month = 1; month <= 6; ++month) cycles.push_back(Key(2023, month, 1));
    auto storeOld = [&] {
        for (DayKey cycle : cycles) {
            if (auto row = MNOvulation::ovulationWithCycle(cycle)) {
                row->setOvMaster(cycle + 10);
                ASSERT_TRUE(row->save());
            } else {
                storedRow(cycle, cycle + 10);
            }
        }
        if (!MNOvulation::ovulationWithCycle(Key(2022, 1, 1))) storedRow(Key(2022, 1, 1), Key(2022, 1, 11));
    };
    auto reply = [&](std::int64_t status) {
        TtcBridge::OvulationsReply r;
        r.status = status;
        for (DayKey cycle : cycles) r.rows.push_back({{"cycle", cycle}, {"ov_master", cycle + 14}});
        return r;
    };
    auto store = [&](TtcBridge::OvulationsReply r, bool ended) {
        std::optional<bool> stored;
        TtcBridge::StoreOffMain storing(std::move(r));
        storing.start(MNOvulation::database(), [ended] { return ended; }, [&](bool s) { stored = s; });
        EXPECT_FALSE(stored) << "told on the main loop, after the worker";
        EXPECT_TRUE(waitForOutsideWork());
        return stored;
    };
    auto masters = [&](DayKey added) {
        for (DayKey cycle : cycles) {
            const auto row = MNOvulation::ovulationWithCycle(cycle);
            ASSERT_TRUE(row) << cycle;
            EXPECT_EQ(row->ovMaster(), cycle + added) << cycle;
        }
    };
    struct Case {
        const char* what;
        std::int64_t status;
        bool ended;
        bool refused;
        bool stored;
        bool leftOutKept;
    } cases[] = {
        {"written over", 1, false, false, true, true},
        {"replacing", 2, false, false, true, false},
        {"the updater ended first", 1, true, false, false, true},
        {"a row refused", 1, false, true, false, true},
        {"a row refused while replacing", 2, false, true, false, true},
    };
    Database& db = *MNOvulation::database();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeOld();
        if (c.refused) {
            ASSERT_TRUE(db.executeUpdate("CREATE TRIGGER refuse BEFORE INSERT ON ovulations WHEN NEW.cycle=20230301 "
                                         "BEGIN SELECT RAISE(ABORT, 'full'); END"));
            ASSERT_TRUE(db.executeUpdate("CREATE TRIGGER refuseUpdate BEFORE UPDATE ON ovulations WHEN NEW.cycle=20230301 "
                                         "BEGIN SELECT RAISE(ABORT, 'full'); END"));
        }
        EXPECT_EQ(store(reply(c.status), c.ended), std::optional<bool>(c.stored));
        masters(c.stored ? 14 : 10);
        EXPECT_EQ(storedCycles().count(Key(2022, 1, 1)), c.leftOutKept ? 1u : 0u);
        if (c.refused) {
            ASSERT_TRUE(db.executeUpdate("DROP TRIGGER refuse"));
            ASSERT_TRUE(db.executeUpdate("DROP TRIGGER refuseUpdate"));
        }
    }
}

// The module's answer to a call: a row for each cycle it lists, ovulating on its 14th day.
std::string rowForEachListedCycle(const std::string& call) {
    const std::size_t open = call.find('['), close = call.find(']');
    json rows = json::array();
    for (const json& cycle : json::parse(call.substr(open, close - open + 1)))
        rows.push_back({{"cycle", cycle}, {"ov_master", cycle.get<std::int64_t>() + 13}});
    return json({{"status", 1}, {"ovulations", rows}}).dump();
}

// Counts the commits of the ovulations' store made on the main thread and elsewhere, and holds
// the first made elsewhere until the main loop has turned: a slow disk.
struct SlowCommits {
    std::atomic<int> onMain{0}, elsewhere{0};
    std::promise<void> turned;
    std::shared_future<void> loopTurned = turned.get_future().share();

    SlowCommits() {
        database_testing::setStepObserver(*MNOvulation::database(), [this](database_testing::Step step,
                                                                           const std::string& sql) {
            if (step != database_testing::Step::Writing || sql.rfind("RELEASE", 0) != 0) return;
            if (foundation::onMainThread()) {
                ++onMain;
                return;
            }
            if (elsewhere++ > 0) return;
            foundation::dispatchMain([this] { turned.set_value(); });
            loopTurned.wait();
        });
    }
    ~SlowCommits() { stop(); }
    void stop() { database_testing::setStepObserver(*MNOvulation::database(), nullptr); }
};

// The answer's commit waits for the disk, which may be busy: the main loop turns meanwhile, and
// the answer is told and read once it is stored. A commit held until the loop has turned stands
// for the slow disk; a commit on the main loop itself would hold it.
TEST_F(TtcUpdaterTest, TheMainLoopTurnsWhileTheAnswerIsCommitted) {
    std::vector<std::int64_t> cycles;
    for (int month = 1; month <= 12; ++month) cycles.push_back(Key(2023, month, 1));
    storedRow(Key(2023, 3, 1), Key(2023, 3, 20));
    // A row for each listed cycle (the module runs on a worker: no page here).
    module->evaluator = rowForEachListedCycle;
    ASSERT_TRUE(waitForOutsideWork());
    const int told = ovulationsChanged();

    SlowCommits commits;
    MNTtcService::sharedService().activeUpdater()->getOvulationForCycles(cycles);
    const bool finished = waitForOutsideWork();
    commits.stop();
    ASSERT_TRUE(finished);
    EXPECT_EQ(commits.onMain.load(), 0) << "the answer was committed on the main loop";
    EXPECT_EQ(commits.elsewhere.load(), 1) << "one commit for the whole answer";
    EXPECT_EQ(ovulationsChanged(), told + 1);
    for (std::int64_t cycle : cycles) {
        const auto row = MNOvulation::ovulationWithCycle(cycle);
        ASSERT_TRUE(row) << cycle;
        EXPECT_EQ(row->ovMaster(), cycle + 13) << cycle;
    }
    EXPECT_EQ(storedCycles().size(), cycles.size());
}

// What the answer settles is struck in its own commit, and the settings' lists of what is asked
// are written off the main loop: the loop turns meanwhile. What was asked is on the disk before
// the module computes it.
TEST_F(TtcUpdaterTest, TheAnswersStrikeAndTheAskedListLeaveTheMainLoop) {
    std::vector<std::int64_t> cycles;
    for (int month = 1; month <= 12; ++month) cycles.push_back(Key(2023, month, 1));
    const std::string settings = foundation::UserDefaults::standard().file().string();
    ASSERT_FALSE(settings.empty());
    std::atomic<bool> askedOnDiskFirst{false};
    module->evaluator = [&](const std::string& call) {
        const json onDisk = json::parse(foundation::readFile(settings).value_or("{}"), nullptr, false);
        const json asked = onDisk.is_object() ? onDisk.value("TTCOvulationsToComputeKey", json()) : json();
        askedOnDiskFirst = asked.is_object() && asked.value("cycles", json()) == json(cycles);
        return rowForEachListedCycle(call);
    };
    ASSERT_TRUE(waitForOutsideWork());
    // Kept in the store as the changes that ask keep them.
    ASSERT_TRUE(MNOvulation::keepAsked(*MNOvulation::database(), cycles));
    const int told = ovulationsChanged();

    SlowCommits commits;
    settingswrites::file = settings;
    settingswrites::onMain = 0;
    settingswrites::elsewhere = 0;
    settingswrites::watching = true;
    MNTtcService::sharedService().activeUpdater()->getOvulationForCycles(cycles);
    const bool finished = waitForOutsideWork();
    settingswrites::watching = false;
    commits.stop();
    ASSERT_TRUE(finished);
    EXPECT_EQ(commits.onMain.load(), 0) << "committed on the main loop";
    EXPECT_EQ(commits.elsewhere.load(), 1) << "one commit for the answer and its strike";
    EXPECT_EQ(ovulationsChanged(), told + 1);
    EXPECT_TRUE(MNOvulation::askedCycles().empty()) << "struck off with the answer";
    EXPECT_TRUE(askedOnDiskFirst) << "computed before the ask was on the disk";
    EXPECT_EQ(settingswrites::onMain.load(), 0) << "the settings were written on the main loop";
    EXPECT_GE(settingswrites::elsewhere.load(), 2) << "the ask and its strike";
    const json onDisk = json::parse(foundation::readFile(settings).value_or("{}"), nullptr, false);
    EXPECT_FALSE(onDisk.contains("TTCOvulationsToComputeKey")) << "the strike is written too";
}

// A note saved while the answer of its cycle is computed and stored (its news held by notes told
// together) keeps its ask in the store: an end before the news comes loses nothing, and the news
// computes the cycle again.
TEST_F(TtcUpdaterTest, AnAskKeptWhileTheAnswerIsStoredIsKeptAndComputedAfter) {
    const DayKey cycle = Key(2024, 1, 1);
    std::optional<NotesToldTogether> batch;
    std::atomic<bool> saveDuring{false};
    std::atomic<int> evaluated{0};
    module->evaluator = [&](const std::string&) {
        ++evaluated;
        if (saveDuring.exchange(false)) {
            // The person saves a note of the cycle while the module computes it.
            std::promise<void> saved;
            foundation::dispatchMain([&] {
                batch.emplace();
                note(Key(2024, 1, 10), 36.8f);
                saved.set_value();
            });
            saved.get_future().wait();
        }
        return json({{"status", 1}, {"ovulations", {{{"cycle", cycle}, {"ov_master", Key(2024, 1, 14)}}}}}).dump();
    };
    start(cycle);
    note(Key(2024, 1, 5));
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_TRUE(MNOvulation::askedCycles().empty());
    evaluated = 0;

    saveDuring = true;
    MNTtcService::sharedService().activeUpdater()->getOvulationForCycles({cycle});
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_EQ(evaluated.load(), 1);
    ASSERT_TRUE(MNOvulation::ovulationWithCycle(cycle));
    EXPECT_EQ(MNOvulation::askedCycles(), std::set<std::int64_t>{cycle}) << "the later ask was struck with the answer";

    batch.reset();
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_EQ(evaluated.load(), 2) << "the held news computes the cycle again";
    EXPECT_TRUE(MNOvulation::askedCycles().empty());
}

using TtcUpdaterDeathTest = TtcUpdaterTest;

// The calls the updater makes on the main thread check it before they do anything: the store's
// handle is taken where the store replaces it.
TEST_F(TtcUpdaterDeathTest, ACallOffTheMainThreadAbortsNamingTheCall) {
    if (!foundation::kMainThreadChecks) GTEST_SKIP() << "built without the main-thread checks";
    const testsupport::ThreadsafeDeathTests threadsafe;
    TtcBridge::OvulationsReply reply;
    reply.status = 1;
    reply.rows.push_back({{"cycle", Key(2023, 1, 1)}, {"ov_master", Key(2023, 1, 15)}});
    TtcModuleRunner runner("page.html", ".");
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"TtcBridge::StoreOffMain::start",
         [&reply] {
             TtcBridge::StoreOffMain storing(reply);
             storing.start(MNOvulation::database(), [] { return true; }, [](bool) {});
         }},
        {"TtcModuleRunner::whenReady", [&runner] { runner.whenReady([] {}); }},
        {"TtcModuleRunner::readyNow", [&runner] { runner.readyNow(); }},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(std::thread(c.call).join(), std::string(c.name) + ": called off the main thread") << c.name;
}

} // namespace
} // namespace ttctest
