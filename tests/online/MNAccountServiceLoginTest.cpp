#include <functional>

#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "tests/online/AccountTestSupport.h"

namespace {
using accounttest::AccountTest;
using Fault = testsupport::MakerApiStandIn::Fault;
using nlohmann::json;

// Builds a body whose status sits inside "response", apart from the HTTP status. The status is
// written last and replaces one passed in members.
json innerReply(int status, json members = json::object()) {
    members["status"] = status;
    return {{"response", members}};
}

TEST_F(AccountTest, EveryLogInReplyEndsInItsStatusAndBlock) {
    // Each row gives the last status before the log in, then the status and last status expected
    // after it. "inner 418" starts from 2 and ends at 5 with the last status still 2: a failure
    // leaves it alone, while a success, an inactive or an invalid account overwrites it.
    struct Case {
        const char* name;
        std::function<void(testsupport::MakerApiStandIn&)> setUp;
        std::uint64_t lastBefore, status, last;
        const char* block;
        // For an invalid account, 1 marks the wrong password and 0 the other refusals. For a
        // failure it is the inner or HTTP status, 500 for a reply of the wrong shape, or -1 where
        // the code is not checked.
        long code; // of the error, when there is one
    } cases[] = {
        {"inner 200", [](auto&) {}, 0, 2, 2, "success", 0},
        {"403", [](auto& api) { api.addAccount({"ann@example.com", "secret1", 403, 5}); }, 0, 3, 3, "inactive", 0},
        {"401 after 0", [](auto& api) { api.setReply("sessions.json", innerReply(401)); }, 0, 0, 0, "invalid", 0},
        {"401 after 3", [](auto& api) { api.setReply("sessions.json", innerReply(401)); }, 3, 4, 4, "invalid", 0},
        {"401 after 7", [](auto& api) { api.setReply("sessions.json", innerReply(401)); }, 7, 4, 4, "invalid", 0},
        {"Invalid Email", [](auto& api) { api.setReply("sessions.json", innerReply(401, {{"error_message", "Invalid Email"}})); }, 2, 4, 4, "invalid", 0},
        {"invalid email", [](auto& api) { api.setReply("sessions.json", innerReply(401, {{"error_message", "invalid email"}})); }, 2, 4, 4, "invalid", 0},
        {"wrong password", [](auto& api) { api.setReply("sessions.json", innerReply(401, {{"error_message", "Invalid Password"}})); }, 2, 4, 4, "invalid", 1},
        {"inner 418", [](auto& api) { api.setReply("sessions.json", innerReply(418)); }, 2, 5, 2, "failure", 418},
        {"HTTP 401", [](auto& api) { api.setFault("sessions.json", Fault::Http401); }, 3, 5, 3, "failure", 401},
        {"HTTP 500", [](auto& api) { api.setFault("sessions.json", Fault::Http500); }, 2, 5, 2, "failure", 500},
        {"bad JSON", [](auto& api) { api.setFault("sessions.json", Fault::MalformedJSON); }, 0, 5, 0, "failure", -1},
        {"HTML 200", [](auto& api) { api.setFault("sessions.json", Fault::HtmlPage); }, 4, 5, 4, "failure", 500},
        {"cut body", [](auto& api) { api.setFault("sessions.json", Fault::CutShort); }, 2, 5, 2, "failure", -1},
        {"no status", [](auto& api) { api.setReply("sessions.json", json{{"response", {{"token", "t"}}}}); }, 0, 5, 0, "failure", 500},
        {"text status", [](auto& api) { api.setReply("sessions.json", json{{"response", {{"status", "OK"}}}}); }, 0, 5, 0, "failure", 500},
        {"no response", [](auto& api) { api.setReply("sessions.json", json{{"status", 200}}); }, 0, 5, 0, "failure", 500},
        {"digit text", [](auto& api) { api.setReply("sessions.json", json{{"response", {{"status", "200"}, {"token", "t"}}}}); }, 0, 2, 2, "success", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the reply, the fault and the account of the row before; setUp has to come after
        // this, or its changes would be wiped.
        api.setReply("sessions.json", std::nullopt);
        api.setFault("sessions.json", Fault::None);
        api.addAccount({"ann@example.com", "secret1"});
        c.setUp(api);
        account().setLastAccountStatus(c.lastBefore);
        posts.clear();
        const auto outcome = login();
        EXPECT_EQ(outcome.block, c.block);
        EXPECT_EQ(account().accountStatus(), c.status);
        EXPECT_EQ(account().lastAccountStatus(), c.last);
        // Exactly two broadcasts: 1 when the log in begins, then the final status.
        EXPECT_EQ(postedStatuses(), (std::vector<std::uint64_t>{1, c.status}));
        // Wrapped in a string because comparing two char pointers would compare addresses, not
        // text.
        if (std::string(c.block) == "failure") {
            ASSERT_TRUE(outcome.error);
            if (c.code >= 0) {
                EXPECT_EQ(outcome.error->code, c.code);
            }
            EXPECT_FALSE(account().currentUserInfo());
        }
        if (std::string(c.block) == "invalid") {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain, MNWebServiceErrorDomain);
            EXPECT_EQ(outcome.error->code, c.code);
            EXPECT_EQ(account().invalidAccountType(), static_cast<std::uint64_t>(c.code));
            // The flag records that the account was inactive, status 3, before it was refused. It
            // is reset by hand so that the next row does not inherit it.
            EXPECT_EQ(account().wasInactiveBeforeInvalid(), c.lastBefore == 3);
            account().setWasInactiveBeforeInvalid(false);
        }
        if (std::string(c.block) == "inactive") {
            EXPECT_EQ(account().daysLeftBeforeExpiry(), 5);
        }
        if (std::string(c.block) == "success") {
            EXPECT_TRUE(account().currentUserInfo());
            EXPECT_TRUE(posts.back().contains("loginToken"));
            EXPECT_EQ(posts.back()["canModerate"], false);
        }
    }
}

TEST_F(AccountTest, ASuccessfulLogInBroadcastsTokenAndModeratorRight) {
    // The server sends the right as the number 1, and the broadcast must carry it as the boolean
    // true.
    api.addAccount({"ann@example.com", "secret1", 200, 7, {{"first_name", "Ann"}, {"language", "en"}},
                    {{"can_moderate", 1}}});
    const auto outcome = login();
    ASSERT_EQ(outcome.block, "success");
    EXPECT_EQ(outcome.user->firstName, "Ann");
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back()["accountStatus"], 2);
    EXPECT_EQ(posts.back()["canModerate"], true);
    EXPECT_EQ(posts.back()["loginToken"], *account().loginToken());
    EXPECT_TRUE(account().canModerate());

