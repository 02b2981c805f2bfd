#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "online/MNUserInfo.h"

// Posted on every change of the account status but the return to 7 at stop; user info
// "accountStatus".
inline constexpr const char* MNAccountStatusChangedNotification = "MNAccountStatusChangedNotification";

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

    // The status of this run (7 until started and again after stop), and the signed-in user's
    // record (none while no account is signed in).
    std::uint64_t accountStatus() const;
    std::optional<MNUserInfo> currentUserInfo() const;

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
    std::uint64_t accountStatus_ = MNAccountStatusNotStarted;
    std::optional<MNUserInfo> currentUserInfo_;
    std::vector<std::uint8_t> deviceToken_;
};
