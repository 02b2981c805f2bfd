// The three-size photo upload against the storage stand-in: order, keys, access, retries and
// what a failure or a cancel leaves behind.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "community/MNMediaItemUploader.h"
#include "online/AmazonClientManager.h"
#include "online/MNWebService.h"
#include "online/StorageClient.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/StorageSetup.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {

const std::string kUploadBucket = "menolia-test-bucket";

struct UploadReports : MNMediaItemUploaderDelegate {
    void mediaItemUploaderDidFinishWithInfo(MNMediaItemUploader& uploader, const nlohmann::json& i) override {
        seen.push_back("finished");
        info = i;
        // Read inside the callback, because the uploader moves its part on after the delegate
        // returns: 2 here, 3 once upload is over.
        partAtReport = uploader.uploadPart();
    }
    void mediaItemUploaderDidFailWithError(MNMediaItemUploader&, const std::optional<foundation::Error>& e) override {
        seen.push_back("failed");
        error = e;
    }
    void mediaItemUploaderDidFailWithTimeIssue(MNMediaItemUploader&) override { seen.push_back("time issue"); }

    std::vector<std::string> seen;
    nlohmann::json info;
    std::optional<foundation::Error> error;
    // -1 is no part number, so a report that never came cannot pass for part 0.
    int partAtReport = -1;
};

gfx::ImageRef square(int side, gfx::Color color) {
    return gfx::Image::draw({double(side), double(side)}, 1, [&](gfx::DrawingContext& ctx) {
        ctx.setFillColor(color);
        ctx.fillRect({0, 0, double(side), double(side)});
    });
}

class MNMediaItemUploaderTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    // The uploader already exists here, built by its member initialiser. The squares have the
    // sides the stored parts are checked for, and a colour each. No upload starts until a test
    // asks for one, so tests can still set up storage failures first.
    MNMediaItemUploaderTest() {
        testsupport::useStorageStandIn(storage, tokens, kUploadBucket);
        uploader->setDelegate(&reports);
        uploader->setCurrentUserUniqueID("42");
        uploader->setImage196x196(square(196, gfx::Color::rgb(200, 40, 40)));
        uploader->setImage640x640(square(640, gfx::Color::rgb(40, 200, 40)));
        uploader->setImage1280x1280(square(1280, gfx::Color::rgb(40, 40, 200)));
    }
    // The uploader goes first, while the delegate it points to and the storage it talks to still
    // exist. The rest is state shared by the whole process: the clock skew in particular can have
    // been corrected by a test that was refused for its time, and must not reach the next test.
    ~MNMediaItemUploaderTest() override {
        uploader.reset();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        AmazonClientManager::resetForTesting();
        StorageClient::setClockSkew(0);
    }

    // Waits in real time while the virtual clock moves on in small steps (retry pauses).
    bool advanceUntil(const std::function<bool()>& done) {
        // Each poll moves the virtual clock by 0.05, so a retry pause of one second passes after
        // about 20 polls, while the real waiting in between lets the storage's answers come in.
        return waitFor([&] {
            advance(0.05);
            return done();
        });
    }
    // Leaves the virtual clock alone, so it suits uploads that end without a retry pause;
    // advanceUntil() is for the others.
    bool waitForReport() { return waitFor([&] { return !reports.seen.empty(); }); }
    std::vector<std::string> storedPaths() { return storage.objectPaths("/" + kUploadBucket + "/attachments/"); }
    std::string path(const std::string& name, const char* part) {
        return "/" + kUploadBucket + "/attachments/users/42/images/" + name + "/" + part;
    }

    testsupport::TokenVendingStandIn tokens;
    testsupport::StorageStandIn storage;
    UploadReports reports;
    // Declared last and so destroyed before reports, which it holds as its delegate; the
    // destructor's reset() keeps to the same order.
    std::unique_ptr<MNMediaItemUploader> uploader = std::make_unique<MNMediaItemUploader>();
};

