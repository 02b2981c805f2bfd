/*
 * Shares the user's data with a partner: it counts local changes, uploads a copy of the database,
 * sends and answers invitations, checks for a newer service version and shows the related alerts.
 * The change count and several flags live in user defaults and so outlast the process.
 * dataHasChanged() raises the count, uploadData() acts on it, and a finished upload clears it if
 * nothing changed meanwhile. Invitation replies update the account before the caller's completion
 * runs, and some also switch the application mode. Long-running requests sit in slots where a new
 * task cancels the old one.
 */
#include "online/MNDataShareService.h"

#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/MNDataCodec.h"
#include "model/MNDataRestore.h"
#include "model/MNDataStore.h"
#include "model/SettingKeys.h"
#include "online/MNAccountService.h"
#include "online/MNBackupService.h"
#include "online/MNDataShareServiceObservers.h"
#include "online/MNDataShareServiceUploader.h"
#include "online/MNServiceTask.h"
#include "online/MNWebService.h"
#include "online/UncarriedRecordAlert.h"
#include "platform/device/Device.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"

using foundation::Error;
using foundation::Localized;
using nlohmann::json;

namespace {

// ---- Stand-in for tests ----
foundation::Mutex standInMutex;
// Null means that sharedService() hands out the real service.
std::shared_ptr<MNDataShareService> standIn GUARDED_BY(standInMutex);

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Each "%@" of the text in turn by the next argument.
std::string formatted(std::string text, const std::vector<std::string>& arguments) {
    std::size_t at = 0;
    for (const auto& argument : arguments) {
        at = text.find("%@", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, argument);
        // Continues behind the inserted text, so a "%@" inside an argument is not filled in turn:
        // "%@ (%@)" with "A%@" and "b" gives "A%@ (b)". Surplus arguments are dropped and surplus
        // placeholders stay.
        at += argument.size();
    }
    return text;
}

// The shared types and the exclude option each one stands for.
const std::vector<std::pair<std::string, const char*>>& typeOptions() {
    // Both the list of type names and the exclude options are built from this table, so a type
    // added here reaches both. The names are compared exactly with those in the user's enabled
    // types.
    static const std::vector<std::pair<std::string, const char*>> table = {
        {"Period", backup_options::ExcludePeriods},
        {"Advanced Fertility", backup_options::ExcludeFertility},
        {"Intimacy", backup_options::ExcludeIntimacy},
        {"Symptoms/Moods", backup_options::ExcludeSymptomsAndMoods},
        {"Weight", backup_options::ExcludeWeight},
        {"Pills", backup_options::ExcludePills},
        {"Lifestyle", backup_options::ExcludeLifestyle},
        {"Text Notes", backup_options::ExcludeTextNotes},
    };
    return table;
}

} // namespace

void MNDataShareService::setSharedServiceForTesting(std::shared_ptr<MNDataShareService> service) {
    foundation::MutexLock lock(standInMutex);
    foundation::testseams::note("MNDataShareService::setSharedServiceForTesting", service != nullptr);
    standIn = std::move(service);
}

MNDataShareService& MNDataShareService::sharedService() {
    {
        foundation::MutexLock lock(standInMutex);
        if (standIn) return *standIn;
    }
    struct Shared : MNDataShareService {};
    static Shared service;
    return service;
}

MNDataShareService::MNDataShareService() : observers_(std::make_unique<Observers>(*this)) {}

// Defined here because destroying the unique_ptr needs the complete Observers type, which the
// header included above provides.
MNDataShareService::~MNDataShareService() = default;

void MNDataShareService::resetForTesting() {
    observers_->reset();
    started_ = false;
    lastAccountStatus_ = 0;
    setServiceVersionUpdateStatus(0);
    versionUpdateDescription_ = nullptr;
    // Setting a slot to null cancels the request it holds, so no old task stays behind in these
    // slots.
    for (auto* task : {&getServiceUpdateTask_, &downloadTask_, &getDownloadInfoTask_, &restoreDeregisterLogoutTask_,
                       &restoreDeleteTask_, &restoreCompanionBackupTask_})
        setTask(*task, nullptr);
    // The chain numbers go up instead of back to 0, so a number noted before the reset does not
    // come round again.
    ++logoutChain_;
    ++deleteChain_;
}

// ---- Types -----------------------------------------------------------------------------------

