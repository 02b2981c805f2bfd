#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "online/MNServiceConfiguration.h"
#include "platform/foundation/Folders.h"
#include "tests/support/TestEnvironment.h"

namespace {

class RealtimeHostTest : public testsupport::AppTest {};

// The presets name no outside realtime host; services.json may name one as "host" or
// "host:port", and anything else (a scheme, a path, a blank, another type) is ignored.
TEST_F(RealtimeHostTest, PresetsAndTheServicesFile) {
    for (const auto& preset : {MNServiceConfiguration::productionConfiguration(), MNServiceConfiguration::stagingConfiguration(),
                               MNServiceConfiguration::developmentConfiguration(), MNServiceConfiguration::testConfiguration()})
        EXPECT_TRUE(preset->pusherHost().ends_with(".invalid")) << preset->pusherHost();
    const std::string preset = MNServiceConfiguration::productionConfiguration()->pusherHost();
    struct Case {
        nlohmann::json value;
        std::string expected;
    } cases[] = {
        {"127.0.0.1:6001", "127.0.0.1:6001"},
        {"ws.deploy.invalid", "ws.deploy.invalid"},
        {"wss://ws.deploy.invalid", preset},
        {"ws.deploy.invalid/app", preset},
        {"ws deploy", preset},
        {"127.0.0.1:70000", preset},
        {"127.0.0.1:", preset},
        {"", preset},
        {6001, preset},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(foundation::writeFileAtomically(MNServiceConfiguration::servicesFile(),
                                                    nlohmann::json{{"pusherHost", c.value}}.dump()));
        EXPECT_EQ(MNServiceConfiguration::productionConfiguration()->pusherHost(), c.expected) << c.value.dump();
    }
}

// The realtime authority of services.json: an absolute path only; the presets have none.
TEST_F(RealtimeHostTest, TheTrustedAuthorityOfTheServicesFile) {
    EXPECT_TRUE(MNServiceConfiguration::productionConfiguration()->trustedCAFile().empty());
    struct Case {
        nlohmann::json value;
        std::string expected;
    } cases[] = {
        {"/etc/menolia/ca.pem", "/etc/menolia/ca.pem"},
        {"ca.pem", ""},
        {"../ca.pem", ""},
        {"", ""},
        {7, ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(foundation::writeFileAtomically(MNServiceConfiguration::servicesFile(),
                                                    nlohmann::json{{"trustedCAFile", c.value}}.dump()));
        EXPECT_EQ(MNServiceConfiguration::productionConfiguration()->trustedCAFile().string(), c.expected) << c.value.dump();
    }
}

} // namespace
