#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "online/AmazonKeyChainWrapper.h"
#include "platform/device/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "tests/online/AccountTestSupport.h"

namespace {
using accounttest::AccountTest;
using nlohmann::json;

struct Result {
    bool completed = false, failed = false;
    json value;
    std::optional<foundation::Error> error;
    bool done() const { return completed || failed; }
};

class AccountRequestsTest : public AccountTest {
protected:
    MNAccountService::Completion onDone(Result& r) {
        return [&r](const json& value) {
            r.completed = true;
            r.value = value;
        };
    }
    MNAccountService::Failure onFail(Result& r) {
        return [&r](const foundation::Error& error) {
            r.failed = true;
            r.error = error;
        };
    }
    MNAccountService::OptionalFailure onOptionalFail(Result& r) {
        return [&r](const std::optional<foundation::Error>& error) {
            r.failed = true;
            r.error = error;
        };
    }
    std::string appId() const { return device::ApplicationInfo::main().bundleIdentifier(); }
};

TEST_F(AccountRequestsTest, DevicesRegisterOnceAndDeregisterByTheirWholeNumberId) {
    EXPECT_EQ(MNAccountService::hexDeviceTokenStringForToken({0x0A, 0xFF}), "0aff");
    EXPECT_EQ(MNAccountService::hexDeviceTokenStringForToken({}), "");

    account().setDeviceToken({0x0A, 0xFF});
    api.addAccount({"ann@example.com", "secret1", 200, 7, {{"language", "en"}}});
    ASSERT_EQ(login().block, "success"); // registers under an English locale
    ASSERT_TRUE(waitFor([&] { return api.requestCount("api/v2/remote_devices.json") == 1; }));
    const auto post = api.server().lastRequest("/api/v2/remote_devices.json");
    EXPECT_EQ(post->body, "remote_device%5Btoken%5D=0aff&remote_device%5Boperating_system%5D=ios&remote_device%5Bapp_id%5D=" +
                              appId() + "&remote_device%5Benvironment%5D=0");
    ASSERT_TRUE(waitFor([&] { return account().currentUserInfo()->remoteDevices.size() == 1; }));
    account().registerRemoteDevice();
    settle();
    EXPECT_EQ(api.requestCount("api/v2/remote_devices.json"), 1u);

    // A record that already holds the registration sends nothing.
    ASSERT_EQ(login().block, "success");
    settle();
    EXPECT_EQ(api.requestCount("api/v2/remote_devices.json"), 1u);

    // Deregistration by id.
    auto user = *account().currentUserInfo();
    user.remoteDevices = json::array({{{"remote_device", {{"id", 7}, {"token", "0aff"}, {"operating_system", "ios"}, {"app_id", appId()}}}}});
    account().setCurrentUserInfo(user);
    Result r;
    account().deregisterRemoteDeviceOnCompletion(onDone(r), onOptionalFail(r));
    ASSERT_TRUE(waitFor([&] { return r.done(); }));
    const auto deleted = api.server().lastRequest("/api/v2/remote_devices/7.json");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->method, "DELETE");

    // An id that is no whole number is no registration: no DELETE, and it completes.
    user.remoteDevices = json::array({{{"remote_device", {{"id", "../../../users/remove"}, {"token", "0aff"}, {"operating_system", "ios"}, {"app_id", appId()}}}}});
    account().setCurrentUserInfo(user);
    const auto requestsBefore = api.server().requests().size();
    Result traversal;
    EXPECT_FALSE(account().deregisterRemoteDeviceOnCompletion(onDone(traversal), onOptionalFail(traversal)));
    EXPECT_TRUE(traversal.completed);
    settle();
    EXPECT_EQ(api.server().requests().size(), requestsBefore);
    EXPECT_EQ(api.requestCount("users/remove.json"), 0u);
}

