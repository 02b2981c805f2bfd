#pragma once

// Whether the device has a network route right now, asked when a page failed to tell a
// missing network from other failures. One synchronous test; no monitor, no notification.
class Reachability {
public:
    Reachability() = delete;

    // A route that needs no connection to be set up first; a failed read counts as none.
    static bool isConnectedToNetwork();
};