const std::vector<std::string>& MNDataShareService::sharedDataTypes() {
    static const std::vector<std::string> types = [] {
        std::vector<std::string> names;
        for (const auto& [name, option] : typeOptions()) names.push_back(name);
        return names;
    }();
    return types;
}

std::map<std::string, bool> MNDataShareService::defaultEnabledSharedDataTypes() {
    std::map<std::string, bool> enabled;
    // Everything is shared by default except text notes: seven entries are true and one is false.
    for (const auto& name : sharedDataTypes()) enabled[name] = name != "Text Notes";
    return enabled;
}

json MNDataShareService::excludeOptionsForSharedTypes(const std::map<std::string, bool>& enabled) {
    json options = json::object();
    for (const auto& [name, option] : typeOptions()) {
        const auto it = enabled.find(name);
        // The sense is inverted and a missing type counts as not shared, so nothing is shared by
        // omission. With {"Weight": true, "Pills": false} the weight option becomes false, while
        // the pills option and the six unnamed ones become true.
        options[option] = it == enabled.end() || !it->second;
    }
    return options;
}

// ---- User defaults ---------------------------------------------------------------------------

long MNDataShareService::uploadDataRequestCount() const { return defaults().integerForKey(uploadDataRequestCountKey); }

// Written out at once, so changes still waiting for an upload are remembered when the app ends.
void MNDataShareService::setUploadDataRequestCount(long count) {
    defaults().setInteger(uploadDataRequestCountKey, count);
    defaults().synchronize();
}

bool MNDataShareService::hasPreviouslyUploadedSharedData() const {
    return defaults().boolForKey(hasPreviouslyUploadedSharedDataKey);
}

void MNDataShareService::setHasPreviouslyUploadedSharedData(bool value) {
    defaults().setBool(hasPreviouslyUploadedSharedDataKey, value);
    defaults().synchronize();
}

std::optional<std::string> MNDataShareService::lastSharedDataRestoredName() const {
    return defaults().optionalStringForKey(lastSharedDataRestoredNameKey);
}

void MNDataShareService::setLastSharedDataRestoredName(const std::optional<std::string>& name) {
    // No name removes the key instead of storing "", because hasEverRestoredSharedData() goes by
    // whether a value exists.
    if (name) defaults().setString(lastSharedDataRestoredNameKey, *name);
    else defaults().removeObjectForKey(lastSharedDataRestoredNameKey);
    defaults().synchronize();
}

bool MNDataShareService::hasEverRestoredSharedData() const { return lastSharedDataRestoredName().has_value(); }

bool MNDataShareService::hasBackedUpCompanionData() const { return defaults().boolForKey(hasBackedUpCompanionDataKey); }

void MNDataShareService::setHasBackedUpCompanionData(bool value) {
    defaults().setBool(hasBackedUpCompanionDataKey, value);
    defaults().synchronize();
}

bool MNDataShareService::needsServiceUpdate() const { return defaults().boolForKey(dataShareServiceNeedsUpdateKey); }

void MNDataShareService::setNeedsServiceUpdate(bool value) { defaults().setBool(dataShareServiceNeedsUpdateKey, value); }

// ---- Change tracking and uploads -------------------------------------------------------------

void MNDataShareService::dataHasChanged() {
    // Outside the sharing mode changes are not counted, so they leave no upload waiting for later.
    if (!MNApplicationConfiguration::isDataSharingToPartner()) return;
    setUploadDataRequestCount(uploadDataRequestCount() + 1);
}

// A restore replaces the data as a whole, which counts as one change however many records it
// brings.
void MNDataShareService::restoreDoneNotification(const foundation::Notification&) { dataHasChanged(); }

void MNDataShareService::uploadData() {
    // The automatic upload gives up silently when a condition fails, and the count is left as it
    // is, so a later call can try again. These conditions belong to this path alone:
    // uploadDataOnCompletion() goes straight to startUpload().
    if (uploadDataRequestCount() < 1) return;
    if (lastAccountStatus_ != MNAccountStatusActive) return;
    if (!MNApplicationConfiguration::isDataSharingToPartner()) return;
    // The upload reads the store's database file, so it waits until the store is ready.
    if (MNDataStore::defaultStore().status() != DataStoreStatusReady) return;
    if (needsServiceUpdate()) return;
    startUpload(nullptr, nullptr, nullptr, true);
}

