#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "community/MNSocialService.h"
#include "community/service/MNSocialRequest.h"
#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "online/MNAccountService.h"
#include "online/MNWebService.h"
#include "platform/device/Device.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace {

using nlohmann::json;
using testsupport::CommunityApi;

constexpr const char* kMine = "api/v2/groups/mine.json";
constexpr const char* kBlocked = "api/v2/groups/blocked.json";

// The community client against the maker API stand-in and the storage stand-in, with a record
// of every notification it posts.
class SocialServiceTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    SocialServiceTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        configuration->setStorageHost(storage.baseURL() + "/");
        // The bucket name begins the storage paths used further down: the status document lies
        // under /menolia-test-status/ and the version document under
        // /menolia-test-social-service/. With another name here the two checks would look past the
        // stored objects.
        configuration->setBucket("menolia-test");
        MNWebService::sharedService().setConfiguration(configuration);
        // Stopping comes before the observers are added, so whatever an earlier test left running
        // is ended without leaving entries in posted.
        social().stop();
        // The handler reads the status during the post, not later. A list that goes from loading
        // to loaded therefore leaves two entries, "mine1" and "mine2", where a later look would
        // find just the 2.
        for (const char* name : {MNMyGroupsStatusChangedNotification, MNBlockedGroupsStatusChangedNotification,
                                 MNGroupCategoriesStatusChangedNotification,
                                 MNPremiumGroupCategoriesStatusChangedNotification,
                                 MNSocialServiceStatusChangedNotification,
                                 MNSocialServiceVersionUpdateStatusChangedNotification})
            observers.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                name, [this](const foundation::Notification& n) { posted.push_back(status(n.name)); }));
    }
    ~SocialServiceTest() override {
        // The client and the web service stop first and the held replies are let go last. In the
        // other order a reply released here could still reach a running client while the fixture
        // is being taken down.
        social().stop();
        MNWebService::sharedService().stop();
        api.server().release();
    }

    static MNSocialService& social() { return MNSocialService::sharedService(); }
    CommunityApi& community() { return api.community(); }

    // The status the notification's list or check has as it is posted.
    static std::string status(const std::string& name) {
        // The number behind the prefix is the raw status. For the lists 0 is none, 1 loading, 2
        // loaded and 3 failed, so "blocked3" would be a failed fetch of the blocked groups.
        auto& s = social();
        if (name == MNMyGroupsStatusChangedNotification) return "mine" + std::to_string(s.myGroupsStatus());
        if (name == MNBlockedGroupsStatusChangedNotification) return "blocked" + std::to_string(s.blockedGroupsStatus());
        if (name == MNGroupCategoriesStatusChangedNotification) return "categories" + std::to_string(s.groupCategoriesStatus());
        if (name == MNPremiumGroupCategoriesStatusChangedNotification)
            return "premium" + std::to_string(s.premiumGroupCategoriesStatus());
        if (name == MNSocialServiceStatusChangedNotification) return "status" + std::to_string(s.serviceStatus());
        // Whatever matches no name above ends up here. A notification added to the constructor's
        // list needs its own line before this one, or it would be recorded as a version entry.
        return "version" + std::to_string(s.serviceVersionUpdateStatus());
    }
    // Hands over the record and leaves it empty, so the next comparison sees just what was posted
    // since this call.
    std::vector<std::string> takePosted() { return std::exchange(posted, {}); }

    void waitForRequests(const std::string& path, std::size_t count) {
        // Waits for the server's count because a loading status shows merely that the client has
        // begun. Tests that stop, log out or fetch again in the middle of a request need it to
        // have arrived, or they would not cover a late reply. A failed ASSERT in a helper leaves
        // the helper alone; the test itself goes on.
        ASSERT_TRUE(waitFor([&] { return community().requestCount(path) >= count; })) << path;
    }

    // An object in the storage stand-in, as an unsigned PUT stores it.
    void storeObject(const std::string& path, const json& body) {
        // The path needs its leading slash and the full bucket name, as in
        // "/menolia-test-status/service_status.json". The result is checked at once, so a document
        // that was not stored shows up here and not as a puzzling timeout in the check that reads
        // it.
        httplib::Client client(storage.baseURL());
        auto result = client.Put(path, body.dump(), "application/json");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
    }

    // Posts what the client listens for directly, so a test can play a logout without an account
    // or a login. It has an effect just while the client is started and observing.
    void postAccountStatus(std::uint64_t status) {
        foundation::NotificationCenter::defaultCenter().post(MNAccountStatusChangedNotification,
                                                             {{"accountStatus", status}});
    }

    // Members are destroyed in reverse order: the observer tokens go before the vector their
    // handlers write to, and the two servers go after both. The settings holder, declared first,
    // is destroyed last. Keep observers below posted when adding members.
    testsupport::MakerApiStandIn api;
    testsupport::StorageStandIn storage;
    std::vector<std::string> posted;
    std::vector<foundation::ObserverToken> observers;
};

