#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "online/MNServiceConfiguration.h"
#include "platform/foundation/Folders.h"
#include "tests/online/AccountTestSupport.h"

namespace {

// The stand-in program as the online screens' runner roads start it.
class StandInProgramTest : public testsupport::AppTest {
protected:
    ~StandInProgramTest() override {
        if (child_ > 0) {
            kill(child_, SIGTERM);
            int status = 0;
            waitpid(child_, &status, 0);
        }
    }
    pid_t child_ = -1;
};

TEST_F(StandInProgramTest, WritesTheServicesFileAndLogsInTheSeededAccount) {
    const auto data = foundation::Folders::data();
    const auto file = data / "services.json";
    std::filesystem::remove(file);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
        execl(MENOLIA_STANDIN_PATH, MENOLIA_STANDIN_PATH, "--data", data.c_str(), "--now", "1522674000",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto services = nlohmann::json::parse(*foundation::readFile(file));
    for (const char* key : {"host", "webHost", "storageHost", "tvmHost", "storageRegion"})
        EXPECT_TRUE(services.contains(key)) << key;
    EXPECT_EQ(services["host"].get<std::string>().rfind("http://127.0.0.1:", 0), 0u);

    // The production environment reads the file.
    MNWebService::sharedService().setConfiguration(MNServiceConfiguration::productionConfiguration());
    EXPECT_EQ(MNWebService::sharedService().configuration()->host(), services["host"]);
    auto& account = MNAccountService::sharedService();
    bool done = false;
    std::optional<MNUserInfo> user;
    account.loginWithEmail(
        "ann@example.com", "secret1", [&](const MNUserInfo& u) { user = u; done = true; },
        [&](const foundation::Error&) { done = true; }, [&] { done = true; },
        [&](const foundation::Error&) { done = true; });
    for (int i = 0; i < 1000 && !done; ++i) {
        runLoop();
        usleep(5000);
    }
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, "ann@example.com");
    EXPECT_EQ(account.accountStatus(), MNAccountStatusActive);
    MNWebService::sharedService().stop();
    account.stop();
}

} // namespace
