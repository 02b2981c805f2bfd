#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "model/KeyedArchive.h"
#include "tests/model/ArchiveBuilder.h"

namespace {

// A binary archive whose root is an array of `count` distinct texts, each an object of its own.
std::string archiveOfTexts(std::uint64_t count) {
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t arrayClass = plist_new_dict();
    plist_dict_set_item(arrayClass, "$classname", plist_new_string("NSArray"));
    plist_array_append_item(objects, arrayClass);
    plist_t items = plist_new_array();
    for (std::uint64_t i = 0; i < count; ++i) {
        plist_array_append_item(objects, plist_new_string(("text " + std::to_string(i)).c_str()));
        plist_array_append_item(items, plist_new_uid(i + 2));
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$class", plist_new_uid(1));
    plist_dict_set_item(root, "NS.objects", items);
    plist_array_append_item(objects, root);

    return testsupport::archiveWithObjects(objects, count + 2);
}

// The processor time this thread spent decoding (the least of `runs`), which other work on the
// machine does not add to; the last decoded value goes to `decoded`.
double decodeSeconds(const std::string& data, int runs, std::optional<ArchivedValue>& decoded) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        decoded = keyed_archive::decodeRootObject(data);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        best = std::min(best, static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
    }
    return best;
}

} // namespace

// An archive is outside input (a restored backup): its cost grows with its size, not with its
// square, so ten times the objects take about ten times as long.
TEST(KeyedArchiveTest, DecodingTakesTimeInProportionToTheObjects) {
    constexpr std::uint64_t small = 10'000, large = 100'000;
    std::optional<ArchivedValue> decoded;
    const double smallSeconds = decodeSeconds(archiveOfTexts(small), 3, decoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->values.size(), small);
    // The least of a few runs on both sides: one run of the large archive could meet a machine
    // busy enough to evict its tables, and read as quadratic.
    const double largeSeconds = decodeSeconds(archiveOfTexts(large), 3, decoded);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->kind, ArchivedValue::Kind::Array);
    ASSERT_EQ(decoded->values.size(), large);
    EXPECT_EQ(decoded->values.front().text, "text 0");
    EXPECT_EQ(decoded->values[54321].text, "text 54321");
    EXPECT_EQ(decoded->values.back().text, "text 99999");
    // Linear work gives 10 to 20 (the larger tables outgrow the caches); walking the table from
    // its start for each reference, over 100.
    EXPECT_LT(largeSeconds, 40 * smallSeconds) << largeSeconds << " s against " << smallSeconds << " s";
}
