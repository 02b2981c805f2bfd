#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/realtime/RealtimeClient.h"

// The realtime channel to the partner: one client while the application is in companion or
// sharing mode, reconnected after failures within bounds. Used on the main loop.
class MNRealTimeService : public realtime::ClientDelegate {
public:
    // The service's own reconnection after a failure, and how often in a row before it waits
    // for the network to be reported reachable (or for the next start).
    static constexpr double kReconnectDelay = 5;
    static constexpr int kMaxReconnectionsInARow = 5;
    // The client's own reconnection delay.
    static constexpr double kClientReconnectDelay = 3;

    static MNRealTimeService& sharedService();

    // A second start without stop does nothing. Connects in companion or sharing mode.
    void start();
    // Ends the observations and any scheduled reconnection, and drops the client.
    void stop();
    bool started() const { return started_; }

    // Creates and connects the client unless one exists.
    void connectToPusher();
    void applicationModeChanged();
    void handleDisconnectionWithError(const std::optional<foundation::Error>& error);
    realtime::Client* pusher() const { return pusher_.get(); }

    // Client reports; those of a client that is no longer this service's own are dropped.
    void clientDidConnect(realtime::Client& client) override;
    void clientDidFailToConnect(realtime::Client& client, const std::optional<foundation::Error>& error) override;
    void clientDidDisconnect(realtime::Client& client, const std::optional<foundation::Error>& error,
                             bool willReconnect) override;
    void clientWillAuthorizeChannel(realtime::Client& client, std::map<std::string, std::string>& headers) override;

    MNRealTimeService(const MNRealTimeService&) = delete;
    MNRealTimeService& operator=(const MNRealTimeService&) = delete;

private:
    MNRealTimeService() = default;
    void reachabilityChanged(const foundation::Notification& notification);
    void observeReachability();
    void stopObservingReachability();

    bool started_ = false;
    std::unique_ptr<realtime::Client> pusher_;
    foundation::ObserverToken modeObserver_;
    foundation::ObserverToken reachabilityObserver_;
    // Bumped by stop and by each new client: a reconnection scheduled before does not run.
    std::uint64_t generation_ = 0;
    int reconnectionsInARow_ = 0;
};
