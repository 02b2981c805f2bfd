#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "online/AmazonClientManager.h"
#include "online/AmazonKeyChainWrapper.h"
#include "online/MNWebService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {
namespace fs = std::filesystem;
using KC = AmazonKeyChainWrapper;

bool isHex32(const std::optional<std::string>& value) {
    return value && value->size() == 32 && value->find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The token-vending service of the installed environment.
void useTokenVendingAt(const std::string& address) {
    auto configuration = MNServiceConfiguration::testConfiguration();
    configuration->setTvmHost(address);
    MNWebService::sharedService().setConfiguration(configuration);
}

std::string msFromNow(double seconds) {
    const double at = foundation::Date::now().timeIntervalSince1970() + seconds;
    return std::to_string(static_cast<long long>(at) * 1000);
}

class StorageCredentialsTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    StorageCredentialsTest() {
        AmazonClientManager::resetForTesting();
        StorageClient::setClockSkew(0);
        useTokenVendingAt(standIn.baseURL());
        standIn.setCredentialsExpiringIn(3600);
    }
    ~StorageCredentialsTest() override {
        MNWebService::sharedService().setConfiguration(nullptr);
        AmazonClientManager::resetForTesting();
        StorageClient::setClockSkew(0);
    }

    // Credentials as the first upload leaves them.
    std::shared_ptr<StorageClient> firstUpload() {
        auto client = AmazonClientManager::s3();
        EXPECT_TRUE(client && client->credentials());
        return client;
    }
    void expireStoredCredentials() { KC::storeValueInKeyChain(msFromNow(-60), KC::expirationDateItem()); }
    bool noCredentialItems() {
        return !KC::getValueFromKeyChain(KC::accessKeyItem()) && !KC::getValueFromKeyChain(KC::secretKeyItem()) &&
               !KC::getValueFromKeyChain(KC::securityTokenItem()) && !KC::getValueFromKeyChain(KC::expirationDateItem());
    }

    // A fresh keychain's first upload: one registration with two new values, one token request,
    // six items in the private keychain file and nowhere else.
    void expectFreshRegistration(testsupport::TokenVendingStandIn& service) {
        auto client = AmazonClientManager::s3();
        ASSERT_TRUE(client && client->credentials());
        EXPECT_EQ(client->credentials()->accessKey, "AKTEST");
        EXPECT_EQ(client->credentials()->secretKey, "SKTEST");
        EXPECT_EQ(client->credentials()->securityToken, "STTEST");
        EXPECT_EQ(service.requestCount("/registerdevice"), 1u);
        EXPECT_EQ(service.requestCount("/gettoken"), 1u);
        EXPECT_EQ(AmazonClientManager::lastResponseCode(), 200);

        const auto uid = KC::getUidForDevice(), key = KC::getKeyForDevice();
        EXPECT_TRUE(isHex32(uid));
        EXPECT_TRUE(isHex32(key));
        EXPECT_NE(uid, key);
        EXPECT_EQ(service.devices(), (std::map<std::string, std::string>{{*uid, *key}}));

        const auto document = nlohmann::json::parse(*foundation::readFile(keychain::Keychain::file()));
        std::set<std::string> names;
        for (const auto& [name, item] : document["items"].items()) names.insert(name);
        EXPECT_EQ(names, (std::set<std::string>{"com.menolia.app.AWSAccessKey", "com.menolia.app.AWSSecretKey",
                                                "com.menolia.app.AWSSecurityToken", "com.menolia.app.AWSExpirationDate",
                                                "com.menolia.app.UID", "com.menolia.app.KEY"}));
        struct stat st{};
        ASSERT_EQ(::stat(keychain::Keychain::file().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // No value anywhere else in the data folder: not the defaults, not the documents.
        foundation::UserDefaults::standard().synchronize();
        for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
            if (!entry.is_regular_file() || entry.path() == keychain::Keychain::file()) continue;
            const std::string text = *foundation::readFile(entry.path());
            for (const auto& secret : {*uid, *key, std::string("SKTEST"), std::string("STTEST")})
                EXPECT_EQ(text.find(secret), std::string::npos) << entry.path();
        }

        // Valid credentials: nothing more is sent, and the same client is handed out.
        EXPECT_EQ(AmazonClientManager::s3(), client);
        EXPECT_EQ(service.requestCount("/gettoken"), 1u);
    }

    testsupport::TokenVendingStandIn standIn;
};

TEST_F(StorageCredentialsTest, AFreshKeychainRegistersOnceThenFetchesAndKeepsSixPrivateItems) {
    expectFreshRegistration(standIn);
}

// The device key and the credentials travel over HTTPS, trusted as the web-service layer trusts.
TEST_F(StorageCredentialsTest, AFreshKeychainOverHttps) {
    const auto certificate = testsupport::makeTestCertificate(folder_.path() / "tls");
    testsupport::TokenVendingStandIn secure(certificate);
    secure.setCredentialsExpiringIn(3600);
    useTokenVendingAt(secure.baseURL());
    ASSERT_EQ(secure.baseURL().rfind("https://", 0), 0u);
    EXPECT_TRUE(AmazonClientManager::tvm()->useSSL());

    // Without the test authority the server is not trusted: nothing is registered.
    EXPECT_EQ(AmazonClientManager::validateCredentials()->code(), 500);
    EXPECT_FALSE(KC::getUidForDevice());

    MNWebServiceLimits limits;
    limits.trustedCAFile = certificate.caFile;
    MNWebService::sharedService().setLimits(limits);
    expectFreshRegistration(secure);
    MNWebService::sharedService().setLimits({});
}

TEST_F(StorageCredentialsTest, AUidWithoutAKeyRegistersANewPair) {
    KC::storeValueInKeyChain("0123456789abcdef0123456789abcdef", KC::uidItem());
    ASSERT_TRUE(firstUpload());
    EXPECT_EQ(standIn.requestCount("/registerdevice"), 1u);
    EXPECT_TRUE(isHex32(KC::getKeyForDevice()));
    EXPECT_NE(KC::getUidForDevice(), "0123456789abcdef0123456789abcdef");
}

TEST_F(StorageCredentialsTest, CredentialsAreRenewedFifteenMinutesBeforeTheyExpire) {
    ASSERT_TRUE(firstUpload());
    struct Case {
        double secondsLeft;
        std::size_t tokenRequests;
    } cases[] = {{600, 1}, {1200, 0}, {901, 0}, {899, 1}};
    for (const auto& c : cases) {
        AmazonClientManager::resetForTesting();
        useTokenVendingAt(standIn.baseURL());
        KC::storeValueInKeyChain(msFromNow(c.secondsLeft), KC::expirationDateItem());
        const auto before = standIn.requestCount("/gettoken");
        auto client = AmazonClientManager::s3();
        EXPECT_EQ(standIn.requestCount("/gettoken") - before, c.tokenRequests) << c.secondsLeft;
        EXPECT_TRUE(client && client->credentials()) << c.secondsLeft;
    }
    EXPECT_EQ(KC::convertStringToDate("1700000000999").timeIntervalSince1970(), 1700000000.0);
    EXPECT_EQ(KC::convertStringToDate("-1999").timeIntervalSince1970(), -1.0);
}

TEST_F(StorageCredentialsTest, CredentialsArrivingWithLessThanFifteenMinutesLeftBuildAClientWithout) {
    standIn.setCredentialsExpiringIn(600);
    auto client = AmazonClientManager::s3();
    ASSERT_TRUE(client);
    EXPECT_FALSE(client->credentials());
    EXPECT_TRUE(KC::areCredentialsExpired());
    EXPECT_EQ(AmazonClientManager::lastResponseCode(), 200);
}

TEST_F(StorageCredentialsTest, A408KeepsTheEarlierClientAndBuildsNone) {
    auto earlier = firstUpload();
    expireStoredCredentials();
    standIn.setClockOffset(3600); // the service an hour ahead of the device
    EXPECT_EQ(AmazonClientManager::s3(), earlier);
    EXPECT_EQ(AmazonClientManager::lastResponseCode(), 408);

    // Without an earlier client in the process there is none.
    AmazonClientManager::resetForTesting();
    useTokenVendingAt(standIn.baseURL());
    EXPECT_EQ(AmazonClientManager::s3(), nullptr);
    EXPECT_EQ(AmazonClientManager::lastResponseCode(), 408);
}

TEST_F(StorageCredentialsTest, ARefusedRegistrationSendsNoTokenRequestAndKeepsTheLastCode) {
    standIn.setClockOffset(3600);
    ASSERT_EQ(AmazonClientManager::s3(), nullptr);
    ASSERT_EQ(AmazonClientManager::lastResponseCode(), 408);
    ASSERT_EQ(KC::wipeKeyChain(), 0);
    standIn.setClockOffset(0);
    standIn.setRegisterStatus(403);
    const auto tokens = standIn.requestCount("/gettoken");
    auto response = AmazonClientManager::validateCredentials();
    EXPECT_EQ(response->code(), 403);
    EXPECT_EQ(standIn.requestCount("/gettoken"), tokens);
    EXPECT_EQ(AmazonClientManager::lastResponseCode(), 408);
    EXPECT_FALSE(KC::getUidForDevice());
    EXPECT_FALSE(KC::getKeyForDevice());
}

TEST_F(StorageCredentialsTest, ConcurrentValidationsSendOneTokenRequest) {
    standIn.setTokenDelay(std::chrono::milliseconds(300));
    std::vector<std::thread> threads;
    std::atomic<int> withCredentials{0};
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            auto client = AmazonClientManager::s3();
            if (client && client->credentials()) ++withCredentials;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(standIn.requestCount("/registerdevice"), 1u);
    EXPECT_EQ(standIn.requestCount("/gettoken"), 1u);
    EXPECT_EQ(withCredentials, 2);
}

TEST_F(StorageCredentialsTest, WipingDropsTheCredentialsThenTheIdentity) {
    EXPECT_EQ(KC::wipeKeyChain(), 0); // an empty keychain
    ASSERT_TRUE(firstUpload());
    const auto uid = KC::getUidForDevice();
    AmazonClientManager::wipeAllCredentials();
    EXPECT_TRUE(noCredentialItems());
    EXPECT_EQ(KC::getUidForDevice(), uid);
    EXPECT_TRUE(KC::getKeyForDevice());
    EXPECT_EQ(KC::wipeKeyChain(), 0);
    EXPECT_FALSE(KC::getUidForDevice());
    EXPECT_FALSE(KC::getKeyForDevice());
    const auto document = nlohmann::json::parse(*foundation::readFile(keychain::Keychain::file()));
    EXPECT_TRUE(document["items"].empty());

    // The next upload registers a new identity.
    ASSERT_TRUE(firstUpload());
    EXPECT_EQ(standIn.requestCount("/registerdevice"), 2u);
    EXPECT_NE(KC::getUidForDevice(), uid);
}

TEST_F(StorageCredentialsTest, AFailedKeychainWriteStopsTheWipe) {
    ASSERT_TRUE(firstUpload());
    keychain::Keychain::shared().failNextWrite();
    EXPECT_EQ(KC::wipeKeyChain(), keychain::StatusFailure);
    // The first deletion failed: nothing further was touched.
    EXPECT_TRUE(KC::getValueFromKeyChain(KC::accessKeyItem()));
    EXPECT_TRUE(KC::getUidForDevice());
}

TEST_F(StorageCredentialsTest, AuthErrorsWipeOnlyForTheListedCodes) {
    struct Case {
        nlohmann::json userInfo;
        bool wipes;
    } cases[] = {
        {{{"exception", {{"errorCode", "NoSuchBucket"}}}}, false},
        {{{"exception", {{"errorCode", "expiredtoken"}}}}, false},
        {{{"errorCode", "ExpiredToken"}}, false},
        {nlohmann::json::object(), false},
        {{{"exception", {{"errorCode", "ExpiredToken"}}}}, true},
    };
    for (const auto& c : cases) {
        AmazonClientManager::resetForTesting();
        useTokenVendingAt(standIn.baseURL());
        ASSERT_TRUE(firstUpload());
        EXPECT_EQ(AmazonClientManager::wipeCredentialsOnAuthError(foundation::Error("S3", 1, c.userInfo)), c.wipes)
            << c.userInfo.dump();
        EXPECT_EQ(noCredentialItems(), c.wipes) << c.userInfo.dump();
    }
}

// A device clock behind the services' must not keep expired credentials alive.
TEST_F(StorageCredentialsTest, ExpiryIsJudgedOnTheCorrectedClock) {
    standIn.setClockOffset(3600);
    standIn.setCredentialsExpiringIn(3600);
    StorageClient::setClockSkew(-3600);
    ASSERT_TRUE(firstUpload());
    // 10 minutes after the corrected time: the device clock alone gives them 55 minutes more.
    KC::storeValueInKeyChain(msFromNow(3600 + 600), KC::expirationDateItem());
    AmazonClientManager::resetForTesting();
    useTokenVendingAt(standIn.baseURL());
    EXPECT_TRUE(KC::areCredentialsExpired());
    ASSERT_TRUE(AmazonClientManager::s3());
    EXPECT_EQ(standIn.requestCount("/gettoken"), 2u);
}

// Replies that decrypt to garbage, or do not decrypt, are failures: nothing stored.
TEST_F(StorageCredentialsTest, AReplyThatIsNoCredentialSetStoresNothing) {
    const std::string bodies[] = {
        R"({"accessKey":"AK","secretKey":"SK","securityToken":"ST","expirationDate":"1700000000000"})",
        "no names here",
        R"({accessKey: "AK", secretKey: "SK", securityToken: "ST", expirationDate: "soon"})",
    };
    for (const auto& plaintext : bodies) {
        standIn.setPlaintext(plaintext);
        EXPECT_EQ(AmazonClientManager::s3(), nullptr) << plaintext;
        EXPECT_EQ(AmazonClientManager::lastResponseCode(), 500) << plaintext;
        EXPECT_TRUE(noCredentialItems()) << plaintext;
    }
    standIn.setPlaintext(std::nullopt);
    for (const std::string body : {"AAAA", "BwcHBwcHBwcHBwcHBwcHBw==", "BwcHBwcHBwcHBwcHBwcHB3h4eHh4eHh4eHh4eHh4eHh4eHh4"}) {
        standIn.setRawTokenBody(body);
        EXPECT_EQ(AmazonClientManager::s3(), nullptr) << body;
        EXPECT_EQ(AmazonClientManager::lastResponseCode(), 500) << body;
        EXPECT_TRUE(noCredentialItems()) << body;
    }
}

// A write that fails must not leave a new access key beside an old secret.
TEST_F(StorageCredentialsTest, TheFourCredentialsAreStoredTogetherOrNotAtAll) {
    ASSERT_TRUE(firstUpload());
    expireStoredCredentials();
    const auto oldExpiry = KC::getValueFromKeyChain(KC::expirationDateItem());
    standIn.setCredentials({"AKNEW", "SKNEW", "STNEW", msFromNow(7200)});
    keychain::Keychain::shared().failNextWrite();
    AmazonClientManager::validateCredentials();
    EXPECT_EQ(KC::getValueFromKeyChain(KC::accessKeyItem()), "AKTEST");
    EXPECT_EQ(KC::getValueFromKeyChain(KC::secretKeyItem()), "SKTEST");
    EXPECT_EQ(KC::getValueFromKeyChain(KC::securityTokenItem()), "STTEST");
    EXPECT_EQ(KC::getValueFromKeyChain(KC::expirationDateItem()), oldExpiry);
    // The next validation stores the new set whole.
    auto client = AmazonClientManager::s3();
    ASSERT_TRUE(client && client->credentials());
    EXPECT_EQ(client->credentials()->accessKey, "AKNEW");
    EXPECT_EQ(KC::getValueFromKeyChain(KC::secretKeyItem()), "SKNEW");
}

// A log-out may drop the shared client while uploads still use theirs.
TEST_F(StorageCredentialsTest, AClientHandedOutOutlivesALogOut) {
    auto held = firstUpload();
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // Each wipe comes after the readers have looked four times more, not after a while.
    std::atomic<unsigned> looks{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                if (auto client = AmazonClientManager::s3(); client && client->credentials())
                    reads += client->credentials()->accessKey == "AKTEST";
                ++looks;
                looks.notify_all();
            }
        });
    for (int i = 0; i < 20; ++i) {
        const unsigned wanted = looks + 4;
        for (unsigned seen = looks; seen < wanted; seen = looks) looks.wait(seen);
        AmazonClientManager::wipeAllCredentials();
    }
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_GT(reads, 0);
    ASSERT_TRUE(held->credentials());
    EXPECT_EQ(held->credentials()->secretKey, "SKTEST");
}

