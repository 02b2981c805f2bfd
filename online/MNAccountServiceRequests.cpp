/*
 * Sends the account's web requests and turns their replies into account state, broadcasts and
 * callbacks. loginWithEmail hands its reply to one of four handlers, chosen by the status inside
 * the JSON; the handler updates the state, broadcasts it and then runs the caller's callback.
 * Log-out and account deletion clear that state again, while most other requests only report to
 * their callbacks. Registering this device for notifications relies on an active status and on the
 * user record that a log-in stored. Fields shared between threads are touched under mutex_, which
 * is released before broadcasts and callbacks.
 */
#include "online/MNAccountService.h"

#include <algorithm>
#include <cctype>

#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "online/AmazonClientManager.h"
#include "online/AmazonKeyChainWrapper.h"
#include "platform/analytics/Analytics.h"
#include "platform/device/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/Center.h"

using nlohmann::json;
using foundation::Error;

namespace {

MNWebService& web() { return MNWebService::sharedService(); }

// An empty callback is skipped, so callers may pass nullptr for an outcome they do not follow.
template <class F, class... A>
void call(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}

// The reply's status when it is sound: "response" an object whose "status" is an integer or a
// text of digits. A captive portal's page or a reply without one has none.
std::optional<std::int64_t> replyStatus(const json& reply) {
    const json& response = mnjson::member(reply, "response");
    if (!response.is_object()) return std::nullopt;
    const json& status = mnjson::member(response, "status");
    return status.is_string() ? mnjson::wholeNumber(status) : mnjson::integer(status);
}

// A missing status is a failure. 0 and 200 pass; 201 and above do not.
bool succeeded(const std::optional<std::int64_t>& status) { return status && *status < 201; }

// The failure of a reply that did not succeed: its status (500 when it has none), with the
// reply's "response" "error" object when asked for.
Error replyError(const json& reply, bool withErrorObject) {
    const auto status = replyStatus(reply);
    json info = json::object();
    if (status && withErrorObject) {
        const json& error = mnjson::member(mnjson::member(reply, "response"), "error");
        if (error.is_object()) info = error;
    }
    // A status of 422 with an "error" object gives code 422 carrying that object, if asked for; an
    // empty reply gives code 500 with an empty object.
    return Error(MNWebServiceErrorDomain, status ? static_cast<long>(*status) : 500, info);
}

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The type is checked first because get<std::string>() throws on a value that is not a string,
// such as null or a number.
std::optional<std::string> textOf(const json& value) {
    return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
}

// The log-out: the credential wipe on a worker first, then the request.
class PendingLogout : public MNCancellable {
public:
    // During the wipe there is no request yet, so the flag alone records the cancel and
    // logoutOnCompletion reads it afterwards. Once a request is set, the cancel is passed on to
    // it.
    void cancel() override {
        std::shared_ptr<MNServiceTask> inner;
        {
            foundation::MutexLock lock(mutex_);
            cancelled_ = true;
            inner = inner_;
        }
        // Called on a copy, outside the lock, so that nothing the cancel sets off runs while
        // mutex_ is held.
        if (inner) inner->cancel();
    }
    bool cancelled() const {
        foundation::MutexLock lock(mutex_);
        return cancelled_;
    }
    void setInner(std::shared_ptr<MNServiceTask> inner) {
        foundation::MutexLock lock(mutex_);
        inner_ = std::move(inner);
    }

private:
    mutable foundation::Mutex mutex_;
    bool cancelled_ GUARDED_BY(mutex_) = false;
    std::shared_ptr<MNServiceTask> inner_ GUARDED_BY(mutex_);
};

} // namespace

