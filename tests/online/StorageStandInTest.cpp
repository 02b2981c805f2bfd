#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/SigV4Signer.h"
#include "online/StorageErrorCode.h"
#include "platform/foundation/Date.h"
#include "tests/support/MotoServer.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace {

using testsupport::HttpExchange;
using testsupport::StorageStandIn;

class StorageStandInTest : public testsupport::AppTest {
protected:
    // A PUT signed as the device would sign it at `deviceTime`.
    HttpExchange put(const std::string& key, const std::string& body, foundation::Date deviceTime,
                     bool publicRead = false) {
        sigv4::Request request;
        request.method = "PUT";
        request.host = storage.host();
        request.path = "/bucket/" + key;
        request.headers = {{"Content-Type", "application/xml"}};
        // The hash is taken from the same body that is sent below, so the signature covers the
        // real payload.
        request.payloadHash = sigv4::hexSHA256(body);
        request.publicRead = publicRead;
        // Signing reads request.headers, so the extra headers it returns go into a copy. The
        // request then carries Content-Type as signed plus the signing headers.
        auto headers = request.headers;
        for (auto& h : sigv4::sign(request, {"AKID", "secret", "token"}, "us-east-1", deviceTime)) headers.push_back(h);
        // The signer gets the plain path and the URL the encoded one: "a b.xml" is signed from its
        // plain form and travels as "a%20b.xml".
        return testsupport::sendHttp("PUT", storage.baseURL() + sigv4::encodePath(request.path), headers, body);
    }

    // gtest builds a new fixture for each test, so the counts, objects and settings start afresh.
    StorageStandIn storage;
};

TEST_F(StorageStandInTest, RefusesPutsMoreThanFifteenMinutesFromItsClock) {
    struct Case {
        const char* name;
        double serverOffset; // server clock minus device clock
        double requestShift; // request time minus device clock
        int status;
    };
    // The limit is inclusive: a difference of 900 seconds passes and 901 fails, in both
    // directions. With the server 82800 seconds (23 hours) ahead, an uncorrected request is 82800
    // off and refused; shifting it by 82800 brings the difference back to 0.
    const std::vector<Case> cases = {
        {"same clock", 0, 0, 200},
        {"15 minutes ahead", 0, 900, 200},
        {"15 minutes behind", 0, -900, 200},
        {"a second more ahead", 0, 901, 403},
        {"a second more behind", 0, -901, 403},
        {"server 23 hours ahead, device uncorrected", 82800, 0, 403},
        {"server 23 hours ahead, device corrected", 82800, 82800, 200},
        {"server 23 hours behind, device corrected", -82800, -82800, 200},
    };
    for (const auto& c : cases) {
        storage.setClockOffset(c.serverOffset);
        // A key of its own for each case keeps an object stored earlier from hiding a refused PUT.
        const std::string key = std::string("cases/") + c.name;
        HttpExchange reply = put(key, "<x/>", foundation::Date::now().addingTimeInterval(c.requestShift));
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        EXPECT_EQ(storage.object("/bucket/" + key).has_value(), c.status == 200) << c.name;
        if (c.status == 403) {
            EXPECT_EQ(storageErrorCode(reply.body), "RequestTimeTooSkewed") << c.name;
        }
    }
    // Refused PUTs count too: all eight cases, of which three end in 403.
    EXPECT_EQ(storage.putCount(), cases.size());
}

TEST_F(StorageStandInTest, StoresServesAndFailsOnDemand) {
    const std::string document = "<backup/>";
    ASSERT_EQ(put("users/42/backups/a b.xml", document, foundation::Date::now(), true).status, 200);
    EXPECT_EQ(storage.lastPutHeaders()["x-amz-acl"], "public-read");
    auto stored = storage.object("/bucket/users/42/backups/a b.xml");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->contentType, "application/xml");

    HttpExchange get = testsupport::sendHttp("GET", storage.baseURL() + "/bucket/users/42/backups/a%20b.xml", {});
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, document);
    EXPECT_EQ(get.headers["content-type"], "application/xml");
    HttpExchange missing = testsupport::sendHttp("GET", storage.baseURL() + "/bucket/none", {});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(storageErrorCode(missing.body), "NoSuchKey");

    // Without public access, no x-amz-acl.
    ASSERT_EQ(put("private.xml", document, foundation::Date::now()).status, 200);
    EXPECT_EQ(storage.lastPutHeaders().count("x-amz-acl"), 0u);

    // The last argument limits the failure to one PUT, so the same key is refused first and
    // accepted on the second try.
    storage.failPuts(503, "SlowDown", 1);
    HttpExchange refused = put("later.xml", document, foundation::Date::now());
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(storageErrorCode(refused.body), "SlowDown");
    EXPECT_FALSE(storage.object("/bucket/later.xml"));
    EXPECT_EQ(put("later.xml", document, foundation::Date::now()).status, 200);
}

TEST_F(StorageStandInTest, AnswersHeadWithItsDateOrWithout) {
    storage.setClockOffset(-3600);
    // 2018-04-02 09:00 in New York is 13:00 UTC; the server is an hour behind.
    const std::string date = "Mon, 02 Apr 2018 12:00:00 GMT";
    struct Case {
        const char* name;
        int status;
        bool withDate;
    };
    const std::vector<Case> cases = {{"200 with Date", 200, true},
                                     {"405 with Date", 405, true},
                                     {"no Date", 200, false},
                                     {"refused", 403, true}};
    for (const auto& c : cases) {
        storage.setHeadReply(c.status, c.withDate);
        HttpExchange head = testsupport::sendHttp("HEAD", storage.baseURL() + "/", {});
        EXPECT_EQ(head.status, c.status) << c.name;
        // A missing Date is compared as an empty string. The expected date is a fixed text, so the
        // check depends on the test clock standing at the moment named above.
        EXPECT_EQ(head.headers.count("date") ? head.headers["date"] : "", c.withDate ? date : "") << c.name;
    }
    EXPECT_EQ(storage.headCount(), cases.size());
}

} // namespace
