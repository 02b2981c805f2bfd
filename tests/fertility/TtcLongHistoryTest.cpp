// Long histories with TTC mode on: the module's work grows with the records, not with records
// times cycles, and gives the answers it always gave; the updater sends the calls it always sent,
// runs the module off the main loop and stores its answer there, and ends with the service.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/TtcCalls.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/MainThread.h"
#include "platform/web/HiddenWebView.h"
#include "tests/fertility/TtcFixture.h"

namespace ttclong {
namespace {

using nlohmann::json;
namespace chr = std::chrono;

// Packs the date into one decimal number: 14 January 2024 gives 2024 * 10000 + 1 * 100 + 14 =
// 20240114. Keys compare in calendar order, but adding days to one breaks at a month's end, so the
// histories are stepped in sys_days and converted last.
int dayKeyOf(chr::sys_days day) {
    const chr::year_month_day ymd(day);
    return static_cast<int>(ymd.year()) * 10000 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(ymd.day()));
}

// A page running `scripts` (relative to `folder`) after `prelude`, loaded and ready.
struct ModulePage {
    // The prelude gets a script element of its own ahead of the module's, so what it changes in
    // the page, such as the array methods, is in place before the module loads.
    ModulePage(const std::filesystem::path& folder, const std::string& script, const std::string& prelude = "") {
        page.loadHTMLString("<script>" + prelude + "</script><script src=\"" + script + "\"></script>", folder);
        // The load is run to its end here, so a caller can evaluate module calls as soon as the
        // constructor returns.
        foundation::RunLoop::main().runUntilIdle();
    }
    std::string evaluate(const std::string& call) { return page.evaluate(call); }
    web::HiddenWebView page;
};

std::filesystem::path shippedModuleFolder() { return foundation::Folders::resources() / "ttc"; }
// Found from the path this source was compiled under, so the source tree has to be there when the
// test runs.
std::filesystem::path quadraticModuleFolder() { return std::filesystem::path(__FILE__).parent_path() / "fixtures"; }

// A history of `cycles` cycles of a user who tracks every sign, shaped as the store sends it and
// then shuffled as it may arrive: uneven cycles, days without a note or with two, readings that
// rise and readings set aside, tests and monitors, recorded ovulations, a start entered twice,
// moved crosshairs, and day keys as texts.
json signsHistory(int cycles, unsigned seed) {
    // One seeded generator drives every choice, so a seed names one history and a failure can be
    // repeated from it. Adding or moving a draw changes everything drawn after it.
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    json notes = json::array(), periods = json::array(), ovulations = json::array();
    chr::sys_days day = chr::sys_days(chr::year(2000) / 1 / 3);
    // A recorded ovulation nine days before the first start belongs to no cycle, so neither module
    // may give it to one.
    periods.push_back({{"yyyymmdd", dayKeyOf(day - chr::days(9))}, {"period_type", 4}});
    for (int c = 0; c < cycles; ++c) {
        // Lengths run from 24 to 35 days.
        const int length = 24 + static_cast<int>(random() % 12);
        const int start = dayKeyOf(day);
        periods.push_back({{"yyyymmdd", start}, {"period_type", 0}});
        if (chance(5)) periods.push_back({{"yyyymmdd", start}, {"period_type", 0}});
        periods.push_back({{"yyyymmdd", dayKeyOf(day + chr::days(4))}, {"period_type", 1}});
        if (chance(15)) periods.push_back({{"yyyymmdd", dayKeyOf(day + chr::days(10 + random() % 8))}, {"period_type", 4}});
        if (chance(20))
            ovulations.push_back({{"cycle", start}, {"ov_temp_manual", dayKeyOf(day + chr::days(13))},
                                  {"ov_temp_manual_coverline", 36.45}});
        // The last low day, 10 to 17 days after the start. With 12, offsets 0 to 12 are low and
        // the rise begins at offset 13.
        const int shift = 10 + static_cast<int>(random() % 8);
        for (int d = 0; d < length; ++d) {
            if (chance(8)) continue;
            const int key = dayKeyOf(day + chr::days(d));
            // Up to 0.2 is added to the base below, so low readings lie in 36.3 to 36.5 and high
            // ones in 36.7 to 36.9: the rise shows through the noise, yet its size varies enough
            // to reach different branches.
            const double base = d > shift ? 36.7 : 36.3;
            json note = {{"yyyymmdd", chance(3) ? json(std::to_string(key)) : json(key)},
                         {"temp", chance(10) ? 0.0 : base + static_cast<int>(random() % 5) * 0.05},
                         {"temp_disregarded", chance(4) ? 1 : 0},
                         {"ttc_opk", chance(10) ? 2 : static_cast<int>(random() % 2)},
                         {"ttc_fm", static_cast<int>(random() % 4)},
                         {"ttc_ferning", chance(5) ? 2 : 0},
                         {"ttc_ovw", chance(5) ? 6 + static_cast<int>(random() % 2) : 0},
                         {"cm", static_cast<int>(random() % 6)}};
            notes.push_back(note);
            // The second copy is identical, so the shuffle cannot decide which of the two values
            // counts.
            if (chance(2)) notes.push_back(note);
        }
        day += chr::days(length);
    }
    // The module may not lean on the order of either list; shuffling both makes it sort or index
    // them for itself.
    std::shuffle(notes.begin(), notes.end(), random);
    std::shuffle(periods.begin(), periods.end(), random);
    // One switch is a text and the others are numbers, so both forms go through the comparison.
    json settings = {{"OPKTTCMethodKey", 1}, {"FMTTCMethodKey", "true"}, {"FernTTCMethodKey", 1}, {"OVWTTCMethodKey", 1}};
    return {{"notes", notes},         {"periods", periods},         {"settings", settings}, {"symptoms", json::array()},
            {"moods", json::array()}, {"ovulations", ovulations}};
}

// Every start of the history in a shuffled order, some twice, with days that start no cycle and
// values that are no day.
json askedCycles(const json& history, unsigned seed) {
    std::mt19937 random(seed);
    json cycles = json::array();
    // A start entered twice is listed twice as well, before the five extra repeats are added.
    for (const json& period : history["periods"])
        if (period["period_type"] == 0) cycles.push_back(period["yyyymmdd"]);
    std::shuffle(cycles.begin(), cycles.end(), random);
    for (int i = 0; i < 5; ++i) cycles.push_back(cycles[random() % cycles.size()]);
    // None of these is a start: 19991231 lies before the first one, 20000110 is within the first
    // cycle, and 20000211 falls between the latest second start (3 January + 35 days = 7 February)
    // and the earliest third (3 January + 48 days = 20 February).
    for (json extra : {json(19991231), json(20000110), json("20000211"), json("x"), json(0)}) cycles.push_back(extra);
    return cycles;
}

// The dumped JSON is pasted in as JavaScript literals, so the page evaluates one complete
// expression and no argument has to be passed separately.
std::string listCall(const json& cycles, const json& history) {
    return "TTCModule.get_ovulations(" + cycles.dump() + ", " + history.dump() + ", {\"platform\":\"ios\"})";
}

std::string allCall(const json& history) {
    return "TTCModule.get_ovulations([], " + history.dump() + ", {\"platform\":\"ios\",\"all\":1})";
}

class TtcLongHistoryModuleTest : public testsupport::AppTest {};

TEST_F(TtcLongHistoryModuleTest, AnswersAreThoseOfTheModuleThatScannedEveryNoteForEachCycle) {
    ModulePage shipped(shippedModuleFolder(), "ttc_module.js");
    ModulePage quadratic(quadraticModuleFolder(), "ttc_module_quadratic.js");
    // Shows that the comparison module has loaded, so that a later difference is about answers and
    // not about a missing script.
    ASSERT_EQ(quadratic.evaluate("typeof TTCModule.get_ovulations"), "function");
    for (unsigned seed : {1u, 2u, 3u}) {
        const json history = signsHistory(60, seed);
        const struct {
            const char* name;
            std::string call;
        } cases[] = {
            {"the listed cycles", listCall(askedCycles(history, seed), history)},
            {"every start", allCall(history)},
        };
        for (const auto& c : cases) {
            const std::string answer = shipped.evaluate(c.call);
            // Parsing without exceptions turns bad text into a discarded value, which is no
            // object; the assertion then prints the start of the answer.
            const json rows = json::parse(answer, nullptr, false);
            ASSERT_TRUE(rows.is_object()) << c.name << " seed " << seed << ": " << answer.substr(0, 200);
            // Sixty cycles must give at least fifty rows, since two nearly empty answers would
            // also be equal.
            EXPECT_GE(rows["ovulations"].size(), 50u) << c.name << " seed " << seed;
            // The texts are compared, not the parsed values, so the order of rows and members and
            // the form of numbers must match too.
            EXPECT_EQ(answer, quadratic.evaluate(c.call)) << c.name << " seed " << seed;
        }
    }
}

// The module's passes over lists (each element an array method visits) for a history of 28-day
// cycles with a note a day: a few per record, however many cycles there are.
TEST_F(TtcLongHistoryModuleTest, ItsPassesOverTheListsGrowWithTheRecordsNotWithRecordsTimesCycles) {
    // Each call adds the whole length of its array, even where the method could stop early, so a
    // search repeated for every cycle counts in full.
    const std::string counting = R"(var visited = 0;
        ["filter", "forEach", "map", "indexOf", "lastIndexOf", "includes", "some", "every", "find", "findIndex",
         "reduce"].forEach(function (name) {
            var original = Array.prototype[name];
            Array.prototype[name] = function () { visited += this.length; return original.apply(this, arguments); };
        });)";
    ModulePage shipped(shippedModuleFolder(), "ttc_module.js", counting);
    // At 30 records a cycle these are 1500 and 12000 records. One pass over all notes for each
    // cycle would cost 50 * 1400 / 1500, about 47 visits a record, and about 373 for 400 cycles,
    // so the limit of 8 fails it at both sizes.
    for (int cycles : {50, 400}) {
        json notes = json::array(), periods = json::array(), list = json::array();
        chr::sys_days day = chr::sys_days(chr::year(1990) / 1 / 1);
        for (int c = 0; c < cycles; ++c) {
            periods.push_back({{"yyyymmdd", dayKeyOf(day)}, {"period_type", 0}});
            list.push_back(dayKeyOf(day));
            for (int d = 0; d < 28; ++d) notes.push_back({{"yyyymmdd", dayKeyOf(day + chr::days(d))}, {"temp", 36.5}});
            day += chr::days(28);
        }
        const json history = {{"notes", notes}, {"periods", periods}, {"settings", json::object()}, {"ovulations", json::array()}};
        const std::size_t records = notes.size() + periods.size() + list.size();
        for (const auto& [name, call] : {std::pair<const char*, std::string>{"the listed cycles", listCall(list, history)},
                                         {"every start", allCall(history)}}) {
            // Visits made while loading or by the call before must not count towards this one.
            shipped.evaluate("visited = 0");
            ASSERT_NE(shipped.evaluate(call), "") << name;
            const double perRecord = std::stod(shipped.evaluate("visited")) / static_cast<double>(records);
            EXPECT_LE(perRecord, 8) << name << ", " << cycles << " cycles";
        }
    }
}

