#include <chrono>
#include <ctime>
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
#include "platform/cookies/CookieStorage.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/StorageSetup.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {

using namespace std::chrono_literals;

// Every report of an uploader, and whether it came on the main loop.
class UploadRecorder : public MNS3UploaderDelegate {
public:
    void s3UploaderDidFinish(MNS3Uploader&) override { note("finished"); }
    void s3UploaderDidFailWithError(MNS3Uploader&, const std::optional<foundation::Error>& e) override {
        // The error is stored before the report is added, since the waiting tests watch the number
        // of reports and read the error next. Other outcomes leave an earlier error standing.
        error = e;
        note("failed");
    }
    void s3UploaderDidFailWithTimeIssue(MNS3Uploader&) override { note("time issue"); }

    std::vector<std::string> reports;
    std::optional<foundation::Error> error;
    bool offMainLoop = false;

private:
    void note(const char* report) {
        // The flag is never lowered again, so a test can check it once after several reports.
        if (!foundation::RunLoop::main().isMainThread()) offMainLoop = true;
        reports.emplace_back(report);
    }
};

const std::string kBucket = "menolia-test-bucket";
const std::string kKey = "users/42/backups/3F2504E0-4F89-11D3-9A0C-0305E82C3301.xml";
const std::string kDocument = "<?xml version=\"1.0\"?>\n<backup version=\"1\"/>\n";

// "2018-04-02T14:00:00Z" as the token request carries it.
std::string encodedTimestamp(foundation::Date date) {
    // The cast drops fractions of a second and gmtime_r gives UTC. In the format, %%3A yields a
    // literal %3A, the encoded colon, so 14:00:00 becomes 14%3A00%3A00. The result has 24
    // characters and fits the buffer with its terminator.
    const std::time_t seconds = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H%%3A%M%%3A%SZ", &tm);
    return text;
}

class MNS3UploaderTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    MNS3UploaderTest() {
        testsupport::useStorageStandIn(storage, tokens, kBucket);
        uploader->setDelegate(&recorder);
    }
    ~MNS3UploaderTest() override {
        uploader.reset();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        AmazonClientManager::resetForTesting();
        StorageClient::setClockSkew(0);
    }

    // Runs the main loop until `done`, at most `seconds` of real time. The workers are not
    // waited for: a test may act while one is blocked on a held reply.
    bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        // The condition is looked at after each run of the loop and not once more at the end: one
        // that comes true during the last sleep still counts as a timeout.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            runLoop();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Counts from the last clearing of the list, so a second upload in the same test has to ask
    // for 2.
    bool waitForReport(std::size_t count = 1) {
        return waitFor([&] { return recorder.reports.size() >= count; });
    }
    // The condition is never met, so the loop runs for the full time. This gives a report that
    // must not come the chance to arrive before a test asserts its absence.
    void settle(double seconds = 0.5) { waitFor([] { return false; }, seconds); }

    void upload(bool acl = false, const std::string& key = kKey) { uploader->upload(kDocument, "application/xml", acl, key); }
    // Objects are looked up by bucket and key in one path, such as
    // /menolia-test-bucket/users/42/backups/ followed by the file name.
    std::optional<testsupport::StorageStandIn::StoredObject> stored(const std::string& key = kKey) {
        return storage.object("/" + kBucket + "/" + key);
    }
    // Credentials that outlive a day's correction, fetched while both clocks agree.
    void fetchCredentials() { ASSERT_TRUE(AmazonClientManager::s3() && AmazonClientManager::s3()->credentials()); }

    testsupport::TokenVendingStandIn tokens;
    testsupport::StorageStandIn storage;
    UploadRecorder recorder;
    // Held by pointer so that a test can release the uploader in the middle of an upload or
    // replace it with a new one.
    std::unique_ptr<MNS3Uploader> uploader = std::make_unique<MNS3Uploader>();
};

