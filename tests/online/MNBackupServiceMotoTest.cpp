#include <cstdio>
#include <fstream>
#include <string>

#include "model/UUIDString.h"
#include "online/AmazonKeyChainWrapper.h"
#include "online/SigV4Signer.h"
#include "platform/foundation/Folders.h"
#include "tests/online/BackupTestSupport.h"
#include "tests/support/MotoServer.h"

namespace {

using backupservicetest::BackupServiceTest;

// The upload against a storage peer that checks every signature and token.
class BackupServiceMotoTest : public BackupServiceTest {
protected:
    void SetUp() override {
        std::string problem;
        moto = testsupport::MotoServer::shared(problem);
        ASSERT_NE(moto, nullptr) << problem;
        const auto& sts = moto->credentials();
        tokens.handOutForADay(sts.accessKey, sts.secretKey, sts.securityToken);
        configure(moto->baseURL() + "/", moto->bucket(), moto->region());
    }

    testsupport::HttpExchange read(const std::string& key) { return moto->signedGet(key); }

    testsupport::MotoServer* moto = nullptr;
};

TEST_F(BackupServiceMotoTest, TheStoredDocumentIsTheRegisteredOneAndHoldsNoSecret) {
    login();
    const auto token = account().loginToken();
    ASSERT_TRUE(token && !token->empty());
    auto outcome = backUp();
    ASSERT_EQ(outcome.blocks, std::vector<std::string>{"completion"})
        << (outcome.error ? outcome.error->domain + " " + outcome.error->userInfo.json().dump() : "");
    EXPECT_TRUE(foundation::UserDefaults::standard().dateForKey(onlineLastBackupDateKey));

    const auto backups = api.backups("ann@example.com");
    ASSERT_EQ(backups.size(), 1u);
    const std::string name = backups[0]["name"];
    EXPECT_EQ(name.size(), 36u);
    const auto request = api.server().lastRequest("/backups.json");
    ASSERT_TRUE(request);
    EXPECT_NE(request->body.find("backup%5Bname%5D=" + name), std::string::npos) << request->body;
    EXPECT_EQ(backups[0]["device_name"], "Ann's phone");

    auto object = read("users/42/backups/" + name + ".xml");
    ASSERT_EQ(object.status, 200) << object.body;
    EXPECT_EQ(backups[0]["item_file_size"], object.body.size());
    EXPECT_NE(object.body.find("<backup version=\"1.0\""), std::string::npos) << object.body.substr(0, 200);
    EXPECT_EQ(object.body.find("secret1"), std::string::npos);
    EXPECT_EQ(object.body.find(*token), std::string::npos);

    // xmllint accepts it.
    const auto file = foundation::Folders::temporary() / "stored.xml";
    std::ofstream(file, std::ios::binary) << object.body;
    const std::string command = "xmllint --noout '" + file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << output;
}

// Credentials the storage refuses are not offered again: the next backup fetches new ones.
TEST_F(BackupServiceMotoTest, RefusedCredentialsAreReplacedForTheNextBackup) {
    login();
    const auto sts = moto->credentials();
    const struct {
        const char* code;
        sigv4::Credentials handedOut;
    } cases[] = {
        {"SignatureDoesNotMatch", {sts.accessKey, sts.secretKey + "x", sts.securityToken}},
        {"InvalidToken", {sts.accessKey, sts.secretKey, "IQoJb3JpZ2luX2VjEOther" + sts.securityToken.substr(22)}},
        {"InvalidAccessKeyId", {"ASIAZZZZZZZZZZZZZZZZ", sts.secretKey, sts.securityToken}},
    };
    for (const auto& c : cases) {
        AmazonClientManager::resetForTesting();
        ASSERT_EQ(AmazonKeyChainWrapper::wipeKeyChain(), 0);
        tokens.handOutForADay(c.handedOut.accessKey, c.handedOut.secretKey, c.handedOut.securityToken);
        auto refused = backUp();
        ASSERT_EQ(refused.blocks, std::vector<std::string>{"failure"}) << c.code;
        ASSERT_TRUE(refused.error) << c.code;
        EXPECT_EQ(refused.error->userInfo.json().value("errorCode", ""), c.code);

        tokens.handOutForADay(sts.accessKey, sts.secretKey, sts.securityToken);
        auto next = backUp();
        EXPECT_EQ(next.blocks, std::vector<std::string>{"completion"})
            << c.code << " " << (next.error ? next.error->userInfo.json().dump() : "");
    }
}

} // namespace
