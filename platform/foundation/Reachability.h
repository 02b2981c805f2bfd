#pragma once
#include <cstdint>
#include <optional>

namespace foundation {

// Posted on the main loop while the notifier runs, when the internet status changed; object
// none, user info {"status": the new Status as an integer}.
inline constexpr const char* ReachabilityChangedNotification = "ReachabilityChangedNotification";

// Network reachability. The headless host assumes the internet is reachable; tests switch it.
class Reachability {
public:
    enum class Status { NotReachable, ViaWiFi, ViaWWAN };
    static Status internetStatus();
    static void setInternetStatus(Status status);
    // Change notifications from now on, until stopNotifier. Calls from any thread.
    static void startNotifier();
    static void stopNotifier();
    static bool notifierRunning();
};

// The platform's flags of the route to any address, read at the moment asked. The headless
// host answers Reachable while the monitor above reports a network, else none.
class ReachabilityFlags {
public:
    static constexpr std::uint32_t Reachable = 1u << 1;
    static constexpr std::uint32_t ConnectionRequired = 1u << 2;
    static constexpr std::uint32_t IsWWAN = 1u << 18; // over the cellular network

    // None when the flags cannot be read.
    static std::optional<std::uint32_t> read();

    // Tests: these flags, or a failed read (none), until reset().
    static void setFlags(std::optional<std::uint32_t> flags);
    static void reset();
};

} // namespace foundation