TEST_F(MNS3UploaderTest, AnUploadIsSignedStoredAndReportedOnTheMainLoop) {
    // A cookie of the API's host must not travel to the storage.
    cookies::CookieStorage::shared().setCookieAcceptPolicy(cookies::AcceptPolicy::Always);
    cookies::Cookie session;
    session.name = "session";
    session.value = "s3cr3t";
    session.domain = "127.0.0.1";
    cookies::CookieStorage::shared().setCookie(session);

    upload();
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"finished"});
    EXPECT_FALSE(recorder.offMainLoop);
    auto object = stored();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->body, kDocument);
    EXPECT_EQ(object->contentType, "application/xml");
    const auto& headers = object->headers;
    EXPECT_EQ(headers.count("x-amz-acl"), 0u);
    EXPECT_EQ(headers.count("cookie"), 0u);
    EXPECT_EQ(headers.at("x-amz-security-token"), "STTEST");
    EXPECT_EQ(headers.at("x-amz-content-sha256"), sigv4::hexSHA256(kDocument));
    // The comparison takes the time again after the upload, so it needs a test clock that stands
    // still. The scope checked next names that clock's day, 20180402.
    EXPECT_EQ(headers.at("x-amz-date"), sigv4::amzDate(foundation::Date::now()));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It covers the algorithm, access key, day, region and service, and leaves the signature
    // itself open.
    EXPECT_EQ(headers.at("authorization").rfind("AWS4-HMAC-SHA256 Credential=AKTEST/20180402/us-east-1/s3/aws4_request", 0),
              0u)
        << headers.at("authorization");
    // An accepted put needs no look at the server's clock, so no HEAD may have been sent.
    EXPECT_EQ(storage.headCount(), 0u);

    // The canned access on request, in the key's encoded form.
    const std::string image = "attachments/users/42/images/a b/small";
    uploader->upload("jpeg", "image/jpeg", true, image);
    ASSERT_TRUE(waitForReport(2));
    EXPECT_EQ(recorder.reports.back(), "finished");
    ASSERT_TRUE(stored(image));
    EXPECT_EQ(stored(image)->headers.at("x-amz-acl"), "public-read");
}

TEST_F(MNS3UploaderTest, AClientWithoutCredentialsPutsUnsigned) {
    tokens.setCredentialsExpiringIn(600); // too short to count as credentials
    upload();
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"finished"});
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->headers.count("authorization"), 0u);
    EXPECT_EQ(stored()->headers.count("x-amz-date"), 0u);
}

TEST_F(MNS3UploaderTest, RefusalsAndFailuresReachTheDelegate) {
    // A storage error: its status and the code of its body.
    storage.failPuts(500, "InternalError");
    upload();
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"failed"});
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->domain, StorageErrorDomain);
    EXPECT_EQ(recorder.error->code, 500);
    // The storage's code is expected twice, directly in the user info and within its exception
    // entry. The default makes a missing code show up as a mismatch instead of a thrown exception.
    EXPECT_EQ(recorder.error->userInfo.json().value("errorCode", ""), "InternalError");
    EXPECT_EQ(recorder.error->userInfo["exception"].value("errorCode", ""), "InternalError");

    // No credentials for another reason than the clock: a failure without an error.
    AmazonClientManager::resetForTesting();
    // The first upload left credentials behind. With those still stored, the second would not need
    // to register and would never meet the 403 set below.
    ASSERT_EQ(AmazonKeyChainWrapper::wipeKeyChain(), 0);
    tokens.setRegisterStatus(403);
    auto second = std::make_unique<MNS3Uploader>();
    second->setDelegate(&recorder);
    second->upload(kDocument, "application/xml", false, kKey);
    ASSERT_TRUE(waitForReport(2));
    EXPECT_EQ(recorder.reports.back(), "failed");
    // The recorder takes over whatever it is given, so an empty error here has replaced the 500 of
    // the first failure. The missing HEAD shows that this refusal was not taken for a clock
    // problem.
    EXPECT_FALSE(recorder.error);
    EXPECT_EQ(storage.headCount(), 0u);
}

