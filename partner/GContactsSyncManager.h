#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "partner/GContactsClient.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Object.h"

class GContactsSyncManager;

// Told on the main loop, once per request, how it ended. Each request kind has its pair.
class GContactsSyncManagerDelegate : public virtual ui::Object {
public:
    virtual void syncManagerDidPush(GContactsSyncManager&) {}
    virtual void syncManagerDidFailToPush(GContactsSyncManager&, const foundation::Error&) {}
    virtual void syncManagerDidFinishVerification(GContactsSyncManager&) {}
    virtual void syncManagerDidFailToVerify(GContactsSyncManager&, const foundation::Error&) {}
    // The pull dictionary: "PeriodStartValuesKey" and "PregnancyValuesKey" (arrays of the
    // values' texts, seconds since 1970, or null), "PregnancyEnabledKey", "PeriodLengthKey",
    // "DefaultCycleKey", "DefaultOvulationKey" as the contact's value format holds them.
    virtual void syncManagerDidPull(GContactsSyncManager&, const nlohmann::json& /*values*/) {}
    virtual void syncManagerDidFailToPull(GContactsSyncManager&, const foundation::Error&) {}
};

inline constexpr const char* GContactsSyncGroupTitle = "Menolia Sync Group";
inline constexpr const char* GContactsSyncContactTitle = "Menolia Sync";
inline constexpr const char* GContactsSyncOrganization = "Do not edit/delete, used to sync to Menolia";
inline constexpr const char* GContactsSyncData = "Menolia Sync Data";
inline constexpr const char* GContactsSyncData2 = "Menolia Sync Data 2";
inline constexpr const char* GContactsSyncData3 = "Menolia Sync Data 3";

// The older contacts-based partner sync: verifies a login, pushes the period data into the
// sync contact of the user's contacts and pulls it back. One request at a time: a new one
// replaces the one before, whose late replies are dropped.
class GContactsSyncManager {
public:
    GContactsSyncManager() = default;
    GContactsSyncManager(const GContactsSyncManager&) = delete;
    GContactsSyncManager& operator=(const GContactsSyncManager&) = delete;

    // The account of the contacts data service used by the next request (kept in memory only).
    void setUsername(const std::string& username) { username_ = username; }
    void setPassword(const std::string& password) { password_ = password; }
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }

    // The group query alone: the login works.
    void verifyCredentials(ui::Weak<GContactsSyncManagerDelegate> delegate);
    void pullSyncData(ui::Weak<GContactsSyncManagerDelegate> delegate);

    struct Push {
        std::vector<foundation::Date> periodStarts;
        std::vector<foundation::Date> pregnancies;
        bool pregnancyEnabled = false;
        std::int64_t periodLength = 0; // stored values: length - 1
        std::int64_t cycleLength = 0;  // length - 1
        std::int64_t ovulationDay = 0; // ovulation-table index
        std::string username;
        std::string password;
    };
    // Writes the values into the sync contact (creating the group and the contact when missing).
    void pushSyncData(std::vector<foundation::Date> periodStarts, std::vector<foundation::Date> pregnancies,
                      bool pregnancyEnabled, std::int64_t periodLength, std::int64_t cycleLength,
                      std::int64_t ovulationDay, ui::Weak<GContactsSyncManagerDelegate> delegate);
    // Marks a sync under way and pushes this device's period starts, pregnancies and settings,
    // signed in with the contacts account's keychain item.
    void pushRecordsOfThisDevice(ui::Weak<GContactsSyncManagerDelegate> delegate);
    GContactsSyncManagerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<GContactsSyncManagerDelegate> delegate) { delegate_ = delegate; }

    // A screen's sync through this manager is under way: other screens start none meanwhile.
    bool isSyncing() const { return syncing_; }
    void setSyncing(bool on) { syncing_ = on; }

    bool isPushing() const { return kind_ == Kind::Push; }
    bool isPulling() const { return kind_ == Kind::Pull; }
    const std::optional<GContactsFeed>& groupFeed() const { return groupFeed_; }
    const std::optional<GContactsFeed>& contactFeed() const { return contactFeed_; }

    // The three value texts of a push, in the C locale whatever the process's.
    static std::string syncDataValue(const Push& push);
    static std::string syncData2Value(const Push& push);
    static std::string syncData3Value(const Push& push);
    // What a pull makes of the contact (none: missing).
    static nlohmann::json pullValues(const GContactsEntry* contact);

    // Tests: every push so far; steered, the pushes send nothing and end as told (held: until
    // finishHeldPush). Unsteered (the default) they go to the service.
    enum class Outcome { Service, Succeed, Fail, Hold };
    const std::vector<Push>& pushes() const { return pushes_; }
    void setOutcomeForTesting(Outcome outcome) { outcome_ = outcome; }
    void finishHeldPush(bool success);

private:
    enum class Kind { Verify, Pull, Push };
    void begin(Kind kind, ui::Weak<GContactsSyncManagerDelegate> delegate);
    void groupStep();
    void createGroup();
    void contactStep(const GContactsEntry& group);
    void writeContact(const GContactsEntry* existing, const GContactsEntry& group);
    void fail(const foundation::Error& error);
    void finish(const nlohmann::json& values = nullptr);
    void report(bool success);
    // A reply of the current request, on a manager still alive; later replies of a replaced
    // request are dropped.
    template <class F>
    auto guarded(F f);

    std::string username_;
    std::string password_;
    ui::Weak<GContactsSyncManagerDelegate> delegate_;
    Kind kind_ = Kind::Verify;
    std::uint64_t request_ = 0;
    Push values_;
    bool groupCreated_ = false;
    bool syncing_ = false;
    int writes_ = 0;
    std::optional<GContactsFeed> groupFeed_;
    std::optional<GContactsFeed> contactFeed_;
    std::vector<Push> pushes_;
    Outcome outcome_ = Outcome::Service;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What holds the contacts sync of the running application: its delegate, which makes the manager
// at launch. Screens reach it through `current()`, as they reach the application through
// AppServices, so that nothing below the partner's code names the manager.
class GContactsSyncHolder {
public:
    // The application's delegate; none before it started.
    static GContactsSyncHolder* current();

    virtual ~GContactsSyncHolder() = default;
    // None before launch.
    virtual const std::shared_ptr<GContactsSyncManager>& contactManager() const = 0;
};