// A second start() must not register again, or one logout would be handled twice; the observer
// counts of 1 show this. The table then takes the conditions one by one, through two starts within
// one period and a fresh start after a stop.
TEST_F(SocialServiceTest, StartRegistersOnceAndOnlyUnderItsConditions) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    social().start();
    social().start();
    EXPECT_TRUE(social().started());
    EXPECT_EQ(center.observerCount(MNAccountStatusChangedNotification), 1u);
    EXPECT_EQ(center.observerCount(MNServiceManagerDidUnblockGroupNotification), 1u);
    social().stop();
    EXPECT_FALSE(social().started());
    EXPECT_EQ(center.observerCount(MNAccountStatusChangedNotification), 0u);

    struct Condition {
        const char* name;
        std::function<void()> set;
        std::function<void()> undo;
    };
    // One of these is enough to keep the client from observing. The undo step puts back the
    // English locale, the visible tab or the standard mode, so the next entry is tested by itself
    // and not together with the one before.
    const std::vector<Condition> conditions = {
        {"a non-English locale", [] { foundation::Locale::setCurrentIdentifier("de_DE"); },
         [] { foundation::Locale::setCurrentIdentifier("en_US"); }},
        {"the community tab hidden", [] { foundation::UserDefaults::standard().setBool(HideSocialTabKey, true); },
         [] { foundation::UserDefaults::standard().setBool(HideSocialTabKey, false); }},
        {"companion mode", [] { MNApplicationConfiguration::setMode(MNApplicationModeCompanion); },
         [] { MNApplicationConfiguration::setMode(MNApplicationModeStandard); }},
    };
    for (const auto& condition : conditions) {
        SCOPED_TRACE(condition.name);
        condition.set();
        social().start();
        // started() and observing() part ways here: the client counts as started although it
        // registered nothing. That is why the next start() changes nothing even with the condition
        // gone.
        EXPECT_TRUE(social().started());
        EXPECT_FALSE(social().observing());
        condition.undo();
        social().start(); // same foreground period: still nothing
        EXPECT_FALSE(social().observing());
        // The stop ends the period, so the start after it looks at the conditions afresh and now
        // registers, again with a single observer.
        social().stop();
        social().start();
        EXPECT_TRUE(social().observing());
        EXPECT_EQ(center.observerCount(MNAccountStatusChangedNotification), 1u);
        social().stop();
    }
}

TEST_F(SocialServiceTest, StopDuringAFetchCancelsItAndPostsNothingMore) {
    community().setFault(kMine, CommunityApi::Fault::Held);
    social().start();
    social().fetchMyGroups();
    waitForRequests(kMine, 1);
    social().stop();
    // The reply is let go only after the stop, and settle() gives it time to do harm. If it were
    // still taken, the status would move on from loading and a second entry would follow "mine1".
    api.server().release();
    settle();
    // Stopping does not put the status back: it stays at loading, and no notification tells of the
    // cancelled fetch.
    EXPECT_EQ(social().myGroupsStatus(), MNGroupListStatusLoading);
    EXPECT_FALSE(social().myGroups());
    EXPECT_EQ(takePosted(), std::vector<std::string>{"mine1"});
}

