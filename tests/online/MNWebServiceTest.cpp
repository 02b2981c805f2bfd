/*
 * Drives the shared web service against a local HTTP server and checks what reaches its callbacks:
 * parsed JSON, downloaded files or errors. A test serves a path, starts a request, then runs the
 * main loop until a callback has filled its local variables, because replies arrive through that
 * loop. The service is shared by the whole process, so the fixture stops it and puts its
 * configuration back after each test. The activity count and the temporary folder are checked for
 * what a finished, failed or cancelled request might leave behind.
 */
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "online/MNWebService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class MNWebServiceTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    // The order matters. Stopping comes first, so that requests still pending after a failed
    // assertion cannot call back into locals of the test body that are already gone. Only then are
    // held replies let go, and the configuration goes back last, when nothing is under way.
    ~MNWebServiceTest() override {
        MNWebService::sharedService().stop();
        server.release();
        MNWebService::sharedService().setConfiguration(configurationFound_);
    }

    // Runs the main loop until `done` holds; false after the time limit.

    // Runs the loop for a while; for what must not happen.
    void settle(double seconds = 0.3) {
        // The condition never holds, so the loop runs for the full time and a callback that should
        // not come gets its chance to show up.
        waitFor([] { return false; }, seconds);
    }

    // What one request has answered so far. Both optionals empty means still pending; either one
    // set ends the wait.
    struct Outcome {
        std::optional<json> reply;
        std::optional<foundation::Error> error;
        bool onMain = false;
        bool done() const { return reply || error; }
    };

    // The callbacks keep a reference to `outcome`, so it must outlive the request or the request
    // must be stopped first. The returned task is needed only for cancelling; callers that drop it
    // still wait for their answer.
    std::shared_ptr<MNServiceTask> get(const std::string& url, Outcome& outcome) {
        return MNWebService::sharedService().getWithURL(
            url,
            [&outcome](const json& reply) {
                outcome.reply = reply;
                outcome.onMain = foundation::RunLoop::main().isMainThread();
            },
            [&outcome](const foundation::Error& error) {
                outcome.error = error;
                outcome.onMain = foundation::RunLoop::main().isMainThread();
            });
    }

    // Counts the direct entries of the folder without descending. A missing folder throws here
    // rather than passing for an empty one.
    std::size_t temporaryFiles() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(foundation::Folders::temporary())) ++count;
        return count;
    }

    // Declared as a member, so it still exists while the destructor's body stops the service and
    // releases the replies.
    testsupport::LocalHttpServer server;
    // The shared service's, put back at the end: the tests of one process share it.
    const std::shared_ptr<MNServiceConfiguration> configurationFound_ = MNWebService::sharedService().configuration();
};

TEST_F(MNWebServiceTest, GetParsesJSONRepliesAndFailsOnOtherStatuses) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<json> reply; // none: a failure with this code
        // Compared only when `reply` is empty. For a refused status it is the status itself, such
        // as 404; a 200 whose body cannot be parsed has a constant of its own.
        long code = 0;
    };
    const Case cases[] = {
        {"object", 200, R"({"a": [1, 2]})", json{{"a", {1, 2}}}},
        {"a bare literal", 200, "true", json(true)},
        {"an empty body is the server's failure", 200, "", std::nullopt, MNWebServiceErrorUnreadableReply},
        {"a body that is no JSON is the server's failure", 200, "<html>", std::nullopt, MNWebServiceErrorUnreadableReply},
        {"201 is no success for GET", 201, "{}", std::nullopt, 201},
        {"404", 404, "{}", std::nullopt, 404},
        {"500 with HTML", 500, "<html>", std::nullopt, 500},
    };
    for (const Case& c : cases) {
        // The row's index makes the path, which works because `c` is a reference into the array:
        // the third row gets "/case2". The server takes the path with its slash, while the base
        // URL already ends in one, hence the substr(1) below.
        std::string path = "/case" + std::to_string(&c - cases);
        server.serve(path, c.body, c.status);
        Outcome outcome;
        get(server.baseURL() + path.substr(1), outcome);
        ASSERT_TRUE(waitFor([&] { return outcome.done(); })) << c.name;
        EXPECT_TRUE(outcome.onMain) << c.name;
        if (c.reply) {
            ASSERT_TRUE(outcome.reply) << c.name;
            EXPECT_EQ(*outcome.reply, *c.reply) << c.name;
        } else {
            ASSERT_TRUE(outcome.error) << c.name;
            EXPECT_EQ(outcome.error->domain, MNWebServiceErrorDomain) << c.name;
            EXPECT_EQ(outcome.error->code, c.code) << c.name;
        }
    }
    // Failed requests must give back their share of the count just as successful ones do.
    EXPECT_EQ(MNWebService::sharedService().networkActivityCount(), 0);
}

