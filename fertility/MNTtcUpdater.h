#pragma once

class Period;
class MNNote2;

// Notification posted on the main loop after the updater stored new ovulation results.
inline constexpr const char* MNOvulationsChangedNotification = "MNOvulationsChangedNotification";

// Recomputes the ovulation results of the cycles a change touches, through the TTC script
// module. It exists only while TTC mode is on (MNTtcService::activeUpdater). Here are the calls
// that the change delegates make; the module bridge fills them in.
class MNTtcUpdater {
public:
    MNTtcUpdater() = default;
    virtual ~MNTtcUpdater() = default;
    MNTtcUpdater(const MNTtcUpdater&) = delete;
    MNTtcUpdater& operator=(const MNTtcUpdater&) = delete;

    // Acts on period starts and recorded ovulations only.
    virtual void updateOvulationsForPeriod(const Period& period);
    virtual void updateOvulationsForNote(const MNNote2& note);
    virtual void updateOvulationsForAllPeriods();
};
