/*
 * Checks how the web service presets are built, how the device's reported system version picks the
 * service variant, and how the legacy variant treats replies. The preset tests write a services
 * file or set remote defaults and then ask for a new preset, since the file is read when the
 * preset is made. The legacy test lowers the Foundation version first, makes a service, points it
 * at a loopback server and then sends requests one after another. Device, remote defaults and
 * service settings are shared by the process, so the fixture puts them back after each test.
 */
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "model/Environment.h"
#include "online/MNLegacyWebService.h"
#include "online/MNWebService.h"
#include "platform/analytics/Analytics.h"
#include "platform/device/Device.h"
#include "platform/foundation/Folders.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestEnvironment.h"

using nlohmann::json;

namespace {

class EnvironmentTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    // This body runs before webServiceSettings_ is destroyed and before the base class cleans up.
    // Without the two resets, a version, model name or community address set in one test would
    // still be there in the next.
    ~EnvironmentTest() override {
        device::Device::current().reset();
        analytics::RemoteConfig::shared().reset();
    }
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper:
    // the calling test runs on.
    void writeServices(const json& file) {
        ASSERT_TRUE(foundation::writeFileAtomically(MNServiceConfiguration::servicesFile(), file.dump()));
    }
};

TEST_F(EnvironmentTest, PresetsTakeAPathAfterOneSlashAndNameNoOutsideHost) {
    for (const auto& preset : {MNServiceConfiguration::productionConfiguration(), MNServiceConfiguration::stagingConfiguration(),
                               MNServiceConfiguration::developmentConfiguration(), MNServiceConfiguration::testConfiguration()}) {
        // The path is joined with no slash of its own, so each host has to end in exactly one. A
        // host without it would run into "users", and one with two would show up as a second "//".
        const std::string address = preset->host() + "users/me.json";
        const auto scheme = address.find("://");
        ASSERT_NE(scheme, std::string::npos);
        // The search starts three characters after the scheme's end, past its own "://", so that
        // only a doubled slash further on can match.
        EXPECT_EQ(address.find("//", scheme + 3), std::string::npos) << address;
        // "/users/me.json" is 14 characters long, so this compares the end of the address
        // including the slash that came from the host.
        EXPECT_EQ(address.substr(address.size() - 14), "/users/me.json");
        EXPECT_FALSE(preset->tvmHost().empty());
        EXPECT_EQ(preset->storageRegion(), "us-east-1");
    }
    EXPECT_EQ(MNServiceConfiguration::stagingConfiguration()->webHost(), "");
}

TEST_F(EnvironmentTest, ProductionReadsTheCommunityAddressAndTheDeploymentsServicesFile) {
    // Set before the preset is made, because productionConfiguration() takes the community address
    // from these defaults.
    analytics::RemoteConfig::shared().setDefaults({{"web_social_base_url", "https://community.example.invalid"}});
    EXPECT_EQ(MNServiceConfiguration::productionConfiguration()->webHost(), "https://community.example.invalid");

    writeServices({{"host", "http://127.0.0.1:4000"},
                   {"storageHost", "https://storage.deploy.invalid/"},
                   {"tvmHost", "http://localhost:4001/"},
                   {"storageRegion", "eu-west-1"},
                   {"bucket", "ignored"}});
    auto production = MNServiceConfiguration::productionConfiguration();
    // The file gave this host without a final slash and the preset adds it; the storage and token
    // addresses below already had theirs and gain no second one.
    EXPECT_EQ(production->host(), "http://127.0.0.1:4000/");
    EXPECT_EQ(production->storageHost(), "https://storage.deploy.invalid/");
    EXPECT_EQ(production->tvmHost(), "http://localhost:4001/");
    EXPECT_EQ(production->storageRegion(), "eu-west-1");
    // The file named another bucket: that key is not one a deployment can change.
    EXPECT_EQ(production->bucket(), "qvbackup-production");

    // Plain http to another machine, other kinds of address and odd values are ignored.
    writeServices({{"host", "http://example.org/"},
                   {"webHost", "ftp://127.0.0.1/"},
                   {"storageHost", 7},
                   {"storageRegion", "eu west\n"}});
    production = MNServiceConfiguration::productionConfiguration();
    // The new file replaced the old one, so the rejected host falls back to the built-in address
    // and not to port 4000 from the first file.
    EXPECT_EQ(production->host(), "https://api.menolia.invalid/");
    EXPECT_EQ(production->webHost(), "https://community.example.invalid");
    EXPECT_EQ(production->storageHost(), "https://storage.menolia.invalid/");
    EXPECT_EQ(production->storageRegion(), "us-east-1");

    // A file that can't be parsed counts as no file: the preset is still made, with its built-in
    // addresses.
    ASSERT_TRUE(foundation::writeFileAtomically(MNServiceConfiguration::servicesFile(), "{ not json"));
    EXPECT_EQ(MNServiceConfiguration::productionConfiguration()->host(), "https://api.menolia.invalid/");
}