TEST_F(SocialServiceTest, ALogoutClearsTheGroupsAndPremiumCategoriesButKeepsTheCategories) {
    // The braces build [{"group": {"id": 7}}]: a list entry wraps its object under a key. The id
    // is a number here but is looked up as the text "7" below.
    community().setReply("GET", kMine, json::array({{{"group", {{"id", 7}}}}}));
    community().setReply("GET", "api/v2/group_categories.json", json::array({{{"group_category", {{"id", 1}}}}}));
    social().start();
    social().fetchMyGroups();
    social().fetchGroupCategories();
    ASSERT_TRUE(waitFor([] { return social().myGroupsStatus() == 2 && social().groupCategoriesStatus() == 2; }));
    // Throws away the loading and loaded entries of both fetches. Their order depends on which
    // reply comes first, so they are of no use in the exact comparisons that follow.
    takePosted();

    // An account status that is still active must leave the groups alone, so this shows that the
    // clearing below comes from the logout and not from just any account notification.
    postAccountStatus(MNAccountStatusActive);
    EXPECT_TRUE(takePosted().empty());
    EXPECT_TRUE(social().hasJoinedGroupWithID("7"));

    postAccountStatus(MNAccountStatusLoggedOut);
    // The three resets are announced in this order, and also for the blocked groups and premium
    // categories, which were not fetched in this test. The plain categories post nothing, because
    // they keep their loaded list.
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"mine0", "blocked0", "premium0"}));
    EXPECT_FALSE(social().myGroups());
    EXPECT_FALSE(social().hasJoinedGroupWithID("7"));
    EXPECT_EQ(social().groupCategoriesStatus(), MNGroupListStatusLoaded);
    ASSERT_TRUE(social().groupCategories());
    EXPECT_EQ(social().groupCategories()->size(), 1u);
}

// A logout must not let a late reply bring back the previous user's groups.
TEST_F(SocialServiceTest, ALateReplyAfterALogoutBringsNothingBack) {
    community().setReply("GET", kMine, json::array({{{"group", {{"id", 7}}}}}));
    community().setFault(kMine, CommunityApi::Fault::Held);
    social().start();
    social().fetchMyGroups();
    waitForRequests(kMine, 1);
    // The request has reached the server, so the logout meets it in flight. The status falls from
    // 1 to 0 at once; the reply released next carries group 7 and would turn it to 2 if it were
    // still accepted.
    postAccountStatus(MNAccountStatusLoggedOut);
    api.server().release();
    settle();
    EXPECT_EQ(social().myGroupsStatus(), MNGroupListStatusNone);
    EXPECT_FALSE(social().myGroups());
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"mine1", "mine0", "blocked0", "premium0"}));
}

TEST_F(SocialServiceTest, ListRepliesEndLoadedOrFailed) {
    struct ReplyCase {
        const char* name;
        std::function<void()> setup;
        std::uint64_t status;
        // A failed list has no value at all, whereas an empty array loads as a list of size 0. The
        // optional keeps the two apart, which a plain count could not.
        std::optional<std::size_t> count;
    };
    const std::vector<ReplyCase> cases = {
        {"an object", [this] { community().setReply("GET", kMine, {{"group", {{"id", 1}}}}); }, 3, std::nullopt},
        {"not JSON", [this] { community().setFault(kMine, CommunityApi::Fault::MalformedJSON); }, 3, std::nullopt},
        {"status 500", [this] { community().setFault(kMine, CommunityApi::Fault::Status, 500); }, 3, std::nullopt},
        {"an empty array",
         [this] {
             // The status 500 from the case before is still set and has to be lifted, or the empty
             // array would not be sent. The case with two groups relies on this line too.
             community().setFault(kMine, CommunityApi::Fault::None);
             community().setReply("GET", kMine, json::array());
         },
         2, 0u},
        {"two groups",
         [this] { community().setReply("GET", kMine, json::array({{{"group", {{"id", 7}}}}, {{"group", {{"id", "07"}}}}})); },
         2, 2u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        social().fetchMyGroups();
        // From the second case on, the status still holds the 2 or 3 of the case before. The wait
        // works because the fetch goes to loading before it returns; the "mine1" expected below
        // confirms that step.
        ASSERT_TRUE(waitFor([] { return social().myGroupsStatus() >= 2; }));
        EXPECT_EQ(social().myGroupsStatus(), c.status);
        EXPECT_EQ(social().myGroups() ? std::optional<std::size_t>(social().myGroups()->size()) : std::nullopt, c.count);
        EXPECT_EQ(takePosted(), (std::vector<std::string>{"mine1", "mine" + std::to_string(c.status)}));
    }
    const auto last = community().lastRequest(kMine);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->query, "max_post_types_group=1");
    // The last case sent the number 7 and the text "07". Ids are compared as text, so both are
    // joined groups of their own.
    EXPECT_TRUE(social().hasJoinedGroupWithID("07"));
    social().clearGroups();
    community().setReply("GET", kMine, json::array({{{"group", {{"id", 7}}}}}));
    social().fetchMyGroups();
    ASSERT_TRUE(waitFor([] { return social().myGroupsStatus() == 2; }));
    // With just the number 7 in the list, "07" is no longer found although both have the same
    // numeric value. Comparing ids as numbers would break this.
    EXPECT_FALSE(social().hasJoinedGroupWithID("07"));
    EXPECT_TRUE(social().hasJoinedGroupWithID("7"));
}

