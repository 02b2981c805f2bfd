#pragma once
// The backup benchmarks' start: the services at `configuration`, a fresh client and clock, and
// the account logged in.
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "online/AmazonClientManager.h"
#include "online/MNAccountService.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "online/StorageClient.h"

namespace bench {

// Whether the account is active at the end.
inline bool logInAt(const std::shared_ptr<MNServiceConfiguration>& configuration, const std::string& email,
                    const std::string& password) {
    MNWebService::sharedService().setConfiguration(configuration);
    AmazonClientManager::resetForTesting();
    StorageClient::setClockSkew(0);
    auto& account = MNAccountService::sharedService();
    account.clearAllAccountInfo();
    bool done = false;
    account.loginWithEmail(
        email, password, [&](const MNUserInfo&) { done = true; }, [&](const foundation::Error&) { done = true; },
        [&] { done = true; }, [&](const foundation::Error&) { done = true; });
    return pumpUntil([&] { return done; }) && account.accountStatus() == MNAccountStatusActive;
}

} // namespace bench
