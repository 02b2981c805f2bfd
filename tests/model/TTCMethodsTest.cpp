/*
 * Exercises the registry of tracking methods, both as loaded from the shipped resource and as
 * small registries built by hand or read from files in a temporary folder. A record's key doubles
 * as the name of its on/off switch in the user defaults, so the enabled lists and the summary
 * follow whatever a test stores there. The shared registry is only read here; the switches are
 * what change. Within a test the steps build on each other, since a switch set early still counts
 * in later expectations.
 */
#include <set>

#include <gtest/gtest.h>

#include "model/TTCMethods.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestEnvironment.h"

using foundation::UserDefaults;

class TTCMethodsTest : public testsupport::AppTest {
protected:
    // A reference and not a copy, so that record addresses and the identity of the shared instance
    // can be compared.
    TTCMethods& registry = TTCMethods::defaultMethods();

    // A registry of hand-made records, so that a test does not depend on the resource's content.
    static TTCMethods made(std::vector<std::pair<std::string, std::string>> idsAndInitials) {
        // No file stands behind this path, so the registry starts empty and setAllMethods supplies
        // all of its records.
        TTCMethods methods(folderlessPath());
        std::vector<TTCMethod> list;
        for (auto& [id, initials] : idsAndInitials) {
            TTCMethod method;
            method.id = id;
            // Derived so that a test can rebuild the switch name from the id: "a" gives
            // "aTTCMethodKey".
            method.key = id + "TTCMethodKey";
            method.initials = initials;
            list.push_back(method);
        }
        methods.setAllMethods(list);
        return methods;
    }
    static std::filesystem::path folderlessPath() { return "/nonexistent/TTCMethods.plist"; }
};

// What the rest of the system relies on in the shipped resource: the ten ids in the order the
// settings and chart key list them, keys the settings delegate recognises, value lists long
// enough for the indexes that the TTC module, the health export and the note texts read, and the
// input kinds that the notes tab opens for each id.
TEST_F(TTCMethodsTest, ShippedResourceHoldsWhatOtherSubsystemsRead) {
    const std::vector<std::string> ids = {"bbt", "cm", "opk", "fm", "fern", "ovw", "co", "ai", "iui", "iv"};
    // Stops the test on a mismatch, because the loop below uses positions in ids to index all().
    ASSERT_EQ(registry.all().size(), ids.size());
    std::set<std::string> keys;
    for (size_t i = 0; i < ids.size(); ++i) {
        const TTCMethod& method = registry.all()[i];
        SCOPED_TRACE(method.id);
        EXPECT_EQ(method.id, ids[i]);
        // "TTCMethodKey" has 12 characters. A shorter key would make the unsigned size() - 12 wrap
        // around and substr throw, so this check has to end the test first.
        ASSERT_GE(method.key.size(), 12u);
        EXPECT_EQ(method.key.substr(method.key.size() - 12), "TTCMethodKey");
        // The set drops duplicates, so a final count equal to the number of ids shows that no two
        // methods share a key.
        keys.insert(method.key);
        EXPECT_FALSE(method.title.empty());
        EXPECT_FALSE(method.description.empty());
        EXPECT_FALSE(method.initials.empty());
        ASSERT_FALSE(method.values.empty());
        EXPECT_EQ(method.values[0], "None") << "index 0 means nothing recorded";
        EXPECT_GE(method.alert_type, 0);
        EXPECT_LE(method.alert_type, 2);
        EXPECT_FALSE(method.alert_message.empty());
        EXPECT_FALSE(method.alert_explanation.empty());
    }
    EXPECT_EQ(keys.size(), ids.size()) << "every method has its own switch";

    // minValues is a lower bound and not an exact length: it is one more than the highest index
    // read further down. For example, 3 for opk covers values[2], and 8 for ovw covers values[7].
    struct Expect {
        const char* id;
        const char* selector;
        size_t minValues;
    };
    const Expect expected[] = {
        {"bbt", "numericKeyboard", 1}, {"cm", "defaultPicker", 6}, {"opk", "defaultPicker", 3},
        {"fm", "defaultPicker", 4},    {"fern", "defaultPicker", 3}, {"ovw", "defaultPicker", 8},
        {"co", "coPicker", 1},         {"ai", "switch", 1},          {"iui", "switch", 1},
        {"iv", "switch", 1},
    };
    for (const auto& e : expected) {
        const TTCMethod* method = registry.methodFor(e.id);
        ASSERT_NE(method, nullptr) << e.id;
        EXPECT_EQ(method->selector, e.selector) << e.id;
        EXPECT_GE(method->values.size(), e.minValues) << e.id;
    }
    // The readings that mark the sign of ovulation.
    EXPECT_EQ(registry.methodFor("opk")->values[2], "Positive");
    EXPECT_EQ(registry.methodFor("fm")->values[3], "Peak");
    EXPECT_EQ(registry.methodFor("fern")->values[2], "Full Ferning");
    EXPECT_NE(registry.methodFor("ovw")->values[6].find("Ovulation"), std::string::npos);
    EXPECT_NE(registry.methodFor("ovw")->values[7].find("Ovulation"), std::string::npos);
    // The TTC module looks these four switches up by name.
    EXPECT_EQ(registry.methodFor("opk")->key, "OPKTTCMethodKey");
    EXPECT_EQ(registry.methodFor("fm")->key, "FMTTCMethodKey");
    EXPECT_EQ(registry.methodFor("fern")->key, "FernTTCMethodKey");
    EXPECT_EQ(registry.methodFor("ovw")->key, "OVWTTCMethodKey");

    int cervix = 0;
    // Each comparison adds 0 or 1. Two records share these initials, which is the situation the
    // summary has to fold into one entry.
    for (const auto& method : registry.all()) cervix += method.initials == "Cervix";
    EXPECT_EQ(cervix, 2);
}