    // A reply without a token: the broadcast has no "loginToken", and none is kept.
    api.setReply("sessions.json", innerReply(200, {{"language", "en"}}));
    ASSERT_EQ(login().block, "success");
    EXPECT_FALSE(posts.back().contains("loginToken"));
    // The first log in stored a token, so this shows that the old one is dropped and not kept
    // beside the new session.
    EXPECT_FALSE(account().loginToken());
}

TEST_F(AccountTest, AStoppedServerOrAHeldReplyPastTheLimitFailsWithTheLastStatusKept) {
    account().setLastAccountStatus(MNAccountStatusActive);
    api.setFault("sessions.json", Fault::Held);
    auto limits = MNWebService::sharedService().limits();
    // Shortened so that the held reply runs into the limit quickly.
    limits.dataTimeout = 1;
    MNWebService::sharedService().setLimits(limits);
    auto held = login();
    EXPECT_EQ(held.block, "failure");
    EXPECT_EQ(account().accountStatus(), MNAccountStatusLoginFailed);
    EXPECT_EQ(account().lastAccountStatus(), MNAccountStatusActive);
    // Lets the held request go before the second half of the test, which no longer uses this
    // server.
    api.server().release();

    // Nothing listens at the address any more.
    std::string closed;
    {
        // Takes a port and gives it up at the end of the block, which leaves an address where
        // connections are refused.
        testsupport::LocalHttpServer gone;
        closed = gone.baseURL();
    }
    auto configuration = MNServiceConfiguration::testConfiguration();
    configuration->setHost(closed);
    MNWebService::sharedService().setConfiguration(configuration);
    EXPECT_EQ(login().block, "failure");
    EXPECT_EQ(account().accountStatus(), MNAccountStatusLoginFailed);
    EXPECT_EQ(account().lastAccountStatus(), MNAccountStatusActive);
}

