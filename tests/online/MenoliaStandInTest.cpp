#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/MNApplicationConfiguration.h"
#include "model/MNDataRestore.h"
#include "model/Schema.h"
#include "online/MNBackupService.h"
#include "online/MNCompanionMessage.h"
#include "online/MNDataShareService.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "partner/MNRealTimeService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "tests/app/RoadRun.h"
#include "tests/model/StoreFixture.h"
#include "tests/online/AccountTestSupport.h"
#include "tests/support/MotoServer.h"
#include "tests/support/ProgramStart.h"

namespace {

// The stand-in program as the online screens' runner roads start it, over a fresh store.
class StandInProgramTest : public storetest::StoreTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    ~StandInProgramTest() override {
        MNBackupService::sharedService().stop();
        MNAccountService::sharedService().stop();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        if (child_ > 0) {
            kill(child_, SIGTERM);
            int status = 0;
            waitpid(child_, &status, 0);
        }
    }

    // Starts the program on the data folder (signed in as `account`, if any) and answers its
    // services file; null when the program ended without one.
    nlohmann::json startProgram(const std::string& account = "", std::vector<std::string> extra = {}) {
        const auto data = foundation::Folders::data();
        const auto file = data / "services.json";
        std::filesystem::remove(file);
        std::vector<std::string> args{MENOLIA_STANDIN_PATH, "--data", data.string(), "--now", "1522674000"};
        if (!account.empty()) args.insert(args.end(), {"--account", account});
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        child_ = fork();
        if (child_ == 0) {
            execv(MENOLIA_STANDIN_PATH, argv.data());
            _exit(127);
        }
        EXPECT_GE(child_, 0);
        // Waited for while it works: a busy machine starts it late, not never. The file is
        // written aside and renamed into the watched folder.
        if (child_ > 0 &&
            testsupport::waitForProgramStart(child_, [&] { return std::filesystem::exists(file); },
                                             {.watched = data}) == testsupport::ProgramStart::Ended) {
            int status = 0;
            waitpid(child_, &status, 0);
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            child_ = -1;
        }
        if (child_ <= 0) return nullptr;
        if (!std::filesystem::exists(file)) return nullptr;
        return nlohmann::json::parse(*foundation::readFile(file));
    }

    template <class Condition>
    bool waitFor(Condition done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            runLoop();
            usleep(5000);
        }
        return done();
    }

    // Logs the seeded account in through the production environment, which reads the file.
    std::optional<MNUserInfo> login() {
        MNWebService::sharedService().setConfiguration(MNServiceConfiguration::productionConfiguration());
        bool done = false;
        std::optional<MNUserInfo> user;
        MNAccountService::sharedService().loginWithEmail(
            "ann@example.com", "secret1", [&](const MNUserInfo& u) { user = u; done = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        waitFor([&] { return done; });
        return user;
    }

    pid_t child_ = -1;
    int exitStatus_ = 0;
};

TEST_F(StandInProgramTest, WritesTheServicesFileAndLogsInTheSeededAccount) {
    const auto services = startProgram();
    ASSERT_TRUE(services.is_object());
    for (const char* key : {"host", "webHost", "storageHost", "tvmHost", "storageRegion"})
        EXPECT_TRUE(services.contains(key)) << key;
    EXPECT_EQ(services["host"].get<std::string>().rfind("http://127.0.0.1:", 0), 0u);

    // The production environment reads the file.
    const auto user = login();
    EXPECT_EQ(MNWebService::sharedService().configuration()->host(), services["host"]);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, "ann@example.com");
    EXPECT_EQ(MNAccountService::sharedService().accountStatus(), MNAccountStatusActive);
}

