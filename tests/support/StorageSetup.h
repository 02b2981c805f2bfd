#pragma once
// The application's object storage pointed at a test peer, its tokens at the token-vending
// stand-in, with the storage clients started afresh.
#include <memory>
#include <string>

#include "online/AmazonClientManager.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "platform/foundation/Date.h"
#include "tests/support/MotoServer.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TokenVendingStandIn.h"

namespace testsupport {

// The storage stand-in under `bucket`, on the token stand-in's clock (so that one corrected time
// suits both), with credentials for two days; `configuration` may carry further hosts.
inline void useStorageStandIn(StorageStandIn& storage, TokenVendingStandIn& tokens, const std::string& bucket,
                              std::shared_ptr<MNServiceConfiguration> configuration =
                                  MNServiceConfiguration::testConfiguration()) {
    AmazonClientManager::resetForTesting();
    StorageClient::setClockSkew(0);
    tokens.setCredentialsExpiringIn(2 * 86400);
    storage.setClock([&tokens] { return foundation::Date::now().addingTimeInterval(tokens.clockOffset()); });
    configuration->setTvmHost(tokens.baseURL());
    configuration->setStorageHost(storage.baseURL() + "/");
    configuration->setBucket(bucket);
    MNWebService::sharedService().setConfiguration(configuration);
}

// moto, with the token stand-in handing out moto's STS credentials.
inline void useMotoStorage(const MotoServer& moto, TokenVendingStandIn& tokens) {
    AmazonClientManager::resetForTesting();
    StorageClient::setClockSkew(0);
    const auto& sts = moto.credentials();
    tokens.handOutForADay(sts.accessKey, sts.secretKey, sts.securityToken);
    auto configuration = MNServiceConfiguration::testConfiguration();
    configuration->setTvmHost(tokens.baseURL());
    configuration->setStorageHost(moto.baseURL() + "/");
    configuration->setBucket(moto.bucket());
    configuration->setStorageRegion(moto.region());
    MNWebService::sharedService().setConfiguration(configuration);
}

} // namespace testsupport
