// JSON texts of our files whose strings hold bytes that are not UTF-8.

#include <gtest/gtest.h>

#include "platform/analytics/Analytics.h"
#include "platform/foundation/JsonText.h"
#include "platform/notifications/Request.h"
#include "platform/notifications/StateFile.h"
#include "tests/support/OutsideBytes.h"

namespace {



TEST(JsonTextTest, EveryTextReadsBackAsItWasWritten) {
    std::vector<testsupport::OutsideBytes> texts = testsupport::outsideBytes();
    // Texts that are UTF-8, among them the characters that stand in for stray bytes while reading.
    texts.push_back({"UTF-8", "Tageb\xc3\xbc" "cher \xe2\x82\xac \xf0\x9f\x98\x80"});
    texts.push_back({"the last private use characters", "\xf4\x8f\xbe\x80\xf4\x8f\xbf\xbf"});
    for (const auto& bytes : texts) {
        SCOPED_TRACE(bytes.name);
        const nlohmann::json document = {{"name", bytes.text}, {bytes.text, {1, bytes.text, {{"k", bytes.text}}}}, {"n", 2.5}};
        for (int indent : {-1, 1}) {
            const std::string text = foundation::jsonKeepingBytes(document, indent, '\t');
            EXPECT_EQ(foundation::parseKeepingBytes(text), document) << text;
        }
        EXPECT_EQ(foundation::isUtf8(bytes.text), std::string(bytes.name) == "UTF-8" ||
                                                      std::string(bytes.name) == "the last private use characters");
        // For readers of UTF-8 only, each stray byte is U+FFFD.
        const std::string forReaders = foundation::jsonForReaders(document);
        EXPECT_TRUE(foundation::isUtf8(forReaders));
        EXPECT_FALSE(nlohmann::json::parse(forReaders, nullptr, false).is_discarded());
    }
}

TEST(JsonTextTest, AFileWithStrayBytesAndTheirStandInsReadsTheStrayBytesAsReplacements) {
    // Written by hand: the stand-ins cannot be told from what the file holds, so nothing is
    // guessed and each stray byte reads as U+FFFD.
    const std::string text = "{\"a\": \"\xf4\x8f\xbe\x80\", \"b\": \"\xfc\"}";
    const nlohmann::json read = foundation::parseKeepingBytes(text);
    ASSERT_TRUE(read.is_object());
    EXPECT_EQ(read["a"], "\xf4\x8f\xbe\x80");
    EXPECT_EQ(read["b"], "\xef\xbf\xbd");
    EXPECT_TRUE(foundation::parseKeepingBytes("{\"a\": \xfc}").is_discarded());
    EXPECT_TRUE(foundation::parseKeepingBytes("{\"a\": \"x\"").is_discarded());
}

// A text that is not UTF-8 reads the same on the screen, in a page or a peer's message, in a
// notification and in the centre's file: each byte that is no part of a character is one U+FFFD.
TEST(JsonTextTest, EveryRoadRepairsATextThatIsNotUtf8Alike) {
    auto stringIn = [](const std::string& json, const std::string& key) -> std::string {
        const nlohmann::json read = nlohmann::json::parse(json, nullptr, false);
        if (!read.is_object() || !read.contains(key) || !read[key].is_string()) return "(not read: " + json + ")";
        return read[key].get<std::string>();
    };
    for (const auto& bad : testsupport::badUtf8()) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(foundation::utf8AsShown(bad.text), bad.repaired) << "on the screen";
        EXPECT_EQ(stringIn(foundation::jsonForReaders({{"text", bad.text}}), "text"), bad.repaired) << "in a page";
        const nlohmann::json keyed = nlohmann::json::parse(foundation::jsonForReaders({{bad.text, 1}}));
        EXPECT_TRUE(keyed.contains(bad.repaired)) << "as a key: " << keyed.dump();
        nlohmann::ordered_json body;
        body["text"] = bad.text;
        EXPECT_EQ(stringIn(foundation::orderedJsonForReaders(body), "text"), bad.repaired) << "in a request's body";
        EXPECT_EQ(notifications::validUtf8(bad.text), bad.repaired) << "in a notification";
        notifications::SavedState state;
        notifications::PendingEntry entry;
        entry.request.alertBody = bad.text;
        entry.request.identifier = 1;
        entry.due = entry.request.fireDate = foundation::Date(1522674000);
        state.pending.push_back(entry);
        const auto read = notifications::decodeState(notifications::encodeState(state));
        ASSERT_TRUE(read && read->pending.size() == 1u);
        EXPECT_EQ(read->pending[0].request.alertBody, bad.repaired) << "in the centre's file";
    }
}

// A mood's name restored from a file from elsewhere reaches the analytics log.
TEST(JsonTextTest, AnalyticsTakesParametersThatAreNotUtf8) {
    auto& client = analytics::AnalyticsClient::first();
    client.reset();
    client.clearCalls();
    for (const auto& bytes : testsupport::outsideBytes()) client.logEvent("add_mood", {{"mood_type", bytes.text}});
    EXPECT_EQ(client.events().size(), testsupport::outsideBytes().size());
    EXPECT_EQ(client.calls().size(), testsupport::outsideBytes().size());
    client.reset();
    client.clearCalls();
}

} // namespace
