/*
 * Reads the route flags once per call and turns two of them into a yes or no.
 */
#include "community/web/Reachability.h"

#include "platform/foundation/Reachability.h"

bool Reachability::isConnectedToNetwork() {
    using Flags = foundation::ReachabilityFlags;
    auto flags = Flags::read();
    if (!flags) return false;
    // Reachable with ConnectionRequired also set gives false.
    return (*flags & (Flags::Reachable | Flags::ConnectionRequired)) == Flags::Reachable;
}
