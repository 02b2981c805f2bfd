#pragma once
// A client of a realtime channel service speaking the Pusher protocol (version 7): one
// connection, private channels authorised through an HTTP endpoint, events by name. It knows
// nothing of the application. Used on the main loop; it reports there.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"

namespace realtime {

// Errors of close codes 4000-4099: the server forbids reconnecting unchanged.
inline constexpr const char* RealtimeFatalErrorDomain = "RealtimeFatalErrorDomain";
// Other connection errors (refused, TLS, upgrade, a drop, other close codes).
inline constexpr const char* RealtimeErrorDomain = "RealtimeErrorDomain";
// Codes of RealtimeErrorDomain besides the server's close codes.
enum RealtimeErrorCode : long {
    RealtimeConnectionFailed = -1,  // refused, name not found, TLS or upgrade failure
    RealtimeConnectionDropped = -2, // lost without a close frame, or no answer to a ping
    RealtimeAuthorizationFailed = -3,
    RealtimeSubscriptionRefused = -4,
};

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
    virtual void clientDidSubscribe(Client&, const std::string& channel) {}
    virtual void clientDidFailToSubscribe(Client&, const std::string& channel, const foundation::Error&) {}
};

// A private channel's authorisation: a form POST the embedder sends over its own HTTP layer.
struct AuthorizationRequest {
    std::string url;
    std::string body; // "socket_id=...&channel_name=..."
    std::map<std::string, std::string> headers;
};
struct AuthorizationReply {
    std::optional<foundation::Error> error; // a transport failure
    long status = 0;
    std::string body;
};
// Answers on the main loop, once.
using Authorizer =
    std::function<void(const AuthorizationRequest& request, std::function<void(const AuthorizationReply&)> reply)>;

// An event's data: the JSON text the server sends, parsed (the text itself when it is no JSON).
using EventHandler = std::function<void(const nlohmann::json& data)>;

class Client {
public:
    struct Options {
        std::string key;  // the application key
        std::string host; // "name" or "name:port"
        bool encrypted = true;
        std::string authorizationURL;
        double reconnectDelay = 3;
        // Trusted besides the system's authorities (PEM); certificate and name checks stay on.
        std::filesystem::path trustedCAFile;
        // Sends the authorisation requests; without one, private channels fail to subscribe.
        Authorizer authorizer;
    };
    virtual ~Client() = default;
    virtual void connect() = 0;
    virtual void disconnect() = 0;
    virtual bool connected() const = 0;

    // Channels by their wire name ("private-..." for private ones); kept across reconnections
    // until unsubscribed.
    virtual void subscribe(const std::string& channel) {}
    virtual void unsubscribe(const std::string& channel) {}
    virtual void bind(const std::string& channel, const std::string& event, EventHandler handler) {}

    // Makes the clients of this process: the WebSocket client unless tests installed their own.
    using Factory = std::function<std::unique_ptr<Client>(const Options&, ClientDelegate&)>;
    static std::unique_ptr<Client> create(const Options& options, ClientDelegate& delegate);
    static void setFactory(Factory factory);
};

// The client over a WebSocket (libsoup). Its sockets live on GLib's default context, which
// the run loop turns; reports, timers and delays on the main loop.
std::unique_ptr<Client> makeWebSocketClient(const Client::Options& options, ClientDelegate& delegate);

// Tests: the path and query a client opens for `key`.
std::string connectionTarget(const std::string& key);

} // namespace realtime
