#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/MNCompanionInfo.h"
#include "online/MNServiceTask.h"
#include "online/MNUserInfo.h"
#include "online/MNWebService.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Mutex.h"

// Posted on the main loop, object the service, on every change of the account status but the
// return to 7 at stop and the reset of clearAllAccountInfo. User info: "accountStatus"; after
// a log-in also "canModerate" and, when the reply held one, "loginToken"; after a log-out
// "didLogout".
inline constexpr const char* MNAccountStatusChangedNotification = "MNAccountStatusChangedNotification";

// User defaults of the account. The password and the login token are keychain items under
// these names; a value an older version left in the defaults moves there on first read.
inline constexpr const char* onlineBackupEmailKey = "onlineBackupEmailKey";
inline constexpr const char* onlineBackupPasswordKey = "onlineBackupPasswordKey";
inline constexpr const char* onlineBackupTokenKey = "onlineBackupTokenKey";
inline constexpr const char* onlineLastBackupDateKey = "onlineLastBackupDateKey";
inline constexpr const char* onlineBackupScheduleKey = "onlineBackupScheduleKey";
inline constexpr const char* donePromptingOnlineBackupKey = "donePromptingOnlineBackupKey";
inline constexpr const char* wasInactiveBeforeInvalidKey = "wasInactiveBeforeInvalid";
inline constexpr const char* companionNameKey = "companionName";
inline constexpr const char* companionEmailKey = "companionEmail";
inline constexpr const char* companionMessagesUnreadCountKey = "companionMessagesUnreadCount";

// The state of the online account.
enum MNAccountStatus : std::uint64_t {
    MNAccountStatusLoggedOut = 0,
    MNAccountStatusLoggingIn = 1,
    MNAccountStatusActive = 2,
    MNAccountStatusWaitingForActivation = 3,
    MNAccountStatusInvalidAccount = 4,
    MNAccountStatusLoginFailed = 5,
    MNAccountStatusOfflineAtStart = 6,
    MNAccountStatusNotStarted = 7,
};

// Form fields and file parts of a profile change; each is absent when empty.
struct MNProfileFields {
    std::optional<MNParameters> parameters;
    std::optional<std::vector<MNFileDescriptor>> files;
};

// The client of the online account and the single owner of its login state. It lives on the
// main loop, where the web-service layer calls back; the two statuses may be read from any
// thread. Nothing of it is logged.
//
// Replies carry {"response": {"status": ...}}. A reply counts as a success only when "response"
// is an object whose "status" is an integer (or a text of digits) below 201; a missing or
// malformed status is a failure (500), never a success.
class MNAccountService {
public:
    using Completion = std::function<void(const nlohmann::json& result)>; // null where the table says nil
    using Failure = MNWebService::Failure;
    // A failure that may come without an error (null).
    using OptionalFailure = std::function<void(const std::optional<foundation::Error>& error)>;
    using UserCompletion = std::function<void(const MNUserInfo& user)>;

    static MNAccountService& sharedService();

    // Statuses, under the service's lock.
    std::uint64_t accountStatus() const;
    // Tests: the status as a log-in would leave it (nothing is posted).
    void setAccountStatusForTesting(std::uint64_t status) { setAccountStatus(status); }
    // The last status kept across launches (user default lastAccountStatus; 7 before any).
    std::uint64_t lastAccountStatus() const;
    void setLastAccountStatus(std::uint64_t status);

    // What the last log-in told.
    std::optional<MNUserInfo> currentUserInfo() const;
    void setCurrentUserInfo(std::optional<MNUserInfo> user);
    std::optional<MNCompanionInfo> companionInfo() const;
    void setCompanionInfo(std::optional<MNCompanionInfo> info);
    std::optional<std::string> loginToken() const; // keychain item; none removes it
    void setLoginToken(const std::optional<std::string>& token);
    std::optional<std::string> companionName() const;
    void setCompanionName(const std::optional<std::string>& name);
    std::optional<std::string> companionEmail() const;
    void setCompanionEmail(const std::optional<std::string>& email);
    long companionMessagesUnreadCount() const;
    void setCompanionMessagesUnreadCount(long count);
    bool wasInactiveBeforeInvalid() const;
    void setWasInactiveBeforeInvalid(bool inactive);
    // 0 the e-mail has no account, 1 another refusal.
    std::uint64_t invalidAccountType() const;
    std::int32_t daysLeftBeforeExpiry() const;
    std::int32_t fitbitStatus() const;
    std::string fitbitAccessToken() const;
    std::string fitbitEnabledTypes() const;
    bool canModerate() const;

    // Running requests; setting one cancels the one it replaces.
    std::shared_ptr<MNServiceTask> loginTask() const;
    void setLoginTask(std::shared_ptr<MNServiceTask> task);
    std::shared_ptr<MNServiceTask> updateTask() const;
    void setUpdateTask(std::shared_ptr<MNServiceTask> task);
    std::shared_ptr<MNServiceTask> registerDeviceTask() const;
    void setRegisterDeviceTask(std::shared_ptr<MNServiceTask> task);

    // Life cycle: a second start without stop does nothing; stop cancels the three requests
    // and returns to 7 without a broadcast.
    void start();
    void stop();
    bool started() const;
    // Logs in with the stored credentials unless a log-in runs.
    void login();
    // The error of the last log-in that failed with no caller to tell (the automatic one), once:
    // a screen that shows the reason takes it. A new log-in forgets it.
    std::optional<foundation::Error> takeUnreportedLoginFailure();
    // Forgets the signed-in state in memory; posts nothing.
    void clearAllAccountInfo();
    // Removes the stored e-mail, password, token and last backup date; mode 0.
    void removeAccountInfoSavedInUserDefaults();

