#pragma once
// The two ways a request to the service fails as a person sees it - no network, and a server that
// answers with an error - with the message of the one network-failure alert for each.

#include <string>
#include <vector>

#include "online/MNServiceConfiguration.h"
#include "platform/foundation/Reachability.h"

namespace testsupport {

struct NetworkFailureCase {
    bool reachable;
    std::string message;
};

inline std::vector<NetworkFailureCase> networkFailureCases() {
    return {{false, "No internet connection."},
            {true, "There was a problem communicating with the server.  Please try again.\n\n" +
                       MNServiceConfiguration::testConfiguration()->statusPageSentence()}};
}

// Puts the network in the case's state.
inline void setReachability(const NetworkFailureCase& c) {
    foundation::Reachability::setInternetStatus(c.reachable ? foundation::Reachability::Status::ViaWiFi
                                                             : foundation::Reachability::Status::NotReachable);
}

} // namespace testsupport