// Marks the account as logging in, then posts the credentials with the device's details. A reply
// runs at most one of the four callbacks: success for a status under 201, inactiveAccount for 403,
// invalidAccount for 401 and failure for the rest, including a request that brought no reply.
// Without a failure callback the error is kept for takeUnreportedLoginFailure.
std::shared_ptr<MNServiceTask> MNAccountService::loginWithEmail(const std::string& email, const std::string& password,
                                                                 UserCompletion success, Failure invalidAccount,
                                                                 std::function<void()> inactiveAccount,
                                                                 Failure failure) {
    analytics::AnalyticsClient::first().logEvent("login_user");
    {
        // An error left from an earlier attempt must not be taken for the result of this one.
        foundation::MutexLock lock(mutex_);
        unreportedLoginFailure_.reset();
    }
    setCurrentUserInfo(std::nullopt);
    // Set before the request goes out: while it holds, login() returns at once and starts no
    // second attempt.
    setAccountStatus(MNAccountStatusLoggingIn);
    broadcast({{"accountStatus", MNAccountStatusLoggingIn}});

    const MNParameters fields{{"email", email},
                              {"password", password},
                              {"device_id", DeviceVendorIdentifier()},
                              {"device_model", deviceModel()},
                              {"device_os", deviceOperatingSystem()}};
    return web().post(
        "sessions.json", fields, {},
        [this, email, password, success, invalidAccount, inactiveAccount, failure](const json& reply) {
            const auto status = replyStatus(reply);
            const json& response = mnjson::member(reply, "response");
            // A missing status fails this test and equals neither 403 nor 401, so such a reply
            // falls through to the last branch.
            if (succeeded(status)) {
                storeCredentials(email, password);
                auto& defaults = foundation::UserDefaults::standard();
                defaults.setBool(donePromptingOnlineBackupKey, true);
                defaults.synchronize();
                loginSucceeded(response, MNUserInfo::initWithDictionary(response),
                               MNCompanionInfo::initWithDictionary(mnjson::member(response, "companion_info")),
                               success);
            } else if (status == 403) {
                // An account awaiting activation has its credentials stored as well; a 401 stores
                // none.
                storeCredentials(email, password);
                loginInactive(response, inactiveAccount);
            } else if (status == 401) {
                loginInvalid(response, invalidAccount);
            } else {
                // Any other status, or no sound one, is a failed request: never left at 1.
                loginFailed(replyError(reply, false), failure);
            }
        },
        [this, failure](const Error& error) { loginFailed(error, failure); });
}

// Copies the reply into the service's state, then broadcasts, then settles the device
// registration, and calls success last. Listeners and the success callback therefore find the
// user, token, companion and application mode already in place.
void MNAccountService::loginSucceeded(const json& response, MNUserInfo user, MNCompanionInfo companion,
                                      const UserCompletion& success) {
    auto& defaults = foundation::UserDefaults::standard();
    // Read before setLastAccountStatus below overwrites it. The backup schedule is written only
    // when the account was logged out or awaiting activation, so a repeated log-in of an active
    // account leaves the setting alone.
    const auto last = lastAccountStatus();
    if (last == MNAccountStatusLoggedOut || last == MNAccountStatusWaitingForActivation) {
        defaults.setInteger(backupScheduleKey, 2);
        defaults.synchronize();
    }
    if (user.language.empty()) updateUserLanguage();
    setCurrentUserInfo(user);
    const auto token = textOf(mnjson::member(response, "token"));
    setLoginToken(token);
    const json& fitbit = mnjson::member(response, "fitbit_account_info");
    // Without a readable status this is 0, which takes the clearing branch below.
    const auto fitbitStatus = mnjson::integer(mnjson::member(fitbit, "status")).value_or(0);
    bool moderator = false;
    {
        foundation::MutexLock lock(mutex_);
        fitbitStatus_ = static_cast<std::int32_t>(fitbitStatus);
        if (fitbitStatus == 1) {
            fitbitAccessToken_ = textOf(mnjson::member(fitbit, "access_token")).value_or("");
            fitbitEnabledTypes_ = textOf(mnjson::member(fitbit, "enabled_types")).value_or("");
        } else {
            // Only the last log-in's token is held: a link that is gone takes it along.
            fitbitAccessToken_.clear();
            fitbitEnabledTypes_.clear();
        }
        accountStatus_ = MNAccountStatusActive;
    }
    setLastAccountStatus(MNAccountStatusActive);
    const json& canModerate = mnjson::member(response, "can_moderate");
    // The number 1 and JSON true both grant the right; a missing value leaves it false.
    moderator = mnjson::integer(canModerate) == 1 || canModerate == true;
    {
        foundation::MutexLock lock(mutex_);
        canModerate_ = moderator;
    }
    setCompanionInfo(companion);
    // With the companion disabled, the name and email set earlier stay as they are. Otherwise
    // empty text is turned into no value, which clears them.
    if (!user.companionDisabled) {
        setCompanionName(companion.name.empty() ? std::nullopt : std::optional<std::string>(companion.name));
        setCompanionEmail(companion.email.empty() ? std::nullopt : std::optional<std::string>(companion.email));
    }
    setCompanionMessagesUnreadCount(
        static_cast<long>(mnjson::integer(mnjson::member(response, "companion_messages_unread_count")).value_or(0)));
    // Companion status 2 gives companion mode, whatever the email. Status 0 gives sharing mode if
    // there is a companion email and standard mode if not; status 1 also stays standard.
    long mode = MNApplicationModeStandard;
    if (user.companionStatus == 2) mode = MNApplicationModeCompanion;
    else if (user.companionStatus == 0 && !companion.email.empty()) mode = MNApplicationModeSharing;
    MNApplicationConfiguration::setMode(mode);

    json info = {{"accountStatus", MNAccountStatusActive}, {"canModerate", moderator}};
    // The key is left out when the reply has no token text, so listeners must allow for its
    // absence.
    if (token) info["loginToken"] = *token;
    broadcast(std::move(info));
    // Must follow the change to active and the storing of the user: both calls read the status and
    // look for this device in the user's record.
    if (IsEnglishLocale()) registerRemoteDevice();
    else deregisterRemoteDevice();
    call(success, user);
}

