#include <sys/stat.h>

#include "model/MNDataCodec.h"
#include "model/MNDataStore.h"
#include "platform/foundation/Strings.h"
#include "model/SettingKeys.h"
#include "online/MNCompanionInfo.h"
#include "tests/partner/DataShareTestSupport.h"

namespace {

using datasharetest::DataShareTest;
using datasharetest::Outcome;
using nlohmann::json;
using Fault = testsupport::MakerApiStandIn::Fault;

// A reply of the wrong shape must leave a field at its default: empty text, 0 or an empty list. No
// conversion is tried, so the status "2" sent as text gives 0, and 1.5 gives 0 and not 1. The
// shared types arrive as one text and are split at the comma.
TEST(MNCompanionInfoTest, FieldsOfAnotherTypeStayUnsetAndNothingThrows) {
    struct Case {
        const char* what;
        json reply;
        std::string email, name;
        std::int64_t status;
        std::vector<std::string> types;
    } cases[] = {
        {"complete", {{"email", "v@x.org"}, {"companion_name", "Vic"}, {"status", 2}, {"shared_data_types", "Period,Weight"}},
         "v@x.org", "Vic", 2, {"Period", "Weight"}},
        {"wrong types", {{"email", 5}, {"companion_name", json::array()}, {"status", "2"}, {"shared_data_types", 7}}, "", "", 0, {}},
        {"nulls", {{"email", nullptr}, {"companion_name", nullptr}, {"status", nullptr}, {"shared_data_types", nullptr}}, "", "", 0, {}},
        {"fractional status", {{"status", 1.5}}, "", "", 0, {}},
        {"no object", json::array({1, 2}), "", "", 0, {}},
        {"a text", "companion", "", "", 0, {}},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so that no value of the case before can pass for a parsed
        // one.
        MNCompanionInfo info;
        ASSERT_NO_THROW(info = MNCompanionInfo::initWithDictionary(c.reply)) << c.what;
        EXPECT_EQ(info.email, c.email) << c.what;
        EXPECT_EQ(info.name, c.name) << c.what;
        EXPECT_EQ(info.status, c.status) << c.what;
        EXPECT_EQ(info.sharedDataTypes, c.types) << c.what;
    }
    auto info = MNCompanionInfo::initWithDictionary({{"email", "v@x.org"}, {"shared_data_types", "Period,Weight"}});
    // Without a companion name the address stands in as the display name.
    EXPECT_EQ(info.displayName(), "v@x.org");
    EXPECT_EQ(info.sharedDataTypesDescription(), "Period, Weight");
    EXPECT_EQ(info.enabledSharedDataTypes(), (std::map<std::string, bool>{{"Period", true}, {"Weight", true}}));
}

TEST_F(DataShareTest, OnlySharingUnderAnEnglishLocaleCountsAndOnlyAReadyActiveShareUploads) {
    // The first table checks when a change is counted, the second when a counted change may be
    // uploaded. A mode is given as its number: 0 standard, 1 companion, 2 sharing.
    struct ModeCase {
        const char* what;
        long mode;
        const char* locale;
        long count;
    } modes[] = {{"standard", 0, "en_US", 0}, {"companion", 1, "en_US", 0}, {"sharing, German", 2, "de_DE", 0},
                 {"sharing", 2, "en_US", 1}};
    for (const auto& c : modes) {
        // Back to 0 each time, so the count read below is what this one change added.
        service().setUploadDataRequestCount(0);
        foundation::Locale::setCurrentIdentifier(c.locale);
        MNApplicationConfiguration::setMode(c.mode);
        service().dataHasChanged();
        EXPECT_EQ(service().uploadDataRequestCount(), c.count) << c.what;
    }
    foundation::Locale::setCurrentIdentifier("en_US");

    signIn();
    // Each gate spoils one condition of an otherwise ready service. That shows every condition is
    // enough by itself to hold the upload back.
    struct GateCase {
        const char* what;
        std::function<void()> arrange;
    } gates[] = {
        {"count 0", [&] { service().setUploadDataRequestCount(0); }},
        {"status 5", [&] { service().accountStatusChanged({"", foundation::UserInfo(json{{"accountStatus", 5}}), {}}); }},
        {"store opening", [&] { store().setStatus(DataStoreStatusOpening); }},
        {"service update demanded", [&] { service().setNeedsServiceUpdate(true); }},
    };
    for (const auto& c : gates) {
        // Restores what the gate before may have spoilt: a count of 3, no demanded update and a
        // ready store. The arrangement comes after start(), so starting the service cannot undo
        // it.
        service().setUploadDataRequestCount(3);
        service().setNeedsServiceUpdate(false);
        store().setStatus(DataStoreStatusReady);
        service().resetForTesting();
        service().start();
        c.arrange();
        // accountStatusChanged reads the account's own status; hold it as the case wants.
        if (std::string(c.what) == "status 5") {
            account().stop();
            service().accountStatusChanged({"", foundation::UserInfo(json{{"accountStatus", 5}}), {}});
        }
        // A closed gate is silent: no upload, no alert and no put. The put count is never reset in
        // the loop, so 0 in the last round also covers the rounds before.
        service().uploadData();
        EXPECT_FALSE(uploader().isUploading()) << c.what;
        EXPECT_EQ(ui::AlertBox::current(), nullptr) << c.what;
        settle(0.1);
        EXPECT_EQ(storage.putCount(), 0u) << c.what;
    }
    store().setStatus(DataStoreStatusReady);
}

TEST_F(DataShareTest, TheExcludeOptionsFollowTheSharedTypes) {
    // A type missing from the map counts as not shared, so the empty map sets all eight options to
    // true. Naming Period and Weight turns just their own two options to false.
    const json none = MNDataShareService::excludeOptionsForSharedTypes({});
    ASSERT_EQ(none.size(), 8u);
    for (const auto& [key, value] : none.items()) EXPECT_EQ(value, true) << key;
    const json some = MNDataShareService::excludeOptionsForSharedTypes({{"Period", true}, {"Weight", true}});
    EXPECT_EQ(some["excludePeriods"], false);
    EXPECT_EQ(some["excludeWeight"], false);
    EXPECT_EQ(some["excludeIntimacy"], true);
    EXPECT_EQ(some["excludeTextNotes"], true);
    EXPECT_EQ(MNDataShareService::sharedDataTypes().front(), "Period");
    // Text notes have to be switched on by the user; the default leaves them out.
    EXPECT_FALSE(MNDataShareService::defaultEnabledSharedDataTypes().at("Text Notes"));
}

TEST_F(DataShareTest, AnUploadStoresThePartnerCopyOfTheSharedTypesAndRegistersIt) {
    signIn();
    // Two pending changes are covered by a single upload, which takes the count from 2 to 0.
    service().setUploadDataRequestCount(2);
    Outcome o = upload();
    ASSERT_EQ(o.blocks, std::vector<std::string>{"completion"}) << (o.error ? o.error->domain + std::to_string(o.error->code) : "");
    settle(0.05);
    EXPECT_EQ(service().uploadDataRequestCount(), 0);
    const auto names = storedCopies();
    ASSERT_EQ(names.size(), 1u);
    // The name has the length of a UUID in text form, 32 digits and 4 hyphens, and must be in
    // upper case.
    EXPECT_EQ(names[0].size(), 36u);
    EXPECT_EQ(names[0], foundation::Uppercased(names[0]));
    const auto object = storage.object(copyPath(names[0]));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->contentType, "application/xml");
    // Without this header the request asks for no wider access, and the object stays private by
    // default.
    EXPECT_EQ(object->headers.count("x-amz-acl"), 0u);
    EXPECT_EQ(api.companionDataItems("sharer@example.com")[0]["file_size"], object->body.size());
    EXPECT_NE(object->body.find("<companion_data"), std::string::npos) << object->body.substr(0, 200);
    EXPECT_NE(object->body.find("20170101"), std::string::npos);
    // Notes of the recent days only: the newest seeded one, its weight without remark or intimacy.
    EXPECT_NE(object->body.find("<weight>65.5"), std::string::npos) << object->body;
    EXPECT_EQ(object->body.find("note 5"), std::string::npos);
    // Types that are not shared leave no element behind, not even an empty one.
    EXPECT_EQ(object->body.find("<remark"), std::string::npos);
    EXPECT_EQ(object->body.find("<intimate"), std::string::npos);
    EXPECT_FALSE(temporaryFilesLeft());
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
}

