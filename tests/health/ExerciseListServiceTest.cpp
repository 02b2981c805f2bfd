// The lifestyle service: the exercise list brought up to date from the shipped and the published
// list, and requests for new catalogue exercises sent to the maker's service.
#include <chrono>
#include <clocale>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "health/MNLifestyleService.h"
#include "model/MNDataStore.h"
#include "model/MNExercise.h"
#include "online/MNAccountService.h"
#include "online/MNWebService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Reply = testsupport::LocalHttpServer::Reply;

Reply reply(int status, std::string body, std::string contentType = "application/json") {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}
// A held reply leaves the request unanswered until the server is told to release it. The tests use
// it to run into the time limit and to cancel a download that is under way.
Reply heldReply(std::string body) {
    Reply r = reply(200, std::move(body));
    r.held = true;
    return r;
}

// A published list: the shipped exercises 1001 and 1005 and one new one.
const json kPublishedList = json::array({{{"id", 1001}, {"name", "Walking"}, {"met", 3.5}, {"kind", 1}},
                                         {{"id", 1005}, {"name", "Running"}, {"met", 9.8}, {"kind", 1}},
                                         {{"id", 2001}, {"name", "Kayak polo"}, {"met", 5.5}, {"kind", 4}}});

// Fixture for the list update. A local server plays the published storage, and the shared
// services, the data store and the resources folder are reset around each test because they are
// state of the whole process.
class ExerciseListServiceTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    ExerciseListServiceTest() {
        // The lifestyle service is shared by all tests, so it is stopped before the store it
        // watches is replaced.
        service().stop();
        MNDataStore::resetForTesting();
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setStorageHost(storage.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        // The bucket is part of the addresses, so the paths served below are built from the same
        // configuration that the service reads.
        bucket = configuration->bucket();
    }
    // The services stop first, while their configuration and the server still exist. Held replies
    // are released before the member `storage` is destroyed, and the resources folder goes back to
    // the real one, since freshInstallation() points it at a temporary folder.
    ~ExerciseListServiceTest() override {
        service().stop();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setLimits({});
        MNWebService::sharedService().setConfiguration(nullptr);
        storage.release();
        MNDataStore::resetForTesting();
        foundation::Folders::setResources(foundation::Folders::defaultResources());
    }

    static MNLifestyleService& service() { return MNLifestyleService::sharedService(); }

    // A fresh installation: the shipped catalogue copied in, no list version stored, the store
    // still opening, and shipped list files of our own whose description says `version`.
    void freshInstallation(long version) {
        service().stop();
        MNDataStore::resetForTesting();
        // A previous round may have left the resources at the temporary folder, which holds
        // nothing but the list files. The catalogue database has to come from the real resources.
        foundation::Folders::setResources(foundation::Folders::defaultResources());
        // Removing the file makes the setup start from the shipped catalogue instead of rows that
        // an earlier round imported.
        fs::remove(foundation::Folders::documents() / "standard_exercises.sqlite");
        ASSERT_TRUE(MNDataStore::defaultStore().setupExercisesDB());
        foundation::UserDefaults::standard().removeObjectForKey(exerciseListVersionKey);
        const fs::path resources = foundation::Folders::temporary() / "resources";
        fs::remove_all(resources);
        fs::create_directories(resources / "exercises_list");
        fs::copy_file(foundation::Folders::defaultResources() / "exercises_list" / "exercises_list.json",
                      resources / "exercises_list" / "exercises_list.json");
        // The list is the real one but the version is ours, so the tests decide whether the
        // published version counts as newer.
        ASSERT_TRUE(foundation::writeFileAtomically(resources / "exercises_list" / "exercises_list_info.json",
                                                    json{{"version", version}}.dump()));
        // Switched last, after the catalogue has been set up from the default resources.
        foundation::Folders::setResources(resources);
    }
    // The status is set before the notification goes out, so an observer that asks the store finds
    // it ready.
    void storeReady() {
        MNDataStore::defaultStore().setStatus(DataStoreStatusReady);
        foundation::NotificationCenter::defaultCenter().post(MNDataStoreStatusChangedNotification,
                                                             {{"status", DataStoreStatusReady}});
    }
    std::string infoPath() const { return "/" + bucket + "/exercise_list/info.json"; }
    // The address is joined without a slash before the bucket, so it relies on baseURL() ending in
    // one. It has to lead to listPath(), where the list is served.
    json description(long version) const {
        return {{"version", version}, {"url", storage.baseURL() + bucket + "/exercise_list/list.json"}};
    }
    std::string listPath() const { return "/" + bucket + "/exercise_list/list.json"; }