TEST_F(SocialServiceTest, AGroupChangeFetchesMyGroupsThenBlockedGroups) {
    community().setReply("GET", kBlocked, json::array({{{"group", {{"id", 3}, {"name", "B"}}}}}));
    // My groups fail on purpose: the blocked groups must load all the same, so the second fetch
    // may not depend on the success of the first.
    community().setFault(kMine, CommunityApi::Fault::Status, 500);
    social().start();
    foundation::NotificationCenter::defaultCenter().post(MNServiceManagerDidJoinSymptomGroupNotification);
    EXPECT_TRUE(takePosted().empty()); // the fetches start from the main loop
    ASSERT_TRUE(waitFor([] { return social().myGroupsStatus() == 3 && social().blockedGroupsStatus() == 2; }));
    const auto notes = takePosted();
    // Both fetches post their loading entry first, in a fixed order. "mine3" and "blocked2" then
    // come in the order the replies arrive, so those two are counted but not checked by position.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0], "mine1");
    EXPECT_EQ(notes[1], "blocked1");
    EXPECT_TRUE(social().hasBlockedGroupWithID("3"));
    EXPECT_FALSE(social().hasJoinedGroupWithID("3"));
}

TEST_F(SocialServiceTest, ASecondFetchCancelsTheFirstAndOnlyItsReplyCounts) {
    community().setReply("GET", "api/v2/group_categories/premium.json", json::array({{{"group_category", {{"id", 1}}}}}));
    community().setFault("api/v2/group_categories/premium.json", CommunityApi::Fault::Held);
    social().fetchPremiumGroupCategories();
    waitForRequests("api/v2/group_categories/premium.json", 1);
    // Lifted after the first request has arrived and before the second is sent, so that the new
    // request is answered without being held.
    community().setFault("api/v2/group_categories/premium.json", CommunityApi::Fault::None);
    community().setReply("GET", "api/v2/group_categories/premium.json",
                         json::array({{{"group_category", {{"id", 2}, {"name", "P"}, {"premium", true}}}}}));
    social().fetchPremiumGroupCategories();
    ASSERT_TRUE(waitFor([] { return social().premiumGroupCategoriesStatus() == 2; }));
    // The first request is let go once the second has loaded. If its reply still counted, it would
    // add another entry after "premium2" or put a different category in place of id 2.
    api.server().release();
    settle();
    ASSERT_TRUE(social().premiumGroupCategories());
    ASSERT_EQ(social().premiumGroupCategories()->size(), 1u);
    EXPECT_EQ(social().premiumGroupCategories()->front().uniqueID, "2");
    EXPECT_TRUE(social().premiumGroupCategories()->front().isPremium);
    // Both fetches announce loading, the second one although the status was 1 already. The
    // cancelled one adds no failure, so no "premium3" appears.
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"premium1", "premium1", "premium2"}));
}