TEST_F(DataShareTest, AChangeDuringTheRegistrationStaysCounted) {
    signIn();
    service().setUploadDataRequestCount(1);
    // A held request reaches the API but gets no answer until release(). This opens a gap in which
    // the copy is already prepared and stored but the upload has not finished.
    api.setFault("api/v2/companion_data_items.json", Fault::Held);
    Outcome o;
    startUpload(o);
    ASSERT_TRUE(waitFor([&] { return api.requestCount("api/v2/companion_data_items.json") > 0; }));
    // Arrives after the copy was made, so the partner copy cannot contain this change.
    service().dataHasChanged();
    // The fault is lifted first; release() then lets the waiting request go on to a normal answer.
    api.setFault("api/v2/companion_data_items.json", Fault::None);
    api.server().release();
    ASSERT_TRUE(waitFor([&] { return !o.blocks.empty(); }));
    settle(0.1);
    EXPECT_EQ(o.blocks, std::vector<std::string>{"completion"});
    // The count went from 1 to 2 during the upload and stays at 2. The finished upload neither
    // clears it nor takes off its own share, since either could hide the newer change from the
    // next upload.
    EXPECT_EQ(service().uploadDataRequestCount(), 2);
}

// Takes one uploader through a refused second start, a cancel, and a cancel followed by a restart.
// Holding the preparation keeps the first upload unfinished for as long as a step needs.
TEST_F(DataShareTest, BusyAndCancelledUploads) {
    signIn();
    MNDataShareServiceUploader::holdPreparationForTesting(true);
    Outcome first, second;
    startUpload(first);
    ASSERT_TRUE(uploader().isUploading());
    // There is no wait after the start, so the uploader must be busy and its file present as soon
    // as startUpload returns.
    const auto file = uploader().temporaryFile();
    ASSERT_TRUE(std::filesystem::exists(file));
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits. What remains lets the owner read and write and gives
    // nobody else access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A second start is refused at once; the first goes on.
    bool refused = false;
    // The flag is read without a wait, so the busy error has to be reported before the call
    // returns. The refusal must not disturb the upload that is running.
    uploader().startUploadOfDatabaseAtPath(store().currentDBPath(), userID(), json::object(), nullptr,
                                           [&](const foundation::Error& e) { refused = e.code == CompanionErrorBusy; },
                                           nullptr);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(uploader().isUploading());
    ASSERT_TRUE(waitFor([] { return MNDataShareServiceUploader::preparationsWaitingForTesting() == 1; }));

    // Cancelled while held: nothing, idle, no file.
    uploader().cancel();
    // Cancelling takes effect at once, even though the background preparation is still waiting at
    // its hold.
    EXPECT_FALSE(uploader().isUploading());
    EXPECT_FALSE(temporaryFilesLeft());
    // Lets the abandoned preparation run to its end. It must notice the cancel and neither call a
    // block nor send anything.
    MNDataShareServiceUploader::holdPreparationForTesting(false);
    settle(0.3);
    EXPECT_TRUE(first.blocks.empty());
    EXPECT_EQ(storage.putCount(), 0u);

    // Cancel and restart while the first preparation is held: one copy, with the change.
    MNDataShareServiceUploader::holdPreparationForTesting(true);
    startUpload(first);
    ASSERT_TRUE(waitFor([] { return MNDataShareServiceUploader::preparationsWaitingForTesting() == 1; }));
    uploader().cancel();
    // Changed between the two starts, so the weight in the stored copy tells which upload produced
    // it.
    ASSERT_TRUE(live().executeUpdate("UPDATE ptnotes2 SET weight = 77.5 WHERE yyyymmdd = 20171203"));
    startUpload(second);
    // Two are waiting now, the cancelled preparation and the new one. The hold releases them
    // together, which is the case where an old result could be taken for the new upload's.
    ASSERT_TRUE(waitFor([] { return MNDataShareServiceUploader::preparationsWaitingForTesting() == 2; }));
    MNDataShareServiceUploader::holdPreparationForTesting(false);
    ASSERT_TRUE(waitFor([&] { return !second.blocks.empty(); }));
    settle(0.3);
    EXPECT_TRUE(first.blocks.empty());
    EXPECT_EQ(second.blocks, std::vector<std::string>{"completion"});
    // Counts the puts of the whole test, so the uploads cancelled before sent nothing either.
    EXPECT_EQ(storage.putCount(), 1u);
    const auto names = storedCopies();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(storage.object(copyPath(names[0]))->body.find("<weight>77.5"), std::string::npos);
    EXPECT_FALSE(temporaryFilesLeft());
}

