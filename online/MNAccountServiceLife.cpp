/*
 * Starts and stops the account service and logs in with the stored credentials. start() settles on
 * logged out, offline or a log-in, and login() passes the stored pair to loginWithEmail without
 * callbacks, so the outcome shows in broadcasts and in state guarded by mutex_.
 */
#include "online/MNAccountService.h"

#include <utility>

#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"

void MNAccountService::start() {
    {
        // Checked and set under one lock, so that two concurrent calls cannot both go on. The lock
        // ends before login(), whose path takes mutex_ again.
        foundation::MutexLock lock(mutex_);
        if (started_) return;
        started_ = true;
    }
    if (storedEmail().empty() || storedPassword().empty()) {
        setAccountStatus(MNAccountStatusLoggedOut);
        setLastAccountStatus(MNAccountStatusLoggedOut);
        broadcast({{"accountStatus", MNAccountStatusLoggedOut}});
        return;
    }
    if (!IsInternetReachable()) {
        setAccountStatus(MNAccountStatusOfflineAtStart);
        broadcast({{"accountStatus", MNAccountStatusOfflineAtStart}});
        return;
    }
    // Other locales have no account features, unless a partner link needs the account.
    if (IsEnglishLocale() || MNApplicationConfiguration::isCompanionMode() ||
        MNApplicationConfiguration::isDataSharingToPartner())
        login();
}

void MNAccountService::stop() {
    setLoginTask(nullptr);
    setUpdateTask(nullptr);
    setRegisterDeviceTask(nullptr);
    foundation::MutexLock lock(mutex_);
    accountStatus_ = MNAccountStatusNotStarted;
    started_ = false;
    accountStatus_ = MNAccountStatusNotStarted;
}

bool MNAccountService::started() const {
    foundation::MutexLock lock(mutex_);
    return started_;
}

void MNAccountService::login() {
    if (accountStatus() == MNAccountStatusLoggingIn) return;
    const std::string email = storedEmail(), password = storedPassword();
    if (email.empty() || password.empty()) {
        setAccountStatus(MNAccountStatusLoggedOut);
        setLastAccountStatus(MNAccountStatusLoggedOut);
        broadcast({{"accountStatus", MNAccountStatusLoggedOut}});
        return;
    }
    setLoginTask(loginWithEmail(email, password, nullptr, nullptr, nullptr, nullptr));
}

// login() gives no failure callback, so loginFailed keeps the error for this call. Taking it
// empties the field: a second call returns nothing until another such log-in fails.
std::optional<foundation::Error> MNAccountService::takeUnreportedLoginFailure() {
    foundation::MutexLock lock(mutex_);
    return std::exchange(unreportedLoginFailure_, std::nullopt);
}