TEST_F(TTCMethodsTest, LookupsAreExactAndAbsentOnesGiveNothing) {
    const TTCMethod* opk = registry.methodFor("opk");
    ASSERT_NE(opk, nullptr);
    // Compares addresses: both lookups must lead to the same record inside the registry, not to
    // equal copies.
    EXPECT_EQ(registry.methodWithKey(opk->key), opk);
    // Ids and keys match by exact case, and an empty id finds no record instead of the first one.
    EXPECT_EQ(registry.methodFor("OPK"), nullptr);
    EXPECT_EQ(registry.methodFor("xyz"), nullptr);
    EXPECT_EQ(registry.methodFor(""), nullptr);
    EXPECT_EQ(registry.methodWithKey("opkttcmethodkey"), nullptr);
    EXPECT_EQ(registry.methodWithKey("DefaultCycleKey"), nullptr);
    EXPECT_EQ(&TTCMethods::defaultMethods(), &registry) << "one shared registry";

    std::vector<TTCMethod> others = registry.allMethodsExceptBBT();
    ASSERT_EQ(others.size(), registry.all().size() - 1);
    // "cm" is second in the resource, so it comes first once "bbt" is left out and the order is
    // kept.
    EXPECT_EQ(others.front().id, "cm");
    EXPECT_EQ(registry.allKeys().size(), registry.all().size());
}

TEST_F(TTCMethodsTest, ValueNamesOutsideTheListAreEmpty) {
    const TTCMethod* opk = registry.methodFor("opk");
    ASSERT_NE(opk, nullptr);
    EXPECT_EQ(opk->valueAt(2), "Positive");
    // The size of the list is the first index past its end.
    EXPECT_EQ(opk->valueAt(static_cast<std::int64_t>(opk->values.size())), "");
    EXPECT_EQ(opk->valueAt(-1), "");
    // The smallest 64-bit value has no positive counterpart, so range handling that negated the
    // index would overflow here.
    EXPECT_EQ(opk->valueAt(INT64_MIN), "");
}

TEST_F(TTCMethodsTest, EnabledMethodsFollowTheSwitchesAndDefaults) {
    auto& defaults = UserDefaults::standard();
    // Needs defaults in which none of the methods' switches has been set or registered yet.
    EXPECT_TRUE(registry.enabledMethods().empty());
    EXPECT_EQ(registry.enabledMethodsSummary(), "");
    EXPECT_FALSE(registry.hasEnabledDisabledAnyMethod());

    // A method enabled by default counts once the defaults are registered.
    std::vector<std::string> byDefault = registry.enabledByDefaultMethodKeys();
    ASSERT_FALSE(byDefault.empty());
    nlohmann::json registered = nlohmann::json::object();
    for (const auto& key : byDefault) registered[key] = true;
    defaults.registerDefaults(registered);
    EXPECT_EQ(registry.enabledMethods().size(), byDefault.size());
    EXPECT_EQ(registry.enabledByDefaultMethods().size(), byDefault.size());
    // Registered defaults are enough to make this true; no switch has been stored by this point.
    EXPECT_TRUE(registry.hasEnabledDisabledAnyMethod());

    // Switching one off (stored NO over a registered YES) and another on.
    defaults.setBool(byDefault.front(), false);
    // One switch goes off and one goes on, so the count below stays at n - 1 + 1 = n. That holds
    // only if "iv" was off until now.
    defaults.setBool(registry.methodFor("iv")->key, true);
    std::vector<TTCMethod> enabled = registry.enabledMethods();
    ASSERT_EQ(enabled.size(), byDefault.size());
    EXPECT_NE(enabled.front().key, byDefault.front());
    EXPECT_EQ(enabled.back().id, "iv") << "file order";
}

