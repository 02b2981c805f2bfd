/*
 * Picks the text for a failed request by whether the internet is reachable at the moment of the
 * call, and shows it as an alert titled Error.
 */
#include "online/MNNetworkFailureAlert.h"

#include "model/Environment.h"
#include "model/UIFunctions.h"
#include "online/MNServiceConfiguration.h"
#include "platform/foundation/Strings.h"

using foundation::Localized;

std::string NetworkFailureMessage() {
    if (!IsInternetReachable()) return Localized("No internet connection.");
    return Localized("There was a problem communicating with the server.  Please try again.") + "\n\n" +
           MNServiceConfiguration::installedOrProduction()->statusPageSentence();
}

void ShowNetworkFailureAlert() { ShowAlert(Localized("Error"), NetworkFailureMessage()); }
