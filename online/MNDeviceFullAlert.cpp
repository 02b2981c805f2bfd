/*
 * Builds the alert from two localized strings and hands it to ShowAlert; the caller gets no result
 * back.
 */
#include "online/MNDeviceFullAlert.h"

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"

using foundation::Localized;

void ShowDeviceFullAlert() {
    ShowAlert(Localized("Device Full"), Localized("There is not enough free space on this device to restore your "
                                                  "data. Please free up some space and try again."));
}