TEST_F(AccountRequestsTest, DeregistrationAnswersAtOnceOutsideTheActiveStatus) {
    struct Case {
        std::uint64_t status;
        bool token;
        bool completes;
    } cases[] = {{5, true, false}, {3, true, true}, {4, true, true}, {2, false, true}, {5, false, true}};
    for (const auto& c : cases) {
        account().stop();
        account().setDeviceToken(c.token ? std::vector<std::uint8_t>{1} : std::vector<std::uint8_t>{});
        if (c.status == 5) {
            api.setFault("sessions.json", testsupport::MakerApiStandIn::Fault::Http500);
        } else if (c.status == 3) {
            api.addAccount({"ann@example.com", "secret1", 403});
        } else {
            api.setFault("sessions.json", testsupport::MakerApiStandIn::Fault::None);
            api.addAccount({"ann@example.com", "secret1", 200, 7, {{"language", "en"}}});
            if (c.status == 4) api.setReply("sessions.json", json{{"response", {{"status", 401}}}});
            account().setLastAccountStatus(2);
        }
        login();
        api.setReply("sessions.json", std::nullopt);
        api.setFault("sessions.json", testsupport::MakerApiStandIn::Fault::None);
        ASSERT_EQ(account().accountStatus(), c.status);
        Result r;
        EXPECT_FALSE(account().deregisterRemoteDeviceOnCompletion(onDone(r), onOptionalFail(r)));
        EXPECT_EQ(r.completed, c.completes) << c.status;
        EXPECT_EQ(r.failed, !c.completes) << c.status;
        EXPECT_FALSE(r.error);
    }
}

TEST_F(AccountRequestsTest, LogOutWipesTheCredentialsThenBroadcastsThenForgetsTheAccount) {
    for (const bool serverFails : {false, true}) {
        SCOPED_TRACE(serverFails);
        api.addAccount({"ann@example.com", "secret1", 200, 7, {{"language", "en"}, {"companion_status", 2}}});
        ASSERT_EQ(login().block, "success");
        ASSERT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeCompanion);
        AmazonKeyChainWrapper::storeCredentialsInKeyChain("AK", "SK", "ST", "1");
        AmazonKeyChainWrapper::registerDeviceId("uid", "key");
        api.setFault("logout.json", serverFails ? testsupport::MakerApiStandIn::Fault::Http500
                                                : testsupport::MakerApiStandIn::Fault::None);
        bool itemsGoneAtBroadcast = false, keysStillThere = false;
        auto watcher = foundation::NotificationCenter::defaultCenter().addObserver(
            MNAccountStatusChangedNotification, [&](const foundation::Notification& n) {
                if (!n.userInfo.json().value("didLogout", false)) return;
                itemsGoneAtBroadcast = true;
                for (const auto& item : {AmazonKeyChainWrapper::accessKeyItem(), AmazonKeyChainWrapper::secretKeyItem(),
                                         AmazonKeyChainWrapper::securityTokenItem(), AmazonKeyChainWrapper::expirationDateItem(),
                                         AmazonKeyChainWrapper::uidItem(), AmazonKeyChainWrapper::keyItem()})
                    itemsGoneAtBroadcast = itemsGoneAtBroadcast && !keychain::Keychain::shared().value(item);
                keysStillThere = !account().storedEmail().empty();
            });
        posts.clear();
        Result r;
        account().logoutOnCompletion(onDone(r), onFail(r));
        EXPECT_FALSE(r.done()); // the wipe runs on a worker first
        ASSERT_TRUE(waitFor([&] { return r.done(); }));
        EXPECT_EQ(r.failed, serverFails);
        EXPECT_TRUE(itemsGoneAtBroadcast);
        EXPECT_TRUE(keysStillThere);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0], (json{{"accountStatus", 0}, {"didLogout", true}}));
        EXPECT_EQ(account().accountStatus(), MNAccountStatusLoggedOut);
        EXPECT_EQ(account().lastAccountStatus(), MNAccountStatusLoggedOut);
        EXPECT_EQ(account().storedEmail(), "");
        EXPECT_EQ(account().storedPassword(), "");
        EXPECT_FALSE(account().loginToken());
        EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeStandard);
        EXPECT_EQ(api.requestCount("logout.json"), serverFails ? 2u : 1u);
    }
}

