// Serves the maker API, token-vending and storage stand-ins on 127.0.0.1 until killed, and
// writes DATA/services.json so that an application run with that data folder uses them.
//   menolia-standin --data DIR [--data DIR2 ...] [--now SECONDS_SINCE_1970] [--account EMAIL]
// (each further DIR is served as DIR is: one account's other installations, or, with --account
// given again, the next account's: the n-th DIR is signed in as the n-th account given, or the last).
// The seeded accounts:
//   ann@example.com, "secret1", with two backups of a small store;
//   sharer@example.com, "secret2", user 42, sharing "Period,Weight" with viewer@example.com
//   (partner record status 2), whose partner copy of the small store is the latest one;
//   viewer@example.com, "viewer1", the sharer's active companion, without a backup of its own;
//   invitee@example.com, "invite1", invited by the sharer and not yet accepted, who must
//   change the password.
// The community site's requests are appended to DATA/community-site.log, one JSON object a line.
// With --account, DATA is signed in as that seeded account: its e-mail in the defaults and its
// password in the keychain, as a log-in leaves them, so the application logs in at start.
// The realtime channel peer serves WebSocket and TLS on two ports; services.json names the TLS
// one ("pusherHost") and its test authority ("trustedCAFile"), and DATA/realtime.json holds what
// other clients need: {"key", "secret", "wsHost", "wssHost", "caFile"}. A POST of
// "control/companion_message" (form "from", "content") stores a partner message as written by
// that seeded account (by default the signed-in account's partner) and announces it
// ("companion-message-create") on the partner's channel; messages the application posts are
// announced on the partner's channel and echoed on the writer's own;
// one of "control/realtime_close" (form "code") closes every realtime connection with that code.
// GET "control/community_log" and "control/storage_objects" list the community requests (method,
// path, form fields) and the stored objects' paths; "control/storage_puts" counts the storage PUTs
// ({"count": N}), those held included.
// With --hold-uploads, every storage PUT is counted and then waits without a reply (an upload
// still running).
// With --exercise-list FILE (a JSON exercise list) and --exercise-list-version N, the storage
// stand-in publishes that list under that version as the bucket's "exercise_list/info.json".
// With --tracker, the fitness tracker's stand-in serves too, ann@example.com's tracker is linked
// for steps and sleep (and ann@example.com is the signed-in account unless --account names
// another), and the tracker holds a week of steps, distances, calories, nights and activities
// up to 1 April 2018.
// The contacts data service of the older partner sync serves over TLS with the same test
// authority ("contactsHost"), with the login sync@example.com / "gpass"; its requests are
// appended to DATA/contacts-feed.log and its entries written to DATA/contacts-feed.json after
// each write.
// With --sync-contact, that account already holds the sync group and contact of a user with two
// period starts (13 February and 13 March 2018), a 4-day period and a 28-day cycle.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
#include "tests/support/ContactsFeedStandIn.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/RealtimePeer.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TokenVendingStandIn.h"
#include "tests/support/TrackerStandIn.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

int usage() {
    std::cerr << "usage: menolia-standin --data DIR [--data DIR2 ...] [--now SECONDS_SINCE_1970] [--account EMAIL]"
                 " [--exercise-list FILE --exercise-list-version N] [--tracker] [--sync-contact] [--hold-uploads]\n";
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
// A week of the tracker user's days up to 1 April 2018.
void seedTracker(testsupport::TrackerStandIn& tracker) {
    for (int day = 26; day <= 32; ++day) {
        const int month = day > 31 ? 4 : 3, dayOfMonth = day > 31 ? day - 31 : day;
        char date[16];
        std::snprintf(date, sizeof date, "2018-%02d-%02d", month, dayOfMonth);
        const std::string d = date;
        tracker.setSteps(d, 6000 + 250 * (day - 26));
        tracker.setDistance(d, 4.2 + 0.2 * (day - 26));
        tracker.setCalories(d, 1800 + 20 * (day - 26));
        tracker.addActivity({{"logId", 400 + day}, {"activityTypeId", 90009}, {"activityName", "Run"},
                             {"calories", 320}, {"duration", 2400000}, {"startTime", d + "T07:15:00.000-04:00"}});
        char previous[16];
        std::snprintf(previous, sizeof previous, "2018-%02d-%02d", day - 1 > 31 ? 4 : 3,
                      day - 1 > 31 ? day - 32 : day - 1);
        tracker.addSleep({{"logId", 900 + day}, {"dateOfSleep", d}, {"startTime", std::string(previous) + "T23:10:00.000"},
                          {"endTime", d + "T06:50:00.000"}, {"minutesAsleep", 440}});
    }
}
} // namespace

