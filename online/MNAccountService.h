#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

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

// ---- Declared ahead for the community page screens; the account service posts it. ----
// Every account status change, with the new status under "accountStatus" in the user info.
inline constexpr const char* MNAccountStatusChangedNotification = "MNAccountStatusChangedNotification";
// ----

// The client of the online account and owner of its login state. So far it keeps the last
// known status across launches; the account issue adds the log-in and the requests around it.
class MNAccountService {
public:
    static MNAccountService& sharedService();

    // The last status kept across launches (user default lastAccountStatus; 7 before any).
    std::uint64_t lastAccountStatus() const;
    // Stores the status in user defaults as well.
    void setLastAccountStatus(std::uint64_t status);

    // Life cycle (MNAccountServiceLife.cpp): a second start without stop does nothing.
    void start();
    void stop();
    bool started() const;

    // Push registration: the token the platform gave, and the registration of this device
    // (so far it asks for the user's permission under an English locale).
    void setDeviceToken(std::vector<std::uint8_t> token);
    std::vector<std::uint8_t> deviceToken() const;
    void registerRemoteDevice();

    MNAccountService(const MNAccountService&) = delete;
    MNAccountService& operator=(const MNAccountService&) = delete;

private:
    MNAccountService();
    mutable std::mutex mutex_;
    bool started_ = false;
    std::vector<std::uint8_t> deviceToken_;
};