TEST_F(TTCMethodsTest, SummaryListsCervixOnceAtItsFirstPlace) {
    TTCMethods methods = made({{"a", "BBT"}, {"b", "Cervix"}, {"c", "OPK"}, {"d", "Cervix"}, {"e", "AI"}});
    auto& defaults = UserDefaults::standard();
    // Builds the same key names as made() does, which is what ties these switches to the records.
    for (const char* id : {"a", "b", "c", "d", "e"}) defaults.setBool(std::string(id) + "TTCMethodKey", true);
    // Five methods are on but four names appear: "d" repeats the initials that "b" already gave.
    EXPECT_EQ(methods.enabledMethodsSummary(), "BBT, Cervix, OPK, AI");

    // With "b" off, "d" is the first enabled record with these initials, so the name moves behind
    // OPK.
    defaults.setBool("bTTCMethodKey", false);
    EXPECT_EQ(methods.enabledMethodsSummary(), "BBT, OPK, Cervix, AI") << "the second Cervix takes the place";

    // "b" is still off from the step before, so switching "c" back on leaves a single name and no
    // separator.
    for (const char* id : {"a", "c", "d", "e"}) defaults.setBool(std::string(id) + "TTCMethodKey", false);
    defaults.setBool("cTTCMethodKey", true);
    EXPECT_EQ(methods.enabledMethodsSummary(), "OPK");
}

TEST_F(TTCMethodsTest, MissingOrBrokenResourceGivesNoRecords) {
    testsupport::TempFolder folder;
    // Returns the path so that it can go straight into a constructor. The check inside is an
    // EXPECT because a fatal ASSERT cannot be used in a lambda that returns a value.
    auto write = [&](const std::string& name, const std::string& text) {
        auto path = folder.path() / name;
        EXPECT_TRUE(foundation::writeFileAtomically(path, text));
        return path;
    };
    EXPECT_TRUE(TTCMethods(folder.path() / "absent.plist").all().empty());
    EXPECT_TRUE(TTCMethods(write("empty.plist", "")).all().empty());
    EXPECT_TRUE(TTCMethods(write("junk.plist", "not a list <<<")).all().empty());
    // Well-formed, but the root is a dictionary where a list of records is needed.
    EXPECT_TRUE(TTCMethods(write("dict.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"))
                    .all()
                    .empty());

    // Records that are not dictionaries are skipped; members of the wrong type read as empty.
    auto mixed = write("mixed.plist",
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                       "<string>stray</string>"
                       "<dict><key>id</key><integer>3</integer><key>key</key><string>xTTCMethodKey</string>"
                       "<key>values</key><array><string>None</string><integer>1</integer><string>Two</string></array>"
                       "<key>alert_type</key><string>2</string></dict>"
                       "</array></plist>");
    TTCMethods methods(mixed);
    // The array has two elements; the stray string gives no record, so the dictionary ends up at
    // index 0.
    ASSERT_EQ(methods.all().size(), 1u);
    const TTCMethod& method = methods.all()[0];
    // The integer 3 is not turned into text, nor is the string "2" turned into a number for
    // alert_type, which reads as 0.
    EXPECT_EQ(method.id, "");
    EXPECT_EQ(method.key, "xTTCMethodKey");
    EXPECT_EQ(method.alert_type, 0);
    // The integer in the middle still takes up index 1. Dropping it would move "Two" from index 2
    // to 1 and change what a given index means.
    ASSERT_EQ(method.values.size(), 3u) << "a bad value name keeps its place";
    EXPECT_EQ(method.valueAt(2), "Two");
}