// The upload a caller asks for: it runs even with a change count of 0, and its refusals are shown
// each time because it is not marked automatic.
void MNDataShareService::uploadDataOnCompletion(Completion completion, Failure failure, Completion timeIssue) {
    startUpload(std::move(completion), std::move(failure), std::move(timeIssue), false);
}

void MNDataShareService::startUpload(Completion completion, Failure failure, Completion timeIssue, bool automatic) {
    const auto user = MNAccountService::sharedService().currentUserInfo();
    // Without a user the empty map excludes every type; the user check further down then ends the
    // upload anyway.
    const json options = excludeOptionsForSharedTypes(user ? user->enabledSharedDataTypes() : std::map<std::string, bool>{});
    // Taken before the upload starts, so that changes made while it runs can be told from those it
    // was started for.
    const long snapshot = uploadDataRequestCount();
    auto fail = [this, failure, automatic](const Error& error) {
        // The alert and the caller's failure callback are both moved to the main thread, in that
        // order.
        foundation::dispatchMain([this, failure, error, automatic] {
            // The upload at each return to the front would refuse the same record each time: it
            // is said until the person answers it.
            const auto record = error.domain == CompanionErrorDomain ? UncarriedRecordOfError(error) : std::nullopt;
            // Only the automatic upload passes the key under which a told record is remembered.
            // One started by a caller goes through the general alert, which passes no key and so
            // shows the record again.
            if (automatic && record) showUncarriedRecordAlert(*record, kToldRecordKey);
            else showCompanionAlertWithEror(error);
            if (failure) failure(error);
        });
    };
    // Without a signed-in user of a sound id the copy would land outside the user's folder.
    if (!user || !MNBackupService::isUsableUserID(user->uniqueID)) {
        fail(Error(CompanionErrorDomain, CompanionErrorUploadFailed));
        return;
    }
    // An upload for a partner who is no longer one must not finish: leaving the sharing mode
    // ends it without a report.
    observers_->watchModeWhileUploading();
    MNDataShareServiceUploader::sharedService().startUploadOfDatabaseAtPath(
        MNDataStore::defaultStore().currentDBPath(), user->uniqueID, options,
        [this, completion, snapshot] {
            // A successful upload forgets the record already told, so if it is refused again later
            // the person hears of it again.
            defaults().removeObjectForKey(kToldRecordKey);
            // Runs before the count is compared and cleared, so a completion that reads the count
            // can still see the old value.
            if (completion) completion();
            foundation::dispatchMain([this, snapshot] {
                // Clears the count only if nothing was added meanwhile. Started at 3 and still 3,
                // it becomes 0; if one change came in, it is 4 and stays so, and the next
                // uploadData() sends a fresh copy.
                if (uploadDataRequestCount() == snapshot) setUploadDataRequestCount(0);
            });
        },
        fail,
        [this, timeIssue] {
            // A wrong device clock has its own alert and callback; this path does not call the
            // failure callback.
            showTimeSkewedErrorAlert();
            if (timeIssue) timeIssue();
        });
}

void MNDataShareService::cancelUploadData() {
    if (MNApplicationConfiguration::isDataSharingToPartner()) MNDataShareServiceUploader::sharedService().cancel();
}

// ---- Running requests ------------------------------------------------------------------------

void MNDataShareService::setTask(std::shared_ptr<MNServiceTask>& holder, std::shared_ptr<MNServiceTask> task) {
    // The old request is cancelled while the slot still holds it, then replaced. Passing null just
    // cancels. Passing the task already held would cancel that very task, so callers hand over a
    // new one.
    if (holder) holder->cancel();
    holder = std::move(task);
}

void MNDataShareService::setGetServiceUpdateTask(std::shared_ptr<MNServiceTask> task) {
    setTask(getServiceUpdateTask_, std::move(task));
}
void MNDataShareService::setDownloadTask(std::shared_ptr<MNServiceTask> task) { setTask(downloadTask_, std::move(task)); }
void MNDataShareService::setGetDownloadInfoTask(std::shared_ptr<MNServiceTask> task) {
    setTask(getDownloadInfoTask_, std::move(task));
}
void MNDataShareService::setRestoreDeregisterLogoutTask(std::shared_ptr<MNServiceTask> task) {
    setTask(restoreDeregisterLogoutTask_, std::move(task));
}
void MNDataShareService::setRestoreDeleteTask(std::shared_ptr<MNServiceTask> task) {
    setTask(restoreDeleteTask_, std::move(task));
}
void MNDataShareService::setRestoreCompanionBackupTask(std::shared_ptr<MNServiceTask> task) {
    setTask(restoreCompanionBackupTask_, std::move(task));
}