// The seeded account lists two backups of a small store, and either one restores the store.
TEST_F(StandInProgramTest, TheSeededAccountListsTwoBackupsThatRestore) {
    openStore();
    ASSERT_TRUE(startProgram().is_object());
    ASSERT_TRUE(login());
    auto& service = MNBackupService::sharedService();

    nlohmann::json items;
    bool listed = false;
    service.getBackupsOnCompletion([&](const nlohmann::json& list) { items = list, listed = true; },
                                   [&](const foundation::Error&) { listed = true; });
    ASSERT_TRUE(waitFor([&] { return listed; }));
    ASSERT_TRUE(items.is_array());
    ASSERT_EQ(items.size(), 2u);
    std::vector<std::string> devices;
    for (const auto& item : items) {
        const auto& backup = item["backup"];
        EXPECT_GT(backup.value("item_file_size", 0), 0) << backup.dump();
        EXPECT_EQ(backup["name"].get<std::string>().size(), 36u) << backup.dump();
        devices.push_back(backup.value("device_name", ""));
    }
    EXPECT_EQ(devices, (std::vector<std::string>{"Ann's tablet", "Ann's phone"}));

    // The listed size is the served document's.
    const std::string url = items[1]["backup"]["url"];
    std::filesystem::path placed;
    bool downloaded = false;
    service.downloadBackupWithURL(url, [&](const std::filesystem::path& path) { placed = path, downloaded = true; },
                                  [&](const foundation::Error&) { downloaded = true; });
    ASSERT_TRUE(waitFor([&] { return downloaded; }));
    ASSERT_FALSE(placed.empty()) << url;
    EXPECT_EQ(std::filesystem::file_size(placed), items[1]["backup"].value("item_file_size", std::uintmax_t{0}));
    std::filesystem::remove(placed);

    std::vector<std::string> result;
    service.restoreBackupFromURL(url, [&] { result.emplace_back("completion"); },
                                 [&](const foundation::Error& e) { result.emplace_back(e.domain); });
    ASSERT_TRUE(waitFor([&] { return !result.empty(); }));
    ASSERT_EQ(result, std::vector<std::string>{"completion"});
    Database& db = *store().currentDB();
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM periods"), "6");
    EXPECT_EQ(column(db, "SELECT remark FROM ptnotes2 ORDER BY yyyymmdd"),
              (std::vector<std::string>{"Note 1", "Note 2", "Note 3"}));
    EXPECT_EQ(versionOf(db), std::to_string(Schema::CurrentVersion));
}

// --account leaves the data folder signed in: the account service's start logs the seeded account
// in from what the program stored, with its own id and, for the sharer, its partner record.
TEST_F(StandInProgramTest, TheDataFolderIsSignedInAsTheNamedSeededAccount) {
    struct Case {
        const char* account;
        std::string id;
        long mode;
        std::string partner;
        std::vector<std::string> types;
        std::uint64_t companionStatus;
        bool passwordChange;
    } cases[] = {
        {"sharer@example.com", "42", MNApplicationModeSharing, "viewer@example.com", {"Period", "Weight"}, 0, false},
        {"ann@example.com", "1", MNApplicationModeStandard, "", {}, 0, false},
        {"viewer@example.com", "43", MNApplicationModeCompanion, "sharer@example.com", {}, 2, false},
        {"invitee@example.com", "44", MNApplicationModeStandard, "sharer@example.com", {}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        MNAccountService::sharedService().stop();
        MNAccountService::sharedService().clearAllAccountInfo();
        MNApplicationConfiguration::setMode(MNApplicationModeStandard);
        ASSERT_TRUE(startProgram(c.account).is_object());
        // What the program stored, read as the application reads it at start.
        auto& defaults = foundation::UserDefaults::standard();
        defaults.setFile(defaults.file());
        MNWebService::sharedService().setConfiguration(MNServiceConfiguration::productionConfiguration());
        auto& account = MNAccountService::sharedService();
        account.start();
        ASSERT_TRUE(waitFor([&] { return account.accountStatus() == MNAccountStatusActive; }));
        const auto user = account.currentUserInfo();
        ASSERT_TRUE(user);
        EXPECT_EQ(user->email, c.account);
        EXPECT_EQ(user->uniqueID, c.id);
        EXPECT_EQ(user->sharedDataTypes, c.types);
        EXPECT_EQ(user->companionStatus, c.companionStatus);
        EXPECT_EQ(user->requirePasswordChange, c.passwordChange);
        EXPECT_EQ(MNApplicationConfiguration::mode(), c.mode);
        const auto partner = account.companionInfo();
        EXPECT_EQ(partner ? partner->email : "", c.partner);
        if (!c.partner.empty()) {
            ASSERT_TRUE(partner);
            EXPECT_EQ(partner->status, c.companionStatus == 1 ? 1 : 2);
        }
        kill(child_, SIGTERM);
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }
}

// An account that is not seeded is refused before anything is written or served.
TEST_F(StandInProgramTest, AnUnknownAccountIsRefused) {
    EXPECT_TRUE(startProgram("nobody@example.com").is_null());
    EXPECT_EQ(exitStatus_, 2);
    EXPECT_FALSE(std::filesystem::exists(foundation::Folders::data() / "services.json"));
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setFile(defaults.file());
    EXPECT_FALSE(defaults.hasStoredValue(onlineBackupEmailKey));
    EXPECT_FALSE(keychain::Keychain::shared().value(onlineBackupPasswordKey));
}

// The companion signed in by the program finds the sharer's seeded partner copy as the latest
// item, and its restore brings the sharer's periods and weights without their remarks.
TEST_F(StandInProgramTest, TheCompanionRestoresTheSharersSeededCopy) {
    openStore();
    ASSERT_TRUE(startProgram("viewer@example.com").is_object());
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setFile(defaults.file());
    MNWebService::sharedService().setConfiguration(MNServiceConfiguration::productionConfiguration());
    auto& account = MNAccountService::sharedService();
    account.start();
    ASSERT_TRUE(waitFor([&] { return account.accountStatus() == MNAccountStatusActive; }));
    ASSERT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeCompanion);
    int restored = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNCompanionRestoredDataNotification, [&](const foundation::Notification&) { ++restored; });
    auto& service = MNDataShareService::sharedService();
    service.resetForTesting();
    service.backupCompanionDataIfNeededAndDownloadSharedData();
    ASSERT_TRUE(waitFor([&] { return restored > 0; }));
    service.resetForTesting();
    Database& db = *store().currentDB();
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM periods"), "6");
    EXPECT_EQ(column(db, "SELECT weight FROM ptnotes2 ORDER BY yyyymmdd"),
              (std::vector<std::string>{"61.5", "62.5", "63.5"}));
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM ptnotes2 WHERE ifnull(remark, '') != ''"), "0");
}