TEST_F(DataShareTest, FailuresShowTheirAlertAndKeepTheCount) {
    signIn();
    // Three ways to fail: storage refuses the put, the API fails after the copy was stored, and
    // the clocks disagree. The last ends in its own time block and not in the failure block.
    // Alerts are written as title, bar and message, so the clock alert has an empty title.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> blocks;
        std::string alert;
    } cases[] = {
        {"refused upload", [&] { storage.failPuts(403, "AccessDenied"); }, {"failure"},
         "Error|There was a problem sharing your data. (-1)"},
        {"registration 500", [&] { api.setFault("api/v2/companion_data_items.json", Fault::Http500); }, {"failure"},
         "Error -1999|" + MNDataShareService::serverProblemMessage()},
        {"device clock", [&] { storage.setClockOffset(82801); }, {"timeIssue"},
         "|Your data could not be shared because your device's date is incorrect. Please go to your device's "
         "Settings/General/Date&Time to correct your date and try again."},
    };
    for (const auto& c : cases) {
        // Faults, client state and a learned clock difference outlast a case. They are all cleared
        // before the next is arranged, or a case could fail for the reason of the one before.
        storage.failPuts(0, "", 0);
        storage.setClockOffset(0);
        api.setFault("api/v2/companion_data_items.json", Fault::None);
        AmazonClientManager::resetForTesting();
        StorageClient::setClockSkew(0);
        ui::AlertBox::dismissAllForTests();
        c.arrange();
        service().setUploadDataRequestCount(4);
        Outcome o = upload();
        EXPECT_EQ(o.blocks, c.blocks) << c.what;
        EXPECT_EQ(alertText(), c.alert) << c.what;
        EXPECT_FALSE(uploader().isUploading()) << c.what;
        // The count stays at 4 whichever step failed, so the changes are still due at the next
        // try.
        EXPECT_EQ(service().uploadDataRequestCount(), 4) << c.what;
        EXPECT_FALSE(temporaryFilesLeft()) << c.what;
    }
}

