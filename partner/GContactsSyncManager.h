#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Object.h"

class GContactsSyncManager;

// Told on the main loop how a push ended.
class GContactsSyncManagerDelegate : public virtual ui::Object {
public:
    virtual void syncManagerDidPush(GContactsSyncManager&) {}
    virtual void syncManagerDidFailToPush(GContactsSyncManager&, const foundation::Error&) {}
};

// The older contacts-based partner sync: the manager the application delegate keeps for the
// process, with the account of the contacts service. So far a push records what it was given
// and ends as a test steers it; the partner issues send the requests.
class GContactsSyncManager {
public:
    GContactsSyncManager() = default;

    // The account of the contacts data service used by the next request (kept in memory only).
    void setUsername(const std::string& username) { username_ = username; }
    void setPassword(const std::string& password) { password_ = password; }
    const std::string& username() const { return username_; }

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
    // Reports to the delegate on the main loop; a later push or a new delegate replaces it.
    void pushSyncData(std::vector<foundation::Date> periodStarts, std::vector<foundation::Date> pregnancies,
                      bool pregnancyEnabled, std::int64_t periodLength, std::int64_t cycleLength,
                      std::int64_t ovulationDay, ui::Weak<GContactsSyncManagerDelegate> delegate);
    GContactsSyncManagerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<GContactsSyncManagerDelegate> delegate) { delegate_ = delegate; }

    // Tests: every push so far, and how the next ones end (held: until finishHeldPush).
    enum class Outcome { Succeed, Fail, Hold };
    const std::vector<Push>& pushes() const { return pushes_; }
    void setOutcomeForTesting(Outcome outcome) { outcome_ = outcome; }
    void finishHeldPush(bool success);

private:
    void report(bool success);

    std::string username_;
    std::string password_;
    ui::Weak<GContactsSyncManagerDelegate> delegate_;
    std::vector<Push> pushes_;
    Outcome outcome_ = Outcome::Succeed;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
