#include "model/RegisteredDefaults.h"
#include "online/AmazonKeyChainWrapper.h"
#include "online/SigV4Signer.h"
#include "tests/partner/DataShareTestSupport.h"
#include "tests/support/MotoServer.h"

namespace {

// The partner copy against a storage peer that checks every signature and token.
class DataShareMotoTest : public datasharetest::DataShareTest {
protected:
    void SetUp() override {
        std::string problem;
        moto = testsupport::MotoServer::shared(problem);
        ASSERT_NE(moto, nullptr) << problem;
        const auto& sts = moto->credentials();
        // The tokens handed to the app are the server's own credentials, so requests signed with
        // them verify there.
        tokens.handOutForADay(sts.accessKey, sts.secretKey, sts.securityToken);
        configure(moto->baseURL() + "/", moto->bucket(), moto->region());
    }
    testsupport::MotoServer* moto = nullptr;
};

TEST_F(DataShareMotoTest, TheCopyIsStoredPrivatelyUnderTheUsersFolder) {
    signIn();
    service().setUploadDataRequestCount(1);
    auto o = upload();
    ASSERT_EQ(o.blocks, std::vector<std::string>{"completion"});
    const auto names = storedCopies();
    ASSERT_EQ(names.size(), 1u);
    // The key leaves out the bucket, as signedGet expects. The unsigned request is addressed by
    // path and needs the bucket in front.
    const std::string key = "users/" + userID() + "/companion_data/" + names[0] + ".xml";
    const std::string path = "/" + moto->bucket() + "/" + key;

    auto signedRead = moto->signedGet(key);
    ASSERT_EQ(signedRead.status, 200) << signedRead.body;
    EXPECT_EQ(signedRead.headers["content-type"], "application/xml");
    // The size registered with the API must be the byte count of the stored object.
    EXPECT_EQ(api.companionDataItems("sharer@example.com")[0]["file_size"], signedRead.body.size());
    EXPECT_NE(signedRead.body.find("<companion_data"), std::string::npos);
    // Never public-read.
    auto unsignedRead = testsupport::sendHttp("GET", moto->baseURL() + sigv4::encodePath(path), {});
    EXPECT_EQ(unsignedRead.status, 403);
}

// Stored storage credentials that the peer refuses: the upload fails with its sharing alert,
// nothing is registered, and the pending count stays for the next try.
TEST_F(DataShareMotoTest, AWrongStoredSecretFailsTheUploadAndKeepsTheCount) {
    using KC = AmazonKeyChainWrapper;
    signIn();
    ASSERT_TRUE(AmazonClientManager::s3());
    // One added character spoils the signature while the access key and token stay right. The
    // clients are set up again afterwards, and 0 means the value was stored.
    ASSERT_EQ(KC::storeValueInKeyChain(moto->credentials().secretKey + "x", KC::secretKeyItem()), 0);
    AmazonClientManager::initClients();
    ui::AlertBox::dismissAllForTests();
    service().setUploadDataRequestCount(4);
    auto o = upload();
    EXPECT_EQ(o.blocks, std::vector<std::string>{"failure"});
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->domain, CompanionErrorDomain);
    EXPECT_EQ(o.error->code, -1);
    EXPECT_EQ(alertText(), "Error|There was a problem sharing your data. (-1)");
    EXPECT_FALSE(uploader().isUploading());
    EXPECT_EQ(service().uploadDataRequestCount(), 4);
    EXPECT_TRUE(storedCopies().empty());
    EXPECT_FALSE(temporaryFilesLeft());
}