// Handles a 403: the credentials were accepted but the account is not active yet. No user record
// is held in this state.
void MNAccountService::loginInactive(const json& response, const std::function<void()>& inactiveAccount) {
    const auto days = mnjson::integer(mnjson::member(response, "days_left_before_expiry")).value_or(0);
    {
        // All three fields change under one lock, so no reader holding it sees the waiting status
        // beside an old day count. A missing count becomes 0.
        foundation::MutexLock lock(mutex_);
        currentUserInfo_.reset();
        accountStatus_ = MNAccountStatusWaitingForActivation;
        daysLeftBeforeExpiry_ = static_cast<std::int32_t>(days);
    }
    setLastAccountStatus(MNAccountStatusWaitingForActivation);
    broadcast({{"accountStatus", MNAccountStatusWaitingForActivation}});
    call(inactiveAccount);
}

// Handles a 401, and its result depends on the status before this attempt. If that was logged out,
// it stays logged out; if it was active, it becomes an invalid account. If it was waiting for
// activation, it also becomes invalid and the earlier inactivity is noted.
void MNAccountService::loginInvalid(const json& response, const Failure& invalidAccount) {
    setCurrentUserInfo(std::nullopt);
    const auto last = lastAccountStatus();
    std::uint64_t status = MNAccountStatusLoggedOut;
    if (last != MNAccountStatusLoggedOut) {
        if (last == MNAccountStatusWaitingForActivation) setWasInactiveBeforeInvalid(true);
        status = MNAccountStatusInvalidAccount;
    }
    const auto message = textOf(mnjson::member(response, "error_message"));
    // The comparison ignores case: "Invalid Email" gives 0, as does a missing message, and any
    // other text gives 1. The same number is stored and passed to the callback as the error code.
    const std::uint64_t kind = !message || lowercased(*message) == "invalid email" ? 0 : 1;
    {
        foundation::MutexLock lock(mutex_);
        accountStatus_ = status;
        invalidAccountType_ = kind;
    }
    setLastAccountStatus(status);
    broadcast({{"accountStatus", status}});
    call(invalidAccount, Error(MNWebServiceErrorDomain, static_cast<long>(kind)));
}

// Serves both a request that failed and a reply with an unexpected status. Unlike the other
// handlers it does not set the last account status, so the next attempt still judges by the one
// from before the failure.
void MNAccountService::loginFailed(const Error& error, const Failure& failure) {
    {
        foundation::MutexLock lock(mutex_);
        currentUserInfo_.reset();
        accountStatus_ = MNAccountStatusLoginFailed;
        // Kept before the broadcast, so that a screen brought up to date by it finds the reason.
        if (!failure) unreportedLoginFailure_ = error;
    }
    broadcast({{"accountStatus", MNAccountStatusLoginFailed}});
    call(failure, error);
}

