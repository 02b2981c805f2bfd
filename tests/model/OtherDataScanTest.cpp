// The one-pass reading of other_data: what it accepts it reads exactly as the JSON parser does,
// and it refuses every text the parser refuses.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/OtherDataScan.h"

namespace {

// accepted says whether the scan takes the text, not whether it is valid JSON: a nested object is
// valid and still marked false. text is a std::string so that a row can carry a NUL byte, its
// length then being given explicitly.
struct Case {
    const char* name;
    std::string text;
    bool accepted;
};

// manyMembers(2) gives {"k0":0,"k1":1}. The keys all differ, so the rows with 64 and 65 members
// test the limit on their number and not the refusal of repeated keys.
std::string manyMembers(int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// Accepted texts come first, then the refused ones, which mix malformed JSON with valid JSON
// outside the scan's narrower grammar, such as escapes, nineteen-digit numbers or lists of plain
// numbers. A change to what the scan accepts has to move rows between the two groups.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"empty text", "", true},
        {"as the application writes it",
         R"({"ttc_opk":1,"temp_hhmmss":70000,"exercise_infos":[{"calories":180.5,"compute_mode":0,"minutes":30.0,)"
         R"("std_id":1200,"type":0}],"water_infos":[{"amount":48}]})",
         true},
        {"blanks everywhere", " {\n\t\"a\" : 1 ,\r\n \"b\" : [ ] , \"c\":[ { } , {\"d\" : null } ] } \n", true},
        {"every kind of scalar",
         R"({"u":7,"z":0,"n":-12,"nz":-0,"f":2.5,"e":1e3,"E":-2.5E-2,"t":true,"no":false,"x":null,"s":"12abc","es":""})",
         true},
        {"eighteen digits", R"({"big":999999999999999999,"low":-999999999999999999})", true},
        {"text with symbols", R"({"fb_log_id":"a/b <c> & 'd' ~"})", true},
        {"sixty-four members", manyMembers(64), true},

        {"nineteen digits", R"({"big":1000000000000000000})", false},
        {"escape in a text", R"({"s":"a\nb"})", false},
        {"escape in a key", R"({"a\u0062":1})", false},
        {"non-ASCII text", "{\"s\":\"caf\xC3\xA9\"}", false},
        {"invalid UTF-8", "{\"s\":\"\xFF\"}", false},
        {"control character in a text", "{\"s\":\"a\tb\"}", false},
        {"nested object", R"({"pregnancy_info":{"delivery_status":1}})", false},
        {"list of numbers", R"({"water_infos":[1,2]})", false},
        {"list inside an item", R"({"sleep_infos":[{"a":[]}]})", false},
        {"object inside an item", R"({"sleep_infos":[{"a":{}}]})", false},
        {"repeated key", R"({"ttc_opk":1,"ttc_opk":2})", false},
        {"repeated key in an item", R"({"step_infos":[{"count":1,"count":2}]})", false},
        {"sixty-five members", manyMembers(65), false},
        {"trailing comma", R"({"a":1,})", false},
        {"trailing comma in a list", R"({"a":[{},]})", false},
        {"leading zero", R"({"a":01})", false},
        {"point without digits", R"({"a":1.})", false},
        {"point first", R"({"a":.5})", false},
        {"bare minus", R"({"a":-})", false},
        {"plus sign", R"({"a":+1})", false},
        {"exponent without digits", R"({"a":1e})", false},
        {"number out of range", R"({"a":1e400})", false},
        {"not a number", R"({"a":NaN})", false},
        {"misspelt literal", R"({"a":tru})", false},
        {"missing colon", R"({"a" 1})", false},
        {"unquoted key", R"({a:1})", false},
        {"unterminated", R"({"a":1)", false},
        {"unterminated text", R"({"a":"b)", false},
        {"something after the object", R"({"a":1} x)", false},
        {"two objects", R"({}{})", false},
        {"a list at the top", R"([{"a":1}])", false},
        {"a number at the top", "5", false},
        {"only blanks", "  ", false},
        {"byte-order mark", "\xEF\xBB\xBF{}", false},
        {"comment", "{/* c */}", false},
        {"NUL byte", std::string("{\"a\":1}\0", 8), false},
    };
    return all;
}