    // Reads 0 when no version is stored, which is how the tests recognise that nothing has been
    // imported yet.
    static long storedVersion() { return foundation::UserDefaults::standard().integerForKey(exerciseListVersionKey); }
    // Counts in the table itself; -1 stands for a query without a row, so it cannot be mistaken
    // for an empty catalogue.
    static long rows() {
        ResultSet rs = MNExercise::standardDatabase()->executeQuery("SELECT count(*) FROM exercises");
        return rs.next() ? static_cast<long>(rs.longForColumnIndex(0)) : -1;
    }
    // Id 2001 is in the published list and not in the shipped one, so finding it shows which of
    // the two was imported last.
    static bool hasPublishedRows() { return MNExercise::standardExerciseWithStdID(2001).name() == "Kayak polo"; }

    testsupport::LocalHttpServer storage;
    std::string bucket;
};

TEST_F(ExerciseListServiceTest, ListUpdates) {
    // Counted from the shipped file, so the test keeps working when exercises are added to it.
    const long shipped = static_cast<long>(
        json::parse(*foundation::readFile(foundation::Folders::defaultResources() / "exercises_list" /
                                          "exercises_list.json"))
            .size());
    auto jsonReply = [](const json& body) { return reply(200, body.dump()); };
    const Reply held = heldReply("{}");
    // Each case starts from the shipped version 3. The published description says 4 where an
    // update is due and 3 where it is not. `listAsked`, `version` and `published` are the expected
    // outcome: whatever goes wrong on the way, version 3 and the shipped rows remain.
    const struct {
        const char* what;
        std::optional<Reply> info; // none: 404
        std::optional<Reply> list; // none: 404
        bool failingInsert;
        bool listAsked;
        long version;
        bool published;
    } cases[] = {
        {"the same version asks for no list", jsonReply(description(3)), jsonReply(kPublishedList), false, false, 3, false},
        {"a newer version is imported", jsonReply(description(4)), jsonReply(kPublishedList), false, true, 4, true},
        {"a failing insert keeps the rows", jsonReply(description(4)), jsonReply(kPublishedList), true, true, 3, false},
        {"no description", std::nullopt, jsonReply(kPublishedList), false, false, 3, false},
        {"a description past the time limit", held, jsonReply(kPublishedList), false, false, 3, false},
        {"a description that is no JSON", reply(200, "<html>", "text/html"), jsonReply(kPublishedList), false, false, 3,
         false},
        {"a version that is text", jsonReply({{"version", "4"}, {"url", description(4)["url"]}}),
         jsonReply(kPublishedList), false, false, 3, false},
        {"no list", jsonReply(description(4)), std::nullopt, false, true, 3, false},
        {"a list past the time limit", jsonReply(description(4)), held, false, true, 3, false},
        {"a list that is no JSON", jsonReply(description(4)), reply(200, "[{\"id\": 1,"), false, true, 3, false},
        {"a list that is an object", jsonReply(description(4)), jsonReply({{"id", 1}, {"name", "A"}, {"met", 1}}),
         false, true, 3, false},
        {"an empty list", jsonReply(description(4)), jsonReply(json::array()), false, true, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lets go of a reply that the previous case held, before new ones are served under the
        // same paths.
        storage.release();
        const Reply missing = reply(404, R"({"error": "not found"})");
        storage.serve(infoPath(), c.info.value_or(missing));
        storage.serve(listPath(), c.list.value_or(missing));
        MNWebServiceLimits limits;
        // Half a second keeps the two cases with a held reply short; they end through this limit
        // and not through an answer.
        limits.dataTimeout = 0.5;
        MNWebService::sharedService().setLimits(limits);
        freshInstallation(3);
        // The trigger goes in after freshInstallation(), which replaces the database file. It
        // refuses id 2001 alone, so the shipped list still imports and just the published one
        // fails. The expected version 3 also shows that the version is not raised when an import
        // fails.
        if (c.failingInsert) {
            ASSERT_TRUE(MNExercise::standardDatabase()->executeUpdate(
                "CREATE TRIGGER refuse BEFORE INSERT ON exercises WHEN NEW.std_id = 2001 "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        // The server counts requests over all cases, so each case compares with the figures from
        // its own start.
        const std::size_t infos = storage.requestCount(infoPath()), lists = storage.requestCount(listPath());

        service().start();
        EXPECT_EQ(storedVersion(), 0) << "the store is not ready yet";
        // Gives a request sent too early the time to arrive; without the pause the next check
        // could pass too soon.
        settle(0.05);
        EXPECT_EQ(storage.requestCount(infoPath()), infos);

        storeReady();
        // Checked without waiting: the shipped list is imported while the notification is being
        // delivered, before the published description is asked for.
        EXPECT_EQ(storedVersion(), 3) << "the shipped list comes first";
        ASSERT_TRUE(waitFor([&] { return storage.requestCount(infoPath()) > infos; }));
        if (c.listAsked) {
            ASSERT_TRUE(waitFor([&] { return storage.requestCount(listPath()) > lists; }));
        }
        // The replies (or their time limit) and the import they bring.
        ASSERT_TRUE(waitForOutsideWork());

        // Exactly one request or none, so a repeated download would fail here as well.
        EXPECT_EQ(storage.requestCount(listPath()) - lists, c.listAsked ? 1u : 0u);
        EXPECT_EQ(storedVersion(), c.version);
        EXPECT_EQ(hasPublishedRows(), c.published);
        EXPECT_EQ(rows(), c.published ? static_cast<long>(kPublishedList.size()) : shipped);
        // The update runs unasked in the background, so its failures must not show the user an
        // alert.
        EXPECT_TRUE(ui::AlertBox::shown().empty());
        service().stop();
    }
}

TEST_F(ExerciseListServiceTest, OutsideEnglishNothingHappens) {
    // A newer list is on offer, so the missing request below can be put down to the locale alone.
    storage.serve(infoPath(), description(4).dump());
    storage.serve(listPath(), kPublishedList.dump());
    freshInstallation(3);
    MNDataStore::defaultStore().setStatus(DataStoreStatusReady);
    foundation::Locale::setCurrentIdentifier("de_DE");

    service().start();
    // The service counts as started although it does no work under this locale. That is why it has
    // to be stopped before it can start again under English.
    EXPECT_TRUE(service().started());
    storeReady();
    settle(0.3);
    EXPECT_EQ(storage.requestCount(infoPath()), 0u);
    EXPECT_EQ(storedVersion(), 0);
    // It does not even observe the store, so the notification sent by storeReady() reaches nobody.
    EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount(MNDataStoreStatusChangedNotification), 0u);

    // Started again under English, with the store ready: both steps at once.
    service().stop();
    foundation::Locale::setCurrentIdentifier("en_US");
    // No notification follows this time, so start() has to look at the store's status itself. The
    // shipped version 3 is stored by the time it returns, and version 4 follows once the downloads
    // are done.
    service().start();
    EXPECT_EQ(storedVersion(), 3);
    ASSERT_TRUE(waitFor([&] { return storedVersion() == 4; }));
    EXPECT_TRUE(hasPublishedRows());
}

TEST_F(ExerciseListServiceTest, StopCancelsADownload) {
    storage.serve(infoPath(), description(4).dump());
    storage.serve(listPath(), heldReply(kPublishedList.dump()));
    freshInstallation(3);

    service().start();
    storeReady();
    // The description has been answered and the list request has reached the server, so the stop
    // below falls in the middle of the download.
    ASSERT_TRUE(waitFor([&] { return storage.requestCount(listPath()) == 1; }));
    settle(0.05);
    ASSERT_TRUE(service().getExerciseListTask());
    service().stop();
    EXPECT_FALSE(service().getExerciseListTask());
    EXPECT_FALSE(service().getExerciseListInfoTask());
    // The reply is let go after the stop. If the task were merely forgotten and not cancelled, the
    // list could still arrive in the next half second and be imported as version 4.
    storage.release();
    settle(0.5);
    EXPECT_EQ(storedVersion(), 3);
    EXPECT_FALSE(hasPublishedRows());
}

// Requests for new catalogue exercises, against the maker's stand-in with a signed-in account.
class CustomExerciseRequestTest : public testsupport::AppTest {
protected:
    CustomExerciseRequestTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        api.addAccount({"ann@example.com", "secret1"});
    }
    // The number format belongs to the whole process, so a changed one is put back; `numeric_` is
    // empty in tests that did not touch it.
    ~CustomExerciseRequestTest() override {
        MNAccountService::sharedService().stop();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        api.server().release();
        if (numeric_) std::setlocale(LC_NUMERIC, numeric_->c_str());
    }

    // Collects the name of each block that runs, so a block called twice, or both blocks for one
    // request, shows up in the comparison.
    struct Outcome {
        std::vector<std::string> blocks;
        std::optional<foundation::Error> error;
    };
    // The blocks keep a reference to the outcome, so it has to outlive the request.
    std::shared_ptr<MNServiceTask> submit(Outcome& o, const std::optional<std::string>& name, double met,
                                          const std::optional<std::string>& note) {
        return MNLifestyleService::sharedService().submitCustomExerciseRequestWithName(
            name, met, note, [&o] { o.blocks.push_back("completion"); },
            [&o](const foundation::Error& error) {
                o.blocks.push_back("failure");
                o.error = error;
            });
    }
    // Each of the four blocks ends the wait, but just the first, which receives the user, sets
    // `ok`. A refused login therefore returns false at once instead of running into the time
    // limit.
    bool login() {
        bool done = false, ok = false;
        MNAccountService::sharedService().loginWithEmail(
            "ann@example.com", "secret1", [&](const MNUserInfo&) { ok = done = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        return waitFor([&] { return done; }) && ok;
    }
    // A locale that writes numbers with a decimal comma, when the machine has one.
    bool useDecimalComma() {
        // With a null pointer setlocale() just reports the current setting. The text is copied
        // because a later call may overwrite it.
        numeric_ = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name)) return true;
        // Without such a locale the test still runs, under the usual format; its failure message
        // says which of the two it was.
        return false;
    }

    testsupport::MakerApiStandIn api;
    std::optional<std::string> numeric_;
};

TEST_F(CustomExerciseRequestTest, TheFormReachesTheServiceWhateverTheLocale) {
    ASSERT_TRUE(login());
    const bool comma = useDecimalComma();
    // The MET has to arrive with a decimal point and without padding: 5.5 as "5.5", 0 as "0". A
    // missing note is sent as an empty field and not left out. The "&" in "Sled & dogs" separates
    // fields in a form, so the name arrives whole only if it is encoded.
    const struct {
        std::optional<std::string> name;
        double met;
        std::optional<std::string> note;
        std::map<std::string, std::string> form;
    } cases[] = {
        {"Kayak polo", 5.5, std::nullopt,
         {{"custom_exercise_request[name]", "Kayak polo"},
          {"custom_exercise_request[met]", "5.5"},
          {"custom_exercise_request[met_note]", ""}}},
        {"Sled & dogs", 0, "A table, p. 3",
         {{"custom_exercise_request[name]", "Sled & dogs"},
          {"custom_exercise_request[met]", "0"},
          {"custom_exercise_request[met_note]", "A table, p. 3"}}},
        {"Slacklining", 0.1, "", {{"custom_exercise_request[name]", "Slacklining"},
                                   {"custom_exercise_request[met]", "0.1"},
                                   {"custom_exercise_request[met_note]", ""}}},
    };
    for (const auto& c : cases) {
        Outcome o;
        submit(o, c.name, c.met, c.note);
        ASSERT_TRUE(waitFor([&] { return !o.blocks.empty(); }));
        EXPECT_EQ(o.blocks, std::vector<std::string>{"completion"}) << c.name.value_or("");
        ASSERT_FALSE(api.customExerciseRequests().empty());
        EXPECT_EQ(api.customExerciseRequests().back(), c.form) << (comma ? "decimal comma" : "no comma locale here");
    }
    // One request for each case: nothing was sent twice.
    EXPECT_EQ(api.customExerciseRequests().size(), std::size(cases));
}

TEST_F(CustomExerciseRequestTest, RefusalsReachTheFailureAndACancelledRequestReportsNothing) {
    ASSERT_TRUE(login());
    Outcome refused;
    // The missing name is not caught on this side. The request goes out, and the service refuses
    // it with the status 422 that the error carries as its code.
    submit(refused, std::nullopt, 5, "note");
    ASSERT_TRUE(waitFor([&] { return !refused.blocks.empty(); }));
    EXPECT_EQ(refused.blocks, std::vector<std::string>{"failure"});
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain, MNWebServiceErrorDomain);
    EXPECT_EQ(refused.error->code, 422);

    api.setFault("api/v2/custom_exercise_requests.json", testsupport::MakerApiStandIn::Fault::Held);
    Outcome cancelled;
    auto task = submit(cancelled, "Kayak polo", 5.5, std::nullopt);
    // The refused request was the first to this path, so a count of two means that the second has
    // arrived and is being held.
    ASSERT_TRUE(waitFor([&] { return api.requestCount("api/v2/custom_exercise_requests.json") == 2; }));
    task->cancel();
    api.server().release();
    // A condition that is never met turns this into a plain wait of 0.3 seconds, in which the
    // released reply could still set off a block.
    waitFor([] { return false; }, 0.3);
    EXPECT_TRUE(cancelled.blocks.empty());
    // Neither the refused nor the cancelled request was recorded as accepted.
    EXPECT_TRUE(api.customExerciseRequests().empty());
}

} // namespace