// The device key goes in clear only to this machine.
TEST_F(StorageCredentialsTest, PlainHttpGoesOnlyToALoopbackHost) {
    std::string port = standIn.baseURL().substr(standIn.baseURL().rfind(':') + 1);
    port.pop_back(); // the closing "/"
    // 0.0.0.0 reaches this machine's listeners, but is no loopback name: nothing is sent.
    AmazonTVMClient elsewhere("http://0.0.0.0:" + port, false);
    EXPECT_EQ(elsewhere.anonymousRegister()->code(), 500);
    EXPECT_EQ(standIn.requestCount("/registerdevice"), 0u);
    EXPECT_FALSE(KC::getUidForDevice());
    AmazonTVMClient local("http://127.0.0.1:" + port + "/", false);
    EXPECT_EQ(local.endpoint(), "127.0.0.1:" + port);
    EXPECT_EQ(local.anonymousRegister()->code(), 200);
    EXPECT_EQ(standIn.requestCount("/registerdevice"), 1u);

    struct Case {
        const char* address;
        bool useSSL;
    } cases[] = {{"http://127.0.0.1:8080", false},    {"HTTP://LOCALHOST/", false},
                 {"http://[::1]:8080/", false},        {"http://tvm.example.invalid", true},
                 {"https://127.0.0.1:8443", true},     {"http://127.0.0.1.example.invalid", true},
                 {"tvm.example.invalid", true}};
    for (const auto& c : cases) {
        AmazonClientManager::resetForTesting();
        useTokenVendingAt(c.address);
        EXPECT_EQ(AmazonClientManager::tvm()->useSSL(), c.useSSL) << c.address;
    }
    EXPECT_EQ(AmazonTVMClient::getEndpointDomain("https://tvm.example.invalid/"), "tvm.example.invalid");
    EXPECT_EQ(AmazonTVMClient("HTTPS://TVM.Example.Invalid/", true).endpoint(), "tvm.example.invalid");
}

TEST_F(StorageCredentialsTest, NoReplyIsCode500AndStoresNothing) {
    useTokenVendingAt("http://127.0.0.1:1");
    AmazonClientManager::resetForTesting();
    auto response = AmazonClientManager::validateCredentials();
    EXPECT_EQ(response->code(), 500);
    EXPECT_FALSE(KC::getUidForDevice());
    EXPECT_EQ(AmazonClientManager::s3(), nullptr);
}

} // namespace
