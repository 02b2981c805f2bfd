/*
 * Carries one change of a period event from the store to the services and notifications that
 * depend on it. The will-calls record the current start and predicted next period, and the
 * did-calls pass the change on and compare the store with that record. A will-call must therefore
 * come before its did-call, or the comparison runs against stale values.
 */
#include "shell/MNPeriodChangeDelegate.h"

#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "health/MNHealthKitIntegrationService.h"
#include "health/MNWatchAppConnection.h"
#include "model/MNModelNotifications.h"
#include "model/MNOvulation.h"
#include "online/MNDataShareService.h"

bool MNPeriodChangeDelegate::keepWith(const Period& period, Database& db) {
    // With no active updater there is no computation to keep, which counts as success.
    if (!MNTtcService::sharedService().activeUpdater()) return true;
    return MNOvulation::keepAsked(db, MNTtcUpdater::cyclesAskedFor(period));
}

void MNPeriodChangeDelegate::willSave(const Period&) { takeSnapshot(); }

void MNPeriodChangeDelegate::willRemove(const Period&) { takeSnapshot(); }

void MNPeriodChangeDelegate::didSave(const Period& period) { periodChanged(period); }

void MNPeriodChangeDelegate::didRemove(const Period& period) { periodChanged(period); }

// Both values are read while the store still holds the state before the change.
void MNPeriodChangeDelegate::takeSnapshot() {
    currentPeriod_ = Period::currentPeriod();
    nextPeriodDate_ = Period::nextPeriodDate();
}

// Saves and removals share this path. The general cycle notification goes out for every change,
// the current and next cycle ones only when their comparisons ask for it.
void MNPeriodChangeDelegate::periodChanged(const Period& period) {
    MNDataShareService::sharedService().dataHasChanged();
    updateOvulationsForPeriod(period);
    notifyIfCurrentCycleChanged();
    notifyIfNextCycleChanged();
    notifyCycleChanged();
    switch (period.type()) {
    case Period::Ovulation:
        notifyManualOvulationChanged();
        break;
    case Period::PeriodStart:
        MNHealthKitIntegrationService::sharedService().shareMenstruation(period);
        break;
    case Period::PeriodEnd:
        // The export is made per cycle: an end goes out with the start it belongs to.
        if (auto start = Period::startPeriodBeforeOrOnYYYYMMDD(period.yyyymmdd())) {
            MNHealthKitIntegrationService::sharedService().shareMenstruation(*start);
        }
        break;
    default:
        break;
    }
    MNWatchAppConnection::sharedConnection().sendCountdownUpdate();
}

void MNPeriodChangeDelegate::updateOvulationsForPeriod(const Period& period) {
    if (auto updater = MNTtcService::sharedService().activeUpdater()) updater->updateOvulationsForPeriod(period);
}

void MNPeriodChangeDelegate::notifyIfCurrentCycleChanged() {
    // Starts are compared by day, with 0 standing for no start, so gaining or losing the current
    // period also counts as a change.
    auto dayOf = [](const std::optional<Period>& start) -> DayKey { return start ? start->yyyymmdd() : 0; };
    if (dayOf(Period::currentPeriod()) != dayOf(currentPeriod_)) postOnMain(MNCurrentCycleChangedNotification);
}

void MNPeriodChangeDelegate::notifyIfNextCycleChanged() {
    foundation::OptionalDate now = Period::nextPeriodDate();
    // A missing prediction always counts as a change, also when there was none before.
    if (!now || !nextPeriodDate_ || *now != *nextPeriodDate_) postOnMain(MNNextCycleChangedNotification);
}

void MNPeriodChangeDelegate::notifyCycleChanged() { postOnMain(MNCycleChangedNotification); }

void MNPeriodChangeDelegate::notifyManualOvulationChanged() { postOnMain(MNManualOvulationChangedNotification); }

void MNPeriodChangeDelegate::postOnMain(const char* name) {
    // Locking the weak pointer gives null when no shared_ptr owns this delegate, where
    // shared_from_this() would throw.
    model_notifications::postOnMain(name, this, weak_from_this().lock());
}
