#include "online/MNServiceConfiguration.h"

// Placeholder addresses under the reserved ".invalid" name: they never resolve, so nothing
// reaches an outside host until a deployment puts its own servers here.
namespace {
constexpr const char* kDevelopmentPusherKey = "0000000000000000000d";
}

MNServiceConfiguration::MNServiceConfiguration(std::string host, std::string webHost, std::string bucket,
                                               std::string pusherKey, std::string storageHost)
    : host_(std::move(host)),
      webHost_(std::move(webHost)),
      bucket_(std::move(bucket)),
      pusherKey_(std::move(pusherKey)),
      storageHost_(std::move(storageHost)) {}

std::shared_ptr<MNServiceConfiguration> MNServiceConfiguration::productionConfiguration() {
    return std::make_shared<MNServiceConfiguration>("https://api.menolia.invalid/", "https://community.menolia.invalid",
                                                    "qvbackup-production", "0000000000000000000a",
                                                    "https://storage.menolia.invalid/");
}

std::shared_ptr<MNServiceConfiguration> MNServiceConfiguration::stagingConfiguration() {
    return std::make_shared<MNServiceConfiguration>("https://api-staging.menolia.invalid/", "", "qvbackup-staging",
                                                    "0000000000000000000b", "https://storage.menolia.invalid/");
}

std::shared_ptr<MNServiceConfiguration> MNServiceConfiguration::developmentConfiguration() {
    return std::make_shared<MNServiceConfiguration>("http://127.0.0.1:3000/", "http://127.0.0.1/",
                                                    "qvbackup-development", kDevelopmentPusherKey,
                                                    "http://127.0.0.1:3001/");
}

std::shared_ptr<MNServiceConfiguration> MNServiceConfiguration::testConfiguration() {
    return std::make_shared<MNServiceConfiguration>("https://api-test.menolia.invalid/",
                                                    "https://community-test.menolia.invalid", "qvbackup-test1",
                                                    kDevelopmentPusherKey, "https://storage.menolia.invalid/");
}