class TtcLongHistoryStoreTest : public ttctest::TtcStoreTest {
protected:
    // Twelve cycles with a note a day from a week before the first start to after the last.
    std::vector<DayKey> writeCycles() {
        std::vector<DayKey> starts;
        chr::sys_days day = chr::sys_days(chr::year(2023) / 1 / 2);
        for (int c = 0; c < 12; ++c) {
            starts.push_back(dayKeyOf(day + chr::days(29 * c)));
            start(starts.back());
        }
        // From 26 December 2022 up to, but not including, day + 358: 7 + 358 = 365 notes, some
        // before the first cycle, where no listed start may claim them.
        for (chr::sys_days d = day - chr::days(7); d < day + chr::days(29 * 12 + 10); d += chr::days(1))
            note(dayKeyOf(d), 36.3f + static_cast<float>(dayKeyOf(d) % 7) * 0.1f);
        return starts;
    }
};

// The notes of each listed cycle, the last listed first: how the calls were always built.
json notesAsBuiltBefore(const std::vector<std::int64_t>& cycles) {
    json notes = json::array();
    for (std::int64_t cycle : cycles) {
        // Each block goes in front of what is already there: cycles 7, 2, 11 give the notes of 11,
        // then 2, then 7. A cycle listed twice contributes its notes twice.
        json block = MNTtcUpdater::notesDataForCycle(cycle);
        block.insert(block.end(), notes.begin(), notes.end());
        notes = std::move(block);
    }
    return notes;
}