// ---- Version check ---------------------------------------------------------------------------

std::uint64_t MNDataShareService::serviceVersionUpdateStatus() const {
    // Getter and setter share this mutex, so the status can be read on another thread than the one
    // that handles the reply.
    foundation::MutexLock lock(mutex_);
    return serviceVersionUpdateStatus_;
}

void MNDataShareService::setServiceVersionUpdateStatus(std::uint64_t status) {
    foundation::MutexLock lock(mutex_);
    serviceVersionUpdateStatus_ = status;
}

std::string MNDataShareService::serviceDescriptionURL() {
    auto configuration = MNWebService::sharedService().configuration();
    // An empty address means that there is nowhere to ask; checkServiceVersionUpdate() then drops
    // the check.
    if (!configuration || configuration->storageHost().empty()) return {};
    return configuration->storageHost() + configuration->bucket() +
           "-datashare-service/service_desc_for_ios_velmora.json";
}

void MNDataShareService::checkServiceVersionUpdate() {
    // Listeners are told of the reset at once, so an old result is not shown while the request
    // runs. The stored needsServiceUpdate() flag is left alone until a reply comes, so a known
    // demand for an update keeps holding back automatic uploads.
    setServiceVersionUpdateStatus(0);
    foundation::NotificationCenter::defaultCenter().post(MNDataShareServiceVersionUpdateStatusChangedNotification,
                                                         nullptr, this);
    const std::string url = serviceDescriptionURL();
    if (url.empty()) {
        // Cancels a check still running from an earlier call, whose late reply would otherwise set
        // the status again.
        setGetServiceUpdateTask(nullptr);
        return;
    }
    setGetServiceUpdateTask(MNWebService::sharedService().getWithURL(
        url,
        [this](const json& reply) {
            // Any reply lifts the demand first; it is set again below only for a newer version.
            setNeedsServiceUpdate(false);
            const json& description = mnjson::member(reply, "datashare_service_description");
            const auto version = mnjson::integer(mnjson::member(description, "version"));
            // A missing or non-integer version counts as no update, and so does an equal one: with
            // version 3 in the app, 3 ends here and 4 goes on.
            if (!version || *version <= device::ApplicationInfo::main().dataShareServiceVersion()) return;
            // Description, status and flag are all set before the notification is posted, so an
            // observer that reads them at once finds them in agreement.
            versionUpdateDescription_ = description;
            setServiceVersionUpdateStatus(1);
            setNeedsServiceUpdate(true);
            foundation::NotificationCenter::defaultCenter().post(
                MNDataShareServiceVersionUpdateStatusChangedNotification, nullptr, this);
        },
        [this](const Error& error) {
            // 403: the document does not exist, so nothing demands a newer version.
            if (error.domain == MNWebServiceErrorDomain && error.code == 403) setNeedsServiceUpdate(false);
        }));
}

// ---- Invitations -----------------------------------------------------------------------------

Error MNDataShareService::companionErrorForResponseWithError(const Error& error, const json& userInfo) {
    // The service's own code lies under "response", "error", "code" in the web error's user info.
    // A reply without an integer there gives code 0. The caller's userInfo replaces the web
    // error's, so later alerts find the caller's fields in it.
    const json& body = mnjson::member(error.userInfo.json(), "response");
    const auto code = mnjson::integer(mnjson::member(mnjson::member(body, "error"), "code"));
    return Error(CompanionErrorDomain, static_cast<long>(code.value_or(0)),
                 userInfo.is_object() ? userInfo : json::object());
}

