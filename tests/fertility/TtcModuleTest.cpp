// The shipped TTC module, run in the hidden page as the app runs it, on JSON documents shaped
// like the ones the store builds.
#include <clocale>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "platform/web/HiddenWebView.h"
#include "tests/support/TestEnvironment.h"

using json = nlohmann::json;

namespace {

// The day key `n` days into 2024 (1 is 20240101).
int day(int n) {
    // Day 1 of January 2024 is the base, and timegm carries an overlong day of the month forward:
    // 40 becomes 9 February, so day(40) is 20240209. Working in UTC keeps the local time zone and
    // clock changes out of the keys.
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mday = n;
    time_t t = timegm(&tm);
    gmtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// A TTC data document as the updater sends it (notes without the five left-out members).
class Document {
public:
    // The adding methods return the document itself, so starts, periods and readings can be
    // chained in one statement; note() ends a chain, since it returns the note.
    Document& start(int dayKey) { return period(dayKey, 0); }
    Document& period(int dayKey, int type) {
        doc_["periods"].push_back({{"id", nextId_++}, {"yyyymmdd", dayKey}, {"period_type", type}});
        return *this;
    }
    // Finds the note of that day or adds one, so signs and readings set by separate calls end up
    // in the same note. The reference points into the notes array and may dangle once another note
    // is added, so it should be used at once.
    json& note(int dayKey) {
        for (auto& n : doc_["notes"])
            if (n["yyyymmdd"] == dayKey) return n;
        // A new note carries its other members as zeros, so a test sets only the ones it is about.
        json n = {{"id", nextId_++}, {"yyyymmdd", dayKey}};
        for (const char* key : {"intimate", "temp", "cm", "co_position", "co_texture", "co_opening", "ttc_opk",
                                "ttc_fm", "ttc_ferning", "ttc_ovw", "ttc_artiinsem", "ttc_intrainsem", "ttc_vitro",
                                "pregnancy_test", "temp_hhmmss", "temp_disregarded", "intimate_protected",
                                "intimate_orgasm", "intimate_position", "total_steps"})
            n[key] = 0;
        doc_["notes"].push_back(n);
        return doc_["notes"].back();
    }
    // Readings from `firstDay` on, one a day; 0 is a day without a reading. Stored temperatures
    // are single precision, so they arrive as 36.400001525878906 and the like.
    Document& temps(int firstDay, const std::vector<double>& readings) {
        // Reading i goes to day firstDay + i. A 0 adds no note, but still uses up its day, so
        // {36.2, 0, 36.3} from day 1 fills days 1 and 3.
        for (size_t i = 0; i < readings.size(); ++i)
            if (readings[i] > 0) note(day(firstDay + static_cast<int>(i)))["temp"] = static_cast<double>(static_cast<float>(readings[i]));
        return *this;
    }
    Document& setting(const std::string& key, json value) {
        doc_["settings"][key] = std::move(value);
        return *this;
    }
    // Puts in a row as an earlier answer would have left it, which is how crosshairs the user
    // moved reach the module.
    Document& storedRow(json row) {
        doc_["ovulations"].push_back(std::move(row));
        return *this;
    }
    // Direct access for what the adding methods cannot do, such as reordering the notes or erasing
    // a setting.
    json& json_() { return doc_; }
    std::string text() const { return doc_.dump(); }

private:
    json doc_ = {{"notes", json::array()},   {"periods", json::array()}, {"settings", json::object()},
                 {"symptoms", json::array()}, {"moods", json::array()},   {"pills", json::array()},
                 {"ovulations", json::array()}};
    int nextId_ = 1;
};

// Twelve low readings with a highest of 36.4. A rise placed straight after them from day 1 begins
// on day 13, so the expected shift day is 12 and the coverline 36.4.
const std::vector<double> kAlternating = {36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.4, 36.3};

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The result members of a row without its cycle, which is the one member a row without signs still
// fills.
const char* kMembers[] = {"ov_master", "ov_manual", "ov_temp", "ov_temp_type", "ov_temp_manual", "ov_opk",
                          "ov_fm", "ov_ferning", "ov_watch", "ov_temp_coverline", "ov_temp_manual_coverline"};

class TtcModuleTest : public testsupport::AppTest {
protected:
    // The page is loaded afresh for each test. A failed assertion here keeps the test body from
    // running against a page without the module.
    void SetUp() override {
        const auto page = foundation::Folders::resources() / "ttc" / "ttc.html";
        page_.loadRequest(web::URLRequest{web::fileURLForPath(page)});
        // Lets the load finish; until then the module's functions need not exist.
        runLoop();
        ASSERT_EQ(page_.evaluate("typeof TTCModule.get_ovulations"), "function");
    }

    json evaluate(const std::string& call) {
        std::string text = page_.evaluate(call);
        // Bad text becomes a discarded value instead of an exception, so the failure can show both
        // the call and what it answered.
        json result = json::parse(text, nullptr, false);
        EXPECT_FALSE(result.is_discarded()) << call.substr(0, 80) << " answered " << text;
        return result;
    }

    json getOvulations(const json& cycles, const Document& doc) {
        return evaluate("TTCModule.get_ovulations(" + cycles.dump() + ", " + doc.text() + ", {\"platform\":\"ios\"})");
    }

    json getAllOvulations(const Document& doc) {
        return evaluate("TTCModule.get_ovulations([], " + doc.text() + ", {\"platform\":\"ios\",\"all\":1})");
    }

    // The single row the module answers for one requested cycle.
    json rowOf(const json& cycleStart, const Document& doc) {
        // The checks do not stop the test, so an answer without rows has to yield an empty object
        // below instead of an index past the end.
        json result = getOvulations(json::array({cycleStart}), doc);
        EXPECT_EQ(result["status"], 1);
        EXPECT_EQ(result["ovulations"].size(), 1u);
        return result["ovulations"].empty() ? json::object() : result["ovulations"][0];
    }

    web::HiddenWebView page_;
};

// The context names the case, since the same check runs for many rows. Numbers compare by value,
// so a coverline of 0.0 passes as 0.
void expectZeros(const json& row, const std::string& context) {
    for (const char* member : kMembers) EXPECT_EQ(row[member], 0) << member << " " << context;
}

} // namespace

TEST_F(TtcModuleTest, ThreeOverSixFindsTheShiftItsConfirmationAndCoverline) {
    // An ovTemp of 0 with type 0 stands for no shift. Type 1 is the regular rise, 2 the first
    // exception and 3 the second.
    struct Case {
        const char* name;
        std::vector<double> temps; // from day 1; 0 is no reading
        std::vector<int> disregarded;
        int ovTemp, type;
        double coverline;
    };
    // Six equal readings on days 1 to 6: the coverline is 36.2, the first higher reading can come
    // on day 7, and the shift day is the one before it, day 6.
    const std::vector<double> low6 = {36.2, 36.2, 36.2, 36.2, 36.2, 36.2};
    // In "exactly 0.2 above", 36.4 - 36.2 comes out just under 0.2 in binary, so a bare comparison
    // would miss the shift. In the dropped candidate, 36.5 on day 7 is followed by two falls; it
    // then becomes the highest of the six readings before day 13, so the coverline is 36.5 and the
    // shift day 12. In the rounding case the third reading, 36.39, is only 0.19 above until it is
    // rounded to 36.4. With a missing day, the six reach back to day 1 and its 36.5; six calendar
    // days would have given 36.2.
    const Case cases[] = {
        {"regular: 36.4/36.3 then 36.7 36.8 36.7", concat(kAlternating, {36.7, 36.8, 36.7}), {}, day(12), 1, 36.4},
        {"the third exactly 0.2 above counts as 0.2", concat(low6, {36.4, 36.3, 36.4, 36.3, 36.4, 36.3}), {}, day(6), 1,
         36.2},
        {"first exception: third 0.15 above, fourth above", concat(low6, {36.4, 36.3, 36.35, 36.3}), {}, day(6), 2,
         36.2},
        {"first exception needs the fourth above", concat(low6, {36.4, 36.3, 36.35, 36.2}), {}, 0, 0, 0},
        {"first exception needs a fourth reading", concat(low6, {36.4, 36.3, 36.35}), {}, 0, 0, 0},
        {"second exception: the second falls", concat(low6, {36.5, 36.2, 36.5, 36.4}), {}, day(6), 3, 36.2},
        {"second exception: the third falls", concat(low6, {36.5, 36.45, 36.1, 36.45}), {}, day(6), 3, 36.2},
        {"second exception needs the next 0.2 above", concat(low6, {36.5, 36.2, 36.5, 36.35}), {}, 0, 0, 0},
        {"no two exceptions in one shift", concat(low6, {36.5, 36.2, 36.3, 36.3, 36.3}), {}, 0, 0, 0},
        {"two falls confirm nothing", concat(low6, {36.5, 36.2, 36.1, 36.6}), {}, 0, 0, 0},
        {"a failed candidate is dropped and the search goes on",
         concat(low6, {36.5, 36.1, 36.1, 36.1, 36.2, 36.2, 36.6, 36.7, 36.8}), {}, day(12), 1, 36.5},
        {"six readings are needed before the first higher one", {36.2, 36.2, 36.2, 36.2, 36.2, 36.7, 36.8, 36.9}, {}, 0,
         0, 0},
        {"the six are readings, not calendar days",
         {36.5, 36.2, 36.2, 0, 36.2, 36.2, 36.2, 36.6, 36.6, 36.6, 36.7}, {}, day(7), 2, 36.5},
        {"a disregarded reading is left out",
         {36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.4, 37.0, 36.4, 36.3, 36.7, 36.8, 36.7}, {10}, day(12), 1,
         36.4},
        {"the same reading counted blocks the shift",
         {36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.4, 36.3, 36.4, 37.0, 36.4, 36.3, 36.7, 36.8, 36.7}, {}, 0, 0, 0},
        {"readings are rounded to 0.05 first", concat(low6, {36.38, 36.31, 36.39}), {}, day(6), 1, 36.2},
    };
    for (const auto& c : cases) {
        Document doc;
        // The start on day 29 closes the cycle, well after the last reading of any case.
        doc.start(day(1)).start(day(29)).temps(1, c.temps);
        // note() finds the reading already placed on that day and marks it. With 37.0 on day 10
        // counted, the coverline would be 37.0 and the later 36.7 and 36.8 would never rise above
        // it.
        for (int d : c.disregarded) doc.note(day(d))["temp_disregarded"] = 1;
        json row = rowOf(day(1), doc);
        EXPECT_EQ(row["cycle"], day(1)) << c.name;
        EXPECT_EQ(row["ov_temp"], c.ovTemp) << c.name;
        EXPECT_EQ(row["ov_temp_type"], c.type) << c.name;
        EXPECT_DOUBLE_EQ(row["ov_temp_coverline"].get<double>(), c.coverline) << c.name;
        // No other sign is present, so the master day has to equal the temperature day, including
        // 0 when there is none.
        EXPECT_EQ(row["ov_master"], c.ovTemp) << c.name;
    }
}

TEST_F(TtcModuleTest, ReadingsAsExactNumbersOrTextsAndTheDisregardFlagAsTextWorkAlike) {
    Document doc;
    doc.start(day(1)).start(day(29));
    auto temps = concat(kAlternating, {36.7, 36.8, 36.7});
    // Set directly and not through temps(), which would pass the values through single precision.
    for (size_t i = 0; i < temps.size(); ++i) doc.note(day(static_cast<int>(i) + 1))["temp"] = temps[i];
    doc.note(day(5))["temp"] = "36.4";
    // Replaces the 36.3 of day 10 by a reading that would hide the rise. The shift on day 12 is
    // found only if the flag, given as the text "1", is understood.
    doc.note(day(10))["temp"] = 37.0;
    doc.note(day(10))["temp_disregarded"] = "1";
    json row = rowOf(day(1), doc);
    EXPECT_EQ(row["ov_temp"], day(12));
    EXPECT_EQ(row["ov_temp_type"], 1);
    EXPECT_DOUBLE_EQ(row["ov_temp_coverline"].get<double>(), 36.4);
}

TEST_F(TtcModuleTest, ACycleWithoutSignsGivesARowOfZeros) {
    Document doc;
    // Three readings are too few for a shift, and the starts are entered out of order.
    doc.start(day(1)).start(day(57)).start(day(29)).temps(1, {36.4, 36.5, 36.4});
    doc.note(day(3))["cm"] = 5;
    doc.note(day(4))["ttc_opk"] = 2; // the method is off
    doc.temps(29, concat(kAlternating, {36.7, 36.8, 36.7})); // the next cycle's shift stays there
    // Three ways to have nothing: a cycle whose notes hold no counted sign, a start without notes,
    // and day 90, which starts no cycle. Each still gets its row, under the key that was asked
    // for.
    for (int cycle : {day(1), day(57), day(90)}) {
        json row = rowOf(cycle, doc);
        EXPECT_EQ(row["cycle"], cycle);
        expectZeros(row, std::to_string(cycle));
    }
    // The rise begins on day 41 and belongs to the cycle of day 29, so the zeros above come from
    // keeping cycles apart and not from failing to find it.
    EXPECT_EQ(rowOf(day(29), doc)["ov_temp"], day(40));
}

TEST_F(TtcModuleTest, NotesOutOfDayOrderAndOfOtherCyclesAreSortedAndKeptApart) {
    Document doc;
    doc.start(day(29)).start(day(1)); // periods need not be in order either
    doc.temps(1, concat(kAlternating, {36.7, 36.8, 36.7}));
    // The next cycle starts low and rises: counted into the first cycle it would hide nothing,
    // but its own shift must be found from its own readings only.
    doc.temps(29, concat(kAlternating, {36.9, 36.9, 36.9}));
    auto& notes = doc.json_()["notes"];
    // Reversing and then rotating by 7 leaves the 30 notes neither ascending nor descending, so a
    // module that only coped with a plain reversal would still fail.
    std::reverse(notes.begin(), notes.end());
    std::rotate(notes.begin(), notes.begin() + 7, notes.end());

    // The later cycle is asked for first, and the rows must come back in the order asked, not by
    // date.
    json result = getOvulations(json::array({day(29), day(1)}), doc);
    ASSERT_EQ(result["ovulations"].size(), 2u);
    EXPECT_EQ(result["ovulations"][0]["cycle"], day(29));
    EXPECT_EQ(result["ovulations"][0]["ov_temp"], day(40));
    EXPECT_EQ(result["ovulations"][1]["cycle"], day(1));
    EXPECT_EQ(result["ovulations"][1]["ov_temp"], day(12));
    EXPECT_DOUBLE_EQ(result["ovulations"][1]["ov_temp_coverline"].get<double>(), 36.4);
}

TEST_F(TtcModuleTest, AnswersOneRowPerRequestedCycleWithStatusOne) {
    Document doc;
    doc.start(day(1)).start(day(29)).temps(1, concat(kAlternating, {36.7, 36.8, 36.7}));
    // Day 1 is asked for twice but answered once, in its first place; day 70 starts no cycle and
    // is answered all the same. Four requests therefore give three rows.
    json result = getOvulations(json::array({day(29), day(1), day(1), day(70)}), doc);
    EXPECT_EQ(result["status"], 1);
    std::vector<int> cycles;
    for (const auto& row : result["ovulations"]) cycles.push_back(row["cycle"]);
    EXPECT_EQ(cycles, (std::vector<int>{day(29), day(1), day(70)}));

    // Empty objects in place of the document and options must still give text, not an error.
    EXPECT_EQ(page_.evaluate("typeof TTCModule.get_ovulations([], {}, {})"), "string")
        << "the answer is JSON text, which every engine hands over as it is";

    // An empty list without the "all" option means no cycles, not every cycle.
    json none = getOvulations(json::array(), doc);
    EXPECT_EQ(none["status"], 1);
    EXPECT_TRUE(none["ovulations"].empty());

    for (const auto& row : result["ovulations"])
        for (const char* member : kMembers) EXPECT_TRUE(row.contains(member)) << member;
}

TEST_F(TtcModuleTest, TheFullCallAnswersOneRowPerStartWithStatusTwo) {
    Document doc;
    // Only type 0 counts as a start: the entries of type 1, 3 and 4 get no row. The starts are
    // entered as 29, 1, 57 and answered by date.
    doc.start(day(29)).period(day(5), 1).start(day(1)).period(day(14), 4).period(day(60), 3).start(day(57));
    doc.temps(1, concat(kAlternating, {36.7, 36.8, 36.7}));
    json result = getAllOvulations(doc);
    EXPECT_EQ(result["status"], 2);
    ASSERT_EQ(result["ovulations"].size(), 3u);
    EXPECT_EQ(result["ovulations"][0]["cycle"], day(1));
    EXPECT_EQ(result["ovulations"][1]["cycle"], day(29));
    EXPECT_EQ(result["ovulations"][2]["cycle"], day(57));
    const json& first = result["ovulations"][0];
    // The type 4 entry on day 14 lies between the starts of day 1 and day 29, so it becomes the
    // recorded ovulation of the first cycle.
    EXPECT_EQ(first["ov_manual"], day(14));
    EXPECT_EQ(first["ov_temp"], day(12));
    EXPECT_EQ(first["ov_master"], day(14)) << "a recorded ovulation comes first";
    // Neither the recorded ovulation nor the shift of the first cycle may spill into the next.
    expectZeros(result["ovulations"][1], "second cycle");

    Document empty;
    json nothing = getAllOvulations(empty);
    EXPECT_EQ(nothing["status"], 2);
    EXPECT_TRUE(nothing["ovulations"].empty());
}

TEST_F(TtcModuleTest, TheUsersMovedCrosshairsAreCarriedIntoTheirCycle) {
    Document doc;
    doc.start(day(1)).start(day(29)).temps(1, concat(kAlternating, {36.7, 36.8, 36.7}));
    // The stored master of day 10 is worked out anew rather than copied, as the recorded ovulation
    // added further down shows.
    doc.storedRow({{"id", 3}, {"cycle", day(1)}, {"ov_master", day(10)}, {"ov_manual", 0}, {"ov_temp", day(12)},
                   {"ov_temp_type", 1}, {"ov_temp_manual", day(10)}, {"ov_opk", 0}, {"ov_fm", 0}, {"ov_ferning", 0},
                   {"ov_watch", 0}, {"ov_temp_coverline", 36.4}, {"ov_temp_manual_coverline", 36.5}});
    // A stored row whose crosshairs are 0 has none, so its cycle must stay at zeros.
    doc.storedRow({{"id", 4}, {"cycle", day(29)}, {"ov_temp_manual", 0}, {"ov_temp_manual_coverline", 0}});

    json partial = rowOf(day(1), doc);
    json full = getAllOvulations(doc)["ovulations"][0];
    // The listed call and the full call must carry the crosshairs alike, so one set of checks runs
    // over both rows.
    for (const json& row : {partial, full}) {
        EXPECT_EQ(row["ov_temp_manual"], day(10));
        EXPECT_DOUBLE_EQ(row["ov_temp_manual_coverline"].get<double>(), 36.5);
        EXPECT_EQ(row["ov_temp"], day(12)) << "the computed shift is still given";
        EXPECT_EQ(row["ov_master"], day(10)) << "moved crosshairs come before the temperature";
    }
    expectZeros(rowOf(day(29), doc), "the other cycle keeps none");

    // Day 15 falls in the first cycle. The stored row still has its crosshairs on day 10, so the
    // master changes only because a recorded ovulation ranks higher.
    doc.period(day(15), 4);
    EXPECT_EQ(rowOf(day(1), doc)["ov_master"], day(15)) << "a recorded ovulation comes before the crosshairs";
}

TEST_F(TtcModuleTest, MovingTheCrosshairsSetsThemAndTakingThemAwayClearsThem) {
    // The row has a temperature day and a later test day, so each step below shows which sign the
    // master falls back to.
    const json stored = {{"id", 9},  {"cycle", day(1)}, {"ov_master", day(12)}, {"ov_manual", 0},
                         {"ov_temp", day(12)}, {"ov_temp_type", 1}, {"ov_temp_manual", 0}, {"ov_opk", day(14)},
                         {"ov_fm", 0}, {"ov_ferning", 0}, {"ov_watch", 0}, {"ov_temp_coverline", 36.4},
                         {"ov_temp_manual_coverline", 0}};
    const std::string options = "{\"platform\":\"ios\"}";
    // This call works from the row alone: no notes or periods are sent, so the other signs have to
    // come from the row and be handed back unchanged.
    auto moveTo = [&](const json& row, const std::string& coverline, int dayKey) {
        return evaluate("TTCModule.get_ovulation_with_coverline(" + row.dump() + ", " + coverline + ", " +
                        std::to_string(dayKey) + ", " + options + ")");
    };

    // 36.599998 is the single-precision value nearest 36.6, written with six decimals; the
    // tolerance of 1e-5 below covers the 0.000002 between them.
    json moved = moveTo(stored, "36.599998", day(13));
    EXPECT_EQ(moved["status"], 1);
    ASSERT_EQ(moved["ovulations"].size(), 1u);
    json row = moved["ovulations"][0];
    EXPECT_EQ(row["cycle"], day(1));
    EXPECT_EQ(row["ov_temp_manual"], day(13));
    EXPECT_NEAR(row["ov_temp_manual_coverline"].get<double>(), 36.6, 1e-5);
    EXPECT_EQ(row["ov_master"], day(13));
    EXPECT_EQ(row["ov_temp"], day(12));
    EXPECT_EQ(row["ov_opk"], day(14));
    EXPECT_DOUBLE_EQ(row["ov_temp_coverline"].get<double>(), 36.4);

    // A coverline and day of 0 take the crosshairs away. The row sent is the one just answered, so
    // an answer must be usable as the next input.
    json cleared = moveTo(row, "0.000000", 0)["ovulations"][0];
    EXPECT_EQ(cleared["ov_temp_manual"], 0);
    EXPECT_EQ(cleared["ov_temp_manual_coverline"], 0);
    EXPECT_EQ(cleared["ov_master"], day(12)) << "back to the temperature shift";

    json noTemp = stored;
    // Without crosshairs and temperature, the next sign in the row is the test of day 14.
    noTemp["ov_temp"] = 0;
    noTemp["ov_temp_type"] = 0;
    EXPECT_EQ(moveTo(noTemp, "0.000000", 0)["ovulations"][0]["ov_master"], day(14)) << "then the ovulation test";

    json recorded = stored;
    // A recorded ovulation on day 11 keeps the master even while the crosshairs are being moved to
    // day 13.
    recorded["ov_manual"] = day(11);
    EXPECT_EQ(moveTo(recorded, "36.500000", day(13))["ovulations"][0]["ov_master"], day(11));
}

TEST_F(TtcModuleTest, EachOtherSignCountsOnlyWhenItsMethodIsOn) {
    struct Sign {
        const char* field;
        const char* key;
        int value;
        const char* member;
        int expectedDay; // for a sign on day 12 and again on day 14
    };
    // Tests and monitors point to the day after, so a sign on day 12 gives day 13; ferning and the
    // watch give day 12 itself. The value decides too: a watch value of 6 or 7 counts and 5 does
    // not.
    const Sign signs[] = {
        {"ttc_opk", "OPKTTCMethodKey", 2, "ov_opk", day(13)},  // the day after the first positive test
        {"ttc_opk", "OPKTTCMethodKey", 1, "ov_opk", 0},        // a negative test
        {"ttc_fm", "FMTTCMethodKey", 3, "ov_fm", day(13)},     // the day after the first peak
        {"ttc_fm", "FMTTCMethodKey", 2, "ov_fm", 0},           // high is not peak
        {"ttc_ferning", "FernTTCMethodKey", 2, "ov_ferning", day(12)},
        {"ttc_ferning", "FernTTCMethodKey", 1, "ov_ferning", 0},
        {"ttc_ovw", "OVWTTCMethodKey", 6, "ov_watch", day(12)},
        {"ttc_ovw", "OVWTTCMethodKey", 7, "ov_watch", day(12)},
        {"ttc_ovw", "OVWTTCMethodKey", 5, "ov_watch", 0},
    };
    // A switch may arrive as a text, a number or a boolean, and "2" is on as well as "1".
    const json onValues[] = {"1", 1, true, "2"};
    // The null entry is not sent as a value: it stands for a setting that is absent.
    const json offValues[] = {"0", 0, false, nullptr, "", "no"};
    for (const auto& s : signs) {
        Document doc;
        doc.start(day(1)).start(day(29));
        doc.note(day(12))[s.field] = s.value;
        // The repeat on day 14 must not move the result, since the first sign of the cycle
        // decides.
        doc.note(day(14))[s.field] = s.value;
        doc.note(day(30))[s.field] = s.value; // the next cycle's
        for (const auto& on : onValues) {
            doc.setting(s.key, on);
            json row = rowOf(day(1), doc);
            EXPECT_EQ(row[s.member], s.expectedDay) << s.field << "=" << s.value << " on " << on;
            // With a single method on, the master day has to be that sign's day, or 0 when the
            // value does not count.
            EXPECT_EQ(row["ov_master"], s.expectedDay) << s.field << "=" << s.value;
        }
        for (const auto& off : offValues) {
            if (off.is_null())
                doc.json_()["settings"].erase(s.key);
            else
                doc.setting(s.key, off);
            expectZeros(rowOf(day(1), doc), std::string(s.field) + " off as " + off.dump());
        }
    }
}

// Signs are added from the lowest rank to the highest, and the master must move to the new one
// each time: day 10, 15, 17 and then 12. The last step goes back in time, so neither the latest
// nor the earliest day could pass for the rule.
TEST_F(TtcModuleTest, TheMasterOvulationFollowsTheOrderOfTheSigns) {
    Document doc;
    doc.start(day(1)).start(day(29));
    for (const char* key : {"OPKTTCMethodKey", "FMTTCMethodKey", "FernTTCMethodKey", "OVWTTCMethodKey"})
        doc.setting(key, "1");
    doc.note(day(9))["ttc_ferning"] = 2; // ferning: 9
    doc.note(day(10))["ttc_ovw"] = 6;    // watch: 10
    EXPECT_EQ(rowOf(day(1), doc)["ov_master"], day(10)) << "watch before ferning";
    doc.note(day(14))["ttc_fm"] = 3; // monitor: 15
    EXPECT_EQ(rowOf(day(1), doc)["ov_master"], day(15)) << "monitor before watch";
    doc.note(day(16))["ttc_opk"] = 2; // test: 17
    EXPECT_EQ(rowOf(day(1), doc)["ov_master"], day(17)) << "ovulation test before monitor";
    // The readings land in the notes that already hold the signs of days 9, 10 and 14, and leave
    // those signs in place.
    doc.temps(1, concat(kAlternating, {36.7, 36.8, 36.7}));
    json row = rowOf(day(1), doc);
    EXPECT_EQ(row["ov_master"], day(12)) << "temperature before the tests";
    EXPECT_EQ(row["ov_opk"], day(17));
    EXPECT_EQ(row["ov_fm"], day(15));
    EXPECT_EQ(row["ov_watch"], day(10));
    EXPECT_EQ(row["ov_ferning"], day(9));
}

TEST_F(TtcModuleTest, ADocumentAsTheStoreWritesItIsRead) {
    // Settings values as the store hands them: decimal texts, with the mode as a number.
    const std::string doc = R"({
      "notes": [
        {"id": 14, "yyyymmdd": 20240114, "intimate": 0, "temp": 36.70000076293945, "cm": 0, "co_position": 0,
         "co_texture": 0, "co_opening": 0, "ttc_opk": 0, "ttc_fm": 0, "ttc_ferning": 0, "ttc_ovw": 0,
         "ttc_artiinsem": 0, "ttc_intrainsem": 0, "ttc_vitro": 0, "pregnancy_test": 0, "temp_hhmmss": 63000,
         "temp_disregarded": 0, "intimate_protected": 0, "intimate_orgasm": 0, "intimate_position": 0, "total_steps": 0},
        {"id": 2, "yyyymmdd": 20240102, "temp": 36.29999923706055, "ttc_opk": 2},
        {"id": 1, "yyyymmdd": 20240101, "temp": 36.400001525878906},
        {"id": 3, "yyyymmdd": 20240103, "temp": 36.400001525878906}, {"id": 4, "yyyymmdd": 20240104, "temp": 36.29999923706055},
        {"id": 5, "yyyymmdd": 20240105, "temp": 36.400001525878906}, {"id": 6, "yyyymmdd": 20240106, "temp": 36.29999923706055},
        {"id": 7, "yyyymmdd": 20240107, "temp": 36.400001525878906}, {"id": 8, "yyyymmdd": 20240108, "temp": 36.29999923706055},
        {"id": 9, "yyyymmdd": 20240109, "temp": 36.400001525878906}, {"id": 10, "yyyymmdd": 20240110, "temp": 36.29999923706055},
        {"id": 11, "yyyymmdd": 20240111, "temp": 36.400001525878906}, {"id": 12, "yyyymmdd": 20240112, "temp": 36.29999923706055},
        {"id": 13, "yyyymmdd": 20240113, "temp": 36.70000076293945},
        {"id": 15, "yyyymmdd": 20240115, "temp": 36.79999923706055},
        "not a note", {"temp": 40}
      ],
      "periods": [{"id": 1, "yyyymmdd": 20240101, "period_type": 0}, {"id": 2, "yyyymmdd": 20240105, "period_type": 1},
                  {"id": 3, "yyyymmdd": 20240129, "period_type": 0}],
      "settings": {"PeriodDaysKey": "4", "DefaultCycleKey": "28", "DefaultOvulationKey": "14", "TempUnitKey": "0",
                   "OPKTTCMethodKey": "1", "TTCPredictUsingLutealKey": "0", "TTCModeKey": 1},
      "symptoms": [{"id": 1, "name": "Cramps"}], "moods": [], "pills": [],
      "ovulations": [{"id": 1, "cycle": 20240101, "ov_master": 0, "ov_manual": 0, "ov_temp": 0, "ov_temp_type": 0,
                      "ov_temp_manual": 0, "ov_opk": 0, "ov_fm": 0, "ov_ferning": 0, "ov_watch": 0,
                      "ov_temp_coverline": 0.0, "ov_temp_manual_coverline": 0.0}]
    })";
    json result = evaluate("TTCModule.get_ovulations([20240101], " + doc + ", {\"platform\":\"ios\"})");
    ASSERT_EQ(result["ovulations"].size(), 1u);
    const json& row = result["ovulations"][0];
    // The first higher reading, 36.7 on 13 January, follows six readings with a highest of 36.4.
    // The third, 36.8 on 15 January, is 0.4 above that, so the rise is regular and the shift day
    // is the 12th.
    EXPECT_EQ(row["ov_temp"], 20240112);
    EXPECT_EQ(row["ov_temp_type"], 1);
    EXPECT_DOUBLE_EQ(row["ov_temp_coverline"].get<double>(), 36.4);
    // The positive test of 2 January counts for the 3rd, since the method is on as the text "1".
    // The temperature still outranks it for the master.
    EXPECT_EQ(row["ov_opk"], 20240103);
    EXPECT_EQ(row["ov_master"], 20240112);
}