// Here no HTTP status is ever received, so the errors carry the URL domain instead of the web
// service's own.
TEST_F(MNWebServiceTest, TransportFailuresAndRefusedAddresses) {
    struct Case {
        const char* name;
        std::string url;
        long code;
    };
    // A port that nobody listens on: bind a server, note its port, let it go.
    int closedPort = 0;
    {
        testsupport::LocalHttpServer gone;
        closedPort = gone.port();
    }
    const Case cases[] = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", URLErrorCannotConnectToHost},
        {"local files are not fetched", "file:///etc/hostname", URLErrorUnsupportedURL},
        {"no address at all", "::not a url", URLErrorBadURL},
    };
    for (const Case& c : cases) {
        Outcome outcome;
        get(c.url, outcome);
        ASSERT_TRUE(waitFor([&] { return outcome.done(); })) << c.name;
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->domain, URLErrorDomain) << c.name;
        EXPECT_EQ(outcome.error->code, c.code) << c.name << ": " << outcome.error->localizedDescription();
    }

    // Set only after the table, whose rows expect their own codes rather than the offline one.
    foundation::Reachability::setInternetStatus(foundation::Reachability::Status::NotReachable);
    server.serve("/x", "{}");
    Outcome offline;
    get(server.baseURL() + "x", offline);
    ASSERT_TRUE(waitFor([&] { return offline.done(); }));
    ASSERT_TRUE(offline.error);
    EXPECT_EQ(offline.error->code, URLErrorNotConnectedToInternet);
    // The server would have answered with 200, so zero requests shows that the failure was decided
    // before anything was sent.
    EXPECT_EQ(server.requestCount("/x"), 0u);
}

TEST_F(MNWebServiceTest, DownloadHandsOverATemporaryFileAndRemovesItAfterwards) {
    const std::string bytes("PK\x03\x04 binary \0 data", 20);
    server.serve("/archive.zip", bytes, 200, "application/zip");
    server.serve("/missing.zip", "gone", 404, "text/plain");

    std::optional<fs::path> location;
    std::string contents;
    MNWebService::sharedService().downloadTaskWithURL(
        server.baseURL() + "archive.zip",
        [&](const fs::path& path) {
            // The file has to be read inside the completion, since it is gone once this returns;
            // only the path and the copied contents remain for the checks below.
            location = path;
            contents = foundation::readFile(path).value_or("");
        },
        [](const foundation::Error& error) { ADD_FAILURE() << error.localizedDescription(); });
    ASSERT_TRUE(waitFor([&] { return location.has_value(); }));
    EXPECT_EQ(contents, bytes);
    EXPECT_EQ(location->parent_path(), foundation::Folders::temporary());
    EXPECT_FALSE(fs::exists(*location)) << "removed once the completion returned";

    std::optional<foundation::Error> error;
    // A 404 has a body too ("gone"), but it must end in the failure callback with the status as
    // its code, as for a GET.
    MNWebService::sharedService().downloadTaskWithURL(
        server.baseURL() + "missing.zip", [](const fs::path&) { ADD_FAILURE() << "404 is no download"; },
        [&](const foundation::Error& e) { error = e; });
    ASSERT_TRUE(waitFor([&] { return error.has_value(); }));
    EXPECT_EQ(error->domain, MNWebServiceErrorDomain);
    EXPECT_EQ(error->code, 404);
    EXPECT_EQ(temporaryFiles(), 0u) << "nothing left behind";
}

TEST_F(MNWebServiceTest, ADownloadPastItsLimitIsCutOffThereAndLeavesNoFile) {
    constexpr std::uint64_t limit = 64 * 1024;
    // 1024 times the limit, so a download that ran to its end would be easy to tell from one that
    // was cut off.
    constexpr std::uint64_t endless = 64u * 1024 * 1024;
    struct Case {
        const char* name;
        std::string body;         // sent with its length
        std::uint64_t streamed;   // else this many bytes in chunks, without a length
        bool fits;
    };
    // The limit is inclusive: 65536 bytes pass and 65537 fail. The chunked rows announce no
    // length, so there the excess shows only as the bytes come in.
    const Case cases[] = {
        {"the limit exactly, with its length", std::string(limit, 'a'), 0, true},
        {"a byte more, with its length", std::string(limit + 1, 'a'), 0, false},
        {"the limit exactly, in chunks", "", limit, true},
        {"64 MB in chunks", "", endless, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/case" + std::to_string(&c - cases) + ".zip";
        testsupport::LocalHttpServer::Reply reply;
        reply.body = c.body;
        reply.streamedLength = c.streamed;
        reply.contentType = "application/zip";
        server.serve(path, reply);
        // The server's total runs on across rows, and the third row has already added 65536 bytes,
        // so only the difference belongs to this one.
        const std::uint64_t streamedBefore = server.bytesStreamed();

        std::optional<std::uintmax_t> size;
        std::optional<foundation::Error> error;
        MNWebService::sharedService().downloadTaskWithURL(
            server.baseURL() + path.substr(1), [&](const fs::path& location) { size = fs::file_size(location); },
            [&](const foundation::Error& e) { error = e; }, limit);
        ASSERT_TRUE(waitFor([&] { return size || error; }));
        if (c.fits) {
            // Comparing optionals makes a missing size an ordinary failed check instead of a read
            // of an empty value.
            EXPECT_EQ(size, std::optional<std::uintmax_t>(limit));
            EXPECT_FALSE(error);
        } else {
            EXPECT_FALSE(size);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, URLErrorDomain);
            EXPECT_EQ(error->code, URLErrorDataLengthExceedsMaximum);
            EXPECT_EQ(error->localizedDescription(), "The download is larger than 65536 bytes.");
        }
        // Cut off at the limit: what the server managed to send is what the sockets hold.
        if (c.streamed == endless) {
            // A quarter of the full 64 MB leaves ample room for buffered data, yet still proves
            // that the transfer ended early.
            EXPECT_LT(server.bytesStreamed() - streamedBefore, 16u * 1024 * 1024);
        }
        EXPECT_EQ(temporaryFiles(), 0u) << "no partial file";
    }
    EXPECT_EQ(MNWebService::sharedService().networkActivityCount(), 0);
}