// Shared path of the accept, decline, resend and disable requests. A success applies the local
// effect and then tells the caller; a failure changes nothing here and is only reported, after
// translation where the server gave a reason.
std::shared_ptr<MNServiceTask> MNDataShareService::postInvitationRequest(const std::string& path, const json& fields,
                                                                         std::function<void(const json&)> effect,
                                                                         ReplyCompletion completion, Failure failure,
                                                                         const json& errorInfo) {
    MNParameters parameters;
    for (const auto& [name, value] : fields.items()) parameters.emplace_back(name, value);
    return MNWebService::sharedService().post(
        path, parameters, {},
        [effect = std::move(effect), completion = std::move(completion)](const json& reply) {
            // The effect comes first, so the completion already sees the new account data and
            // mode.
            if (effect) effect(reply);
            if (completion) completion(reply);
        },
        [failure = std::move(failure), errorInfo](const Error& error) {
            // Status 422 is the server refusing the request, with a reason in the body that
            // becomes a companion error. Other errors are passed on unchanged, keeping their
            // domain and code.
            const bool refused = error.domain == MNWebServiceErrorDomain && error.code == 422;
            const Error reported = refused ? companionErrorForResponseWithError(error, errorInfo) : error;
            if (failure) failure(reported);
        });
}

std::shared_ptr<MNServiceTask> MNDataShareService::sendInvitationWithInfo(const json& info, ReplyCompletion completion,
                                                                          Failure failure) {
    // Kept in this order: the form fields go out as the server documents them.
    json fields = json::object();
    const std::pair<const char*, const char*> map[] = {
        {"partnerEmail", "companion_invitation[partner_email]"},
        {"partnerName", "companion_invitation[partner_name]"},
        {"userName", "companion_invitation[user_name]"},
        {"sharedDataTypes", "companion_invitation[shared_data_types]"},
    };
    // A parameter list keeps the order in which entries are added, whereas a json object sorts its
    // keys by name.
    MNParameters parameters;
    for (const auto& [key, field] : map) {
        const json& value = mnjson::member(info, key);
        // Missing or non-text values are left out of the request instead of being sent empty.
        if (value.is_string()) parameters.emplace_back(field, value);
    }
    const json& email = mnjson::member(info, "partnerEmail");
    // Travels with a refusal so that the alert about a partner who already has an account can name
    // the address. It is "" when no text was given, which keeps the field a string.
    const json errorInfo = {{"email", email.is_string() ? email : json("")}};
    // Holds its own copy of info, because the reply arrives after this method has returned.
    auto effect = [info](const json& reply) {
        auto& account = MNAccountService::sharedService();
        if (auto user = account.currentUserInfo()) {
            const json& types = mnjson::member(info, "sharedDataTypes");
            if (types.is_string()) user->setSharedDataTypesString(types.get<std::string>());
            const json& userName = mnjson::member(info, "userName");
            if (userName.is_string()) user->companionName = userName.get<std::string>();
            // The changed user is handed back to the account service, as in
            // acceptInvitationOnCompletion(), instead of relying on the edit alone.
            account.setCurrentUserInfo(user);
        }
        // Set before the mode changes, so the partner's details are already in place when the app
        // enters the sharing mode.
        account.setCompanionInfo(MNCompanionInfo::initWithDictionary(mnjson::member(reply, "companion_info")));
        MNApplicationConfiguration::setMode(MNApplicationModeSharing);
        account.registerRemoteDevice();
    };
    return MNWebService::sharedService().post(
        "api/v2/companion_invitations.json", parameters, {},
        [effect, completion = std::move(completion)](const json& reply) {
            effect(reply);
            if (completion) completion(reply);
        },
        [failure = std::move(failure), errorInfo](const Error& error) {
            const bool refused = error.domain == MNWebServiceErrorDomain && error.code == 422;
            if (failure) failure(refused ? companionErrorForResponseWithError(error, errorInfo) : error);
        });
}

std::shared_ptr<MNServiceTask> MNDataShareService::acceptInvitationOnCompletion(ReplyCompletion completion,
                                                                                Failure failure) {
    return postInvitationRequest(
        "api/v2/companion_invitations/accept.json", json::object(),
        [this](const json& reply) {
            auto& account = MNAccountService::sharedService();
            if (auto user = account.currentUserInfo()) {
                const auto status = mnjson::integer(mnjson::member(reply, "companion_status"));
                // The test for a negative value matters because of the cast: -1 would become a
                // huge unsigned status. A missing or negative status keeps the previous one.
                if (status && *status >= 0) user->companionStatus = static_cast<std::uint64_t>(*status);
                account.setCurrentUserInfo(user);
            }
            MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
            account.registerRemoteDevice();
            // Comes last, when the account and the companion mode are already set. It runs before
            // the caller's completion, which therefore cannot assume that the download has
            // finished.
            backupCompanionDataIfNeededAndDownloadSharedData();
        },
        std::move(completion), std::move(failure), json::object());
}

