// The check every test runs under: what a test leaves changed of the shared process state is
// named part by part, and the test seams say which of them hold a stand-in.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/TestSeams.h"
#include "tests/support/SharedState.h"

namespace {

using Readings = std::map<std::string, testsupport::SharedStateReading>;

// Each case gives two sets of readings, grouped by part and then by value name, and the exact text
// expected for the difference. A value on one side only reads as (none) without quotes, while a
// value that is there keeps its quotes even when it is empty. That keeps `""` apart from (none).
TEST(SharedStateCheck, NamesEachChangedPartAndNothingElse) {
    const struct {
        const char* name;
        Readings before, after;
        const char* expected;
    } cases[] = {
        {"unchanged", {{"environment", {{"HOME", "/h"}}}}, {{"environment", {{"HOME", "/h"}}}}, ""},
        {"a changed value",
         {{"environment", {{"HOME", "/h"}, {"TZ", "UTC"}}}},
         {{"environment", {{"HOME", "/h"}, {"TZ", "Asia/Tokyo"}}}},
         "  environment TZ: \"UTC\" became \"Asia/Tokyo\"\n"},
        {"a part left behind", {{"environment", {}}}, {{"environment", {{"LANG", "C"}}}},
         "  environment LANG: (none) became \"C\"\n"},
        {"a part taken away", {{"web service", {{"configuration", "none"}}}}, {{"web service", {}}},
         "  web service configuration: \"none\" became (none)\n"},
        {"an empty value is not an absent one", {{"test seams", {{"swapped", ""}}}}, {{"test seams", {}}},
         "  test seams swapped: \"\" became (none)\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::describeSharedStateChange(c.before, c.after), c.expected) << c.name;
}

TEST(SharedStateCheck, TheSeamsNameWhatHoldsAStandInUntilItIsPutBack) {
    namespace seams = foundation::testseams;
    // The list of seams is shared by the whole process, so the checks below hold only if nothing
    // is noted as swapped on entry.
    ASSERT_EQ(seams::swapped(), "");
    seams::note("Z::secondForTesting", true);
    seams::note("A::firstForTesting", true);
    // Noting a name twice must list it once, and a single note of false must then clear it: it is
    // a set, not a count.
    seams::note("A::firstForTesting", true);
    // Z was noted first but comes second: the names are sorted, so the text does not depend on the
    // order of the swaps.
    EXPECT_EQ(seams::swapped(), "A::firstForTesting, Z::secondForTesting");
    seams::note("Z::secondForTesting", false);
    EXPECT_EQ(seams::swapped(), "A::firstForTesting");
    seams::note("A::firstForTesting", false);
    EXPECT_EQ(seams::swapped(), "");
}

} // namespace