// A refusal of the credentials themselves drops them, so that the next upload fetches new ones;
// other refusals leave them in place.
TEST_F(MNS3UploaderTest, RefusedCredentialsAreWipedAndTheNextUploadFetchesNewOnes) {
    // The code decides and not the status: 403 stands in the table both with wiping, as for
    // SignatureDoesNotMatch, and without it, as for AccessDenied.
    const struct {
        int status;
        const char* code;
        bool wiped;
    } cases[] = {
        {403, "InvalidAccessKeyId", true}, {400, "InvalidToken", true},   {400, "ExpiredToken", true},
        {403, "SignatureDoesNotMatch", true}, {403, "AccessDenied", false}, {500, "InternalError", false},
    };
    for (const auto& c : cases) {
        // Every case begins without credentials, so its first upload costs exactly one token
        // request. The sum at the end of the loop relies on that.
        AmazonClientManager::resetForTesting();
        ASSERT_EQ(AmazonKeyChainWrapper::wipeKeyChain(), 0);
        recorder.reports.clear();
        storage.failPuts(c.status, c.code);
        const auto tokenRequests = tokens.requestCount("/gettoken");
        upload();
        ASSERT_TRUE(waitForReport()) << c.code;
        ASSERT_EQ(recorder.reports, std::vector<std::string>{"failed"}) << c.code;
        EXPECT_EQ(AmazonKeyChainWrapper::areCredentialsExpired(), c.wiped) << c.code;
        upload();
        ASSERT_TRUE(waitForReport(2)) << c.code;
        EXPECT_EQ(recorder.reports.back(), "finished") << c.code;
        // With InvalidToken the first upload fetches a set, the refusal drops it and the second
        // fetches another, which makes 2. With AccessDenied the second upload reuses the first
        // set, which leaves 1.
        EXPECT_EQ(tokens.requestCount("/gettoken"), tokenRequests + (c.wiped ? 2u : 1u)) << c.code;
    }
}

TEST_F(MNS3UploaderTest, NoReplyFromTheStorageIsAnErrorWithoutCode) {
    // Credentials are fetched while everything answers, so that the put is the step that fails.
    // The host is changed after the client was built, and the put must still go to the new one.
    fetchCredentials();
    auto configuration = MNWebService::sharedService().configuration();
    configuration->setStorageHost("http://127.0.0.1:1/");
    upload();
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"failed"});
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->domain, URLErrorDomain);
    // A reply from the storage would bring a code in its body. Without a reply the error stays in
    // the URL domain and the user info must not contain the entry at all.
    EXPECT_FALSE(recorder.error->userInfo.json().contains("errorCode"));
}

// The storage service refuses the device clock: one server-time check corrects it, within a day.
TEST_F(MNS3UploaderTest, TheClockIsCorrectedOnceWithinTwentyThreeHours) {
    // The limit is 23 hours, or 82800 seconds, and is inclusive: 82800 is corrected and 82801 is
    // not. The negative case shows that a server behind the device is treated the same way.
    struct Case {
        double serverAhead;
        const char* report;
    } cases[] = {{82800, "finished"}, {82801, "time issue"}, {-82800, "finished"}};
    fetchCredentials();
    for (const auto& c : cases) {
        // The skew found in the previous case would otherwise carry over, and the put would start
        // from a clock already shifted.
        StorageClient::setClockSkew(0);
        tokens.setClockOffset(c.serverAhead);
        const auto heads = storage.headCount();
        const std::string key = "users/42/backups/" + std::to_string(static_cast<long>(c.serverAhead)) + ".xml";
        // A new uploader for each case, because one uploader asks for the server's time only once.
        MNS3Uploader one;
        one.setDelegate(&recorder);
        recorder.reports.clear();
        one.upload(kDocument, "application/xml", false, key);
        ASSERT_TRUE(waitForReport()) << c.serverAhead;
        EXPECT_EQ(recorder.reports, std::vector<std::string>{c.report}) << c.serverAhead;
        EXPECT_EQ(storage.headCount() - heads, 1u) << c.serverAhead;
        EXPECT_TRUE(one.hasRequestedServerTime());
        if (std::string(c.report) == "finished") {
            // The skew is the device's time minus the server's, hence the opposite sign: a server
            // 82800 seconds ahead gives -82800.
            EXPECT_EQ(StorageClient::clockSkew(), -c.serverAhead);
            ASSERT_TRUE(stored(key)) << c.serverAhead;
            // The put sent again carries the whole document.
            EXPECT_EQ(stored(key)->body, kDocument) << c.serverAhead;
        } else {
            // A difference beyond the limit is not adopted even in part, and the put is not sent
            // again.
            EXPECT_EQ(StorageClient::clockSkew(), 0);
            EXPECT_FALSE(stored(key));
        }
    }
}

TEST_F(MNS3UploaderTest, ASecondClockRefusalIsATimeIssueWithoutASecondCheck) {
    // Two refusals are lined up, one for each put: the first leads to the HEAD and a second put,
    // whose refusal ends the upload. That gives two puts and one HEAD.
    storage.failPuts(403, "RequestTimeTooSkewed", 2);
    upload();
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"time issue"});
    EXPECT_EQ(storage.headCount(), 1u);
    EXPECT_EQ(storage.putCount(), 2u);
    EXPECT_FALSE(recorder.offMainLoop);
}