std::shared_ptr<MNServiceTask> MNDataShareService::declineInvitationOnCompletion(ReplyCompletion completion,
                                                                                 Failure failure) {
    // No local effect: declining leaves the account and the mode as they are, and the caller
    // decides what follows.
    return postInvitationRequest("api/v2/companion_invitations/decline.json", json::object(), nullptr,
                                 std::move(completion), std::move(failure), json::object());
}

std::shared_ptr<MNServiceTask> MNDataShareService::resendInvitationOnCompletion(ReplyCompletion completion,
                                                                                Failure failure) {
    return postInvitationRequest("api/v2/companion_invitations/resend.json", json::object(), nullptr,
                                 std::move(completion), std::move(failure), json::object());
}

std::shared_ptr<MNServiceTask> MNDataShareService::disableSharingOnCompletion(ReplyCompletion completion,
                                                                              Failure failure) {
    return postInvitationRequest(
        "api/v2/companion/disable.json", json::object(),
        [](const json&) {
            // The partner is forgotten before the mode goes back to standard, so the standard mode
            // does not begin with old partner details. This happens only once the server has
            // confirmed.
            MNAccountService::sharedService().setCompanionInfo(std::nullopt);
            MNApplicationConfiguration::setMode(MNApplicationModeStandard);
        },
        std::move(completion), std::move(failure), json::object());
}

// ---- Alerts ----------------------------------------------------------------------------------

std::string MNDataShareService::serverProblemMessage() {
    return Localized("There was a problem communicating with the server.  Please try again.") + "\n\n" +
           Localized("If the problem persists, please check the service status page.");
}

void MNDataShareService::showAlert(const std::string& title, const std::string& message, const std::string& button,
                                   int tag) {
    auto alert = std::make_shared<ui::AlertView>(title, message, observers_->alertDelegate(), button,
                                                 std::vector<std::string>{});
    // The tag has to be on the alert before it is shown, as alertViewDidDismiss() decides by the
    // tag alone what a dismissal starts.
    observers_->tagAlert(*alert, tag);
    alert->show();
}

// Chooses the alert by error code. Codes of one kind share a text, and the number in brackets
// still tells them apart: a failed download and a failed request for the latest copy read alike
// except for it.
void MNDataShareService::showCompanionAlertWithEror(const Error& error) {
    const long code = error.code;
    const std::string number = std::to_string(code);
    switch (code) {
    case CompanionErrorLatestRequestFailed:
    case CompanionErrorDownloadFailed:
        showAlert(Localized("Error"), Localized("There was a problem downloading shared data.") + " (" + number + ")",
                  Localized("OK"));
        return;
    case CompanionErrorCopyMissing:
    case CompanionErrorCopyInvalid:
    case CompanionErrorRestoreFailed:
        showAlert(Localized("Error"), Localized("There was a problem restoring shared data.") + " (" + number + ")",
                  Localized("OK"));
        return;
    case CompanionErrorCopyNotOpenable:
        // If the error names the record that stopped the copy, the alert is about that record;
        // otherwise the case falls through to the general sharing message. No told key is passed,
        // so nothing is remembered as told.
        if (const auto record = UncarriedRecordOfError(error)) {
            showUncarriedRecordAlert(*record, nullptr);
            return;
        }
        [[fallthrough]];
    case CompanionErrorUploadFailed:
        showAlert(Localized("Error"), Localized("There was a problem sharing your data.") + " (" + number + ")",
                  Localized("OK"));
        return;
    case CompanionErrorPartnerHasAccount: {
        // The address that sendInvitationWithInfo() put into the error; an error from elsewhere
        // may lack it, and the text then gets "".
        const json& email = mnjson::member(error.userInfo.json(), "email");
        showAlert(Localized("Error"),
                  formatted(Localized("%@ already has a Menolia account with their own data in it. They are therefore "
                                      "unable to view your shared data."),
                            {email.is_string() ? email.get<std::string>() : std::string()}),
                  Localized("OK"));
        return;
    }
    case CompanionErrorInvalidEmail: showAlert(Localized("Error"), Localized("Invalid Email"), Localized("OK")); return;
    // Codes without a text of their own put their number in the title above the general server
    // message.
    default: showAlert(Localized("Error") + " " + number, serverProblemMessage(), Localized("OK")); return;
    }
}