TEST_F(TtcLongHistoryStoreTest, EachComputationSendsTheCallItAlwaysSent) {
    const std::vector<DayKey> starts = writeCycles();
    auto module = useFakeModule();
    // Whatever the writes set going must be over before calls are counted.
    ASSERT_TRUE(waitForOutsideWork());
    auto updater = MNTtcService::sharedService().activeUpdater();
    const auto excluded = TtcCalls::excludedNoteAttributes();
    json startList = json::array();
    for (DayKey s : starts) startList.push_back(s);
    // One cycle, several out of order, all of them, one repeated, and a day inside the first cycle
    // (2 to 30 January) that starts none.
    const std::vector<std::int64_t> lists[] = {
        {starts[5]},
        {starts[7], starts[2], starts[11]},
        {starts.begin(), starts.end()},
        {starts[3], starts[3]},
        {20230110},
    };
    for (const auto& cycles : lists) {
        module->evaluations.clear();
        updater->getOvulationForCycles(cycles);
        ASSERT_TRUE(waitForOutsideWork());
        ASSERT_EQ(module->evaluations.size(), 1u);
        json list = json::array();
        for (std::int64_t c : cycles) list.push_back(c);
        // The whole call text is compared, so the order of the notes and the repeats in the list
        // are part of what is held fixed.
        EXPECT_EQ(module->evaluations[0], TtcCalls::getOvulationsCall(list, TtcCalls::dataDocument(notesAsBuiltBefore(cycles))))
            << list.dump();
    }
    const json everyNote = MNNote2::allDataForTTCJSBetweenYYYYMMDD(0, 0, excluded);
    ASSERT_GT(everyNote.size(), 300u) << "more notes than one turn reads";
    module->evaluations.clear();
    // Two requests in a row without a wait: both must reach the module, in the order asked, and
    // neither may replace the other.
    updater->updateOvulationsForAllPeriods();
    updater->updateAllOvulations();
    ASSERT_TRUE(waitForOutsideWork());
    ASSERT_EQ(module->evaluations.size(), 2u);
    EXPECT_EQ(module->evaluations[0], TtcCalls::getOvulationsCall(startList, TtcCalls::dataDocument(everyNote)));
    EXPECT_EQ(module->evaluations[1], TtcCalls::getAllOvulationsCall(TtcCalls::dataDocument(everyNote)));
}