    // Every log-in ends in exactly one of the four blocks, on the main loop.
    std::shared_ptr<MNServiceTask> loginWithEmail(const std::string& email, const std::string& password,
                                                  UserCompletion success, Failure invalidAccount,
                                                  std::function<void()> inactiveAccount, Failure failure);
    std::shared_ptr<MNServiceTask> logoutOnCompletion(Completion completion, Failure failure);
    std::shared_ptr<MNServiceTask> deleteAccountOnCompletion(Completion completion, Failure failure);
    // otherInfo: profile info as for updateUserWithInfo.
    std::shared_ptr<MNServiceTask> signupWithEmail(const std::string& email, const std::string& password,
                                                   const nlohmann::json& otherInfo, Completion completion,
                                                   Failure failure);
    std::shared_ptr<MNServiceTask> resendActivationWithEmail(const std::string& email, Completion completion,
                                                             Failure failure);
    // Completion: true when the reply's status is 0.
    std::shared_ptr<MNServiceTask> lookupEmail(const std::string& email, Completion completion, Failure failure);
    std::shared_ptr<MNServiceTask> changePassword(const std::string& password, Completion completion, Failure failure);
    // info: profile keys ("firstName", ..., "photoData" as text or binary bytes). The result is
    // a new record; currentUserInfo stays as it was.
    std::shared_ptr<MNServiceTask> updateUserWithInfo(const nlohmann::json& info, UserCompletion completion,
                                                      Failure failure);
    std::shared_ptr<MNServiceTask> updateUserSharedDataTypes(const std::string& types, UserCompletion completion,
                                                             Failure failure);
    // The first preferred language's first two letters; the request becomes updateTask.
    void updateUserLanguage();
    std::shared_ptr<MNServiceTask> resetPasswordForEmail(const std::string& email, Completion completion,
                                                         Failure failure);
    // The server mails the account's own address; `email` is not sent.
    std::shared_ptr<MNServiceTask> changeLoginForEmail(const std::string& email, Completion completion,
                                                       Failure failure);
    std::shared_ptr<MNServiceTask> getEmailPreferencesOnCompletion(Completion completion, Failure failure);
    std::shared_ptr<MNServiceTask> subscribeToEmailCampaignWithID(std::int64_t campaignID, Completion completion,
                                                                  Failure failure);
    std::shared_ptr<MNServiceTask> unsubscribeFromEmailCampaignWithID(std::int64_t campaignID,
                                                                      Completion completion, Failure failure);
    std::shared_ptr<MNServiceTask> sendHeartBeatOnCompletion(Completion completion, Failure failure);

    // Push registration of this device.
    void setDeviceToken(std::vector<std::uint8_t> token);
    std::vector<std::uint8_t> deviceToken() const;
    void registerRemoteDevice();
    std::shared_ptr<MNServiceTask> deregisterRemoteDeviceOnCompletion(Completion completion, OptionalFailure failure);
    void deregisterRemoteDevice();
    static std::string hexDeviceTokenStringForToken(const std::vector<std::uint8_t>& token);

    // The form fields of a profile info dictionary, in the order the server documents them.
    static MNProfileFields _postParametersForUserInfo(const nlohmann::json& info);
    // The device fields of log-in and sign-up.
    static std::string deviceModel();
    static std::string deviceOperatingSystem();

    // The stored credentials ("" when absent).
    std::string storedEmail() const;
    std::string storedPassword() const;

    MNAccountService(const MNAccountService&) = delete;
    MNAccountService& operator=(const MNAccountService&) = delete;

private:
    MNAccountService();
    void setAccountStatus(std::uint64_t status);
    void broadcast(nlohmann::json userInfo);
    void storeCredentials(const std::string& email, const std::string& password);
    void storePassword(const std::string& password);
    void loginSucceeded(const nlohmann::json& response, MNUserInfo user, MNCompanionInfo companion,
                        const UserCompletion& success);
    void loginInactive(const nlohmann::json& response, const std::function<void()>& inactiveAccount);
    void loginInvalid(const nlohmann::json& response, const Failure& invalidAccount);
    void loginFailed(const foundation::Error& error, const Failure& failure);

    // Guards every field below; also orders the reads and writes of the last status kept in
    // the user defaults.
    mutable foundation::Mutex mutex_;
    bool started_ GUARDED_BY(mutex_) = false;
    std::uint64_t accountStatus_ GUARDED_BY(mutex_) = MNAccountStatusNotStarted;
    std::optional<MNUserInfo> currentUserInfo_ GUARDED_BY(mutex_);
    std::optional<MNCompanionInfo> companionInfo_ GUARDED_BY(mutex_);
    std::uint64_t invalidAccountType_ GUARDED_BY(mutex_) = 0;
    std::int32_t daysLeftBeforeExpiry_ GUARDED_BY(mutex_) = 0;
    std::int32_t fitbitStatus_ GUARDED_BY(mutex_) = 0;
    std::string fitbitAccessToken_ GUARDED_BY(mutex_);
    std::string fitbitEnabledTypes_ GUARDED_BY(mutex_);
    bool canModerate_ GUARDED_BY(mutex_) = false;
    std::optional<foundation::Error> unreportedLoginFailure_ GUARDED_BY(mutex_);
    std::vector<std::uint8_t> deviceToken_ GUARDED_BY(mutex_);
    std::shared_ptr<MNServiceTask> loginTask_ GUARDED_BY(mutex_), updateTask_ GUARDED_BY(mutex_),
        registerDeviceTask_ GUARDED_BY(mutex_);
};