TEST_F(EnvironmentTest, TheDeviceStandInAndApplicationInformationCanBeSet) {
    auto& device = device::Device::current();
    EXPECT_GT(device.foundationVersion(), 993);
    EXPECT_TRUE(IsSystemVersion7OrLater());
    // 993.9 becomes 993 before the comparison, and the version has to be above 993 to count as
    // system 7.
    device.setFoundationVersion(993.9);
    EXPECT_FALSE(IsSystemVersion7OrLater()) << "rounded down";
    device.setModelIdentifier("x86_64");
    EXPECT_EQ(device.modelName(), "64-bit PC");
    // An identifier without a known name is shown as it is.
    device.setModelIdentifier("Mystery9,9");
    EXPECT_EQ(device.modelName(), "Mystery9,9");
    device.setName("Kim's tablet");
    EXPECT_EQ(device.name(), "Kim's tablet");
    EXPECT_EQ(device::ApplicationInfo::main().bundleIdentifier(), "com.menolia.app");
    EXPECT_GE(device::ApplicationInfo::main().backupServiceVersion(), 1);
}

// A service of its own: the shared one is made once a process, and this leaves it as found.
TEST_F(EnvironmentTest, AnOldFoundationGetsTheLegacyVariantWithItsOwnReplyRules) {
    // With the version the fixture starts from, the factory gives the current variant, so the cast
    // to the legacy class yields null.
    EXPECT_EQ(dynamic_cast<MNLegacyWebService*>(MNWebService::makeForThisDevice().get()), nullptr);
    // Has to come before makeForThisDevice(), which looks at the version when it chooses the
    // class.
    device::Device::current().setFoundationVersion(993);
    const std::unique_ptr<MNWebService> service = MNWebService::makeForThisDevice();
    auto* legacy = dynamic_cast<MNLegacyWebService*>(service.get());
    ASSERT_NE(legacy, nullptr);
    testsupport::LocalHttpServer server;
    auto configuration = MNServiceConfiguration::testConfiguration();
    configuration->setHost(server.baseURL());
    configuration->setStorageHost(server.baseURL());
    legacy->setConfiguration(configuration);

    server.serve("/fail", R"({"x":1})", 422);
    std::optional<foundation::Error> error;
    // The callbacks write to locals of this test by reference, so each request is waited for
    // before the test goes on.
    auto task = legacy->post("fail", {{"a", 1}}, {}, [](const json&) { ADD_FAILURE(); },
                             [&](const foundation::Error& e) { error = e; });
    EXPECT_EQ(task->type(), MNServiceTask::LegacyRequest);
    ASSERT_TRUE(waitFor([&] { return error.has_value(); }));
    EXPECT_EQ(error->code, 422);
    EXPECT_EQ(error->userInfo.json(), json::object()) << "no reply in the error";

    server.serve("/json", "{}");
    std::optional<json> sent;
    legacy->post("json", {}, {}, MNContentTypeJSON, [&](const json& r) { sent = r; }, [](const foundation::Error&) {});
    ASSERT_TRUE(waitFor([&] { return sent.has_value(); }));
    // The legacy variant adds "; encoding=utf-8" here, where the current one sends plain
    // "application/json".
    EXPECT_EQ(server.lastRequest("/json")->header("Content-Type"), "application/json; encoding=utf-8");

    server.serve("/head", "");
    std::optional<MNHTTPResponse> head;
    legacy->headWithURL(server.baseURL() + "head", [&](const MNHTTPResponse& r) { head = r; },
                        [](const foundation::Error& e) { ADD_FAILURE() << e.code; });
    ASSERT_TRUE(waitFor([&] { return head.has_value(); }));
    EXPECT_EQ(head->text, "");

    testsupport::LocalHttpServer::Reply unavailable;
    // The legacy storage clock takes the date from a 503 as well; the current variant fails on
    // statuses other than 200 and 405.
    unavailable.status = 503;
    unavailable.headers = {{"Date", "Tue, 15 Nov 1994 08:12:31 GMT"}};
    server.serve("/", unavailable);
    // The outer optional tells that the callback has run, the inner one whether a date could be
    // read.
    std::optional<foundation::OptionalDate> clock;
    legacy->getS3ServerTime([&](const foundation::OptionalDate& d) { clock = d; },
                            [](const foundation::Error& e) { ADD_FAILURE() << e.code; });
    ASSERT_TRUE(waitFor([&] { return clock.has_value(); }));
    ASSERT_TRUE(*clock);
    // 9084 days from 1970 to 15 November 1994 make 784857600 seconds, and 08:12:31 adds 29551.
    EXPECT_EQ((*clock)->timeIntervalSince1970(), 784887151.0);

    std::optional<foundation::Error> notOffered;
    legacy->getServerTime([](const foundation::OptionalDate&) { ADD_FAILURE(); },
                          [&](const foundation::Error& e) { notOffered = e; });
    ASSERT_TRUE(waitFor([&] { return notOffered.has_value(); }));

    // stop() does nothing here: a request running across it completes.
    testsupport::LocalHttpServer::Reply slow;
    slow.body = "[2]";
    slow.delaySeconds = 0.3;
    server.serve("/slow", slow);
    std::optional<json> later;
    legacy->get("slow", [&](const json& r) { later = r; }, [](const foundation::Error&) {});
    // Waiting for the server to count the request puts stop() inside the 0.3 second delay, while
    // the reply is still outstanding.
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/slow") == 1; }));
    legacy->stop();
    ASSERT_TRUE(waitFor([&] { return later.has_value(); }));
    EXPECT_EQ(*later, json::array({2}));
    EXPECT_EQ(legacy->networkActivityCount(), 0);

    // A cancelled request calls nothing back.
    bool called = false;
    auto cancelled = legacy->get("slow", [&](const json&) { called = true; }, [&](const foundation::Error&) { called = true; });
    cancelled->cancel();
    // Until the transfer has ended and what it handed to the loop has run.
    ASSERT_TRUE(waitForOutsideWork());
    EXPECT_FALSE(called);

    server.serve("/file", "bytes");
    std::optional<std::filesystem::path> file;
    legacy->downloadTaskWithURL(server.baseURL() + "file", [&](const std::filesystem::path& p) { file = p; },
                                [](const foundation::Error& e) { ADD_FAILURE() << e.code; });
    ASSERT_TRUE(waitFor([&] { return file.has_value(); }));
    // The caller gets a file in the temporary folder under a fresh name, 32 hex digits and 4
    // hyphens, not under the "file" of the address.
    EXPECT_EQ(file->parent_path(), foundation::Folders::temporary());
    EXPECT_EQ(file->filename().string().size(), 36u) << "a UUID";
    EXPECT_EQ(foundation::readFile(*file), "bytes");
}

} // namespace