// The request does not exist until the wipe has ended, so the caller gets a task made here at
// once. Its context, the pending log-out, ties it to the request that follows.
std::shared_ptr<MNServiceTask> MNAccountService::logoutOnCompletion(Completion completion, Failure failure) {
    auto pending = std::make_shared<PendingLogout>();
    auto task = MNServiceTask::serviceTaskWithType(MNServiceTask::SessionTask);
    task->setContext(pending);
    // The wipe may wait for a renewal under the credentials' lock: never on the main loop.
    foundation::runInBackground(
        [] {
            AmazonClientManager::wipeAllCredentials();
            AmazonKeyChainWrapper::wipeKeyChain();
        },
        [this, pending, completion, failure] {
            // A cancel during the wipe ends the log-out here: no request is sent, the sign-out
            // below does not happen and neither callback runs.
            if (pending->cancelled()) return;
            // A refused or failed log-out still signs out here.
            auto signOut = [this] {
                clearAllAccountInfo();
                // "didLogout" tells a requested log-out from the other broadcasts of the
                // logged-out status, such as the one after an account deletion.
                broadcast({{"accountStatus", MNAccountStatusLoggedOut}, {"didLogout", true}});
                removeAccountInfoSavedInUserDefaults();
            };
            pending->setInner(web().get(
                "logout.json",
                [signOut, completion](const json&) {
                    signOut();
                    call(completion, nullptr);
                },
                [signOut, failure](const Error& error) {
                    // The local sign-out comes first here too, so by the time failure runs the
                    // account is already cleared on this device.
                    signOut();
                    call(failure, error);
                }));
        });
    return task;
}

// Unlike a log-out, a refused or failed deletion changes nothing locally: the account is cleared
// only once the reply reports success.
std::shared_ptr<MNServiceTask> MNAccountService::deleteAccountOnCompletion(Completion completion, Failure failure) {
    return web().deletePath(
        "users/remove.json",
        [this, completion, failure](const json& reply) {
            if (!succeeded(replyStatus(reply))) return call(failure, replyError(reply, true));
            clearAllAccountInfo();
            broadcast({{"accountStatus", MNAccountStatusLoggedOut}});
            removeAccountInfoSavedInUserDefaults();
            call(completion, nullptr);
        },
        failure);
}

// Creates the account with the profile fields added to the credentials, and logs in once the
// server has accepted it. The caller's completion reports the sign-up alone; the log-in that
// follows is seen through its broadcasts.
std::shared_ptr<MNServiceTask> MNAccountService::signupWithEmail(const std::string& email, const std::string& password,
                                                                  const json& otherInfo, Completion completion,
                                                                  Failure failure) {
    MNParameters fields{{"user[email]", email},
                        {"user[password]", password},
                        {"user[password_confirmation]", password},
                        {"user[device_id]", DeviceVendorIdentifier()},
                        {"user[device_model]", deviceModel()},
                        {"user[device_os]", deviceOperatingSystem()}};
    auto profile = _postParametersForUserInfo(otherInfo);
    // Either part of the profile may be absent: then no fields are added, and an empty file list
    // is sent.
    if (profile.parameters) fields.insert(fields.end(), profile.parameters->begin(), profile.parameters->end());
    return web().post(
        "users.json", fields, profile.files.value_or(std::vector<MNFileDescriptor>{}),
        [this, email, password, completion, failure](const json& reply) {
            if (!succeeded(replyStatus(reply))) return call(failure, replyError(reply, true));
            // Must precede the log-in below, because login() takes no arguments and reads the
            // stored pair.
            storeCredentials(email, password);
            auto& defaults = foundation::UserDefaults::standard();
            defaults.setBool(onlineBackupScheduleKey, false);
            defaults.setInteger(backupScheduleKey, 2);
            defaults.synchronize();
            call(completion, nullptr);
            // Handed to the main loop after completion has been called, so the caller hears of the
            // new account before the log-in is started from here.
            foundation::dispatchMain([this] { login(); });
        },
        failure);
}

