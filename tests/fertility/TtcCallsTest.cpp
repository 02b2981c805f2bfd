// Call texts of the TTC module: safe JSON in them whatever the data and the C locale, and the
// chart calls with their notes and options.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Symptom.h"
#include "model/TtcCalls.h"
#include "platform/foundation/JsonText.h"
#include "tests/fertility/TtcFixture.h"

namespace ttctest {
namespace {

// Switches the C library's number formatting to German for the test's lifetime.
class GermanNumbers {
public:
    // Calling setlocale with a null name changes nothing and returns the current name. That string
    // belongs to the C library and a later setlocale may overwrite it, so it is copied before the
    // body switches the locale.
    GermanNumbers() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
        // setlocale returns null and leaves the locale alone when the system lacks it, so the flag
        // tells whether the switch happened.
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // The locale is shared by the whole process. Restoring it here also works after a failed
    // ASSERT, which returns from the test body and so destroys the local object.
    ~GermanNumbers() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

class TtcCallTextTest : public testsupport::AppTest {};

TEST_F(TtcCallTextTest, ScriptJSONIsSafeInAScriptAndIndependentOfTheLocale) {
    GermanNumbers german;
    ASSERT_TRUE(german.active()) << "the de_DE.UTF-8 locale is missing (scripts/install-deps makes it)";
    char printed[32];
    // Proves that the switch reaches printf. With a decimal point still in force, the expectations
    // below would pass without testing the locale at all.
    std::snprintf(printed, sizeof printed, "%f", 36.6);
    ASSERT_STREQ(printed, "36,600000") << "printf follows the German locale here";

    // 36.6 has no exact float. The nearest one is about 36.5999985, so widened to double and
    // rounded to six decimals it reads 36.599998, not 36.600000.
    EXPECT_EQ(TtcCalls::SixDecimals(static_cast<double>(36.6f)), "36.599998");
    EXPECT_EQ(TtcCalls::SixDecimals(0), "0.000000");
    // JSON has no spelling for NaN, so zero is written in its place and the call stays readable.
    EXPECT_EQ(TtcCalls::SixDecimals(std::nan("")), "0.000000");
    // Members come out in key order, n before t, whatever order they were given in, which lets
    // whole call texts be compared.
    EXPECT_EQ(TtcCalls::ScriptJSON(json{{"t", 36.5}, {"n", 20240101}}), R"({"n":20240101,"t":36.5})");

    const json row = {{"cycle", 20240101}, {"ov_temp_coverline", 36.45}};
    EXPECT_EQ(TtcCalls::getOvulationWithCoverlineCall(row, 36.6f, 20240114),
              R"(TTCModule.get_ovulation_with_coverline({"cycle":20240101,"ov_temp_coverline":36.45}, 36.599998, 20240114, {"platform":"ios"}))");

    // Texts that could end a script line, bytes that are no UTF-8, quotes and a closing tag.
    const json awkward = {{"name", "a\u2028b\u2029c \"q\" </script>"}, {"bad", "x\xff\xfey"}};
    const std::string text = TtcCalls::ScriptJSON(awkward);
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8. JSON allows them raw inside strings,
    // but older JavaScript engines end the line there, so the text must carry the backslash
    // escapes.
    EXPECT_EQ(text.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(text.find("\xE2\x80\xA9"), std::string::npos);
    EXPECT_NE(text.find("\\u2028"), std::string::npos);
    EXPECT_NE(text.find("\\u2029"), std::string::npos);
    // The function name comes back at index 0, so two arguments make three entries and the object
    // is read[1].
    json read = callArguments("TTCModule.echo(" + text + ", " + TtcCalls::SixDecimals(36.6f) + ")");
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1]["name"], "a\u2028b\u2029c \"q\" </script>");
    // The two invalid bytes become one U+FFFD apiece, and the letters around them survive.
    EXPECT_EQ(read[1]["bad"], "x\uFFFD\uFFFDy");
    EXPECT_NEAR(read[2].get<double>(), 36.6, 1e-5);
}

TEST_F(TtcCallTextTest, ChartImageCalls) {
    EXPECT_EQ(MNTtcService::sharedService().getChartImagesCountFunctionCall(),
              R"(TTCModule.get_chart_images_count({"platform":"ios"}))");
    EXPECT_EQ(MNTtcService::sharedService().getChartImageFunctionCallForPage(2),
              R"(TTCModule.get_chart_image(2, {"platform":"ios"}))");
}

class TtcChartCallTest : public TtcStoreTest {
protected:
    void SetUp() override {
        TtcStoreTest::SetUp();
        first = start(Key(2024, 1, 1));
        second = start(Key(2024, 1, 29));
        // The two 2018 days lie on either side of the 60-day limit; the first cycle gets one note
        // and the second gets two. Zero pounds means that no weight is set, so one charted note
        // has none.
        for (auto [day, pounds] : std::vector<std::pair<DayKey, float>>{{Key(2018, 1, 31), 0},
                                                                         {Key(2018, 2, 1), 0},
                                                                         {Key(2024, 1, 5), 130},
                                                                         {Key(2024, 1, 30), 140},
                                                                         {Key(2024, 2, 5), 0}}) {
            MNNote2 n;
            n.setYyyymmdd(day);
            n.setTemperature(36.4f);
            if (pounds > 0) n.setWeight(pounds);
            ASSERT_TRUE(n.save());
        }
    }

