/*
 * Saves a period start on a given date and talks the user through what follows. A failed
 * validation leads to an alert chosen by error code, while a successful save may lead to an offer
 * to change the default ovulation setting. Both questions come back through one dismissal
 * callback, which uses the alert's tag to decide whether to store the setting or open the
 * pregnancy mode screen.
 */
#include "fertility/AddPeriodStartHandler.h"

#include <memory>

#include "fertility/MNDataHelper.h"
#include "fertility/MNTtcService.h"
#include "fertility/PregnancyModeViewController.h"
#include "model/DBInfo.h"
#include "model/MNOvulation.h"
#include "model/ModelErrors.h"
#include "model/Period.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

namespace {

// The validation codes of a period event.
constexpr long kErrorAlreadyLogged = 1;
constexpr long kErrorTooFarInFuture = 2;
constexpr long kErrorPregnancyMode = 4;
// A luteal length above this is no measurement to offer.
constexpr std::int32_t kLongestLutealLength = 30;

} // namespace

AddPeriodStartHandler::AddPeriodStartHandler(ui::NavigationController* navigationController)
    : navigationController_(navigationController) {}

// onFinish may be empty; otherwise it is called once, with whether the period was saved. It does
// not wait for the user's answer to an alert.
void AddPeriodStartHandler::addDate(foundation::Date date, const std::function<void(bool)>& onFinish) {
    Period period;
    period.setType(Period::PeriodStart);
    period.setDate(date);
    if (!period.saveWithValidation()) {
        showPeriodValidationErrors(period);
        if (onFinish) onFinish(false);
        return;
    }
    // The offer is made only after the save, and all conditions must hold. A length of 30 is still
    // offered, 31 is not.
    if (MNTtcService::sharedService().enabledTTCPredictPeriodsUsingLutealLength() && period.isCurrentCycle() &&
        MNDataHelper::isDefaultOvulationDaysDifferentFromTTCBasedOvulationDays() &&
        MNOvulation::ovulationDays() <= kLongestLutealLength) {
        showDefaultOvulationChangeRequestAlert();
    }
    if (onFinish) onFinish(true);
}

void AddPeriodStartHandler::showPeriodValidationErrors(const Period& period) {
    if (period.errors().empty()) return;
    // Only the last error is reported, and a code other than the three known ones shows nothing.
    // The check above is needed because back() on an empty list is undefined.
    const long code = period.errors().back().code;
    if (code == kErrorTooFarInFuture || code == kErrorAlreadyLogged) {
        const char* message = code == kErrorTooFarInFuture
                                  ? "That date cannot be saved because it is too far in the future."
                                  : "That date is already logged.";
        std::make_shared<ui::AlertView>(Localized("Alert"), Localized(message), nullptr, Localized("OK"),
                                        std::vector<std::string>{})
            ->show();
    } else if (code == kErrorPregnancyMode) {
        auto alert = std::make_shared<ui::AlertView>(Localized("Alert"),
                                                     Localized("If your pregnancy is over, turn off pregnancy mode."),
                                                     this, Localized("Cancel"), std::vector<std::string>{Localized("OK")});
        // Both question alerts have this handler as their delegate, so the tag is what tells them
        // apart on dismissal.
        alert->setTag(kPregnancyModeAlertTag);
        alert->show();
    }
}

void AddPeriodStartHandler::showDefaultOvulationChangeRequestAlert() {
    // The same number fills both places in the text: with 12, the length was 12 days and the
    // proposed setting is 12 days.
    const std::int64_t days = MNOvulation::ovulationDays();
    auto alert = std::make_shared<ui::AlertView>(
        "",
        LocalizedFormat("Your last cycle's luteal length (the number of days between ovulation and period start) was %d "
                        "days. Would you like to change your ovulation setting to %d days?",
                        {days, days}),
        this, Localized("Cancel"), std::vector<std::string>{Localized("OK")});
    alert->setTag(kLutealLengthAlertTag);
    alert->show();
}

void AddPeriodStartHandler::didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // Index 1 is OK, the single button after Cancel; any other way of closing changes nothing.
    if (buttonIndex != 1) return;
    if (alert.tag() == kLutealLengthAlertTag) {
        // The length is read again when the user answers, not taken from the alert, and a failed
        // store is reported.
        if (!DBInfo::setDefaultOvulationDays(MNOvulation::ovulationDays())) ShowChangeNotSavedAlert();
    } else if (alert.tag() == kPregnancyModeAlertTag) loadPregnancyModeVC();
}

void AddPeriodStartHandler::loadPregnancyModeVC() {
    ui::NavigationController* nav = navigationController_.get();
    // Without a navigation controller there is nowhere to push, so the answer has no effect.
    if (!nav) return;
    // A controller with a hidden bar (the home screen's) would leave the pushed screen without
    // its way back.
    if (nav->isNavigationBarHidden()) nav->setNavigationBarHidden(false, true);
    nav->pushViewController(std::make_shared<PregnancyModeViewController>(), true);
}