TEST_F(DataShareTest, StopUploadsInTheBackgroundUntilItsTimeRunsOut) {
    signIn();
    service().setUploadDataRequestCount(1);
    auto& app = ui::Application::shared();
    app.enterBackground();
    // Keeps the put unanswered, so the upload is still running when the background time ends.
    storage.holdPuts(true);
    // Nothing else starts an upload here. With a change pending, stop() does so itself and holds a
    // background task for it.
    service().stop();
    ASSERT_TRUE(uploader().isUploading());
    EXPECT_EQ(app.runningBackgroundTasks().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return storage.putCount() > 0; }));
    // Moves the clock on by the full allowance. When the time is up, the upload must end and give
    // its background task back.
    advance(ui::Application::kBackgroundTimeAllowed);
    settle(0.05);
    EXPECT_FALSE(uploader().isUploading());
    EXPECT_TRUE(app.runningBackgroundTasks().empty());
    // The interrupted upload leaves its change pending, and that is also why the second stop()
    // below starts another upload without a new change.
    EXPECT_EQ(service().uploadDataRequestCount(), 1);
    storage.holdPuts(false);

    // A left-over upload is abandoned by the next start.
    MNDataShareServiceUploader::holdPreparationForTesting(true);
    service().stop();
    ASSERT_TRUE(uploader().isUploading());
    service().start();
    EXPECT_FALSE(uploader().isUploading());
    // The hold is lifted only after start() has dropped the upload, so the late preparation has to
    // find itself abandoned.
    MNDataShareServiceUploader::holdPreparationForTesting(false);
    settle(0.2);
    EXPECT_TRUE(storedCopies().empty());
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
}

TEST_F(DataShareTest, LeavingTheSharingModeEndsARunningUploadSilently) {
    signIn();
    service().setUploadDataRequestCount(1);
    // Holds the last step, so the mode changes when the copy is stored but its registration is
    // unanswered.
    api.setFault("api/v2/companion_data_items.json", Fault::Held);
    Outcome o;
    startUpload(o);
    ASSERT_TRUE(waitFor([&] { return api.requestCount("api/v2/companion_data_items.json") > 0; }));
    // The change of mode ends the upload within the call, as the next check does not wait.
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
    EXPECT_FALSE(uploader().isUploading());
    api.setFault("api/v2/companion_data_items.json", Fault::None);
    // The answer now comes for an upload that is already over. It must not call a block or raise
    // an alert.
    api.server().release();
    settle(0.3);
    EXPECT_TRUE(o.blocks.empty());
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    EXPECT_TRUE(storedCopies().empty());
}