    // [name, cycles, document, options] of a load call.
    json load(const std::vector<Period>& starts, unsigned kind, std::int64_t startOn = 0,
              std::optional<json> extra = std::nullopt) {
        std::string call = MNTtcService::sharedService().loadChartFunctionCallForPeriods(starts, kind, startOn, extra);
        EXPECT_EQ(call.rfind("TTCModule.load_chart(", 0), 0u);
        return callArguments(call);
    }

    // Index 2 is the document, after the name and the cycles. The days keep the order of the call,
    // so comparisons check sorting as well as selection.
    static std::vector<std::int64_t> noteDays(const json& arguments) {
        std::vector<std::int64_t> days;
        for (const json& row : arguments[2]["notes"]) days.push_back(row["yyyymmdd"]);
        return days;
    }

    Period first, second;
};

TEST_F(TtcChartCallTest, TheTTCChartComparesTwoCyclesNewestNotesFirst) {
    json call = load({first, second}, 0);
    EXPECT_EQ(call[1], json::array({Key(2024, 1, 1), Key(2024, 1, 29)}));
    // The newer cycle's block comes first, but days rise inside a block: January 30 and February
    // 5, then January 5. The 2018 notes precede both cycles and drop out.
    EXPECT_EQ(noteDays(call), (std::vector<std::int64_t>{Key(2024, 1, 30), Key(2024, 2, 5), Key(2024, 1, 5)}));
    // Comparing the whole object also shows what is absent, such as max_date_today and a value
    // range.
    EXPECT_EQ(call[3], (json{{"platform", "ios"}, {"kind", "ttc"}, {"mode", "compare"}, {"start_chart_on", 0},
                             {"fixed_height", false}}));
    EXPECT_FALSE(call[2]["notes"][0].contains("remark"));
    EXPECT_TRUE(call[2]["notes"][0].contains("weight")) << "charts get every member but the remark";
    for (const char* member : {"periods", "settings", "symptoms", "moods", "pills", "ovulations"})
        EXPECT_TRUE(call[2].contains(member)) << member;

    // One cycle without a later start: every note from it on. The short form is the TTC chart.
    std::string single = MNTtcService::sharedService().loadChartFunctionCallForPeriods({second});
    json one = callArguments(single);
    EXPECT_EQ(one[3]["mode"], "continuous");
    EXPECT_EQ(noteDays(one), (std::vector<std::int64_t>{Key(2024, 1, 30), Key(2024, 2, 5)}));
}

TEST_F(TtcChartCallTest, OtherKindsRunOnWithTheirRanges) {
    json weight = load({first, second}, 1, Key(2024, 1, 1), json{{"symptoms_to_show", {1}}});
    EXPECT_EQ(noteDays(weight), (std::vector<std::int64_t>{Key(2024, 1, 5), Key(2024, 1, 30), Key(2024, 2, 5)}));
    EXPECT_EQ(weight[3]["mode"], "continuous");
    EXPECT_EQ(weight[3]["kind"], "weight");
    EXPECT_EQ(weight[3]["start_chart_on"], Key(2024, 1, 1));
    EXPECT_EQ(weight[3]["fixed_height"], true);
    EXPECT_EQ(weight[3]["max_date_today"], true);
    // The range comes from the weights 130 and 140. The February 5 note has no weight and must not
    // pull the minimum to zero.
    EXPECT_NEAR(weight[3]["min_value"].get<double>(), 130, 1e-3);
    EXPECT_NEAR(weight[3]["max_value"].get<double>(), 140, 1e-3);
    EXPECT_FALSE(weight[3].contains("symptoms_to_show")) << "extra options are for the symptoms chart";

    json symptoms = load({first}, 2, 0, json{{"symptoms_to_show", {1, 2}}, {"max_date_today", false}});
    EXPECT_EQ(symptoms[3]["y_labels_map"], (json{{"0", "None"}, {"1", "Light"}, {"2", "Med"}, {"3", "Heavy"}}));
    EXPECT_EQ(symptoms[3]["symptoms_to_show"], json::array({1, 2}));
    EXPECT_EQ(symptoms[3]["max_date_today"], false) << "merged last";
    EXPECT_FALSE(symptoms[3].contains("min_value"));

    // No starts: the notes of the last 60 days (today is 2018-04-02).
    json temp = load({}, 3);
    EXPECT_EQ(temp[1], json::array());
    // Sixty days before April 2 is February 1, which still counts; January 31 is one day too old.
    EXPECT_EQ(noteDays(temp).front(), Key(2018, 2, 1));
    EXPECT_NEAR(temp[3]["min_value"].get<double>(), 36.4, 1e-4);

    json steps = load({}, 4, 0, json{{"goal", 1}});
    EXPECT_EQ(steps[3]["min_value"], 0);
    EXPECT_EQ(steps[3]["max_value"], 5000) << "no steps: the goal";
    // The goal of 1 passed as an extra option has no effect on this chart.
    EXPECT_EQ(steps[3]["goal"], 5000);

    json unknown = load({first}, 9);
    // A kind without a name gives an empty string rather than a failure, and no value range or
    // max_date_today is added.
    EXPECT_EQ(unknown[3], (json{{"platform", "ios"}, {"kind", ""}, {"mode", "continuous"}, {"start_chart_on", 0},
                                {"fixed_height", true}}));
}

TEST_F(TtcChartCallTest, NotesWrittenAsTextReadAsTheirObjectsWouldBeWritten) {
    // Notes with every kind of member and texts that need escaping or replacing.
    MNNote2 awkward = MNNote2::createNoteOrUseExistingOnDate(*DateFromDayKey(Key(2024, 1, 10)));
    // Holds a line separator, quotes, a closing tag, two stray bytes, a three-byte sequence cut
    // short after two, a backslash and a tab.
    awkward.setRemark("a\u2028b \"q\" </script> x\xff\xfey \xe2\x82 \\ \t");
    awkward.setWeight(150.25f);
    awkward.setTemperature(36.55f);
    awkward.setIntimate(true);
    awkward.setTtcOpk(2);
    awkward.addSymptom(Symptom::symptomWithName("Acne"), 2);
    awkward.editOrAddIfNoneExistsStepWithType(0, 12345, 3.5f);
    ASSERT_TRUE(awkward.save());
    // This cycle has no notes, so the comparison below also meets an empty block.
    const Period third = start(Key(2024, 2, 26));

    const auto dump = [](const json& value) { return foundation::jsonForReaders(value); };
    for (const std::vector<std::string>& excluded : {std::vector<std::string>{}, std::vector<std::string>{"remark", "weight"}}) {
        SCOPED_TRACE(excluded.size());
        std::string text = "[";
        // With both limits at 0 the notes are not bounded: five from SetUp and the one above make
        // six. The function appends bare rows, so the brackets are added here.
        EXPECT_EQ(MNNote2::appendDataForTTCJSBetweenYYYYMMDD(text, 0, 0, excluded, false), 6u);
        text += "]";
        EXPECT_EQ(text, dump(MNNote2::allDataForTTCJSBetweenYYYYMMDD(0, 0, excluded)));
        std::string none;
        // When no note matches, the string must stay untouched, since a stray separator would
        // spoil the surrounding array.
        EXPECT_EQ(MNNote2::appendDataForTTCJSBetweenYYYYMMDD(none, 20300101, 0, excluded, true), 0u);
        EXPECT_EQ(none, "");
    }

    // Every kind's call holds the document the objects give, cycle by cycle; three cycles that
    // follow one another, and two apart.
    for (const std::vector<Period>& starts : {std::vector<Period>{first, second, third}, std::vector<Period>{first, third}}) {
        for (unsigned kind : {0u, 1u, 2u}) {
            SCOPED_TRACE(kind);
            json notes = json::array();
            for (const Period& p : starts) {
                json block = TtcCalls::notesOfCycle(p.yyyymmdd(), {"remark"});
                // Kind 0 puts the later cycle's block in front of what is gathered so far; the
                // other kinds append it. With blocks A then B, kind 0 gives B A and the rest A B.
                if (kind == 0) block.insert(block.end(), notes.begin(), notes.end()), notes = block;
                else notes.insert(notes.end(), block.begin(), block.end());
            }
            const std::string call = MNTtcService::sharedService().loadChartFunctionCallForPeriods(starts, kind, 0, std::nullopt);
            EXPECT_NE(call.find(", " + TtcCalls::ScriptJSON(TtcCalls::dataDocument(notes)) + ", "), std::string::npos);
        }
    }
}

} // namespace
} // namespace ttctest