TEST_F(MNS3UploaderTest, ThreeUploadsOnOneUploaderCheckTheClockAtMostOnce) {
    fetchCredentials();
    // The storage is two hours ahead, so the first image is refused once and corrects the shared
    // skew. The other two are then sent with the corrected time and need no HEAD.
    tokens.setClockOffset(7200);
    for (const char* size : {"small", "medium", "large"}) {
        const std::string key = std::string("attachments/users/42/images/7/") + size;
        const auto before = recorder.reports.size();
        uploader->upload("jpeg", "image/jpeg", true, key);
        ASSERT_TRUE(waitForReport(before + 1)) << size;
        EXPECT_EQ(recorder.reports.back(), "finished") << size;
        EXPECT_TRUE(stored(key)) << size;
    }
    EXPECT_EQ(storage.headCount(), 1u);
    // A second refusal on the same uploader is a time issue at once.
    storage.failPuts(403, "RequestTimeTooSkewed");
    upload();
    // Three images and this document make four reports.
    ASSERT_TRUE(waitForReport(4));
    EXPECT_EQ(recorder.reports.back(), "time issue");
    EXPECT_EQ(storage.headCount(), 1u);
}

// The token-vending service refuses the time-stamp: the storage clock corrects it before the put.
TEST_F(MNS3UploaderTest, ATokenRefusalCorrectsTheClockAndTheNextTokenRequestCarriesIt) {
    // Set before any credentials exist, so the token request is the first to meet the wrong clock,
    // not the put.
    tokens.setClockOffset(3600);
    upload();
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"finished"});
    EXPECT_EQ(storage.headCount(), 1u);
    EXPECT_EQ(StorageClient::clockSkew(), -3600);
    // One request was refused and one was sent with the corrected time. For a device clock at
    // 14:00:00 the last query has to carry 15%3A00%3A00Z.
    EXPECT_EQ(tokens.requestCount("/gettoken"), 2u);
    EXPECT_NE(tokens.lastQuery("/gettoken").find("timestamp=" +
                                                 encodedTimestamp(foundation::Date::now().addingTimeInterval(3600))),
              std::string::npos)
        << tokens.lastQuery("/gettoken");
    // The clock was already right when the put was signed, so it went through at the first
    // attempt.
    EXPECT_EQ(storage.putCount(), 1u);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->headers.at("x-amz-date"), sigv4::amzDate(foundation::Date::now().addingTimeInterval(3600)));
}

TEST_F(MNS3UploaderTest, TheServerTimeCheckFailsOrHasNoDate) {
    // A 403 to the HEAD fails the upload with that status, even though a date came with it. A 200
    // without a date leaves nothing to correct by and ends as a time issue. A 405 with a date is
    // good enough to go on. A code of 0 means that no error is examined.
    struct Case {
        int status;
        bool withDate;
        const char* report;
        long code;
    } cases[] = {{403, true, "failed", 403}, {200, false, "time issue", 0}, {405, true, "finished", 0}};
    for (const auto& c : cases) {
        storage.setHeadReply(c.status, c.withDate);
        storage.failPuts(403, "RequestTimeTooSkewed");
        MNS3Uploader one;
        one.setDelegate(&recorder);
        recorder.reports.clear();
        // A time issue or a success does not touch the recorded error, so the one from the
        // previous case has to be removed by hand.
        recorder.error.reset();
        one.upload(kDocument, "application/xml", false, kKey);
        ASSERT_TRUE(waitForReport()) << c.status;
        EXPECT_EQ(recorder.reports, std::vector<std::string>{c.report}) << c.status;
        EXPECT_TRUE(one.hasRequestedServerTime());
        if (c.code) {
            ASSERT_TRUE(recorder.error);
            EXPECT_EQ(recorder.error->domain, MNWebServiceErrorDomain);
            EXPECT_EQ(recorder.error->code, c.code);
        }
    }
}

