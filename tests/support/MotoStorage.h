#pragma once
// The application's object storage pointed at moto: the token-vending stand-in hands out moto's
// STS credentials, and the storage clients start afresh.
#include "online/AmazonClientManager.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "tests/support/MotoServer.h"
#include "tests/support/TokenVendingStandIn.h"

namespace testsupport {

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