// The exercise list's road: the program publishes a list under a version, and a launch in English
// imports it into the shipped catalogue and records the version.
TEST_F(StandInProgramTest, ALaunchImportsTheExerciseListThePublishedVersionCarries) {
    const auto data = foundation::Folders::data();
    const auto list = data.parent_path() / "exercise-list.json";
    ASSERT_TRUE(foundation::writeFileAtomically(
        list, R"([{"id":1001,"name":"Walking","met":3.5},{"id":1002,"name":"Running","met":8},)"
              R"({"id":2001,"name":"Rowing","met":7,"kind":1},{"id":2002,"name":"Yoga","met":2.5}])"));
    ASSERT_TRUE(startProgram("", {"--exercise-list", list.string(), "--exercise-list-version", "7"}).is_object());
    const auto run = roadtest::runCommand("LANG=en_US.UTF-8 TZ=America/New_York " + roadtest::runnerProgram().string() +
                                          " --headless --data " + roadtest::quoted(data.string()) +
                                          " -e 'launch; wait 2; quit'");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto defaults = nlohmann::json::parse(*foundation::readFile(data / "defaults.json"));
    EXPECT_EQ(defaults.value("exerciseListVersion", 0), 7);
    const auto count = roadtest::runCommand(
        "sqlite3 " + roadtest::quoted((data / "documents" / "standard_exercises.sqlite").string()) +
        " 'select count(*) from exercises'");
    EXPECT_EQ(count.output, "4\n");
}

// The application's realtime service reaches the stand-in's channel over TLS with the authority
// that services.json names, and a message posted through the control request arrives at once.
TEST_F(StandInProgramTest, APartnerMessageArrivesOverTheRealtimeChannel) {
    const auto services = startProgram();
    ASSERT_TRUE(services.is_object());
    EXPECT_EQ(services["pusherHost"].get<std::string>().rfind("127.0.0.1:", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(services["trustedCAFile"].get<std::string>()));

    MNWebService::sharedService().setConfiguration(MNServiceConfiguration::productionConfiguration());
    bool done = false;
    MNAccountService::sharedService().loginWithEmail(
        "sharer@example.com", "secret2", [&](const MNUserInfo&) { done = true; },
        [&](const foundation::Error&) { done = true; }, [&] { done = true; }, [&](const foundation::Error&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeSharing);

    auto& realtime = MNRealTimeService::sharedService();
    realtime.start();
    ASSERT_TRUE(waitFor([&] { return realtime.pusher() && realtime.pusher()->connected(); }));
    std::vector<MNCompanionMessage> arrived;
    bool subscribed = false;
    realtime.pusher()->bind("private-channel-user-42", "companion-message-create", [&](const nlohmann::json& data) {
        arrived.push_back(MNCompanionMessage::initWithDictionary(mnjson::member(data, "companion_message")));
    });
    realtime.pusher()->subscribe("private-channel-user-42");
    // The subscription is confirmed when an announcement reaches one connection.
    std::string announced;
    ASSERT_TRUE(waitFor([&] {
        if (subscribed) return true;
        const auto reply = testsupport::sendHttp("POST", services["host"].get<std::string>() + "control/companion_message",
                                                 {{"Content-Type", "application/x-www-form-urlencoded"}},
                                                 "from=viewer%40example.com&content=Hello");
        subscribed = reply.status == 200 && nlohmann::json::parse(reply.body, nullptr, false).value("announced", 0) == 1;
        return subscribed;
    }));
    ASSERT_TRUE(waitFor([&] { return !arrived.empty(); }));
    EXPECT_EQ(arrived.back().content, "Hello");
    ASSERT_TRUE(arrived.back().toUserInfo);
    EXPECT_EQ(arrived.back().toUserInfo->uniqueID, "42");
    realtime.stop();
}

// The settings' account screen of the signed-in seeded account, its e-mail preferences and the
// online account screen, whose log-out ends on the settings list with the account logged out.
TEST_F(StandInProgramTest, TheAccountScreensOfTheSeededAccountAndItsLogOut) {
    const auto data = foundation::Folders::data();
    ASSERT_TRUE(startProgram("ann@example.com").is_object());
    const char* keep = std::getenv("MENOLIA_SHOTS");
    const auto shots = keep && *keep ? std::filesystem::path(keep) : data.parent_path();
    const auto run = roadtest::runRoad(
        data, "2018-04-02T09:00",
        "launch; wait 1; tap \"settings\"; tap \"Account\"; snapshot " + (shots / "account.png").string() +
            "; dump; tap \"Backup Now\"; alert \"OK\"; tap \"Email Preferences\"; snapshot " +
            (shots / "prefs.png").string() + "; dump; back; tap-row 0 0; snapshot " + (shots / "info.png").string() +
            "; dump; tap \"Log Out\"; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto account = run.output.find("BackupRestoreViewController");
    ASSERT_NE(account, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Label \"Status: Active\"", account), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cell [0,0] \"Account\" detail=\"ann@example.com\" >", account), std::string::npos);
    EXPECT_NE(run.output.find("Label \"Last Backup: "), std::string::npos);
    const auto prefs = run.output.find("MNEmailPreferencesTableViewController", account);
    ASSERT_NE(prefs, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Header \"Select Emails You Want to Receive\"", prefs), std::string::npos);
    EXPECT_NE(run.output.find("\" checkmark", prefs), std::string::npos) << run.output;
    const auto info = run.output.find("OnlineAccountInfoViewController", prefs);
    ASSERT_NE(info, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cell [1,0] \"Log Out\"", info), std::string::npos);
    const auto settings = run.output.find("SettingsViewController", info);
    ASSERT_NE(settings, std::string::npos) << run.output;
    const auto defaults = nlohmann::json::parse(*foundation::readFile(data / "defaults.json"));
    EXPECT_FALSE(defaults.contains(onlineBackupEmailKey)) << defaults.dump();
}