// Cancelling wins over whatever the validation found: no put, no check, no report.
TEST_F(MNS3UploaderTest, CancelWhileTheTokenReplyIsHeldReportsNothing) {
    for (double offset : {0.0, 3600.0}) { // a good reply, and a clock refusal
        tokens.setClockOffset(offset);
        tokens.setTokenDelay(300ms);
        AmazonClientManager::resetForTesting();
        ASSERT_EQ(AmazonKeyChainWrapper::wipeKeyChain(), 0);
        const auto tokenRequests = tokens.requestCount("/gettoken");
        upload();
        // The request is counted while its reply is still held back for 300 ms, so the cancel that
        // follows falls between the two.
        ASSERT_TRUE(waitFor([&] { return tokens.requestCount("/gettoken") > tokenRequests; }));
        uploader->cancel();
        // Longer than the delay, so the held reply has come in and any reaction to it would have
        // shown.
        settle(0.8);
        EXPECT_TRUE(recorder.reports.empty()) << offset;
        EXPECT_EQ(storage.putCount(), 0u) << offset;
        EXPECT_EQ(storage.headCount(), 0u) << offset;
        EXPECT_FALSE(uploader->uploadToS3Request());
    }
}

TEST_F(MNS3UploaderTest, CancelDuringTheServerTimeCheckReportsNothing) {
    storage.failPuts(403, "RequestTimeTooSkewed");
    storage.setHeadDelay(300ms);
    upload();
    // The HEAD is counted before its delayed reply is sent, which leaves time to cancel while the
    // task is still there.
    ASSERT_TRUE(waitFor([&] { return storage.headCount() == 1; }));
    ASSERT_TRUE(uploader->getServerTimeTask());
    uploader->cancel();
    settle(0.8);
    EXPECT_TRUE(recorder.reports.empty());
    // This is the put that was refused. A second one, or a changed skew below, would mean that the
    // late reply was still acted on.
    EXPECT_EQ(storage.putCount(), 1u);
    EXPECT_EQ(StorageClient::clockSkew(), 0);
    EXPECT_FALSE(uploader->getServerTimeTask());
}

// The worker holds the uploader weakly: one released meanwhile is not reached.
TEST_F(MNS3UploaderTest, AnUploaderReleasedDuringValidationIsNotReached) {
    tokens.setTokenDelay(300ms);
    upload();
    ASSERT_TRUE(waitFor([&] { return tokens.requestCount("/gettoken") == 1; }));
    // Releases the uploader without cancelling it, while its token request is still waiting for
    // the reply.
    uploader.reset();
    settle(0.8);
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_EQ(storage.putCount(), 0u);
    EXPECT_EQ(storage.headCount(), 0u);
    // The credentials it asked for are kept for the next upload.
    EXPECT_TRUE(AmazonKeyChainWrapper::getCredentialsFromKeyChain());
}

// The credentials made sure of before the upload is given serve its first put, whether the check
// is still waiting for the token-vending service then or has ended: one check, one put.
TEST_F(MNS3UploaderTest, ACredentialCheckStartedBeforeTheUploadServesItsFirstPut) {
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "given while the token reply is held" : "given after the check");
        AmazonClientManager::resetForTesting();
        ASSERT_EQ(AmazonKeyChainWrapper::wipeKeyChain(), 0);
        tokens.setTokenDelay(held ? 300ms : 0ms);
        const auto tokenRequests = tokens.requestCount("/gettoken");
        const auto puts = storage.putCount();
        recorder.reports.clear();
        uploader = std::make_unique<MNS3Uploader>();
        uploader->setDelegate(&recorder);
        uploader->prepare();
        ASSERT_TRUE(waitFor([&] { return tokens.requestCount("/gettoken") > tokenRequests; }));
        if (!held) {
            // Credentials in the keychain show that the check has received its reply, so the
            // upload is given only afterwards.
            ASSERT_TRUE(waitFor([] { return AmazonKeyChainWrapper::getCredentialsFromKeyChain().has_value(); }));
        }
        // Preparing alone must not send anything to the storage.
        EXPECT_EQ(storage.putCount(), puts);
        upload();
        ASSERT_TRUE(waitForReport());
        EXPECT_EQ(recorder.reports, std::vector<std::string>{"finished"});
        // A single token request in either round shows that the upload joined or reused the check
        // instead of starting its own.
        EXPECT_EQ(tokens.requestCount("/gettoken"), tokenRequests + 1);
        EXPECT_EQ(storage.putCount(), puts + 1);
        ASSERT_TRUE(stored());
        EXPECT_EQ(stored()->body, kDocument);
    }
}