TEST_F(DataShareTest, ARestoreSucceedsWhileAPreparationIsHeld) {
    signIn();
    // A backup document of the store as it is.
    const std::string document = MNDataCodec::xmlEncodedDataOfDatabase(store().currentDB(), nullptr);
    ASSERT_FALSE(document.empty());
    MNDataShareServiceUploader::holdPreparationForTesting(true);
    Outcome o;
    startUpload(o);
    // Makes sure the preparation has really reached its hold before the restore begins.
    ASSERT_TRUE(waitFor([] { return MNDataShareServiceUploader::preparationsWaitingForTesting() == 1; }));
    const auto path = foundation::Folders::documents() / "mailed.xml";
    ASSERT_TRUE(foundation::writeFileAtomically(path, document));
    // The hold is lifted only after this call, so a restore that waited for the preparation would
    // never return.
    EXPECT_EQ(MNDataRestore::restoreXMLDataAtPath(path, nullptr), MNDataRestoreResultRestored);
    MNDataShareServiceUploader::holdPreparationForTesting(false);
    ASSERT_TRUE(waitFor([&] { return !o.blocks.empty(); }));
    // The upload whose store was restored beneath it must still come to its normal end.
    EXPECT_EQ(o.blocks, std::vector<std::string>{"completion"});
}

TEST_F(DataShareTest, TheVersionCheckFollowsTheDescriptionDocument) {
    const std::string path = std::string("/") + kBucket + "-datashare-service/service_desc_for_ios_velmora.json";
    EXPECT_EQ(MNDataShareService::serviceDescriptionURL(), storage.baseURL() + path);
    int posts = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNDataShareServiceVersionUpdateStatusChangedNotification, [&](const foundation::Notification&) { ++posts; });
    const json newer = {{"datashare_service_description",
                         {{"version", 2}, {"message", {{"en", "Please update"}}}, {"url", "https://example.com/u"}}}};
    // equal: one post, status 0, no update demanded.
    storage.storeObject(path, json{{"datashare_service_description", {{"version", 1}}}}.dump(), "application/json");
    // Set to true first, so that the wait below sees a real change. Starting from false it would
    // pass before the document was even read.
    service().setNeedsServiceUpdate(true);
    service().checkServiceVersionUpdate();
    ASSERT_TRUE(waitFor([&] { return !service().needsServiceUpdate(); }));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(service().serviceVersionUpdateStatus(), 0u);
    EXPECT_FALSE(service().needsServiceUpdate());
    // higher: status 1, the description, a second post.
    posts = 0;
    storage.storeObject(path, newer.dump(), "application/json");
    service().checkServiceVersionUpdate();
    // The counter was put back to 0, so both posts belong to this one check.
    ASSERT_TRUE(waitFor([&] { return posts == 2; }));
    EXPECT_EQ(service().serviceVersionUpdateStatus(), 1u);
    EXPECT_TRUE(service().needsServiceUpdate());
    EXPECT_EQ(service().versionUpdateDescription(), newer["datashare_service_description"]);
    // 500 keeps it; 403 (no document) clears it.
    auto configuration = std::make_shared<MNServiceConfiguration>(*MNWebService::sharedService().configuration());
    configuration->setStorageHost(api.baseURL() + "broken/");
    api.server().serve("/broken/" + std::string(kBucket) + "-datashare-service/service_desc_for_ios_velmora.json",
                       "{}", 500);
    MNWebService::sharedService().setConfiguration(configuration);
    service().checkServiceVersionUpdate();
    // The flag should stay as it is, so there is no change to wait for. The test waits for the
    // request to arrive and then gives the answer time to be handled.
    ASSERT_TRUE(waitFor([&] { return api.requestCount("broken/" + std::string(kBucket) +
                                                      "-datashare-service/service_desc_for_ios_velmora.json") > 0; }));
    settle(0.3);
    EXPECT_TRUE(service().needsServiceUpdate());
    configuration = std::make_shared<MNServiceConfiguration>(*configuration);
    configuration->setStorageHost(storage.baseURL() + "/");
    // Storage has no such bucket, so the description cannot be found there. Unlike the server
    // error before, this withdraws the demand for an update.
    configuration->setBucket("nothing-here");
    MNWebService::sharedService().setConfiguration(configuration);
    service().checkServiceVersionUpdate();
    EXPECT_TRUE(waitFor([&] { return !service().needsServiceUpdate(); }));
}