std::shared_ptr<MNServiceTask> MNAccountService::resendActivationWithEmail(const std::string& email,
                                                                           Completion completion, Failure failure) {
    return web().post(
        "users/send_activation.json", {{"email", email}}, {},
        [completion, failure](const json& reply) {
            if (!succeeded(replyStatus(reply))) return call(failure, replyError(reply, true));
            call(completion, reply);
        },
        failure);
}

// Answers with a JSON boolean, true only for status 0: 200 or 404 gives false, still through
// completion. Only a reply without a sound status, or a failed request, goes to failure.
std::shared_ptr<MNServiceTask> MNAccountService::lookupEmail(const std::string& email, Completion completion,
                                                             Failure failure) {
    return web().post(
        "users/email_lookup.json", {{"email", email}}, {},
        [completion, failure](const json& reply) {
            const auto status = replyStatus(reply);
            if (!status) return call(failure, replyError(reply, false));
            call(completion, json(*status == 0));
        },
        failure);
}

std::shared_ptr<MNServiceTask> MNAccountService::changePassword(const std::string& password, Completion completion,
                                                                Failure failure) {
    return web().post(
        "users/change_password.json", {{"user[password]", password}}, {},
        [this, password, completion, failure](const json& reply) {
            if (!succeeded(replyStatus(reply))) return call(failure, replyError(reply, true));
            // Stored only after the server has accepted the change, so a refusal leaves the old
            // password in place for the next login().
            storePassword(password);
            call(completion, nullptr);
        },
        failure);
}

// The updated record goes to the completion only; the service's own current user is not replaced
// here. Absent parameters or files are sent as empty lists.
std::shared_ptr<MNServiceTask> MNAccountService::updateUserWithInfo(const json& info, UserCompletion completion,
                                                                    Failure failure) {
    auto profile = _postParametersForUserInfo(info);
    return web().put(
        "users/me.json", profile.parameters.value_or(MNParameters{}),
        profile.files.value_or(std::vector<MNFileDescriptor>{}),
        [completion, failure](const json& reply) {
            if (!succeeded(replyStatus(reply))) return call(failure, replyError(reply, false));
            call(completion, MNUserInfo::initWithDictionary(mnjson::member(reply, "response")));
        },
        failure);
}

std::shared_ptr<MNServiceTask> MNAccountService::updateUserSharedDataTypes(const std::string& types,
                                                                           UserCompletion completion,
                                                                           Failure failure) {
    return updateUserWithInfo({{"sharedDataTypes", types}}, std::move(completion), std::move(failure));
}

void MNAccountService::updateUserLanguage() {
    // Keeps the first two characters, so "en-US" is sent as "en".
    const std::string language = PreferredLanguage().substr(0, 2);
    // Nobody waits for the result, hence the empty callbacks; the task is held in a slot that
    // stop() empties.
    setUpdateTask(updateUserWithInfo({{"userLanguage", language}}, nullptr, nullptr));
}

// The callbacks go straight to the web service, so completion receives the whole reply without its
// status being checked here.
std::shared_ptr<MNServiceTask> MNAccountService::resetPasswordForEmail(const std::string& email, Completion completion,
                                                                       Failure failure) {
    return web().post("password_resets.json", {{"email", email}}, {}, completion, failure);
}

std::shared_ptr<MNServiceTask> MNAccountService::changeLoginForEmail(const std::string&, Completion completion,
                                                                     Failure failure) {
    return web().post("email_changes.json", {}, {}, completion, failure);
}

std::shared_ptr<MNServiceTask> MNAccountService::getEmailPreferencesOnCompletion(Completion completion,
                                                                                 Failure failure) {
    return web().get("api/v2/email_campaigns/preferences.json", completion, failure);
}

// The campaign is named by the path alone and the body is empty: 7 posts to
// "api/v2/email_campaigns/7/subscribe.json".
std::shared_ptr<MNServiceTask> MNAccountService::subscribeToEmailCampaignWithID(std::int64_t campaignID,
                                                                                Completion completion,
                                                                                Failure failure) {
    return web().post("api/v2/email_campaigns/" + std::to_string(campaignID) + "/subscribe.json", {}, {}, completion,
                      failure);
}