void MNDataShareService::showUncarriedRecordAlert(const UncarriedRecord& record, const char* toldKey) {
    // The callback goes through uploadData(), so a further attempt must again meet the conditions
    // of an automatic upload, a change count of at least 1 among them.
    ShowUncarriedRecordAlert(Localized("Error"),
                             Localized("There was a problem sharing your data.") + " (" +
                                 std::to_string(CompanionErrorCopyNotOpenable) + ")",
                             record, UncarriedDoor::PartnerCopy, [this] { uploadData(); }, toldKey);
}

void MNDataShareService::showTimeSkewedErrorAlert() {
    showAlert("",
              Localized("Your data could not be shared because your device's date is incorrect. Please go to your "
                        "device's Settings/General/Date&Time to correct your date and try again."),
              "OK");
}

namespace {
std::vector<std::string> companionNameAndEmail() {
    auto& account = MNAccountService::sharedService();
    // The order matters: name, then e-mail, to fit the "%@ (%@)" of the texts below. A missing
    // value becomes "", so both placeholders are always filled.
    return {account.companionName().value_or(""), account.companionEmail().value_or("")};
}
} // namespace

void MNDataShareService::showCompanionAccountDisabledAlert() {
    showAlert("",
              Localized(formatted("%@ (%@) has disabled data sharing. Your companion account to hers has therefore "
                                  "been deleted.",
                                  companionNameAndEmail())),
              Localized("OK"));
}

// More than a message: its tag makes the dismissal start the restore, so the person reads the
// reason before the data is replaced. The other companion alerts here pass no tag.
void MNDataShareService::showCompanionAccountDisabledRestoringAlert() {
    showAlert("",
              formatted("%@ (%@) has disabled data sharing. Your app data will be restored to how it was before you "
                        "signed into your companion account.",
                        companionNameAndEmail()),
              Localized("OK"), kRestoringAlertTag);
}

void MNDataShareService::showCompanionAccountRestoredDeletedAlert() {
    showAlert("",
              formatted("Your backup has been restored. Your companion account has been deleted because %@ (%@) is no "
                        "longer sharing their data with you. You may create your own new account from your app "
                        "settings.",
                        companionNameAndEmail()),
              Localized("OK"));
}

void MNDataShareService::showCompanionAccountEnglishOnlyAlert() {
    showAlert("", Localized("We currently support Companion Accounts for users of our English app only."),
              Localized("OK"));
}

void MNDataShareService::showCompanionDataBackedUpAlert() {
    showAlert("",
              Localized("Your data has been backed up. To restore your own data to your app, go to Settings and sign "
                        "out of your companion account."),
              Localized("OK"));
}

void MNDataShareService::showCompanionBackupFailedAlert() {
    showAlert("", Localized("Attempt to back up your app data has failed."), "OK");
}

void MNDataShareService::showCompanionBackupTimeSkewedAlert() {
    showAlert(Localized("Attempt to back up your app data has failed because your date/time is incorrect."), "", "OK");
}

void MNDataShareService::showCompanionRestoreDataFailedAlertWithError(const Error& error) {
    // Restore errors come first because they have a code of their own to show and do not depend on
    // the network. For the rest, a missing connection is reported before the error's own
    // description, being the plainer explanation.
    if (error.domain == RestoreErrorDomain) {
        showAlert("Restore Error",
                  "Attempt to restore your app data has failed. (" + std::to_string(error.code) + ")", "OK");
        return;
    }
    if (!IsInternetReachable()) {
        showAlert(Localized("Restore Error"), Localized("No internet connection."), Localized("OK"));
        return;
    }
    showAlert(Localized("Restore Error"),
              Localized(formatted("Attempt to restore your app data has failed. (%@)", {error.localizedDescription()})),
              Localized("OK"));
}

void MNDataShareService::alertViewDidDismiss(int tag, int) {
    // The button index is ignored, so the restore starts however the tagged alert is dismissed;
    // other tags do nothing.
    if (tag == kRestoringAlertTag) restoreDataAndDeleteCompanion();
}