// Statuses 1 and 2 are the ones the module gives with usable rows, so a call it cannot read must
// answer something else, and must answer instead of throwing.
TEST_F(TtcModuleTest, MalformedCallsAnswerAStatusThatStoresNothing) {
    const std::string options = "{\"platform\":\"ios\"}";
    // The first four give a wrong kind of document or cycle list; the last three give a row that
    // is no object or whose cycle is no day.
    const std::string calls[] = {
        "TTCModule.get_ovulations([20240101], \"x\", " + options + ")",
        "TTCModule.get_ovulations([20240101], [1], " + options + ")",
        "TTCModule.get_ovulations([20240101], null, " + options + ")",
        "TTCModule.get_ovulations(20240101, {}, " + options + ")",
        "TTCModule.get_ovulation_with_coverline([1], 36.5, 20240110, " + options + ")",
        "TTCModule.get_ovulation_with_coverline({\"cycle\": \"x\"}, 36.5, 20240110, " + options + ")",
        "TTCModule.get_ovulation_with_coverline(null, 36.5, 20240110, " + options + ")",
    };
    for (const auto& call : calls) {
        json result = evaluate(call);
        EXPECT_NE(result["status"], 1) << call;
        EXPECT_NE(result["status"], 2) << call;
        // Holds for an empty list and for an answer without that member, since a missing member
        // reads as null and null counts as empty.
        EXPECT_TRUE(result["ovulations"].empty()) << call;
    }
    // Junk inside an otherwise sound document is passed over.
    json junk = evaluate("TTCModule.get_ovulations([20240101, \"x\", null], {\"notes\": 5, \"periods\": [1, null], "
                         "\"settings\": [], \"ovulations\": {}}, " + options + ")");
    EXPECT_EQ(junk["status"], 1);
    ASSERT_EQ(junk["ovulations"].size(), 1u);
    expectZeros(junk["ovulations"][0], "junk");
}

// German writes 36,4 with a comma. Were the locale to reach the document or the answer, readings
// would be cut short or the JSON would not parse.
TEST_F(TtcModuleTest, AGermanNumberLocaleChangesNothing) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the text returned by setlocale may be overwritten by the next call to it.
    std::string restore = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so the skip has nothing to undo.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The variable is set as well, for code that takes its locale from the environment and not
    // from the process setting.
    setenv("LC_NUMERIC", "de_DE.UTF-8", 1);

    Document doc;
    doc.start(day(1)).start(day(29)).temps(1, concat(kAlternating, {36.7, 36.8, 36.7}));
    json row = rowOf(day(1), doc);
    EXPECT_EQ(row["ov_temp"], day(12));
    EXPECT_DOUBLE_EQ(row["ov_temp_coverline"].get<double>(), 36.4);
    // Asks the engine itself to turn a number into text, apart from anything the module does.
    EXPECT_EQ(page_.evaluate("36.5 + ''"), "36.5");

    unsetenv("LC_NUMERIC");
    // The locale belongs to the whole process, so tests that run later would inherit the German
    // one. The checks above are EXPECTs, which go on after a failure and so still reach this line.
    std::setlocale(LC_NUMERIC, restore.c_str());
}
