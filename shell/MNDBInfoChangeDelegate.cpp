/*
 * Sorts settings rows by the ending of their key and passes on what each change means for the rest
 * of the program. Every save or removal first tells the data share service; after that, a method
 * switch posts its new state, while cycle, ovulation and luteal settings post a notification and
 * have the ovulations recomputed. Work after a save is queued for the main thread, so the delegate
 * has to outlive the call.
 */
#include "shell/MNDBInfoChangeDelegate.h"

#include "fertility/MNTtcService.h"
#include "fertility/MNTtcUpdater.h"
#include "health/MNWatchAppConnection.h"
#include "model/DBInfo.h"
#include "model/MNModelNotifications.h"
#include "model/TextValues.h"
#include "model/TTCMethods.h"
#include "online/MNDataShareService.h"
#include "platform/foundation/RunLoop.h"

namespace {

// The size check comes first because the subtraction would wrap for a shorter text. For
// "AlwaysDefaultCycleKey" and "DefaultCycleKey" the comparison starts at 21 - 15 = 6, just after
// "Always".
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Read when the work runs, so that a TTC mode switched meanwhile is respected.
void updateOvulationsForAllPeriods() {
    if (auto updater = MNTtcService::sharedService().activeUpdater()) updater->updateOvulationsForAllPeriods();
}

} // namespace

void MNDBInfoChangeDelegate::didSave(const DBInfo& row) {
    MNDataShareService::sharedService().dataHasChanged();
    const std::string& key = row.key();
    // Captured by the queued closures to keep this delegate alive until they run; it is null, and
    // protects nothing, if no shared_ptr owns the delegate.
    auto self = keepAlive();
    // The first rule that matches; "DefaultCycleKey" also covers "AlwaysDefaultCycleKey", and
    // "TTCPredictUsingLutealKey" the companion's copy of it.
    if (endsWith(key, "TTCMethodKey")) {
        notifyTTCMethodKey(key, TextBoolValue(row.value()));
    } else if (endsWith(key, "DefaultCycleKey") || endsWith(key, "AlwaysDefaultCycleKey")) {
        // The row is not captured, as it is only borrowed for this call.
        foundation::dispatchMain([this, self] {
            model_notifications::post(MNDefaultCycleSettingChangedNotification, this);
            updateOvulationsForAllPeriods();
            MNWatchAppConnection::sharedConnection().sendCountdownUpdate();
        });
    } else if (endsWith(key, "DefaultOvulationKey")) {
        foundation::dispatchMain([this, self] {
            model_notifications::post(MNDefaultOvulationSettingChangedNotification, this);
            updateOvulationsForAllPeriods();
        });
    } else if (endsWith(key, "TTCPredictUsingLutealKey")) {
        foundation::dispatchMain([this, self] {
            model_notifications::post(MNNextCycleChangedNotification, this);
            updateOvulationsForAllPeriods();
        });
    }
}

void MNDBInfoChangeDelegate::didRemove(const DBInfo& row) {
    MNDataShareService::sharedService().dataHasChanged();
    // A removed switch row counts as switched off.
    if (endsWith(row.key(), "TTCMethodKey")) notifyTTCMethodKey(row.key(), false);
    // Runs for a removed row of any key, and at once instead of queued.
    updateOvulationsForAllPeriods();
}

void MNDBInfoChangeDelegate::notifyTTCMethodKey(const std::string& key, bool state) {
    const TTCMethod* method = TTCMethods::defaultMethods().methodWithKey(key);
    if (!method) return;
    model_notifications::postOnMain(MNTTCMethodStateChangedNotification, this, keepAlive(),
                                    {{"id", method->id}, {"on", state}});
}
