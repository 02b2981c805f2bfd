/*
 * Picks the alert for a failed partner request: companion errors get their own alert while the
 * internet is reachable, anything else the general network failure alert.
 */
#include "partner/MNPartnerFailureAlert.h"

#include "model/Environment.h"
#include "online/MNNetworkFailureAlert.h"
#include "partner/MNDataShareService.h"
#include "partner/MNDataShareServiceUploader.h"

void ShowPartnerRequestFailureAlert(const foundation::Error& error) {
    if (IsInternetReachable() && error.domain == CompanionErrorDomain)
        MNDataShareService::sharedService().showCompanionAlertWithEror(error);
    else
        ShowNetworkFailureAlert();
}