// The parser's value, kind included (1 and 1.0 compare equal as JSON values).
void expectSame(const nlohmann::json& scanned, const nlohmann::json& parsed, const std::string& where) {
    // The type check also separates signed from unsigned integers: the parser keeps 7 as unsigned
    // and -12 as signed.
    EXPECT_EQ(scanned.type(), parsed.type()) << where;
    EXPECT_EQ(scanned, parsed) << where;
}

// Reads each text twice, with the scan and with the JSON parser, and walks the parser's result as
// the reference. The agreement is one-sided: the scan may refuse what the parser takes, but never
// the other way round.
TEST(OtherDataScan, ReadsWhatTheParserReadsAndRefusesTheRest) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        OtherDataScan scan;
        const bool read = scan.read(c.text);
        EXPECT_EQ(read, c.accepted);
        // No callback and no exceptions: malformed text gives a discarded value instead of ending
        // the test with a throw.
        nlohmann::json parsed = nlohmann::json::parse(c.text, nullptr, false);
        // A list or a number at the top parses well but is not an object, so here it counts as
        // refused by the parser.
        const bool parserTakesIt = !parsed.is_discarded() && parsed.is_object();
        // Whatever the parser refuses, the scan refuses too (an empty text is no value at all).
        if (!parserTakesIt && !c.text.empty()) {
            // Guards the table itself: a malformed text wrongly marked as accepted would pass the
            // check against its own row and fail here.
            EXPECT_FALSE(read);
        }
        if (!read || c.text.empty()) continue;

        ASSERT_TRUE(parserTakesIt);
        // Equal sizes, together with every parsed key being found below, show that the scan holds
        // no extra member.
        ASSERT_EQ(scan.members().size(), parsed.size());
        for (const auto& [key, value] : parsed.items()) {
            const OtherDataScan::Member* member = scan.find(key);
            ASSERT_NE(member, nullptr) << key;
            if (!value.is_array()) {
                // A scalar can be had in two ways, through its member and through value(), and
                // both must give the parser's value.
                EXPECT_FALSE(member->isList) << key;
                expectSame(member->scalar.json(), value, key);
                expectSame(scan.value(key), value, key);
                continue;
            }
            ASSERT_TRUE(member->isList) << key;
            // value() answers null for a list, just as it does for a member that is null in the
            // text; isList tells the two apart.
            EXPECT_TRUE(scan.value(key).is_null()) << key;
            ASSERT_EQ(member->itemCount, value.size()) << key;
            for (std::uint32_t i = 0; i < member->itemCount; ++i) {
                const nlohmann::json& item = value[i];
                // The items of one list are numbered consecutively from firstItem, and each has a
                // half-open range of members. In "blanks everywhere", "c" has two items: the first
                // is empty, so its begin equals its end, and the second holds the one member "d".
                const auto* first = scan.itemMembersBegin(member->firstItem + i);
                const auto* last = scan.itemMembersEnd(member->firstItem + i);
                ASSERT_EQ(static_cast<std::size_t>(last - first), item.size()) << key << "[" << i << "]";
                for (const auto* m = first; m != last; ++m) {
                    const std::string itemKey(m->key);
                    // This must come before item[itemKey]: on a const JSON object, operator[] with
                    // a missing key is undefined behaviour.
                    ASSERT_TRUE(item.contains(itemKey)) << key << "[" << i << "]." << itemKey;
                    expectSame(m->scalar.json(), item[itemKey], key + "[" + std::to_string(i) + "]." + itemKey);
                }
            }
        }
    }
}

// A scan is reused note after note: nothing of the previous text stays behind, not even after
// a refused one.
TEST(OtherDataScan, EachReadStartsAfresh) {
    OtherDataScan scan;
    ASSERT_TRUE(scan.read(R"({"ttc_opk":2,"water_infos":[{"amount":1}]})"));
    // The refusal comes only at "x", after a good ttc_fm of 3 has gone by. Were that left behind,
    // the next read could show 3 instead of 4.
    EXPECT_FALSE(scan.read(R"({"ttc_fm":3,"x":{}})"));
    ASSERT_TRUE(scan.read(R"({"ttc_fm":4})"));
    EXPECT_EQ(scan.find("ttc_opk"), nullptr);
    EXPECT_EQ(scan.find("water_infos"), nullptr);
    EXPECT_EQ(scan.value("ttc_fm"), 4);
    ASSERT_TRUE(scan.read(""));
    EXPECT_TRUE(scan.members().empty());
}

} // namespace
