#pragma once

namespace foundation {

// Network reachability. The headless host assumes the internet is reachable; tests switch it.
class Reachability {
public:
    enum class Status { NotReachable, ViaWiFi, ViaWWAN };
    static Status internetStatus();
    static void setInternetStatus(Status status);
};

} // namespace foundation