TEST_F(MNMediaItemUploaderTest, ThreeJPEGsAreStoredInOrderUnderOneName) {
    for (const bool isPrivate : {false, true}) {
        SCOPED_TRACE(isPrivate ? "private" : "public");
        // The same uploader serves both passes. Without this reset the first pass's "finished"
        // would end the second wait at once.
        reports = {};
        uploader->setIsPrivate(isPrivate);
        uploader->upload();
        ASSERT_TRUE(waitForReport());
        ASSERT_EQ(reports.seen, std::vector<std::string>{"finished"});
        const std::string name = reports.info.value("name", "");
        // 36 characters is the length of a UUID written with its hyphens. The check below for a to
        // f adds that its hex digits are upper case.
        ASSERT_EQ(name.size(), 36u);
        EXPECT_EQ(name, uploader->imageUploadInfo().value("name", ""));
        EXPECT_EQ(name.find_first_of("abcdef"), std::string::npos) << name;
        // The delegate is told while the last part is still the current one.
        EXPECT_EQ(reports.partAtReport, 2);
        EXPECT_EQ(uploader->uploadPart(), 3);

        const char* parts[] = {"small", "medium", "large"};
        const int sides[] = {196, 640, 1280};
        for (int i = 0; i < 3; ++i) {
            auto object = storage.object(path(name, parts[i]));
            ASSERT_TRUE(object) << parts[i];
            EXPECT_EQ(object->contentType, "image/jpeg");
            // A public photo is sent with the x-amz-acl header; a private one is sent without the
            // header rather than with another value.
            EXPECT_EQ(object->headers.count("x-amz-acl"), isPrivate ? 0u : 1u);
            auto decoded = gfx::Image::fromJPEGData(object->body);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->pixelWidth(), sides[i]);
            EXPECT_EQ(decoded->pixelHeight(), sides[i]);
            if (i == 0) {
                EXPECT_EQ(reports.info.value("file_size", 0u), object->body.size());
            }
        }
    }
    // Two passes of three parts make six paths, which also shows that the second upload got a name
    // of its own and overwrote nothing.
    EXPECT_EQ(storedPaths().size(), 6u);
}

TEST_F(MNMediaItemUploaderTest, PassingFailuresAreRetriedTwiceWithPauses) {
    // The medium part fails once with 500: tried again after a second, then the rest.
    storage.failPutsTo("/medium", 500, "InternalError", 1);
    uploader->upload();
    // Two puts are the small part and the medium part's refused first try.
    ASSERT_TRUE(waitFor([&] { return storage.putCount() == 2; }));
    // Gives the 500 real time to be handled, so that the pause has begun before the clock moves.
    // The 0.9 that follows stays just short of the one second.
    settle(0.2);
    advance(0.9);
    settle(0.1);
    EXPECT_EQ(storage.putCount(), 2u) << "no retry before the pause";
    ASSERT_TRUE(advanceUntil([&] { return !reports.seen.empty(); }));
    EXPECT_EQ(reports.seen, std::vector<std::string>{"finished"});
    // One small, two medium and one large put: the retry repeats the failed part, not the whole
    // upload.
    EXPECT_EQ(storage.putCount(), 4u);
    EXPECT_EQ(storedPaths().size(), 3u);
}

TEST_F(MNMediaItemUploaderTest, WhichFailuresAreRetried) {
    struct Case {
        std::optional<foundation::Error> error;
        bool retried;
    };
    const auto storageError = [](long code) { return foundation::Error::withDescription(StorageErrorDomain, code, ""); };
    // The domain counts as well as the code: 500 passes as a storage error but not as a web
    // service error. Of the storage codes, 408 and 429 are retried although they lie in the 400
    // range, and no error at all is not retried.
    const Case cases[] = {
        {storageError(500), true},  {storageError(503), true},  {storageError(408), true},
        {storageError(429), true},  {storageError(403), false}, {storageError(400), false},
        {storageError(404), false}, {std::nullopt, false},
        {foundation::Error::withDescription(URLErrorDomain, URLErrorTimedOut, ""), true},
        {foundation::Error::withDescription(URLErrorDomain, URLErrorCannotConnectToHost, ""), true},
        {foundation::Error::withDescription(URLErrorDomain, URLErrorBadURL, ""), false},
        {foundation::Error::withDescription(MNWebServiceErrorDomain, 500, ""), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MNMediaItemUploader::isPassingFailure(c.error), c.retried)
            << (c.error ? c.error->domain + " " + std::to_string(c.error->code) : "none");
    }
}

TEST_F(MNMediaItemUploaderTest, APartFailingThreeTimesFailsOnce) {
    // Three failures use up the first try and both retries. With the small part's put that makes
    // the four counted below.
    storage.failPutsTo("/medium", 503, "ServiceUnavailable", 3);
    uploader->upload();
    ASSERT_TRUE(advanceUntil([&] { return !reports.seen.empty(); }));
    ASSERT_EQ(reports.seen, std::vector<std::string>{"failed"});
    ASSERT_TRUE(reports.error);
    EXPECT_EQ(reports.error->code, 503);
    // Moves the clock well past a retry pause, so that a fourth try or a second report would have
    // shown itself before the counts are compared.
    advance(5);
    settle(0.1);
    EXPECT_EQ(storage.putCount(), 4u) << "the large part never starts";
    EXPECT_EQ(reports.seen.size(), 1u);
    // The small part stored before goes again.
    EXPECT_TRUE(waitFor([&] { return storedPaths().empty(); })) << storedPaths().size();
}