// Both ends in one test, each on its own data folder: the sharing installation uploads its
// partner copy to the signature-checking peer; the bytes read back are what the companion
// downloads, and its restore shows the partner's periods and weights in place of its own data.
TEST_F(DataShareMotoTest, TheCompanionRestoresWhatTheSharerStored) {
    signIn();
    service().setUploadDataRequestCount(1);
    ASSERT_EQ(upload().blocks, std::vector<std::string>{"completion"});
    const auto names = storedCopies();
    ASSERT_EQ(names.size(), 1u);
    // The signer gets the path unencoded while the URL carries the encoded form. The payload hash
    // covers the request body, and a GET has none.
    sigv4::Request request;
    request.host = moto->host();
    request.path = "/" + moto->bucket() + "/users/" + userID() + "/companion_data/" + names[0] + ".xml";
    request.payloadHash = sigv4::hexSHA256("");
    const auto stored = testsupport::sendHttp("GET", moto->baseURL() + sigv4::encodePath(request.path),
                                              sigv4::sign(request, moto->credentials(), moto->region(),
                                                          foundation::Date::now()));
    ASSERT_EQ(stored.status, 200);
    // Taken now, because after the switch below count() reads the companion's store.
    const auto sharerPeriods = count("periods");

    // The companion's installation: another data folder, its own store with its own data.
    service().resetForTesting();
    // The service and the account are stopped before the store and folder they work with are
    // exchanged.
    account().stop();
    account().clearAllAccountInfo();
    const auto sharerFolder = foundation::Folders::data();
    testsupport::TempFolder companionFolder;
    MNDataStore::resetForTesting();
    foundation::Folders::setDataFolder(companionFolder.path());
    foundation::UserDefaults::standard().reset();
    foundation::UserDefaults::standard().setFile(companionFolder.path() / "defaults.json");
    RegisterDefaultSettings();
    AmazonClientManager::resetForTesting();
    openStore();
    // These two rows mark the companion's own data. The checks at the end look for the date
    // 20180310 and for a remark, and neither may survive the restore.
    ASSERT_TRUE(live().executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, 20180310, 0)"));
    ASSERT_TRUE(live().executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, remark) values (20180312, 'own')"));

    api.addAccount({"viewer@example.com",
                    "viewer1",
                    200,
                    7,
                    {{"companion_status", 2}},
                    {{"companion_info", {{"email", "sharer@example.com"}, {"companion_name", "Sher"}, {"status", 2}}}}});
    api.setLatestCompanionData(names[0], stored.body);
    int restored = 0;
    // Observed before the login, so that a restore started by it cannot be missed.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCompanionRestoredDataNotification, [&](const foundation::Notification&) { ++restored; });
    service().start();
    bool done = false;
    // All four outcomes end the wait. The mode check after it tells whether the login led where it
    // should.
    account().loginWithEmail(
        "viewer@example.com", "viewer1", [&](const MNUserInfo&) { done = true; },
        [&](const foundation::Error&) { done = true; }, [&] { done = true; },
        [&](const foundation::Error&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeCompanion);
    // Activation backs the own data up to the peer, then restores the partner's copy.
    ASSERT_TRUE(waitFor([&] { return restored > 0; }, 30)) << alertText();
    EXPECT_EQ(api.backups("viewer@example.com").size(), 1u);
    EXPECT_EQ(service().lastSharedDataRestoredName(), names[0]);
    EXPECT_EQ(count("periods"), sharerPeriods);
    EXPECT_EQ(scalar(live(), "SELECT count(*) FROM periods WHERE yyyymmdd = 20180310"), "0");
    EXPECT_GT(std::stoll(scalar(live(), "SELECT count(*) FROM ptnotes2 WHERE weight > 0")), 0);
    EXPECT_EQ(scalar(live(), "SELECT count(*) FROM ptnotes2 WHERE ifnull(remark, '') != ''"), "0");
    EXPECT_EQ(scalar(live(), "SELECT count(*) FROM ptnotes2 WHERE intimate != 0"), "0");

    service().resetForTesting();
    account().stop();
    MNDataStore::resetForTesting();
    // The folder is pointed back while companionFolder still exists, and the defaults follow, so
    // whatever runs after this body finds the sharer's installation again.
    foundation::Folders::setDataFolder(sharerFolder);
    foundation::UserDefaults::standard().reset();
    foundation::UserDefaults::standard().setFile(sharerFolder / "defaults.json");
}

} // namespace