// What a put reported to its delegate.
class PutRecorder : public StorageRequestDelegate {
public:
    // Outcome and status go into one string, such as "completed 200" or "failed 403", so that a
    // table of cases can state both at once.
    void requestDidComplete(StoragePutRequest&, const StorageResponse& response) override {
        reports.push_back("completed " + std::to_string(response.statusCode));
    }
    void requestDidFailWithServiceException(StoragePutRequest&, const foundation::Error&) override {
        reports.emplace_back("exception");
    }
    void requestDidFailWithError(StoragePutRequest&, const foundation::Error& error) override {
        reports.push_back("failed " + std::to_string(error.code));
    }
    std::vector<std::string> reports;
};

// A backup's document runs to many megabytes: a put takes the request's data into the transfer
// rather than a second copy of it on the main loop, and gives it back with the outcome, stored
// or refused, for a put sent again.
TEST_F(MNS3UploaderTest, APutTakesItsDataWithoutACopyAndGivesItBack) {
    fetchCredentials();
    // One mebibyte of filler whose beginning is overwritten by the real document. As many
    // characters are replaced as are put in, so the size stays 1048576.
    std::string document(1 << 20, 'd');
    document.replace(0, kDocument.size(), kDocument);
    struct Case {
        const char* what;
        int refusal; // 0: stored
        const char* report;
    } cases[] = {{"stored", 0, "completed 200"}, {"refused", 403, "failed 403"}};
    for (const auto& c : cases) {
        if (c.refusal) storage.failPuts(c.refusal, "AccessDenied");
        // Holding the put keeps the transfer open, so the request can be examined between sending
        // and outcome.
        storage.holdPuts(true);
        const auto puts = storage.putCount();
        const std::string key = std::string("users/42/backups/") + c.what + ".xml";
        // The test keeps its own reference to the request, since it looks at the data both during
        // the put and after it. The data is assigned as a copy, which leaves the original for
        // comparison.
        auto request = std::make_shared<StoragePutRequest>(key, kBucket);
        request->data = document;
        request->contentType = "application/xml";
        // Lives only for this round. The wait for a report further down keeps it in scope until
        // the put has ended.
        PutRecorder listener;
        request->setDelegate(ui::Weak<StorageRequestDelegate>(&listener));
        AmazonClientManager::s3()->put(request);
        ASSERT_TRUE(waitFor([&] { return storage.putCount() > puts; })) << c.what;
        EXPECT_TRUE(request->data.empty()) << c.what << ": the document is held twice while it is sent";
        storage.holdPuts(false);
        ASSERT_TRUE(waitFor([&] { return !listener.reports.empty(); })) << c.what;
        EXPECT_EQ(listener.reports, std::vector<std::string>{c.report}) << c.what;
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two texts of a mebibyte
        // each.
        EXPECT_TRUE(request->data == document) << c.what << ": the data did not come back whole";
        if (!c.refusal) {
            ASSERT_TRUE(stored(key)) << c.what;
            EXPECT_TRUE(stored(key)->body == document) << c.what;
        }
    }
}

// The storage client's own callbacks, for what the runtime may report.
TEST_F(MNS3UploaderTest, ServiceExceptionsAreFailuresWithoutError) {
    StoragePutRequest request(kKey, kBucket);
    StorageResponse withException;
    withException.statusCode = 200;
    withException.exception = foundation::Error("StorageService", 0);
    // A completion that carries an exception is not a success even with status 200, and it reports
    // nothing by itself. The report comes from the exception callback, so the two together give
    // exactly one.
    uploader->requestDidComplete(request, withException);
    EXPECT_TRUE(recorder.reports.empty());
    uploader->requestDidFailWithServiceException(request, foundation::Error("StorageService", 0));
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"failed"});
    EXPECT_FALSE(recorder.error);
    // The clock code is recognised ignoring case; another code is a plain failure.
    foundation::Error skewed(StorageErrorDomain, 403, {{"errorCode", "requesttimetooskewed"}});
    // Marks the one server-time check as used, so the clock refusal is reported at once instead of
    // starting a HEAD.
    uploader->setHasRequestedServerTime(true);
    uploader->requestDidFailWithError(request, skewed);
    EXPECT_EQ(recorder.reports.back(), "time issue");
    foundation::Error other(StorageErrorDomain, 403, {{"errorCode", "AccessDenied"}});
    uploader->requestDidFailWithError(request, other);
    EXPECT_EQ(recorder.reports.back(), "failed");
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->code, 403);
}

} // namespace