// The fitness tracker's road: with the tracker's stand-in, the seeded account signs in at launch
// with its tracker linked, and the return address brings the seeded days' steps and nights.
TEST_F(StandInProgramTest, TheTrackerRoadImportsTheSeededDays) {
    const auto data = foundation::Folders::data();
    const auto services = startProgram("", {"--tracker"});
    ASSERT_TRUE(services.is_object());
    ASSERT_EQ(services.value("fitbitHost", "").rfind("http://127.0.0.1:", 0), 0u);
    const auto run = roadtest::runRoad(
        data, "2018-04-02T09:00",
        "launch; wait 1; open-url \"tovanimenoliafitbit://fitbit?status=1&enabled_types=step,sleep\"; wait 2; quit");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto db = roadtest::quoted((data / "documents" / "menolia_0.sqlite").string());
    const auto steps = roadtest::runCommand(
        "sqlite3 " + db + " \"select yyyymmdd, json_extract(other_data, '$.step_infos[0].type'), "
                          "json_extract(other_data, '$.step_infos[0].count') from ptnotes2 order by yyyymmdd\"");
    EXPECT_EQ(steps.output,
              "20180326|3|6000\n20180327|3|6250\n20180328|3|6500\n20180329|3|6750\n20180330|3|7000\n20180331|3|7250\n"
              "20180401|3|7500\n");
    // The token stays in memory: nothing of the data folder holds it.
    const auto grep = roadtest::runCommand("grep -rl 'access-' " + roadtest::quoted(data.string()));
    EXPECT_EQ(grep.output, "");
}

// The browser's road: the Fitbit switch of the nutrition sources opens the maker's page; the
// browser follows it through the tracker's page back into the application, and the switch is on.
TEST_F(StandInProgramTest, TheBrowserBringsTheTrackerSwitchBack) {
    const auto data = foundation::Folders::data();
    ASSERT_TRUE(startProgram("", {"--tracker"}).is_object());
    const auto run = roadtest::runRoad(
        data, "2018-04-02T09:00",
        "launch; wait 1; tap \"add note\"; wait 1; tap \"Lifestyle\"; tap \"Nutrition\"; wait 5; "
        "tap \"Other Sources:\"; wait 1; toggle \"Fitbit\"; dump; browser; wait 2; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto second = run.output.rfind("Screen\n");
    ASSERT_NE(second, std::string::npos);
    // The overlay while the page is open, and the switch on after the return.
    EXPECT_NE(run.output.substr(0, second).find("ActivityIndicator spinning"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cell [0,1] \"Fitbit\"\n        Switch on", second), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ActivityIndicator", second), std::string::npos) << run.output;
    const auto defaults = nlohmann::json::parse(*foundation::readFile(data / "defaults.json"));
    EXPECT_TRUE(defaults.value("enabledFitbitNutritionImport", false));
}

} // namespace
