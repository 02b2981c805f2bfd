// The three-size photo upload against moto, which checks signatures and keeps access grants.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "community/MNMediaItemUploader.h"
#include "online/AmazonClientManager.h"
#include "online/MNWebService.h"
#include "online/SigV4Signer.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"
#include "tests/support/MotoServer.h"
#include "tests/support/StorageSetup.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {

// Notes each delegate call as a word in the order it came, so a test can wait until seen is no
// longer empty and then compare the whole list. A failure's userInfo goes into the text, which
// makes a failed comparison print its cause.
struct Reports : MNMediaItemUploaderDelegate {
    void mediaItemUploaderDidFinishWithInfo(MNMediaItemUploader&, const nlohmann::json& i) override {
        seen.push_back("finished");
        info = i;
    }
    void mediaItemUploaderDidFailWithError(MNMediaItemUploader&, const std::optional<foundation::Error>& e) override {
        seen.push_back("failed " + (e ? e->userInfo.json().dump() : std::string("without error")));
    }
    void mediaItemUploaderDidFailWithTimeIssue(MNMediaItemUploader&) override { seen.push_back("time issue"); }
    std::vector<std::string> seen;
    nlohmann::json info;
};

// The side given here is also the pixel size that the decoded JPEG is later held to. For 196 the
// white ellipse starts at 49 and is 98 across, inside the filled square.
gfx::ImageRef square(int side) {
    return gfx::Image::draw({double(side), double(side)}, 1, [&](gfx::DrawingContext& ctx) {
        ctx.setFillColor(gfx::Color::rgb(120, 60, 160));
        ctx.fillRect({0, 0, double(side), double(side)});
        ctx.setFillColor(gfx::Color::whiteColor());
        ctx.fillEllipse({side / 4.0, side / 4.0, side / 2.0, side / 2.0});
    });
}

class MNMediaItemUploaderMotoTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    // The fatal assertion matters: when no server can be had, GoogleTest skips the test body,
    // which uses moto without a null check, and prints problem as the reason.
    void SetUp() override {
        std::string problem;
        moto = testsupport::MotoServer::shared(problem);
        ASSERT_NE(moto, nullptr) << problem;
        testsupport::useMotoStorage(*moto, tokens);
    }
    // Runs before the members are destroyed, so the shared service and the client manager are
    // reset while tokens still exists. webServiceSettings_ is declared first and therefore goes
    // last, after this reset.
    void TearDown() override {
        MNWebService::sharedService().setConfiguration(nullptr);
        AmazonClientManager::resetForTesting();
    }

    // A GET signed with moto's own credentials, of an object or of its "?acl".
    testsupport::HttpExchange read(const std::string& key, bool acl = false) { return moto->signedGet(key, acl); }

    // Stays null until SetUp() has run. The server comes from shared() and is not deleted here.
    testsupport::MotoServer* moto = nullptr;
    testsupport::TokenVendingStandIn tokens;
};

TEST_F(MNMediaItemUploaderMotoTest, ThreeSignedJPEGsPublicOrPrivate) {
    for (const bool isPrivate : {false, true}) {
        SCOPED_TRACE(isPrivate ? "private" : "public");
        Reports reports;
        MNMediaItemUploader uploader;
        uploader.setDelegate(&reports);
        uploader.setCurrentUserUniqueID("42");
        uploader.setImage196x196(square(196));
        uploader.setImage640x640(square(640));
        uploader.setImage1280x1280(square(1280));
        uploader.setIsPrivate(isPrivate);
        uploader.upload();
        ASSERT_TRUE(waitFor([&] { return !reports.seen.empty(); }, 30));
        ASSERT_EQ(reports.seen, std::vector<std::string>{"finished"});
        const std::string name = reports.info.value("name", "");
        const char* parts[] = {"small", "medium", "large"};
        const int sides[] = {196, 640, 1280};
        for (int i = 0; i < 3; ++i) {
            const std::string key = "attachments/users/42/images/" + name + "/" + parts[i];
            auto object = read(key);
            ASSERT_EQ(object.status, 200) << key << " " << object.body;
            EXPECT_EQ(object.headers["content-type"], "image/jpeg");
            auto decoded = gfx::Image::fromJPEGData(object.body);
            ASSERT_TRUE(decoded) << key;
            EXPECT_EQ(decoded->pixelWidth(), sides[i]);
            EXPECT_EQ(decoded->pixelHeight(), sides[i]);
            // file_size is held against the bytes of the small JPEG, not against the sum of the
            // three.
            if (i == 0) {
                EXPECT_EQ(reports.info.value("file_size", 0u), object.body.size());
            }
            auto acl = read(key, true);
            ASSERT_EQ(acl.status, 200) << acl.body;
            // A public photo shows as a grant to the AllUsers group in the object's access list.
            // For a private one the group must be absent, hence the comparison with !isPrivate.
            const bool allUsersRead = acl.body.find("http://acs.amazonaws.com/groups/global/AllUsers") != std::string::npos;
            EXPECT_EQ(allUsersRead, !isPrivate) << acl.body;
        }
        // The signed delete removes all three.
        MNMediaItemUploader::removeStoredParts("42", name);
        // The reads are repeated until each of the three keys answers 404, since the objects need
        // not be gone when removeStoredParts() returns. The first part still there ends a round
        // early.
        EXPECT_TRUE(waitFor([&] {
            for (const char* part : parts)
                if (read("attachments/users/42/images/" + name + "/" + part).status != 404) return false;
            return true;
        }, 30));
    }
}

} // namespace