TEST_F(SocialServiceTest, TTCGroupsFillTheirAbsentPartsEmpty) {
    // An empty object is a valid reply: the list comes back empty and the default group comes back
    // without an id, and the success callback still runs.
    community().setReply("GET", "api/v2/groups/ttc_category_groups.json", json::object());
    std::optional<MNTTCGroups> received;
    social().fetchTTCGroupsOnCompletion([&](const MNTTCGroups& groups) { received = groups; }, nullptr);
    ASSERT_TRUE(waitFor([&] { return received.has_value(); }));
    EXPECT_TRUE(received->groups.empty());
    EXPECT_FALSE(received->defaultGroup.uniqueID);
    EXPECT_EQ(community().lastRequest("api/v2/groups/ttc_category_groups.json")->query, "max_post_types_group=1");

    community().setReply("GET", "api/v2/groups/ttc_category_groups.json",
                         {{"default_group", {{"group", {{"id", 1}}}}},
                          {"groups", json::array({{{"group", {{"id", 2}, {"name", "A"}}}}, {{"group", {{"id", 3}}}}})}});
    // Emptied first, or the wait would pass at once on the result of the earlier call.
    received.reset();
    social().fetchTTCGroupsOnCompletion([&](const MNTTCGroups& groups) { received = groups; }, nullptr);
    ASSERT_TRUE(waitFor([&] { return received.has_value(); }));
    EXPECT_EQ(received->defaultGroup.uniqueID, "1");
    ASSERT_EQ(received->groups.size(), 2u);
    EXPECT_EQ(received->groups[0].name, "A");
    EXPECT_EQ(received->groups[1].uniqueID, "3");

    std::optional<MNSymptomGroup> single;
    // The single group is asked for at a path of its own, ttc.json, as the fault set on it below
    // shows.
    social().fetchTTCGroupOnCompletion([&](const MNSymptomGroup& group) { single = group; }, nullptr);
    ASSERT_TRUE(waitFor([&] { return single.has_value(); }));
    EXPECT_EQ(single->uniqueID, "1");

    // Failures reach the caller unchanged.
    community().setFault("api/v2/groups/ttc.json", CommunityApi::Fault::Status, 403);
    std::optional<foundation::Error> error;
    social().fetchTTCGroupOnCompletion([](const MNSymptomGroup&) { ADD_FAILURE(); },
                                       [&](const foundation::Error& e) { error = e; });
    ASSERT_TRUE(waitFor([&] { return error.has_value(); }));
    // The HTTP status becomes the error's code under the web service's domain, so a caller can
    // tell a 403 from a failure of the connection.
    EXPECT_EQ(error->domain, MNWebServiceErrorDomain);
    EXPECT_EQ(error->code, 403);
}

TEST_F(SocialServiceTest, TheStatusCheckStoresTheDocumentAndAFailureLeavesZero) {
    social().checkServiceStatus();
    settle();
    EXPECT_EQ(social().serviceStatus(), 0u);
    // Nothing is stored yet, so this check fails. The single "status0" belongs to its beginning:
    // the successful check below posts the same entry before "status3". A failure itself adds
    // nothing.
    EXPECT_EQ(takePosted(), std::vector<std::string>{"status0"});

    storeObject("/menolia-test-status/service_status.json", {{"service_status", {{"status", 3}, {"message", "m"}}}});
    social().checkServiceStatus();
    ASSERT_TRUE(waitFor([] { return social().serviceStatus() == 3; }));
    EXPECT_EQ(social().serviceStatusMessage(), "m");
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"status0", "status3"}));
}

