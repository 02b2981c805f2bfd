#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "online/MNAccountService.h"
#include "online/MNWebService.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace accounttest {

// How one log-in ended.
struct LoginOutcome {
    std::string block; // "success", "invalid", "inactive", "failure" or "" while running
    // Set only by the success block. The invalid and failure blocks set error instead, and the
    // inactive block leaves both empty.
    std::optional<MNUserInfo> user;
    std::optional<foundation::Error> error;
    int calls = 0;
};

// The account service against the maker API stand-in, with the seeded account and a record of
// every status broadcast.
class AccountTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    AccountTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        MNWebService::sharedService().setLimits({});
        account().stop();
        account().clearAllAccountInfo();
        account().setDeviceToken({});
        account().setLastAccountStatus(MNAccountStatusNotStarted);
        api.addAccount({"ann@example.com", "secret1"});
        // Registered after the resets above, so broadcasts made during them find no observer here
        // and posts starts empty.
        observer = foundation::NotificationCenter::defaultCenter().addObserver(
            MNAccountStatusChangedNotification, [this](const foundation::Notification& n) { posts.push_back(n.userInfo.json()); });
    }
    ~AccountTest() override {
        account().stop();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setLimits({});
        api.server().release();
    }

    static MNAccountService& account() { return MNAccountService::sharedService(); }


    LoginOutcome login(const std::string& email = "ann@example.com", const std::string& password = "secret1") {
        LoginOutcome o;
        auto task = account().loginWithEmail(
            email, password,
            [&o](const MNUserInfo& user) {
                o.block = "success";
                o.user = user;
                ++o.calls;
            },
            [&o](const foundation::Error& error) {
                o.block = "invalid";
                o.error = error;
                ++o.calls;
            },
            [&o] {
                o.block = "inactive";
                ++o.calls;
            },
            [&o](const foundation::Error& error) {
                o.block = "failure";
                o.error = error;
                ++o.calls;
            });
        EXPECT_TRUE(waitFor([&o] { return o.calls > 0; }, 15));
        // Waits a little longer after the first block, so that a second one for the same log-in
        // would raise calls to 2 and fail the next check. These are EXPECT checks because ASSERT
        // can't be used in a function that returns a value.
        settle(0.05);
        EXPECT_EQ(o.calls, 1);
        return o;
    }

    std::vector<std::uint64_t> postedStatuses() const {
        std::vector<std::uint64_t> statuses;
        // A broadcast without the key yields 99 instead of being dropped, so each entry keeps the
        // same index as in posts.
        for (const auto& info : posts) statuses.push_back(info.value("accountStatus", std::uint64_t{99}));
        return statuses;
    }

    testsupport::MakerApiStandIn api;
    std::vector<nlohmann::json> posts;
    // Declared after posts, so it is destroyed before the vector its callback appends to.
    foundation::ObserverToken observer;
};

} // namespace accounttest
