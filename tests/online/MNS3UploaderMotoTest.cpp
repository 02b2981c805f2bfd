#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "online/AmazonClientManager.h"
#include "online/AmazonKeyChainWrapper.h"
#include "online/MNS3Uploader.h"
#include "online/MNWebService.h"
#include "online/SigV4Signer.h"
#include "tests/support/MotoServer.h"
#include "tests/support/StorageSetup.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {

using KC = AmazonKeyChainWrapper;

// Keeps the outcomes in arrival order, so that comparing the whole list also catches a second or a
// wrong report. Clearing the list leaves the last error in place.
class MotoRecorder : public MNS3UploaderDelegate {
public:
    void s3UploaderDidFinish(MNS3Uploader&) override { reports.emplace_back("finished"); }
    void s3UploaderDidFailWithError(MNS3Uploader&, const std::optional<foundation::Error>& e) override {
        error = e;
        reports.emplace_back("failed");
    }
    void s3UploaderDidFailWithTimeIssue(MNS3Uploader&) override { reports.emplace_back("time issue"); }

    std::vector<std::string> reports;
    std::optional<foundation::Error> error;
};

// The whole road against a real storage peer that checks signatures and tokens: a fresh
// keychain, the token-vending stand-in handing out moto's STS credentials, the uploader's put.
class MNS3UploaderMotoTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    // When no server can be had, the assertion leaves SetUp with the reason in the message.
    // GoogleTest then skips the test body but still runs TearDown, which therefore must not touch
    // moto.
    void SetUp() override {
        std::string problem;
        moto = testsupport::MotoServer::shared(problem);
        ASSERT_NE(moto, nullptr) << problem;
        testsupport::useMotoStorage(*moto, tokens);
        uploader.setDelegate(&recorder);
    }
    // The upload is cancelled first, while the configuration and the client it works with are
    // still there.
    void TearDown() override {
        uploader.cancel();
        MNWebService::sharedService().setConfiguration(nullptr);
        AmazonClientManager::resetForTesting();
    }

    // The count is the total since the list was last cleared, not the number of new reports. The
    // loop has to run here because the reports are delivered while it is being run.
    bool waitForReport(std::size_t count = 1) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            runLoop();
            if (recorder.reports.size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A GET signed by our signer with moto's own credentials.
    testsupport::HttpExchange read(const std::string& key) {
        sigv4::Request request;
        request.host = moto->host();
        // The bucket is the first part of the path rather than of the host name. The signer gets
        // the plain path, while the URL below carries its encoded form.
        request.path = "/" + moto->bucket() + "/" + key;
        request.payloadHash = sigv4::hexSHA256("");
        sigv4::HeaderList headers = sigv4::sign(request, moto->credentials(), moto->region(), foundation::Date::now());
        return testsupport::sendHttp("GET", moto->baseURL() + sigv4::encodePath(request.path), headers);
    }

    testsupport::MotoServer* moto = nullptr;
    testsupport::TokenVendingStandIn tokens;
    // Declared before the uploader, so it is destroyed after it and the delegate pointer stays
    // valid for the uploader's whole life.
    MotoRecorder recorder;
    MNS3Uploader uploader;
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<backup version=\"1\"><day/></backup>\n";
};

TEST_F(MNS3UploaderMotoTest, AnUploadWithFreshCredentialsReadsBackTheSame) {
    const std::string key = "users/42/backups/6F9619FF-8B86-D011-B42D-00C04FC964FF.xml";
    uploader.upload(document, "application/xml", false, key);
    ASSERT_TRUE(waitForReport());
    ASSERT_EQ(recorder.reports, std::vector<std::string>{"finished"})
        << (recorder.error ? recorder.error->userInfo.json().dump() : std::string());
    // One registration and one token request show that nothing was stored beforehand and that the
    // put used the set just fetched.
    EXPECT_EQ(tokens.requestCount("/registerdevice"), 1u);
    EXPECT_EQ(tokens.requestCount("/gettoken"), 1u);
    EXPECT_EQ(KC::getValueFromKeyChain(KC::accessKeyItem()), moto->credentials().accessKey);

    auto back = read(key);
    ASSERT_EQ(back.status, 200) << back.body;
    EXPECT_EQ(back.body, document);
    EXPECT_EQ(back.headers["content-type"], "application/xml");
}

TEST_F(MNS3UploaderMotoTest, AWrongStoredSecretOrTokenIsRefusedWithItsCode) {
    const auto& sts = moto->credentials();
    // Each case has its own uuid, so the 404 expected below concerns an object no other case could
    // have written. The token case replaces the first 22 characters by 22 others, which keeps the
    // length; substr would throw on a shorter token.
    struct Case {
        std::string item, value, code, uuid;
    } cases[] = {
        {KC::secretKeyItem(), sts.secretKey + "x", "SignatureDoesNotMatch", "0B1C2D3E-0000-4000-8000-000000000001"},
        {KC::securityTokenItem(), "IQoJb3JpZ2luX2VjEOther" + sts.securityToken.substr(22), "InvalidToken",
         "0B1C2D3E-0000-4000-8000-000000000002"},
    };
    for (const auto& c : cases) {
        // A good set must be in the keychain before one item of it is overwritten, or the refusal
        // would not be about that item. Running initClients after the change makes the client work
        // with the altered value.
        ASSERT_TRUE(AmazonClientManager::s3());
        ASSERT_EQ(KC::storeValueInKeyChain(c.value, c.item), 0);
        AmazonClientManager::initClients();
        recorder.reports.clear();
        const std::string key = "users/42/backups/" + c.uuid + ".xml";
        uploader.upload(document, "application/xml", false, key);
        ASSERT_TRUE(waitForReport()) << c.code;
        EXPECT_EQ(recorder.reports, std::vector<std::string>{"failed"}) << c.code;
        ASSERT_TRUE(recorder.error) << c.code;
        EXPECT_EQ(recorder.error->domain, StorageErrorDomain);
        EXPECT_EQ(recorder.error->userInfo.json().value("errorCode", ""), c.code);
        EXPECT_EQ(read(key).status, 404) << c.code;
        // Both the stored values and the client go, so that the next case starts from a whole new
        // set instead of the spoilt one.
        ASSERT_EQ(KC::wipeKeyChain(), 0);
        AmazonClientManager::resetForTesting();
    }
}

} // namespace
