// The automatic log-in at launch against an account service that redirects it to another server:
// the other server must not receive the e-mail and password.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "model/MNDataStore.h"
#include "tests/app/RoadRun.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The store is reset after the base fixture is set up and again before it is torn down, so no test
// inherits another's process-wide state.
class AccountRedirectRoadTest : public testsupport::AppTest {
protected:
    AccountRedirectRoadTest() { MNDataStore::resetForTesting(); }
    ~AccountRedirectRoadTest() override { MNDataStore::resetForTesting(); }
};

TEST_F(AccountRedirectRoadTest, ALogInRedirectedToAnotherServerSendsItNothing) {
    testsupport::LocalHttpServer service;
    testsupport::LocalHttpServer elsewhere;
    testsupport::LocalHttpServer::Reply moved;
    // Status 307 asks the client to repeat the same method and body, so following it would carry
    // the password along.
    moved.status = 307;
    moved.contentType = "text/html";
    moved.body = "<html>moved</html>";
    moved.headers = {{"Location", elsewhere.baseURL() + "sessions.json"}};
    service.serve("/sessions.json", moved);
    elsewhere.serve("/sessions.json", R"({"response":{"status":200,"token":"t"}})");
    {
        // The inner scope closes the stream, so the file is fully written before the run starts.
        std::ofstream services(folder_.path() / "services.json");
        services << nlohmann::json{{"host", service.baseURL()}, {"webHost", service.baseURL()}}.dump();
    }
    auto run = roadtest::runRoad(folder_.path(), "2024-02-06T09:00",
                                 "default onlineBackupEmailKey '\"ann@example.com\"'; "
                                 "default onlineBackupPasswordKey '\"secret1\"'; launch; wait 2; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    // Proves first that the password was really posted to the first server; without that, an
    // untouched second server would show nothing.
    const auto login = service.lastRequest("/sessions.json");
    ASSERT_TRUE(login) << "the launch logged in";
    EXPECT_EQ(login->method, "POST");
    EXPECT_NE(login->body.find("password=secret1"), std::string::npos);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(elsewhere.requests().empty()) << elsewhere.requests().front().body;
}

} // namespace
