#pragma once
// A client of a realtime channel service speaking the Pusher protocol (version 7): one
// connection, private channels authorised through an HTTP endpoint, events by name. It knows
// nothing of the application. Used on the main loop; it reports there.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace realtime {

// Errors of close codes 4000-4099: the server forbids reconnecting unchanged.
inline constexpr const char* RealtimeFatalErrorDomain = "RealtimeFatalErrorDomain";
// Other connection errors (refused, TLS, upgrade, a drop).
inline constexpr const char* RealtimeErrorDomain = "RealtimeErrorDomain";

class Client;

class ClientDelegate {
public:
    virtual ~ClientDelegate() = default;
    virtual void clientDidConnect(Client&) {}
    virtual void clientDidFailToConnect(Client&, const std::optional<foundation::Error>&) {}
    // `willReconnect`: the client connects again by itself after its delay.
    virtual void clientDidDisconnect(Client&, const std::optional<foundation::Error>&, bool willReconnect) {}
    // Headers of a private channel's authorisation request.
    virtual void clientWillAuthorizeChannel(Client&, std::map<std::string, std::string>& headers) {}
};

class Client {
public:
    struct Options {
        std::string key;  // the application key
        std::string host; // "name" or "name:port"
        bool encrypted = true;
        std::string authorizationURL;
        double reconnectDelay = 3;
    };
    virtual ~Client() = default;
    virtual void connect() = 0;
    virtual void disconnect() = 0;
    virtual bool connected() const = 0;

    // Makes the clients of this process; none when no transport is installed. Tests install
    // their own.
    using Factory = std::function<std::unique_ptr<Client>(const Options&, ClientDelegate&)>;
    static std::unique_ptr<Client> create(const Options& options, ClientDelegate& delegate);
    static void setFactory(Factory factory);
};

} // namespace realtime
