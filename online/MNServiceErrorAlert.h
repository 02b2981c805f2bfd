#pragma once
#include <string>

// The alert the account handlers and screens show when a request of theirs failed in a way the
// user cannot mend: "Error", a fixed server message and "OK". None of its texts is localised,
// unlike the network-failure alert.
inline constexpr const char* MNServiceErrorAlertTitle = "Error";
inline constexpr const char* MNServiceErrorAlertMessage =
    "There was problem communicating with the server.  Please try again.";
void ShowServiceErrorAlert();
