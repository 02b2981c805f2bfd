#pragma once
#include <cstdint>
#include <mutex>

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

// The client of the online account and owner of its login state. So far it keeps the last
// known status across launches; the account issue adds the log-in and the requests around it.
class MNAccountService {
public:
    static MNAccountService& sharedService();

    // The last status kept across launches (user default lastAccountStatus; 7 before any).
    std::uint64_t lastAccountStatus() const;
    // Stores the status in user defaults as well.
    void setLastAccountStatus(std::uint64_t status);

    MNAccountService(const MNAccountService&) = delete;
    MNAccountService& operator=(const MNAccountService&) = delete;

private:
    MNAccountService();
    mutable std::mutex mutex_;
};
