#pragma once

// The TTC settings of the data shown, read afresh from user defaults on every call: in
// companion mode the partner's copies (CompanionTTCModeKey, CompanionTTCPredictUsingLutealKey),
// else the user's own (TTCModeKey, TTCPredictUsingLutealKey). The predictions, the data
// documents and the TTC service all read them here.
class TTCSettings {
public:
    TTCSettings() = delete;

    static bool enabledTTCMode();
    // The stored setting itself, whatever TTC mode is.
    static bool predictPeriodsUsingLutealLengthSettingValue();
    // Predict the next period from the ovulation day plus the luteal length: the stored
    // setting, and never while TTC mode is off.
    static bool enabledPredictPeriodsUsingLutealLength();
    // In companion mode straight into user defaults (the partner's copy is no row of the shown
    // data: restores replace those rows); else through the settings rows, whose change delegate
    // recomputes the ovulations and moves the period reminders to the new prediction. False when
    // the row could not be written (the setting then stays as it was).
    [[nodiscard]] static bool setPredictPeriodsUsingLutealLengthEnabled(bool enabled);
};