TEST_F(TtcLongHistoryStoreTest, TheModuleRunsOffTheMainLoopAndItsAnswerIsStoredThere) {
    auto module = useFakeModule();
    // Atomic because the evaluator may run on another thread while the test's own thread goes on.
    // The lambda holds references to both, so the outside work has to end before this scope does.
    std::atomic<int> onMain{0}, offMain{0};
    module->evaluator = [&](const std::string&) {
        ++(foundation::onMainThread() ? onMain : offMain);
        return std::string(R"({"status": 1, "ovulations": [{"cycle": 20240101, "ov_master": 20240114}]})");
    };
    start(ttctest::Key(2024, 1, 1));
    // Read before any waiting: a count of 1 here would mean that saving the start had blocked on
    // the computation.
    EXPECT_EQ(ovulationsChanged(), 0) << "the start's save does not wait for the module";
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_EQ(onMain.load(), 0);
    EXPECT_EQ(offMain.load(), 1);
    EXPECT_EQ(ovulationsChanged(), 1);
    auto row = MNOvulation::ovulationWithCycle(ttctest::Key(2024, 1, 1));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ovMaster(), ttctest::Key(2024, 1, 14));
}

// A start removed while the computations of its cycle wait or run: its row goes after their
// answers are stored, so that none brings it back.
TEST_F(TtcLongHistoryStoreTest, ARemovalWaitsForTheAnswersAskedBeforeIt) {
    auto module = useFakeModule();
    // A row for each listed cycle.
    module->evaluator = [](const std::string& call) {
        // The first bracketed list in the call is the list of cycles. It holds plain numbers, so
        // the first closing bracket ends it.
        const std::size_t open = call.find('['), close = call.find(']');
        json rows = json::array();
        for (const json& cycle : json::parse(call.substr(open, close - open + 1)))
            rows.push_back({{"cycle", cycle}, {"ov_master", cycle.get<std::int64_t>() + 13}});
        return json({{"status", 1}, {"ovulations", rows}}).dump();
    };
    start(ttctest::Key(2024, 1, 1));
    Period second = start(ttctest::Key(2024, 1, 29));
    // Removed with no wait after the starts, so answers that name this cycle can still be on their
    // way.
    ASSERT_TRUE(second.remove());
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_EQ(storedCycles(), std::set<std::int64_t>{ttctest::Key(2024, 1, 1)});
}

TEST_F(TtcLongHistoryStoreTest, TheComputationUnderWayEndsWithTheService) {
    auto module = useFakeModule();
    module->answer("TTCModule.get_ovulations(", R"({"status": 1, "ovulations": [{"cycle": 20240101, "ov_master": 20240114}]})");
    start(ttctest::Key(2024, 1, 1));
    start(ttctest::Key(2024, 1, 29));
    // Stopped before the test waits for anything, so an answer that arrives afterwards finds the
    // service gone: no change is announced and no row is written.
    MNTtcService::sharedService().stop();
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_EQ(ovulationsChanged(), 0);
    EXPECT_EQ(storedCycles(), std::set<std::int64_t>{});
}

} // namespace
} // namespace ttclong
