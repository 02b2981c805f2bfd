/*
 * Picks one of two alerts; reachability is tested first, so a partner error seen while offline
 * still gets the network alert.
 */
#include "online/MNPartnerFailureAlert.h"

#include "model/Environment.h"
#include "online/MNDataShareService.h"
#include "online/MNDataShareServiceUploader.h"
#include "online/MNNetworkFailureAlert.h"

void ShowPartnerRequestFailureAlert(const foundation::Error& error) {
    if (IsInternetReachable() && error.domain == CompanionErrorDomain)
        MNDataShareService::sharedService().showCompanionAlertWithEror(error);
    else
        ShowNetworkFailureAlert();
}
