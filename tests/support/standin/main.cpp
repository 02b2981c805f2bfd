// Serves the maker API, token-vending and storage stand-ins on 127.0.0.1 until killed, and
// writes DATA/services.json so that an application run with that data folder uses them.
//   menolia-standin --data DIR [--now SECONDS_SINCE_1970] [--account EMAIL]
// The seeded accounts:
//   ann@example.com, "secret1", with two backups of a small store;
//   sharer@example.com, "secret2", user 42, sharing "Period,Weight" with viewer@example.com
//   (partner record status 2), whose partner copy of the small store is the latest one;
//   viewer@example.com, "viewer1", the sharer's active companion, without a backup of its own;
//   invitee@example.com, "invite1", invited by the sharer and not yet accepted, who must
//   change the password.
// With --account, DATA is signed in as that seeded account: its e-mail in the defaults and its
// password in the keychain, as a log-in leaves them, so the application logs in at start.
// With --exercise-list FILE (a JSON exercise list) and --exercise-list-version N, the storage
// stand-in publishes that list under that version as the bucket's "exercise_list/info.json".
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/MNDataCodec.h"
#include "model/Schema.h"
#include "online/MNAccountService.h"
#include "online/MNServiceConfiguration.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TokenVendingStandIn.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

int usage() {
    std::cerr << "usage: menolia-standin --data DIR [--now SECONDS_SINCE_1970] [--account EMAIL]"
                 " [--exercise-list FILE --exercise-list-version N]\n";
    return 2;
}

// The backup document (or, with options, the partner copy) of a small store: three cycles and a note in each, written by the
// application's own writer so that its restore accepts it. Empty when the store cannot be made.
std::string smallBackupDocument(const nlohmann::json& options = nullptr) {
    testsupport::TempFolder folder;
    DatabaseHandle db = Database::open(folder.path() / "small.sqlite", Database::OpenMode::ReadWriteCreate);
    if (!db || !Schema::createCurrentTables(*db)) return {};
    bool ok = db->executeUpdate("INSERT INTO db_info (key, value) values ('version', ?)",
                                {std::to_string(Schema::CurrentVersion)});
    const int starts[] = {20180105, 20180202, 20180302};
    for (int i = 0; i < 3; ++i) {
        ok = ok && db->executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (0, ?, 0)", {starts[i]});
        ok = ok && db->executeUpdate("INSERT INTO periods (type, yyyymmdd, date) values (1, ?, 0)", {starts[i] + 4});
        ok = ok && db->executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, remark, weight) values (?, ?, ?)",
                                     {starts[i] + 2, "Note " + std::to_string(i + 1), 61.5 + i});
    }
    if (!ok) return {};
    return MNDataCodec::xmlEncodedDataOfDatabase(db, options, MNDataCodec::LiveValues{});
}

// Leaves DATA signed in as `account`: what a log-in stores, read again at the next start.
bool signIn(const std::filesystem::path& data, const testsupport::MakerApiStandIn::Account& account) {
    foundation::Folders::setDataFolder(data);
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setFile(data / "defaults.json");
    if (keychain::Keychain::shared().store({{onlineBackupPasswordKey, account.password}}) != keychain::StatusSuccess)
        return false;
    defaults.setString(onlineBackupEmailKey, account.email);
    return defaults.synchronize();
}
} // namespace

