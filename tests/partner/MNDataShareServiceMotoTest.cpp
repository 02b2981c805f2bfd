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
        const auto expiry = static_cast<long long>(foundation::Date::now().timeIntervalSince1970()) + 86400;
        tokens.setCredentials({sts.accessKey, sts.secretKey, sts.securityToken, std::to_string(expiry * 1000)});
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
    const std::string path = "/" + moto->bucket() + "/users/" + userID() + "/companion_data/" + names[0] + ".xml";

    sigv4::Request request;
    request.host = moto->host();
    request.path = path;
    request.payloadHash = sigv4::hexSHA256("");
    auto signedRead = testsupport::sendHttp("GET", moto->baseURL() + sigv4::encodePath(path),
                                            sigv4::sign(request, moto->credentials(), moto->region(),
                                                        foundation::Date::now()));
    ASSERT_EQ(signedRead.status, 200) << signedRead.body;
    EXPECT_EQ(signedRead.headers["content-type"], "application/xml");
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

} // namespace
