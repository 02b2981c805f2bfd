#pragma once
#include <memory>
#include <mutex>

class MNTtcUpdater;

// Trying-to-conceive mode. One service for the process. So far it answers the TTC flags that
// the predictions and the backup read; in companion mode they are the partner's flags.
class MNTtcService {
public:
    static MNTtcService& sharedService();

    // TTC mode of the data shown (CompanionTTCModeKey in companion mode, else TTCModeKey).
    bool enabledTTCMode() const;
    // Predict the next period from the ovulation day plus the luteal length: the stored
    // setting, and never while TTC mode is off.
    bool enabledTTCPredictPeriodsUsingLutealLength() const;
    // The stored setting itself, whatever TTC mode is.
    bool ttcPredictPeriodsUsingLutealLengthEnabledSettingValue() const;
    // Stores the setting under the key of the current mode and marks the shared data changed.
    void setTTCPredictPeriodsUsingLutealLengthEnabled(bool enabled);

    // ---- The ovulation updater (MNTtcServiceUpdater.cpp) ----
    // The updater that exists while TTC mode is on and the service is started; none otherwise,
    // and then the change delegates' recomputations do nothing.
    std::shared_ptr<MNTtcUpdater> activeUpdater() const;
    void setActiveUpdater(std::shared_ptr<MNTtcUpdater> updater);

    MNTtcService(const MNTtcService&) = delete;
    MNTtcService& operator=(const MNTtcService&) = delete;

private:
    MNTtcService() = default;

    mutable std::mutex updaterMutex_;
    std::shared_ptr<MNTtcUpdater> activeUpdater_;
};