int main(int argc, char** argv) {
    std::filesystem::path data;
    std::string signedIn;
    std::filesystem::path exerciseList;
    std::optional<long long> exerciseListVersion;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (option == "--data") {
            data = value;
        } else if (option == "--now") {
            char* end = nullptr;
            const double now = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end) return usage();
            foundation::Clock::useVirtual(foundation::Date(now));
        } else if (option == "--account") {
            signedIn = value;
        } else if (option == "--exercise-list") {
            exerciseList = value;
        } else if (option == "--exercise-list-version") {
            char* end = nullptr;
            const long long version = std::strtoll(value.c_str(), &end, 10);
            if (end == value.c_str() || *end) return usage();
            exerciseListVersion = version;
        } else {
            return usage();
        }
    }
    if (data.empty() || exerciseList.empty() != !exerciseListVersion) return usage();

    testsupport::MakerApiStandIn api;
    api.addAccount({"ann@example.com", "secret1", 200, 7, {{"first_name", "Ann"}, {"language", "en"}}});
    api.setNextAccountID(42);
    api.addAccount({"sharer@example.com",
                    "secret2",
                    200,
                    7,
                    {{"first_name", "Sher"},
                     {"language", "en"},
                     {"shared_data_types", "Period,Weight"},
                     {"companion_name", "Sher"}},
                    {{"companion_info",
                      {{"email", "viewer@example.com"},
                       {"companion_name", "Vic"},
                       {"status", 2},
                       {"shared_data_types", "Period,Weight"}}}}});
    const nlohmann::json sharerRecord = {{"email", "sharer@example.com"}, {"companion_name", "Sher"},
                                         {"shared_data_types", "Period,Weight"}};
    nlohmann::json viewerRecord = sharerRecord, inviteeRecord = sharerRecord;
    viewerRecord["status"] = 2;
    inviteeRecord["status"] = 1;
    api.addAccount({"viewer@example.com",
                    "viewer1",
                    200,
                    7,
                    {{"first_name", "Vic"}, {"language", "en"}, {"companion_status", 2}, {"backups_count", 0}},
                    {{"companion_info", viewerRecord}}});
    api.addAccount({"invitee@example.com",
                    "invite1",
                    200,
                    7,
                    {{"first_name", "Ivy"},
                     {"language", "en"},
                     {"companion_status", 1},
                     {"require_password_change", true}},
                    {{"companion_info", inviteeRecord}}});
    std::optional<testsupport::MakerApiStandIn::Account> account;
    if (!signedIn.empty() && !(account = api.account(signedIn))) {
        std::cerr << "menolia-standin: no seeded account " << signedIn << "\n";
        return 2;
    }
    // The community pages; their address is written without the final "/", which the
    // application puts between it and each page.
    testsupport::CommunitySite site;
    // The site signs in with the login tokens the account API hands out.
    site.setTokenCheck([&api](const std::string& token) { return api.emailForLoginToken(token); });
    std::string webHost = site.baseURL();
    webHost.pop_back();
    testsupport::TokenVendingStandIn tokenVending;
    tokenVending.setCredentialsExpiringIn(12 * 3600);
    testsupport::StorageStandIn storage;

    // Two backups of the account, served back by the storage stand-in under the bucket the
    // application uses.
    const std::string document = smallBackupDocument();
    if (document.empty()) {
        std::cerr << "menolia-standin: cannot write the seeded backup\n";
        return 1;
    }
    const std::string bucket = MNServiceConfiguration::productionConfiguration()->bucket();
    api.setBackupStorage(storage.baseURL() + "/" + bucket);
    const std::string folder = "/" + bucket + "/users/" + std::to_string(api.accountID("ann@example.com")) + "/backups/";
    const struct {
        const char* name;
        const char* device;
    } seeded[] = {{"0F8B3C1E-6A2D-4C57-9E41-3B7D2A9C5E10", "Ann's phone"},
                  {"7C24D9A3-1B6E-4F08-A5D2-8E3F6B1C9D47", "Ann's tablet"}};
    for (const auto& backup : seeded) {
        storage.storeObject(folder + backup.name + ".xml", document, "application/xml");
        api.addBackup("ann@example.com", backup.name, static_cast<std::int64_t>(document.size()), backup.device);
    }

    // The sharer's partner copy of the same store, periods and weights only.
    const std::string partnerCopy = smallBackupDocument(
        {{"companionDataOnly", true}, {"excludeFertility", true}, {"excludeIntimacy", true},
         {"excludeSymptomsAndMoods", true}, {"excludePills", true}, {"excludeLifestyle", true},
         {"excludeTextNotes", true}});
    if (partnerCopy.empty()) {
        std::cerr << "menolia-standin: cannot write the seeded partner copy\n";
        return 1;
    }
    api.setLatestCompanionData("5E0C8A1F-2B7D-4E93-8C16-A4F2D9B3E710", partnerCopy);

    // The published exercise list: its description names the list by its address.
    if (exerciseListVersion) {
        const auto list = foundation::readFile(exerciseList);
        if (!list) {
            std::cerr << "menolia-standin: cannot read " << exerciseList.string() << "\n";
            return 2;
        }
        const std::string listObject =
            "/" + bucket + "/exercise_list/exercises_list_" + std::to_string(*exerciseListVersion) + ".json";
        storage.storeObject(listObject, *list, "application/json");
        const nlohmann::json info = {{"version", *exerciseListVersion}, {"url", storage.baseURL() + listObject}};
        storage.storeObject("/" + bucket + "/exercise_list/info.json", info.dump(), "application/json");
    }

    const nlohmann::json services = {{"host", api.baseURL()},
                                     {"webHost", webHost},
                                     {"storageHost", storage.baseURL() + "/"},
                                     {"tvmHost", tokenVending.baseURL()},
                                     {"storageRegion", "us-east-1"}};
    std::error_code ignored;
    std::filesystem::create_directories(data, ignored);
    if (account && !signIn(data, *account)) {
        std::cerr << "menolia-standin: cannot sign " << signedIn << " in\n";
        return 1;
    }
    if (!foundation::writeFileAtomically(data / "services.json", services.dump(2) + "\n")) {
        std::cerr << "menolia-standin: cannot write " << (data / "services.json").string() << "\n";
        return 1;
    }
    std::cout << services.dump() << std::endl;

    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
