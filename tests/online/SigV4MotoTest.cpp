#include <string>

#include <gtest/gtest.h>

#include "online/SigV4Signer.h"
#include "online/StorageErrorCode.h"
#include "platform/foundation/Date.h"
#include "tests/support/MotoServer.h"

namespace {

using testsupport::HttpExchange;
using testsupport::MotoServer;

// Our signer against a real storage peer that checks every signature and token.
class SigV4MotoTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        moto = MotoServer::shared(problem);
        ASSERT_NE(moto, nullptr) << problem;
    }

    HttpExchange send(const std::string& method, const std::string& key, const std::string& body,
                      const sigv4::Credentials& credentials, const std::string& contentType = "") {
        sigv4::Request request;
        request.method = method;
        request.host = moto->host();
        request.path = "/" + moto->bucket() + "/" + key;
        if (!contentType.empty()) request.headers.emplace_back("Content-Type", contentType);
        if (method == "PUT") request.headers.emplace_back("Content-Length", std::to_string(body.size()));
        request.payloadHash = sigv4::hexSHA256(body);
        auto headers = request.headers;
        // The real time: moto does not check it, but a signer must not depend on that.
        for (auto& h : sigv4::sign(request, credentials, moto->region(), foundation::Date::now())) headers.push_back(h);
        return testsupport::sendHttp(method, moto->baseURL() + sigv4::encodePath(request.path), headers, body);
    }

    MotoServer* moto = nullptr;
    const std::string key = "users/42/backups/3F2504E0-4F89-11D3-9A0C-0305E82C3301.xml";
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<backup version=\"1\"/>\n";
};

TEST_F(SigV4MotoTest, SignedPutIsStoredAndReadsBack) {
    HttpExchange put = send("PUT", key, document, moto->credentials(), "application/xml");
    ASSERT_EQ(put.status, 200) << put.transportError << put.body;

    HttpExchange get = send("GET", key, "", moto->credentials());
    ASSERT_EQ(get.status, 200) << get.body;
    EXPECT_EQ(get.body, document);
    EXPECT_EQ(get.headers["content-type"], "application/xml");

    // A key that needs encoding: the peer decodes what we signed to the same key. (moto derives
    // its canonical path from its web framework's re-quoted URL, which leaves "+", "=", non-ASCII
    // text and the like unencoded against the signature rules; the aws4 table covers those.)
    const std::string odd = "attachments/users/42/images/two words~/small";
    HttpExchange oddPut = send("PUT", odd, "jpeg", moto->credentials(), "image/jpeg");
    ASSERT_EQ(oddPut.status, 200) << oddPut.body;
    HttpExchange back = send("GET", odd, "", moto->credentials());
    EXPECT_EQ(back.status, 200) << back.body;
    EXPECT_EQ(back.body, "jpeg");
}

TEST_F(SigV4MotoTest, RefusesAWrongSecretOrToken) {
    struct Case {
        const char* name;
        sigv4::Credentials credentials;
        int status;
        const char* code;
    };
    sigv4::Credentials wrongSecret = moto->credentials();
    wrongSecret.secretKey += "x";
    sigv4::Credentials wrongToken = moto->credentials();
    wrongToken.securityToken = "IQoJb3JpZ2luX2VjEOther" + wrongToken.securityToken.substr(22);
    sigv4::Credentials noToken = moto->credentials();
    noToken.securityToken.clear();
    const Case cases[] = {
        {"no token", noToken, 403, "InvalidAccessKeyId"},
        {"wrong secret", wrongSecret, 403, "SignatureDoesNotMatch"},
        {"wrong token", wrongToken, 400, "InvalidToken"},
    };
    const std::string refusedKey = "users/42/backups/9B2C7E0A-0000-4000-8000-000000000001.xml";
    for (const auto& c : cases) {
        HttpExchange put = send("PUT", refusedKey, document, c.credentials, "application/xml");
        EXPECT_EQ(put.status, c.status) << c.name << ": " << put.body;
        EXPECT_EQ(storageErrorCode(put.body), std::optional<std::string>(c.code)) << c.name << ": " << put.body;
    }
    // Nothing was stored by the refused puts.
    EXPECT_EQ(send("GET", refusedKey, "", moto->credentials()).status, 404);
}

} // namespace