TEST_F(AccountTest, ACaptivePortalPageStoresNothing) {
    api.setFault("sessions.json", Fault::HtmlPage);
    // A last status other than the one a success would store, so that a wrong overwrite would
    // show.
    account().setLastAccountStatus(MNAccountStatusLoggedOut);
    EXPECT_EQ(login().block, "failure");
    EXPECT_EQ(account().accountStatus(), MNAccountStatusLoginFailed);
    EXPECT_EQ(account().lastAccountStatus(), MNAccountStatusLoggedOut);
    EXPECT_EQ(account().storedEmail(), "");
    EXPECT_EQ(account().storedPassword(), "");
    EXPECT_FALSE(account().loginToken());
    EXPECT_FALSE(account().currentUserInfo());
}

TEST_F(AccountTest, StartAndStop) {
    auto& defaults = foundation::UserDefaults::standard();
    // An e-mail with an empty password is no account.
    defaults.setString(onlineBackupEmailKey, "ann@example.com");
    defaults.setString(onlineBackupPasswordKey, "");
    account().start();
    EXPECT_EQ(account().accountStatus(), MNAccountStatusLoggedOut);
    EXPECT_EQ(account().lastAccountStatus(), MNAccountStatusLoggedOut);
    EXPECT_EQ(postedStatuses(), (std::vector<std::uint64_t>{0}));
    // A second start changes nothing; stop posts nothing.
    account().start();
    account().stop();
    EXPECT_EQ(account().accountStatus(), MNAccountStatusNotStarted);
    // Still the one broadcast from the first start, so neither the repeated start nor the stop
    // added to it.
    EXPECT_EQ(posts.size(), 1u);

    // The address is still in the defaults, so with this password the account is complete. Being
    // offline is then the reason why no log in begins, and the last status stays as it was.
    keychain::Keychain::shared().store({{onlineBackupPasswordKey, "secret1"}});
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::NotReachable);
    posts.clear();
    account().start();
    EXPECT_EQ(account().accountStatus(), MNAccountStatusOfflineAtStart);
    EXPECT_EQ(account().lastAccountStatus(), MNAccountStatusLoggedOut);
    EXPECT_EQ(postedStatuses(), (std::vector<std::uint64_t>{6}));
    account().stop();
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);

    // Another locale in standard mode: 7, nothing posted, nothing sent.
    foundation::Locale::setCurrentIdentifier("de_DE");
    posts.clear();
    account().start();
    // Gives a request that must not be sent the time to show up before the count is checked.
    settle();
    EXPECT_EQ(account().accountStatus(), MNAccountStatusNotStarted);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(api.requestCount("sessions.json"), 0u);
    account().stop();

    // In companion mode it logs in.
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    api.addAccount({"ann@example.com", "secret1", 200, 7, {{"language", "de"}, {"companion_status", 2}}});
    account().start();
    // start() returns while the log in is still running, which gives the extra login() call below
    // something to collide with.
    EXPECT_EQ(account().accountStatus(), MNAccountStatusLoggingIn);
    // login while logging in sends nothing more.
    account().login();
    ASSERT_TRUE(waitFor([] { return account().accountStatus() == MNAccountStatusActive; }));
    EXPECT_EQ(api.requestCount("sessions.json"), 1u);
    account().stop();
    EXPECT_EQ(postedStatuses(), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(AccountTest, AfterASuccessfulLogIn) {
    auto& defaults = foundation::UserDefaults::standard();
    // The e-mail backup schedule becomes "never" only after 0 or 3.
    for (const auto& [last, expected] : std::vector<std::pair<std::uint64_t, long>>{{0, 2}, {3, 2}, {2, 1}, {4, 1}}) {
        defaults.setInteger(backupScheduleKey, 1);
        account().setLastAccountStatus(last);
        api.addAccount({"ann@example.com", "secret1", 200, 7, {{"language", "en"}}});
        ASSERT_EQ(login().block, "success");
        EXPECT_EQ(defaults.integerForKey(backupScheduleKey), expected) << last;
    }
    // These records carried a language, so none of the four log ins had one to send.
    EXPECT_EQ(api.requestCount("users/me.json"), 0u);

    // A record without a language sends it once.
    defaults.setObject(AppleLanguagesKey, json::array({"de-DE", "en"}));
    api.addAccount({"ann@example.com", "secret1"});
    ASSERT_EQ(login().block, "success");
    ASSERT_TRUE(waitFor([&] { return api.requestCount("users/me.json") == 1; }));
    // Waits on after the first request so that a second one would be counted too.
    settle();
    EXPECT_EQ(api.requestCount("users/me.json"), 1u);
    const auto put = api.server().lastRequest("/users/me.json");
    EXPECT_EQ(put->method, "PUT");
    // The brackets of user[language] are percent-encoded, and "de-DE", the first preferred
    // language, is cut to "de".
    EXPECT_EQ(put->body, "user%5Blanguage%5D=de");

    // The partner link and the application mode.
    struct Case {
        json profile, companion;
        long mode;
        std::optional<std::string> name;
    } cases[] = {
        {{{"companion_status", 2}}, {{"email", "bo@example.com"}, {"companion_name", "Bo"}}, 1, "Bo"},
        {{{"companion_status", 0}}, {{"email", "cy@example.com"}, {"companion_name", "Cy"}}, 2, "Cy"},
        {{{"companion_status", 1}}, {{"email", "di@example.com"}, {"companion_name", "Di"}}, 0, "Di"},
        // A disabled link keeps the stored names.
        {{{"companion_status", 0}, {"companion_disabled", true}}, {{"email", "ed@example.com"}, {"companion_name", "Ed"}}, 2, "Di"},
        {{{"companion_status", 0}}, json::object(), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        json profile = c.profile;
        // Added to each profile so that no language request mixes in.
        profile["language"] = "en";
        api.addAccount({"ann@example.com", "secret1", 200, 7, profile, {{"companion_info", c.companion}}});
        ASSERT_EQ(login().block, "success");
        EXPECT_EQ(MNApplicationConfiguration::mode(), c.mode) << c.profile;
        EXPECT_EQ(account().companionName(), c.name) << c.profile;
    }
    EXPECT_EQ(account().companionEmail(), std::nullopt);
}

TEST_F(AccountTest, Secrets) {
    // A password an older version left in the defaults file moves to the keychain.
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString(onlineBackupEmailKey, "ann@example.com");
    defaults.setString(onlineBackupPasswordKey, "secret1");
    // Writes the password to the file, as the test needs it there before the start. The second
    // call, after the log in, brings the file up to date before it is read.
    defaults.synchronize();
    analytics::AnalyticsClient::first().reset();
    account().start();
    ASSERT_TRUE(waitFor([] { return account().accountStatus() == MNAccountStatusActive; }));
    defaults.synchronize();
    const std::string file = *foundation::readFile(defaults.file());
    // The address does stay in the file. Finding it shows that the file was really written, which
    // gives the searches for the password and the token their meaning.
    EXPECT_NE(file.find("ann@example.com"), std::string::npos);
    EXPECT_EQ(file.find("secret1"), std::string::npos);
    const auto token = account().loginToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(file.find(*token), std::string::npos);
    EXPECT_EQ(keychain::Keychain::shared().value(onlineBackupPasswordKey), "secret1");
    EXPECT_EQ(analytics::AnalyticsClient::first().events(), (std::vector<std::string>{"login_user"}));
    for (const auto& call : analytics::AnalyticsClient::first().calls()) {
        EXPECT_EQ(call.find("secret1"), std::string::npos);
        EXPECT_EQ(call.find("ann@"), std::string::npos);
    }

    bool done = false;
    // Both callbacks end the wait, because what is checked is the keychain and not how the request
    // went.
    account().logoutOnCompletion([&](const json&) { done = true; }, [&](const foundation::Error&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    const auto items = json::parse(*foundation::readFile(keychain::Keychain::file()));
    // A missing "items" entry counts as empty, so the check holds whether the keychain file drops
    // the entry or leaves it blank.
    EXPECT_TRUE(items.value("items", json::object()).empty()) << items.dump();
}

} // namespace
