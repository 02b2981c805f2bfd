#include "partner/GContactsSyncManager.h"

#include "platform/foundation/RunLoop.h"

void GContactsSyncManager::pushSyncData(std::vector<foundation::Date> periodStarts,
                                        std::vector<foundation::Date> pregnancies, bool pregnancyEnabled,
                                        std::int64_t periodLength, std::int64_t cycleLength,
                                        std::int64_t ovulationDay, ui::Weak<GContactsSyncManagerDelegate> delegate) {
    delegate_ = delegate;
    pushes_.push_back({std::move(periodStarts), std::move(pregnancies), pregnancyEnabled, periodLength, cycleLength,
                       ovulationDay, username_, password_});
    if (outcome_ == Outcome::Hold) return;
    const bool success = outcome_ == Outcome::Succeed;
    // A manager gone before the report reports nothing.
    std::weak_ptr<bool> alive = alive_;
    foundation::dispatchAfter(0, [this, alive, success] {
        if (alive.lock()) report(success);
    });
}

void GContactsSyncManager::finishHeldPush(bool success) {
    // A manager gone before the report reports nothing.
    std::weak_ptr<bool> alive = alive_;
    foundation::dispatchAfter(0, [this, alive, success] {
        if (alive.lock()) report(success);
    });
}

void GContactsSyncManager::report(bool success) {
    auto* delegate = delegate_.get();
    if (!delegate) return;
    if (success) delegate->syncManagerDidPush(*this);
    else delegate->syncManagerDidFailToPush(*this, foundation::Error::withDescription("GContactsSyncErrorDomain", 1, "The push failed."));
}
