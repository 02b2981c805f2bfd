#pragma once
// Records a new period start on a date and everything that can follow it: the validation
// alerts and, with luteal-length prediction, the offer to make the measured luteal length the
// default ovulation setting. Every screen that adds a start owns one, created with its
// navigation controller and kept for its life, because the handler answers the alerts.

#include <functional>

#include "platform/foundation/Date.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"

class Period;

class AddPeriodStartHandler : public ui::AlertViewDelegate {
public:
    static constexpr long kLutealLengthAlertTag = 400;
    static constexpr long kPregnancyModeAlertTag = 401;

    // The navigation controller is not owned; its owner outlives the handler.
    explicit AddPeriodStartHandler(ui::NavigationController* navigationController);

    // Saves a start on the date's day. `onFinish` runs once, before this returns and before the
    // user answers any alert put up here, with whether the start was saved.
    void addDate(foundation::Date date, const std::function<void(bool)>& onFinish);
    // The alert of the record's last validation error (nothing for a failed write).
    void showPeriodValidationErrors(const Period& period);

    ui::NavigationController* navigationController() const { return navigationController_.get(); }

    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    void showDefaultOvulationChangeRequestAlert();
    void loadPregnancyModeVC();

    ui::Weak<ui::NavigationController> navigationController_;
};