// Follows one account from no sharing through two refused invitations to sharing, then to
// companion and back to standard. Each step builds on the mode the one before has left.
TEST_F(DataShareTest, InvitationsAndTheirEffects) {
    ASSERT_TRUE(api.account("sharer@example.com"));
    api.addAccount({"ann2@example.com", "secret1"});
    bool done = false;
    account().loginWithEmail("ann@example.com", "secret1", [&](const MNUserInfo&) { done = true; },
                             [&](const foundation::Error&) { done = true; }, [&] { done = true; },
                             [&](const foundation::Error&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_EQ(MNApplicationConfiguration::mode(), 0);
    // Set before any invitation, so that the device can be registered once sharing begins.
    account().setDeviceToken({1, 2, 3, 4});

    // Gives back the error, or nothing when the invitation was sent. Both handlers end the wait,
    // and they write to locals, so the wait has to come before the return. A fatal assertion
    // cannot be used here, because it returns without a value.
    auto send = [&](const std::string& email) {
        std::optional<foundation::Error> error;
        bool finished = false;
        service().sendInvitationWithInfo({{"partnerEmail", email}, {"partnerName", "Vic"}, {"userName", "Annie"},
                                          {"sharedDataTypes", "Period,Intimacy"}},
                                         [&](const json&) { finished = true; },
                                         [&](const foundation::Error& e) {
                                             error = e;
                                             finished = true;
                                         });
        EXPECT_TRUE(waitFor([&] { return finished; }));
        return error;
    };
    // -1002 names the typed address; a 422 without a code is "Error 0".
    auto error = send("ann2@example.com");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, CompanionErrorDomain);
    EXPECT_EQ(error->code, -1002);
    service().showCompanionAlertWithEror(*error);
    EXPECT_EQ(alertText(), "Error|ann2@example.com already has a Menolia account with their own data in it. They are "
                           "therefore unable to view your shared data.");
    ui::AlertBox::dismissAllForTests();
    api.setPartnerError("api/v2/companion_invitations.json", std::nullopt);
    error = send("vic@example.com");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 0);
    service().showCompanionAlertWithEror(*error);
    EXPECT_EQ(alertText(), "Error 0|" + MNDataShareService::serverProblemMessage());
    ui::AlertBox::dismissAllForTests();
    api.clearPartnerError("api/v2/companion_invitations.json");

    // Sent: mode 2, the user's types and name, the partner record, the device registered.
    EXPECT_FALSE(send("vic@example.com"));
    EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeSharing);
    EXPECT_EQ(account().currentUserInfo()->sharedDataTypes, (std::vector<std::string>{"Period", "Intimacy"}));
    // The user's own record keeps the name under which the partner sees them, not the partner's
    // name.
    EXPECT_EQ(account().currentUserInfo()->companionName, "Annie");
    ASSERT_TRUE(account().companionInfo());
    EXPECT_EQ(account().companionInfo()->email, "vic@example.com");
    EXPECT_TRUE(waitFor([&] { return api.requestCount("api/v2/remote_devices.json") > 0; }));
    const auto requests = api.partnerRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().fields.at("companion_invitation[user_name]"), "Annie");

    // Accepted: the companion status and mode 1.
    done = false;
    service().acceptInvitationOnCompletion([&](const json&) { done = true; }, [&](const foundation::Error&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // Status and mode are numbered separately: an accepted companion has status 2, while mode 2
    // means sharing and the companion mode is 1.
    EXPECT_EQ(account().currentUserInfo()->companionStatus, 2u);
    EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeCompanion);

    // Disabled: no partner record, mode 0.
    done = false;
    service().disableSharingOnCompletion([&](const json&) { done = true; }, [&](const foundation::Error&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(account().companionInfo());
    EXPECT_EQ(MNApplicationConfiguration::mode(), MNApplicationModeStandard);
}

TEST_F(DataShareTest, OnlyTheRestoringAlertActsWhenDismissed) {
    // Replaces the restore with a counter, so the alerts of the real service can be dismissed
    // without touching data.
    struct Recording : MNDataShareService {
        void restoreDataAndDeleteCompanion() override { ++restores; }
        int restores = 0;
    } recording;
    recording.showCompanionAccountEnglishOnlyAlert();
    auto* alert = ui::AlertBox::current();
    ASSERT_NE(alert, nullptr);
    alert->pressButton(0);
    // Moves the clock on, so that an action delayed until after the dismissal would have run
    // before the count is read.
    advance(1);
    EXPECT_EQ(recording.restores, 0);
    // The same button and the same delay as before, so the count of 1 can only come from the kind
    // of alert.
    recording.showCompanionAccountDisabledRestoringAlert();
    alert = ui::AlertBox::current();
    ASSERT_NE(alert, nullptr);
    alert->pressButton(0);
    advance(1);
    EXPECT_EQ(recording.restores, 1);
}

} // namespace
