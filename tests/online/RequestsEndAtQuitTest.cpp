// The end of the program ends every request it makes, whatever the peer does: a peer that takes
// the request and never answers holds neither the end nor the worker that waits for it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "online/AmazonClientManager.h"
#include "online/AmazonTVMClient.h"
#include "online/MNLegacyWebService.h"
#include "online/MNWebService.h"
#include "online/MNWebServiceTransfer.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

class RequestsEndAtQuitTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    RequestsEndAtQuitTest() {
        AmazonClientManager::resetForTesting();
        testsupport::LocalHttpServer::Reply silent;
        silent.held = true;
        for (const char* path : {"/api", "/download", "/object", "/registerdevice", "/gettoken"})
            server.serve(path, silent);
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(server.baseURL());
        configuration->setStorageHost(server.baseURL());
        configuration->setTvmHost(server.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
    }
    ~RequestsEndAtQuitTest() override {
        MNTransferEngine::reopenAllForTesting();
        server.release();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        AmazonClientManager::resetForTesting();
    }

    // The program's end as main() runs it once the screens and services are gone: the requests
    // end, then the workers' work.
    static double secondsToEnd() {
        const auto start = SteadyClock::now();
        MNWebService::endAllRequests();
        foundation::waitForBackgroundIdle();
        return std::chrono::duration<double>(SteadyClock::now() - start).count();
    }

    testsupport::LocalHttpServer server;
};

TEST_F(RequestsEndAtQuitTest, APeerThatNeverAnswersHoldsNoRequestAtTheEnd) {
    MNLegacyWebService legacy;
    legacy.setConfiguration(MNWebService::sharedService().configuration());
    bool answered = false;
    auto noAnswer = [&answered](auto&&...) { answered = true; };
    const struct {
        const char* what;
        const char* path; // where the request waits
        std::function<void()> start;
    } cases[] = {
        {"the storage credentials fetched by a worker", "/registerdevice",
         [] { foundation::dispatchBackground([] { AmazonClientManager::s3(); }); }},
        {"a token asked for by a worker", "/gettoken",
         [&] {
             foundation::dispatchBackground([server = server.baseURL()] {
                 AmazonTVMClient client(server, false);
                 client.getToken();
             });
         }},
        {"a reply", "/api", [&] { MNWebService::sharedService().get("api", noAnswer, noAnswer); }},
        {"a download",
         "/download",
         [&] { MNWebService::sharedService().downloadTaskWithURL(server.baseURL() + "download", noAnswer, noAnswer); }},
        {"a transfer of the storage's own", "/object",
         [&] {
             MNWebService::sharedService().startTransfer({"PUT", server.baseURL() + "object", {}, "data"}, {},
                                                         [&answered](MNTransferResult&) { return answered = true; });
         }},
        {"a request of the older variant", "/api", [&] { legacy.get("api", noAnswer, noAnswer); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answered = false;
        const std::size_t before = server.requestCount(c.path);
        c.start();
        ASSERT_TRUE(waitFor([&] { return server.requestCount(c.path) > before; })) << "the peer never got it";
        EXPECT_LT(secondsToEnd(), 2.0);
        EXPECT_TRUE(waitForOutsideWork(2)) << "a request is still counted as under way";
        EXPECT_FALSE(answered) << "a completion ran after the end";

        // Whatever starts after the end ends at once without reaching the peer.
        const std::size_t reached = server.requestCount(c.path);
        c.start();
        EXPECT_LT(secondsToEnd(), 2.0);
        EXPECT_TRUE(waitForOutsideWork(2));
        EXPECT_EQ(server.requestCount(c.path), reached);
        EXPECT_FALSE(answered);
        MNTransferEngine::reopenAllForTesting();
    }
}

} // namespace
