#pragma once
#include <memory>
#include <optional>

#include "model/MNModelChangeDelegate.h"
#include "model/Period.h"
#include "platform/foundation/Date.h"

// Fans a change of a period event out to the services that follow the data, and tells the
// screens and reminders which parts of the cycle moved. Before a change it keeps the current
// start and the predicted next period, so that after it it can tell what moved.
class MNPeriodChangeDelegate : public MNModelChangeDelegate,
                               public std::enable_shared_from_this<MNPeriodChangeDelegate> {
public:
    using MNModelChangeDelegate::didRemove;
    using MNModelChangeDelegate::didSave;
    using MNModelChangeDelegate::willRemove;
    using MNModelChangeDelegate::willSave;
    using MNModelChangeDelegate::keepWith;

    // The TTC computation the change asks for, kept with it.
    bool keepWith(const Period& period, Database& db) override;
    void willSave(const Period& period) override;
    void didSave(const Period& period) override;
    void willRemove(const Period& period) override;
    void didRemove(const Period& period) override;

    void notifyCycleChanged();
    void notifyIfCurrentCycleChanged();
    void notifyIfNextCycleChanged();
    void notifyManualOvulationChanged();
    void updateOvulationsForPeriod(const Period& period);

    const std::optional<Period>& currentPeriod() const { return currentPeriod_; }
    void setCurrentPeriod(std::optional<Period> period) { currentPeriod_ = std::move(period); }
    const foundation::OptionalDate& nextPeriodDate() const { return nextPeriodDate_; }
    void setNextPeriodDate(foundation::OptionalDate date) { nextPeriodDate_ = date; }

private:
    void takeSnapshot();
    void periodChanged(const Period& period);
    void postOnMain(const char* name);

    std::optional<Period> currentPeriod_;
    foundation::OptionalDate nextPeriodDate_;
};
