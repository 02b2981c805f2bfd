#include <functional>
#include <string>
#include <vector>

#include "online/MNCompanionMessage.h"
#include "tests/partner/DataShareTestSupport.h"

namespace {

using nlohmann::json;
using Fault = testsupport::MakerApiStandIn::Fault;

// Numeric ids become digit strings: 123 is read as "123", and a 0 is kept as "0" rather than taken
// as absent. The unknown key must not disturb the other fields.
TEST(MNCompanionMessageTest, FieldsFromTheServersObject) {
    const json full = {{"id", 123},
                       {"content", "Hi"},
                       {"from_user", {{"id", 42}, {"email", "sharer@example.com"}}},
                       {"to_user", {{"id", 43}}},
                       {"created_at", "2018-03-01T10:15:00Z"},
                       {"media_item", {{"large_url", "L"}, {"medium_url", "M"}, {"small_url", "S"}}},
                       {"previous_id", 122},
                       {"partner_last_companion_message_id", 0},
                       {"unknown", "ignored"}};
    const auto message = MNCompanionMessage::initWithDictionary(full);
    EXPECT_EQ(message.uniqueID, "123");
    EXPECT_EQ(message.content, "Hi");
    ASSERT_TRUE(message.fromUserInfo);
    EXPECT_EQ(message.fromUserInfo->uniqueID, "42");
    ASSERT_TRUE(message.toUserInfo);
    EXPECT_EQ(message.toUserInfo->uniqueID, "43");
    ASSERT_TRUE(message.createdDate);
    // Midnight GMT of that day is 1519862400, and 10 h 15 min add 36900 seconds.
    EXPECT_EQ(message.createdDate->timeIntervalSince1970(), 1519899300); // 10:15:00 GMT
    EXPECT_EQ(message.largeImageURLString, "L");
    EXPECT_EQ(message.mediumImageURLString, "M");
    EXPECT_EQ(message.smallImageURLString, "S");
    EXPECT_EQ(message.previousID, "122");
    EXPECT_EQ(message.partnerLastCompanionMessageID, "0");

    // An unusable value leaves its own field unset instead of failing the whole message. Ids end
    // up in request paths such as api/v2/companion_messages/77.json, so "../1", "abc" and 1.5 are
    // refused while the text "77" passes. The date with an offset names the same instant as the
    // full message above: 12:15 at +02:00 is 10:15 GMT.
    struct Case {
        const char* what;
        json object;
        std::function<bool(const MNCompanionMessage&)> holds;
    } cases[] = {
        {"null previous id", {{"id", 1}, {"previous_id", nullptr}}, [](auto& m) { return !m.previousID; }},
        {"null media item", {{"id", 1}, {"media_item", nullptr}}, [](auto& m) { return !m.mediumImageURLString; }},
        {"id that is no number", {{"id", "abc"}}, [](auto& m) { return !m.uniqueID; }},
        {"id a path", {{"id", "../1"}}, [](auto& m) { return !m.uniqueID; }},
        {"id as digits", {{"id", "77"}}, [](auto& m) { return m.uniqueID == "77"; }},
        {"id a fraction", {{"id", 1.5}}, [](auto& m) { return !m.uniqueID; }},
        {"content a number", {{"content", 5}}, [](auto& m) { return !m.content; }},
        {"users that are no objects", {{"from_user", "x"}, {"to_user", 4}},
         [](auto& m) { return !m.fromUserInfo && !m.toUserInfo; }},
        {"a date that does not parse", {{"created_at", "yesterday"}}, [](auto& m) { return !m.createdDate; }},
        {"a date with an offset", {{"created_at", "2018-03-01T12:15:00+02:00"}},
         [&](auto& m) { return m.createdDate == message.createdDate; }},
        {"not an object", json::array({1, 2}), [](auto& m) { return !m.uniqueID && !m.content; }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.holds(MNCompanionMessage::initWithDictionary(c.object))) << c.what;
}

// The four calls against the maker API stand-in, signed in as the sharer.
class CompanionMessageCallsTest : public datasharetest::DataShareTest {
protected:
    // The last partner request the stand-in recorded.
    testsupport::MakerApiStandIn::PartnerRequest lastRequest() {
        // With nothing recorded an empty request comes back, so a comparison fails in the normal
        // way; back() on an empty vector would be undefined.
        const auto requests = api.partnerRequests();
        return requests.empty() ? testsupport::MakerApiStandIn::PartnerRequest{} : requests.back();
    }
    // Hands start a flag that its blocks have to set. The callers set it on success and on
    // failure, so a failed call ends the wait too and shows in the checks that follow.
    template <class Start>
    void await(Start start) {
        bool done = false;
        start(done);
        ASSERT_TRUE(waitFor([&] { return done; }));
    }
};

TEST_F(CompanionMessageCallsTest, FetchPostEditAndDelete) {
    signIn();
    auto& s = service();

    // Fetch: the ids go into the query as they are; the page in the reply's order.
    for (int i = 1; i <= 3; ++i) api.addCompanionMessage("viewer@example.com", "m" + std::to_string(i));
    MNCompanionMessagePage page;
    await([&](bool& done) {
        s.fetchCompanionMessagesAfterID("1", "0", [&](const MNCompanionMessagePage& p) { page = p, done = true; },
                                        [&](const foundation::Error&) { done = true; });
    });
    EXPECT_EQ(lastRequest().path, "api/v2/companion_messages.json?after_id=1&before_id=0");
    // Three messages were added and those after id "1" are wanted, so m1 is left out and m2 and m3
    // remain.
    ASSERT_EQ(page.companionMessages.size(), 2u);
    EXPECT_EQ(page.companionMessages[0].content, "m2");
    EXPECT_EQ(page.companionMessages[1].content, "m3");
    EXPECT_FALSE(page.shouldLoadPrevious);

    // A reply without the list or "previous".
    api.setReply("api/v2/companion_messages.json", json{{"other", 1}});
    // Leftovers are put into the page first, so the checks below pass only if the success block
    // ran and replaced it with an empty one.
    page.companionMessages.push_back({});
    page.shouldLoadPrevious = true;
    await([&](bool& done) {
        s.fetchCompanionMessagesAfterID("123", "0", [&](const MNCompanionMessagePage& p) { page = p, done = true; },
                                        [&](const foundation::Error&) { done = true; });
    });
    EXPECT_TRUE(page.companionMessages.empty());
    EXPECT_FALSE(page.shouldLoadPrevious);
    api.setReply("api/v2/companion_messages.json", std::nullopt);
    await([&](bool& done) {
        s.fetchCompanionMessagesAfterID("123", "0", [&](const MNCompanionMessagePage& p) { page = p, done = true; },
                                        [&](const foundation::Error&) { done = true; });
    });
    EXPECT_EQ(lastRequest().path, "api/v2/companion_messages.json?after_id=123&before_id=0");
    EXPECT_TRUE(page.companionMessages.empty());

    // Post: a missing text is sent empty, without media fields; a media item's size as digits.
    struct PostCase {
        const char* what;
        std::optional<std::string> content;
        json media;
        std::map<std::string, std::string> fields;
    } posts[] = {
        {"no text", std::nullopt, nullptr, {{"companion_message[content]", ""}}},
        {"a photo",
         "Look",
         {{"name", "photo-1"}, {"file_size", 812}},
         {{"companion_message[content]", "Look"}, {"media_item[name]", "photo-1"}, {"media_item[file_size]", "812"}}},
    };
    for (const auto& c : posts) {
        MNCompanionMessage posted;
        await([&](bool& done) {
            s.postCompanionMessage(c.content, c.media, [&](const MNCompanionMessage& m) { posted = m, done = true; },
                                   [&](const foundation::Error&) { done = true; });
        });
        EXPECT_EQ(lastRequest().path, "api/v2/companion_messages.json") << c.what;
        // Whole maps are compared, so an extra field fails as well as a missing one. Without media
        // the one expected entry is the empty content.
        EXPECT_EQ(lastRequest().fields, c.fields) << c.what;
        EXPECT_EQ(posted.content, c.content.value_or("")) << c.what;
        // A message without a sender compares as an empty string and so fails against the id.
        EXPECT_EQ(posted.fromUserInfo ? posted.fromUserInfo->uniqueID : "", userID()) << c.what;
        // An image address is expected exactly when media was given: the nullptr of the first case
        // is a JSON null, for which is_object() is false.
        EXPECT_EQ(posted.mediumImageURLString.has_value(), c.media.is_object()) << c.what;
    }

    // Edit: the new text PUT under the message's id.
    const std::string id = std::to_string(api.companionMessages()[0]["id"].get<std::int64_t>());
    MNCompanionMessage edited;
    await([&](bool& done) {
        s.editCompanionMessageWithID(id, "changed", [&](const MNCompanionMessage& m) { edited = m, done = true; },
                                     [&](const foundation::Error&) { done = true; });
    });
    EXPECT_EQ(lastRequest().path, "api/v2/companion_messages/" + id + ".json");
    EXPECT_EQ(edited.uniqueID, id);
    EXPECT_EQ(edited.content, "changed");
    // The id was taken from the message at index 0, which keeps its place and now holds the new
    // text.
    EXPECT_EQ(api.companionMessages()[0]["content"], "changed");

    // Delete: completes whatever the body says.
    const auto before = api.companionMessages().size();
    // Counts successes alone. The failure block sets done but leaves this number behind, so a
    // refused delete is noticed.
    int deleted = 0;
    await([&](bool& done) {
        s.deleteCompanionMessageWithID(id, [&] { ++deleted, done = true; }, [&](const foundation::Error&) { done = true; });
    });
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(api.companionMessages().size(), before - 1);
    api.setReply("api/v2/companion_messages/999.json", json::array({"anything"}));
    await([&](bool& done) {
        s.deleteCompanionMessageWithID("999", [&] { ++deleted, done = true; }, [&](const foundation::Error&) { done = true; });
    });
    EXPECT_EQ(deleted, 2);
}

TEST_F(CompanionMessageCallsTest, BadIdsAreNeverSentAndErrorsReachTheCallerUnchanged) {
    signIn();
    auto& s = service();
    // Baseline taken after signing in; the four refused calls must leave it unchanged.
    const auto sent = api.partnerRequests().size();
    // Ids that would alter the address if pasted in as they are: "../1" climbs the path, "1&x=2"
    // adds a query parameter, and an empty one leaves the message unnamed.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<MNServiceTask>(MNDataShareService::Failure)> call;
    } cases[] = {
        {"fetch after", [&](auto f) { return s.fetchCompanionMessagesAfterID("../1", "0", nullptr, f); }},
        {"fetch before", [&](auto f) { return s.fetchCompanionMessagesAfterID("0", "1&x=2", nullptr, f); }},
        {"delete", [&](auto f) { return s.deleteCompanionMessageWithID("../1", nullptr, f); }},
        {"edit", [&](auto f) { return s.editCompanionMessageWithID("", "x", nullptr, f); }},
    };
    for (const auto& c : cases) {
        std::optional<foundation::Error> error;
        // The failure block runs before the call returns: the error is checked straight away
        // without running the loop, and the null task shows that no request was started.
        const auto task = c.call([&](const foundation::Error& e) { error = e; });
        EXPECT_EQ(task, nullptr) << c.what;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->domain, URLErrorDomain) << c.what;
        EXPECT_EQ(error->code, -1000) << c.what;
    }
    // Gives a wrongly sent request time to arrive before the counts are compared.
    settle(0.1);
    EXPECT_EQ(api.partnerRequests().size(), sent);

    // Not converted into the partner domain.
    api.setFault("api/v2/companion_messages.json", Fault::Http500);
    std::optional<foundation::Error> error;
    await([&](bool& done) {
        s.postCompanionMessage(std::string("x"), nullptr, [&](const MNCompanionMessage&) { done = true; },
                               [&](const foundation::Error& e) { error = e, done = true; });
    });
    ASSERT_TRUE(error);
    // Domain and code are those of the web service: the HTTP status 500 arrives as code 500.
    EXPECT_EQ(error->domain, MNWebServiceErrorDomain);
    EXPECT_EQ(error->code, 500);
}

} // namespace