std::shared_ptr<MNServiceTask> MNAccountService::unsubscribeFromEmailCampaignWithID(std::int64_t campaignID,
                                                                                    Completion completion,
                                                                                    Failure failure) {
    return web().post("api/v2/email_campaigns/" + std::to_string(campaignID) + "/unsubscribe.json", {}, {},
                      completion, failure);
}

// Any reply that arrives counts as success, whatever its content, and completion gets a null
// value.
std::shared_ptr<MNServiceTask> MNAccountService::sendHeartBeatOnCompletion(Completion completion, Failure failure) {
    return web().post(
        "heartbeat", {}, {}, [completion](const json&) { call(completion, nullptr); }, failure);
}

// Safe to repeat in effect: nothing is posted when the user's record already holds this token for
// this app.
void MNAccountService::registerRemoteDevice() {
    if (IsEnglishLocale()) {
        auto& center = notifications::Center::shared();
        // Asks for alerts, badges and sounds only while no type is enabled. This comes before the
        // token check, so it happens even when there is no token to register yet.
        if (center.currentSettings().types == notifications::kTypeNone)
            center.registerSettings({notifications::kTypeAlert | notifications::kTypeBadge | notifications::kTypeSound});
    }
    const auto token = deviceToken();
    if (token.empty() || accountStatus() != MNAccountStatusActive) return;
    const std::string tokenText = hexDeviceTokenStringForToken(token);
    const std::string appId = device::ApplicationInfo::main().bundleIdentifier();
    const auto user = currentUserInfo();
    if (user && user->remoteDeviceIDWithToken(tokenText, appId)) return;
    const MNParameters fields{{"remote_device[token]", tokenText},
                              {"remote_device[operating_system]", "ios"},
                              {"remote_device[app_id]", appId},
                              {"remote_device[environment]", 0}};
    // A failed post is dropped silently. As nothing is added to the record then, a later call
    // posts again.
    setRegisterDeviceTask(web().post(
        "api/v2/remote_devices.json", fields, {},
        [this](const json& reply) {
            // Kept in the record, so that the next call finds the registration.
            if (!mnjson::member(reply, "remote_device").is_object()) return;
            foundation::MutexLock lock(mutex_);
            // The user may have been cleared while the request was under way, so the record is
            // checked again under the lock.
            if (currentUserInfo_) currentUserInfo_->remoteDevices.push_back(reply);
        },
        [](const Error&) {}));
}

// Sends a deletion only for an active account whose record holds this device. In the other cases
// it returns no task and runs the callback before returning, so callers must allow for both.
std::shared_ptr<MNServiceTask> MNAccountService::deregisterRemoteDeviceOnCompletion(Completion completion,
                                                                                    OptionalFailure failure) {
    const auto token = deviceToken();
    if (token.empty()) {
        call(completion, nullptr);
        return nullptr;
    }
    switch (accountStatus()) {
    case MNAccountStatusActive: {
        const auto user = currentUserInfo();
        // Only a whole-number id goes into the path: any other is no registration.
        const auto id = user ? user->remoteDeviceIDWithToken(hexDeviceTokenStringForToken(token),
                                                             device::ApplicationInfo::main().bundleIdentifier())
                             : std::nullopt;
        if (!id) {
            call(completion, nullptr);
            return nullptr;
        }
        return web().deletePath("api/v2/remote_devices/" + *id + ".json", completion,
                                [failure](const Error& error) { call(failure, error); });
    }
    // These states hold no active account to remove the device from, so the call counts as done.
    case MNAccountStatusWaitingForActivation:
    case MNAccountStatusInvalidAccount:
        call(completion, nullptr);
        return nullptr;
    // Covers the remaining states, such as logging in or logged out. No request was made, so
    // failure receives no error.
    default:
        call(failure, std::nullopt);
        return nullptr;
    }
}

void MNAccountService::deregisterRemoteDevice() {
    // Shares its slot with registerRemoteDevice, so the slot holds the latest of the two. It
    // becomes null when there was nothing to send.
    setRegisterDeviceTask(deregisterRemoteDeviceOnCompletion(nullptr, nullptr));
}
