#pragma once
#include <string>

// The alert every screen shows when one of its requests fails: "No internet connection." while
// the network is unreachable, else the server-problem message with the sentence that points
// to the service's status page.
void ShowNetworkFailureAlert();
// The message that alert shows now.
std::string NetworkFailureMessage();
