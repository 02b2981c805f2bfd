#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/MNDataRestore.h"
#include "online/AmazonClientManager.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNWebService.h"
#include "online/StorageClient.h"
#include "platform/device/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/model/StoreFixture.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TokenVendingStandIn.h"

namespace backupservicetest {

// How one backup ended.
struct Outcome {
    std::vector<std::string> blocks; // "completion", "failure", "timeIssue"
    // Filled only by the failure block; a time issue leaves it empty, so check blocks to tell that
    // from a completion.
    std::optional<foundation::Error> error;
};

// A seeded store, the account signed in as user 42 on the API stand-in, and object storage
// either on the storage stand-in (which serves objects back) or wherever the test points it.
class BackupServiceTest : public storetest::StoreTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    static constexpr const char* kBucket = "menolia-test-bucket";

    BackupServiceTest() {
        openStore();
        seed();
        AmazonClientManager::resetForTesting();
        StorageClient::setClockSkew(0);
        tokens.setCredentialsExpiringIn(2 * 86400);
        storage.setClock([this] { return foundation::Date::now().addingTimeInterval(tokens.clockOffset()); });
        // Must come before addAccount, which takes this ID: login() checks for "42" and
        // objectPath() builds it into the path.
        api.setNextAccountID(42);
        api.addAccount({"ann@example.com", "secret1"});
        api.setBackupStorage(storage.baseURL() + "/" + kBucket);
        configure(storage.baseURL() + "/", kBucket, "");
        device::Device::current().setName("Ann's phone");
        account().stop();
        account().clearAllAccountInfo();
        account().setLastAccountStatus(MNAccountStatusNotStarted);
        service().stop();
    }
    ~BackupServiceTest() override {
        // The holds are lifted before the services stop, and every seam is switched off even if
        // the test never used it, because a seam left on would carry over into the next test.
        MNBackupService::holdDocumentForTesting(false);
        MNBackupService::holdStoreCopyForTesting(false);
        service().stop();
        account().stop();
        storage.holdPuts(false);
        api.server().release();
        MNWebService::sharedService().stop();
        // Holds only until webServiceSettings_ is destroyed after this body and puts the earlier
        // settings back.
        MNWebService::sharedService().setConfiguration(nullptr);
        AmazonClientManager::resetForTesting();
        MNBackupService::failSnapshotForTesting(false);
        MNDataRestore::failAtStepForTesting(std::nullopt);
        device::Device::current().reset();
        device::ApplicationInfo::main().reset();
        runLoop();
    }

    void configure(const std::string& storageHost, const std::string& bucket, const std::string& region) {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        configuration->setTvmHost(tokens.baseURL());
        configuration->setStorageHost(storageHost);
        configuration->setBucket(bucket);
        // An empty region is not passed on, which leaves the configuration's own default in place.
        if (!region.empty()) configuration->setStorageRegion(region);
        MNWebService::sharedService().setConfiguration(configuration);
    }

    static MNBackupService& service() { return MNBackupService::sharedService(); }
    static MNAccountService& account() { return MNAccountService::sharedService(); }
    Database& live() { return *store().currentDB(); }

    void seed() {
        for (int i = 0; i < 6; ++i) {
            // The two terms keep all six starts on the first of a month within 2017: i = 0 gives
            // 20170101, i = 1 gives 20170101 + 100 + 200 = 20170401, and i = 5 gives 20171201.
            // Adding 4 for the type 1 row or 2 for the note therefore never leaves the month.
            const int start = 20170101 + (i % 2) * 100 + i * 200;
            ASSERT_TRUE(live().executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, ?, 0)", {start}));
            ASSERT_TRUE(live().executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (1, ?, 0)", {start + 4}));
            ASSERT_TRUE(live().executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, remark, weight) values (?, ?, ?)",
                                             {start + 2, "note " + std::to_string(i), 60.5 + i}));
        }
    }
    // The table name is joined into the SQL because a table name can't be a bound parameter.
    std::int64_t count(const std::string& table) { return std::stoll(scalar(live(), "SELECT count(*) FROM " + table)); }

    // A backup signs, packs and uploads: on a loaded machine that takes many times as long.
    template <class Condition>
    bool waitFor(Condition done, double seconds = 60) { return AppTest::waitFor(done, seconds); }

    // Restores the document at `url` and waits for the outcome: the error, or none.
    std::optional<foundation::Error> restoreFrom(const std::string& url) {
        // Stays empty on success but also on a timeout, where only the failed EXPECT below shows
        // that no block ran.
        std::optional<foundation::Error> error;
        bool done = false;
        service().restoreBackupFromURL(url, [&] { done = true; }, [&](const foundation::Error& e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; })) << url;
        return error;
    }

    // Signs in (status 2, user 42).
    void login() {
        bool done = false;
        // All four blocks end the wait, so a refused log-in fails at once on the status check
        // below instead of running into the timeout. A failed ASSERT returns from login() only;
        // the calling test carries on.
        account().loginWithEmail(
            "ann@example.com", "secret1", [&](const MNUserInfo&) { done = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_EQ(account().accountStatus(), MNAccountStatusActive);
        ASSERT_EQ(account().currentUserInfo()->uniqueID, "42");
    }

    // Returns without waiting, so a test can act while the backup is running. The blocks keep a
    // reference to o, which must outlive them.
    void startBackup(Outcome& o) {
        service().backupOnCompletion([&o] { o.blocks.emplace_back("completion"); },
                                     [&o](const foundation::Error& e) {
                                         o.blocks.emplace_back("failure");
                                         o.error = e;
                                     },
                                     [&o] { o.blocks.emplace_back("timeIssue"); });
    }
    Outcome backUp() {
        Outcome o;
        startBackup(o);
        // A block alone is not enough: the service must also have stopped backing up, so that the
        // caller may start another backup straight away. The short settle afterwards lets a second
        // block show up as an extra entry in blocks.
        EXPECT_TRUE(waitFor([&] { return !o.blocks.empty() && !service().isBackingUp(); }));
        settle(0.05);
        return o;
    }

    // For the name "a" this gives "/menolia-test-bucket/users/42/backups/a.xml", which fits only
    // the default bucket and the seeded account.
    std::string objectPath(const std::string& name) const {
        return std::string("/") + kBucket + "/users/42/backups/" + name + ".xml";
    }

    testsupport::MakerApiStandIn api;
    testsupport::TokenVendingStandIn tokens;
    testsupport::StorageStandIn storage;
};

} // namespace backupservicetest
