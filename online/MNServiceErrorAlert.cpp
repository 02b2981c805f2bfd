/*
 * Builds a new alert from the header's fixed texts on each call and shows it.
 */
#include "online/MNServiceErrorAlert.h"

#include <memory>

#include "platform/ui/AlertView.h"

void ShowServiceErrorAlert() {
    std::make_shared<ui::AlertView>(MNServiceErrorAlertTitle, MNServiceErrorAlertMessage, nullptr, "OK",
                                    std::vector<std::string>{})
        ->show();
}