TEST_F(AccountRequestsTest, DeletionAndSignUp) {
    ASSERT_EQ(login().block, "success");
    api.setReply("users/remove.json", json{{"response", {{"status", 500}}}});
    Result failed;
    account().deleteAccountOnCompletion(onDone(failed), onFail(failed));
    ASSERT_TRUE(waitFor([&] { return failed.done(); }));
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(account().accountStatus(), MNAccountStatusActive);
    EXPECT_EQ(account().storedEmail(), "ann@example.com");
    EXPECT_TRUE(account().currentUserInfo());

    api.setReply("users/remove.json", std::nullopt);
    Result removed;
    posts.clear();
    account().deleteAccountOnCompletion(onDone(removed), onFail(removed));
    ASSERT_TRUE(waitFor([&] { return removed.done(); }));
    EXPECT_TRUE(removed.completed);
    EXPECT_EQ(posts, (std::vector<json>{{{"accountStatus", 0}}}));
    EXPECT_EQ(account().storedEmail(), "");
    EXPECT_FALSE(api.account("ann@example.com"));

    // Sign-up stores, schedules, completes, then logs in.
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(onlineBackupScheduleKey, true);
    Result signedUp;
    posts.clear();
    std::size_t postsAtCompletion = 99;
    account().signupWithEmail(
        "new@example.com", "secret2", {{"firstName", "Nia"}},
        [&](const json&) {
            signedUp.completed = true;
            postsAtCompletion = posts.size();
        },
        onFail(signedUp));
    ASSERT_TRUE(waitFor([&] { return signedUp.done(); }));
    EXPECT_TRUE(signedUp.completed);
    EXPECT_FALSE(defaults.boolForKey(onlineBackupScheduleKey));
    EXPECT_EQ(defaults.integerForKey(backupScheduleKey), 2);
    EXPECT_EQ(account().storedEmail(), "new@example.com");
    EXPECT_EQ(account().storedPassword(), "secret2");
    EXPECT_EQ(postsAtCompletion, 0u); // the log-in follows the completion
    ASSERT_TRUE(waitFor([] { return account().accountStatus() == MNAccountStatusActive; }));
    EXPECT_EQ(account().currentUserInfo()->firstName, "Nia");

    Result taken;
    account().signupWithEmail("new@example.com", "secret2", json::object(), onDone(taken), onFail(taken));
    ASSERT_TRUE(waitFor([&] { return taken.done(); }));
    ASSERT_TRUE(taken.failed);
    EXPECT_EQ(taken.error->domain, MNWebServiceErrorDomain);
    EXPECT_EQ(taken.error->code, 422);
    EXPECT_EQ(taken.error->userInfo.json(), (json{{"email", {"has already been taken"}}}));
}

TEST_F(AccountRequestsTest, RequestsUnderTheStatusRule) {
    ASSERT_EQ(login().block, "success");
    // A profile update without a sound status fails with 500 and leaves the record.
    api.setFault("users/me.json", testsupport::MakerApiStandIn::Fault::HtmlPage);
    bool updated = false;
    Result r;
    account().updateUserWithInfo({{"firstName", "Ann"}}, [&](const MNUserInfo&) { updated = true; }, onFail(r));
    ASSERT_TRUE(waitFor([&] { return r.done() || updated; }));
    EXPECT_FALSE(updated);
    EXPECT_EQ(r.error->code, 500);
    EXPECT_TRUE(account().currentUserInfo());

    api.setFault("users/me.json", testsupport::MakerApiStandIn::Fault::None);
    std::optional<MNUserInfo> user;
    account().updateUserWithInfo({{"firstName", "Ann"}, {"city", "Oslo"}}, [&](const MNUserInfo& u) { user = u; }, onFail(r));
    ASSERT_TRUE(waitFor([&] { return user.has_value(); }));
    EXPECT_EQ(user->displayName(), "Ann ");
    EXPECT_EQ(user->city, "Oslo");

    Result changed;
    account().changePassword("secret9", onDone(changed), onFail(changed));
    ASSERT_TRUE(waitFor([&] { return changed.done(); }));
    EXPECT_TRUE(changed.completed);
    EXPECT_EQ(account().storedPassword(), "secret9");
    Result tooShort;
    account().changePassword("x", onDone(tooShort), onFail(tooShort));
    ASSERT_TRUE(waitFor([&] { return tooShort.done(); }));
    EXPECT_EQ(tooShort.error->code, 422);
    EXPECT_EQ(tooShort.error->userInfo.json(), (json{{"password", {"is too short"}}}));
    EXPECT_EQ(account().storedPassword(), "secret9");

    Result subscribed;
    account().subscribeToEmailCampaignWithID(2, onDone(subscribed), onFail(subscribed));
    ASSERT_TRUE(waitFor([&] { return subscribed.done(); }));
    EXPECT_EQ(subscribed.value["email_campaign"]["subscribed"], true);
    Result lookup;
    account().lookupEmail("nobody@example.com", onDone(lookup), onFail(lookup));
    ASSERT_TRUE(waitFor([&] { return lookup.done(); }));
    EXPECT_EQ(lookup.value, true);
}

} // namespace