TEST_F(MNWebServiceTest, CancelledRequestsCallNothingBackAndStopLeavesTheServiceUsable) {
    testsupport::LocalHttpServer::Reply held;
    held.body = "{}";
    // The server keeps this reply back until release(), which keeps both slow requests under way
    // for as long as the test needs.
    held.held = true;
    server.serve("/slow", held);
    server.serve("/slow.zip", held);
    server.serve("/fast", "[1]");

    Outcome cancelled;
    auto task = get(server.baseURL() + "slow", cancelled);
    bool downloadCalled = false;
    MNWebService::sharedService().downloadTaskWithURL(
        server.baseURL() + "slow.zip", [&](const fs::path&) { downloadCalled = true; },
        [&](const foundation::Error&) { downloadCalled = true; });
    // Waiting until the server has seen both makes sure that the cancel and the stop below hit
    // requests in flight, not ones yet to be sent.
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/slow") == 1 && server.requestCount("/slow.zip") == 1; }));
    EXPECT_EQ(MNWebService::sharedService().networkActivityCount(), 2);

    task->cancel();
    // After a cancel the count may fall only once the loop has run, so it is waited for. After
    // stop() it is read with no loop in between and must already be 0.
    ASSERT_TRUE(waitFor([] { return MNWebService::sharedService().networkActivityCount() == 1; }));
    MNWebService::sharedService().stop();
    EXPECT_EQ(MNWebService::sharedService().networkActivityCount(), 0) << "at once";

    // A request made right after stop() runs normally.
    Outcome later;
    get(server.baseURL() + "fast", later);
    ASSERT_TRUE(waitFor([&] { return later.done(); }));
    ASSERT_TRUE(later.reply);
    EXPECT_EQ(*later.reply, json::array({1}));

    // The held replies go out only now, while `cancelled` and `downloadCalled` still exist.
    // Without this and the settling time, the checks below would pass simply because no answer had
    // been sent.
    server.release();
    settle();
    EXPECT_FALSE(cancelled.done());
    EXPECT_FALSE(downloadCalled);
    EXPECT_EQ(temporaryFiles(), 0u);
}

TEST_F(MNWebServiceTest, ConfigurationPresetsNameNoOutsideHost) {
    // Asks a newly made service, since the shared one may already carry a configuration.
    EXPECT_EQ(MNWebService::makeForThisDevice()->configuration(), nullptr) << "none until one is installed";
    auto production = MNServiceConfiguration::productionConfiguration();
    MNWebService::sharedService().setConfiguration(production);
    EXPECT_EQ(MNWebService::sharedService().configuration(), production);
    for (const auto& preset :
         {production, MNServiceConfiguration::stagingConfiguration(), MNServiceConfiguration::developmentConfiguration(),
          MNServiceConfiguration::testConfiguration()}) {
        // Paths are appended without a slash of their own, so these hosts must end in one.
        // `webHost` is left out because it may be empty, as in staging, and back() needs at least
        // one character.
        EXPECT_EQ(preset->host().back(), '/');
        EXPECT_EQ(preset->storageHost().back(), '/');
        for (const std::string& address : {preset->host(), preset->webHost(), preset->storageHost()}) {
            // Three forms pass: empty, a name containing the reserved ".invalid", which never
            // resolves, or a loopback address. rfind with position 0 matches only at the start, so
            // a port and path may follow.
            bool placeholder = address.empty() || address.find(".invalid") != std::string::npos ||
                               address.rfind("http://127.0.0.1", 0) == 0;
            EXPECT_TRUE(placeholder) << address;
        }
    }
    EXPECT_EQ(MNServiceConfiguration::stagingConfiguration()->webHost(), "");
    EXPECT_EQ(production->bucket(), "qvbackup-production");
}

} // namespace