int main(int argc, char** argv) {
    std::filesystem::path data;
    std::vector<std::filesystem::path> alsoServed;
    std::vector<std::string> accounts;
    std::string signedIn;
    std::filesystem::path exerciseList;
    std::optional<long long> exerciseListVersion;
    bool withTracker = false;
    bool withSyncContact = false;
    bool holdUploads = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--tracker") {
            withTracker = true;
            continue;
        }
        if (option == "--sync-contact") {
            withSyncContact = true;
            continue;
        }
        if (option == "--hold-uploads") {
            holdUploads = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (option == "--data") {
            // A second folder is served the same way: a person's other installation.
            if (!data.empty()) alsoServed.push_back(value);
            else data = value;
        } else if (option == "--now") {
            char* end = nullptr;
            const double now = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end) return usage();
            foundation::Clock::useVirtual(foundation::Date(now));
        } else if (option == "--account") {
            // Given again, for the next folder given: the partner's installation, say.
            if (signedIn.empty()) signedIn = value;
            accounts.push_back(value);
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
    alsoServed.insert(alsoServed.begin(), data);

    testsupport::MakerApiStandIn api;
    // Ann is new to the community (low quality score, no posts): sharing shows the guidelines.
    api.addAccount({"ann@example.com",
                    "secret1",
                    200,
                    7,
                    {{"first_name", "Ann"}, {"language", "en"}, {"age", 31}, {"quality_score", 1}, {"public_posts_count", 0}}});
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
                    {{"first_name", "Vic"},
                     {"language", "en"},
                     {"companion_status", 2},
                     {"companion_name", "Vic"}},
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
    testsupport::TrackerStandIn tracker;
    if (withTracker) {
        seedTracker(tracker);
        api.linkTracker(tracker);
        api.setTrackerLink("ann@example.com", "step,sleep");
        if (signedIn.empty()) signedIn = "ann@example.com";
    }
    std::optional<testsupport::MakerApiStandIn::Account> account;
    if (!signedIn.empty() && !(account = api.account(signedIn))) {
        std::cerr << "menolia-standin: no seeded account " << signedIn << "\n";
        return 2;
    }
    // The community pages; their address is written without the final "/", which the
    // application puts between it and each page.
    // The TTC groups a chart can be shared to, and the community guidelines shown before posting.
    const nlohmann::json ttcDefault = {{"id", 1}, {"name", "Trying to conceive"}, {"post_settings", {{"post_types_group", 1}}}};
    api.community().setReply("GET", "api/v2/groups/ttc_category_groups.json",
                             {{"default_group", {{"group", ttcDefault}}},
                              {"groups", nlohmann::json::array({{{"group", ttcDefault}},
                                                                {{"group", {{"id", 2}, {"name", "TTC over 35"}}}},
                                                                {{"group", {{"id", 3}, {"name", "TTC after a loss"}}}}})}});
    // A post shared to one of them is added and answered as the post it became.
    for (const char* id : {"1", "2"})
        api.community().setReply("POST", std::string("api/v2/groups/") + id + "/posts.json",
                                 {{"post", {{"id", 12}, {"title", "Shared chart"}, {"group_id", std::atoi(id)}}}});
    api.community().setReply("GET", "api/v2/posts/community_guidelines.json",
                             {{"guideline",
                               {{"body", "Be kind and respectful. Share your own experience, not medical advice. "
                                         "No advertising, and keep other members' stories private."}}}});
    testsupport::CommunitySite site;
    // The site signs in with the login tokens the account API hands out.
    site.setTokenCheck([&api](const std::string& token) { return api.emailForLoginToken(token); });
    site.setLogFile(data / "community-site.log");
    std::string webHost = site.baseURL();
    webHost.pop_back();
    testsupport::TokenVendingStandIn tokenVending;
    tokenVending.setCredentialsExpiringIn(12 * 3600);
    testsupport::StorageStandIn storage;
    storage.holdPuts(holdUploads);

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

    // The realtime channel, signed with the application's own key.
    std::error_code ignored;
    std::filesystem::create_directories(data / "realtime", ignored);
    const auto certificate = testsupport::makeTestCertificate(std::filesystem::absolute(data / "realtime"));
    const std::string realtimeKey = MNServiceConfiguration::productionConfiguration()->pusherKey();
    const std::string realtimeSecret = "7ad3773142a6692b25b8";
    testsupport::RealtimePeer peer(realtimeKey, realtimeSecret, certificate);
    api.setRealtimeCredentials(realtimeKey, realtimeSecret);
    // Messages posted through the API reach the partner's channel and come back on the writer's.
    api.setMessageAnnouncer([&peer](const std::string& channel, const nlohmann::json& data) {
        peer.trigger(channel, "companion-message-create", data);
    });
    api.server().respond("/control/companion_message", [&](const testsupport::LocalHttpServer::Request& request) {
        testsupport::LocalHttpServer::Reply reply;
        auto fields = testsupport::MakerApiStandIn::formFields(request);
        // Without "from", the partner of the signed-in account writes.
        if (!fields.count("from") && !signedIn.empty()) fields["from"] = api.partnerOf(signedIn);
        if (request.method != "POST" || !api.account(fields["from"])) {
            reply.status = 422;
            reply.body = R"({"error":"unknown sender"})";
            return reply;
        }
        const nlohmann::json message = api.addCompanionMessage(fields["from"], fields["content"]);
        const std::string channel = "private-channel-user-" + std::to_string(message["to_user"]["id"].get<std::int64_t>());
        const int announced = peer.trigger(channel, "companion-message-create", {{"companion_message", message}});
        reply.body = nlohmann::json{{"companion_message", message}, {"announced", announced}}.dump();
        return reply;
    });
    // Closes every realtime connection with the close code of the form's "code".
    api.server().respond("/control/realtime_close", [&](const testsupport::LocalHttpServer::Request& request) {
        testsupport::LocalHttpServer::Reply reply;
        auto fields = testsupport::MakerApiStandIn::formFields(request);
        const std::string code = fields["code"];
        if (request.method != "POST" || code.size() != 4 || code.find_first_not_of("0123456789") != std::string::npos) {
            reply.status = 422;
            reply.body = R"({"error":"bad code"})";
            return reply;
        }
        peer.closeAll(std::stoi(code));
        reply.body = "{}";
        return reply;
    });
    // What a road left behind: the community requests with their form fields, and the paths of
    // the stored objects.
    api.server().respond("/control/community_log", [&](const testsupport::LocalHttpServer::Request&) {
        testsupport::LocalHttpServer::Reply reply;
        nlohmann::json log = nlohmann::json::array();
        for (const auto& logged : api.community().log())
            log.push_back({{"method", logged.method}, {"path", logged.path}, {"fields", logged.fields}});
        reply.body = log.dump();
        return reply;
    });
    api.server().respond("/control/storage_objects", [&](const testsupport::LocalHttpServer::Request&) {
        testsupport::LocalHttpServer::Reply reply;
        reply.body = nlohmann::json(storage.objectPaths()).dump();
        return reply;
    });
    api.server().respond("/control/storage_puts", [&](const testsupport::LocalHttpServer::Request&) {
        testsupport::LocalHttpServer::Reply reply;
        reply.body = nlohmann::json{{"count", storage.putCount()}}.dump();
        return reply;
    });

    testsupport::ContactsFeedStandIn contactsFeed(certificate);
    contactsFeed.addAccount("sync@example.com", "gpass");
    contactsFeed.setLogFiles(data / "contacts-feed.log", data / "contacts-feed.json");
    if (withSyncContact) {
        const std::string starts = "1518523200.000000,1520942400.000000,";
        const std::string group = contactsFeed.addGroup("sync@example.com", "Menolia Sync Group");
        contactsFeed.addContact("sync@example.com", "Menolia Sync", group,
                                {{"Menolia Sync Data", starts + "3, 28"},
                                 {"Menolia Sync Data 2", starts + "1, 3, 27"},
                                 {"Menolia Sync Data 3", starts + "0, 0, 1, 3, 27"}});
    }

    nlohmann::json services = {{"host", api.baseURL()},
                                     {"webHost", webHost},
                                     {"storageHost", storage.baseURL() + "/"},
                                     {"tvmHost", tokenVending.baseURL()},
                                     {"storageRegion", "us-east-1"},
                                     {"pusherHost", peer.secureHost()},
                                     {"trustedCAFile", certificate.caFile.string()}};
    if (withTracker) services["fitbitHost"] = tracker.baseURL();
    services["contactsHost"] = contactsFeed.baseURL();
    const nlohmann::json realtimeFile = {{"key", realtimeKey},
                                         {"secret", realtimeSecret},
                                         {"wsHost", peer.plainHost()},
                                         {"wssHost", peer.secureHost()},
                                         {"caFile", certificate.caFile.string()}};
    // Each folder served, the first last: its services.json tells that all are ready. The n-th
    // folder is signed in as the n-th account given, or the last one.
    for (std::size_t n = alsoServed.size(); n-- > 0;) {
        const std::filesystem::path& served = alsoServed[n];
        std::optional<testsupport::MakerApiStandIn::Account> its = account;
        if (!accounts.empty()) {
            const std::string& email = accounts[std::min(n, accounts.size() - 1)];
            if (!(its = api.account(email))) {
                std::cerr << "menolia-standin: no seeded account " << email << "\n";
                return 2;
            }
        }
        if (its && !signIn(served, *its)) {
            std::cerr << "menolia-standin: cannot sign " << its->email << " in\n";
            return 1;
        }
        if (!foundation::writeFileAtomically(served / "realtime.json", realtimeFile.dump(2) + "\n")) {
            std::cerr << "menolia-standin: cannot write " << (served / "realtime.json").string() << "\n";
            return 1;
        }
        if (!foundation::writeFileAtomically(served / "services.json", services.dump(2) + "\n")) {
            std::cerr << "menolia-standin: cannot write " << (served / "services.json").string() << "\n";
            return 1;
        }
    }
    std::cout << services.dump() << std::endl;

    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
