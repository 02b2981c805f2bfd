// Replies of the community service turned into what the screens get: a page of 1,000 posts
// (about 0.7 MB, each post with its author, a picture, links and two dates), a following-feed
// page of 1,000 entries and a helpful feed of 1,000 entries in 20 groups. Each iteration
// parses the body and builds every record, as the client does on the reply's arrival.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "community/service/MNPost.h"
#include "community/service/MNSocialReplies.h"

namespace {

using nlohmann::json;

// The three reply bodies share this size, and it is also the index behind their `next_date`. The
// helpful feed splits it in two halves, so an odd number would give its sections unequal lengths.
constexpr int kEntries = 1000;

// Each field wraps on its own modulus, and the day stops at 28, so the date exists whatever the
// month. For i = 13 the text is 2014-02-14T13:13:31Z. Dates don't rise with i: i = 12 is back in
// January.
std::string dateText(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "2014-%02d-%02dT%02d:%02d:%02dZ", 1 + i % 12, 1 + i % 28, i % 24, i % 60,
                  (i * 7) % 60);
    return text;
}

// Ids differ from entry to entry, so no author comes twice within a page. Callers put this object
// under a further "user" key, as the body nests it.
json author(int i) {
    return {{"id", 5000 + i},
            {"first_name", "Writer " + std::to_string(i)},
            {"last_name", "Example"},
            {"country", "US"}};
}

json picture(int i) {
    const std::string base = "https://media.example.org/media_items/" + std::to_string(100000 + i);
    return {{"id", 100000 + i}, {"large_url", base + "/large.jpg"}, {"medium_url", base + "/medium.jpg"},
            {"small_url", base + "/small.jpg"}};
}

// Gives JSON text, not an object: an object of one address and its title, dumped to a string.
// Dumping the whole body escapes its quotes again, so the field arrives as a string that holds
// JSON of its own.
std::string links(int i) {
    return json{{"https://www.example.org/articles/cycle-length-" + std::to_string(i), "How long is a cycle?"}}.dump();
}

// Every item sits under its own "post" key, and the list under "posts". `BM_PostsPage` passes
// these same two names, so they have to change together.
std::string postsBody() {
    json posts = json::array();
    for (int i = 0; i < kEntries; ++i)
        posts.push_back({{"post",
                          {{"id", 700000 + i},
                           {"title", "Is a cycle of " + std::to_string(24 + i % 12) +
                                         " days normal after stopping the pill? Asking for advice, thanks"},
                           {"group_id", 3},
                           {"post_type", 1 + i % 3},
                           {"user", {{"user", author(i)}}},
                           {"created_at", dateText(i)},
                           {"ranked_at", dateText(i + 1)},
                           {"votes_count", i % 40},
                           {"helpful_votes_count", i % 17},
                           {"closed", false},
                           {"quality_score", 0.25 * (i % 8)},
                           {"included_links", links(i)},
                           {"media_item", picture(i)},
                           {"answered", i % 2 == 0},
                           {"openness", 0}}}});
    return json{{"posts", posts}, {"next", true}, {"next_date", dateText(kEntries)}}.dump();
}

// `groups` must be above zero, since it is the divisor for the group id: with 20, entry 45 falls
// in group 5. The content type runs from 0 to 8, so a filter meets nine different values.
json feedEntry(int i, int groups) {
    return {{"title", "Is a cycle of " + std::to_string(24 + i % 12) + " days normal?"},
            {"message", "It was for me; mine settled after three months."},
            {"from", {{"user", author(i)}}},
            {"content_type", i % 9},
            {"group", {{"group", {{"id", i % groups}, {"name", "Group " + std::to_string(i % groups)}}}}},
            {"created_at", dateText(i)},
            {"source_id", 700000 + i},
            {"target_id", 800000 + i},
            {"quality_score", 0.5},
            {"included_links", links(i)},
            {"media_item", picture(i)}};
}

// The entries stand directly in the list with no wrapping key, unlike the posts.
std::string followingBody() {
    json entries = json::array();
    for (int i = 0; i < kEntries; ++i) entries.push_back(feedEntry(i, 20));
    return json{{"feed_items", entries}, {"next", true}, {"next_date", dateText(kEntries)}}.dump();
}

std::string helpfulBody() {
    json week = json::array(), month = json::array();
    // The first 500 entries go to the week and the rest to the month. As 500 is a multiple of 20,
    // each section has all 20 groups with 25 entries apiece.
    for (int i = 0; i < kEntries; ++i) (i < kEntries / 2 ? week : month).push_back(feedEntry(i, 20));
    return json{{"week", week}, {"month", month}}.dump();
}

void BM_PostsPage(benchmark::State& state) {
    const std::string body = postsBody();
    std::size_t kept = 0;
    for (auto _ : state) {
        // The body is made before the loop and only parsed here, so building the text isn't timed.
        // The parsed tree is a temporary, so freeing it counts in the iteration too.
        const auto page = mnsocial::pageOf<MNPost>(json::parse(body), "posts", "post");
        kept = page.items.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["bytes"] = static_cast<double>(body.size());
    state.counters["posts"] = static_cast<double>(kept);
}
BENCHMARK(BM_PostsPage)->Unit(benchmark::kMillisecond);

void BM_FollowingFeedPage(benchmark::State& state) {
    const std::string body = followingBody();
    std::size_t kept = 0;
    for (auto _ : state) {
        // The null item key matches entries that have no wrapper. The last argument filters
        // entries, which is why the number kept is reported rather than taken to be 1,000.
        const auto page = mnsocial::pageOf<MNFeed>(json::parse(body), "feed_items", nullptr,
                                                   &mnsocial::followingFeedKeeps);
        kept = page.items.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["bytes"] = static_cast<double>(body.size());
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_FollowingFeedPage)->Unit(benchmark::kMillisecond);

void BM_HelpfulFeed(benchmark::State& state) {
    const std::string body = helpfulBody();
    std::size_t groups = 0;
    for (auto _ : state) {
        const auto grouped = mnsocial::feedGroupsOf(json::parse(body));
        // Counts the week's groups only; the month's are built in the same call but not reported.
        groups = grouped.at("week").size();
        benchmark::DoNotOptimize(grouped);
    }
    state.counters["bytes"] = static_cast<double>(body.size());
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_HelpfulFeed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