TEST_F(SocialServiceTest, OnlyANewerServiceVersionIsAnnounced) {
    // The documents below are chosen around this value, 1 being equal and 2 newer, so the test
    // stops here if the application's own version is different.
    ASSERT_EQ(device::ApplicationInfo::main().serviceVersion(), 1);
    const std::string document = "/menolia-test-social-service/service_desc_for_ios_varenta.json";
    storeObject(document, {{"social_service_description", {{"version", 1}}}});
    social().checkServiceVersionUpdate();
    settle();
    // Version 1 against version 1 is no update. The status stays 0, and the entry posted when the
    // check begins remains the only one.
    EXPECT_EQ(social().serviceVersionUpdateStatus(), 0u);
    EXPECT_EQ(takePosted(), std::vector<std::string>{"version0"});

    storeObject(document, {{"social_service_description", {{"version", 2}, {"note", "n"}}}});
    social().checkServiceVersionUpdate();
    // The 1 is a flag for an available update and not the version, which is 2 in this document.
    ASSERT_TRUE(waitFor([] { return social().serviceVersionUpdateStatus() == 1; }));
    ASSERT_TRUE(social().versionUpdateDescription());
    EXPECT_EQ(social().versionUpdateDescription()->value("note", ""), "n");
    EXPECT_EQ(takePosted(), (std::vector<std::string>{"version0", "version1"}));
}

TEST_F(SocialServiceTest, SettingsLiveInTheUserDefaults) {
    auto& defaults = foundation::UserDefaults::standard();
    EXPECT_FALSE(social().disabledAutoScrollForPostID("7"));
    social().disableAutoScrollForPostID(true, "7");
    // Posts and answers share one dictionary under one key. The prefix keeps them apart, so post 7
    // and answer 7 can have different settings.
    EXPECT_EQ(defaults.objectForKey("DisabledAutoScrollForPosts"), json({{"post:7", true}}));
    EXPECT_TRUE(social().disabledAutoScrollForPostID("7"));
    EXPECT_FALSE(social().disabledAutoScrollForAnswerID("7"));
    social().disableAutoScrollForAnswerID(true, "7");
    social().disableAutoScrollForPostID(false, "7");
    // Switching the setting back writes false and does not remove the entry. A reader must
    // therefore look at the value, not at whether the key exists.
    EXPECT_EQ(defaults.objectForKey("DisabledAutoScrollForPosts"), json({{"post:7", false}, {"answer:7", true}}));
    EXPECT_TRUE(social().disabledAutoScrollForAnswerID("7"));

    EXPECT_FALSE(social().hasShownGroupOnboardMessage());
    social().setHasShownGroupOnboardMessage(true);
    EXPECT_TRUE(defaults.boolForKey("hasShownGroupOnboardMessageKey"));
    EXPECT_TRUE(social().hasShownGroupOnboardMessage());
    EXPECT_FALSE(social().hasShownChatOnboardMessage());
    EXPECT_FALSE(social().hasShownFollowingOnboardMessage());
    EXPECT_EQ(social().bucket(), "menolia-test");
}