TEST_F(MNMediaItemUploaderTest, ARefusalIsNotRetried) {
    storage.failPuts(403, "AccessDenied", 1);
    uploader->upload();
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(reports.seen, std::vector<std::string>{"failed"});
    advance(5);
    settle(0.1);
    // The failure was for one put, so a retry would have succeeded and raised this count to 2.
    EXPECT_EQ(storage.putCount(), 1u);
}

TEST_F(MNMediaItemUploaderTest, ACancelBetweenPartsStopsTheChainSilently) {
    uploader->upload();
    // Part 1 becomes current once the small part is stored, which is why its object can be
    // asserted right after. The name is read before the cancel.
    ASSERT_TRUE(waitFor([&] { return uploader->uploadPart() == 1; }));
    const std::string name = uploader->imageUploadInfo().value("name", "");
    ASSERT_TRUE(storage.object(path(name, "small")));
    uploader->cancel();
    advance(5);
    settle(0.3);
    EXPECT_TRUE(reports.seen.empty());
    // The medium part's put may or may not have left before the cancel, so one or two are both
    // right; a third would mean that the chain went on.
    EXPECT_LE(storage.putCount(), 2u);
    // Both parts are deleted: the one stored and the one that may have landed unanswered.
    EXPECT_TRUE(waitFor([&] { return storage.deleteCount() >= 2; })) << storage.deleteCount();
    EXPECT_TRUE(waitFor([&] { return storedPaths().empty(); })) << storedPaths().size();
}

TEST_F(MNMediaItemUploaderTest, APartStillUnderWayAtTheCancelIsDeletedOnlyOnceItsPutHasEnded) {
    // The storage has the small part's put but has not stored it yet when the user gives up.
    storage.holdPuts(true);
    uploader->upload();
    ASSERT_TRUE(waitFor([&] { return storage.putCount() == 1; }));
    uploader->cancel();
    // A deletion sent now would reach the storage before the part it is meant to remove.
    EXPECT_FALSE(waitFor([&] { return storage.deleteCount() > 0; }, 2)) << "deleted while the put was under way";
    storage.holdPuts(false);
    // The held put is let through to its end, after which the deletion must follow and leave
    // nothing stored.
    ASSERT_TRUE(waitFor([&] { return storage.endedPutCount() == 1; }));
    EXPECT_TRUE(waitFor([&] { return storage.deleteCount() >= 1 && storedPaths().empty(); }))
        << storage.deleteCount() << " deletions, " << storedPaths().size() << " left";
    EXPECT_TRUE(reports.seen.empty());
    EXPECT_EQ(storage.putCount(), 1u);
}

TEST_F(MNMediaItemUploaderTest, ACancelDuringTheRetryPauseStopsIt) {
    storage.failPutsTo("/small", 500, "InternalError", 1);
    uploader->upload();
    ASSERT_TRUE(waitFor([&] { return storage.putCount() == 1; }));
    // Lets the 500 reach the uploader, so that the cancel meets a pause already begun. The clock
    // then moves by 3, beyond the pause of one second.
    settle(0.1);
    uploader->cancel();
    advance(3);
    settle(0.2);
    EXPECT_EQ(storage.putCount(), 1u);
    EXPECT_TRUE(reports.seen.empty());
}

TEST_F(MNMediaItemUploaderTest, WithoutAUserOrAPhotoItFailsAtOnce) {
    // Pass 0 has all three photos but no user; pass 1 has the user but no large photo. Either one
    // alone must be enough to refuse.
    for (int which = 0; which < 2; ++which) {
        reports = {};
        auto bad = std::make_unique<MNMediaItemUploader>();
        bad->setDelegate(&reports);
        bad->setImage196x196(uploader->image196x196());
        bad->setImage640x640(uploader->image640x640());
        if (which == 0) bad->setImage1280x1280(uploader->image1280x1280());
        else bad->setCurrentUserUniqueID("42");
        bad->upload();
        // A caller can rely on upload() returning before its delegate hears of a failure. The
        // report comes only when the run loop turns, and bad has to live until then.
        EXPECT_TRUE(reports.seen.empty()) << "reported later, as any failure";
        runLoop();
        EXPECT_EQ(reports.seen, std::vector<std::string>{"failed"});
    }
    EXPECT_EQ(storage.putCount(), 0u);
}

TEST_F(MNMediaItemUploaderTest, AClockRefusalIsATimeIssue) {
    // Refused again after the one correction.
    storage.failPuts(403, "RequestTimeTooSkewed", 2);
    uploader->upload();
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(reports.seen, std::vector<std::string>{"time issue"});
}

} // namespace