// Ids and dates come from replies: escaped, they cannot reach another endpoint.
TEST_F(SocialServiceTest, ValuesInPathsAreEscapedAndBadIdsSendNothing) {
    struct PathCase {
        std::vector<MNPathValue> values;
        std::optional<std::string> path;
    };
    const std::string format = "api/v2/groups/%@/join.json";
    // Escaping turns "a/b" into a%2Fb, one path segment. The ids "." and ".." hold no character
    // that escaping changes and would still act as steps in the path, so they are refused, as are
    // an empty id and the byte \xff, which is not valid UTF-8. The number of values must also
    // match the placeholders: none or two for a single %@ gives no path.
    const std::vector<PathCase> cases = {
        {{MNPathValue::id("a/b")}, "api/v2/groups/a%2Fb/join.json"},
        {{MNPathValue::id("1?x#y")}, "api/v2/groups/1%3Fx%23y/join.json"},
        {{MNPathValue::id("123")}, "api/v2/groups/123/join.json"},
        {{MNPathValue::id("..")}, std::nullopt},
        {{MNPathValue::id(".")}, std::nullopt},
        {{MNPathValue::id("")}, std::nullopt},
        {{MNPathValue::id("\xff")}, std::nullopt},
        {{}, std::nullopt},
        {{MNPathValue::id("1"), MNPathValue::id("2")}, std::nullopt},
    };
    for (const auto& c : cases) {
        foundation::Error error;
        const auto path = MNSocialRequest::pathWithFormat(format, c.values, &error);
        EXPECT_EQ(path, c.path) << (c.values.empty() ? "" : c.values[0].text);
        if (!c.path) {
            EXPECT_EQ(error.code, URLErrorBadURL);
        }
    }
    // In a query a plain "+" is commonly read as a space, which would spoil the time zone; it has
    // to go out as %2B. The %d placeholder takes its value from number().
    EXPECT_EQ(MNSocialRequest::pathWithFormat("api/v2/posts.json?max_date=%@&limit=%d",
                                              {MNPathValue::value("2014-05-12T18:23:45+02:00"), MNPathValue::number(20)}),
              "api/v2/posts.json?max_date=2014-05-12T18%3A23%3A45%2B02%3A00&limit=20");

    std::optional<foundation::Error> error;
    // A refused path still returns a task and reports through the failure callback, so callers
    // handle it like any other failed request.
    auto task = MNSocialRequest::send(MNSocialRequest::Method::POST, format, {MNPathValue::id("..")}, {},
                                      [](const json&) { ADD_FAILURE(); }, [&](const foundation::Error& e) { error = e; });
    ASSERT_TRUE(task);
    ASSERT_TRUE(waitFor([&] { return error.has_value(); }));
    EXPECT_EQ(error->domain, URLErrorDomain);
    EXPECT_EQ(error->code, URLErrorBadURL);
    // The refusal happens before anything is sent: the server has seen no request at all.
    EXPECT_TRUE(api.server().requests().empty());

    // A refused request that is cancelled reports nothing either.
    bool called = false;
    // Cancelling right after send() can work only because the refusal is reported later and not
    // from inside send(). A direct call would set called before cancel() is reached.
    MNSocialRequest::send(MNSocialRequest::Method::GET, format, {MNPathValue::id("")}, {}, nullptr,
                          [&](const foundation::Error&) { called = true; })
        ->cancel();
    settle(0.05);
    EXPECT_FALSE(called);
}

TEST_F(SocialServiceTest, RequestsCarryTheirFieldsAndTheSessionCookieAfterALogIn) {
    api.addAccount({"ann@example.com", "secret1"});
    community().setRequireSession(true);
    bool loggedIn = false;
    MNAccountService::sharedService().loginWithEmail(
        "ann@example.com", "secret1", [&](const MNUserInfo&) { loggedIn = true; }, nullptr, nullptr, nullptr);
    ASSERT_TRUE(waitFor([&] { return loggedIn; }, 15));

    social().fetchMyGroups();
    // Waits for either end, loaded or failed, so a failed fetch shows as a wrong status at once
    // and not as a timeout.
    ASSERT_TRUE(waitFor([] { return social().myGroupsStatus() >= 2; }));
    EXPECT_EQ(social().myGroupsStatus(), MNGroupListStatusLoaded);
    const auto mine = community().lastRequest(kMine);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->method, "GET");
    EXPECT_EQ(mine->query, "max_post_types_group=1");
    EXPECT_TRUE(mine->signedIn);
    EXPECT_NE(mine->cookie.find(testsupport::MakerApiStandIn::sessionCookie), std::string::npos);

    // The reply comes with status 201, so this also shows that success is not limited to 200.
    community().setReply("POST", "api/v2/groups/5/join.json", {{"group", {{"id", 5}}}}, 201);
    std::optional<json> reply;
    MNSocialRequest::send(MNSocialRequest::Method::POST, "api/v2/groups/%@/join.json", {MNPathValue::id("5")},
                          {{"note", "a b&c"}}, [&](const json& r) { reply = r; }, nullptr);
    ASSERT_TRUE(waitFor([&] { return reply.has_value(); }));
    EXPECT_EQ((*reply)["group"]["id"], 5);
    const auto join = community().lastRequest("api/v2/groups/5/join.json");
    ASSERT_TRUE(join);
    EXPECT_EQ(join->method, "POST");
    // The value holds a space and an ampersand. Sent unescaped, the "&" would end the field after
    // "a b"; arriving whole shows that fields are encoded.
    EXPECT_EQ(join->fields.at("note"), "a b&c");
    EXPECT_TRUE(join->signedIn);
    // The login used the shared account service, which the fixture's destructor does not stop, so
    // it is stopped here.
    MNAccountService::sharedService().stop();
}

} // namespace
